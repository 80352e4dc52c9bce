// The wide narrowing's vector variants (built with -mavx2 -mfma, chosen by
// the loop switch of base/loops.h): 24- and 32-bit integers and floating
// point, little-endian, four frames a step. A step loads all of its input
// before it stores, and its input ends before the bytes its store reaches
// in the in-place layout, so the narrowing in place stays safe.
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
// Four left-justified samples to 16 bits: (x + 0x8000) >> 16 as the shift
// and the carry of bit 15, so that nothing overflows; the saturating pack
// clips the one result of 32768.
__m128i Narrow(__m128i x) { return _mm_add_epi32(_mm_srai_epi32(x, 16), _mm_srli_epi32(_mm_slli_epi32(x, 16), 31)); }

// Four 3-byte samples from the 12 bytes at the front of v, left-justified.
__m128i Justify24(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11));
}

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four samples of floating point to 16 bits as the plain loop does it, in
// double: scaled by 32768, rounded to nearest with halves upwards, clipped;
// NaN gives 0.
__m128i NarrowFloat(__m256d v) {
  __m256d t = _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(v, _mm256_set1_pd(32768.0)), _mm256_set1_pd(0.5)));
  t = _mm256_and_pd(t, _mm256_cmp_pd(t, t, _CMP_ORD_Q));
  t = _mm256_min_pd(_mm256_max_pd(t, _mm256_set1_pd(-32768.0)), _mm256_set1_pd(32767.0));
  return _mm256_cvtpd_epi32(t);
}

__m256d LoadFloats(const uint8_t* p) { return _mm256_cvtps_pd(_mm_loadu_ps(reinterpret_cast<const float*>(p))); }
__m256d LoadDoubles(const uint8_t* p) { return _mm256_loadu_pd(reinterpret_cast<const double*>(p)); }

// Each of four mono samples twice.
__m128i Doubled(__m128i r) {
  const __m128i p = _mm_packs_epi32(r, r);
  return _mm_unpacklo_epi16(p, p);
}
}  // namespace

int32_t Int24StereoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask) {
  const __m128i m = _mm_set1_epi32(static_cast<int32_t>(mask));
  int32_t f = 0;
  // The second load reaches 4 bytes past the step's 24.
  for (; (f + 4) * 6 + 4 <= frames * 6; f += 4) {
    const __m128i a = Narrow(_mm_and_si128(Justify24(Load(in + 6 * f)), m));
    const __m128i b = Narrow(_mm_and_si128(Justify24(Load(in + 6 * f + 12)), m));
    Store(out + 4 * f, _mm_packs_epi32(a, b));
  }
  return f;
}

int32_t Int24MonoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask) {
  const __m128i m = _mm_set1_epi32(static_cast<int32_t>(mask));
  int32_t f = 0;
  for (; (f + 4) * 3 + 4 <= frames * 3; f += 4)
    Store(out + 4 * f, Doubled(Narrow(_mm_and_si128(Justify24(Load(in + 3 * f)), m))));
  return f;
}

int32_t Int32StereoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask) {
  const __m128i m = _mm_set1_epi32(static_cast<int32_t>(mask));
  int32_t f = 0;
  for (; f + 4 <= frames; f += 4) {
    const __m128i a = Narrow(_mm_and_si128(Load(in + 8 * f), m));
    const __m128i b = Narrow(_mm_and_si128(Load(in + 8 * f + 16), m));
    Store(out + 4 * f, _mm_packs_epi32(a, b));
  }
  return f;
}

int32_t Int32MonoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask) {
  const __m128i m = _mm_set1_epi32(static_cast<int32_t>(mask));
  int32_t f = 0;
  for (; f + 4 <= frames; f += 4) Store(out + 4 * f, Doubled(Narrow(_mm_and_si128(Load(in + 4 * f), m))));
  return f;
}

int32_t Float32StereoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t) {
  int32_t f = 0;
  for (; f + 4 <= frames; f += 4) {
    const __m128i a = NarrowFloat(LoadFloats(in + 8 * f));
    const __m128i b = NarrowFloat(LoadFloats(in + 8 * f + 16));
    Store(out + 4 * f, _mm_packs_epi32(a, b));
  }
  return f;
}

int32_t Float32MonoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t) {
  int32_t f = 0;
  for (; f + 4 <= frames; f += 4) Store(out + 4 * f, Doubled(NarrowFloat(LoadFloats(in + 4 * f))));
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
