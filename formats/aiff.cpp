// AIFF handler: big-endian FORM files of form type "AIFF" (or "AIFC" without
// compression); the AIFF-Cubase variant aligns its sample data to 512 bytes.
#include "formats/aiff.h"

#include <cmath>
#include <cstring>

#include "codecs/stdstream.h"
#include "base/readfill.h"
#include "base/bytes.h"

namespace {
constexpr int kHeadSize = 54;
constexpr int kAlign = 512;
constexpr uint32_t kCubaseOffset = kAlign - kHeadSize;

uint8_t Header[kHeadSize];
const uint8_t Zeros[kAlign] = {};
// Bytes in the SSND chunk behind its offset and blockSize fields.
uint32_t ByteCount = 0;
}  // namespace

long double IEEE10Byte(const uint8_t* ten) {
  const long double sign = (ten[0] & 0x80) ? -1.0L : 1.0L;
  const int e = ((ten[0] & 0x7F) << 8 | ten[1]) - 0x3FFE;
  double m = 0.0;
  for (int k = 9; k >= 2; --k) m += std::ldexp(static_cast<double>(ten[k]), -8 * (k - 1));
  return static_cast<long double>(std::pow(2.0, e)) * m * sign;
}

void IEEE8Byte(uint8_t* ten, double value) {
  // Zero has no normalised form; the extended zero is ten zero bytes. Values
  // that are not finite would never normalise and get the same.
  if (value == 0.0 || !std::isfinite(value)) {
    std::memset(ten, 0, 10);
    return;
  }
  bool negative = value < 0;
  double v = negative ? -value : value;
  int n = 0;
  while (v >= 1.0) {
    v /= 2.0;
    ++n;
  }
  while (v < 0.5) {
    v *= 2.0;
    --n;
  }
  const int exponent = n + 0x3FFE;
  ten[0] = static_cast<uint8_t>(exponent / 256);
  ten[1] = static_cast<uint8_t>(exponent % 256);
  for (int bit = 0; bit < 64 && v != 0.0; ++bit) {
    v *= 2.0;
    if (v >= 1.0) {
      ten[2 + bit / 8] = static_cast<uint8_t>(ten[2 + bit / 8] | 0x80 >> (bit % 8));
      v -= 1.0;
    }
  }
  if (negative) ten[0] |= 0x80;
}

int16_t AiffTstHead(FILE* file, SampleSpec* spec) {
  *spec = SampleSpec{};
  uint8_t head[12];
  if (std::fread(head, 1, sizeof head, file) < sizeof head) return 0;
  const bool aifc = std::memcmp(head + 8, "AIFC", 4) == 0;
  if (!aifc && std::memcmp(head + 8, "AIFF", 4) != 0) return 0;

  if (SearchAifChunk("COMM", file) == 0) return RC_UNSUPPORTED;
  uint8_t comm[38];
  ReadZeroFilled(comm, aifc ? 38 : 18, file);
  if (aifc && std::memcmp(comm + 18, "NONE", 4) != 0) return RC_UNSUPPORTED;

  spec->Typ = TYP_AIFF;
  spec->ExpFac = 1;
  const uint16_t channels = GetBE16(comm);
  if (channels == 1) {
    spec->Fmt = 0;
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  } else if (channels == 2) {
    spec->Fmt = FMT_STEREO;
  } else {
    return RC_UNSUPPORTED;
  }
  const long double rate = IEEE10Byte(comm + 8);
  if (!std::isfinite(rate) || rate < 0 || !(rate < 2147483648.0L)) return RC_UNSUPPORTED;
  spec->Freq = static_cast<int32_t>(rate);
  if (GetBE16(comm + 6) == 16) {
    spec->Fmt |= FMT_16BIT | FMT_SIGNED | FMT_MOTOROLA;
  } else {
    // 12, 24 or 32 bits as well: read as 8-bit signed samples.
    spec->Fmt |= FMT_SIGNED;
    spec->ExpFac = static_cast<int16_t>(spec->ExpFac * 2);
  }

  const uint32_t ssnd = SearchAifChunk("SSND", file);
  if (ssnd == 0) return RC_UNSUPPORTED;
  const int64_t fields = ftello(file);
  uint8_t ob[8];
  ReadZeroFilled(ob, sizeof ob, file);
  const uint32_t offset = GetBE32(ob);
  spec->DataPos = fields + 8 + offset;
  // A chunk too small for its own offset holds no sound data.
  const uint64_t need = uint64_t{8} + offset;
  spec->DataLen = ssnd >= need ? static_cast<int64_t>(ssnd - need) : 0;
  return RC_OK_IDENT;
}

int32_t AiffToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  return LengthLimitedToStd(file, spec, buf, size);
}

int32_t AiffFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  spec->Fmt = static_cast<uint16_t>(spec->Fmt & ~(FMT_DELTA | FMT_MULAW));
  spec->Fmt |= FMT_SIGNED;
  if (spec->Fmt & FMT_16BIT) spec->Fmt |= FMT_MOTOROLA;
  int32_t written = AllFromStd(file, spec, count, buf);
  if (written > 0) ByteCount += static_cast<uint32_t>(written);
  return written;
}

int32_t AiffWrtHead(FILE* file, SampleSpec*, SampleSpec* outspec) {
  const uint16_t fmt = outspec->Fmt;
  std::memset(Header, 0, sizeof Header);
  std::memcpy(Header, "FORM", 4);
  PutBE32(Header + 4, kHeadSize);
  std::memcpy(Header + 8, "AIFFCOMM", 8);
  PutBE32(Header + 16, 18);
  PutBE16(Header + 20, (fmt & FMT_STEREO) ? 2 : 1);
  PutBE16(Header + 26, (fmt & FMT_16BIT) ? 16 : 8);
  IEEE8Byte(Header + 28, static_cast<double>(outspec->Freq));
  std::memcpy(Header + 38, "SSND", 4);
  PutBE32(Header + 42, 8);
  ByteCount = 0;
  int32_t items = static_cast<int32_t>(std::fwrite(Header, sizeof Header, 1, file));
  if (outspec->Typ != TYP_CUBASE) return items;

  // The header in the file keeps offset and blockSize 0 until AiffFinish.
  const int64_t pos = ftello(file);
  const uint32_t align =
      pos >= 0 && pos <= kAlign ? static_cast<uint32_t>(kAlign - pos) : kCubaseOffset;
  PutBE32(Header + 46, align);
  PutBE32(Header + 50, kAlign);
  ByteCount = align;
  if (align == 0) return items;
  return static_cast<int32_t>(std::fwrite(Zeros, align, 1, file));
}

int16_t AiffFinish(FILE* file, SampleSpec* outspec) {
  PutBE32(Header + 4, ByteCount + 46);
  PutBE32(Header + 42, ByteCount + 8);
  const uint32_t offset = GetBE32(Header + 46);
  uint32_t frames = ByteCount >= offset ? ByteCount - offset : 0;
  if (outspec->Fmt & FMT_16BIT) frames /= 2;
  if (outspec->Fmt & FMT_STEREO) frames /= 2;
  PutBE32(Header + 22, frames);
  if (outspec->Typ == TYP_CUBASE) {
    // Pad the file to a multiple of 512 bytes, outside every chunk.
    const int64_t end = ftello(file);
    if (end >= 0) {
      const auto tail = static_cast<size_t>((kAlign - end % kAlign) % kAlign);
      if (tail > 0) std::fwrite(Zeros, 1, tail, file);
    }
  }
  ByteCount = 0;
  if (fseeko(file, 0, SEEK_SET) != 0) return 0;
  return static_cast<int16_t>(std::fwrite(Header, sizeof Header, 1, file));
}
