// The rate conversion's interpolation with AVX2 (built with -mavx2 -mfma).
//
// Only this file's own functions and dsp/divide_avx2.h's run here: an inline
// function of a shared header compiled for AVX2 could stand in for its plain
// copy at link time.
#include "base/loops.h"
#include "dsp/freqconv_mix.h"

#if SAMPLE_AVX2_LOOPS
#ifndef __AVX2__
#error "the *_avx2.cpp files are built with -mavx2 -mfma"
#endif
#include <immintrin.h>

#include "dsp/divide_avx2.h"

namespace {
// Eight outputs a step while all of them lie before limit, lane k holding
// the phase and frame of output k of the step: eight outputs on, a phase is
// (a + 8 rest) mod outStep, one compare since a and 8 rest mod outStep are
// both below outStep. The frames come in by gathers. Leaves up to seven
// outputs.
void Eights(const int16_t* x, int32_t limit, const MixSteps& steps, MixCursor* at) {
  const int32_t whole = steps.Whole, rest = steps.Rest, outStep = steps.OutStep;
  alignas(32) int32_t s8[8], a8[8];
  {
    int32_t s = at->Frame, a = at->Phase;
    for (int k = 0; k < 8; ++k) {
      s8[k] = s;
      a8[k] = a;
      a += rest;
      const bool wrap = a >= outStep;
      s += whole + wrap;
      a = wrap ? a - outStep : a;
    }
    if (s8[7] >= limit) return;
  }
  const int64_t rest8 = int64_t{8} * rest;
  const __m256i vRest = _mm256_set1_epi32(static_cast<int32_t>(rest8 % outStep));
  const __m256i vWhole = _mm256_set1_epi32(static_cast<int32_t>(int64_t{8} * whole + rest8 / outStep));
  const __m256i vOut = _mm256_set1_epi32(outStep);
  const __m256i vLast = _mm256_set1_epi32(outStep - 1);
  const __m256i m = _mm256_set1_epi32(static_cast<int32_t>(steps.Div.Mul));
  const __m128i sh = _mm_cvtsi32_si128(steps.Div.Shift);
  const auto* frames = reinterpret_cast<const int*>(x);
  __m256i vs = _mm256_load_si256(reinterpret_cast<const __m256i*>(s8));
  __m256i va = _mm256_load_si256(reinterpret_cast<const __m256i*>(a8));
  int16_t* o = at->Out;
  do {
    const __m256i x0 = _mm256_i32gather_epi32(frames, vs, 4);
    const __m256i x1 = _mm256_i32gather_epi32(frames + 1, vs, 4);
    const __m256i w = _mm256_or_si256(_mm256_sub_epi32(vOut, va), _mm256_slli_epi32(va, 16));
    // Within each 128-bit lane: frames k, k + 1 in lo, k + 2, k + 3 in hi,
    // which packs puts back in order.
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(x0, x1), _mm256_unpacklo_epi32(w, w));
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(x0, x1), _mm256_unpackhi_epi32(w, w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_packs_epi32(Quot(lo, m, sh), Quot(hi, m, sh)));
    o += 16;
    va = _mm256_add_epi32(va, vRest);
    const __m256i wrap = _mm256_cmpgt_epi32(va, vLast);  // all ones where a >= outStep
    va = _mm256_sub_epi32(va, _mm256_and_si256(wrap, vOut));
    vs = _mm256_sub_epi32(_mm256_add_epi32(vs, vWhole), wrap);
  } while (_mm256_extract_epi32(vs, 7) < limit);
  at->Out = o;
  at->Frame = _mm256_extract_epi32(vs, 0);
  at->Phase = _mm256_extract_epi32(va, 0);
}
}  // namespace

void MixRunAvx2(const int16_t* x, int32_t limit, const MixSteps& steps, MixCursor* at) {
  // pmaddwd takes the weights (outStep - a, a) as signed 16-bit values.
  if (steps.OutStep < 32768) Eights(x, limit, steps, at);
  MixRunPlain(x, limit, steps, at);
}
#endif
