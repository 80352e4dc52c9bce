// The modification steps that an export applies between reading and writing a
// block: their preparation, their application to one block and their end.
#pragma once

#include <cstdint>

#include "base/sample.h"

// The rate conversion's functions: the interpolation unless another is chosen.
// Drain hands on what the conversion still holds after the last block, one
// block per call, 0 at the end; nullptr where it holds nothing.
struct RateStep {
  void (*Init)(int32_t newFreq, SampleSpec* spec);
  int32_t (*Conv)(int16_t* block, int32_t count);
  int32_t (*Drain)(int16_t* block);
  void (*Finish)(SampleSpec* spec);
};
// nullptr: the interpolation.
void UseRateStep(const RateStep* step);

// Before the export header is written; a rate conversion lowers spec->ReadSize
// and sets spec->OutBlock here.
void PrepareModSteps(SampleSpec* spec, const ModParams* modpar);
// Fade, filter before conversion, normalisation, rate conversion, filter after
// it, in this order, on the block at buf (the steps read nothing of the
// import's spec: the next block may be being read meanwhile). Returns the
// block's new count.
int32_t ApplyModSteps(const ModParams* modpar, int16_t* buf, int32_t n);
// ApplyModSteps in three parts, so that the export loop reads and writes
// other blocks while the filter's threads work: the steps before the filter
// (each returns the block's count so far), the filter started on the pool
// and ended (one stretch in flight at a time), the steps after it.
int32_t StepsBeforeFilter(const ModParams* modpar, int16_t* buf, int32_t n);
void StartFilterStep(const ModParams* modpar, int16_t* buf, int32_t n);
void EndFilterStep();
int32_t StepsAfterFilter(const ModParams* modpar, int16_t* buf, int32_t n);
// After PrepareModSteps: whether the filter of a full block runs on threads
// of its own, beside the reading and writing.
bool ModStepsRunBeside(const SampleSpec* spec, const ModParams* modpar);
// Whether blocks that lie back to back may be filtered as one stretch: the
// filter comes straight after the fade, and no rate conversion changes a
// block's length or needs room behind it.
bool ModStepsTakeRuns(const ModParams* modpar);
// After the last block: what the rate conversion still holds, through the
// filter after it, one block per call; 0 at the end.
int32_t DrainModSteps(SampleSpec* spec, const ModParams* modpar);
// After the block loop and before a failed read or write returns.
void EndModSteps(SampleSpec* spec, const ModParams* modpar);
