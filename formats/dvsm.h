// DVSM: a 16-byte big-endian header, optional chunks, then plain PCM or
// Deltapack data to the end of the file.
#pragma once

#include "base/sample.h"

int16_t DvsTstHead(FILE* file, SampleSpec* spec);
int32_t DvsToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
int32_t DvsFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
int32_t DvsWrtHead(FILE* file, SampleSpec* inspec, SampleSpec* outspec);

// The eight rate codes (also written by FORTUNE) and their prescale values,
// which turn a clock chunk's master clock into the rate.
extern const int32_t DvsRates[8];
extern const int32_t DvsPrescale[8];
// The code with the smallest relative deviation from freq, the lower one on a tie.
uint16_t DvsRateCode(int32_t freq);
