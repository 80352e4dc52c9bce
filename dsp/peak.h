// Peak scan and normalisation of standard-stream blocks. Byte counts as ToStd
// returns them; both channels count alike.
#pragma once

#include <cstdint>

#include "base/sample.h"

// Widens spec->Min / spec->Max over the samples of the block.
void FindMinMax(const int16_t* block, int32_t count, SampleSpec* spec);
// Widens the normalisation extremes over the samples of the block.
void ScanForNorm(const int16_t* block, int32_t count);
void InitNorm(int16_t min, int16_t max);
// Scales every sample by 32767 / max(-NormMin, NormMax), truncating toward
// zero. A silent measurement (both extremes 0) leaves the block unchanged.
void Norm(int16_t* block, int32_t count);
