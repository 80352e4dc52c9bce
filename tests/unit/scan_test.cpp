// The analysis pass: counting, peaks, the second pass and cancelling.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/dsp_readouts.h"
#include "dsp/peak.h"
#include "tests/support/testutil.h"

namespace scan_test {

using namespace testutil;

namespace {

std::vector<int32_t> Calls;
int16_t Record(void* /*ctx*/, int32_t n) {
  Calls.push_back(n);
  return 0;
}
int CancelAfter = 0;
int16_t CancelSecond(void* /*ctx*/, int32_t n) {
  Calls.push_back(n);
  return Calls.size() >= static_cast<size_t>(CancelAfter) ? int16_t{1} : int16_t{0};
}

class ScanTest : public ::testing::Test {
 protected:
  // A 16-bit stereo WAVE of frames frames at 1000 Hz: a ramp whose loudest
  // frame (-20000 left, 9000 right) is frame 2, inside any fade-in.
  void Make(int frames) {
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2, 100);
    s[4] = -20000;
    s[5] = 9000;
    s[2 * (frames - 1)] = 3000;
    path_ = dir_.file("a.wav");
    WriteFile(path_, MakeWav(2, 16, 1000, Pcm16LE(s)));
    spec_ = SampleSpec{};
    ASSERT_EQ(GetInfo(path_.c_str(), &spec_), RC_OK_IDENT);
    wb_.Attach(&spec_);
    Calls.clear();
  }
  int16_t Run(const ModParams& m, ProgressFn p = Record) { return Scan(path_.c_str(), &spec_, &m, p); }
  TempDir dir_;
  testutil::WorkBuffer wb_;
  std::string path_;
  SampleSpec spec_{};
};

TEST_F(ScanTest, FirstPassCountsAndFindsThePeaks) {
  Make(40000);  // more than one block
  ModParams m{};
  m.Norm = 1;
  ASSERT_EQ(Run(m), 0);
  EXPECT_EQ(spec_.Frames, 40000);
  EXPECT_EQ(spec_.Min, -20000);
  EXPECT_EQ(spec_.Max, 9000);
  EXPECT_EQ(Calls, (std::vector<int32_t>{BUF_SIZE, 160000 - BUF_SIZE}));
  EXPECT_EQ(NormMinValue(), -20000);
  EXPECT_EQ(NormMaxValue(), 9000);
}

TEST_F(ScanTest, CountedFileIsNotReadAgainWithoutFadeOrFilter) {
  Make(100);
  spec_.Frames = 55;
  spec_.Min = -7;
  spec_.Max = 3;
  ModParams m{};
  m.Norm = 1;
  ASSERT_EQ(Run(m), 0);
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(spec_.Frames, 55);
  EXPECT_EQ(NormMinValue(), -7);
  EXPECT_EQ(NormMaxValue(), 3);
}

TEST_F(ScanTest, SecondPassMeasuresThePeakAfterTheFade) {
  struct Case {
    bool counted;
    int16_t fade, lowPass;
    std::vector<int32_t> calls;
    int16_t normMin, normMax;
  } cases[] = {
      // Fade-in of 10 ms at 1000 Hz: frame 2 is scaled by 2/10.
      {false, 1, 0, {400, -1, 400}, -4000, 3000},
      {true, 1, 0, {-1, 400}, -4000, 3000},
      // The filter only causes the pass; it is not applied.
      {false, 0, 1, {400, -1, 400}, -20000, 9000},
  };
  for (const Case& c : cases) {
    Make(100);
    if (c.counted) {
      spec_.Frames = 100;
      spec_.Min = -20000;
      spec_.Max = 9000;
    }
    ModParams m{};
    m.Norm = 1;
    m.Fade = c.fade;
    m.FadeIn = 10;
    m.FadeOut = 0;
    m.LowPass = c.lowPass;
    m.LowPassFreq = 100;
    ASSERT_EQ(Run(m), 0);
    EXPECT_EQ(Calls, c.calls) << c.counted << c.fade << c.lowPass;
    EXPECT_EQ(NormMinValue(), c.normMin) << c.counted << c.fade << c.lowPass;
    EXPECT_EQ(NormMaxValue(), c.normMax) << c.counted << c.fade << c.lowPass;
    EXPECT_EQ(spec_.Min, -20000);
  }
}

TEST_F(ScanTest, CancelReturnsTenAndCleanUpForgetsTheCount) {
  for (int after : {1, 3}) {  // in the first pass, in the second
    Make(100);
    ModParams m{};
    m.Norm = 1;
    m.Fade = 1;
    m.FadeIn = 5;
    CancelAfter = after;
    EXPECT_EQ(Run(m, CancelSecond), RC_SCAN_CANCELLED);
    CleanUp(&spec_, RC_SCAN_CANCELLED);
    EXPECT_EQ(spec_.Frames, 0);
    // The stream was closed: the next analysis opens and counts again.
    Calls.clear();
    ASSERT_EQ(Run(m), 0);
    EXPECT_EQ(spec_.Frames, 100);
  }
}

TEST_F(ScanTest, MissingImportAndOddCount) {
  Make(10);
  ModParams m{};
  EXPECT_EQ(Scan(dir_.file("none.wav").c_str(), &spec_, &m, Record), RC_NO_IMPORT);
  // A WAVE that ends inside a frame counts only whole frames.
  Bytes file = MakeWav(2, 16, 1000, Pcm16LE(std::vector<int16_t>(21, 5)));
  file.pop_back();  // 41 bytes of data left
  WriteFile(path_, file);
  spec_ = SampleSpec{};
  ASSERT_EQ(GetInfo(path_.c_str(), &spec_), RC_OK_IDENT);
  wb_.Attach(&spec_);
  ASSERT_EQ(Run(m), 0);
  EXPECT_EQ(spec_.Frames, 10);
}

}  // namespace

}  // namespace scan_test
