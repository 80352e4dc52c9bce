// The rate conversion's kernel, between dsp/freqconv.cpp (its plain
// definition) and dsp/freqconv_avx2.cpp (its AVX2 variant).
#pragma once

#include <cstdint>

#include "dsp/divide.h"

// The steps of one run of outputs: the phase moves by Rest and the frame by
// Whole per output, and by one frame more where the phase reaches OutStep.
struct MixSteps {
  int32_t Whole, Rest, OutStep;
  Divider Div;  // by OutStep, at most 65535
};

// Where a run stands: the next output, the frame it is formed from (with the
// frame behind it) and its phase, 0 <= Phase < OutStep.
struct MixCursor {
  int16_t* Out;
  int32_t Frame;
  int32_t Phase;
};

// Outputs (x[s] (OutStep - a) + x[s + 1] a) / OutStep per channel, for frame s
// and phase a of the cursor, while s < limit; leaves the cursor behind the
// last. Every output is stored after the frames it reads, as the conversion
// in place needs.
using MixRunFn = void (*)(const int16_t* x, int32_t limit, const MixSteps& steps, MixCursor* at);
void MixRunPlain(const int16_t* x, int32_t limit, const MixSteps& steps, MixCursor* at);
void MixRunAvx2(const int16_t* x, int32_t limit, const MixSteps& steps, MixCursor* at);
