// The µ-law encoder with AVX2 (built with -mavx2 -mfma).
//
// Only this file's own functions run here: an inline function of a shared
// header compiled for AVX2 could stand in for its plain copy at link time.
#include "base/loops.h"
#include "codecs/invtab.h"
#include "codecs/mulaw_encode.h"

#if SAMPLE_AVX2_LOOPS
#ifndef __AVX2__
#error "the *_avx2.cpp files are built with -mavx2 -mfma"
#endif
#include <immintrin.h>

#include <cstring>

namespace {
// The µ-law part of InvTab in buckets small enough for the first level of
// cache: a magnitude below 64 has a bucket of its own, a larger one falls
// in one of 32 per octave (its exponent and the five bits after the leading
// one, which the bits of the magnitude as a float give). The codes lie
// further apart than a bucket is wide, so a bucket holds at most one change
// of code: an entry is code0 | code1 << 8 | t << 16, code1 from magnitude t
// on (t past the bucket where there is no change). Built from InvTab and
// checked against every magnitude; unused when that fails.
constexpr int kBuckets = 64 + 10 * 32;
constexpr int32_t kFloatBucket0 = (127 + 6) * 32 - 64;  // bits >> 18 of 64.0f, less 64
alignas(32) int32_t MuBucket[kBuckets];
int BucketState = 0;  // 0 not built, 1 in use, -1 refused

int BucketOf(int32_t mag) {
  if (mag < 64) return mag;
  const auto f = static_cast<float>(mag);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return static_cast<int>(bits >> 18) - kFloatBucket0;
}

bool BuildBuckets() {
  bool seen[kBuckets] = {};
  int32_t code0[kBuckets] = {}, code1[kBuckets] = {}, from[kBuckets] = {};
  for (int32_t v = 0; v <= 32768; ++v) {
    const int b = BucketOf(v);
    if (b < 0 || b >= kBuckets) return false;
    if (!seen[b]) {
      seen[b] = true;
      code0[b] = code1[b] = InvTab[v];
      from[b] = 65535;
    } else if (InvTab[v] != (v >= from[b] ? code1[b] : code0[b])) {
      if (from[b] != 65535) return false;  // a second change
      from[b] = v;
      code1[b] = InvTab[v];
    }
  }
  for (int b = 0; b < kBuckets; ++b)
    MuBucket[b] = static_cast<int32_t>(static_cast<uint32_t>(code0[b]) | static_cast<uint32_t>(code1[b]) << 8 |
                                       static_cast<uint32_t>(from[b]) << 16);
  return true;
}

// Codes of 8 samples, as 32-bit lanes.
inline __m256i MuCodes8(__m128i s16) {
  const __m256i v = _mm256_cvtepi16_epi32(s16);
  const __m256i mag = _mm256_abs_epi32(v);
  const __m256i floatBucket = _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(mag)), 18),
                                               _mm256_set1_epi32(kFloatBucket0));
  const __m256i small = _mm256_cmpgt_epi32(_mm256_set1_epi32(64), mag);
  const __m256i e = _mm256_i32gather_epi32(MuBucket, _mm256_blendv_epi8(floatBucket, mag, small), 4);
  const __m256i lowByte = _mm256_set1_epi32(0xFF);
  const __m256i second = _mm256_cmpgt_epi32(mag, _mm256_sub_epi32(_mm256_srli_epi32(e, 16), _mm256_set1_epi32(1)));
  const __m256i code = _mm256_and_si256(_mm256_blendv_epi8(e, _mm256_srli_epi32(e, 8), second), lowByte);
  // 128 more for a sample at or above 0.
  return _mm256_add_epi32(code, _mm256_andnot_si256(_mm256_srai_epi32(v, 31), _mm256_set1_epi32(128)));
}

// 32 samples a step, all read before their 32 codes are stored (which end
// where the samples begin); returns the samples done.
int32_t Steps(uint8_t* buf, int32_t from, int32_t count) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int32_t i = from;
  for (; i + 32 <= count; i += 32) {
    const auto* src = reinterpret_cast<const __m128i*>(buf + 2 * i);
    const __m256i a = MuCodes8(_mm_loadu_si128(src));
    const __m256i b = MuCodes8(_mm_loadu_si128(src + 1));
    const __m256i c = MuCodes8(_mm_loadu_si128(src + 2));
    const __m256i d = MuCodes8(_mm_loadu_si128(src + 3));
    // Per 128-bit lane the packs give a0-3 b0-3 c0-3 d0-3 | a4-7 b4-7 ...;
    // the permute puts the groups of four in order.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + i), _mm256_permutevar8x32_epi32(bytes, order));
  }
  return i;
}
}  // namespace

void MuEncodeAvx2(uint8_t* buf, int32_t from, int32_t count) {
  if (BucketState == 0) BucketState = BuildBuckets() ? 1 : -1;
  if (BucketState == 1) from = Steps(buf, from, count);
  MuEncodePlain(buf, from, count);
}
#endif
