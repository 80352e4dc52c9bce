// Exact truncating division ('/' on int32_t) by a divisor that stays fixed
// for a block, as a multiply and a shift, so that loops of it vectorise.
//
// For 1 <= d <= 65535 and |n| < 2^31: with l = ceil(log2 d) and
// m = floor(2^(31 + l) / d) + 1 (below 2^32), |n| x m / 2^(31 + l) exceeds
// |n| / d by less than |n| / 2^(31 + l) < 2^-l <= 1 / d, too little to reach
// the next integer. The numerators here are a 16-bit sample times a weight of
// 15 or 16 bits, or sums of such products below 2^31.
#pragma once

#include <cstdint>

// The vector variants read Mul and Shift and form the same product
// themselves; they call none of these functions, whose copies compiled for
// AVX2 could otherwise stand in for the plain ones at link time.
struct Divider {
  explicit Divider(int32_t d) {
    int l = 0;
    while ((int64_t{1} << l) < d) ++l;
    Shift = 31 + l;
    Mul = static_cast<uint32_t>((uint64_t{1} << Shift) / static_cast<uint64_t>(d) + 1);
  }
  // Without branches: the sign of a signal is no pattern to predict.
  int32_t Quot(int32_t n) const {
    const auto sign = static_cast<uint32_t>(n >> 31);
    const uint32_t mag = (static_cast<uint32_t>(n) ^ sign) - sign;
    const auto q = static_cast<uint32_t>((uint64_t{mag} * Mul) >> Shift);
    return static_cast<int32_t>((q ^ sign) - sign);
  }
  // Quot(s x factor) for factor < 2^15, formed from the magnitude of s,
  // which vectorises better.
  int16_t QuotScaled(int16_t s, uint32_t factor) const {
    const int32_t v = s;
    const auto mag = static_cast<uint32_t>(v < 0 ? -v : v) * factor;
    const auto q = static_cast<int32_t>((uint64_t{mag} * Mul) >> Shift);
    return static_cast<int16_t>(v < 0 ? -q : q);
  }

  uint32_t Mul;
  int Shift;
};
