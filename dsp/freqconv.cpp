// Sample-rate conversion.
#include "dsp/freqconv.h"

#include <cstring>

#include "dsp/divide.h"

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
    // a < in + outStep here, so one subtraction wraps it.
    const int32_t l0 = FreqLast[0], l1 = FreqLast[1];
    const int32_t r0 = x[0], r1 = x[1];
    do {
      out[0] = Mix(l0, r0, a, div);
      out[1] = Mix(l1, r1, a, div);
      out += 2;
      a += in;
      if (a >= outStep) a -= outStep;
    } while (a != 0);
  }

  int32_t s = 0;
  if (raising) {
    // s moves by at most one frame per output. The input is read in place up
    // to the copied tail.
    while (s < tailFrom) {
      const int16_t* p = x + 2 * s;
      out[0] = Mix(p[0], p[2], a, div);
      out[1] = Mix(p[1], p[3], a, div);
      out += 2;
      a += in;
      if (a >= outStep) {
        ++s;
        a -= outStep;
      }
    }
    while (s < n - 1) {
      const int16_t* p = tail + 2 * (s - tailFrom);
      out[0] = Mix(p[0], p[2], a, div);
      out[1] = Mix(p[1], p[3], a, div);
      out += 2;
      a += in;
      if (a >= outStep) {
        ++s;
        a -= outStep;
      }
    }
    FreqLast[0] = tail[2 * (n - 1 - tailFrom)];
    FreqLast[1] = tail[2 * (n - 1 - tailFrom) + 1];
  } else {
    // Every output lies at or behind the input still to be read, so it is
    // written over the input from the start.
    FreqLast[0] = x[2 * (n - 1)];
    FreqLast[1] = x[2 * (n - 1) + 1];
    while (s < n - 1) {
      const int16_t* p = x + 2 * s;
      const int16_t o0 = Mix(p[0], p[2], a, div);
      const int16_t o1 = Mix(p[1], p[3], a, div);
      out[0] = o0;
      out[1] = o1;
      out += 2;
      a += in;
      if (a >= outStep) {
        const int32_t q = div.Quot(a);
        s += q;
        a -= q * outStep;
      }
    }
  }
  return static_cast<int32_t>(out - block) * 2;
}
