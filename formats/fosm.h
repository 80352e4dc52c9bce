// FORTUNE: a 100-byte big-endian header, then 8- or 16-bit PCM, µ-law or
// Deltapack data to the end of the file.
#pragma once

#include "base/sample.h"

int16_t FosmTstHead(FILE* file, SampleSpec* spec);
int32_t FosmToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
int32_t FosmFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t FosmWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t FosmFinish(FILE* file, SampleSpec* outspec);

