// sampleconv's --quality and --dither, measured on what they write: the alias
// a tone above the new Nyquist frequency leaves, the flatness of the pass band,
// the exact length, and the error of a dithered 8-bit export; and the
// band-limited conversion's block cadence, which the Deltapack writers need.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dsp/hqrate.h"
#include "tests/support/testutil.h"

namespace quality_test {

using namespace testutil;

namespace {

// A stereo tone at amplitude (of full scale), with raised-cosine fades in and
// out over fadeFrames, so that no click spreads over the spectrum.
std::vector<int16_t> Tone(double freq, int32_t rate, int32_t frames, double amplitude, int32_t fadeFrames) {
  std::vector<int16_t> s;
  s.reserve(static_cast<size_t>(frames) * 2);
  for (int32_t i = 0; i < frames; ++i) {
    double g = 1.0;
    const int32_t edge = std::min(i, frames - 1 - i);
    if (edge < fadeFrames) g = 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fadeFrames);
    const double v = amplitude * 32767.0 * g * std::sin(2 * std::numbers::pi * freq * i / rate);
    const auto q = static_cast<int16_t>(std::lround(v));
    s.insert(s.end(), {q, q});
  }
  return s;
}

// The left channel of a standard stream.
std::vector<double> Left(const std::vector<int16_t>& stereo, size_t from = 0, size_t to = SIZE_MAX) {
  std::vector<double> l;
  for (size_t i = 2 * from; i + 1 < stereo.size() && i / 2 < to; i += 2) l.push_back(stereo[i]);
  return l;
}

double RmsDbfs(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return 10 * std::log10(sum / static_cast<double>(x.size()) / (32768.0 * 32768.0) + 1e-30);
}

// The amplitude and phase (against sin, in radians) of the component at freq,
// by correlation with a sine and a cosine over x, whose frame 0 is frame
// `first` of the stream.
struct Component {
  double amplitude, phase;
};
Component Fit(const std::vector<double>& x, double freq, int32_t rate, size_t first) {
  double s = 0, c = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 2 * std::numbers::pi * freq * static_cast<double>(first + i) / rate;
    s += x[i] * std::sin(w);
    c += x[i] * std::cos(w);
  }
  return {2 * std::hypot(s, c) / static_cast<double>(x.size()), std::atan2(c, s)};
}

class Quality : public ::testing::Test {
 protected:
  // The samples of out after converting samples at rate with args.
  std::vector<int16_t> Convert(const std::vector<int16_t>& samples, int32_t rate, const std::string& args,
                               const std::string& out = "o.wav") {
    WriteFile(dir_.file("in.wav"), MakeWav(2, 16, static_cast<uint32_t>(rate), Pcm16LE(samples)));
    const std::string cmd = std::string(SAMPLECONV_PATH) + " convert -q -y " + args + " " + Quote(dir_.file("in.wav")) +
                            " " + Quote(dir_.file(out));
    EXPECT_EQ(testutil::Run(cmd), 0) << cmd;
    return DecodeStd(dir_.file(out));
  }
  TempDir dir_;
};

TEST_F(Quality, AToneAboveTheNewNyquistFrequencyLeavesAlmostNoAlias) {
  // 15 kHz at -1 dBFS, one second, faded over 0.1 s, taken to 22.05 kHz:
  // everything left of it is alias.
  const auto tone = Tone(15000, 44100, 44100, std::pow(10.0, -1 / 20.0), 4410);
  struct Case {
    const char* args;
    double atMostDbfs;
  } cases[] = {
      {"-r 22050 --quality high", -91},
      {"-r 22050 --quality very-high", -91},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const double left = RmsDbfs(Left(Convert(tone, 44100, c.args)));
    EXPECT_LE(left, c.atMostDbfs);
    RecordProperty(c.args, std::to_string(left));
  }
  // The interpolation behind its short filter leaves the alias loud: the
  // measure tells the two apart.
  EXPECT_GT(RmsDbfs(Left(Convert(tone, 44100, "-r 22050"))), -40);
}

TEST_F(Quality, ThePassBandIsFlatToNineTenthsOfTheLowerNyquistFrequency) {
  struct Case {
    int32_t from, to;
    const char* quality;
  } cases[] = {
      {44100, 22050, "high"},
      {44100, 48000, "high"},
      {48000, 44100, "very-high"},
      {8000, 44100, "very-high"},
  };
  double worst = 0;
  for (const Case& c : cases) {
    const double nyquist = std::min(c.from, c.to) / 2.0;
    for (double f : {100.0, 0.3 * nyquist, 0.6 * nyquist, 0.9 * nyquist}) {
      SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " " + c.quality + " at " +
                   std::to_string(f) + " Hz");
      const double amplitude = 0.5;
      const auto out = Convert(Tone(f, c.from, c.from, amplitude, 0), c.from,
                               "-r " + std::to_string(c.to) + " --quality " + c.quality);
      // The middle half, away from the ends where the filter meets silence.
      const auto first = static_cast<size_t>(c.to / 4);
      const Component fit = Fit(Left(out, first, static_cast<size_t>(3 * c.to / 4)), f, c.to, first);
      const double gainDb = 20 * std::log10(fit.amplitude / (amplitude * 32767.0));
      EXPECT_NEAR(gainDb, 0.0, 0.1);
      // Where the tone was: the conversion's delay is taken out (a frame
      // would be 0.03 radians at 100 Hz).
      EXPECT_NEAR(fit.phase, 0.0, 0.005);
      worst = std::max(worst, std::abs(gainDb));
    }
  }
  RecordProperty("largest deviation dB", std::to_string(worst));
}

TEST_F(Quality, ACutOffGivenStillFiltersAfterTheConversion) {
  const auto tone = Tone(5000, 44100, 22050, 0.5, 441);
  const double open = RmsDbfs(Left(Convert(tone, 44100, "-r 22050 --quality high")));
  const double filtered = RmsDbfs(Left(Convert(tone, 44100, "-r 22050 --quality high --lowpass 1000")));
  RecordProperty("5 kHz through --lowpass 1000, dB", std::to_string(filtered - open));
  EXPECT_LT(filtered, open - 10);
}

TEST_F(Quality, TheLengthIsTheImportsTimesTheRatioRounded) {
  struct Case {
    int32_t from, to, frames;
  } cases[] = {
      {44100, 48000, 100003}, {48000, 44100, 100003}, {44100, 22050, 100003},
      {8000, 44100, 8001},    {44100, 48000, 1},      {44100, 22050, 3},
  };
  for (const char* quality : {"high", "very-high"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " " + quality);
      const auto out =
          Convert(Tone(440, c.from, c.frames, 0.5, 0), c.from, "-r " + std::to_string(c.to) + " --quality " + quality);
      const int64_t want = std::llround(static_cast<double>(c.frames) * c.to / c.from);
      EXPECT_EQ(static_cast<int64_t>(out.size() / 2), want);
    }
}

TEST_F(Quality, DeltapackExportsReadBackAsTheConversionWrote) {
  // Deltapack readers take every block to be as long as the header says:
  // a short block inside the data would shift all that follows.
  const auto tone = Tone(440, 44100, 150001, 0.5, 0);
  const auto plain = Convert(tone, 44100, "-r 48k --quality high", "plain.wav");
  for (const char* type : {"DVSM", "FORTUNE"}) {
    SCOPED_TRACE(type);
    const auto packed = Convert(tone, 44100, std::string("-r 48k --quality high -e deltapack -t ") + type, "o.pack");
    ASSERT_EQ(packed.size(), plain.size());
    int worst = 0;
    for (size_t i = 0; i < plain.size(); ++i) worst = std::max(worst, std::abs(packed[i] - plain[i]));
    EXPECT_LT(worst, 256);
  }
}

// A quiet sine of two 8-bit steps exported to 8 bits: error against the import,
// in steps, and its correlation with the import.
struct ErrorStats {
  double r, mean;
};
// The correlation of the errors e with the sound x, and their mean.
ErrorStats Correlation(const std::vector<double>& x, const std::vector<double>& e) {
  double sx = 0, se = 0, sxx = 0, see = 0, sxe = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    se += e[i];
    sxx += x[i] * x[i];
    see += e[i] * e[i];
    sxe += x[i] * e[i];
  }
  const double m = static_cast<double>(x.size());
  const double cov = sxe / m - sx / m * se / m;
  const double vx = sxx / m - sx / m * sx / m, ve = see / m - se / m * se / m;
  return {cov / std::sqrt(vx * ve), se / m};
}
ErrorStats ErrorOf(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
  const size_t n = std::min(in.size(), out.size()) / 2;
  std::vector<double> x, e;
  for (size_t i = 0; i < n; ++i) {
    x.push_back(in[2 * i]);
    e.push_back((out[2 * i] - in[2 * i]) / 256.0);
  }
  return Correlation(x, e);
}

TEST_F(Quality, DitherLeavesAnErrorUncorrelatedWithTheSound) {
  const auto in = Tone(441.3, 44100, 44100, 2 * 256 / 32767.0, 0);
  struct Case {
    const char* args;
    const char* out;
    bool dithered;
  } cases[] = {
      {"-b 8", "o.wav", false},
      {"-b 8 --dither", "o.wav", true},
      {"-b 8 -c 1 --dither", "o.wav", true},
      {"-b 8 --dither", "o.aif", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " " + c.out);
    const auto out = Convert(in, 44100, c.args, c.out);
    ASSERT_EQ(out.size(), in.size());
    const ErrorStats e = ErrorOf(in, out);
    RecordProperty(c.args, std::to_string(e.r) + " " + std::to_string(e.mean));
    if (c.dithered) {
      EXPECT_LT(std::abs(e.r), 0.05);
      EXPECT_LT(std::abs(e.mean), 0.1);
    } else {
      // Truncation: the error follows the sound, and floors it.
      EXPECT_GT(std::abs(e.r), 0.3);
      EXPECT_LT(e.mean, -0.4);
    }
    // The same command gives the same bytes.
    const Bytes first = ReadFile(dir_.file(c.out));
    Convert(in, 44100, c.args, c.out);
    EXPECT_EQ(ReadFile(dir_.file(c.out)), first);
  }
}

TEST_F(Quality, DitherOfAWideImportLeavesAnErrorUncorrelatedWithTheSound) {
  // A 24-bit sine of two 16-bit steps, with the bits below them set, to a
  // 16-bit export: the error is measured in 16-bit steps.
  Bytes data;
  std::vector<double> in;
  for (int i = 0; i < 44100; ++i) {
    const double v = 2.0 * 256 * std::sin(2 * std::numbers::pi * 441.3 * i / 44100);
    const auto q = static_cast<int32_t>(std::lround(v));
    in.push_back(q / 256.0);
    for (int ch = 0; ch < 2; ++ch)
      data.insert(data.end(), {static_cast<uint8_t>(q), static_cast<uint8_t>(q >> 8), static_cast<uint8_t>(q >> 16)});
  }
  WriteFile(dir_.file("in24.wav"), MakeWav(2, 24, 44100, data));
  auto run = [&](const std::string& args, const std::string& out) {
    const std::string cmd = std::string(SAMPLECONV_PATH) + " convert -q -y -b 16 " + args + " " +
                            Quote(dir_.file("in24.wav")) + " " + Quote(dir_.file(out));
    EXPECT_EQ(testutil::Run(cmd), 0) << cmd;
    return DecodeStd(dir_.file(out));
  };
  const auto plain = run("", "plain.wav");
  const auto dithered = run("--dither", "dithered.wav");
  ASSERT_EQ(dithered.size(), 2 * in.size());
  std::vector<double> error;
  for (size_t i = 0; i < in.size(); ++i) error.push_back(dithered[2 * i] - in[i]);
  const ErrorStats e = Correlation(in, error);
  EXPECT_LT(std::abs(e.r), 0.05);
  EXPECT_LT(std::abs(e.mean), 0.1);
  EXPECT_NE(dithered, plain);
  // The same command gives the same bytes.
  const Bytes first = ReadFile(dir_.file("dithered.wav"));
  run("--dither", "dithered.wav");
  EXPECT_EQ(ReadFile(dir_.file("dithered.wav")), first);
}

TEST_F(Quality, DitherChangesNothingOfASixteenBitExport) {
  const auto in = Tone(1000, 44100, 4410, 0.3, 0);
  Convert(in, 44100, "", "plain.wav");
  Convert(in, 44100, "--dither", "dithered.wav");
  EXPECT_EQ(ReadFile(dir_.file("dithered.wav")), ReadFile(dir_.file("plain.wav")));
}

// Where no bits are dropped, --dither adds no noise: 8-bit samples that no
// step changes, to an 8-bit export of the same or more channels.
TEST_F(Quality, DitherLeavesSamplesThatLoseNoBitsAlone) {
  Bytes eight;
  for (int i = 0; i < 4000; ++i) eight.push_back(static_cast<uint8_t>(128 + 100 * std::sin(i * 0.05)));
  WriteFile(dir_.file("in8.wav"), MakeWav(1, 8, 22050, eight));
  struct Case {
    const char* in;
    const char* args;
  } cases[] = {{"in8.wav", "-t wav -b 8"}, {"in8.wav", "-t aiff -b 8 -c 2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " " + c.args);
    for (const char* dither : {"", "--dither"}) {
      const std::string cmd = std::string(SAMPLECONV_PATH) + " convert -q -y " + c.args + " " + dither + " " +
                              Quote(dir_.file(c.in)) + " " + Quote(dir_.file(*dither ? "d.out" : "p.out"));
      EXPECT_EQ(testutil::Run(cmd), 0) << cmd;
    }
    EXPECT_EQ(ReadFile(dir_.file("d.out")), ReadFile(dir_.file("p.out")));
  }
}

// Every block the conversion hands on but the last is OutBlock bytes, and
// nothing is lost between them, however the reader cuts the blocks.
TEST(HqRate, EveryBlockButTheLastCarriesOutBlockBytes) {
  ASSERT_EQ(LoadHqRate(), nullptr);
  struct Case {
    int32_t from, to;
    int32_t frames;
  } cases[] = {{44100, 48000, 200001}, {48000, 44100, 200001}, {44100, 8000, 300000}, {8000, 44100, 20001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    WorkBuffer wb;
    SampleSpec spec{};
    spec.Freq = c.from;
    wb.Attach(&spec);
    InitHqRate(c.to, &spec);
    const int32_t outBlock = spec.OutBlock, readSize = spec.ReadSize;
    ASSERT_GT(outBlock, 0);
    ASSERT_LE(outBlock, BUF_SIZE);
    int64_t total = 0;
    int32_t fed = 0;
    bool shortSeen = false;
    auto take = [&](int32_t n) {
      if (n == 0) return;
      EXPECT_FALSE(shortSeen) << "a short block before the last";
      EXPECT_LE(n, outBlock);
      if (n != outBlock) shortSeen = true;
      total += n / 4;
    };
    for (int32_t step = 0; fed < c.frames; ++step) {
      // Full blocks and short ones in turn, as a Deltapack reader gives them.
      int32_t n = std::min(step % 3 == 2 ? readSize / 4 / 3 + 1 : readSize / 4, c.frames - fed);
      for (int32_t i = 0; i < 2 * n; ++i) spec.Buf[i] = static_cast<int16_t>((fed * 2 + i) % 2000 - 1000);
      fed += n;
      const int32_t got = HqRateConv(spec.Buf, n * 4);
      EXPECT_TRUE(got == 0 || got == outBlock) << got;
      take(got);
    }
    for (int32_t got; (got = HqRateDrain(spec.Buf)) > 0;) take(got);
    FinishHqRate(&spec);
    EXPECT_EQ(spec.ReadSize, BUF_SIZE);
    EXPECT_EQ(total, std::llround(static_cast<double>(c.frames) * c.to / c.from));
  }
}

}  // namespace

}  // namespace quality_test
