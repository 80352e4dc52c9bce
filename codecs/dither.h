// Triangular (TPDF) dither of +-1 step of the narrower encoding where the
// standard stream is reduced to fewer bits. Off unless asked for; on, every
// export starts from the same seed, so the same conversion gives the same
// bytes.
#pragma once

#include <cstdint>

void SetDither(bool on);
bool DitherOn();
// Back to the seed: at the start of every export.
void RestartDither();
// Rounds n 16-bit samples in place to whole steps of 256, the 8-bit
// encoding's, with the dither added: the high byte then holds the dithered
// 8-bit value. Full scale stays in range.
void DitherTo8(int16_t* samples, int32_t n);
// The noise for one sample at a step of 2^shift of the wider value (0 < shift
// < 32): from -(2^shift - 1) to 2^shift - 1, triangular, centred on 0.
int64_t DitherNoise(int shift);
