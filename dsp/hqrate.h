// Band-limited sample-rate conversion of the standard stream through libsoxr,
// loaded only when a conversion asks for it. The output has exactly
// round(frames x new rate / import rate) frames, and every block but the last
// carries exactly OutBlock bytes, as the Deltapack writers need.
#pragma once

#include <cstdint>

#include "base/sample.h"

enum HqRecipe : int16_t { HQ_HIGH = 0, HQ_VERY_HIGH = 1 };

// Loads libsoxr; nullptr when it is there, else what is missing.
const char* LoadHqRate();
// The recipe of the following conversions.
void SetHqRecipe(HqRecipe recipe);

// As InitFreq: sets spec->ReadSize and spec->OutBlock for the conversion from
// spec->Freq to newFreq. A ratio it cannot set up leaves the blocks
// unconverted, as InitFreq does.
void InitHqRate(int32_t newFreq, SampleSpec* spec);
// Takes count bytes of standard stream at block and puts the converted bytes
// there: 0 or OutBlock of them. block has the capacity ReadSize had at
// InitHqRate.
int32_t HqRateConv(int16_t* block, int32_t count);
// After the last block: the rest of the converted stream, one block at a time,
// 0 once it is all out.
int32_t HqRateDrain(int16_t* block);
// Restores spec->ReadSize and frees the resampler.
void FinishHqRate(SampleSpec* spec);
