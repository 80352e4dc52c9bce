// Sample-rate conversion of the standard stream by linear interpolation, in
// place in the work buffer, driven by an integer phase with two steps.
#pragma once

#include <cstdint>

#include "base/sample.h"

// Prepares a conversion from spec->Freq to newFreq: lowers spec->ReadSize so
// that a converted block fits the buffer and sets spec->OutBlock. A ratio the
// steps cannot express (import rate 0, a target of 16384 or more times the
// import rate, steps that shrink to 0) leaves the blocks unconverted.
void InitFreq(int32_t newFreq, SampleSpec* spec);
// Converts count bytes at block (which must have the room of the work buffer,
// spec->BufSize bytes at InitFreq, or the read size where that is larger);
// returns the byte count of the converted block.
int32_t FreqConv(int16_t* block, int32_t count);
// Restores spec->ReadSize after a conversion; nothing before the first one.
void FinishFreq(SampleSpec* spec);
