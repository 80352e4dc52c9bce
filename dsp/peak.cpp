// Peak scan and normalisation.
#include "dsp/peak.h"

#include "dsp/divide.h"

namespace {
int16_t NormMin = 0;
int16_t NormMax = 0;

// The pair only ever widens from a start with lo <= 0 <= hi, so plain min/max
// give what the strict either-or comparisons give, and they vectorise.
void Widen(const int16_t* block, int32_t count, int16_t* lo, int16_t* hi) {
  const int32_t n = count / 2;
  int16_t mn = *lo, mx = *hi;
  // Fixed-length chunks vectorise at the default optimisation level.
  constexpr int32_t kChunk = 64;
  int32_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    int16_t cmn = mn, cmx = mx;
    for (int32_t u = 0; u < kChunk; ++u) {
      const int16_t s = block[i + u];
      cmn = s < cmn ? s : cmn;
      cmx = s > cmx ? s : cmx;
    }
    mn = cmn;
    mx = cmx;
  }
  for (; i < n; ++i) {
    const int16_t s = block[i];
    mn = s < mn ? s : mn;
    mx = s > mx ? s : mx;
  }
  *lo = mn;
  *hi = mx;
}
}  // namespace

void FindMinMax(const int16_t* block, int32_t count, SampleSpec* spec) { Widen(block, count, &spec->Min, &spec->Max); }

void ScanForNorm(const int16_t* block, int32_t count) { Widen(block, count, &NormMin, &NormMax); }

void InitNorm(int16_t min, int16_t max) {
  NormMin = min;
  NormMax = max;
}

void Norm(int16_t* block, int32_t count) {
  int32_t d = -static_cast<int32_t>(NormMin);
  if (d < NormMax) d = NormMax;
  if (d <= 0) return;
  const int32_t n = count / 2;
  if (d == 32767) return;  // factor 1
  const Divider div(d);    // d <= 32768, |s| x 32767 < 2^31
  auto scale = [div](int16_t& sample) { sample = div.QuotScaled(sample, 32767u); };
  constexpr int32_t kChunk = 64;
  int32_t i = 0;
  for (; i + kChunk <= n; i += kChunk)
    for (int32_t u = 0; u < kChunk; ++u) scale(block[i + u]);
  for (; i < n; ++i) scale(block[i]);
}
