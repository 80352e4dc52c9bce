// DVSM and FORTUNE through the whole engine: every encoding each type holds,
// exported from WAVE and read back; Deltapack files read back exactly as
// their blocks decode; passes that start again after a stopped one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "codecs/mulaw.h"
#include "tests/support/testutil.h"
#include "tests/unit/dvsm_fosm_support.h"

namespace dvsm_fosm_roundtrip_test {

using namespace testutil;
using namespace dvsmtest;

namespace {

constexpr size_t kFrames = 70000;  // two full blocks and a short one
constexpr size_t kSmooth = 60000;  // sine waves first, full-scale noise after

std::vector<int16_t> Source() {
  std::vector<int16_t> s;
  std::mt19937 gen(11);
  for (size_t i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    if (i < kSmooth) {
      s.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * t)));
      s.push_back(static_cast<int16_t>(9000 * std::sin(2 * M_PI * 1000 * t + 1)));
    } else {
      s.push_back(static_cast<int16_t>(gen()));
      s.push_back(static_cast<int16_t>(gen()));
    }
  }
  return s;
}

uint32_t BE32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// What a lossless PCM path makes of the source in fmt.
std::vector<int16_t> PcmExpected(const std::vector<int16_t>& src, uint16_t fmt) {
  std::vector<int16_t> e;
  for (size_t i = 0; i < src.size(); i += 2) {
    int32_t l = src[i], r = src[i + 1];
    if (!(fmt & FMT_STEREO)) l = r = (l + r) / 2;
    if (!(fmt & FMT_16BIT)) {
      l = (l >> 8) * 256;
      r = (r >> 8) * 256;
    }
    e.push_back(static_cast<int16_t>(l));
    e.push_back(static_cast<int16_t>(r));
  }
  return e;
}

struct Case {
  int16_t typ;
  uint16_t fmt;
};

TEST(DvsmFortuneRoundTrip, EveryEncoding) {
  const Case cases[] = {
      {TYP_DVSM, 0x0C},    {TYP_DVSM, 0x0D},    {TYP_DVSM, 0x0E},    {TYP_DVSM, 0x0F},    {TYP_DVSM, 0x14},
      {TYP_DVSM, 0x16},    {TYP_FORTUNE, 0x0C}, {TYP_FORTUNE, 0x0D}, {TYP_FORTUNE, 0x0E}, {TYP_FORTUNE, 0x0F},
      {TYP_FORTUNE, 0x14}, {TYP_FORTUNE, 0x16}, {TYP_FORTUNE, 0x24}, {TYP_FORTUNE, 0x26},
  };
  TempDir dir;
  const std::vector<int16_t> src = Source();
  WriteFile(dir.file("src.wav"), MakeWav(2, 16, 44100, Pcm16LE(src)));
  SetMu();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << CnvFuncs[c.typ]->Name << " format 0x" << std::hex << c.fmt);
    const std::string mid = dir.file("mid");
    ASSERT_EQ(ConvertFile(dir.file("src.wav"), mid, c.typ, c.fmt), 0);
    SampleSpec spec{};
    ASSERT_EQ(GetInfo(mid.c_str(), &spec), RC_OK_IDENT);
    EXPECT_EQ(spec.Typ, c.typ);
    EXPECT_EQ(spec.Freq, c.typ == TYP_DVSM ? 49170 : 44100);
    ASSERT_EQ(ConvertFile(mid, dir.file("back.wav"), TYP_WAVE, 0x07), 0);
    const std::vector<int16_t> got = WavSamples(dir.file("back.wav"));
    ASSERT_EQ(got.size(), src.size());

    const Bytes file = ReadFile(mid);
    const size_t head = c.typ == TYP_DVSM ? 16 : 100;
    const Bytes data(file.begin() + static_cast<long>(head), file.end());
    const bool stereo = (c.fmt & FMT_STEREO) != 0;
    std::vector<int16_t> expect;
    if (c.fmt & FMT_DELTA) {
      const uint32_t blockLen = BE32(file, c.typ == TYP_DVSM ? 12 : 80);
      EXPECT_EQ(blockLen, stereo ? 65538u : 32769u);
      // Full blocks of 131072 standard bytes, then the rest of the source.
      const size_t lastStd = kFrames * 4 - 2 * BUF_SIZE;
      EXPECT_EQ(data.size(), 2 * blockLen + (stereo ? lastStd / 2 + 2 : lastStd / 4 + 1));
      expect = DecodeDelta(data, blockLen, stereo);
    } else if (c.fmt & FMT_MULAW) {
      ASSERT_EQ(data.size(), kFrames * (stereo ? 2 : 1));
      for (size_t i = 0; i < data.size(); ++i) {
        expect.push_back(MuTab[data[i]]);
        if (!stereo) expect.push_back(MuTab[data[i]]);
      }
    } else {
      expect = PcmExpected(src, c.fmt);
    }
    EXPECT_EQ(got, expect);

    // Lossy encodings stay near the source where it is smooth.
    if (c.fmt & (FMT_DELTA | FMT_MULAW)) {
      const std::vector<int16_t> ref = PcmExpected(src, c.fmt | FMT_16BIT);
      int worst = 0;
      for (size_t i = 0; i < 2 * kSmooth; ++i) worst = std::max(worst, std::abs(got[i] - ref[i]));
      EXPECT_LT(worst, (c.fmt & FMT_DELTA) ? 100 : 700);
    }
  }
}

int16_t StopAtOnce(void*, int32_t) { return 1; }

// A pass stopped inside a packed block, then a full pass over the same
// identified import, gives what a full pass alone gives.
TEST(DvsmFortuneRoundTrip, PassAfterAStoppedOneStartsAtABlock) {
  TempDir dir;
  const uint32_t blockLen = 2002;  // a first read of 131072 bytes ends inside a block
  const Bytes packed = RandomBytes(300001, 5);
  Bytes dvs = {'D', 'V', 'S', 'M', 0, 0, 0, 16, 0, 7, 2, 1};
  AppendBE32(dvs, blockLen);
  Bytes cit(100, 0);
  const char sig[] = "Fortune V01.00";
  std::copy(sig, sig + 14, cit.begin());
  cit[74] = 2;
  cit[75] = 1;
  cit[80] = blockLen >> 24;
  cit[81] = (blockLen >> 16) & 0xFF;
  cit[82] = (blockLen >> 8) & 0xFF;
  cit[83] = blockLen & 0xFF;
  cit[86] = 0xAC;
  cit[87] = 0x44;
  for (const Bytes* header : {&dvs, &cit}) {
    Bytes file = *header;
    file.insert(file.end(), packed.begin(), packed.end());
    const std::string in = dir.file("in");
    WriteFile(in, file);
    const std::vector<int16_t> expect = DecodeDelta(packed, blockLen, true);

    SampleSpec spec{}, out{};
    ASSERT_EQ(GetInfo(in.c_str(), &spec), RC_OK_IDENT);
    testutil::WorkBuffer wb;
    wb.Attach(&spec);
    out.Typ = TYP_WAVE;
    out.Fmt = 0x07;
    out.Freq = spec.Freq;
    ModParams none{};
    const std::string o = dir.file("o.wav");
    int16_t rc = Convert(in.c_str(), &spec, &none, o.c_str(), &out, StopAtOnce);
    CleanUpExport(&spec, o, rc);
    ASSERT_EQ(rc, RC_EXPORT_CANCELLED);
    ModParams scanOnly{};
    rc = Scan(in.c_str(), &spec, &scanOnly, StopAtOnce);
    CleanUp(&spec, rc);
    ASSERT_EQ(rc, RC_SCAN_CANCELLED);

    rc = Convert(in.c_str(), &spec, &none, o.c_str(), &out, nullptr);
    CleanUpExport(&spec, o, rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(WavSamples(o), expect);
  }
}

// The block length of a packed export follows the rate conversion: every
// full block carries OutBlock standard bytes.
TEST(DvsmFortuneRoundTrip, DeltapackAfterRateConversion) {
  TempDir dir;
  const std::vector<int16_t> src = Source();
  WriteFile(dir.file("src.wav"), MakeWav(2, 16, 44100, Pcm16LE(src)));
  ModParams mp{};
  mp.FreqCnv = 1;
  mp.NewFreq = 48000;
  for (int16_t typ : {TYP_DVSM, TYP_FORTUNE}) {
    SCOPED_TRACE(CnvFuncs[typ]->Name);
    const std::string mid = dir.file("mid");
    ASSERT_EQ(ConvertFile(dir.file("src.wav"), mid, typ, 0x16, &mp, 48000), 0);
    const Bytes file = ReadFile(mid);
    const size_t head = typ == TYP_DVSM ? 16 : 100;
    const uint32_t blockLen = BE32(file, typ == TYP_DVSM ? 12 : 80);
    EXPECT_EQ(blockLen, 35666u);
    const Bytes data(file.begin() + static_cast<long>(head), file.end());
    // 70000 frames read in blocks of 16384: four full blocks of 17832 output frames.
    EXPECT_GT(data.size(), 4u * blockLen);
    EXPECT_LT(data.size(), 5u * blockLen);
    ASSERT_EQ(ConvertFile(mid, dir.file("back.wav"), TYP_WAVE, 0x07), 0);
    EXPECT_EQ(WavSamples(dir.file("back.wav")), DecodeDelta(data, blockLen, true));
  }
}

// Halving the rate of 32769 frames: the last block of one frame converts to
// no frame at all, and no block is written for it.
TEST(DvsmFortuneRoundTrip, EmptyLastBlockAfterRateConversion) {
  TempDir dir;
  std::vector<int16_t> src(2 * 32769, 1234);
  WriteFile(dir.file("src.wav"), MakeWav(2, 16, 44100, Pcm16LE(src)));
  ModParams mp{};
  mp.FreqCnv = 1;
  mp.NewFreq = 22050;
  for (int16_t typ : {TYP_DVSM, TYP_FORTUNE}) {
    SCOPED_TRACE(CnvFuncs[typ]->Name);
    const std::string mid = dir.file("mid");
    ASSERT_EQ(ConvertFile(dir.file("src.wav"), mid, typ, 0x16, &mp, 22050), 0);
    const Bytes file = ReadFile(mid);
    const size_t head = typ == TYP_DVSM ? 16 : 100;
    EXPECT_EQ(BE32(file, typ == TYP_DVSM ? 12 : 80), 32770u);
    EXPECT_EQ(file.size(), head + 32770u);
    if (typ == TYP_FORTUNE) {
      EXPECT_EQ(BE32(file, 88), 32770u);
    }
  }
}

}  // namespace

}  // namespace dvsm_fosm_roundtrip_test
