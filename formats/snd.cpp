// SND handler. Reading goes through AllToStd from the header's data offset to
// the end of the file; the data size field plays no part in it.
#include "formats/snd.h"

#include <cstring>

#include "base/refusal.h"
#include "codecs/stdstream.h"
#include "formats/fromstd.h"

using namespace SndHeader;

extern const CnvFunc SndRow;

namespace {
uint8_t Header[Size];
int64_t ByteCount = 0;

// The name of an encoding the reader does not take, for the reason of a refusal.
const char* EncodingName(uint32_t encoding) {
  switch (encoding) {
    case 4:
      return " (24-bit linear)";
    case 5:
      return " (32-bit linear)";
    case 6:
      return " (32-bit float)";
    case 7:
      return " (64-bit float)";
    case 23:
      return " (G.721 ADPCM)";
    case 24:
      return " (G.722 ADPCM)";
    case 25:
      return " (G.723 3-bit ADPCM)";
    case 26:
      return " (G.723 5-bit ADPCM)";
    case 27:
      return " (A-law)";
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
  if (stereo < 0) return Refuse("SND: %u channels", channels);
  spec->Fmt = static_cast<uint16_t>(stereo);
  const uint32_t encoding = GetBE32(head, Encoding);
  switch (encoding) {
    case Mulaw:
      spec->Fmt |= FMT_MULAW | FMT_SIGNED;
      break;
    case Linear8:
      spec->Fmt |= FMT_SIGNED;
      break;
    case Linear16:
      spec->Fmt |= FMT_16BIT | FMT_SIGNED | FMT_MOTOROLA;
      break;
    default:
      return Refuse("SND: encoding %u%s", encoding, EncodingName(encoding));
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
