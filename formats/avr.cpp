// AVR handler. Reading goes through AllToStd from offset 128 to the end of
// the file; the size field in the header plays no part in it.
#include "formats/avr.h"

#include <cstring>

#include "base/refusal.h"
#include "codecs/stdstream.h"
#include "formats/fromstd.h"

using namespace AvrHeader;

extern const CnvFunc AvrRow;

namespace {
uint8_t Header[Size];
int64_t ByteCount = 0;
}  // namespace

int16_t AvrTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  // A local image: identifying a file must not disturb the header of an export.
  uint8_t head[Size];
  if (std::fread(head, 1, sizeof head, file) < sizeof head) return 0;
  if (!FieldIs(head, Magic, "2BIT")) return 0;
  spec->Typ = TYP_AVR;
  spec->Freq = static_cast<int32_t>(GetBE32(head, Rate) & RateBits);
  spec->DataPos = Size;
  if (GetBE16(head, StereoFlag) == Yes) spec->Fmt |= FMT_STEREO;
  const uint16_t bits = GetBE16(head, Resolution);
  if (bits == 16)
    spec->Fmt |= FMT_16BIT | FMT_MOTOROLA;
  else if (bits != 8)
    return Refuse("AVR: %u bits per sample", unsigned{bits});
  if (GetBE16(head, SignFlag) == Yes) spec->Fmt |= FMT_SIGNED;
  spec->ExpFac = ExpFacOf(spec->Fmt);
  return RC_OK_IDENT;
}

int32_t AvrFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  // Signedness stays as chosen: AVR holds both.
  return CountingFromStd(file, spec, count, buf, {FMT_DELTA | FMT_MULAW, 0, FMT_MOTOROLA}, &ByteCount);
}

int32_t AvrWrtHead(FILE* file, SampleSpec*, SampleSpec* outspec) {
  const uint16_t fmt = outspec->Fmt;
  ByteCount = 0;
  std::memset(Header, 0, sizeof Header);
  PutText(Header, Magic, "2BIT");
  PutBE16(Header, StereoFlag, (fmt & FMT_STEREO) ? Yes : 0);
  PutBE16(Header, Resolution, (fmt & FMT_16BIT) ? 16 : 8);
  PutBE16(Header, SignFlag, (fmt & FMT_SIGNED) ? Yes : 0);
  PutBE16(Header, MidiNote, NoMidiNote);
  PutBE32(Header, Rate, RateTop | (static_cast<uint32_t>(outspec->Freq) & RateBits));
  return static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
}

int16_t AvrFinish(FILE* file, SampleSpec* outspec) {
  int64_t samples = ByteCount;
  ByteCount = 0;
  if (outspec->Fmt & FMT_16BIT) samples /= 2;
  if (samples > MaxSamples) return TooMuchData(0, AvrRow.Header);
  PutBE32(Header, SizeInSamples, static_cast<uint32_t>(samples));
  PutBE32(Header, LoopEnd, static_cast<uint32_t>(samples));
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return static_cast<int16_t>(std::fwrite(Header, sizeof Header, 1, file));
}

namespace {
int32_t AvrMaxRate(const SampleSpec&) { return MaxRate; }
int64_t AvrMaxData(const SampleSpec&, const SampleSpec& out) { return MaxSamples * ((out.Fmt & FMT_16BIT) ? 2 : 1); }
}  // namespace

// Exports codes 8 to 15: every PCM format, big-endian.
const CnvFunc AvrRow = {
    .TstHead = AvrTstHead,
    .ToStd = AllToStd,
    .FromStd = AvrFromStd,
    .WrtHead = AvrWrtHead,
    .Finish = AvrFinish,
    .Name = "AVR",
    .Ext = "AVR",
    .PcmMask = 0xFF00,
    .Header = "an AVR",
    .MaxRate = AvrMaxRate,
    .MaxData = AvrMaxData,
};
