// The µ-law encoder's kernel, between codecs/mulaw.cpp (its plain
// definition) and codecs/mulaw_avx2.cpp (its AVX2 variant).
#pragma once

#include <cstdint>

// Samples from .. count - 1 of buf (16-bit, host order) to their codes at
// buf[from .. count - 1], from InvTab, which holds the µ-law inverse. Every
// code is stored after the samples it overwrites were read.
using MuEncodeFn = void (*)(uint8_t* buf, int32_t from, int32_t count);
void MuEncodePlain(uint8_t* buf, int32_t from, int32_t count);
void MuEncodeAvx2(uint8_t* buf, int32_t from, int32_t count);
