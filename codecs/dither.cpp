// The dither's noise: the sum of two uniform values, from one generator that
// every export restarts.
#include "codecs/dither.h"

namespace {
constexpr uint64_t kSeed = 0x9E3779B97F4A7C15ull;
bool On = false;
uint64_t State = kSeed;

// xorshift64*: fast, and far longer a period than any export.
inline uint64_t Next() {
  State ^= State >> 12;
  State ^= State << 25;
  State ^= State >> 27;
  return State * 0x2545F4914F6CDD1Dull;
}
}  // namespace

void SetDither(bool on) { On = on; }
bool DitherOn() { return On; }
void RestartDither() { State = kSeed; }

int64_t DitherNoise(int shift) {
  const uint64_t r = Next();
  const uint64_t mask = (uint64_t{1} << shift) - 1;
  return static_cast<int64_t>(r & mask) + static_cast<int64_t>((r >> 32) & mask) - static_cast<int64_t>(mask);
}

void DitherTo8(int16_t* samples, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // Half a step up makes the truncation to the high byte a rounding.
    int32_t v = samples[i] + 128 + static_cast<int32_t>(DitherNoise(8));
    v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
    samples[i] = static_cast<int16_t>(v);
  }
}
