// Sample-rate conversion of the standard stream by linear interpolation, in
// place in the work buffer, driven by an integer phase with two steps.
#pragma once

#include <cstdint>

#include "base/sample.h"

// Prepares a conversion from spec->Freq to newFreq: lowers spec->ReadSize so
// that a converted block fits the buffer and sets spec->OutBlock. A ratio the
// steps cannot express (import rate 0, a target of 16384 or more times the
// import rate, steps that shrink to 0) leaves the blocks unconverted.
void InitFreq(int32_t newFreq, SampleSpec* spec);
// Converts count bytes at block (which must have FreqBufSize bytes of room);
// returns the byte count of the converted block.
int32_t FreqConv(int16_t* block, int32_t count);
// Restores spec->ReadSize after a conversion; nothing before the first one.
void FinishFreq(SampleSpec* spec);

struct FreqState {
  int32_t FreqBufSize, FreqInStep, FreqOutStep, FreqPhase;
  bool Active;
};
FreqState FreqStateNow();

// The loop FreqConv runs. All give the same bytes; the default is the
// fastest one the processor has.
enum FreqLoop : int { FREQ_LOOP_AUTO = 0, FREQ_LOOP_PLAIN = 1, FREQ_LOOP_SSE2 = 2, FREQ_LOOP_AVX2 = 3 };
// Chooses the loop of the following calls; false (and no change) when this
// build or processor lacks it.
bool FreqUseLoop(int loop);
int FreqLoopNow();
