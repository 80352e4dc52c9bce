// Divider::Quot of eight values at once, for the *_avx2.cpp files only.
#pragma once

#ifndef __AVX2__
#error "included only by the *_avx2.cpp files, built with -mavx2 -mfma"
#endif
#include <immintrin.h>

// Internal linkage: each AVX2 file keeps its own copy, which no plain file
// can be linked against.
namespace {
// The quotients of the eight lanes of n by the divisor whose Mul is in every
// lane of m and whose Shift is sh, truncated to 16 bits.
inline __m256i Quot(__m256i n, __m256i m, __m128i sh) {
  const __m256i mag = _mm256_abs_epi32(n);
  const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(mag, m), sh);
  const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(mag, 32), m), sh);
  const __m256i q = _mm256_sign_epi32(_mm256_or_si256(even, _mm256_slli_epi64(odd, 32)), n);
  return _mm256_srai_epi32(_mm256_slli_epi32(q, 16), 16);
}
}  // namespace
