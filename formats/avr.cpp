// AVR handler. Reading goes through AllToStd from offset 128 to the end of
// the file; the size field in the header plays no part in it.
#include "formats/avr.h"

#include <cstring>

#include "codecs/stdstream.h"
#include "base/bytes.h"

namespace {
constexpr int kHeadSize = 128;
uint8_t Header[kHeadSize];
uint32_t ByteCount = 0;
}  // namespace

int16_t AvrTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  // A local image: identifying a file must not disturb the header of an export.
  uint8_t head[kHeadSize];
  if (std::fread(head, 1, sizeof head, file) < sizeof head) return 0;
  if (std::memcmp(head, "2BIT", 4) != 0) return 0;
  spec->Typ = TYP_AVR;
  spec->Freq = static_cast<int32_t>(GetBE32(head + 22) & 0xFFFFFF);
  spec->ExpFac = 1;
  spec->DataPos = kHeadSize;
  if (GetBE16(head + 12) == 0xFFFF)
    spec->Fmt |= FMT_STEREO;
  else
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  const uint16_t bits = GetBE16(head + 14);
  if (bits == 16)
    spec->Fmt |= FMT_16BIT | FMT_MOTOROLA;
  else if (bits == 8)
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  else
    return RC_UNSUPPORTED;
  if (GetBE16(head + 16) == 0xFFFF) spec->Fmt |= FMT_SIGNED;
  return RC_OK_IDENT;
}

int32_t AvrFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  // Signedness stays as chosen: AVR holds both.
  spec->Fmt = static_cast<uint16_t>(spec->Fmt & ~(FMT_DELTA | FMT_MULAW));
  if (spec->Fmt & FMT_16BIT) spec->Fmt |= FMT_MOTOROLA;
  int32_t written = AllFromStd(file, spec, count, buf);
  if (written > 0) ByteCount += static_cast<uint32_t>(written);
  return written;
}

int32_t AvrWrtHead(FILE* file, SampleSpec*, SampleSpec* outspec) {
  const uint16_t fmt = outspec->Fmt;
  ByteCount = 0;
  std::memset(Header, 0, sizeof Header);
  std::memcpy(Header, "2BIT", 4);
  PutBE16(Header + 12, (fmt & FMT_STEREO) ? 0xFFFF : 0);
  PutBE16(Header + 14, (fmt & FMT_16BIT) ? 16 : 8);
  PutBE16(Header + 16, (fmt & FMT_SIGNED) ? 0xFFFF : 0);
  PutBE16(Header + 20, 0xFFFF);  // no MIDI note
  PutBE32(Header + 22, 0xFF000000u | (static_cast<uint32_t>(outspec->Freq) & 0xFFFFFF));
  return static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
}

int16_t AvrFinish(FILE* file, SampleSpec* outspec) {
  // Samples of both channels together.
  uint32_t samples = ByteCount;
  if (outspec->Fmt & FMT_16BIT) samples /= 2;
  PutBE32(Header + 26, samples);
  PutBE32(Header + 34, samples);
  ByteCount = 0;
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return static_cast<int16_t>(std::fwrite(Header, sizeof Header, 1, file));
}
