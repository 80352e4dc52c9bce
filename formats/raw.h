// Raw: headerless sample data in any PCM encoding or µ-law.
#pragma once

#include "base/sample.h"

// Accepts every file as 8-bit mono signed at 8195 Hz; the user states the real
// encoding and rate afterwards. Reads nothing.
int16_t RawSetHead(FILE* file, SampleSpec* spec);
int32_t RawFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);
