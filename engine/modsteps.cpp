// The modification steps of an export. Blocks pass unchanged until the signal
// processing steps exist.
#include "engine/modsteps.h"

void PrepareModSteps(SampleSpec*, const ModParams*) {}

int32_t ApplyModSteps(SampleSpec*, const ModParams*, int32_t n) { return n; }

void EndModSteps(SampleSpec*) {}
