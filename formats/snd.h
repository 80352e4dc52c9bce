// SND: a 28-byte big-endian ".snd" header, then µ-law, 8-bit or 16-bit samples.
#pragma once

#include "base/sample.h"

int16_t SndTstHead(FILE* file, SampleSpec* spec);
int32_t SndFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t SndWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);
int16_t SndFinish(FILE* file, SampleSpec* outspec);
