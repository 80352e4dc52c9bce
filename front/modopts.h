// The rules that turn the modification options a user asks for into the
// ModParams of a pass and the export rate, and that decide whether an
// analysis must come first. Both front ends use them, so the same options
// give the same export.
#pragma once

#include <cstdint>

#include "base/sample.h"

struct ModRequest {
  bool Norm = false;
  bool Fade = false;
  int32_t FadeIn = 0;   // ms
  int32_t FadeOut = 0;  // ms
  bool FreqCnv = false;
  const char* NewFreqText = "";  // the target rate as typed; read like atoi
  bool LowPass = false;
  int32_t LowPassFreq = 0;  // Hz; not used with a rate conversion
};

// Reads a rate the way atoi does (blanks, a sign, digits, anything after
// them ignored), with values beyond 32 bits held at the limit.
int32_t ReadRate(const char* text);

// Fills modpar from req for the import described by in. Fields that an
// unchecked option leaves alone keep their previous values (the lengths of
// an unchecked fade, the target rate without conversion). Sets *exportFreq.
// Returns 0, or RC_WRONG_FREQ when no pass may start: a target rate that
// reads as 0 or less, an import rate of 0 with conversion or filter, a
// cut-off of 0 or less, a target of 16384 or more times the import rate.
int16_t MakeModParams(const ModRequest& req, const SampleSpec& in, ModParams* modpar, int32_t* exportFreq);

// Whether an analysis (Scan) must run before the export with modpar, given
// the options under which the last export went ahead (zeroed when there was
// none since the import).
bool NeedsAnalysis(const ModParams& modpar, const SampleSpec& in, const ModParams& last);
