// HSN handler. Files whose magic text is exactly "HSND" have a 48-byte
// header, all others (ours write "HSND1.0") 90 bytes. Reading goes through
// AllToStd to the end of the file; the data length field plays no part in it.
#include "formats/hsn.h"

#include <cstring>

#include "codecs/stdstream.h"
#include "base/bytes.h"

namespace {
constexpr int kShortHead = 48;
constexpr int kLongHead = 90;
uint8_t Header[kLongHead];
uint32_t ByteCount = 0;
}  // namespace

int16_t HsnTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  // A local image: identifying a file must not disturb the header of an export.
  uint8_t head[kShortHead];
  if (std::fread(head, 1, sizeof head, file) < sizeof head) return 0;
  if (std::memcmp(head, "HSND", 4) != 0) return 0;
  spec->Typ = TYP_HSN;
  spec->Freq = static_cast<int32_t>(GetBE16(head + 24)) * 10;
  spec->ExpFac = 1;
  spec->DataPos = head[4] == 0 ? kShortHead : kLongHead;
  if (GetBE16(head + 26) == 1)
    spec->Fmt |= FMT_STEREO;
  else
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  if (GetBE16(head + 30) == 16)
    spec->Fmt |= FMT_16BIT | FMT_MOTOROLA;
  else
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  spec->Fmt |= FMT_SIGNED;
  return RC_OK_IDENT;
}

int32_t HsnFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  spec->Fmt = static_cast<uint16_t>(spec->Fmt & ~(FMT_DELTA | FMT_MULAW));
  spec->Fmt |= FMT_SIGNED;
  if (spec->Fmt & FMT_16BIT) spec->Fmt |= FMT_MOTOROLA;
  int32_t written = AllFromStd(file, spec, count, buf);
  if (written > 0) ByteCount += static_cast<uint32_t>(written);
  return written;
}

int32_t HsnWrtHead(FILE* file, SampleSpec*, SampleSpec* outspec) {
  const uint16_t fmt = outspec->Fmt;
  ByteCount = 0;
  std::memset(Header, 0, sizeof Header);
  std::memcpy(Header, "HSND1.0", 8);  // with its terminating zero
  PutBE16(Header + 24, static_cast<uint16_t>(outspec->Freq / 10));
  PutBE16(Header + 26, (fmt & FMT_STEREO) ? 1 : 0);
  PutBE16(Header + 30, (fmt & FMT_16BIT) ? 16 : 8);
  PutBE16(Header + 34, 40);
  PutBE16(Header + 36, 20);
  PutBE16(Header + 38, 20);
  PutBE16(Header + 40, 10);
  PutBE16(Header + 42, 10);
  return static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
}

int16_t HsnFinish(FILE* file, SampleSpec*) {
  PutBE32(Header + 20, ByteCount);
  ByteCount = 0;
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  // Bytes 48 to 89 stay as the header wrote them.
  return static_cast<int16_t>(std::fwrite(Header, kShortHead, 1, file));
}
