// µ-law from the continuous curve with µ = 255, through tables built on first use.
#pragma once

#include <cstdint>

extern int16_t MuTab[256];

void SetMu();
void SetInvMu();
// n code bytes at src to n 16-bit samples at dst; dst may lie n bytes before src.
void ConvMu_16(const uint8_t* src, uint8_t* dst, int32_t n);
// The n/2 16-bit samples in buf to n/2 code bytes at its start.
void Conv16_Mu(uint8_t* buf, int32_t n);
