// Raw data against SoX: headerless files that SoX writes, and our µ-law read by SoX.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/sample.h"
#include "tests/support/testutil.h"

namespace raw_interop_test {

namespace {

using testutil::Quote;

// Our reading of a raw file as the standard stream (through a raw export in
// 16-bit stereo signed Intel, which is the standard stream's own layout).
std::vector<int16_t> OurDecode(const std::string& path, uint16_t fmt, const std::string& out) {
  if (testutil::ConvertRawFile(path, fmt, 8000, out, TYP_RAW, 0x07) != 0) return {};
  return testutil::Samples16LE(testutil::ReadFile(out));
}

TEST(RawInterop, SoxRawFilesDecodeToSoxSamples) {
  if (!testutil::HaveTool("sox")) GTEST_SKIP() << "sox missing";
  struct Case {
    int bits;
    bool isSigned;
    bool big;
    int channels;
  };
  std::vector<Case> cases;
  for (int channels : {1, 2})
    for (bool isSigned : {true, false}) {
      cases.push_back({8, isSigned, false, channels});
      for (bool big : {false, true}) cases.push_back({16, isSigned, big, channels});
    }
  testutil::TempDir dir;
  for (const Case& c : cases) {
    const std::string opts = "-r 8000 -b " + std::to_string(c.bits) + " -e " + (c.isSigned ? "signed" : "unsigned") +
                             (c.bits == 16 ? (c.big ? " -B" : " -L") : "") + " -c " + std::to_string(c.channels);
    SCOPED_TRACE(opts);
    const std::string path = dir.file("sox.raw");
    // Two tones loud enough to reach the extremes, one per channel.
    ASSERT_EQ(testutil::Run("sox -n " + opts + " -t raw " + Quote(path) +
                            " synth 0.05 sine 440 sine 1230 gain -n -0.1 2>/dev/null"),
              0);
    std::vector<int16_t> peer = testutil::SoxDecode(path, "-t raw " + opts);
    ASSERT_FALSE(peer.empty());
    uint16_t fmt = 0;
    if (c.bits == 16) fmt |= FMT_16BIT;
    if (c.channels == 2) fmt |= FMT_STEREO;
    if (c.isSigned) fmt |= FMT_SIGNED;
    if (c.big || c.bits == 8) fmt |= FMT_MOTOROLA;  // the 8-bit codes offered have it set
    std::vector<int16_t> ours = OurDecode(path, fmt, dir.file("ours.raw"));
    if (c.channels == 1) {
      std::vector<int16_t> both;
      for (int16_t v : peer) both.insert(both.end(), {v, v});
      peer = both;
    }
    EXPECT_EQ(ours, peer);
  }
}

// Our µ-law follows the continuous curve, G.711 its segments: SoX's reading
// of our codes stays within a tenth of the level plus its smallest step.
TEST(RawInterop, OurMuLawReadBySox) {
  if (!testutil::HaveTool("sox")) GTEST_SKIP() << "sox missing";
  std::vector<int16_t> sweep;  // stereo frames, left = right, through every level
  for (int32_t v = -32768; v <= 32767; v += 3)
    sweep.insert(sweep.end(), {static_cast<int16_t>(v), static_cast<int16_t>(v)});
  testutil::TempDir dir;
  const std::string mu = dir.file("mu.raw");
  ASSERT_EQ(testutil::ExportStd(sweep, 8000, mu, TYP_RAW, 0x24), 0);
  ASSERT_EQ(testutil::ReadFile(mu).size(), sweep.size() / 2);

  std::vector<int16_t> peer = testutil::SoxDecode(mu, "-t ul -r 8000 -c 1");
  std::vector<int16_t> ours = OurDecode(mu, 0x24, dir.file("ours.raw"));
  ASSERT_EQ(ours.size(), 2 * peer.size());
  int32_t worst = 0;
  for (size_t i = 0; i < peer.size(); ++i) {
    int32_t g = peer[i];
    int32_t diff = std::abs(ours[2 * i] - g);
    worst = std::max(worst, diff);
    ASSERT_LE(diff, std::abs(g) / 10 + 8) << "sample " << i << ": ours " << ours[2 * i] << ", sox " << g;
  }
  RecordProperty("largest_difference", worst);
  std::printf("largest difference to SoX's G.711 reading: %d\n", worst);
}

}  // namespace

}  // namespace raw_interop_test
