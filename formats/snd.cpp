// SND handler. Reading goes through AllToStd from the header's data offset to
// the end of the file; the data size field plays no part in it.
#include "formats/snd.h"

#include <cstring>

#include "base/modstate.h"
#include "base/refusal.h"
#include "codecs/stdstream.h"
#include "codecs/wide.h"
#include "formats/fromstd.h"

using namespace SndHeader;

extern const CnvFunc SndRow;

namespace {
uint8_t Header[Size];
int64_t ByteCount = 0;

// The name of an encoding the reader does not take, for the reason of a refusal.
const char* EncodingName(uint32_t encoding) {
  switch (encoding) {
    case 23:
      return " (G.721 ADPCM)";
    case 24:
      return " (G.722 ADPCM)";
    case 25:
      return " (G.723 3-bit ADPCM)";
    case 26:
      return " (G.723 5-bit ADPCM)";
    default:
      return "";
  }
}
}  // namespace

int16_t SndTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  // A local image: identifying a file must not disturb the header of an export.
  uint8_t head[Size];
  if (std::fread(head, 1, sizeof head, file) < sizeof head) return 0;
  if (!FieldIs(head, Magic, ".snd")) return 0;
  spec->Typ = TYP_SND;
  const uint32_t rate = GetBE32(head, SampleRate);
  // A rate beyond the signed 32-bit range cannot be described.
  if (rate > INT32_MAX) return Refuse("SND: sample rate above 2147483647 Hz");
  spec->Freq = static_cast<int32_t>(rate);
  spec->DataPos = GetBE32(head, DataOffset);
  const uint32_t channels = GetBE32(head, Channels);
  const int stereo = ChannelFmt(channels);
  const bool mixdown = ImportMixdown == 1 || ImportMixdown == 2;
  if (stereo < 0 && (!mixdown || channels == 0 || channels > 0xFFFF)) return Refuse("SND: %u channels", channels);
  const uint32_t encoding = GetBE32(head, Encoding);
  WideCode& w = spec->Wide;
  switch (encoding) {
    case Mulaw:
    case Linear8:
    case Linear16:
      break;
    case Linear24:
    case Linear32:
      w = {.Kind = WIDE_INT, .Bytes = static_cast<uint8_t>(encoding == Linear24 ? 3 : 4)};
      break;
    case Float32:
    case Float64:
      w = {.Kind = WIDE_FLOAT, .Bytes = static_cast<uint8_t>(encoding == Float32 ? 4 : 8)};
      break;
    case Alaw:
      w = {.Kind = WIDE_ALAW, .Bytes = 1};
      break;
    default:
      return Refuse("SND: encoding %u%s", encoding, EncodingName(encoding));
  }
  if (stereo < 0) {
    // The linear and A-law encodings mix down; this type's own mu-law curve
    // has no wide form.
    if (encoding == Mulaw) return Refuse("SND: %u channels", channels);
    if (w.Kind == WIDE_NONE) w = {.Kind = WIDE_INT, .Bytes = static_cast<uint8_t>(encoding == Linear8 ? 1 : 2)};
    w.MixTo = ImportMixdown;
  }
  if (w.Kind != WIDE_NONE) {
    w.Bits = static_cast<uint8_t>(8 * w.Bytes);
    w.BigEndian = true;
    w.Channels = static_cast<uint16_t>(channels);
    if (WideFrameBytes(*spec) > MAX_WIDE_FRAME) return Refuse("SND: %u channels", channels);
    spec->Fmt = WideReadFmt(w);
  } else {
    spec->Fmt = static_cast<uint16_t>(stereo);
    if (encoding == Mulaw) spec->Fmt |= FMT_MULAW | FMT_SIGNED;
    if (encoding == Linear8) spec->Fmt |= FMT_SIGNED;
    if (encoding == Linear16) spec->Fmt |= FMT_16BIT | FMT_SIGNED | FMT_MOTOROLA;
  }
  spec->ExpFac = ExpFacOf(spec->Fmt);
  return RC_OK_IDENT;
}

int32_t SndFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  // µ-law stays µ-law; everything else becomes signed linear.
  return CountingFromStd(file, spec, count, buf, {FMT_DELTA, FMT_SIGNED, FMT_MOTOROLA}, &ByteCount);
}

int32_t SndWrtHead(FILE* file, SampleSpec*, SampleSpec* outspec) {
  const uint16_t fmt = outspec->Fmt;
  ByteCount = 0;
  std::memset(Header, 0, sizeof Header);
  PutText(Header, Magic, ".snd");
  PutBE32(Header, DataOffset, Size);
  PutBE32(Header, Encoding, (fmt & FMT_16BIT) ? Linear16 : (fmt & FMT_MULAW) ? Mulaw : Linear8);
  PutBE32(Header, SampleRate, static_cast<uint32_t>(outspec->Freq));
  PutBE32(Header, Channels, (fmt & FMT_STEREO) ? 2 : 1);
  return static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
}

int16_t SndFinish(FILE* file, SampleSpec*) {
  const int64_t data = ByteCount;
  ByteCount = 0;
  if (data > MaxData) return TooMuchData(0, SndRow.Header);
  PutBE32(Header, DataSize, static_cast<uint32_t>(data));
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return static_cast<int16_t>(std::fwrite(Header, sizeof Header, 1, file));
}

namespace {
constexpr const char* kAliases[] = {"AU", nullptr};
int64_t SndMaxData(const SampleSpec&, const SampleSpec&) { return MaxData; }
}  // namespace

// Exports codes 12 to 15 and µ-law (list codes 32 and 33).
const CnvFunc SndRow = {
    .TstHead = SndTstHead,
    .ToStd = AllToStd,
    .FromStd = SndFromStd,
    .WrtHead = SndWrtHead,
    .Finish = SndFinish,
    .Name = "SND",
    .Ext = "SND",
    .PcmMask = 0xF000,
    .SpecialMask = 3,
    .Aliases = kAliases,
    .Header = "an SND",
    .MaxData = SndMaxData,
};
