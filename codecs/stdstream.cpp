// Widening to and narrowing from the standard stream, in place in the work buffer.
#include "codecs/stdstream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/loops.h"
#include "codecs/dither.h"
#include "codecs/mulaw.h"
#include "codecs/stdstream_groups.h"
#include "codecs/wide.h"

namespace {
inline int16_t Load16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// The narrowing converters begin with their vector variant where the loop
// switch chooses it; the plain loops need none.
int32_t NoGroups(uint8_t*, int32_t) { return 0; }
constexpr LoopChoice<GroupsFn> kFlipSign16{NoGroups, SAMPLE_AVX2_VARIANT(FlipSign16Avx2)};
constexpr LoopChoice<GroupsFn> kConv16_8{NoGroups, SAMPLE_AVX2_VARIANT(Conv16_8Avx2)};
constexpr LoopChoice<GroupsFn> kConvS_M{NoGroups, SAMPLE_AVX2_VARIANT(ConvS_MAvx2)};
}  // namespace

// The widening converters write ahead of their input (dst = src - n or
// further), front to back, so every write lands on bytes already consumed.
void Conv8_16(const uint8_t* src, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    int16_t v = static_cast<int16_t>(static_cast<int8_t>(src[i]) * 256);
    Store16(dst + 2 * i, v);
  }
}

void ConvM_S(const uint8_t* src, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; i += 2) {
    int16_t v = Load16(src + i);
    Store16(dst + 2 * i, v);
    Store16(dst + 2 * i + 2, v);
  }
}

namespace {
// Flips the top bit of every 16-bit value: offset-binary <-> signed.
void FlipSign16(uint8_t* buf, int32_t n) {
  int32_t i = kFlipSign16.Get()(buf, n);
  for (; i < n; i += 2) buf[i + 1] ^= 0x80;
}
}  // namespace

void ConvU_S(uint8_t* buf, int32_t n) { FlipSign16(buf, n); }

void ConvS_U(uint8_t* buf, int32_t n) { FlipSign16(buf, n); }

// The high byte of each little-endian value.
void Conv16_8(uint8_t* buf, int32_t n) {
  int32_t i = kConv16_8.Get()(buf, n);
  for (; i < n; i += 2) buf[i / 2] = buf[i + 1];
}

void ConvS_M(uint8_t* buf, int32_t n) {
  int32_t i = kConvS_M.Get()(buf, n);
  for (; i < n; i += 4) {
    int32_t l = Load16(buf + i);
    int32_t r = Load16(buf + i + 2);
    Store16(buf + i / 2, static_cast<int16_t>((l + r) / 2));
  }
}

void ConvIntel(uint8_t* buf, int32_t n) {
  for (int32_t i = 0; i + 1 < n; i += 2) {
    uint8_t t = buf[i];
    buf[i] = buf[i + 1];
    buf[i + 1] = t;
  }
}

namespace {
// Reads at most limit file bytes of one block and widens them. The layout is
// that of a full block whatever the limit, so the standard data begins at buf.
int32_t ReadWiden(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size, int64_t limit) {
  uint8_t* base = reinterpret_cast<uint8_t*>(buf);
  int32_t len = size / spec->ExpFac;
  uint8_t* p = base + size - len;
  const int32_t want = limit < len ? static_cast<int32_t>(limit) : len;
  int32_t count = want > 0 ? static_cast<int32_t>(std::fread(p, 1, static_cast<size_t>(want), file)) : 0;
  if (count == 0) return 0;
  // A file that ends inside a sample or frame: complete it with zero bytes,
  // so every later step reads defined values. Only the last frame's rest
  // (a frame is at most four bytes): zeroing the whole unread block would
  // dirty pages a short file never uses.
  if (count < len) std::memset(p + count, 0, static_cast<size_t>(std::min(len - count, 4)));
  const uint16_t fmt = spec->Fmt;
  if (fmt & FMT_MULAW) {
    ConvMu_16(p, p - len, count);
    p -= len;
    count *= 2;
    len *= 2;
  } else if (!(fmt & FMT_16BIT)) {
    Conv8_16(p, p - len, count);
    p -= len;
    count *= 2;
    len *= 2;
  } else if (fmt & FMT_MOTOROLA) {
    ConvIntel(p, count + (count & 1));
  }
  if (!(fmt & FMT_SIGNED)) ConvU_S(p, count + (count & 1));
  if (!(fmt & FMT_STEREO)) {
    ConvM_S(p, p - len, count + (count & 1));
    count *= 2;
  }
  // Pad an incomplete last frame with zero bytes, as far as the buffer goes;
  // an incomplete last sample was completed above and keeps its byte (for
  // Motorola data that byte is now the high one, behind the count).
  const int32_t whole = count + (count & 1);
  int32_t padded = (count + 3) & ~3;
  if (padded > size) padded = size;
  if (padded > whole) std::memset(base + whole, 0, static_cast<size_t>(padded - whole));
  return count;
}
}  // namespace

int32_t AllToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  if (spec->Wide.Kind != WIDE_NONE) return WideToStd(file, spec, buf, size, INT64_MAX);
  return ReadWiden(file, spec, buf, size, INT64_MAX);
}

int32_t LengthLimitedToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  if (spec->Remain == -1) spec->Remain = spec->DataLen;
  if (spec->Wide.Kind != WIDE_NONE) {
    // Remain counts file bytes; an incomplete last frame counts whole.
    const int32_t n = WideToStd(file, spec, buf, size, spec->Remain);
    const int64_t used = FileBytesOf(*spec, n);
    spec->Remain = n == 0 ? -1 : used < spec->Remain ? spec->Remain - used : 0;
    return n;
  }
  // Reading no further than the data makes their end look like the end of
  // the file: an incomplete last frame is completed with zero bytes, never
  // with the bytes of the chunk behind the data.
  int32_t n = ReadWiden(file, spec, buf, size, spec->Remain) / spec->ExpFac;
  spec->Remain -= n;
  if (n == 0) spec->Remain = -1;
  return n * spec->ExpFac;
}

int32_t AllFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf) {
  uint8_t* p = reinterpret_cast<uint8_t*>(buf);
  const uint16_t fmt = spec->Fmt;
  if (!(fmt & FMT_STEREO)) {
    ConvS_M(p, count);
    count /= 2;
  }
  // On the samples as they are to be narrowed, after the mix to mono.
  if (!(fmt & (FMT_16BIT | FMT_MULAW)) && DitherOn()) DitherTo8(buf, count / 2);
  if (!(fmt & FMT_SIGNED)) ConvS_U(p, count);
  if (fmt & FMT_MULAW) {
    Conv16_Mu(p, count);
    count /= 2;
  } else if (!(fmt & FMT_16BIT)) {
    Conv16_8(p, count);
    count /= 2;
  } else if (fmt & FMT_MOTOROLA) {
    // An incomplete last sample is swapped whole, so its high byte comes first.
    ConvIntel(p, count + (count & 1));
  }
  size_t written = std::fwrite(p, 1, static_cast<size_t>(count), file);
  return written == static_cast<size_t>(count) ? count : -1;
}
