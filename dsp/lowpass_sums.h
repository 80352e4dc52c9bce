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

// Output sample t (both channels alike) is sum over j of Coef[j] y[t + 2j],
// divided by the weight sum; it replaces y[t], which no later output reads.
// y holds samples + 2 (2N + 1) samples.
using TPSumsFn = void (*)(int16_t* y, int32_t samples, const TPWeights& w);
void TPSumsAvx2(int16_t* y, int32_t samples, const TPWeights& w);
