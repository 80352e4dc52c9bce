// One export end to end: options, analysis and export pass, against values
// computed here from the definitions of the steps.
#include <gtest/gtest.h>

#include <vector>

#include "dsp/freqconv.h"
#include "dsp/lowpass.h"
#include "dsp/peak.h"
#include "tests/support/dsp_readouts.h"
#include "front/modopts.h"
#include "tests/support/testutil.h"

namespace road_test {

using namespace testutil;

namespace {

std::vector<int16_t> Noise(size_t frames, uint32_t seed, int amplitude) {
  std::vector<int16_t> v(frames * 2);
  for (auto& s : v) {
    seed = seed * 1103515245u + 12345u;
    s = static_cast<int16_t>(static_cast<int32_t>((seed >> 8) % (2u * amplitude + 1)) - amplitude);
  }
  return v;
}

class RoadTest : public ::testing::Test {
 protected:
  // Identifies, runs the analysis when the rules ask for it and exports.
  void Export(const std::vector<int16_t>& samples, int32_t rate, const ModRequest& req, int16_t typ, uint16_t fmt) {
    in_ = dir_.file("in.wav");
    out_ = dir_.file("out");
    WriteFile(in_, MakeWav(2, 16, static_cast<uint32_t>(rate), Pcm16LE(samples)));
    spec_ = SampleSpec{};
    ASSERT_EQ(GetInfo(in_.c_str(), &spec_), RC_OK_IDENT);
    wb_.Attach(&spec_);
    SampleSpec outspec{};
    outspec.Typ = typ;
    outspec.Fmt = fmt;
    ModParams last{};
    ASSERT_EQ(MakeModParams(req, spec_, &mod_, &outspec.Freq), 0);
    if (NeedsAnalysis(mod_, spec_, last)) {
      ASSERT_EQ(Scan(in_.c_str(), &spec_, &mod_, nullptr), 0);
    }
    const int16_t rc = Convert(in_.c_str(), &spec_, &mod_, out_.c_str(), &outspec, nullptr);
    CleanUpExport(&spec_, out_, rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(spec_.ReadSize, BUF_SIZE);  // the next pass reads full blocks again
  }
  TempDir dir_;
  testutil::WorkBuffer wb_;
  std::string in_, out_;
  SampleSpec spec_{};
  ModParams mod_{};
};

TEST_F(RoadTest, WaveStereo44100ToAiffMonoSigned8At22050Maximised) {
  const size_t frames = 70001;  // two full blocks and a short odd one
  std::vector<int16_t> x = Noise(frames, 3, 9000);
  x[2 * 5000] = -12000;  // the peak, in the left channel
  ModRequest req;
  req.Norm = true;
  req.FreqCnv = true;
  req.NewFreqText = "22050";
  Export(x, 44100, req, TYP_AIFF, 12);
  EXPECT_EQ(spec_.Frames, static_cast<int64_t>(frames));

  // Normalise by the louder extreme, keep every second frame before the last
  // one, average the channels and keep the high byte.
  int32_t lo = 0, hi = 0;
  for (int16_t s : x) lo = std::min<int32_t>(lo, s), hi = std::max<int32_t>(hi, s);
  const int32_t d = std::max(-lo, hi);
  ASSERT_EQ(d, 12000);
  Bytes data;
  for (size_t f = 0; f + 1 < frames; f += 2) {
    const int32_t l = x[2 * f] * 32767 / d, r = x[2 * f + 1] * 32767 / d;
    data.push_back(static_cast<uint8_t>(((l + r) / 2) >> 8));
  }
  Bytes want;
  AppendStr(want, "FORM");
  AppendBE32(want, static_cast<uint32_t>(data.size() + 46));
  AppendStr(want, "AIFFCOMM");
  AppendBE32(want, 18);
  AppendBE16(want, 1);
  AppendBE32(want, static_cast<uint32_t>(data.size()));
  AppendBE16(want, 8);
  for (uint8_t b : std::initializer_list<uint8_t>{0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}) want.push_back(b);
  AppendStr(want, "SSND");
  AppendBE32(want, static_cast<uint32_t>(data.size() + 8));
  AppendBE32(want, 0);
  AppendBE32(want, 0);
  want.insert(want.end(), data.begin(), data.end());
  EXPECT_EQ(ReadFile(out_), want);
}

// Fade (per frame), the filter by its definition at the rate it runs at,
// normalisation by the peak after the fade, and linear interpolation at the
// positions j * in / out (less one frame when raising).
struct Pipeline {
  int64_t inEnd, outStart, frames;
  std::vector<int16_t> Fade(std::vector<int16_t> v) const {
    for (int64_t f = 0; f < frames; ++f)
      for (int ch = 0; ch < 2; ++ch) {
        int16_t& s = v[static_cast<size_t>(2 * f + ch)];
        if (f < inEnd)
          s = static_cast<int16_t>(int64_t{s} * f / inEnd);
        else if (f >= outStart)
          s = static_cast<int16_t>(int64_t{s} * (frames - f) / (frames - outStart));
      }
    return v;
  }
  static std::vector<int16_t> Filter(const std::vector<int16_t>& v) {
    const int n = TPTapsNow();
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size() / 2; ++i)
      for (int ch = 0; ch < 2; ++ch) {
        int64_t sum = 0;
        for (int j = 0; j <= 2 * n; ++j) {
          const int64_t src = static_cast<int64_t>(i) + j - (2 * n + 1);
          if (src >= 0) sum += int64_t{TPCoefAt(j - n)} * v[static_cast<size_t>(2 * src + ch)];
        }
        out[2 * i + ch] = static_cast<int16_t>(sum / TPCoefSumNow());
      }
    return out;
  }
  static std::vector<int16_t> Resample(const std::vector<int16_t>& x, int64_t in, int64_t out, int64_t phase) {
    const int64_t n = static_cast<int64_t>(x.size() / 2);
    auto at = [&](int64_t f, int ch) -> int64_t { return f < 0 ? 0 : x[static_cast<size_t>(2 * f + ch)]; };
    std::vector<int16_t> y;
    for (int64_t j = 0;; ++j) {
      const int64_t pos = j * in + (out > in ? phase : 0);
      const int64_t f = pos / out - (out > in ? 1 : 0), a = pos % out;
      if (f >= n - 1) break;
      for (int ch = 0; ch < 2; ++ch)
        y.push_back(static_cast<int16_t>((at(f, ch) * (out - a) + at(f + 1, ch) * a) / out));
    }
    return y;
  }
};

TEST_F(RoadTest, AllStepsInTheirOrder) {
  struct Case {
    int32_t from;
    const char* to;
    int16_t lowPass;  // the mode the rules pick
  } cases[] = {{44100, "22050", 1}, {22050, "44100", 2}};
  for (const Case& c : cases) {
    const size_t frames = 40000;
    const std::vector<int16_t> x = Noise(frames, 11, 30000);
    ModRequest req;
    req.Norm = req.Fade = req.FreqCnv = req.LowPass = true;
    req.FadeIn = 50;
    req.FadeOut = 300;
    req.NewFreqText = c.to;
    req.LowPassFreq = 5000;  // not used with a conversion
    Export(x, c.from, req, TYP_WAVE, 7);
    ASSERT_EQ(mod_.LowPass, c.lowPass);

    const Pipeline p{int64_t{50} * c.from / 1000, static_cast<int64_t>(frames) - int64_t{300} * c.from / 1000,
                     static_cast<int64_t>(frames)};
    std::vector<int16_t> v = p.Fade(x);
    int32_t lo = 0, hi = 0;
    for (int16_t s : v) lo = std::min<int32_t>(lo, s), hi = std::max<int32_t>(hi, s);
    EXPECT_EQ(NormMinValue(), lo);
    EXPECT_EQ(NormMaxValue(), hi);
    if (c.lowPass == 1) v = Pipeline::Filter(v);  // the weights Convert prepared
    const int32_t d = std::max(-lo, hi);
    for (int16_t& s : v) s = static_cast<int16_t>(s * 32767 / d);
    const FreqState st = FreqStateNow();
    v = Pipeline::Resample(v, st.FreqInStep, st.FreqOutStep, st.FreqPhase);
    if (c.lowPass == 2) v = Pipeline::Filter(v);

    const Bytes got = ReadFile(out_);
    ASSERT_EQ(got.size(), 44 + v.size() * 2) << c.from;
    EXPECT_EQ(Bytes(got.begin() + 44, got.end()), Pcm16LE(v)) << c.from;
  }
}

}  // namespace

}  // namespace road_test
