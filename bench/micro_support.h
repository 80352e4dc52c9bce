// The work buffer and test signals the micro-benchmarks share.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/sample.h"

namespace bench {

// A work buffer laid out as the front ends allocate it: head room in front.
struct WorkBuf {
  std::vector<uint8_t> block = std::vector<uint8_t>(BUF_SIZE + BUF_HEADROOM);
  int16_t* Buf() { return reinterpret_cast<int16_t*>(block.data() + BUF_HEADROOM); }
  uint8_t* Bytes() { return block.data() + BUF_HEADROOM; }
};

// Deterministic sound-like 16-bit samples: two tones and some noise, at
// about half scale.
inline void FillSignal(int16_t* dst, int32_t samples) {
  uint32_t seed = 12345;
  for (int32_t i = 0; i < samples; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int32_t noise = static_cast<int32_t>(seed >> 24) - 128;
    const int32_t tone = ((i * 37) % 2000) - 1000 + ((i * 91) % 6000) * 2;
    dst[i] = static_cast<int16_t>(tone + noise * 16);
  }
}

inline void FillBytes(uint8_t* dst, int32_t n) {
  uint32_t seed = 777;
  for (int32_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    dst[i] = static_cast<uint8_t>(seed >> 24);
  }
}

}  // namespace bench
