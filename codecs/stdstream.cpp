// Widening to and narrowing from the standard stream, in place in the work buffer.
#include "codecs/stdstream.h"

#include <cstdint>
#include <cstring>

#include "codecs/mulaw.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SAMPLE_SSE2 1
#endif

namespace {
inline int16_t Load16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }
}  // namespace

// Each converter has a vector loop over whole 16-byte groups (SSE2, which
// every x86-64 has) and the plain loop for the rest; both give the same bytes.
// A vector step loads all of its input before it stores, and stores only
// bytes that the plain loop would have written by then, so the in-place and
// ahead-of-input layouts stay safe.

// The widening converters write ahead of their input (dst = src - n or
// further), front to back, so every write lands on bytes already consumed.
void Conv8_16(const uint8_t* src, uint8_t* dst, int32_t n) {
  int32_t i = 0;
#ifdef SAMPLE_SSE2
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi8(zero, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 16), _mm_unpackhi_epi8(zero, v));
  }
#endif
  for (; i < n; ++i) {
    int16_t v = static_cast<int16_t>(static_cast<int8_t>(src[i]) * 256);
    Store16(dst + 2 * i, v);
  }
}

void ConvM_S(const uint8_t* src, uint8_t* dst, int32_t n) {
  int32_t i = 0;
#ifdef SAMPLE_SSE2
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi16(v, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 16), _mm_unpackhi_epi16(v, v));
  }
#endif
  for (; i < n; i += 2) {
    int16_t v = Load16(src + i);
    Store16(dst + 2 * i, v);
    Store16(dst + 2 * i + 2, v);
  }
}

namespace {
// Flips the top bit of every 16-bit value: offset-binary <-> signed.
void FlipSign16(uint8_t* buf, int32_t n) {
  int32_t i = 0;
#ifdef SAMPLE_SSE2
  const __m128i top = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  for (; i + 16 <= n; i += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(buf + i);
    _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), top));
  }
#endif
  for (; i < n; i += 2) buf[i + 1] ^= 0x80;
}
}  // namespace

void ConvU_S(uint8_t* buf, int32_t n) { FlipSign16(buf, n); }

void ConvS_U(uint8_t* buf, int32_t n) { FlipSign16(buf, n); }

void Conv16_8(uint8_t* buf, int32_t n) {
  // The high byte of each little-endian value is its arithmetic shift by 8.
  int32_t i = 0;
#ifdef SAMPLE_SSE2
  for (; i + 32 <= n; i += 32) {
    const __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i)), 8);
    const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + 16)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i / 2), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < n; i += 2) buf[i / 2] = buf[i + 1];
}

void ConvS_M(uint8_t* buf, int32_t n) {
  int32_t i = 0;
#ifdef SAMPLE_SSE2
  // A frame read as one 32-bit lane holds left in its low and right in its
  // high half; the halved sum fits 16 bits, so the saturating pack is exact.
  auto half = [](__m128i frames) {
    const __m128i l = _mm_srai_epi32(_mm_slli_epi32(frames, 16), 16);
    const __m128i r = _mm_srai_epi32(frames, 16);
    const __m128i sum = _mm_add_epi32(l, r);
    // Toward zero: a negative odd sum is raised by one before the shift.
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_srli_epi32(sum, 31)), 1);
  };
  for (; i + 32 <= n; i += 32) {
    const __m128i a = half(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i)));
    const __m128i b = half(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i / 2), _mm_packs_epi32(a, b));
  }
#endif
  for (; i < n; i += 4) {
    int32_t l = Load16(buf + i);
    int32_t r = Load16(buf + i + 2);
    Store16(buf + i / 2, static_cast<int16_t>((l + r) / 2));
  }
}

void ConvIntel(uint8_t* buf, int32_t n) {
  int32_t i = 0;
#ifdef SAMPLE_SSE2
  for (; i + 16 <= n; i += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(buf + i);
    const __m128i v = _mm_loadu_si128(p);
    _mm_storeu_si128(p, _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
  }
#endif
  for (; i + 1 < n; i += 2) {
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
  // so every later step reads defined values.
  if (count < len) std::memset(p + count, 0, static_cast<size_t>(len - count));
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
  return ReadWiden(file, spec, buf, size, INT64_MAX);
}

int32_t LengthLimitedToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size) {
  if (spec->Remain == -1) spec->Remain = spec->DataLen;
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
