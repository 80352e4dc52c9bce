// Sample information.
#include "front/sampleinfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Fills info from the analysed spec alone, resetting it first so that fields skipped for a zero
// rate or a silent sample read as zero.
void GetSampleInfo(const SampleSpec& spec, SampleInfo* info) {
  *info = SampleInfo{};
  const int64_t f = spec.Frames;
  const int64_t r = spec.Freq;
  info->Frames = f;
  info->SizeKB = FileBytesOf(spec, f * 4) / 1024;

  if (r > 0) {
    info->HasDuration = true;
    info->Minutes = f / 60 / r;
    info->Seconds = static_cast<int32_t>(f / r - 60 * info->Minutes);
    // Each part is cut, not rounded, after the larger units are taken off: 100000 frames at 44100
    // give 226 - 200 = 26, shown as 00:02.26.
    info->Hundredths = static_cast<int32_t>(f * 100 / r - 6000 * info->Minutes - 100 * info->Seconds);
    std::snprintf(info->Duration, sizeof info->Duration, "%02lld:%02d.%02d", static_cast<long long>(info->Minutes),
                  info->Seconds, info->Hundredths);
  } else {
    std::snprintf(info->Duration, sizeof info->Duration, "--:--.--");
  }

  // Widened before negating, so a Min of -32768 gives 32768, which is 0.0dB and 100.0%.
  const int32_t lo = -static_cast<int32_t>(spec.Min);
  info->Peak = lo > spec.Max ? lo : spec.Max;
  // Keeps zero away from log10.
  info->Silent = info->Peak <= 0;
  if (info->Silent) {
    std::snprintf(info->PeakText, sizeof info->PeakText, "%s", SILENT_PEAK_TEXT);
  } else {
    info->PeakDb = 10.0 * std::log10(info->Peak / 32768.0);
    info->PeakPercent = info->Peak / 327.68;
    std::snprintf(info->PeakText, sizeof info->PeakText, "%4.1fdB (%5.1f%%)", info->PeakDb, info->PeakPercent);
  }
}
