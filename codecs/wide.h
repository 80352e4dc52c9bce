// Narrowing the wide encodings (24- and 32-bit integers, floating point,
// G.711, more than two channels) to the standard stream on import.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/sample.h"

// The largest file frame a reader takes: a read block then still holds 256
// frames, so the rate conversion's steps still express a ratio within about
// 0.4% (a block of a few frames would leave it unconverted or far off). A
// file of larger frames (more than 64 channels of 64-bit float, say) is
// refused with its channel count.
constexpr int32_t MAX_WIDE_FRAME = BUF_SIZE / 256;

// Reads whole frames of spec->Wide's encoding from the current position, at
// most limit file bytes and at most as many frames as size standard bytes
// and the work buffer (spec->BufSize) hold, and narrows them in place to
// standard stream at buf. An incomplete last frame is completed with zero
// bytes. Returns the standard bytes delivered (a multiple of 4), 0 at the end.
int32_t WideToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size, int64_t limit);
// Whether WideToStd draws on the dither's generator for this encoding: with
// the dither on, for samples wider than 16 bits.
bool WideReadDithers(const WideCode& w);

// One sample to 16 bits: integers wider than 16 bits round to nearest,
// halves upwards, clipped at 32767; floating point is scaled by 32768,
// rounded the same way and clipped to -32768..32767, NaN giving 0.
int16_t NarrowInt32(int32_t leftJustified);
int16_t NarrowFloat(double value);
// The ITU-T G.711 expansions to 16 bits.
int16_t AlawTo16(uint8_t code);
int16_t UlawTo16(uint8_t code);
