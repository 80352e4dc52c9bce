// The fade, compiled into the unit tests with its readout; linked in place of
// the library's object of the same source.
#include "dsp/fade.cpp"
#include "tests/support/dsp_readouts.h"

FadeState FadeStateNow() { return {FadePairs, FadeInEnd, FadeOutStart, FadeCount}; }
