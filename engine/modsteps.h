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
// it, in this order. Returns the block's new count.
int32_t ApplyModSteps(SampleSpec* spec, const ModParams* modpar, int32_t n);
// ApplyModSteps in two halves around the low-pass filter, so that the export
// loop reads and writes other blocks while the filter's threads work on this
// one: StartModSteps runs the steps up to the filter and starts it,
// FinishModSteps waits for it and runs the rest; each returns the block's
// count so far. One block between them at a time.
int32_t StartModSteps(const ModParams* modpar, int16_t* buf, int32_t n);
int32_t FinishModSteps(const ModParams* modpar, int16_t* buf, int32_t n);
// After PrepareModSteps: whether the filter of a full block runs on threads
// of its own, beside the reading and writing.
bool ModStepsRunBeside(const SampleSpec* spec, const ModParams* modpar);
// After the last block: what the rate conversion still holds, through the
// filter after it, one block per call; 0 at the end.
int32_t DrainModSteps(SampleSpec* spec, const ModParams* modpar);
// After the block loop and before a failed write returns.
void EndModSteps(SampleSpec* spec);
