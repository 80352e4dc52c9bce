// Division of 32-bit samples by a divisor that stays fixed for a whole pass,
// truncating toward zero exactly as '/' does, through a precomputed
// reciprocal where libdivide is available.
#pragma once

#include <cstdint>

#ifdef SAMPLE_HAVE_LIBDIVIDE
#include <libdivide.h>
#endif

class ExactDivider {
 public:
  // d must not be 0.
  explicit ExactDivider(int32_t d)
#ifdef SAMPLE_HAVE_LIBDIVIDE
      : div_(d)
#else
      : d_(d)
#endif
  {
  }
  int32_t Quot(int32_t n) const {
#ifdef SAMPLE_HAVE_LIBDIVIDE
    return n / div_;
#else
    return n / d_;
#endif
  }

 private:
#ifdef SAMPLE_HAVE_LIBDIVIDE
  libdivide::divider<int32_t> div_;
#else
  int32_t d_;
#endif
};

// Exact truncating division for numerators of magnitude below 2^30 (a 16-bit
// sample times a 15-bit factor, a filter sum) by a fixed d >= 1: with
// l = ceil(log2 d), m = floor(2^(30 + l) / d) + 1 fits 32 bits and
// floor(|n| x m / 2^(30 + l)) = floor(|n| / d) for every |n| < 2^30. A
// widening 32 x 32 -> 64-bit multiply per value, branch-free, so loops of it
// vectorise.
class Divider30 {
 public:
  explicit Divider30(int32_t d) {
    int l = 0;
    while ((int64_t{1} << l) < d) ++l;
    shift_ = 30 + l;
    m_ = static_cast<uint32_t>((uint64_t{1} << shift_) / static_cast<uint64_t>(d) + 1);
  }
  int32_t Quot(int32_t n) const {
    const auto mag = static_cast<uint32_t>(n < 0 ? -n : n);
    const auto q = static_cast<int32_t>((uint64_t{mag} * m_) >> shift_);
    return n < 0 ? -q : q;
  }
  // Quot(s * factor) for a 16-bit s and factor < 2^15, formed from the
  // magnitude of s (which vectorises better).
  int16_t QuotScaled(int16_t s, uint32_t factor) const {
    const int32_t v = s;
    const auto mag = static_cast<uint32_t>(v < 0 ? -v : v) * factor;
    const auto q = static_cast<int32_t>((uint64_t{mag} * m_) >> shift_);
    return static_cast<int16_t>(v < 0 ? -q : q);
  }
  // For vector loops that form the same product themselves.
  int Shift() const { return shift_; }
  uint32_t Mul() const { return m_; }

 private:
  int shift_;
  uint32_t m_;
};

// The same for numerators of magnitude below 2^31 (a 16-bit sample times a
// 16-bit weight, two of them summed) by a fixed d from 1 to 65535: with
// l = ceil(log2 d), m = floor(2^(31 + l) / d) + 1 < 2^32 and the error of
// |n| x m / 2^(31 + l) against |n| / d stays below 2^-l <= 1 / d, too little
// to reach the next integer.
class Divider31 {
 public:
  explicit Divider31(int32_t d) {
    int l = 0;
    while ((int64_t{1} << l) < d) ++l;
    shift_ = 31 + l;
    m_ = static_cast<uint32_t>((uint64_t{1} << shift_) / static_cast<uint64_t>(d) + 1);
  }
  // Without branches: the sign of a signal is no pattern to predict.
  int32_t Quot(int32_t n) const {
    const auto sign = static_cast<uint32_t>(n >> 31);
    const uint32_t mag = (static_cast<uint32_t>(n) ^ sign) - sign;
    const auto q = static_cast<uint32_t>((uint64_t{mag} * m_) >> shift_);
    return static_cast<int32_t>((q ^ sign) - sign);
  }
  int Shift() const { return shift_; }
  uint32_t Mul() const { return m_; }

 private:
  int shift_;
  uint32_t m_;
};
