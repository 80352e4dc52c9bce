// The peak scan, compiled into the unit tests with its readouts; linked in
// place of the library's object of the same source.
#include "dsp/peak.cpp"
#include "tests/support/dsp_readouts.h"

int16_t NormMinValue() { return NormMin; }
int16_t NormMaxValue() { return NormMax; }
