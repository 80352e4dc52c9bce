// SND handler. Reading goes through AllToStd from the header's data offset to
// the end of the file; the data size field plays no part in it.
#include "formats/snd.h"

#include <cstring>

#include "codecs/stdstream.h"
#include "base/bytes.h"

namespace {
constexpr int kHeadSize = 28;
constexpr uint32_t kMulaw = 1;
constexpr uint32_t kLinear8 = 2;
constexpr uint32_t kLinear16 = 3;

uint8_t Header[kHeadSize];
uint32_t ByteCount = 0;
}  // namespace

int16_t SndTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  // A local image: identifying a file must not disturb the header of an export.
  uint8_t head[kHeadSize];
  if (std::fread(head, 1, sizeof head, file) < sizeof head) return 0;
  if (std::memcmp(head, ".snd", 4) != 0) return 0;
  spec->Typ = TYP_SND;
  const uint32_t rate = GetBE32(head + 16);
  // A rate beyond the signed 32-bit range cannot be described.
  if (rate > 0x7FFFFFFF) return RC_UNSUPPORTED;
  spec->Freq = static_cast<int32_t>(rate);
  spec->DataPos = GetBE32(head + 4);
  const uint32_t channels = GetBE32(head + 20);
  if (channels == 1) {
    spec->ExpFac = 2;
  } else if (channels == 2) {
    spec->Fmt |= FMT_STEREO;
    spec->ExpFac = 1;
  } else {
    return RC_UNSUPPORTED;
  }
  switch (GetBE32(head + 12)) {
    case kMulaw:
      spec->Fmt |= FMT_MULAW | FMT_SIGNED;
      spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
      break;
    case kLinear8:
      spec->Fmt |= FMT_SIGNED;
      spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
      break;
    case kLinear16:
      spec->Fmt |= FMT_16BIT | FMT_SIGNED | FMT_MOTOROLA;
      break;
    default:
      return RC_UNSUPPORTED;
  }
  return RC_OK_IDENT;
}

int32_t SndFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  // µ-law stays µ-law; everything else becomes signed linear.
  spec->Fmt = static_cast<uint16_t>(spec->Fmt & ~FMT_DELTA);
  spec->Fmt |= FMT_SIGNED;
  if (spec->Fmt & FMT_16BIT) spec->Fmt |= FMT_MOTOROLA;
  int32_t written = AllFromStd(file, spec, count, buf);
  if (written > 0) ByteCount += static_cast<uint32_t>(written);
  return written;
}

int32_t SndWrtHead(FILE* file, SampleSpec*, SampleSpec* outspec) {
  const uint16_t fmt = outspec->Fmt;
  ByteCount = 0;
  std::memset(Header, 0, sizeof Header);
  std::memcpy(Header, ".snd", 4);
  PutBE32(Header + 4, kHeadSize);
  PutBE32(Header + 12, (fmt & FMT_16BIT) ? kLinear16 : (fmt & FMT_MULAW) ? kMulaw : kLinear8);
  PutBE32(Header + 16, static_cast<uint32_t>(outspec->Freq));
  PutBE32(Header + 20, (fmt & FMT_STEREO) ? 2 : 1);
  return static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
}

int16_t SndFinish(FILE* file, SampleSpec*) {
  PutBE32(Header + 8, ByteCount);
  ByteCount = 0;
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return static_cast<int16_t>(std::fwrite(Header, sizeof Header, 1, file));
}
