// sampleconv in a pipe with SoX at the other end, both ways: the samples
// arrive exactly.
#include <gtest/gtest.h>

#include "tests/support/testutil.h"

namespace pipes_interop_test {

using namespace testutil;

namespace {

std::vector<int16_t> Raw16(const std::string& path) { return Samples16LE(ReadFile(path)); }

TEST(PipesInterop, SoxWritesIntoSampleconvAndReadsFromIt) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is missing";
  TempDir dir;
  const std::string src = dir.file("src.wav");
  ASSERT_EQ(testutil::Run("sox -n -r 22050 -b 16 -e signed -c 2 " + Quote(src) + " synth 0.5 whitenoise 2>/dev/null"),
            0);
  const std::vector<int16_t> want = SoxDecode(src);
  ASSERT_FALSE(want.empty());
  const std::string conv = SAMPLECONV_PATH;
  struct Case {
    const char* soxType;  // what SoX writes into the pipe and reads from it
    const char* ourType;
  } cases[] = {{"aiff", "AIFF"}, {"wav", "wav"}, {"au", "au"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soxType);
    // SoX | sampleconv: the import from standard input.
    const std::string in = dir.file("from-sox.wav");
    ASSERT_EQ(
        testutil::Run("sox " + Quote(src) + " -t " + c.soxType + " - | " + conv + " convert -q -y - " + Quote(in)), 0);
    EXPECT_EQ(SoxDecode(in), want);
    // sampleconv | SoX: the export on standard output.
    const std::string raw = dir.file("to-sox.raw");
    ASSERT_EQ(testutil::Run(conv + " convert -q -t " + c.ourType + " " + Quote(src) + " - | sox -t " + c.soxType +
                            " - -t raw -e signed-integer -b 16 -L " + Quote(raw)),
              0);
    EXPECT_EQ(Raw16(raw), want);
    // Both at once.
    ASSERT_EQ(testutil::Run("sox " + Quote(src) + " -t " + c.soxType + " - | " + conv + " convert -q -t " + c.ourType +
                            " - - | sox -t " + c.soxType + " - -t raw -e signed-integer -b 16 -L " + Quote(raw)),
              0);
    EXPECT_EQ(Raw16(raw), want);
  }
  // Headerless data through both pipes, named by --raw on our side.
  const std::string raw = dir.file("raw.raw");
  ASSERT_EQ(testutil::Run("sox " + Quote(src) + " -t raw -e signed-integer -b 16 -B - | " + conv +
                          " convert -q --raw SterSign16Mot:22050 -t raw -L - - >" + Quote(raw)),
            0);
  EXPECT_EQ(Raw16(raw), want);
}

}  // namespace

}  // namespace pipes_interop_test
