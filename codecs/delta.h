// Deltapack: blocks of absolute 16-bit big-endian start values followed by one
// signed step code per sample, through an exponential step table.
#pragma once

#include <cstdint>

// Steps for code magnitudes 0..127.
extern int16_t DeltaTab[128];

void SetDelta();
void SetInvDelta();

// Decode n packed bytes at src into standard frames at dst (front to back; dst
// may lie before src in the same buffer). *blockPos is the position of the
// next sample inside the current block (0: a start frame follows), counted in
// samples of the stored layout; samplesPerBlock is 2N for stereo, N for mono
// (0 or less: one endless block). A start frame cut short by n reads its
// missing bytes as zero.
void ConvD_Std(const uint8_t* src, uint8_t* dst, int32_t n, int32_t* blockPos, int32_t samplesPerBlock);
void ConvDM_Std(const uint8_t* src, uint8_t* dst, int32_t n, int32_t* blockPos, int32_t samplesPerBlock);

// Encode the n standard bytes in buf as one block, in place: stereo gives
// n/2 + 2 bytes, mono n/4 + 1 bytes at the start of buf, never more (an
// incomplete last frame contributes only the codes those lengths leave room for).
void ConvStd_D(uint8_t* buf, int32_t n);
void ConvStd_DM(uint8_t* buf, int32_t n);
