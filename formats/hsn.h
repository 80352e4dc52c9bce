// HSN: a big-endian "HSND" header of 48 or 90 bytes, then signed 8- or 16-bit samples.
#pragma once

#include "base/sample.h"

int16_t HsnTstHead(FILE* file, SampleSpec* spec);
int32_t HsnFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t HsnWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t HsnFinish(FILE* file, SampleSpec* outspec);
