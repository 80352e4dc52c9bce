// Fade in and out.
#include <gtest/gtest.h>

#include <vector>

#include "dsp/fade.h"
#include "tests/support/dsp_readouts.h"

namespace fade_test {

namespace {

// Checks the in-place fade of 16-bit stereo samples, first against worked examples and then
// against a plain per-frame ramp. InitFade turns the two lengths in milliseconds, the frame count
// and the rate into FadeInEnd and FadeOutStart, and the Fade calls that follow go on from the
// frame count kept between them. That state is shared by all the tests, so each pass calls
// InitFade before its first block.
SampleSpec Spec(int64_t frames, int32_t rate) {
  SampleSpec s{};
  s.Frames = frames;
  s.Freq = rate;
  return s;
}

// Fades frames in blocks of blockBytes (the last one shorter).
void FadeInBlocks(std::vector<int16_t>& v, int32_t blockBytes) {
  const size_t per = static_cast<size_t>(blockBytes) / 2;
  for (size_t at = 0; at < v.size(); at += per) {
    const size_t n = std::min(per, v.size() - at);
    Fade(v.data() + at, static_cast<int32_t>(n * 2));
  }
}

TEST(Fade, ExamplesOfBothRamps) {
  SampleSpec spec = Spec(100, 1000);
  // At 1000 Hz a millisecond is one frame: the fade-in ends at frame 10 and the fade-out starts at
  // 100 - 20 = 80.
  InitFade(10, 20, &spec);
  FadeState st = FadeStateNow();
  EXPECT_EQ(st.FadeInEnd, 10);
  EXPECT_EQ(st.FadeOutStart, 80);
  std::vector<int16_t> v(200, 1000);
  v[2] = 999;                 // frame 1 left
  v[6] = 1000, v[7] = -1000;  // frame 3
  v[180] = 20000;             // frame 90 left
  FadeInBlocks(v, 400);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 0);
  // 999 * 1 / 10 is 99.9, and the division drops the fraction.
  EXPECT_EQ(v[2], 99);
  EXPECT_EQ(v[6], 300);
  EXPECT_EQ(v[7], -300);
  EXPECT_EQ(v[20], 1000);   // frame 10
  EXPECT_EQ(v[160], 1000);  // frame 80
  EXPECT_EQ(v[180], 10000);
  EXPECT_EQ(v[198], 50);  // frame 99: 1/20
  EXPECT_EQ(FadeStateNow().FadeCount, 100);
}

TEST(Fade, LongFadeInNeedsSixtyFourBitProducts) {
  SampleSpec spec = Spec(500000, 44100);
  InitFade(9999, 0, &spec);
  EXPECT_EQ(FadeStateNow().FadeInEnd, 440955);
  EXPECT_EQ(FadeStateNow().FadeOutStart, 500000);
  std::vector<int16_t> v(2 * 220001, 0);
  v[2 * 220000] = 32767;
  v[2 * 220000 + 1] = -32768;
  FadeInBlocks(v, 131072);
  // 32767 * 220000 is about 7.2e9, past 32 bits; divided by 440955 it gives 16348. The negative
  // sample gives -16348.5, cut toward zero.
  EXPECT_EQ(v[2 * 220000], 16348);
  EXPECT_EQ(v[2 * 220000 + 1], -16348);
}

TEST(Fade, MatchesThePerFrameRampForAnyBlockSize) {
  struct Case {
    int64_t frames;
    int32_t rate, in, out;
  } cases[] = {
      {70000, 8000, 1000, 2000},  // plain stretch between the ramps
      {70000, 8000, 6000, 5000},  // overlapping ramps
      {3000, 1000, 5000, 0},      // fade-in longer than the sample
      {3000, 1000, 0, 4000},      // fade-out longer: starts below 1
      {70000, 8000, 0, 0},        // nothing faded
  };
  for (const Case& c : cases) {
    std::vector<int16_t> src(static_cast<size_t>(c.frames) * 2);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    const int64_t inEnd = int64_t{c.in} * c.rate / 1000;
    const int64_t outStart = c.frames - int64_t{c.out} * c.rate / 1000;
    std::vector<int16_t> want = src;
    for (int64_t f = 0; f < c.frames; ++f)
      for (int ch = 0; ch < 2; ++ch) {
        int16_t& s = want[static_cast<size_t>(2 * f + ch)];
        // Where the ramps overlap the fade-in wins: with 6000 and 5000 ms, frames 30000 to 47999
        // lie in both.
        if (f < inEnd)
          s = static_cast<int16_t>(int64_t{s} * f / inEnd);
        else if (f >= outStart)
          s = static_cast<int16_t>(int64_t{s} * (c.frames - f) / (c.frames - outStart));
      }
    SampleSpec spec = Spec(c.frames, c.rate);
    // Blocks of 4 bytes hold one frame, so the position must survive between any two frames.
    for (int32_t block : {131072, 65536, 4}) {
      std::vector<int16_t> got = src;
      InitFade(c.in, c.out, &spec);
      FadeInBlocks(got, block);
      EXPECT_EQ(got, want) << c.frames << " frames, " << c.in << "/" << c.out << " ms, block " << block;
    }
  }
}

TEST(Fade, FramesBeyondTheCountEndSilentNotInverted) {
  SampleSpec spec = Spec(10, 1000);
  InitFade(0, 5, &spec);
  std::vector<int16_t> v(2 * 14, 1000);
  FadeInBlocks(v, 56);
  // Frame 9 gets 1000 * (10 - 9) / 5; by the same formula frame 12 would turn negative, -400.
  EXPECT_EQ(v[2 * 9], 200);  // last counted frame: 1/5
  for (int f = 10; f < 14; ++f) EXPECT_EQ(v[2 * f], 0) << f;
}

}  // namespace

}  // namespace fade_test
