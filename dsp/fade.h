// Linear fade-in from silence and fade-out over the ends of a sample, applied
// at the import rate to standard-stream blocks in file order.
#pragma once

#include <cstdint>

#include "base/sample.h"

// fadeIn / fadeOut in milliseconds; uses spec->Frames and spec->Freq.
void InitFade(int32_t fadeIn, int32_t fadeOut, const SampleSpec* spec);
// Fades the frames of one block (count bytes, a multiple of 4) in place.
void Fade(int16_t* block, int32_t count);
