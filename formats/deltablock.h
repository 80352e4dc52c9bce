// The Deltapack block reader and writer shared by the DVSM and FORTUNE handlers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/modstate.h"  // InCurPos, the position inside the current block
#include "base/sample.h"

// Samples per block (DeltaBlock) for a packed block length in bytes, or 0 when
// blocks of that length cannot be decoded: no code bytes after the start
// frame, an odd stereo length, or more than a 32-bit count holds.
int32_t DeltaSamplesPerBlock(uint32_t blockLen, bool stereo);
// Packed block length of a block that carries outBlock standard bytes.
uint32_t DeltaBlockLen(int32_t outBlock, bool stereo);

// ToStd of the types that hold Deltapack or plain PCM data (DVSM, FORTUNE):
// DeltaToStd where Fmt says FMT_DELTA, AllToStd otherwise.
int32_t DeltaOrPlainToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
// ToStd for delta-packed data; resets InCurPos on the first call of a pass
// (Remain -1, then set to 0) and at the end of the data.
int32_t DeltaToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size);
// Encodes count standard bytes as one packed block and writes it; returns the
// bytes written (0 for a block without a whole frame) or -1.
int32_t DeltaFromStd(FILE* file, const SampleSpec* spec, int32_t count, int16_t* buf);
