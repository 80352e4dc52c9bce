// The low-pass filter, compiled into the unit tests with its readouts; linked
// in place of the library's object of the same source.
#include "dsp/lowpass.cpp"
#include "tests/support/dsp_readouts.h"

int16_t TPTapsNow() { return TPTaps; }
int16_t TPCoefAt(int n) { return TPCoef[n + kMaxTaps]; }
int32_t TPCoefSumNow() { return TPCoefSum; }
