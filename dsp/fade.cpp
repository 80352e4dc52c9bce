// Fade in and out. Frame counts are 64-bit because the description's Frames
// is; the ramps are the same as with 32-bit counts wherever those suffice.
#include "dsp/fade.h"

namespace {
int64_t FadePairs = 0;
int64_t FadeInEnd = 0;
int64_t FadeOutStart = 0;
int64_t FadeCount = 0;

inline int16_t Scale(int16_t s, int64_t num, int64_t den) {
  return static_cast<int16_t>(static_cast<int64_t>(s) * num / den);
}
}  // namespace

void InitFade(int32_t fadeIn, int32_t fadeOut, const SampleSpec* spec) {
  FadePairs = spec->Frames;
  FadeInEnd = static_cast<int64_t>(fadeIn) * spec->Freq / 1000;
  FadeOutStart = FadePairs - static_cast<int64_t>(fadeOut) * spec->Freq / 1000;
  FadeCount = 0;
}

void Fade(int16_t* block, int32_t count) {
  const int64_t frames = count / 4;
  const int64_t end = FadeCount + frames;
  int64_t f = FadeCount;
  int16_t* p = block;

  for (; f < FadeInEnd && f < end; ++f, p += 2) {
    p[0] = Scale(p[0], f, FadeInEnd);
    p[1] = Scale(p[1], f, FadeInEnd);
  }
  if (f < FadeOutStart) {
    const int64_t skip = (FadeOutStart < end ? FadeOutStart : end) - f;
    f += skip;
    p += 2 * skip;
  }
  // A pass that delivers more frames than were counted would drive the factor
  // below 0; such frames end silent instead of inverted.
  const int64_t den = FadePairs - FadeOutStart;
  for (; f < end; ++f, p += 2) {
    const int64_t num = FadePairs - f;
    if (num <= 0 || den <= 0) {
      p[0] = 0;
      p[1] = 0;
    } else {
      p[0] = Scale(p[0], num, den);
      p[1] = Scale(p[1], num, den);
    }
  }
  FadeCount = end;
}
