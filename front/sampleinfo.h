// What the sample information shows of an analysed import: length, size,
// duration and peak level, as numbers and as the texts both front ends show.
#pragma once

#include <cstdint>
#include <string>

#include "base/sample.h"

// The peak text of a silent sample, whose level in dB has no finite value.
constexpr const char* SILENT_PEAK_TEXT = "-infdB (  0.0%)";

struct SampleInfo {
  int64_t Frames;
  int64_t SizeKB;    // of the sample data in the import file
  bool HasDuration;  // false for a rate of 0
  int64_t Minutes;
  int32_t Seconds;
  int32_t Hundredths;
  int32_t Peak;        // the larger of -Min and Max
  bool Silent;         // Peak is 0
  double PeakDb;       // 10 x log10(Peak / 32768); not set when silent
  double PeakPercent;  // Peak / 327.68
  char Duration[32];   // "%02d:%02d.%02d", or "--:--.--" without a rate
  char PeakText[40];   // "%4.1fdB (%5.1f%%)", or SILENT_PEAK_TEXT
};

void GetSampleInfo(const SampleSpec& spec, SampleInfo* info);

// The file's own encoding of an import that Fmt cannot describe, in the
// words of the format names ("Signed-24 Bit-Intel", "Float-64 Bit-Motorola",
// "G.711-A-law"); "" for the other imports.
std::string WideEncodingName(const WideCode& wide);
