// The elementary converters over runs long enough for their vector loops,
// on every loop set, against the plain per-sample loops, byte for byte over
// the whole buffer (including what lies behind the converted bytes), in the
// layouts the generic reader and writer use.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/stdstream.h"
#include "tests/support/loops_testing.h"

namespace stdstream_blocks_test {

namespace {

using Buf = std::vector<uint8_t>;

int16_t Load(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Store(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// The per-sample definitions, loop for loop.
void Ref8_16(const uint8_t* src, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) Store(dst + 2 * i, static_cast<int16_t>(static_cast<int8_t>(src[i]) * 256));
}
void RefM_S(const uint8_t* src, uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; i += 2) {
    const int16_t v = Load(src + i);
    Store(dst + 2 * i, v);
    Store(dst + 2 * i + 2, v);
  }
}
void RefFlip(uint8_t* buf, int32_t n) {
  for (int32_t i = 0; i < n; i += 2) buf[i + 1] ^= 0x80;
}
void Ref16_8(uint8_t* buf, int32_t n) {
  for (int32_t i = 0; i < n; i += 2) buf[i / 2] = buf[i + 1];
}
void RefS_M(uint8_t* buf, int32_t n) {
  for (int32_t i = 0; i < n; i += 4)
    Store(buf + i / 2, static_cast<int16_t>((int32_t{Load(buf + i)} + Load(buf + i + 2)) / 2));
}
void RefIntel(uint8_t* buf, int32_t n) {
  for (int32_t i = 0; i + 1 < n; i += 2) std::swap(buf[i], buf[i + 1]);
}

// Random bytes with the extreme values planted often enough to meet every
// lane: -32768, -1, 0, 1, 32767 and odd negative sums.
Buf Noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Buf b(size);
  const int16_t planted[] = {-32768, -32767, -3, -1, 0, 1, 3, 32767};
  for (size_t i = 0; i + 1 < size; i += 2) {
    const int16_t v = (rng() % 4 == 0) ? planted[rng() % 8] : static_cast<int16_t>(rng());
    Store(b.data() + i, v);
  }
  return b;
}

// Byte counts: every small count (all tail lengths of every vector width)
// and a few around a full block.
std::vector<int32_t> Counts() {
  std::vector<int32_t> n;
  for (int32_t i = 0; i <= 100; ++i) n.push_back(i);
  for (int32_t i : {131072 - 66, 131072 - 4, 131072 - 1, 131072}) n.push_back(i);
  return n;
}

constexpr size_t kSlack = 64;  // bytes behind the data that a tail may touch

TEST(StdStreamBlocks, InPlaceConvertersMatchThePlainLoops) {
  struct Case {
    const char* what;
    void (*conv)(uint8_t*, int32_t);
    void (*ref)(uint8_t*, int32_t);
  };
  const Case cases[] = {{"ConvU_S", ConvU_S, RefFlip},
                        {"ConvS_U", ConvS_U, RefFlip},
                        {"Conv16_8", Conv16_8, Ref16_8},
                        {"ConvS_M", ConvS_M, RefS_M},
                        {"ConvIntel", ConvIntel, RefIntel}};
  for (LoopSet loops : kAllLoopSets) {
    const ScopedLoops chosen(loops);
    if (!chosen.Available()) continue;
    SCOPED_TRACE(LoopSetName(loops));
    uint32_t seed = 1;
    for (const Case& c : cases) {
      for (int32_t n : Counts()) {
        SCOPED_TRACE(std::string(c.what) + " n=" + std::to_string(n));
        Buf want = Noise(static_cast<size_t>(n) + kSlack, seed++);
        Buf got = want;
        c.ref(want.data(), n);
        c.conv(got.data(), n);
        ASSERT_EQ(got, want);
      }
    }
  }
}

TEST(StdStreamBlocks, WideningConvertersMatchThePlainLoopsAheadOfTheirInput) {
  // As the reader lays them out: n input bytes at base + len, output from
  // base, with n up to len (a short read leaves a gap behind the input).
  struct Case {
    const char* what;
    void (*conv)(const uint8_t*, uint8_t*, int32_t);
    void (*ref)(const uint8_t*, uint8_t*, int32_t);
  };
  const Case cases[] = {{"Conv8_16", Conv8_16, Ref8_16}, {"ConvM_S", ConvM_S, RefM_S}};
  uint32_t seed = 100;
  for (const Case& c : cases) {
    for (int32_t len : Counts()) {
      for (int32_t n : {len, len - 1, len - 17}) {
        if (n < 0) continue;
        SCOPED_TRACE(std::string(c.what) + " len=" + std::to_string(len) + " n=" + std::to_string(n));
        Buf want = Noise(2 * static_cast<size_t>(len) + kSlack, seed++);
        Buf got = want;
        c.ref(want.data() + len, want.data(), n);
        c.conv(got.data() + len, got.data(), n);
        ASSERT_EQ(got, want);
      }
    }
  }
}

TEST(StdStreamBlocks, WideningConvertersMatchThePlainLoopsIntoAnotherBuffer) {
  uint32_t seed = 500;
  for (int32_t n : Counts()) {
    SCOPED_TRACE("n=" + std::to_string(n));
    const Buf src = Noise(static_cast<size_t>(n) + kSlack, seed++);
    Buf want(2 * static_cast<size_t>(n) + kSlack, 0xA5), got = want;
    Ref8_16(src.data(), want.data(), n);
    Conv8_16(src.data(), got.data(), n);
    ASSERT_EQ(got, want);
    RefM_S(src.data(), want.data(), n);
    ConvM_S(src.data(), got.data(), n);
    ASSERT_EQ(got, want);
  }
}

}  // namespace

}  // namespace stdstream_blocks_test
