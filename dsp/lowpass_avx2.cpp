// The low-pass filter's sums with AVX2 (built with -mavx2 -mfma), the long
// filter's inner loop also with AVX-512.
//
// The weights go in pairs (c[2k], c[2k + 1]), a zero behind the last, and the
// signal in pairs (y[t], y[t + 2]) of the same channel, one 32-bit lane each:
// pmaddwd of the pair at t + 4k with weight pair k gives two taps of output
// t, so each multiply forms two taps of eight outputs, the same 32-bit sums
// as the plain definition.
//
// A short filter forms the signal pairs of 16 outputs straight from two
// loads for every weight pair. A long one reads each signal pair once for
// all its weights, so it lays them out once per chunk in arrays of their own.
//
// Only this file's own functions and dsp/divide_avx2.h's run here: an inline
// function of a shared header compiled for AVX2 could stand in for its plain
// copy at link time.
#include "base/loops.h"
#include "dsp/lowpass_sums.h"

#if SAMPLE_AVX2_LOOPS
#ifndef __AVX2__
#error "the *_avx2.cpp files are built with -mavx2 -mfma"
#endif
#include <immintrin.h>

#include <cstring>

#include "dsp/divide_avx2.h"

namespace {
constexpr int kMaxTaps = 127;
constexpr int kMaxHistory = 2 * (2 * kMaxTaps + 1);
// Up to this N the signal pairs come straight from the loads.
constexpr int kShortTaps = 16;
constexpr int kOutChunk = 1024;  // outputs per chunk of pairs
constexpr int kGroup = 48;       // outputs summed together over all weights
// The weight pairs at even k and at odd k apart.
constexpr int kHalfPairs = kMaxTaps / 2 + 1;
constexpr int kPairLen = kOutChunk + kGroup + 8 * kHalfPairs + 8;

// What one call works in: on the caller's stack, since parts of a block run
// on several threads at once.
struct Scratch {
  alignas(32) int32_t PairEven[kHalfPairs];
  alignas(32) int32_t PairOdd[kHalfPairs];
  alignas(32) int32_t PairBuf[kPairLen];
  alignas(32) int32_t PairNext[kPairLen];
  alignas(32) int32_t AccBuf[kOutChunk + kGroup];
  alignas(32) int16_t OutBuf[kOutChunk + kGroup];
};

inline int32_t PairOf(int16_t lo, int16_t hi) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                              static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16);
}

// Weight pair k of the N + 1 pairs.
inline int32_t WeightPair(const TPWeights& w, int k) {
  return PairOf(w.Coef[2 * k], 2 * k + 1 < 2 * w.Taps + 1 ? w.Coef[2 * k + 1] : int16_t{0});
}

// ---------------------------------------------------------------- short

// Outputs 0 .. 15 from p[0] to p[16 + 4N + 1] into out. unpacklo and
// unpackhi pair the loads at p + 4k and p + 4k + 2 within 128-bit lanes, so
// lo holds outputs 0-3 and 8-11, hi 4-7 and 12-15, and packs puts them back
// in order.
inline void Short16(const int16_t* p, int16_t* out, const __m256i* wp, int pairs, __m256i m, __m128i sh) {
  __m256i lo = _mm256_setzero_si256(), hi = lo;
  for (int k = 0; k < pairs; ++k) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * k));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * k + 2));
    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), wp[k]));
    hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), wp[k]));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packs_epi32(Quot(lo, m, sh), Quot(hi, m, sh)));
}

void ShortSums(const int16_t* y, int32_t count, int16_t* dst, const TPWeights& w, __m256i m, __m128i sh) {
  const int pairs = w.Taps + 1;
  const int history = 2 * (2 * w.Taps + 1);
  __m256i wp[kShortTaps + 1];
  for (int k = 0; k < pairs; ++k) wp[k] = _mm256_set1_epi32(WeightPair(w, k));
  int32_t u = count / 16 * 16;
  if (u < count) {
    // The last outputs from a copy of their inputs, padded with zeros: every
    // read stays inside y.
    alignas(32) int16_t in[16 + kMaxHistory + 16] = {};
    alignas(32) int16_t out[16];
    std::memcpy(in, y + u, static_cast<size_t>(count - u + history) * 2);
    Short16(in, out, wp, pairs, m, sh);
    std::memcpy(dst + u, out, static_cast<size_t>(count - u) * 2);
  }
  for (u -= 16; u >= 0; u -= 16) Short16(y + u, dst + u, wp, pairs, m, sh);
}

// ---------------------------------------------------------------- long

// The weight pairs; returns the count of the even half (the odd half has as
// many or one less, padded with a zero pair).
int BuildWeightPairs(const TPWeights& w, Scratch& s) {
  for (int k = 0; k < kHalfPairs; ++k) s.PairEven[k] = s.PairOdd[k] = 0;
  for (int k = 0; k <= w.Taps; ++k) {
    if (k % 2)
      s.PairOdd[k / 2] = WeightPair(w, k);
    else
      s.PairEven[k / 2] = WeightPair(w, k);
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

// The sums of outputs g .. g + 47 of the chunk into AccBuf. Output t takes
// the pair at t + 8j with even weight pair j (from PairBuf) and the pair at
// t + 8j + 4 with odd weight pair j (PairBuf four entries on, kept in
// PairNext so that every load is aligned: a load across two cache lines
// takes two). Accumulator i takes vector j + i of the pairs at weight j.
__attribute__((noinline)) void Sums(Scratch& s, int g, int halfPairs) {
  __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
  for (int odd = 0; odd < 2; ++odd) {
    const int32_t* pairs = odd ? s.PairNext + g : s.PairBuf + g;
    const int32_t* w = odd ? s.PairOdd : s.PairEven;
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
  auto* out = reinterpret_cast<__m256i*>(s.AccBuf + g);
  _mm256_store_si256(out + 0, a0);
  _mm256_store_si256(out + 1, a1);
  _mm256_store_si256(out + 2, a2);
  _mm256_store_si256(out + 3, a3);
  _mm256_store_si256(out + 4, a4);
  _mm256_store_si256(out + 5, a5);
}

// Sums with 512-bit vectors: the same 48 outputs in three accumulators, for
// processors that run them at full width (a third off the filter's time).
// Accumulator i takes the pairs of weight pair j at vector j + 2i, so eight
// weight pairs at a time read twelve vectors, each loaded once, where one
// at a time would load three for every weight: the loads, half of which
// cross a cache line, would bound the loop before the multiplies.
// Weight pairs past the last are zero up to a whole step.
constexpr int kWideStep = 8;
static_assert(kHalfPairs % kWideStep == 0, "the steps stay inside the weight pairs and the pairs built");
__attribute__((target("avx512f,avx512bw"), noinline)) void Sums512(Scratch& s, int g, int halfPairs) {
  __m512i a0 = _mm512_setzero_si512(), a1 = a0, a2 = a0;
  const int steps = (halfPairs + kWideStep - 1) / kWideStep * kWideStep;
  for (int odd = 0; odd < 2; ++odd) {
    const int32_t* pairs = odd ? s.PairNext + g : s.PairBuf + g;
    const int32_t* w = odd ? s.PairOdd : s.PairEven;
    for (int j = 0; j < steps; j += kWideStep, pairs += 8 * kWideStep) {
      __m512i v[kWideStep + 4];
#pragma GCC unroll 12
      for (int k = 0; k < kWideStep + 4; ++k) v[k] = _mm512_loadu_si512(pairs + 8 * k);
#pragma GCC unroll 8
      for (int u = 0; u < kWideStep; ++u) {
        const __m512i c = _mm512_set1_epi32(w[j + u]);
        a0 = _mm512_add_epi32(a0, _mm512_madd_epi16(v[u], c));
        a1 = _mm512_add_epi32(a1, _mm512_madd_epi16(v[u + 2], c));
        a2 = _mm512_add_epi32(a2, _mm512_madd_epi16(v[u + 4], c));
      }
    }
  }
  _mm512_storeu_si512(s.AccBuf + g, a0);
  _mm512_storeu_si512(s.AccBuf + g + 16, a1);
  _mm512_storeu_si512(s.AccBuf + g + 32, a2);
}
void Chunk(Scratch& s, int outs, int halfPairs, bool wide, __m256i m, __m128i sh) {
  if (wide) {
    for (int g = 0; g < outs; g += kGroup) Sums512(s, g, halfPairs);
  } else {
    for (int g = 0; g < outs; g += kGroup) Sums(s, g, halfPairs);
  }
  for (int g = 0; g < outs; g += 16) {
    const __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.AccBuf + g));
    const __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.AccBuf + g + 8));
    // packs works within 128-bit lanes; the permute puts the quarters in order.
    const __m256i p = _mm256_packs_epi32(Quot(lo, m, sh), Quot(hi, m, sh));
    _mm256_store_si256(reinterpret_cast<__m256i*>(s.OutBuf + g), _mm256_permute4x64_epi64(p, 0xD8));
  }
}

void LongSums(const int16_t* y, int32_t count, int16_t* dst, const TPWeights& w, __m256i m, __m128i sh) {
  Scratch s;
  const int halfPairs = BuildWeightPairs(w, s);
  const bool wide = LoopsInUse() == LOOPS_AVX512;
  const int32_t ylen = count + 2 * (2 * w.Taps + 1);
  for (int32_t t0 = (count - 1) / kOutChunk * kOutChunk; t0 >= 0; t0 -= kOutChunk) {
    const int len = count - t0 < kOutChunk ? static_cast<int>(count - t0) : kOutChunk;
    const int outs = (len + kGroup - 1) / kGroup * kGroup;
    // As far as the 512-bit sums read: their weight pairs to a whole step.
    const int n = outs + 8 * ((halfPairs + kWideStep - 1) / kWideStep * kWideStep) + 8;
    BuildPairs(s.PairBuf, y, ylen, t0, n);
    BuildPairs(s.PairNext, y, ylen, t0 + 4, n);
    Chunk(s, outs, halfPairs, wide, m, sh);
    // The pairs of this chunk are formed, so its outputs may go in place.
    std::memcpy(dst + t0, s.OutBuf, static_cast<size_t>(len) * 2);
  }
}
}  // namespace

void TPSumsAvx2(const int16_t* y, int32_t count, int16_t* dst, const TPWeights& w) {
  if (count <= 0) return;
  const __m256i m = _mm256_set1_epi32(static_cast<int32_t>(w.Sum.Mul));
  const __m128i sh = _mm_cvtsi32_si128(w.Sum.Shift);
  if (w.Taps <= kShortTaps)
    ShortSums(y, count, dst, w, m, sh);
  else
    LongSums(y, count, dst, w, m, sh);
}
#endif
