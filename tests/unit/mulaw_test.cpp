// µ-law tables and converters, and the inverse buffer shared with Deltapack.
#include "codecs/mulaw.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/delta.h"
#include "base/modstate.h"
#include "tests/support/testutil.h"

namespace mulaw_test {

namespace {

int16_t Decode(uint8_t code) {
  uint8_t src = code;
  int16_t out;
  ConvMu_16(&src, reinterpret_cast<uint8_t*>(&out), 1);
  return out;
}

uint8_t Encode(int16_t s) {
  uint8_t buf[2];
  std::memcpy(buf, &s, 2);
  Conv16_Mu(buf, 2);
  return buf[0];
}

// A fixed block of standard stream with quiet and loud stretches and jumps.
std::vector<uint8_t> TestBlock() {
  std::vector<int16_t> s(2048);
  uint32_t x = 12345;
  for (size_t i = 0; i < s.size(); ++i) {
    x = x * 1103515245u + 12345u;
    int32_t v = static_cast<int32_t>(x >> 16) - 32768;
    if (i % 256 < 64) v /= 300;
    s[i] = static_cast<int16_t>(v);
  }
  std::vector<uint8_t> b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}

std::vector<uint8_t> EncodeMu(std::vector<uint8_t> b) {
  Conv16_Mu(b.data(), static_cast<int32_t>(b.size()));
  b.resize(b.size() / 2);
  return b;
}

std::vector<uint8_t> EncodeDelta(std::vector<uint8_t> b) {
  ConvStd_D(b.data(), static_cast<int32_t>(b.size()));
  b.resize(b.size() / 2 + 2);
  return b;
}

// Started again with SAMPLE_CODEC_CHILD set, this binary encodes the test
// block once with tables built from nothing and exits before any test runs.
const bool kChild = [] {
  const char* what = std::getenv("SAMPLE_CODEC_CHILD");
  const char* out = std::getenv("SAMPLE_CODEC_OUT");
  if (!what || !out) return false;
  std::vector<uint8_t> bytes = std::strcmp(what, "mu") == 0 ? EncodeMu(TestBlock()) : EncodeDelta(TestBlock());
  testutil::WriteFile(out, bytes);
  _exit(0);
}();

TEST(MuLaw, Levels) {
  struct Case {
    int k;
    int16_t m;
  };
  const Case cases[] = {{0, 0},       {1, 5},       {2, 11},      {3, 17},     {10, 70},   {16, 129},
                        {32, 391},    {48, 916},    {64, 1972},   {80, 4097},  {96, 8369}, {100, 9990},
                        {112, 16959}, {120, 24104}, {126, 31361}, {127, 32767}};
  SetMu();
  for (const Case& c : cases) {
    EXPECT_EQ(MuTab[255 - c.k], c.m) << "M[" << c.k << "]";
    EXPECT_EQ(MuTab[127 - c.k], -c.m) << "M[" << c.k << "]";
  }
}

TEST(MuLaw, EncodingExamples) {
  struct Case {
    int16_t sample;
    uint8_t code;
    int16_t decoded;
  };
  const Case cases[] = {{5, 0xFE, 5},           {6, 0xFE, 5},           {-5, 0x7E, -5},       {100, 0xF2, 98},
                        {-100, 0x72, -98},      {1000, 0xCE, 963},      {32766, 0x81, 31361}, {32767, 0x80, 32767},
                        {-32767, 0x00, -32767}, {-32768, 0x00, -32767}, {0, 0xFF, 0},         {-1, 0x7F, 0}};
  for (const Case& c : cases) {
    uint8_t code = Encode(c.sample);
    EXPECT_EQ(code, c.code) << c.sample;
    EXPECT_EQ(Decode(code), c.decoded) << c.sample;
  }
}

TEST(MuLaw, InverseEntries) {
  SetInvMu();
  EXPECT_EQ(InvTabKind, INVTAB_MULAW);
  EXPECT_EQ(InvTab[0], 127);
  EXPECT_EQ(InvTab[4], 127);
  EXPECT_EQ(InvTab[5], 126);
  EXPECT_EQ(InvTab[31360], 2);
  EXPECT_EQ(InvTab[31361], 1);
  EXPECT_EQ(InvTab[32766], 1);
  EXPECT_EQ(InvTab[32767], 0);
  EXPECT_EQ(InvTab[32768], 0);
}

TEST(MuLaw, EveryCodeComesBack) {
  for (int c = 0; c < 256; ++c) {
    uint8_t code = static_cast<uint8_t>(c);
    uint8_t expected = c == 0x7F ? 0xFF : code;
    EXPECT_EQ(Encode(Decode(code)), expected) << "code " << c;
  }
}

// Every sample lands on the largest level not above its magnitude, with its sign.
TEST(MuLaw, EncodingNeverGrowsMagnitude) {
  SetMu();
  std::vector<int32_t> levels;
  for (int c = 255; c >= 128; --c) levels.push_back(MuTab[c]);
  for (int32_t s = -32768; s <= 32767; ++s) {
    int16_t d = Decode(Encode(static_cast<int16_t>(s)));
    int32_t mag = s < 0 ? -s : s;
    int32_t dm = d < 0 ? -d : d;
    ASSERT_LE(dm, mag) << s;
    ASSERT_TRUE(d == 0 || (d < 0) == (s < 0)) << s;
    size_t k = 0;
    while (k + 1 < levels.size() && levels[k + 1] <= mag) ++k;
    ASSERT_EQ(dm, levels[k]) << s;
  }
}

// Every 16-bit sample gets the code of the inverse table: 128 + InvTab[s]
// for s >= 0, InvTab[-s] below (-32768 takes the table's last entry).
TEST(MuLaw, EveryInputGetsTheCodeOfTheInverseTable) {
  std::vector<uint8_t> b(2 * 65536);
  for (int32_t v = -32768; v < 32768; ++v) {
    const auto s = static_cast<int16_t>(v);
    std::memcpy(b.data() + 2 * (v + 32768), &s, 2);
  }
  const std::vector<uint8_t> got = EncodeMu(b);
  SetInvMu();
  for (int32_t v = -32768; v < 32768; ++v) {
    const uint8_t want = v < 0 ? InvTab[-v] : static_cast<uint8_t>(128 + InvTab[v]);
    ASSERT_EQ(got[static_cast<size_t>(v + 32768)], want) << v;
  }
}

// A block encodes every sample as it encodes alone: all 65536 values in a
// mixed order (neighbours of either sign and every size), cut at lengths
// around the steps a block loop would take (32 samples).
TEST(MuLaw, BlockEncodingMatchesSampleBySample) {
  std::vector<int16_t> all(65536);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int16_t>(static_cast<uint32_t>(i * 40503u) & 0xFFFFu);
  std::vector<uint8_t> want(all.size());
  for (size_t i = 0; i < all.size(); ++i) want[i] = Encode(all[i]);
  for (size_t samples : {all.size(), all.size() - 1, all.size() - 31, size_t{33}, size_t{31}, size_t{64}}) {
    std::vector<uint8_t> b(samples * 2);
    std::memcpy(b.data(), all.data(), b.size());
    const std::vector<uint8_t> got = EncodeMu(b);
    ASSERT_EQ(got.size(), samples);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << samples << " samples";
  }
}

// The generic reader decodes into the bytes just in front of the codes.
TEST(MuLaw, DecodesInPlaceAheadOfSource) {
  const uint8_t codes[] = {0x00, 0x7F, 0x80, 0xFF, 0xFE, 0x81};
  const int16_t want[] = {-32767, 0, 32767, 0, 5, 31361};
  const int32_t n = 6;
  uint8_t buf[3 * n];
  std::memcpy(buf + 2 * n, codes, n);
  ConvMu_16(buf + 2 * n, buf + n, n);
  for (int i = 0; i < n; ++i) {
    int16_t v;
    std::memcpy(&v, buf + n + 2 * i, 2);
    EXPECT_EQ(v, want[i]) << i;
  }
}

class SharedInverse : public ::testing::Test {
 protected:
  std::vector<uint8_t> Fresh(const char* what) {
    testutil::TempDir dir;
    std::string out = dir.file("out");
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return {};
    self[len] = '\0';
    std::string cmd = "SAMPLE_CODEC_CHILD=" + std::string(what) + " SAMPLE_CODEC_OUT=" + testutil::Quote(out) + " " +
                      testutil::Quote(self);
    if (testutil::Run(cmd) != 0) return {};
    return testutil::ReadFile(out);
  }
};

TEST_F(SharedInverse, EachEncoderMatchesAFreshProcess) {
  std::vector<uint8_t> freshMu = Fresh("mu");
  std::vector<uint8_t> freshDelta = Fresh("delta");
  ASSERT_EQ(freshMu.size(), TestBlock().size() / 2);
  ASSERT_EQ(freshDelta.size(), TestBlock().size() / 2 + 2);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(EncodeDelta(TestBlock()), freshDelta) << "round " << round;
    EXPECT_EQ(InvTabKind, INVTAB_DELTA);
    EXPECT_EQ(EncodeMu(TestBlock()), freshMu) << "round " << round;
    EXPECT_EQ(InvTabKind, INVTAB_MULAW);
  }
}

}  // namespace

}  // namespace mulaw_test
