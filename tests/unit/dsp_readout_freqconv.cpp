// The rate conversion, compiled into the unit tests with its readout; linked
// in place of the library's object of the same source.
#include "dsp/freqconv.cpp"
#include "tests/support/dsp_readouts.h"

FreqState FreqStateNow() { return {FreqBufSize, FreqInStep, FreqOutStep, FreqPhase, Active}; }
