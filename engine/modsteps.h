// The modification steps that an export applies between reading and writing a
// block: their preparation, their application to one block and their end.
#pragma once

#include "base/sample.h"

// Before the export header is written; a rate conversion lowers spec->ReadSize
// and sets spec->OutBlock here.
void PrepareModSteps(SampleSpec* spec, const ModParams* modpar);
// Fade, filter before conversion, normalisation, rate conversion, filter after
// it, in this order. Returns the block's new count.
int32_t ApplyModSteps(SampleSpec* spec, const ModParams* modpar, int32_t n);
// After the block loop and before a failed read or write returns.
void EndModSteps(SampleSpec* spec, const ModParams* modpar);
