// The wide narrowing's kernels, between codecs/wide.cpp (the plain loops)
// and codecs/wide_avx2.cpp (their vector variants).
#pragma once

#include <cstdint>

// Narrows the leading whole groups of frames of little-endian integers at in
// (bits below mask cleared) or floating point (mask unused) to standard
// stream at out and returns the frames
// done; the plain loop narrows the rest. out may lie at or in front of in as
// the in-place narrowing places them.
using WideGroupsFn = int32_t (*)(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask);
int32_t Int24StereoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask);
int32_t Int24MonoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask);
int32_t Int32StereoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask);
int32_t Int32MonoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask);
int32_t Float32StereoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask);
int32_t Float32MonoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask);
int32_t Float64StereoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask);
int32_t Float64MonoAvx2(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask);
