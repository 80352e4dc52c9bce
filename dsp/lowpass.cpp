// Low-pass filter: the weights, the history in front of the block, and the
// plain definition of the sums.
#include "dsp/lowpass.h"

#include <cmath>
#include <cstring>

#include "base/loops.h"
#include "dsp/divide.h"
#include "dsp/lowpass_sums.h"
#include "dsp/testing.h"

namespace {
constexpr int kMaxTaps = 127;
int16_t TPTaps = 0;
int16_t TPCoef[2 * kMaxTaps + 1] = {};  // index n + 127 holds weight n
int32_t TPCoefSum = 127;
alignas(16) unsigned char TPHistory[1024] = {};

// Output samples per chunk: the sums of a chunk are formed tap by tap over
// contiguous samples, a loop of fixed length that vectorises.
constexpr int kChunk = 256;

// acc[u] += c * src[u] for u < Len; Len is kChunk in all but the last chunk.
template <int Len>
inline void MacFixed(int32_t* acc, const int16_t* src, int16_t c) {
  for (int u = 0; u < Len; ++u) acc[u] += static_cast<int32_t>(c) * src[u];
}
inline void MacVar(int32_t* acc, const int16_t* src, int16_t c, int len) {
  for (int u = 0; u < len; ++u) acc[u] += static_cast<int32_t>(c) * src[u];
}

void TPSumsPlain(int16_t* y, int32_t samples, const TPWeights& w) {
  const int taps = 2 * w.Taps + 1;
  const Divider div = w.Sum;
  alignas(32) int32_t acc[kChunk];
  for (int32_t t0 = 0; t0 < samples; t0 += kChunk) {
    const int len = samples - t0 < kChunk ? static_cast<int>(samples - t0) : kChunk;
    std::memset(acc, 0, sizeof acc);
    const int16_t* src = y + t0;
    if (len == kChunk) {
      for (int j = 0; j < taps; ++j) MacFixed<kChunk>(acc, src + 2 * j, w.Coef[j]);
    } else {
      for (int j = 0; j < taps; ++j) MacVar(acc, src + 2 * j, w.Coef[j], len);
    }
    int16_t* dst = y + t0;
    if (len == kChunk) {
      for (int u = 0; u < kChunk; ++u) dst[u] = static_cast<int16_t>(div.Quot(acc[u]));
    } else {
      for (int u = 0; u < len; ++u) dst[u] = static_cast<int16_t>(div.Quot(acc[u]));
    }
  }
}

constexpr LoopChoice<TPSumsFn> kSums{TPSumsPlain, SAMPLE_AVX2_VARIANT(TPSumsAvx2)};
}  // namespace

int16_t TPTapsNow() { return TPTaps; }
int16_t TPCoefAt(int n) { return TPCoef[n + kMaxTaps]; }
int32_t TPCoefSumNow() { return TPCoefSum; }

void InitTP(int32_t cutoff, int32_t rate) {
  std::memset(TPHistory, 0, sizeof TPHistory);
  std::memset(TPCoef, 0, sizeof TPCoef);
  TPCoef[kMaxTaps] = 127;
  TPCoefSum = 127;
  int n = 1;
  if (cutoff > 0 && rate > 0) {
    const float limit = static_cast<float>(1.0 / cutoff / 2.0);
    const double w = std::trunc(static_cast<double>(cutoff) * 2.0 * 3.141593);
    const float t = static_cast<float>(1.0 / rate);
    float x = t;
    while (x < limit && n < 128) {
      const double theta = w * static_cast<double>(x);
      const auto h = static_cast<int16_t>(std::sin(theta) / theta * 127.0);
      TPCoef[kMaxTaps - n] = TPCoef[kMaxTaps + n] = h;
      TPCoefSum += 2 * h;
      x = x + t;
      ++n;
    }
  }
  TPTaps = static_cast<int16_t>(n - 1);
}

void TPFilter(int16_t* block, int32_t count) {
  const int32_t frames = count / 4;
  if (frames <= 0) return;
  const int taps = 2 * TPTaps + 1;
  const size_t histBytes = static_cast<size_t>(taps) * 4;
  int16_t* y = block - taps * 2;
  std::memcpy(y, TPHistory, histBytes);
  const int32_t samples = frames * 2;

  // The weight sum is at most 32131, a filter sum below 32768 x 32131.
  const TPWeights w{TPCoef + kMaxTaps - TPTaps, TPTaps, Divider(TPCoefSum)};
  kSums.Get()(y, samples, w);

  std::memcpy(TPHistory, y + samples, histBytes);
  std::memmove(block, y, static_cast<size_t>(frames) * 4);
}
