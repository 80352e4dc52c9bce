// Test access to the state of the signal processing steps: what the last
// Init call and the blocks since then left. The unit tests compile each step
// with its readout (tests/unit/dsp_readout_*.cpp), and those objects stand in
// for the library's at link time.
#pragma once

#include <cstdint>

struct FadeState {
  int64_t FadePairs, FadeInEnd, FadeOutStart, FadeCount;
};
FadeState FadeStateNow();

struct FreqState {
  int32_t FreqBufSize, FreqInStep, FreqOutStep, FreqPhase;
  bool Active;
};
FreqState FreqStateNow();

// The low-pass filter's N, its weight n for n = -127 .. 127, and their sum.
int16_t TPTapsNow();
int16_t TPCoefAt(int n);
int32_t TPCoefSumNow();

// The extremes the last InitNorm / ScanForNorm left.
int16_t NormMinValue();
int16_t NormMaxValue();
