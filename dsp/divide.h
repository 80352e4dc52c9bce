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
