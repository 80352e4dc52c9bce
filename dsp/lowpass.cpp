// Low-pass filter.
#include "dsp/lowpass.h"

#include <cmath>
#include <cstring>

#include "dsp/divide.h"
#include "base/cpu.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define SAMPLE_TP_X86 1
#endif

namespace {
constexpr int kMaxTaps = 127;
int16_t TPTaps = 0;
int16_t TPCoef[2 * kMaxTaps + 1] = {};  // index n + 127 holds weight n
int32_t TPCoefSum = 127;
alignas(16) unsigned char TPHistory[1024] = {};

// ------------------------------------------------------------ plain loop

// Output samples per chunk: the sums of a chunk are formed tap by tap over
// contiguous samples, a loop of fixed length that vectorises.
constexpr int kChunk = 256;

// acc[u] += c * src[u] for u < len; len is kChunk in all but the last chunk.
template <int Len>
inline void MacFixed(int32_t* acc, const int16_t* src, int16_t c) {
  for (int u = 0; u < Len; ++u) acc[u] += static_cast<int32_t>(c) * src[u];
}
inline void MacVar(int32_t* acc, const int16_t* src, int16_t c, int len) {
  for (int u = 0; u < len; ++u) acc[u] += static_cast<int32_t>(c) * src[u];
}

// Output sample t (both channels alike) is sum over j of c[j] * y[t + 2j];
// it replaces y[t], which no later output reads.
void FilterPlain(int16_t* y, int32_t samples, const Divider30& div) {
  const int taps = 2 * TPTaps + 1;
  int16_t c[2 * kMaxTaps + 1];
  for (int j = 0; j < taps; ++j) c[j] = TPCoef[kMaxTaps - TPTaps + j];
  alignas(32) int32_t acc[kChunk];
  for (int32_t t0 = 0; t0 < samples; t0 += kChunk) {
    const int len = samples - t0 < kChunk ? static_cast<int>(samples - t0) : kChunk;
    std::memset(acc, 0, sizeof acc);
    const int16_t* src = y + t0;
    if (len == kChunk) {
      for (int j = 0; j < taps; ++j) MacFixed<kChunk>(acc, src + 2 * j, c[j]);
    } else {
      for (int j = 0; j < taps; ++j) MacVar(acc, src + 2 * j, c[j], len);
    }
    int16_t* dst = y + t0;
    if (len == kChunk) {
      for (int u = 0; u < kChunk; ++u) dst[u] = static_cast<int16_t>(div.Quot(acc[u]));
    } else {
      for (int u = 0; u < len; ++u) dst[u] = static_cast<int16_t>(div.Quot(acc[u]));
    }
  }
}

#ifdef SAMPLE_TP_X86
// ------------------------------------------------------------ vector loops
//
// The weights go in pairs (c[2k], c[2k + 1]), a zero behind the last, and the
// signal in pairs (y[t], y[t + 2]) of the same channel, one 32-bit lane each:
// pmaddwd of the pair at t + 4k with weight pair k gives two taps of output
// t, so each multiply forms two taps of as many outputs as it has lanes, the
// same 32-bit sums as the plain loop (a sum stays below 2^30 in magnitude).

constexpr int kOutChunk = 1024;  // outputs per chunk of pairs
constexpr int kGroupSse2 = 32;   // outputs summed together over all weights
constexpr int kGroupAvx2 = 48;
int32_t TPPair[kMaxTaps + 1] = {};
// The AVX2 loop's weight pairs: those at even k and at odd k apart, padded
// with zero pairs to a multiple of six.
constexpr int kHalfPairs = 72;
int32_t TPPairEven[kHalfPairs] = {}, TPPairOdd[kHalfPairs] = {};
int TPHalfPairs = 0;
constexpr int kPairLen = kOutChunk + kGroupAvx2 + 8 * kHalfPairs + 8;
alignas(32) int32_t PairBuf[kPairLen];
alignas(32) int32_t PairNext[kPairLen];
alignas(32) int32_t AccBuf[kOutChunk + kGroupAvx2];
alignas(32) int16_t OutBuf[kOutChunk + kGroupAvx2];

inline int32_t PairOf(int16_t lo, int16_t hi) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                              static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16);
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

// Divider30::Quot of four sums at once, truncated to 16 bits.
inline __m128i QuotSse2(__m128i acc, __m128i m, __m128i sh) {
  const __m128i s = _mm_srai_epi32(acc, 31);
  const __m128i mag = _mm_sub_epi32(_mm_xor_si128(acc, s), s);
  const __m128i even = _mm_srl_epi64(_mm_mul_epu32(mag, m), sh);
  const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(mag, 32), m), sh);
  const __m128i q = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  return _mm_srai_epi32(_mm_slli_epi32(_mm_sub_epi32(_mm_xor_si128(q, s), s), 16), 16);
}

void ChunkSse2(int outs, int pairs, const Divider30& div) {
  for (int g = 0; g < outs; g += 32) {
    __m128i a[8];
    for (auto& v : a) v = _mm_setzero_si128();
    const int32_t* q = PairBuf + g;
    for (int k = 0; k < pairs; ++k, q += 4) {
      const __m128i w = _mm_set1_epi32(TPPair[k]);
      for (int i = 0; i < 8; ++i)
        a[i] = _mm_add_epi32(a[i], _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(q + 4 * i)), w));
    }
    for (int i = 0; i < 8; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(AccBuf + g + 4 * i), a[i]);
  }
  const __m128i m = _mm_set1_epi32(static_cast<int32_t>(div.Mul()));
  const __m128i sh = _mm_cvtsi32_si128(div.Shift());
  for (int g = 0; g < outs; g += 8) {
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(AccBuf + g));
    const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(AccBuf + g + 4));
    _mm_store_si128(reinterpret_cast<__m128i*>(OutBuf + g), _mm_packs_epi32(QuotSse2(lo, m, sh), QuotSse2(hi, m, sh)));
  }
}

__attribute__((target("avx2"))) inline __m256i QuotAvx2(__m256i acc, __m256i m, __m128i sh) {
  const __m256i mag = _mm256_abs_epi32(acc);
  const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(mag, m), sh);
  const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(mag, 32), m), sh);
  const __m256i q = _mm256_sign_epi32(_mm256_or_si256(even, _mm256_slli_epi64(odd, 32)), acc);
  return _mm256_srai_epi32(_mm256_slli_epi32(q, 16), 16);
}

// One step of the sums of outputs g .. g + 47 over one weight pair c: the
// six accumulators take the six vectors of pairs in the order given, and
// the first of them is then reloaded with the vector six on, which the
// next step but five takes for its last accumulator. The empty asm keeps
// the compiler from regrouping the sums, which spills them.
#define SAMPLE_TP_STEP(j, r0, r1, r2, r3, r4, r5)                   \
  {                                                               \
    const __m256i c = _mm256_set1_epi32(w[j]);                    \
    a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(r0, c));          \
    a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(r1, c));          \
    a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(r2, c));          \
    a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(r3, c));          \
    a4 = _mm256_add_epi32(a4, _mm256_madd_epi16(r4, c));          \
    a5 = _mm256_add_epi32(a5, _mm256_madd_epi16(r5, c));          \
    r0 = _mm256_load_si256(v + (j) + 6);                          \
    asm("" : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(a4), "+x"(a5)); \
  }

// The sums of outputs g .. g + 47 of the chunk into AccBuf. Output t takes
// the pair at t + 8j with even weight pair j (from PairBuf) and the pair at
// t + 8j + 4 with odd weight pair j (PairBuf four entries on, kept in
// PairNext so that every load is aligned: loads across cache lines cost
// twice as much here). Accumulator i needs vector j + i of the pairs at
// weight j, so six vectors in registers serve six weights in turn, one load
// and one broadcast per six multiplies.
__attribute__((target("avx2"), noinline)) void SumsAvx2(int g, int halfPairs) {
  __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
  for (int odd = 0; odd < 2; ++odd) {
    const int32_t* pairs = PairBuf + g;
    const int32_t* w = TPPairEven;
    if (odd) {
      pairs = PairNext + g;
      w = TPPairOdd;
    }
    const auto* v = reinterpret_cast<const __m256i*>(pairs);
    __m256i r0 = _mm256_load_si256(v), r1 = _mm256_load_si256(v + 1), r2 = _mm256_load_si256(v + 2),
            r3 = _mm256_load_si256(v + 3), r4 = _mm256_load_si256(v + 4), r5 = _mm256_load_si256(v + 5);
    for (int j = 0; j < halfPairs; j += 6, v += 6, w += 6) {
      SAMPLE_TP_STEP(0, r0, r1, r2, r3, r4, r5)
      SAMPLE_TP_STEP(1, r1, r2, r3, r4, r5, r0)
      SAMPLE_TP_STEP(2, r2, r3, r4, r5, r0, r1)
      SAMPLE_TP_STEP(3, r3, r4, r5, r0, r1, r2)
      SAMPLE_TP_STEP(4, r4, r5, r0, r1, r2, r3)
      SAMPLE_TP_STEP(5, r5, r0, r1, r2, r3, r4)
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
#undef SAMPLE_TP_STEP

__attribute__((target("avx2"))) void ChunkAvx2(int outs, int pairs, const Divider30& div) {
  for (int g = 0; g < outs; g += kGroupAvx2) SumsAvx2(g, pairs);
  const __m256i m = _mm256_set1_epi32(static_cast<int32_t>(div.Mul()));
  const __m128i sh = _mm_cvtsi32_si128(div.Shift());
  for (int g = 0; g < outs; g += 16) {
    const __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(AccBuf + g));
    const __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(AccBuf + g + 8));
    // packs works within 128-bit lanes; the permute puts the quarters in order.
    const __m256i p = _mm256_packs_epi32(QuotAvx2(lo, m, sh), QuotAvx2(hi, m, sh));
    _mm256_store_si256(reinterpret_cast<__m256i*>(OutBuf + g), _mm256_permute4x64_epi64(p, 0xD8));
  }
}

void FilterVector(int16_t* y, int32_t samples, bool avx2, const Divider30& div) {
  const int taps = 2 * TPTaps + 1;
  const int pairs = TPTaps + 1;
  const int32_t ylen = samples + 2 * taps;
  for (int32_t t0 = 0; t0 < samples; t0 += kOutChunk) {
    const int len = samples - t0 < kOutChunk ? static_cast<int>(samples - t0) : kOutChunk;
    if (avx2) {
      const int outs = (len + kGroupAvx2 - 1) / kGroupAvx2 * kGroupAvx2;
      const int n = outs + 8 * TPHalfPairs + 8;
      BuildPairs(PairBuf, y, ylen, t0, n);
      BuildPairs(PairNext, y, ylen, t0 + 4, n);
      ChunkAvx2(outs, TPHalfPairs, div);
    } else {
      const int outs = (len + kGroupSse2 - 1) / kGroupSse2 * kGroupSse2;
      BuildPairs(PairBuf, y, ylen, t0, outs + 4 * pairs);
      ChunkSse2(outs, pairs, div);
    }
    // The pairs of this chunk are formed, so its outputs may replace y[t0 ..].
    std::memcpy(y + t0, OutBuf, static_cast<size_t>(len) * 2);
  }
}

#endif

int Loop = TP_LOOP_AUTO;

int BestLoop() {
#ifdef SAMPLE_TP_X86
  return HaveAvx2() ? TP_LOOP_AVX2 : TP_LOOP_SSE2;
#else
  return TP_LOOP_PLAIN;
#endif
}
}  // namespace

int16_t TPTapsNow() { return TPTaps; }
int16_t TPCoefAt(int n) { return TPCoef[n + kMaxTaps]; }
int32_t TPCoefSumNow() { return TPCoefSum; }

bool TPUseLoop(int loop) {
  if (loop == TP_LOOP_AUTO) {
    Loop = BestLoop();
    return true;
  }
  if (loop == TP_LOOP_PLAIN) {
    Loop = loop;
    return true;
  }
#ifdef SAMPLE_TP_X86
  if (loop == TP_LOOP_SSE2 || (loop == TP_LOOP_AVX2 && HaveAvx2())) {
    Loop = loop;
    return true;
  }
#endif
  return false;
}

int TPLoopNow() {
  if (Loop == TP_LOOP_AUTO) Loop = BestLoop();
  return Loop;
}

void InitTP(int32_t cutoff, int32_t rate) {
  std::memset(TPHistory, 0, sizeof TPHistory);
  std::memset(TPCoef, 0, sizeof TPCoef);
  TPCoef[kMaxTaps] = 127;
  TPCoefSum = 127;
  int n = 1;
  if (cutoff > 0 && rate > 0) {
    const float limit = static_cast<float>(1.0 / cutoff / 2.0);
    const double w = std::trunc(static_cast<double>(cutoff) * 2.0 * 3.141593);
    const float t = static_cast<float>(1.0 / rate);
    float x = t;
    while (x < limit && n < 128) {
      const double theta = w * static_cast<double>(x);
      const auto h = static_cast<int16_t>(std::sin(theta) / theta * 127.0);
      TPCoef[kMaxTaps - n] = TPCoef[kMaxTaps + n] = h;
      TPCoefSum += 2 * h;
      x = x + t;
      ++n;
    }
  }
  TPTaps = static_cast<int16_t>(n - 1);
#ifdef SAMPLE_TP_X86
  const int taps = 2 * TPTaps + 1;
  const int16_t* c = TPCoef + kMaxTaps - TPTaps;
  std::memset(TPPair, 0, sizeof TPPair);
  for (int k = 0; k <= TPTaps; ++k) TPPair[k] = PairOf(c[2 * k], 2 * k + 1 < taps ? c[2 * k + 1] : int16_t{0});
  std::memset(TPPairEven, 0, sizeof TPPairEven);
  std::memset(TPPairOdd, 0, sizeof TPPairOdd);
  for (int k = 0; k <= TPTaps; ++k) {
    if (k % 2)
      TPPairOdd[k / 2] = TPPair[k];
    else
      TPPairEven[k / 2] = TPPair[k];
  }
  TPHalfPairs = (TPTaps / 2 + 1 + 5) / 6 * 6;
#endif
}

void TPFilter(int16_t* block, int32_t count) {
  const int32_t frames = count / 4;
  if (frames <= 0) return;
  const int taps = 2 * TPTaps + 1;
  const size_t histBytes = static_cast<size_t>(taps) * 4;
  int16_t* y = block - taps * 2;
  std::memcpy(y, TPHistory, histBytes);
  const Divider30 div(TPCoefSum);  // |sum| <= 32768 x 32385 < 2^30
  const int32_t samples = frames * 2;

  switch (TPLoopNow()) {
#ifdef SAMPLE_TP_X86
    case TP_LOOP_AVX2:
      FilterVector(y, samples, true, div);
      break;
    case TP_LOOP_SSE2:
      FilterVector(y, samples, false, div);
      break;
#endif
    default:
      FilterPlain(y, samples, div);
  }

  std::memcpy(TPHistory, y + samples, histBytes);
  std::memmove(block, y, static_cast<size_t>(frames) * 4);
}
