// Sample-rate conversion.
#include "dsp/freqconv.h"

#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define SAMPLE_FREQ_X86 1
#endif

#include "dsp/divide.h"
#include "base/cpu.h"

namespace {
int32_t FreqBufSize = 0;
int32_t FreqInStep = 0;
int32_t FreqOutStep = 0;
int32_t FreqPhase = 0;
int16_t FreqLast[2] = {0, 0};
// False when the steps could not be formed, or are equal: the blocks then
// pass unchanged, every frame of them.
bool Active = false;
// Frames of a full input block; a longer block would not fit once converted.
int32_t FreqReadFrames = 0;

inline int16_t Mix(int32_t x0, int32_t x1, int32_t a, const ExactDivider& div) {
  return static_cast<int16_t>(div.Quot(x0 * (FreqOutStep - a) + x1 * a));
}
// The same for 0 <= a < outStep, where the sum stays below 2^31 in magnitude.
inline int16_t Mix31(int32_t x0, int32_t x1, int32_t a, int32_t outStep, const Divider31& div) {
  return static_cast<int16_t>(div.Quot(x0 * (outStep - a) + x1 * a));
}

int Loop = FREQ_LOOP_AUTO;

#ifdef SAMPLE_FREQ_X86
// Divider31::Quot of four values at once, truncated to 16 bits.
inline __m128i QuotSse2(__m128i n, __m128i m, __m128i sh) {
  const __m128i sign = _mm_srai_epi32(n, 31);
  const __m128i mag = _mm_sub_epi32(_mm_xor_si128(n, sign), sign);
  const __m128i even = _mm_srl_epi64(_mm_mul_epu32(mag, m), sh);
  const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(mag, 32), m), sh);
  const __m128i q = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  return _mm_srai_epi32(_mm_slli_epi32(_mm_sub_epi32(_mm_xor_si128(q, sign), sign), 16), 16);
}

__attribute__((target("avx2"))) inline __m256i QuotAvx2(__m256i n, __m256i m, __m128i sh) {
  const __m256i mag = _mm256_abs_epi32(n);
  const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(mag, m), sh);
  const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(mag, 32), m), sh);
  const __m256i q = _mm256_sign_epi32(_mm256_or_si256(even, _mm256_slli_epi64(odd, 32)), n);
  return _mm256_srai_epi32(_mm256_slli_epi32(q, 16), 16);
}

// Eight outputs a step while all of them lie before limit, lane k holding
// the phase and frame of output k of the step: eight outputs on, a phase is
// (a + 8 rest) mod outStep, one compare since a and 8 rest mod outStep are
// both below outStep. The frames come in by gathers. Needs outStep < 32768
// (pmaddwd takes signed 16-bit weights); leaves up to seven outputs.
__attribute__((target("avx2"))) void MixRunAvx2(const int16_t* x, int32_t limit, int16_t*& out, int32_t& s,
                                                int32_t& a, int32_t whole, int32_t rest, int32_t outStep,
                                                const Divider31& div) {
  alignas(32) int32_t s8[8], a8[8];
  {
    int32_t ss = s, aa = a;
    for (int k = 0; k < 8; ++k) {
      s8[k] = ss;
      a8[k] = aa;
      aa += rest;
      const bool wrap = aa >= outStep;
      ss += whole + wrap;
      aa = wrap ? aa - outStep : aa;
    }
    if (s8[7] >= limit) return;
  }
  const int64_t rest8 = int64_t{8} * rest;
  const __m256i vRest = _mm256_set1_epi32(static_cast<int32_t>(rest8 % outStep));
  const __m256i vWhole = _mm256_set1_epi32(static_cast<int32_t>(int64_t{8} * whole + rest8 / outStep));
  const __m256i vOut = _mm256_set1_epi32(outStep);
  const __m256i vLast = _mm256_set1_epi32(outStep - 1);
  const __m256i m = _mm256_set1_epi32(static_cast<int32_t>(div.Mul()));
  const __m128i sh = _mm_cvtsi32_si128(div.Shift());
  const auto* frames = reinterpret_cast<const int*>(x);
  __m256i vs = _mm256_load_si256(reinterpret_cast<const __m256i*>(s8));
  __m256i va = _mm256_load_si256(reinterpret_cast<const __m256i*>(a8));
  int16_t* o = out;
  do {
    const __m256i x0 = _mm256_i32gather_epi32(frames, vs, 4);
    const __m256i x1 = _mm256_i32gather_epi32(frames + 1, vs, 4);
    const __m256i w = _mm256_or_si256(_mm256_sub_epi32(vOut, va), _mm256_slli_epi32(va, 16));
    // Within each 128-bit lane: frames k, k + 1 in lo, k + 2, k + 3 in hi,
    // which packs puts back in order.
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(x0, x1), _mm256_unpacklo_epi32(w, w));
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(x0, x1), _mm256_unpackhi_epi32(w, w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_packs_epi32(QuotAvx2(lo, m, sh), QuotAvx2(hi, m, sh)));
    o += 16;
    va = _mm256_add_epi32(va, vRest);
    const __m256i wrap = _mm256_cmpgt_epi32(va, vLast);  // all ones where a >= outStep
    va = _mm256_sub_epi32(va, _mm256_and_si256(wrap, vOut));
    vs = _mm256_sub_epi32(_mm256_add_epi32(vs, vWhole), wrap);
  } while (_mm256_extract_epi32(vs, 7) < limit);
  out = o;
  s = _mm256_extract_epi32(vs, 0);
  a = _mm256_extract_epi32(va, 0);
}
#endif

// Outputs from frames s and s + 1 of x at phase a while s < limit, stepping
// a by rest and s by whole (plus one where a wraps), for 0 <= a < outStep.
// Every output is stored after the frames it reads, as the loops in place
// need; the vector loops read a run of them before storing it.
void MixRun(const int16_t* x, int32_t limit, int16_t*& outRef, int32_t& sRef, int32_t& aRef, int32_t whole,
            int32_t rest, int32_t outStep, const Divider31& div) {
  // In locals, so that the compiler keeps them in registers.
  int16_t* out = outRef;
  int32_t s = sRef, a = aRef;
  const int loop = FreqLoopNow();
  if (loop != FREQ_LOOP_PLAIN && rest == 0 && a == 0) {
    // A whole ratio at phase 0: every output is x0 x outStep / outStep, the
    // frame itself.
    for (; s < limit; s += whole, out += 2) std::memcpy(out, x + 2 * s, 4);
    outRef = out;
    sRef = s;
    return;
  }
#ifdef SAMPLE_FREQ_X86
  if (loop == FREQ_LOOP_AVX2 && outStep < 32768) MixRunAvx2(x, limit, out, s, a, whole, rest, outStep, div);
  // The SSE2 loop weights (x0, x1) by (outStep - a, a) with pmaddwd, which
  // takes signed 16-bit weights.
  if (loop != FREQ_LOOP_PLAIN && outStep < 32768) {
    constexpr int kRun = 256;
    alignas(16) static int32_t X0[kRun + 4], X1[kRun + 4], W[kRun + 4];
    alignas(16) static int16_t O[2 * (kRun + 4)];
    const __m128i m = _mm_set1_epi32(static_cast<int32_t>(div.Mul()));
    const __m128i sh = _mm_cvtsi32_si128(div.Shift());
    while (s < limit) {
      int cnt = 0;
      for (; cnt < kRun && s < limit; ++cnt) {
        std::memcpy(&X0[cnt], x + 2 * s, 4);
        std::memcpy(&X1[cnt], x + 2 * s + 2, 4);
        W[cnt] = static_cast<int32_t>(static_cast<uint32_t>(outStep - a) | static_cast<uint32_t>(a) << 16);
        a += rest;
        const bool wrap = a >= outStep;
        s += whole + wrap;
        a = wrap ? a - outStep : a;
      }
      for (int k = cnt; k < cnt + 4; ++k) X0[k] = X1[k] = W[k] = 0;
      for (int k = 0; k < cnt; k += 4) {
        const __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(X0 + k));
        const __m128i x1 = _mm_load_si128(reinterpret_cast<const __m128i*>(X1 + k));
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(W + k));
        // Frames k, k + 1 and k + 2, k + 3: (x0, x1) of each channel against
        // the frame's weights.
        const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(x0, x1), _mm_unpacklo_epi32(w, w));
        const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(x0, x1), _mm_unpackhi_epi32(w, w));
        _mm_store_si128(reinterpret_cast<__m128i*>(O + 2 * k),
                        _mm_packs_epi32(QuotSse2(lo, m, sh), QuotSse2(hi, m, sh)));
      }
      std::memcpy(out, O, static_cast<size_t>(cnt) * 4);
      out += 2 * cnt;
    }
  }
#endif
  while (s < limit) {
    const int16_t* p = x + 2 * s;
    const int16_t o0 = Mix31(p[0], p[2], a, outStep, div);
    const int16_t o1 = Mix31(p[1], p[3], a, outStep, div);
    out[0] = o0;
    out[1] = o1;
    out += 2;
    a += rest;
    const bool wrap = a >= outStep;
    s += whole + wrap;
    a = wrap ? a - outStep : a;
  }
  outRef = out;
  sRef = s;
  aRef = a;
}
}  // namespace

void InitFreq(int32_t newFreq, SampleSpec* spec) {
  FreqBufSize = FreqInStep = spec->ReadSize;
  FreqLast[0] = FreqLast[1] = 0;
  FreqPhase = 0;
  FreqOutStep = 0;
  Active = false;
  if (spec->Freq <= 0 || newFreq <= 0 || FreqBufSize < 4) return;

  const double out = static_cast<double>(spec->ReadSize) *
                     (static_cast<double>(newFreq) / static_cast<double>(spec->Freq));
  if (!(out < 2147483648.0)) return;
  FreqOutStep = static_cast<int32_t>(out);

  while (FreqOutStep > 65535 || 4LL * FreqInStep > FreqBufSize || 4LL * FreqOutStep > FreqBufSize) {
    FreqInStep /= 2;
    FreqOutStep /= 2;
  }
  if (FreqOutStep <= 0 || FreqInStep <= 0) return;

  const int32_t big = FreqInStep > FreqOutStep ? FreqInStep : FreqOutStep;
  const int32_t k = spec->ReadSize / big / 4;
  spec->ReadSize = k * FreqInStep * 4;
  spec->OutBlock = (spec->ReadSize / FreqInStep / 4) * FreqOutStep * 4;
  if (FreqInStep == FreqOutStep) return;

  const int32_t n = spec->ReadSize / 4;
  int32_t s = 0, a = 0;
  while (s < n - 1) {
    a += FreqInStep;
    if (a >= FreqOutStep) {
      s += a / FreqOutStep;
      a %= FreqOutStep;
    }
  }
  FreqPhase = a;
  FreqReadFrames = n;
  Active = true;
}

bool FreqUseLoop(int loop) {
  if (loop == FREQ_LOOP_AUTO || loop == FREQ_LOOP_PLAIN) {
    Loop = loop;
    return true;
  }
#ifdef SAMPLE_FREQ_X86
  if (loop == FREQ_LOOP_SSE2 || (loop == FREQ_LOOP_AVX2 && HaveAvx2())) {
    Loop = loop;
    return true;
  }
#endif
  return false;
}

int FreqLoopNow() {
  if (Loop == FREQ_LOOP_AUTO) {
#ifdef SAMPLE_FREQ_X86
    Loop = HaveAvx2() ? FREQ_LOOP_AVX2 : FREQ_LOOP_SSE2;
#else
    Loop = FREQ_LOOP_PLAIN;
#endif
  }
  return Loop;
}

FreqState FreqStateNow() { return {FreqBufSize, FreqInStep, FreqOutStep, FreqPhase, Active}; }

void FinishFreq(SampleSpec* spec) {
  if (FreqBufSize != 0) spec->ReadSize = FreqBufSize;
}

int32_t FreqConv(int16_t* block, int32_t count) {
  if (!Active) return count / 4 * 4;
  const int32_t n = count / 4 < FreqReadFrames ? count / 4 : FreqReadFrames;
  if (n <= 0) return 0;

  const int32_t in = FreqInStep, outStep = FreqOutStep;
  const ExactDivider div(outStep);
  const Divider31 div31(outStep);  // outStep <= 65535
  const bool raising = outStep > in;
  int16_t* out = block;
  const int16_t* x = block;
  // The last frames of a block that fills the buffer exactly are overwritten
  // by its last outputs; read them from a copy.
  int16_t tail[6] = {0, 0, 0, 0, 0, 0};
  const int32_t tailFrom = n >= 3 ? n - 3 : 0;
  if (raising) {
    int16_t* moved = block + (FreqBufSize - n * 4) / 2;
    std::memmove(moved, block, static_cast<size_t>(n) * 4);
    x = moved;
    std::memcpy(tail, x + 2 * tailFrom, static_cast<size_t>(n - tailFrom) * 4);
  }

  int32_t a = FreqPhase;
  if (a != 0 || raising) {
    const int32_t l0 = FreqLast[0], l1 = FreqLast[1];
    const int32_t r0 = x[0], r1 = x[1];
    do {
      out[0] = Mix(l0, r0, a, div);
      out[1] = Mix(l1, r1, a, div);
      out += 2;
      a += in;
      if (a >= outStep) a %= outStep;
    } while (a != 0);
  }

  int32_t s = 0;
  if (raising) {
    // s moves by at most one frame per output. The input is read in place up
    // to the copied tail.
    MixRun(x, tailFrom, out, s, a, 0, in, outStep, div31);
    while (s < n - 1) {
      const int16_t* p = tail + 2 * (s - tailFrom);
      out[0] = Mix31(p[0], p[2], a, outStep, div31);
      out[1] = Mix31(p[1], p[3], a, outStep, div31);
      out += 2;
      a += in;
      const int32_t wrap = a >= outStep;
      s += wrap;
      a -= wrap * outStep;
    }
    FreqLast[0] = tail[2 * (n - 1 - tailFrom)];
    FreqLast[1] = tail[2 * (n - 1 - tailFrom) + 1];
  } else {
    // Every output lies at or behind the input still to be read, so it is
    // written over the input from the start.
    FreqLast[0] = x[2 * (n - 1)];
    FreqLast[1] = x[2 * (n - 1) + 1];
    // a < outStep, so a + in = a + rest + whole x outStep with a + rest
    // below twice outStep: the quotient (a + in) / outStep is whole or
    // whole + 1, which a compare decides instead of a division.
    const int32_t whole = in / outStep, rest = in % outStep;
    MixRun(x, n - 1, out, s, a, whole, rest, outStep, div31);
  }
  return static_cast<int32_t>(out - block) * 2;
}
