// Narrowing the wide encodings: the sample kernels at their extremes, whole
// frames through WideToStd (layouts, mixdown, in-place blocks) and the
// length-limited reader's count in file bytes.
#include "codecs/wide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "codecs/dither.h"
#include "codecs/stdstream.h"
#include "tests/support/loops_testing.h"
#include "tests/support/testutil.h"

namespace wide_codec_test {

using testutil::Bytes;

namespace {

TEST(WideKernels, IntegersRoundHalvesUpAndClip) {
  struct Case {
    int32_t in;
    int16_t want;
  };
  const Case cases[] = {
      {0, 0},
      {INT32_MAX, 32767},                          // full scale positive
      {static_cast<int32_t>(0x7FFF7FFF), 32767},   // just below the clip
      {static_cast<int32_t>(0x7FFF8000), 32767},   // rounds to 32768: clipped
      {INT32_MIN, -32768},                         // full scale negative
      {static_cast<int32_t>(0x7FFFFF00), 32767},   // 24-bit full scale positive
      {static_cast<int32_t>(0x80000000), -32768},  // 24-bit full scale negative
      {0x00008000, 1},                             // +0.5 LSB: up
      {0x00007FFF, 0},                             // just below +0.5
      {-0x8000, 0},                                // -0.5 LSB: up as well
      {-0x8001, -1},                               // just below -0.5
      {0x00018000, 2},                             // 1.5 LSB
      {-0x18000, -1},                              // -1.5 LSB
      {static_cast<int32_t>(0x80008000), -32767},  // -32767.5 LSB
      {static_cast<int32_t>(0x80007FFF), -32768},
  };
  for (const Case& c : cases) EXPECT_EQ(NarrowInt32(c.in), c.want) << std::hex << c.in;
}

TEST(WideKernels, FloatScalesBy32768RoundsHalvesUpAndClips) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    int16_t want;
  };
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.0, 32767},  // 32768 does not fit
      {-1.0, -32768},
      {32767.0 / 32768, 32767},
      {1.5, 32767},  // beyond full scale
      {-2.0, -32768},
      {1e300, 32767},
      {-1e300, -32768},
      {0.5 / 32768, 1},  // half-way cases round upwards
      {-0.5 / 32768, 0},
      {-1.5 / 32768, -1},
      {32766.5 / 32768, 32767},
      {-32767.5 / 32768, -32767},
      {0.49999 / 32768, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::quiet_NaN(), 0},
      {kInf, 32767},
      {-kInf, -32768},
      {std::numeric_limits<double>::denorm_min(), 0},
      {-std::numeric_limits<double>::denorm_min(), 0},
      {std::numeric_limits<float>::denorm_min(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NarrowFloat(c.in), c.want) << c.in;
}

TEST(WideKernels, G711ExpandsByTheItuCurves) {
  struct Case {
    uint8_t code;
    int16_t alaw, ulaw;
  };
  const Case cases[] = {
      {0x00, -5504, -32124}, {0x80, 5504, 32124},   {0x7F, -848, 0},     {0xFF, 848, 0},     {0x55, -8, -716},
      {0xD5, 8, 716},        {0x2A, -32256, -5372}, {0xAA, 32256, 5372}, {0x5D, -136, -460}, {0xD4, 24, 748},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AlawTo16(c.code), c.alaw) << int{c.code};
    EXPECT_EQ(UlawTo16(c.code), c.ulaw) << int{c.code};
  }
  // Both curves are odd about the sign bit and rise with the magnitude code.
  for (int code = 0; code < 128; ++code) {
    const auto a = static_cast<uint8_t>(code);
    EXPECT_EQ(AlawTo16(a), -AlawTo16(a | 0x80)) << code;
    EXPECT_EQ(UlawTo16(a), -UlawTo16(a | 0x80)) << code;
    if (code > 0) {
      EXPECT_LT(UlawTo16(static_cast<uint8_t>(a | 0x80)), UlawTo16(static_cast<uint8_t>((a - 1) | 0x80))) << code;
      const auto unA = [](int c) { return AlawTo16(static_cast<uint8_t>((c ^ 0x55) | 0x80)); };
      EXPECT_GT(unA(code), unA(code - 1)) << code;
    }
  }
}

// A file of bytes, open for reading at offset 0.
struct MemFile {
  explicit MemFile(const Bytes& b) : f(std::tmpfile()) {
    if (f && !b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    if (f) std::rewind(f);
  }
  ~MemFile() {
    if (f) std::fclose(f);
  }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
  FILE* f;
};

// Every block WideToStd delivers from the file, with a buffer of bufSize
// bytes exactly (so that a sanitizer sees any access past it) and size the
// full block the engine asks for.
std::vector<int16_t> ReadAll(const Bytes& file, const WideCode& w, int32_t bufSize = 96) {
  SampleSpec spec{};
  spec.Wide = w;
  spec.BufSize = bufSize;
  const int32_t size = FullBlock(spec);
  std::vector<int16_t> buf(static_cast<size_t>(bufSize) / 2);
  spec.Buf = buf.data();
  MemFile m(file);
  std::vector<int16_t> out;
  for (int32_t n; (n = WideToStd(m.f, &spec, buf.data(), size, INT64_MAX)) > 0;) {
    EXPECT_EQ(n % 4, 0);
    EXPECT_LE(n, size);
    out.insert(out.end(), buf.begin(), buf.begin() + n / 2);
  }
  return out;
}

TEST(WideToStd, LayoutsGiveTheirStereoStream) {
  struct Case {
    const char* what;
    WideCode w;
    Bytes file;
    std::vector<int16_t> want;  // left, right of each frame
  };
  const Case cases[] = {
      {"24-bit mono gives L = R",
       {WIDE_INT, 3, 24, false, false, 1},
       {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x80, 0x00, 0x00, 0x80, 0xFF, 0xFF},
       {32767, 32767, -32768, -32768, 1, 1, 0, 0}},
      {"24-bit big-endian stereo",
       {WIDE_INT, 3, 24, true, false, 2},
       {0x12, 0x34, 0x80, 0xFF, 0xFF, 0x80},
       {0x1235, 0}},
      {"32-bit stereo",
       {WIDE_INT, 4, 32, false, false, 2},
       {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF},
       {32767, -32768, 1, 0}},
      // The bits below the valid ones do not count, whatever they hold.
      {"12 valid bits in 16", {WIDE_INT, 2, 12, false, false, 1}, {0x0F, 0x00, 0x1F, 0x80}, {0, 0, -32752, -32752}},
      {"8-bit offset-binary", {WIDE_INT, 1, 8, false, true, 2}, {0xFF, 0x00, 0x80, 0x81}, {32512, -32768, 0, 256}},
      {"float big-endian stereo",
       {WIDE_FLOAT, 4, 0, true, false, 2},
       {0x3F, 0x80, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x00, 0x7F, 0xC0, 0x00, 0x00, 0xFF, 0x80, 0x00, 0x00},
       {32767, -16384, 0, -32768}},
      {"double mono",
       {WIDE_FLOAT, 8, 0, false, false, 1},
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3E},  // 2^-17: +0.25 LSB
       {0, 0}},
      {"A-law stereo", {WIDE_ALAW, 1, 0, false, false, 2}, {0xAA, 0xD5}, {32256, 8}},
      {"mu-law mono", {WIDE_ULAW, 1, 0, false, false, 1}, {0x80, 0x00}, {32124, 32124, -32124, -32124}},
      // Channel i of the mix is the mean of the file channels j with j % N == i.
      {"3 channels of 32 bits to 2",
       {WIDE_INT, 4, 32, false, false, 3, 2},
       {0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00,
        0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00},
       {1, -32768, 0, 32767}},
      {"3 full-scale channels to 1",
       {WIDE_INT, 4, 32, false, false, 3, 1},
       {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F,
        0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80},
       {32767, 32767, -32768, -32768}},
      {"4 channels of 16 bits to 1",
       {WIDE_INT, 2, 16, false, false, 4, 1},
       {0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x01, 0x40},  // 16384 x 3, 16385: 16384.25
       {16384, 16384}},
      {"5 channels of 8-bit offset-binary to 2",
       {WIDE_INT, 1, 8, false, true, 5, 2},
       {0xFF, 0x00, 0xFF, 0x00, 0x80},  // L: 127, 127, 0; R: -128, -128 (x 256)
       {21675, -32768}},
      {"a file ending inside a frame completes it with zeros",
       {WIDE_INT, 3, 24, false, false, 2},
       {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x20},
       {16384, -16384, 8192, 0}},
  };
  for (const LoopSet set : kAllLoopSets) {
    const ScopedLoops chosen(set);
    if (!chosen.Available()) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + LoopSetName(set) + " loops");
      EXPECT_EQ(ReadAll(c.file, c.w), c.want);
    }
  }
}

// Blocks filling the buffer, of frames larger and smaller than a standard
// one, narrow front to back without overwriting a frame not yet read.
TEST(WideToStd, FullBlocksNarrowInPlace) {
  struct Case {
    const char* what;
    WideCode w;
    int32_t bufSize;
  };
  const Case cases[] = {
      {"double stereo, 16-byte frames", {WIDE_FLOAT, 8, 0, false, false, 2}, 96},
      {"double stereo, a buffer not a multiple of the frame", {WIDE_FLOAT, 8, 0, false, false, 2}, 100},
      {"24-bit 6 channels to 2", {WIDE_INT, 3, 24, false, false, 6, 2}, 64},
      {"24-bit mono, 3-byte frames", {WIDE_INT, 3, 24, false, false, 1}, 96},
      {"A-law mono, 1-byte frames", {WIDE_ALAW, 1, 0, false, false, 1}, 96},
      {"A-law stereo, 2-byte frames", {WIDE_ALAW, 1, 0, false, false, 2}, 96},
      {"32-bit mono, frames as large as a standard one", {WIDE_INT, 4, 32, false, false, 1}, 96},
      {"24-bit stereo", {WIDE_INT, 3, 24, false, false, 2}, 96},
      {"24-bit stereo, 20 valid bits", {WIDE_INT, 3, 20, false, false, 2}, 100},
      {"32-bit stereo", {WIDE_INT, 4, 32, false, false, 2}, 96},
      {"32-bit mono, 24 valid bits", {WIDE_INT, 4, 24, false, false, 1}, 100},
      {"24-bit big-endian stereo", {WIDE_INT, 3, 24, true, false, 2}, 96},
      {"float mono", {WIDE_FLOAT, 4, 0, false, false, 1}, 96},
      {"float stereo", {WIDE_FLOAT, 4, 0, false, false, 2}, 96},
      {"double mono", {WIDE_FLOAT, 8, 0, false, false, 1}, 100},
      {"16-bit mono, 2-byte frames", {WIDE_INT, 2, 16, false, false, 1}, 96},
      {"32-bit big-endian stereo", {WIDE_INT, 4, 32, true, false, 2}, 96},
      {"double big-endian mono", {WIDE_FLOAT, 8, 0, true, false, 1}, 96},
      // Blocks just long enough for one vector step (of eight frames, or
      // sixteen for 24-bit mono), or not.
      {"24-bit stereo, blocks of 9 frames", {WIDE_INT, 3, 24, false, false, 2}, 54},
      {"24-bit stereo, blocks of 8 frames", {WIDE_INT, 3, 24, false, false, 2}, 48},
      {"24-bit mono, blocks of 18 frames", {WIDE_INT, 3, 24, false, false, 1}, 72},
      {"24-bit mono, blocks of 17 frames", {WIDE_INT, 3, 24, false, false, 1}, 68},
      {"24-bit mono, 16 valid bits", {WIDE_INT, 3, 16, false, false, 1}, 96},
      {"32-bit stereo, blocks of 8 frames", {WIDE_INT, 4, 32, false, false, 2}, 64},
      {"32-bit mono, blocks of 9 frames", {WIDE_INT, 4, 32, false, false, 1}, 36},
      {"float stereo, blocks of 8 frames", {WIDE_FLOAT, 4, 0, false, false, 2}, 64},
      {"float mono, blocks of 9 frames", {WIDE_FLOAT, 4, 0, false, false, 1}, 36},
      // The valid bits end at or just below the carry bit of the narrowing.
      {"24-bit stereo, 16 valid bits", {WIDE_INT, 3, 16, false, false, 2}, 96},
      {"32-bit stereo, 17 valid bits", {WIDE_INT, 4, 17, false, false, 2}, 96},
      {"32-bit mono, 16 valid bits", {WIDE_INT, 4, 16, false, false, 1}, 96},
  };
  for (const LoopSet set : kAllLoopSets) {
    const ScopedLoops chosen(set);
    if (!chosen.Available()) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + LoopSetName(set) + " loops");
      const int32_t frameBytes = c.w.Bytes * c.w.Channels;
      const int frames = 301;  // several blocks and a short last one
      Bytes file(static_cast<size_t>(frames * frameBytes));
      uint32_t x = 7;
      for (uint8_t& b : file) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 23);
      }
      // Full scale both ways and the largest value that rounds past 32767,
      // among the noise.
      if (c.w.Kind == WIDE_INT && !c.w.BigEndian) {
        for (size_t s = 0; s + c.w.Bytes <= file.size(); s += 5u * c.w.Bytes) {
          constexpr uint32_t kValues[3] = {0x7FFFFFFF, 0x80000000, 0x7FFF8000};
          const uint32_t v = kValues[s / (5u * c.w.Bytes) % 3];
          for (int i = 0; i < c.w.Bytes; ++i) file[s + i] = static_cast<uint8_t>(v >> (8 * (4 - c.w.Bytes + i)));
        }
      }
      if (c.w.Kind == WIDE_FLOAT && !c.w.BigEndian) {
        constexpr double kInf = std::numeric_limits<double>::infinity();
        const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                                 kInf,
                                 -kInf,
                                 1.0,
                                 -1.0,
                                 0.5 / 32768,
                                 -0.5 / 32768,
                                 -1.5 / 32768,
                                 32766.5 / 32768,
                                 std::numeric_limits<float>::denorm_min(),
                                 -3.0,
                                 -1e-30,  // a tiny negative value, just below 0
                                 -0.75 / 32768,
                                 32767.4 / 32768,
                                 -32768.6 / 32768};
        size_t k = 0;
        for (size_t s = 0; s + c.w.Bytes <= file.size(); s += 3u * c.w.Bytes, ++k) {
          const double d = values[k % std::size(values)];
          const float f = static_cast<float>(d);
          std::memcpy(file.data() + s, c.w.Bytes == 8 ? static_cast<const void*>(&d) : &f, c.w.Bytes);
        }
      }
      // Each frame alone, in a buffer of its own.
      std::vector<int16_t> want;
      for (int f = 0; f < frames; ++f) {
        const Bytes one(file.begin() + f * frameBytes, file.begin() + (f + 1) * frameBytes);
        const std::vector<int16_t> got = ReadAll(one, c.w, 1024);
        want.insert(want.end(), got.begin(), got.end());
      }
      ASSERT_EQ(want.size(), size_t{2} * frames);
      EXPECT_EQ(ReadAll(file, c.w, c.bufSize), want);
    }
  }
}

// The length-limited reader counts the data in file bytes: the end of the
// data reads like the end of the file, whatever follows it.
TEST(WideToStd, LengthLimitedReadingStopsAtTheDataLength) {
  const Bytes file = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x20, 0x7F, 0x7F, 0x7F, 0x7F};
  struct Case {
    int64_t dataLen;
    std::vector<int16_t> want;
  };
  const Case cases[] = {
      {6, {16384, -16384}},
      {7, {16384, -16384, 0, 0}},  // the 0x00 of the next frame, then zeros
      {9, {16384, -16384, 8192, 0}},
      {12, {16384, -16384, 8192, 32639}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataLen);
    SampleSpec spec{};
    spec.Wide = {WIDE_INT, 3, 24, false, false, 2};
    spec.DataLen = c.dataLen;
    spec.Remain = -1;
    spec.BufSize = 12;  // two frames a block
    std::vector<int16_t> buf(6);
    spec.Buf = buf.data();
    MemFile m(file);
    std::vector<int16_t> got;
    for (int32_t n; (n = LengthLimitedToStd(m.f, &spec, buf.data(), FullBlock(spec))) > 0;)
      got.insert(got.end(), buf.begin(), buf.begin() + n / 2);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(spec.Remain, -1);
  }
}

// Samples of up to 16 valid bits in a wider container lose no bits on the
// way to 16: with the dither on they come out exactly as without it.
TEST(WideToStd, DitherLeavesSixteenValidBitsAlone) {
  Bytes file;
  for (int i = 0; i < 400; ++i) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(20000 * std::sin(i * 0.1)));
    file.insert(file.end(), {0x00, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  }
  const WideCode w{WIDE_INT, 3, 16, false, false, 1};
  SetDither(false);
  const std::vector<int16_t> plain = ReadAll(file, w, 1024);
  SetDither(true);
  RestartDither();
  const std::vector<int16_t> dithered = ReadAll(file, w, 1024);
  SetDither(false);
  EXPECT_EQ(dithered, plain);
}

}  // namespace
}  // namespace wide_codec_test
