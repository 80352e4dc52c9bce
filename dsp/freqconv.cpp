// Sample-rate conversion: the steps, the carry from block to block, and the
// plain definition of the interpolation.
#include "dsp/freqconv.h"

#include <cstring>

#include "base/loops.h"
#include "dsp/freqconv_mix.h"

namespace {
int32_t FreqBufSize = 0;
// Bytes of room at a block: the work buffer, which holds more than the read
// block of an import whose file frames are wider than standard ones.
int32_t FreqRoom = 0;
int32_t FreqInStep = 0;
int32_t FreqOutStep = 0;
int32_t FreqPhase = 0;
int16_t FreqLast[2] = {0, 0};
// False when the steps could not be formed, or are equal: the blocks then
// pass unchanged, every frame of them.
bool Active = false;
// Frames of a full input block; a longer block would not fit once converted.
int32_t FreqReadFrames = 0;

// One output sample between x0 and x1 at phase a, for 0 <= a < outStep,
// where the sum stays below 2^31 in magnitude.
inline int16_t Mix(int32_t x0, int32_t x1, int32_t a, const MixSteps& steps) {
  return static_cast<int16_t>(steps.Div.Quot(x0 * (steps.OutStep - a) + x1 * a));
}

constexpr LoopChoice<MixRunFn> kMixRun{MixRunPlain, SAMPLE_AVX2_VARIANT(MixRunAvx2)};

void Run(const int16_t* x, int32_t limit, const MixSteps& steps, MixCursor* at) {
  if (steps.Rest == 0 && at->Phase == 0) {
    // A whole ratio at phase 0: every output is x0 x outStep / outStep, the
    // frame itself.
    int16_t* out = at->Out;
    int32_t s = at->Frame;
    for (; s < limit; s += steps.Whole, out += 2) std::memcpy(out, x + 2 * s, 4);
    at->Out = out;
    at->Frame = s;
    return;
  }
  kMixRun.Get()(x, limit, steps, at);
}
}  // namespace

void MixRunPlain(const int16_t* x, int32_t limit, const MixSteps& steps, MixCursor* at) {
  // In locals, so that the compiler keeps them in registers.
  int16_t* out = at->Out;
  int32_t s = at->Frame, a = at->Phase;
  const MixSteps st = steps;
  while (s < limit) {
    const int16_t* p = x + 2 * s;
    const int16_t o0 = Mix(p[0], p[2], a, st);
    const int16_t o1 = Mix(p[1], p[3], a, st);
    out[0] = o0;
    out[1] = o1;
    out += 2;
    a += st.Rest;
    const bool wrap = a >= st.OutStep;
    s += st.Whole + wrap;
    a = wrap ? a - st.OutStep : a;
  }
  at->Out = out;
  at->Frame = s;
  at->Phase = a;
}

void InitFreq(int32_t newFreq, SampleSpec* spec) {
  FreqBufSize = spec->ReadSize;
  FreqRoom = FreqInStep = spec->BufSize > spec->ReadSize ? spec->BufSize : spec->ReadSize;
  FreqLast[0] = FreqLast[1] = 0;
  FreqPhase = 0;
  FreqOutStep = 0;
  Active = false;
  if (spec->Freq <= 0 || newFreq <= 0 || FreqBufSize < 4) return;

  // The steps come from the room, as for a read block that fills it, so that
  // a shorter read block converts at the same ratio wherever its input step
  // halves evenly; only the input step has to fit the read block.
  const double out = static_cast<double>(FreqRoom) * (static_cast<double>(newFreq) / static_cast<double>(spec->Freq));
  if (!(out < 2147483648.0)) return;
  FreqOutStep = static_cast<int32_t>(out);

  while (FreqOutStep > 65535 || 4LL * FreqInStep > FreqRoom || 4LL * FreqOutStep > FreqRoom) {
    FreqInStep /= 2;
    FreqOutStep /= 2;
  }
  while (4LL * FreqInStep > FreqBufSize) {
    FreqInStep /= 2;
    FreqOutStep /= 2;
  }
  if (FreqOutStep <= 0 || FreqInStep <= 0) return;

  const int32_t ins = FreqBufSize / FreqInStep / 4, outs = FreqRoom / FreqOutStep / 4;
  const int32_t k = ins < outs ? ins : outs;
  spec->ReadSize = k * FreqInStep * 4;
  spec->OutBlock = k * FreqOutStep * 4;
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

void FinishFreq(SampleSpec* spec) {
  if (FreqBufSize != 0) spec->ReadSize = FreqBufSize;
}

int32_t FreqConv(int16_t* block, int32_t count) {
  if (!Active) return count / 4 * 4;
  const int32_t n = count / 4 < FreqReadFrames ? count / 4 : FreqReadFrames;
  if (n <= 0) return 0;

  const int32_t in = FreqInStep, outStep = FreqOutStep;
  const bool raising = outStep > in;
  // a < outStep, so a + in = a + rest + whole x outStep with a + rest below
  // twice outStep: the frame moves by whole or whole + 1, which a compare
  // decides instead of a division.
  const MixSteps steps{raising ? 0 : in / outStep, raising ? in : in % outStep, outStep, Divider(outStep)};
  int16_t* out = block;
  const int16_t* x = block;
  // The last frames of a block that fills the buffer exactly are overwritten
  // by its last outputs; read them from a copy.
  int16_t tail[6] = {0, 0, 0, 0, 0, 0};
  const int32_t tailFrom = n >= 3 ? n - 3 : 0;
  if (raising) {
    int16_t* moved = block + (FreqRoom - n * 4) / 2;
    std::memmove(moved, block, static_cast<size_t>(n) * 4);
    x = moved;
    std::memcpy(tail, x + 2 * tailFrom, static_cast<size_t>(n - tailFrom) * 4);
  }

  int32_t a = FreqPhase;
  if (a != 0 || raising) {
    const int32_t l0 = FreqLast[0], l1 = FreqLast[1];
    const int32_t r0 = x[0], r1 = x[1];
    do {
      out[0] = Mix(l0, r0, a, steps);
      out[1] = Mix(l1, r1, a, steps);
      out += 2;
      a += in;
      if (a >= outStep) a %= outStep;
    } while (a != 0);
  }

  MixCursor at{out, 0, a};
  if (raising) {
    // The frame moves by at most one per output. The input is read in place
    // up to the copied tail, and from the copy after it.
    Run(x, tailFrom, steps, &at);
    at.Frame -= tailFrom;
    MixRunPlain(tail, n - 1 - tailFrom, steps, &at);
    FreqLast[0] = tail[2 * (n - 1 - tailFrom)];
    FreqLast[1] = tail[2 * (n - 1 - tailFrom) + 1];
  } else {
    // Every output lies at or behind the input still to be read, so it is
    // written over the input from the start.
    FreqLast[0] = x[2 * (n - 1)];
    FreqLast[1] = x[2 * (n - 1) + 1];
    Run(x, n - 1, steps, &at);
  }
  return static_cast<int32_t>(at.Out - block) * 2;
}
