// Widening into and narrowing from the standard stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codecs/stdstream.h"
#include "tests/support/testutil.h"

namespace stdstream_test {

using testutil::Bytes;

namespace {

// Reads the bytes as a file of format fmt through AllToStd into standard frames.
// stale fills the buffer first, as a previous block would have left it.
std::vector<int16_t> Widen(uint16_t fmt, int16_t expFac, const Bytes& file, int32_t* countOut = nullptr,
                           uint8_t stale = 0) {
  FILE* f = std::tmpfile();
  // An empty vector may hand out a null pointer, so nothing is written for an empty file.
  if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f);
  // A stream opened for update needs a reposition between writing and reading; this also puts
  // AllToStd at the first byte.
  std::rewind(f);
  SampleSpec spec{};
  spec.Fmt = fmt;
  spec.ExpFac = expFac;
  testutil::WorkBuffer wb;
  std::memset(wb.buf(), stale, BUF_SIZE);
  int32_t n = AllToStd(f, &spec, wb.buf(), BUF_SIZE);
  std::fclose(f);
  if (countOut) *countOut = n;
  // n counts bytes of the standard stream, four to a frame. The division rounds a started frame
  // up, so 6 bytes give (6 + 3) / 4 * 2 = 4 samples and the padded sample can be checked as well.
  return std::vector<int16_t>(wb.buf(), wb.buf() + (n + 3) / 4 * 2);
}

// Narrows standard frames into format fmt through AllFromStd; returns the file bytes.
Bytes Narrow(uint16_t fmt, const std::vector<int16_t>& frames) {
  FILE* f = std::tmpfile();
  SampleSpec spec{};
  spec.Fmt = fmt;
  testutil::WorkBuffer wb;
  std::memcpy(wb.buf(), frames.data(), frames.size() * 2);
  // AllFromStd takes the length in bytes, two per sample, and its result is used as the number of
  // bytes to read back.
  int32_t n = AllFromStd(f, &spec, static_cast<int32_t>(frames.size() * 2), wb.buf());
  Bytes out(static_cast<size_t>(n));
  std::rewind(f);
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  return out;
}

// expFac is the number of standard bytes that one file byte becomes: 4 for 8-bit mono, 2 for 8-bit
// stereo or 16-bit mono, 1 for 16-bit stereo.
struct WidenCase {
  const char* what;
  uint16_t fmt;
  int16_t expFac;
  Bytes file;
  std::vector<int16_t> frames;  // left, right, ...
};

// An unsigned 8-bit code has its top bit flipped and becomes the high byte: 0xFF turns into 0x7F,
// which times 256 is 32512. Mono puts the same value left and right.
TEST(StdStream, WidensEveryEncoding) {
  const WidenCase cases[] = {
      {"8-bit unsigned 0x80 0xFF 0x00", 0, 4, {0x80, 0xFF, 0x00}, {0, 0, 32512, 32512, -32768, -32768}},
      {"8-bit signed 0x7F 0x80", FMT_SIGNED, 4, {0x7F, 0x80}, {32512, 32512, -32768, -32768}},
      {"8-bit Motorola bit has no effect", FMT_MOTOROLA, 4, {0x80, 0xFF}, {0, 0, 32512, 32512}},
      {"16-bit Motorola 0x12 0x34",
       FMT_16BIT | FMT_SIGNED | FMT_MOTOROLA | FMT_STEREO,
       1,
       {0x12, 0x34, 0xFF, 0xFE},
       {0x1234, -2}},
      {"16-bit Intel 0x34 0x12", FMT_16BIT | FMT_SIGNED | FMT_STEREO, 1, {0x34, 0x12, 0x00, 0x80}, {0x1234, -32768}},
      {"16-bit unsigned 0x0000 0xFFFF", FMT_16BIT | FMT_STEREO, 1, {0x00, 0x00, 0xFF, 0xFF}, {-32768, 32767}},
      {"16-bit unsigned Motorola", FMT_16BIT | FMT_STEREO | FMT_MOTOROLA, 1, {0x80, 0x01, 0x7F, 0xFF}, {1, -1}},
      {"16-bit mono is left = right", FMT_16BIT | FMT_SIGNED, 2, {0x01, 0x00, 0xFE, 0xFF}, {1, 1, -2, -2}},
      {"8-bit stereo unsigned", FMT_STEREO, 2, {0x81, 0x7F}, {256, -256}},
  };
  for (const WidenCase& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t n = 0;
    std::vector<int16_t> got = Widen(c.fmt, c.expFac, c.file, &n);
    EXPECT_EQ(n, static_cast<int32_t>(c.file.size()) * c.expFac);
    got.resize(c.frames.size());
    EXPECT_EQ(got, c.frames);
  }
}

TEST(StdStream, EmptyReadGivesZero) {
  int32_t n = -1;
  Widen(FMT_16BIT | FMT_SIGNED, 2, {}, &n);
  EXPECT_EQ(n, 0);
}

TEST(StdStream, IncompleteLastFrameIsCountedAndPaddedWithZero) {
  // Zeros complete the last frame, whatever the buffer held before.
  const WidenCase cases[] = {
      {"16-bit stereo, a sample and a half", FMT_16BIT | FMT_SIGNED | FMT_STEREO, 1, {0x01, 0x00, 0x05}, {1, 5}},
      {"16-bit Motorola stereo, a sample and a half (the byte read is the high one)",
       FMT_16BIT | FMT_SIGNED | FMT_STEREO | FMT_MOTOROLA,
       1,
       {0x00, 0x01, 0x05},
       {1, 0x0500}},
      {"8-bit stereo, a left sample alone", FMT_STEREO | FMT_SIGNED, 2, {0x01, 0x02, 0x03}, {256, 512, 768, 0}},
  };
  // With 0xAA in the buffer, a pad byte that was not written shows up; with 0x00 it would pass
  // unnoticed.
  for (const uint8_t stale : {uint8_t{0x00}, uint8_t{0xAA}}) {
    for (const WidenCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (stale ? ", stale buffer" : ""));
      int32_t n = 0;
      const std::vector<int16_t> got = Widen(c.fmt, c.expFac, c.file, &n, stale);
      // The count leaves the padding out: three bytes of 16-bit stereo give 3, though Widen
      // returns the whole frame of 4 bytes.
      EXPECT_EQ(n, static_cast<int32_t>(c.file.size()) * c.expFac);
      EXPECT_EQ(got, c.frames);
    }
  }
}

struct NarrowCase {
  const char* what;
  uint16_t fmt;
  std::vector<int16_t> frames;
  Bytes file;
};

// -3 and 0 average to -1 because the division truncates toward zero. For 8-bit output the low byte
// is dropped without rounding: 255 has the high byte 0, which is 0x80 unsigned.
TEST(StdStream, NarrowsEveryEncoding) {
  const NarrowCase cases[] = {
      {"mono is the truncated average",
       FMT_16BIT | FMT_SIGNED,
       {-3, 0, 3, 0, -32768, -32768, 32767, 32767},
       {0xFF, 0xFF, 0x01, 0x00, 0x00, 0x80, 0xFF, 0x7F}},
      {"8-bit unsigned", FMT_STEREO, {-1, 0, 255, 256}, {0x7F, 0x80, 0x80, 0x81}},
      {"8-bit signed is the high byte", FMT_STEREO | FMT_SIGNED, {-1, 0, 32767, -32768}, {0xFF, 0x00, 0x7F, 0x80}},
      {"8-bit mono unsigned", FMT_MOTOROLA, {-32768, -32768, 32767, 32767}, {0x00, 0xFF}},
      {"16-bit Motorola", FMT_16BIT | FMT_STEREO | FMT_SIGNED | FMT_MOTOROLA, {0x1234, -2}, {0x12, 0x34, 0xFF, 0xFE}},
      {"16-bit unsigned Intel", FMT_16BIT | FMT_STEREO, {-32768, 32767}, {0x00, 0x00, 0xFF, 0xFF}},
  };
  for (const NarrowCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Narrow(c.fmt, c.frames), c.file);
  }
}

TEST(StdStream, EveryPcmCodeRoundTripsItsOwnPrecision) {
  // Writing then reading back any PCM code keeps 16-bit values exactly and
  // 8-bit values to their high byte; mono keeps the average.
  std::vector<int16_t> frames;
  // Left and right are equal so that the mono average is the value itself. The step of 97 is odd,
  // so the low bytes vary too and the loss in the 8-bit formats is exercised.
  for (int v = -32768; v < 32768; v += 97)
    frames.insert(frames.end(), {static_cast<int16_t>(v), static_cast<int16_t>(v)});
  for (uint16_t fmt = 0; fmt < 16; ++fmt) {
    SCOPED_TRACE(fmt);
    int16_t expFac = static_cast<int16_t>(((fmt & FMT_16BIT) ? 1 : 2) * ((fmt & FMT_STEREO) ? 1 : 2));
    std::vector<int16_t> back = Widen(fmt, expFac, Narrow(fmt, frames));
    ASSERT_GE(back.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      // The shift rounds down, so negative values move toward -32768: -1 becomes -256, while 300
      // becomes 256.
      int16_t want = (fmt & FMT_16BIT) ? frames[i] : static_cast<int16_t>((frames[i] >> 8) * 256);
      ASSERT_EQ(back[i], want) << "sample " << i;
    }
  }
}

TEST(StdStream, ShortWriteIsMinusOne) {
  FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "/dev/full is missing";
  // Without a buffer the write reaches the device at once; otherwise the failure could stay hidden
  // until fclose, after AllFromStd has returned.
  std::setvbuf(full, nullptr, _IONBF, 0);
  SampleSpec spec{};
  spec.Fmt = FMT_16BIT | FMT_SIGNED | FMT_STEREO;
  testutil::WorkBuffer wb;
  EXPECT_EQ(AllFromStd(full, &spec, 4096, wb.buf()), -1);
  std::fclose(full);
}

}  // namespace

}  // namespace stdstream_test
