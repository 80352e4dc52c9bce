// The chunk id search with AVX2 (built with -mavx2 -mfma): the places where
// the id's first two bytes follow each other, 128 at a time. In sound data
// the first byte alone turns up every 256 bytes or so, which stops a search
// for it (memchr) that often; the pair turns up every 64 KiB.
//
// Only this file's own functions run here: an inline function of a shared
// header compiled for AVX2 could stand in for its plain copy at link time.
#include "base/loops.h"
#include "formats/chunkscan_find.h"

#if SAMPLE_AVX2_LOOPS
#ifndef __AVX2__
#error "the *_avx2.cpp files are built with -mavx2 -mfma"
#endif
#include <immintrin.h>

namespace {
bool IdAt(const uint8_t* p, const char* id) {
  return p[0] == static_cast<uint8_t>(id[0]) && p[1] == static_cast<uint8_t>(id[1]) &&
         p[2] == static_cast<uint8_t>(id[2]) && p[3] == static_cast<uint8_t>(id[3]);
}

// Byte k of the result is all ones where p[k] is id's first byte and
// p[k + 1] its second (reads p[0] to p[32]).
__m256i PairsAt(const uint8_t* p, __m256i first, __m256i second) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  return _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second));
}
}  // namespace

const uint8_t* FindIdAvx2(const uint8_t* buf, size_t last, const char* id) {
  const __m256i first = _mm256_set1_epi8(id[0]);
  const __m256i second = _mm256_set1_epi8(id[1]);
  size_t i = 0;
  // A window reads buf[i] to buf[i + 128], which must not pass buf[last + 3];
  // most windows hold no pair at all and cost one test.
  for (; i + 125 <= last; i += 128) {
    const __m256i pairs[4] = {PairsAt(buf + i, first, second), PairsAt(buf + i + 32, first, second),
                              PairsAt(buf + i + 64, first, second), PairsAt(buf + i + 96, first, second)};
    const __m256i any = _mm256_or_si256(_mm256_or_si256(pairs[0], pairs[1]), _mm256_or_si256(pairs[2], pairs[3]));
    if (_mm256_testz_si256(any, any)) continue;
    for (size_t k = 0; k < 4; ++k) {
      auto at = static_cast<uint32_t>(_mm256_movemask_epi8(pairs[k]));
      while (at != 0) {
        const size_t pos = i + 32 * k + static_cast<size_t>(__builtin_ctz(at));
        if (pos > last) return nullptr;
        if (IdAt(buf + pos, id)) return buf + pos;
        at &= at - 1;
      }
    }
  }
  for (; i <= last; ++i)
    if (IdAt(buf + i, id)) return buf + i;
  return nullptr;
}
#endif
