// The low-pass filter's sums with AVX2 (built with -mavx2 -mfma).
//
// The weights go in pairs (c[2k], c[2k + 1]), a zero behind the last, and the
// signal in pairs (y[t], y[t + 2]) of the same channel, one 32-bit lane each:
// pmaddwd of the pair at t + 4k with weight pair k gives two taps of output
// t, so each multiply forms two taps of eight outputs, the same 32-bit sums
// as the plain definition.
//
// Only this file's own functions run here: an inline function of a shared
// header compiled for AVX2 could stand in for its plain copy at link time.
#include "base/loops.h"
#include "dsp/lowpass_sums.h"

#if SAMPLE_AVX2_LOOPS
#ifndef __AVX2__
#error "the *_avx2.cpp files are built with -mavx2 -mfma"
#endif
#include <immintrin.h>

#include <cstring>

namespace {
constexpr int kMaxTaps = 127;
constexpr int kOutChunk = 1024;  // outputs per chunk of pairs
constexpr int kGroup = 48;       // outputs summed together over all weights
// The weight pairs at even k and at odd k apart.
constexpr int kHalfPairs = kMaxTaps / 2 + 1;
alignas(32) int32_t PairEven[kHalfPairs], PairOdd[kHalfPairs];
constexpr int kPairLen = kOutChunk + kGroup + 8 * kHalfPairs + 8;
alignas(32) int32_t PairBuf[kPairLen];
alignas(32) int32_t PairNext[kPairLen];
alignas(32) int32_t AccBuf[kOutChunk + kGroup];
alignas(32) int16_t OutBuf[kOutChunk + kGroup];

inline int32_t PairOf(int16_t lo, int16_t hi) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                              static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16);
}

// The weight pairs; returns the count of the even half (the odd half has as
// many or one less, padded with a zero pair).
int BuildWeightPairs(const TPWeights& w) {
  const int taps = 2 * w.Taps + 1;
  for (int k = 0; k < kHalfPairs; ++k) PairEven[k] = PairOdd[k] = 0;
  for (int k = 0; k <= w.Taps; ++k) {
    const int32_t pair = PairOf(w.Coef[2 * k], 2 * k + 1 < taps ? w.Coef[2 * k + 1] : int16_t{0});
    if (k % 2)
      PairOdd[k / 2] = pair;
    else
      PairEven[k / 2] = pair;
  }
  return w.Taps / 2 + 1;
}

// to[j] = (y[t0 + j], y[t0 + j + 2]) for j < n; zero where y (ylen samples)
// ends, which only outputs past the block read.
void BuildPairs(int32_t* to, const int16_t* y, int32_t ylen, int32_t t0, int n) {
  int j = 0;
  for (; j + 8 <= n && t0 + j + 10 <= ylen; j += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + t0 + j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + t0 + j + 2));
    _mm_store_si128(reinterpret_cast<__m128i*>(to + j), _mm_unpacklo_epi16(a, b));
    _mm_store_si128(reinterpret_cast<__m128i*>(to + j + 4), _mm_unpackhi_epi16(a, b));
  }
  for (; j < n; ++j) to[j] = t0 + j + 2 < ylen ? PairOf(y[t0 + j], y[t0 + j + 2]) : 0;
}

// Divider::Quot of eight sums at once, truncated to 16 bits.
inline __m256i Quot(__m256i acc, __m256i m, __m128i sh) {
  const __m256i mag = _mm256_abs_epi32(acc);
  const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(mag, m), sh);
  const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(mag, 32), m), sh);
  const __m256i q = _mm256_sign_epi32(_mm256_or_si256(even, _mm256_slli_epi64(odd, 32)), acc);
  return _mm256_srai_epi32(_mm256_slli_epi32(q, 16), 16);
}

// The sums of outputs g .. g + 47 of the chunk into AccBuf. Output t takes
// the pair at t + 8j with even weight pair j (from PairBuf) and the pair at
// t + 8j + 4 with odd weight pair j (PairBuf four entries on, kept in
// PairNext so that every load is aligned: loads across cache lines cost
// twice as much). Accumulator i takes vector j + i of the pairs at weight j.
__attribute__((noinline)) void Sums(int g, int halfPairs) {
  __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
  for (int odd = 0; odd < 2; ++odd) {
    const int32_t* pairs = odd ? PairNext + g : PairBuf + g;
    const int32_t* w = odd ? PairOdd : PairEven;
    const auto* v = reinterpret_cast<const __m256i*>(pairs);
    for (int j = 0; j < halfPairs; ++j, ++v) {
      const __m256i c = _mm256_set1_epi32(w[j]);
      a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_load_si256(v), c));
      a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_load_si256(v + 1), c));
      a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_load_si256(v + 2), c));
      a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_load_si256(v + 3), c));
      a4 = _mm256_add_epi32(a4, _mm256_madd_epi16(_mm256_load_si256(v + 4), c));
      a5 = _mm256_add_epi32(a5, _mm256_madd_epi16(_mm256_load_si256(v + 5), c));
    }
  }
  auto* out = reinterpret_cast<__m256i*>(AccBuf + g);
  _mm256_store_si256(out + 0, a0);
  _mm256_store_si256(out + 1, a1);
  _mm256_store_si256(out + 2, a2);
  _mm256_store_si256(out + 3, a3);
  _mm256_store_si256(out + 4, a4);
  _mm256_store_si256(out + 5, a5);
}

void Chunk(int outs, int halfPairs, __m256i m, __m128i sh) {
  for (int g = 0; g < outs; g += kGroup) Sums(g, halfPairs);
  for (int g = 0; g < outs; g += 16) {
    const __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(AccBuf + g));
    const __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(AccBuf + g + 8));
    // packs works within 128-bit lanes; the permute puts the quarters in order.
    const __m256i p = _mm256_packs_epi32(Quot(lo, m, sh), Quot(hi, m, sh));
    _mm256_store_si256(reinterpret_cast<__m256i*>(OutBuf + g), _mm256_permute4x64_epi64(p, 0xD8));
  }
}
}  // namespace

void TPSumsAvx2(int16_t* y, int32_t samples, const TPWeights& w) {
  const int halfPairs = BuildWeightPairs(w);
  const __m256i m = _mm256_set1_epi32(static_cast<int32_t>(w.Sum.Mul));
  const __m128i sh = _mm_cvtsi32_si128(w.Sum.Shift);
  const int32_t ylen = samples + 2 * (2 * w.Taps + 1);
  for (int32_t t0 = 0; t0 < samples; t0 += kOutChunk) {
    const int len = samples - t0 < kOutChunk ? static_cast<int>(samples - t0) : kOutChunk;
    const int outs = (len + kGroup - 1) / kGroup * kGroup;
    const int n = outs + 8 * halfPairs + 8;
    BuildPairs(PairBuf, y, ylen, t0, n);
    BuildPairs(PairNext, y, ylen, t0 + 4, n);
    Chunk(outs, halfPairs, m, sh);
    // The pairs of this chunk are formed, so its outputs may replace y[t0 ..].
    std::memcpy(y + t0, OutBuf, static_cast<size_t>(len) * 2);
  }
}
#endif
