// Sample-rate conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/support/loops_testing.h"
#include "dsp/freqconv.h"
#include "tests/support/dsp_readouts.h"
#include "tests/support/testutil.h"

namespace freqconv_test {

namespace {

struct Row {
  int32_t from, to, in, out, readSize, outBlock, phase;
};
const Row kRows[] = {
    {44100, 22050, 32768, 16384, 131072, 65536, 0},  {44100, 48000, 16384, 17832, 65536, 71328, 1448},
    {8000, 44100, 4096, 22579, 16384, 90316, 2099},  {44100, 8000, 32768, 5944, 131072, 23776, 0},
    {8195, 11025, 16384, 22041, 65536, 88164, 5657},
};

SampleSpec Prepared(int32_t from, int32_t to, testutil::WorkBuffer& wb) {
  SampleSpec spec{};
  spec.Freq = from;
  wb.Attach(&spec);
  InitFreq(to, &spec);
  return spec;
}

std::vector<int16_t> Signal(size_t frames) {
  std::vector<int16_t> v(frames * 2);
  uint32_t x = 12345;
  for (auto& s : v) {
    x = x * 1103515245u + 12345u;
    s = static_cast<int16_t>(x >> 16);
  }
  return v;
}

// The whole pass by its closed form: output j lies at input position
// (j * in + phase) / out, less one frame when raising (the frame before the
// first counts as silence); outputs run while that position's frame is before
// the last one. Holds when every block but the last is full.
std::vector<int16_t> Expected(const std::vector<int16_t>& x, int32_t in, int32_t out, int32_t phase) {
  const int64_t frames = static_cast<int64_t>(x.size() / 2);
  const bool raising = out > in;
  auto at = [&](int64_t f, int ch) -> int64_t { return f < 0 ? 0 : x[static_cast<size_t>(2 * f + ch)]; };
  std::vector<int16_t> y;
  for (int64_t j = 0;; ++j) {
    const int64_t pos = j * in + (raising ? phase : 0);
    const int64_t f = pos / out - (raising ? 1 : 0);
    const int64_t a = pos % out;
    if (f >= frames - 1) break;
    for (int ch = 0; ch < 2; ++ch) y.push_back(static_cast<int16_t>((at(f, ch) * (out - a) + at(f + 1, ch) * a) / out));
  }
  return y;
}

// Runs FreqConv over x in blocks of ReadSize in the work buffer.
std::vector<int16_t> Converted(const std::vector<int16_t>& x, const SampleSpec& spec,
                               std::vector<int32_t>* sizes = nullptr) {
  std::vector<int16_t> y;
  const size_t per = static_cast<size_t>(spec.ReadSize) / 2;
  for (size_t at = 0; at < x.size(); at += per) {
    const size_t n = std::min(per, x.size() - at);
    std::copy(x.begin() + static_cast<ptrdiff_t>(at), x.begin() + static_cast<ptrdiff_t>(at + n), spec.Buf);
    const int32_t got = FreqConv(spec.Buf, static_cast<int32_t>(n * 2));
    if (sizes) sizes->push_back(got);
    y.insert(y.end(), spec.Buf, spec.Buf + got / 2);
  }
  return y;
}

TEST(FreqConv, StepsBlockSizesAndPhaseOfTheTable) {
  for (const Row& r : kRows) {
    testutil::WorkBuffer wb;
    SampleSpec spec = Prepared(r.from, r.to, wb);
    const FreqState st = FreqStateNow();
    EXPECT_EQ(st.FreqInStep, r.in) << r.from << "->" << r.to;
    EXPECT_EQ(st.FreqOutStep, r.out) << r.from << "->" << r.to;
    EXPECT_EQ(spec.ReadSize, r.readSize) << r.from << "->" << r.to;
    EXPECT_EQ(spec.OutBlock, r.outBlock) << r.from << "->" << r.to;
    EXPECT_EQ(st.FreqPhase, r.phase) << r.from << "->" << r.to;
    FinishFreq(&spec);
    EXPECT_EQ(spec.ReadSize, BUF_SIZE);
  }
}

TEST(FreqConv, InPlaceConversionGivesTheClosedFormOverAllBlocks) {
  // The table's rates plus the ratios whose full block fills the buffer
  // exactly (2:1, 4:1), other whole ratios and odd ones, with out steps on
  // both sides of 32768 (the AVX2 loop weights in 16 bits), through both
  // loops FreqConv can run.
  const std::pair<int32_t, int32_t> rates[] = {
      {44100, 22050}, {44100, 48000}, {8000, 44100},  {44100, 8000},   {8195, 11025},  {22050, 44100},
      {11025, 44100}, {48000, 44100}, {44100, 44},    {1000, 3000000}, {48000, 16000}, {44100, 11025},
      {32000, 44100}, {44100, 32000}, {96000, 44100}, {22050, 8000},   {44100, 44099}, {8000, 65000},
      {20000, 44100}, {33075, 44100}, {44100, 33075}, {32000, 48000},  {48000, 32000}};
  for (LoopSet loops : kAllLoopSets) {
    const ScopedLoops chosen(loops);
    if (!chosen.Available()) {
      std::printf("%s loops not available here\n", LoopSetName(loops));
      continue;
    }
    for (auto [from, to] : rates) {
      testutil::WorkBuffer wb;
      SampleSpec spec = Prepared(from, to, wb);
      const FreqState st = FreqStateNow();
      ASSERT_TRUE(st.Active) << from << "->" << to;
      const size_t frames = static_cast<size_t>(spec.ReadSize / 4) * 3 + 777;
      const std::vector<int16_t> x = Signal(frames);
      std::vector<int32_t> sizes;
      const std::vector<int16_t> got = Converted(x, spec, &sizes);
      EXPECT_EQ(got, Expected(x, st.FreqInStep, st.FreqOutStep, st.FreqPhase))
          << from << "->" << to << ", " << LoopSetName(loops) << " loops";
      for (size_t b = 0; b + 1 < sizes.size(); ++b)
        EXPECT_EQ(sizes[b], spec.OutBlock) << from << "->" << to << " block " << b;
    }
  }
}

// Single blocks of every length up to a few vector steps, so that a run
// ends at every place within the AVX2 loop's eight outputs, with both loops.
TEST(FreqConv, ShortBlocksOfEveryLengthGiveTheClosedForm) {
  const std::pair<int32_t, int32_t> rates[] = {{44100, 8000}, {44100, 32000}, {8000, 44100}, {44100, 48000}};
  for (LoopSet loops : kAllLoopSets) {
    const ScopedLoops chosen(loops);
    if (!chosen.Available()) continue;
    for (auto [from, to] : rates) {
      for (size_t frames = 1; frames <= 100; ++frames) {
        testutil::WorkBuffer wb;
        SampleSpec spec = Prepared(from, to, wb);
        const FreqState st = FreqStateNow();
        const std::vector<int16_t> x = Signal(frames);
        ASSERT_EQ(Converted(x, spec), Expected(x, st.FreqInStep, st.FreqOutStep, st.FreqPhase))
            << from << "->" << to << ", " << frames << " frames, " << LoopSetName(loops) << " loops";
      }
    }
  }
}

// An import of wider file frames reads shorter blocks into the same buffer;
// where its input step halves evenly it converts exactly as a 16-bit import
// of the same rates, also when the output block is longer than its read block.
TEST(FreqConv, AShorterReadBlockConvertsAsAFullOne) {
  const struct {
    int32_t from, to;
    uint8_t bytes;  // of one file sample, stereo
  } rows[] = {{22050, 44100, 3}, {22050, 32000, 3}, {44100, 48000, 3}, {44100, 22050, 3},
              {44100, 8000, 3},  {8000, 44100, 8},  {8195, 11025, 3},  {48000, 96000, 8}};
  for (const auto& r : rows) {
    testutil::WorkBuffer full, wide;
    SampleSpec spec = Prepared(r.from, r.to, full);
    const std::vector<int16_t> x = Signal(static_cast<size_t>(BUF_SIZE / 4) * 3 + 777);
    const std::vector<int16_t> want = Converted(x, spec);
    FinishFreq(&spec);

    SampleSpec w{};
    w.Freq = r.from;
    wide.Attach(&w);
    w.Wide = {WIDE_INT, r.bytes, static_cast<uint8_t>(8 * r.bytes), false, false, 2, 0};
    w.ReadSize = w.OutBlock = FullBlock(w);
    InitFreq(r.to, &w);
    EXPECT_LE(w.ReadSize, FullBlock(w)) << r.from << "->" << r.to;
    EXPECT_LE(w.OutBlock, w.BufSize) << r.from << "->" << r.to;
    EXPECT_EQ(Converted(x, w), want) << r.from << "->" << r.to << ", " << int{r.bytes} << "-byte samples";
    FinishFreq(&w);
    EXPECT_EQ(w.ReadSize, FullBlock(w));
  }
}

TEST(FreqConv, HalvingPassesEverySecondFrame) {
  testutil::WorkBuffer wb;
  SampleSpec spec = Prepared(44100, 22050, wb);
  const std::vector<int16_t> x = Signal(32768 * 2 + 11);
  const std::vector<int16_t> y = Converted(x, spec);
  ASSERT_EQ(y.size(), (16384 * 2 + 5) * 2u);
  for (size_t j = 0; j < y.size() / 2; ++j) {
    ASSERT_EQ(y[2 * j], x[4 * j]) << j;
    ASSERT_EQ(y[2 * j + 1], x[4 * j + 1]) << j;
  }
}

TEST(FreqConv, OneFrameLastBlockAndLessThanAFrame) {
  testutil::WorkBuffer wb;
  // Raising: a single frame gives only the carry frames, the rise from the
  // previous block's last frame; less than a frame changes nothing.
  SampleSpec spec = Prepared(44100, 48000, wb);
  spec.Buf[0] = 1000, spec.Buf[1] = -1000;
  EXPECT_EQ(FreqConv(spec.Buf, 4), 4);  // phase 1448 + 16384 reaches 17832 at once
  EXPECT_EQ(spec.Buf[0], 1000 * 1448 / 17832);
  EXPECT_EQ(spec.Buf[1], -1000 * 1448 / 17832);
  EXPECT_EQ(FreqConv(spec.Buf, 3), 0);
  spec.Buf[0] = 0, spec.Buf[1] = 0;
  EXPECT_EQ(FreqConv(spec.Buf, 4), 4);
  EXPECT_EQ(spec.Buf[0], 1000 * (17832 - 1448) / 17832);  // from (1000, -1000), not from the short block

  SampleSpec up = Prepared(8000, 44100, wb);
  EXPECT_EQ(FreqConv(up.Buf, 4), 4 * 5);  // from phase 2099, five steps of 4096 reach 22579

  SampleSpec down = Prepared(44100, 22050, wb);
  EXPECT_EQ(FreqConv(down.Buf, 4), 0);
  (void)spec;
}

TEST(FreqConv, EqualStepsPassEveryFrameAndRefusedRatiosConvertNothing) {
  struct Case {
    int32_t from, to;
  } cases[] = {{44100, 44100}, {0, 22050}, {1, 16384}, {1, 1000000}, {44100, 0}};
  for (const Case& c : cases) {
    testutil::WorkBuffer wb;
    SampleSpec spec = Prepared(c.from, c.to, wb);
    EXPECT_FALSE(FreqStateNow().Active) << c.from << "->" << c.to;
    EXPECT_EQ(spec.OutBlock, spec.ReadSize) << c.from << "->" << c.to;
    const std::vector<int16_t> x = Signal(static_cast<size_t>(spec.ReadSize / 4));
    std::copy(x.begin(), x.end(), spec.Buf);
    ASSERT_EQ(FreqConv(spec.Buf, spec.ReadSize), spec.ReadSize);
    EXPECT_TRUE(std::equal(x.begin(), x.end(), spec.Buf)) << c.from << "->" << c.to;
  }
}

}  // namespace

}  // namespace freqconv_test
