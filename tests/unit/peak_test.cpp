// Peak scan and normalisation.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/dsp_readouts.h"
#include "dsp/peak.h"

namespace peak_test {

namespace {

// Norm takes its length in bytes and works in place, so 2 covers b[0] alone. The scale is the one
// the last InitNorm set, so that call has to come first.
int16_t NormOne(int16_t s) {
  int16_t b[2] = {s, 0};
  Norm(b, 2);
  return b[0];
}

TEST(Norm, ExamplesOfTheScale) {
  struct Case {
    // The larger magnitude of min and max is brought to 32767, and results truncate toward zero:
    // with -2000..1000, 1000 * 32767 / 2000 = 16383.5 gives 16383.
    int16_t min, max, in, out;
  } cases[] = {
      {-2000, 1000, -2000, -32767}, {-2000, 1000, 1000, 16383},  {-2000, 1000, -1, -16},
      {-2000, 1000, 1, 16},         {-32768, 100, 32767, 32766}, {-32768, 100, -32768, -32767},
      {-500, 500, 500, 32767},      {-500, 500, -500, -32767},   {-100, 32767, 32767, 32767},
      {-100, 32767, -100, -100},    {-100, 32767, 12345, 12345},
  };
  for (const Case& c : cases) {
    InitNorm(c.min, c.max);
    EXPECT_EQ(NormOne(c.in), c.out) << c.min << ".." << c.max << " of " << c.in;
  }
}

TEST(Norm, EverySampleValueMatchesTheDivisionForManyScales) {
  // The fast division must give '/' exactly, truncation toward zero included.
  std::vector<int16_t> all(65536);
  for (int32_t d :
       {1, 2, 3, 5, 7, 9, 17, 100, 257, 1000, 2000, 4097, 12345, 16384, 16385, 24577, 32766, 32767, 32768}) {
    for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
    // 32768 has no positive int16_t, so for that scale the minimum alone carries it and the
    // maximum is 0.
    InitNorm(static_cast<int16_t>(-d), static_cast<int16_t>(d > 32767 ? 0 : d));
    Norm(all.data(), 65536 * 2);
    for (int i = 0; i < 65536; ++i) {
      const int32_t s = i - 32768;
      // Samples beyond the scale wrap to 16 bits instead of clamping: for d 1 and s 2 the quotient
      // 65534 becomes -2.
      ASSERT_EQ(all[i], static_cast<int16_t>(s * 32767 / d)) << "d " << d << " s " << s;
    }
  }
}

TEST(Norm, SilentMeasurementAndOddCountLeaveSamplesAlone) {
  InitNorm(0, 0);
  int16_t b[4] = {0, 5, -5, 0};
  Norm(b, 8);
  EXPECT_EQ(b[1], 5);
  EXPECT_EQ(b[2], -5);
  InitNorm(-1000, 1000);
  int16_t c[2] = {1000, 1000};
  Norm(c, 3);  // one whole sample, the odd byte is not scaled
  EXPECT_EQ(c[0], 32767);
  EXPECT_EQ(c[1], 1000);
}

TEST(Peak, ScansWidenTheExtremesOverWholeSamplesOnly) {
  SampleSpec spec{};
  const int16_t a[] = {5, -7, 300, 2};
  FindMinMax(a, 8, &spec);
  EXPECT_EQ(spec.Min, -7);
  EXPECT_EQ(spec.Max, 300);
  const int16_t b[] = {-9000, 4, 32767};
  FindMinMax(b, 5, &spec);  // the last sample is incomplete
  EXPECT_EQ(spec.Min, -9000);
  EXPECT_EQ(spec.Max, 300);

  // ScanForNorm widens the extremes InitNorm set, so they start at 0 here; 6 bytes are three
  // samples, which leaves the 9 out.
  InitNorm(0, 0);
  const int16_t c[] = {-32768, 1, 2, 9};
  ScanForNorm(c, 6);
  EXPECT_EQ(NormMinValue(), -32768);
  EXPECT_EQ(NormMaxValue(), 2);
}

}  // namespace

}  // namespace peak_test
