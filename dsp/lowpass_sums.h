// The low-pass filter's kernel, between dsp/lowpass.cpp (its plain
// definition) and dsp/lowpass_avx2.cpp (its AVX2 variant).
#pragma once

#include <cstdint>

#include "dsp/divide.h"

// The weights of one filter.
struct TPWeights {
  const int16_t* Coef;  // the 2 N + 1 weights, Coef[0] for -N
  int Taps;             // N, 0 to 127
  Divider Sum;          // by the sum of the weights
};

// Outputs 0 <= t < count into dst[t]: output t (both channels alike) is the
// sum over j of Coef[j] y[t + 2j], divided by the weight sum. Reads y[0] to
// y[count + 2 (2N + 1) - 1] and nothing beyond, so that a neighbour's part
// of the block may be written meanwhile.
//
// dst is apart from what is read, or y + 2 (2N + 1): the filtered samples
// in place of their input, one history further on. For that the kernel goes
// from the last outputs to the first and reads every input of a stretch
// before it writes the stretch's outputs, where only later outputs read.
using TPSumsFn = void (*)(const int16_t* y, int32_t count, int16_t* dst, const TPWeights& w);
void TPSumsAvx2(const int16_t* y, int32_t count, int16_t* dst, const TPWeights& w);
