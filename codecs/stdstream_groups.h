// The narrowing converters' kernels, between codecs/stdstream.cpp (the plain
// loops) and codecs/stdstream_avx2.cpp (their vector variants).
#pragma once

#include <cstdint>

// Converts the leading whole groups of the n bytes at buf in place and
// returns the bytes done; the plain loop converts the rest.
using GroupsFn = int32_t (*)(uint8_t* buf, int32_t n);
int32_t FlipSign16Avx2(uint8_t* buf, int32_t n);
int32_t Conv16_8Avx2(uint8_t* buf, int32_t n);
int32_t ConvS_MAvx2(uint8_t* buf, int32_t n);
