// Low-pass filter: a symmetric FIR filter with the main lobe of sin(x)/x as
// its 16-bit weights, normalised by their sum. Runs in place in the work
// buffer and keeps its history in the head room in front of it.
#pragma once

#include <cstdint>

// cutoff and rate in Hz. A cut-off or rate of 0 or less leaves only the
// centre weight (the stream is delayed by one frame, nothing else).
void InitTP(int32_t cutoff, int32_t rate);
// Filters count bytes (a multiple of 4) in place; writes up to 1020 bytes in
// front of block, which the work buffer's head room provides.
void TPFilter(int16_t* block, int32_t count);

int16_t TPTapsNow();
// Weight n of the centre, for n = -127 .. 127.
int16_t TPCoefAt(int n);
int32_t TPCoefSumNow();

// The loop TPFilter runs. All give the same bytes; the default is the
// fastest one the processor has.
enum TPLoop : int { TP_LOOP_AUTO = 0, TP_LOOP_PLAIN = 1, TP_LOOP_SSE2 = 2, TP_LOOP_AVX2 = 3 };
// Chooses the loop of the following calls; false (and no change) when this
// build or processor lacks it.
bool TPUseLoop(int loop);
int TPLoopNow();
