// The narrowing converters' vector variants (built with -mavx2 -mfma, chosen
// by the loop switch of base/loops.h): whole groups of 16 or 32 bytes with
// 128-bit steps. Each returns the bytes it converted; the plain loop goes on
// from there. A step loads all of its input before it stores, and stores
// only bytes that the plain loop would have written by then, so the
// conversion in place stays safe.
//
// Only this file's own functions run here: an inline function of a shared
// header compiled for AVX2 could stand in for its plain copy at link time.
#include "base/loops.h"
#include "codecs/stdstream_groups.h"

#if SAMPLE_AVX2_LOOPS
#ifndef __AVX2__
#error "the *_avx2.cpp files are built with -mavx2 -mfma"
#endif
#include <immintrin.h>

int32_t FlipSign16Avx2(uint8_t* buf, int32_t n) {
  const __m128i top = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(buf + i);
    _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), top));
  }
  return i;
}

// The high byte of each little-endian value is its shift by 8.
int32_t Conv16_8Avx2(uint8_t* buf, int32_t n) {
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i)), 8);
    const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + 16)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i / 2), _mm_packus_epi16(a, b));
  }
  return i;
}

namespace {
// A frame read as one 32-bit lane holds left in its low and right in its
// high half; the halved sum fits 16 bits, so the saturating pack is exact.
__m128i Half(__m128i frames) {
  const __m128i l = _mm_srai_epi32(_mm_slli_epi32(frames, 16), 16);
  const __m128i r = _mm_srai_epi32(frames, 16);
  const __m128i sum = _mm_add_epi32(l, r);
  // Toward zero: a negative odd sum is raised by one before the shift.
  return _mm_srai_epi32(_mm_add_epi32(sum, _mm_srli_epi32(sum, 31)), 1);
}
}  // namespace

int32_t ConvS_MAvx2(uint8_t* buf, int32_t n) {
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m128i a = Half(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i)));
    const __m128i b = Half(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i / 2), _mm_packs_epi32(a, b));
  }
  return i;
}
#endif
