// The wide narrowing's vector variants (built with -mavx2 -mfma, chosen by
// the loop switch of base/loops.h): 24- and 32-bit integers and floating
// point, little-endian, four to sixteen frames a step. A step loads all of
// its input before it stores, and its input ends before the bytes its store
// reaches in the in-place layout, so the narrowing in place stays safe.
//
// Only this file's own functions run here: an inline function of a shared
// header compiled for AVX2 could stand in for its plain copy at link time.
#include "base/loops.h"
#include "codecs/wide_groups.h"

#if SAMPLE_AVX2_LOOPS
#ifndef __AVX2__
#error "the *_avx2.cpp files are built with -mavx2 -mfma"
#endif
#include <immintrin.h>

namespace {
__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
__m256i Load2(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(lo)), Load(hi), 1);
}
void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The integers narrow in 16 bits: the top word of a left-justified sample
// plus the carry of its bit 15, the saturating add clipping the one result
// of 32768.

// Four 3-byte samples from the 12 bytes at the front of each lane: their
// top words in the lane's low 8 bytes, their low bytes (as the top byte of
// a word) behind them.
__m256i Split24() {
  return _mm256_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, -1, 0, -1, 3, -1, 6, -1, 9,  //
                          1, 2, 4, 5, 7, 8, 10, 11, -1, 0, -1, 3, -1, 6, -1, 9);
}

// Eight 4-byte samples to 16 bits, each in the top word of its own.
__m256i Narrow32(__m256i x, __m256i mask) {
  const __m256i s = _mm256_and_si256(x, mask);
  return _mm256_adds_epi16(s, _mm256_bslli_epi128(_mm256_srli_epi16(s, 15), 2));
}

// Four samples of floating point to 16 bits as the plain loop does it, in
// double: scaled by 32768, rounded to nearest with halves upwards, clipped;
// NaN gives 0.
__m128i NarrowFloat(__m256d v) {
  __m256d t = _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(v, _mm256_set1_pd(32768.0)), _mm256_set1_pd(0.5)));
  t = _mm256_and_pd(t, _mm256_cmp_pd(t, t, _CMP_ORD_Q));
  t = _mm256_min_pd(_mm256_max_pd(t, _mm256_set1_pd(-32768.0)), _mm256_set1_pd(32767.0));
  return _mm256_cvtpd_epi32(t);
}

// Eight samples of 32-bit floating point to 16 bits in single precision,
// with the same results: the scaling by 32768 is exact, and y - floor(y) is
// exact wherever the test against 0.5 could go either way, so floor(y) plus
// that test is floor(y + 0.5) without its rounding. NaN gives 0; the rest
// is clipped before the rounding, which leaves the clipped values as they are.
__m256i NarrowFloat8(__m256 v) {
  __m256 y = _mm256_mul_ps(v, _mm256_set1_ps(32768.0f));
  y = _mm256_and_ps(y, _mm256_cmp_ps(y, y, _CMP_ORD_Q));
  y = _mm256_min_ps(_mm256_max_ps(y, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
  const __m256 down = _mm256_floor_ps(y);
  const __m256 up = _mm256_cmp_ps(_mm256_sub_ps(y, down), _mm256_set1_ps(0.5f), _CMP_GE_OQ);
  return _mm256_cvttps_epi32(_mm256_add_ps(down, _mm256_and_ps(up, _mm256_set1_ps(1.0f))));
}

__m256 LoadFloats2(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_castsi256_ps(Load2(lo, hi));
}

__m256d LoadDoubles(const uint8_t* p) { return _mm256_loadu_pd(reinterpret_cast<const double*>(p)); }

// Each of four mono samples twice.
__m128i Doubled(__m128i r) {
  const __m128i p = _mm_packs_epi32(r, r);
  return _mm_unpacklo_epi16(p, p);
}
// The joined halves of two split registers: each sample's top word (masked
// to its significant bits) plus the carry of its low byte's top bit,
// saturated at 32767.
__m256i Rounded24(__m256i a, __m256i b, __m256i top, __m256i low) {
  const __m256i words = _mm256_and_si256(_mm256_unpacklo_epi64(a, b), top);
  const __m256i carries = _mm256_srli_epi16(_mm256_and_si256(_mm256_unpackhi_epi64(a, b), low), 15);
  return _mm256_adds_epi16(words, carries);
}
}  // namespace

int32_t Int24StereoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask) {
  const __m256i split = Split24();
  const __m256i top = _mm256_set1_epi16(static_cast<int16_t>(mask >> 16));
  const __m256i low = _mm256_set1_epi16(static_cast<int16_t>(mask & 0xFFFF));
  int32_t f = 0;
  // Groups 0 and 2 of four samples in one register, 1 and 3 in the other,
  // so that joining their halves keeps the order: the top words of all
  // sixteen samples in one register, their low bytes in another. The last
  // load reaches 4 bytes past the step's 48.
  for (; (f + 8) * 6 + 4 <= frames * 6; f += 8) {
    const uint8_t* p = in + 6 * f;
    const __m256i a = _mm256_shuffle_epi8(Load2(p, p + 24), split);
    const __m256i b = _mm256_shuffle_epi8(Load2(p + 12, p + 36), split);
    Store(out + 4 * f, Rounded24(a, b, top, low));
  }
  return f;
}

int32_t Int24MonoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask) {
  const __m256i split = Split24();
  const __m256i top = _mm256_set1_epi16(static_cast<int16_t>(mask >> 16));
  const __m256i low = _mm256_set1_epi16(static_cast<int16_t>(mask & 0xFFFF));
  int32_t f = 0;
  // Groups 0 and 1 of four samples in one register, 2 and 3 in the other:
  // doubling the words of the joined halves gives frames 0 to 7 from their
  // front halves and 8 to 15 from the back ones.
  for (; (f + 16) * 3 + 4 <= frames * 3; f += 16) {
    const uint8_t* p = in + 3 * f;
    const __m256i a = _mm256_shuffle_epi8(Load2(p, p + 12), split);
    const __m256i b = _mm256_shuffle_epi8(Load2(p + 24, p + 36), split);
    const __m256i r = Rounded24(a, b, top, low);
    Store(out + 4 * f, _mm256_unpacklo_epi16(r, r));
    Store(out + 4 * f + 32, _mm256_unpackhi_epi16(r, r));
  }
  return f;
}

int32_t Int32StereoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask) {
  const __m256i m = _mm256_set1_epi32(static_cast<int32_t>(mask));
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8) {
    const uint8_t* p = in + 8 * f;
    const __m256i a = _mm256_srai_epi32(Narrow32(Load2(p, p + 32), m), 16);
    const __m256i b = _mm256_srai_epi32(Narrow32(Load2(p + 16, p + 48), m), 16);
    Store(out + 4 * f, _mm256_packs_epi32(a, b));
  }
  return f;
}

int32_t Int32MonoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask) {
  const __m256i m = _mm256_set1_epi32(static_cast<int32_t>(mask));
  const __m256i doubled = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15,  //
                                           2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * f));
    Store(out + 4 * f, _mm256_shuffle_epi8(Narrow32(x, m), doubled));
  }
  return f;
}

int32_t Float32StereoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t) {
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8) {
    const uint8_t* p = in + 8 * f;
    const __m256i a = NarrowFloat8(LoadFloats2(p, p + 32));
    const __m256i b = NarrowFloat8(LoadFloats2(p + 16, p + 48));
    Store(out + 4 * f, _mm256_packs_epi32(a, b));
  }
  return f;
}

int32_t Float32MonoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t) {
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8) {
    const __m256i r = NarrowFloat8(_mm256_loadu_ps(reinterpret_cast<const float*>(in + 4 * f)));
    const __m256i p = _mm256_packs_epi32(r, r);
    Store(out + 4 * f, _mm256_unpacklo_epi16(p, p));
  }
  return f;
}

int32_t Float64StereoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t) {
  int32_t f = 0;
  for (; f + 4 <= frames; f += 4) {
    const __m128i a = NarrowFloat(LoadDoubles(in + 16 * f));
    const __m128i b = NarrowFloat(LoadDoubles(in + 16 * f + 32));
    Store(out + 4 * f, _mm_packs_epi32(a, b));
  }
  return f;
}

int32_t Float64MonoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t) {
  int32_t f = 0;
  for (; f + 4 <= frames; f += 4) Store(out + 4 * f, Doubled(NarrowFloat(LoadDoubles(in + 8 * f))));
  return f;
}
#endif
