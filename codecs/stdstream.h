// The standard stream (16-bit signed stereo, host order) and the generic
// converters between it and every PCM and µ-law encoding.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/sample.h"

// ToStd slot: reads one block from the current position and widens it in place.
int32_t AllToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
// ToStd of the types whose header states the data length (WAVE, AIFF): reads
// no further than DataLen, counting it down in Remain (-1 before a pass).
int32_t LengthLimitedToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
// FromStd slot: narrows count standard bytes in place and writes them.
int32_t AllFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf);

// Elementary converters; counts are byte counts of the data named.
void Conv8_16(const uint8_t* src, uint8_t* dst, int32_t n);
void ConvM_S(const uint8_t* src, uint8_t* dst, int32_t n);
void ConvU_S(uint8_t* buf, int32_t n);
void Conv16_8(uint8_t* buf, int32_t n);
void ConvS_M(uint8_t* buf, int32_t n);
void ConvS_U(uint8_t* buf, int32_t n);
void ConvIntel(uint8_t* buf, int32_t n);
