// The FromStd of the file types whose writer only narrows the standard stream
// into the nearest format the type holds and counts the bytes it wrote.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/sample.h"

// How a type turns the format it is asked for into one it can hold: the bits
// it clears, then the bits it sets, then the bits it sets on 16-bit data.
struct FmtRule {
  uint16_t clear;
  uint16_t set;
  uint16_t with16;
};

// Rewrites the Fmt of spec by rule, writes count standard bytes at buf in that
// format, adds the bytes written to *byteCount and returns AllFromStd's result.
int32_t CountingFromStd(FILE* file, SampleSpec* spec, int32_t count, int16_t* buf, FmtRule rule, int64_t* byteCount);

// The bytes one sample of an export takes: every type narrows µ-law and
// Deltapack codes to one byte, and WAVE and AIFF write them as 8-bit PCM.
constexpr int64_t BytesPerSample(uint16_t fmt) { return (fmt & FMT_16BIT) && !(fmt & (FMT_MULAW | FMT_DELTA)) ? 2 : 1; }

// Records why an export's sample data cannot be described by its header
// ("a WAVE", "an AIFF" ...) and returns code.
int16_t TooMuchData(int16_t code, const char* header);
