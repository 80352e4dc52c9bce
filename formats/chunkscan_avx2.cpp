// The chunk id search with AVX2 (built with -mavx2 -mfma): the places where
// the id's first two bytes follow each other, 64 at a time. In sound data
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
}  // namespace

// Bit k: byte k of the 64 at p is c.
uint64_t BytesAre(const uint8_t* p, __m256i c) {
  const auto lo = static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), c)));
  const auto hi = static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), c)));
  return lo | uint64_t{hi} << 32;
}

const uint8_t* FindIdAvx2(const uint8_t* buf, size_t last, const char* id) {
  const __m256i first = _mm256_set1_epi8(id[0]);
  const __m256i second = _mm256_set1_epi8(id[1]);
  const auto secondByte = static_cast<uint8_t>(id[1]);
  size_t i = 0;
  // A window reads buf[i] to buf[i + 64], which must not pass buf[last + 3].
  for (; i + 61 <= last; i += 64) {
    const uint64_t seconds = BytesAre(buf + i, second) >> 1 | uint64_t{buf[i + 64] == secondByte} << 63;
    uint64_t pairs = BytesAre(buf + i, first) & seconds;
    while (pairs != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctzll(pairs));
      if (at > last) return nullptr;
      if (IdAt(buf + at, id)) return buf + at;
      pairs &= pairs - 1;
    }
  }
  for (; i <= last; ++i)
    if (IdAt(buf + i, id)) return buf + i;
  return nullptr;
}
#endif
