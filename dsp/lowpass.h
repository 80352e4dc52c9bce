// Low-pass filter: a symmetric FIR filter with the main lobe of sin(x)/x as
// its 16-bit weights, normalised by their sum. Runs in place in the work
// buffer and keeps its history in the head room in front of it.
#pragma once

#include <cstdint>

// cutoff and rate in Hz. A cut-off or rate of 0 or less leaves only the
// centre weight (the stream is delayed by one frame, nothing else).
void InitTP(int32_t cutoff, int32_t rate);
// Filters count bytes (a multiple of 4) in place; writes up to 1020 bytes in
// front of block, which the work buffer's head room provides.
void TPFilter(int16_t* block, int32_t count);
// TPFilter with the block's sums cut into parts (at most 32) and run on up
// to threads threads, the calling one included; any cut gives the same
// samples. TPFilter cuts by the work and the CPUs.
void TPFilterSplit(int16_t* block, int32_t count, int parts, int threads);

// TPFilter in two halves, so that the caller reads and writes other blocks
// while the pool's threads filter this one: TPFilterStart takes the block's
// history and hands its sums to the pool; TPFilterEnd helps with what is
// left and returns when the block is filtered. Until then the block and the
// head room in front of it belong to the filter, and no other block starts.
// The same samples as TPFilter, whatever happens between the halves.
void TPFilterStart(int16_t* block, int32_t count);
void TPFilterStartSplit(int16_t* block, int32_t count, int parts, int threads);
// TPFilterStart cut for a caller that does work of its own meanwhile: a
// short filter goes whole to one thread.
void TPFilterStartBeside(int16_t* block, int32_t count);
// Nothing to do after a start that filtered in line, or after none.
void TPFilterEnd();
// Whether a block of count bytes goes to the pool's threads, where starting
// it and doing other work meanwhile pays.
bool TPFilterRunsBeside(int32_t count);
