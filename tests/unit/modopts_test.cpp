// The option rules of an export and the sample information texts.
#include <gtest/gtest.h>

#include <cstring>

#include "front/modopts.h"
#include "front/sampleinfo.h"

namespace modopts_test {

namespace {

// Feeds hand-filled import descriptions and option sets to MakeModParams, NeedsAnalysis and
// GetSampleInfo, and compares the results with tables of expected values. No sample file is
// opened: Import supplies a rate and a length and leaves the other fields zero. The tables run row
// by row on structures made anew inside the loop, so one row cannot influence the next. Values set
// before a call, such as 777 or 123, reveal whether it overwrote a field it should leave alone.
SampleSpec Import(int32_t rate, int64_t frames = 0) {
  SampleSpec s{};
  s.Freq = rate;
  s.Frames = frames;
  return s;
}

TEST(ModOpts, RatesCutOffsAndRefusals) {
  struct Case {
    int32_t importRate;
    bool freqCnv;
    const char* text;
    bool lowPass;
    int32_t userCutoff;
    // 0 accepts the request and 8 refuses it; the zeros after an 8 are fillers that are not
    // compared.
    int16_t rc;
    // The rate taken from the text, after any limit: 44100 with "20" gives 44, a thousandth of the
    // import rate rounded down.
    int32_t newFreq, exportRate;
    // 0 is no filter, 1 filters before the conversion, 2 after it.
    int16_t mode;
    // With a conversion this is half the lower of the two rates, and the user's figure is ignored:
    // 44100 to 22050 with 3000 asked gives 11025.
    int32_t cutoff;
  } cases[] = {
      {44100, false, "", false, 0, 0, 0, 44100, 0, 0},
      {44100, false, "", true, 3000, 0, 0, 44100, 1, 3000},  // the user's cut-off without conversion
      {44100, true, "22050", false, 0, 0, 22050, 22050, 0, 0},
      {44100, true, "22050 Hz", true, 3000, 0, 22050, 22050, 1, 11025},  // before lowering
      {22050, true, "44100", true, 3000, 0, 44100, 44100, 2, 11025},     // after raising
      {44100, true, "44100", true, 3000, 0, 44100, 44100, 1, 22050},     // equal rates: before
      {44100, true, "20", false, 0, 0, 44, 44, 0, 0},                    // at most a thousandfold down
      {44100, true, "44", false, 0, 0, 44, 44, 0, 0},
      {44100, true, "0", false, 0, 8, 0, 0, 0, 0},
      {44100, true, "abc", false, 0, 8, 0, 0, 0, 0},
      {44100, true, "-8000", false, 0, 8, 0, 0, 0, 0},
      {0, true, "8000", false, 0, 8, 0, 0, 0, 0},  // a damaged header's rate
      {0, false, "", true, 3000, 8, 0, 0, 0, 0},
      {1, true, "16383", false, 0, 0, 16383, 16383, 0, 0},
      {1, true, "16384", false, 0, 8, 0, 0, 0, 0},  // the first step would not fit 32 bits
      {1, true, "1", true, 0, 8, 0, 0, 0, 0},       // a derived cut-off of 0
      {44100, false, "", true, 0, 8, 0, 0, 0, 0},
      {44100, true, "99999999999", false, 0, 8, 0, 0, 0, 0},  // held at 2^31 - 1: too high
  };
  for (const Case& c : cases) {
    ModRequest req;
    req.FreqCnv = c.freqCnv;
    req.NewFreqText = c.text;
    req.LowPass = c.lowPass;
    req.LowPassFreq = c.userCutoff;
    ModParams m{};
    m.NewFreq = 777;  // kept when no conversion is asked
    // No row expects a negative rate, so an accepted request that leaves the rate unset fails.
    int32_t rate = -1;
    const int16_t rc = MakeModParams(req, Import(c.importRate), &m, &rate);
    const std::string what = std::to_string(c.importRate) + " -> '" + c.text + "'";
    ASSERT_EQ(rc, c.rc) << what;
    if (rc != 0) continue;
    EXPECT_EQ(rate, c.exportRate) << what;
    EXPECT_EQ(m.FreqCnv, c.freqCnv ? 1 : 0) << what;
    EXPECT_EQ(m.NewFreq, c.freqCnv ? c.newFreq : 777) << what;
    EXPECT_EQ(m.LowPass, c.mode) << what;
    if (c.mode) {
      EXPECT_EQ(m.LowPassFreq, c.cutoff) << what;
    }
  }
}

TEST(ModOpts, WhenAnAnalysisMustComeFirst) {
  struct Opts {
    int16_t norm, fade;
    int32_t in, out;
  };
  // now holds the options being asked for, last those of the previous analysis; frames of 0 stands
  // for a length not yet known.
  struct Case {
    int64_t frames;
    Opts now, last;
    bool needed;
  } cases[] = {
      {0, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
      {0, {0, 1, 10, 10}, {0, 1, 10, 10}, true},   // the fade needs the length
      {500, {0, 1, 10, 10}, {0, 0, 0, 0}, false},  // length known, no normalisation
      {500, {1, 0, 0, 0}, {0, 0, 0, 0}, true},
      {500, {1, 0, 0, 0}, {1, 0, 0, 0}, false},
      {500, {1, 0, 5, 5}, {1, 0, 9, 9}, false},  // lengths of an unchecked fade do not count
      {500, {1, 1, 10, 20}, {1, 1, 10, 20}, false},
      {500, {1, 1, 11, 20}, {1, 1, 10, 20}, true},
      {500, {1, 1, 10, 21}, {1, 1, 10, 20}, true},
      {500, {1, 1, 10, 20}, {1, 0, 10, 20}, true},
  };
  for (const Case& c : cases) {
    ModParams now{}, last{};
    now.Norm = c.now.norm, now.Fade = c.now.fade, now.FadeIn = c.now.in, now.FadeOut = c.now.out;
    last.Norm = c.last.norm, last.Fade = c.last.fade, last.FadeIn = c.last.in, last.FadeOut = c.last.out;
    // last keeps zeros here, so comparing these fields too would wrongly ask for an analysis in
    // the rows that expect false.
    now.LowPass = 1, now.FreqCnv = 1, now.NewFreq = 8000;  // play no part
    EXPECT_EQ(NeedsAnalysis(now, Import(44100, c.frames), last), c.needed)
        << c.frames << " " << c.now.norm << c.now.fade << " " << c.now.in << "/" << c.now.out;
  }
}

TEST(ModOpts, UncheckedFadeKeepsItsLengths) {
  ModParams m{};
  m.FadeIn = 123;
  m.FadeOut = 456;
  ModRequest req;
  // Differs from the 123 already stored, so copying the request's length without a checked fade
  // would show.
  req.FadeIn = 1;
  int32_t rate;
  ASSERT_EQ(MakeModParams(req, Import(8000), &m, &rate), 0);
  EXPECT_EQ(m.Fade, 0);
  EXPECT_EQ(m.FadeIn, 123);
  EXPECT_EQ(m.FadeOut, 456);
}

TEST(SampleInfo, TextsAndFigures) {
  struct Case {
    int64_t frames;
    int32_t rate;
    // The peak is the larger magnitude of min and max: -16384 against 100 gives 16384 / 32768 =
    // 50%, and 10 * log10(0.5) gives -3.0dB.
    int16_t expFac, min, max;
    // Whole units of 1024 bytes, rounded down. Without a wide code a frame counts 4 bytes, divided
    // by expFac: 88200 * 4 / 2 / 1024 gives 172. With one, sample bytes times channels count and
    // expFac does not: 441000 * 3 * 2 / 1024 gives 2583.
    int64_t kb;
    // Minutes are not carried into hours, so 172800000 frames at 48000 read 60:00.00; a rate of 0
    // gives dashes instead of a division.
    const char* duration;
    const char* peak;
    WideCode wide{};  // the size is the file's, of its own frames
  } cases[] = {
      {441000, 44100, 1, -16384, 100, 1722, "00:10.00", "-3.0dB ( 50.0%)"},
      {172800000, 48000, 1, -5, 32767, 675000, "60:00.00", "-0.0dB (100.0%)"},
      {88200, 44100, 2, -32768, 0, 172, "00:02.00", " 0.0dB (100.0%)"},
      {12345, 8000, 4, 0, 0, 12, "00:01.54", SILENT_PEAK_TEXT},
      {100, 0, 0, -1, 1, 0, "--:--.--", "-45.2dB (  0.0%)"},
      {441000, 44100, 1, -16384, 100, 2583, "00:10.00", "-3.0dB ( 50.0%)", {WIDE_INT, 3, 24, false, false, 2}},
      {441000, 44100, 2, -16384, 100, 430, "00:10.00", "-3.0dB ( 50.0%)", {WIDE_ALAW, 1, 0, false, false, 1}},
      {441000, 44100, 1, -16384, 100, 6890, "00:10.00", "-3.0dB ( 50.0%)", {WIDE_FLOAT, 8, 0, false, false, 2}},
      {441000, 44100, 1, -16384, 100, 10335, "00:10.00", "-3.0dB ( 50.0%)", {WIDE_INT, 4, 32, false, false, 6, 2}},
  };
  for (const Case& c : cases) {
    SampleSpec s{};
    s.Frames = c.frames, s.Freq = c.rate, s.ExpFac = c.expFac, s.Min = c.min, s.Max = c.max, s.Wide = c.wide;
    SampleInfo info;
    GetSampleInfo(s, &info);
    EXPECT_EQ(info.SizeKB, c.kb) << c.frames;
    EXPECT_STREQ(info.Duration, c.duration) << c.frames;
    EXPECT_STREQ(info.PeakText, c.peak) << c.frames;
  }
}

}  // namespace

}  // namespace modopts_test
