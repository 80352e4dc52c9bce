// AVR: a 128-byte big-endian "2BIT" header, then 8- or 16-bit samples.
#pragma once

#include "base/sample.h"

int16_t AvrTstHead(FILE* file, SampleSpec* spec);
int32_t AvrFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t AvrWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t AvrFinish(FILE* file, SampleSpec* outspec);
