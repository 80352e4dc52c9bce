// Raw data: identification of anything, imports in every offered encoding,
// exports in every offered code.
#include "formats/raw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codecs/mulaw.h"
#include "codecs/stdstream.h"
#include "tests/support/testutil.h"

namespace raw_test {

namespace {

using testutil::Bytes;

// What one read through the Raw reader gave; a file that cannot be reopened leaves it at zero
// bytes and no samples.
struct Import {
  int32_t count = 0;  // standard bytes of the one block read
  std::vector<int16_t> samples;
};

// Reads a raw file described as (fmt, 8000 Hz) in one block, as the engine's reader does.
Import ReadRaw(const Bytes& content, uint16_t fmt) {
  testutil::TempDir dir;
  const std::string path = dir.file("in.raw");
  testutil::WriteFile(path, content);
  SampleSpec spec{};
  EXPECT_EQ(GetInfo(path.c_str(), &spec), RC_OK_IDENT);
  EXPECT_EQ(spec.Typ, TYP_RAW);
  // Identification ends at the Raw default format, so the encoding under test has to be set after
  // GetInfo and before the read.
  testutil::SetRawFormat(&spec, fmt, 8000);
  testutil::WorkBuffer wb;
  wb.Attach(&spec);
  Import got;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return got;
  got.count = CnvFuncs[TYP_RAW]->ToStd(f, &spec, spec.Buf, spec.ReadSize);
  // A second read must find nothing, which shows that the first call took the whole file in one
  // block.
  EXPECT_EQ(CnvFuncs[TYP_RAW]->ToStd(f, &spec, spec.Buf, spec.ReadSize), 0);
  std::fclose(f);
  // count is in bytes and can be odd: 7 bytes of 0x07 round up to 4 samples, so the half-filled
  // last one is kept.
  got.samples.assign(spec.Buf, spec.Buf + (got.count + 1) / 2);
  return got;
}

TEST(Raw, AnyOtherFileIsEightBitMonoSigned) {
  Bytes counting;
  for (int i = 0; i < 256; ++i) counting.push_back(static_cast<uint8_t>(i));
  const Bytes cases[] = {{}, {'h', 'e', 'l', 'l', 'o', '\n'}, counting, Bytes(5000, 0xFF)};
  testutil::TempDir dir;
  for (const Bytes& content : cases) {
    const std::string path = dir.file("any");
    testutil::WriteFile(path, content);
    SampleSpec spec{};
    spec.Frames = 77;
    ASSERT_EQ(GetInfo(path.c_str(), &spec), RC_OK_IDENT) << content.size();
    // ExpFac 4 is the growth to the standard stream: one 8-bit mono byte becomes two channels of
    // two bytes.
    testutil::ExpectSpec(spec, {.Typ = TYP_RAW, .Fmt = FMT_SIGNED, .Freq = 8195, .ExpFac = 4});
  }
}

TEST(Raw, ImportsEveryOfferedEncoding) {
  struct Case {
    uint16_t fmt;
    Bytes content;
    std::vector<int16_t> want;
  };
  // want is the standard stream, 16-bit stereo, so a whole mono sample appears twice. For 0x08,
  // unsigned 8-bit mono, 0xFF is 255 - 128 = 127, times 256 = 32512, while 0x80 is silence.
  const Case cases[] = {
      {0x0C, {0x7F, 0x80}, {32512, 32512, -32768, -32768}},
      {0x08, {0x80, 0xFF, 0x00}, {0, 0, 32512, 32512, -32768, -32768}},
      {0x0A, {0x80, 0x00}, {0, -32768}},
      {0x0E, {0x01, 0xFF}, {256, -256}},
      {0x0D, {0x12, 0x34}, {0x1234, 0x1234}},
      {0x05, {0x34, 0x12}, {0x1234, 0x1234}},
      {0x09, {0x00, 0x00, 0xFF, 0xFF}, {-32768, -32768, 32767, 32767}},
      {0x07, {0x34, 0x12, 0x00, 0x80}, {0x1234, -32768}},
      {0x0F, {0x12, 0x34, 0x80, 0x00}, {0x1234, -32768}},
      {0x03, {0x00, 0x00, 0xFF, 0xFF}, {-32768, 32767}},
      {0x0B, {0x80, 0x01, 0x7F, 0xFF}, {1, -1}},
      {0x24, {0x00, 0x80}, {-32767, -32767, 32767, 32767}},
      {0x26, {0x7F, 0xFE}, {0, 5}},
      // Odd lengths end with the incomplete sample, its missing byte zero.
      {0x05, {0x34, 0x12, 0x78, 0x56, 0x9A}, {0x1234, 0x1234, 0x5678, 0x5678, 0x009A}},
      {0x07, {0x34, 0x12, 0x78, 0x56, 0x01, 0x02, 0x9A}, {0x1234, 0x5678, 0x0201, 0x009A}},
  };
  for (const Case& c : cases) {
    Import got = ReadRaw(c.content, c.fmt);
    // Standard bytes per import byte: doubled for 8 bits and again for mono, so 1 for 16-bit
    // stereo and 4 for 8-bit mono.
    int32_t fac = (c.fmt & FMT_16BIT ? 1 : 2) * (c.fmt & FMT_STEREO ? 1 : 2);
    EXPECT_EQ(got.count, static_cast<int32_t>(c.content.size()) * fac) << "fmt " << c.fmt;
    EXPECT_EQ(got.samples, c.want) << "fmt " << c.fmt;
  }
}

// An odd-length 16-bit import goes all the way through an export unchanged in length.
TEST(Raw, OddLengthImportKeepsItsIncompleteSample) {
  testutil::TempDir dir;
  testutil::WriteFile(dir.file("in.raw"), {0x34, 0x12, 0x78, 0x56, 0x9A});
  // Two whole samples are doubled to 8 bytes, and the lone 0x9A, completed with a zero, is written
  // once, for 10 bytes in all.
  ASSERT_EQ(testutil::ConvertRawFile(dir.file("in.raw"), 0x05, 8000, dir.file("out.raw"), TYP_RAW, 0x07), 0);
  EXPECT_EQ(testutil::ReadFile(dir.file("out.raw")),
            (Bytes{0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 0x78, 0x56, 0x9A, 0x00}));
}

// The expected file bytes of one value in a PCM code.
void Expect(Bytes& b, int32_t v, uint16_t fmt) {
  if (!(fmt & FMT_16BIT)) {
    // The shift rounds down, unlike a division: -3 >> 8 is -1, byte 0xFF, or 127 once offset to
    // unsigned.
    int32_t hi = v >> 8;
    if (!(fmt & FMT_SIGNED)) hi += 128;
    b.push_back(static_cast<uint8_t>(hi));
    return;
  }
  // Unsigned codes move zero to 0x8000, so -32768 is stored as 0 and 32767 as 0xFFFF.
  uint16_t u = static_cast<uint16_t>(fmt & FMT_SIGNED ? v : v + 0x8000);
  if (fmt & FMT_MOTOROLA) {
    b.push_back(static_cast<uint8_t>(u >> 8));
    b.push_back(static_cast<uint8_t>(u));
  } else {
    b.push_back(static_cast<uint8_t>(u));
    b.push_back(static_cast<uint8_t>(u >> 8));
  }
}

// Left and right alternate, so the length must stay even. The pairs include full scale, both signs
// and odd sums, where the mono average has to round.
const std::vector<int16_t> kFrames = {1000, -3, -32768, 32767, 255, 256, -1, 0, -32768, -32768, 3, 0, 32767, 32767};

TEST(Raw, ExportsEveryPcmCode) {
  const uint16_t codes[] = {1, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  testutil::TempDir dir;
  for (uint16_t code : codes) {
    const std::string out = dir.file("out.raw");
    SampleSpec outspec{};
    ASSERT_EQ(testutil::ExportStd(kFrames, 8000, out, TYP_RAW, code, &outspec), 0) << code;
    EXPECT_EQ(outspec.Fmt, code);
    Bytes want;
    for (size_t i = 0; i < kFrames.size(); i += 2) {
      if (code & FMT_STEREO) {
        Expect(want, kFrames[i], code);
        Expect(want, kFrames[i + 1], code);
      } else {
        // The average is taken in int, which holds -32768 + -32768, and truncates toward zero: the
        // pair -1, 0 gives 0, where a shift would give -1 and the 8-bit byte 0xFF.
        Expect(want, (kFrames[i] + kFrames[i + 1]) / 2, code);
      }
    }
    const size_t perFrame = (code & FMT_16BIT ? 2u : 1u) * (code & FMT_STEREO ? 2u : 1u);
    EXPECT_EQ(want.size(), kFrames.size() / 2 * perFrame);
    EXPECT_EQ(testutil::ReadFile(out), want) << "code " << code;
  }
}

TEST(Raw, ExportsMuLawOneBytePerSample) {
  const std::vector<int16_t> frames = {5, -5, 100, -100, 32767, -32768, 0, -1, 1000, 1000, 32766, 32766, 6, 6};
  struct Case {
    uint16_t fmt;
    Bytes want;
  };
  // In mono the pair is averaged before encoding: 5 and -5 give 0, hence 0xFF, though the stereo
  // row has 0xFE and 0x7E.
  const Case cases[] = {
      {0x26, {0xFE, 0x7E, 0xF2, 0x72, 0x80, 0x00, 0xFF, 0x7F, 0xCE, 0xCE, 0x81, 0x81, 0xFE, 0xFE}},
      {0x24, {0xFF, 0xFF, 0xFF, 0xFF, 0xCE, 0x81, 0xFE}},
      // Without FMT_SIGNED the writer adds it rather than offsetting before encoding.
      {0x22, {0xFE, 0x7E, 0xF2, 0x72, 0x80, 0x00, 0xFF, 0x7F, 0xCE, 0xCE, 0x81, 0x81, 0xFE, 0xFE}},
  };
  testutil::TempDir dir;
  for (const Case& c : cases) {
    SampleSpec outspec{};
    ASSERT_EQ(testutil::ExportStd(frames, 8000, dir.file("mu.raw"), TYP_RAW, c.fmt, &outspec), 0);
    EXPECT_EQ(outspec.Fmt, c.fmt | FMT_SIGNED);
    EXPECT_EQ(testutil::ReadFile(dir.file("mu.raw")), c.want) << "fmt " << c.fmt;
  }
}

TEST(Raw, KeptDeltapackBecomesEightBitSigned) {
  struct Case {
    uint16_t fmt;
    uint16_t written;
  };
  // Only the 0x10 bit goes away; the channel choice stays, and the bytes are plain 8-bit PCM.
  const Case cases[] = {{0x16, 0x06}, {0x14, 0x04}};
  testutil::TempDir dir;
  for (const Case& c : cases) {
    SampleSpec outspec{};
    ASSERT_EQ(testutil::ExportStd(kFrames, 8000, dir.file("d.raw"), TYP_RAW, c.fmt, &outspec), 0);
    EXPECT_EQ(outspec.Fmt, c.written);
    Bytes want;
    for (size_t i = 0; i < kFrames.size(); i += 2) {
      if (c.written & FMT_STEREO) {
        Expect(want, kFrames[i], c.written);
        Expect(want, kFrames[i + 1], c.written);
      } else {
        Expect(want, (kFrames[i] + kFrames[i + 1]) / 2, c.written);
      }
    }
    EXPECT_EQ(testutil::ReadFile(dir.file("d.raw")), want) << "fmt " << c.fmt;
  }
}

TEST(Raw, ExportHasNoHeaderOrTrailer) {
  // Both hooks are null for this type, so a caller going through CnvFuncs has to test them before
  // the call.
  EXPECT_EQ(CnvFuncs[TYP_RAW]->WrtHead, nullptr);
  EXPECT_EQ(CnvFuncs[TYP_RAW]->Finish, nullptr);
  EXPECT_EQ(CnvFuncs[TYP_RAW]->ToStd, AllToStd);
  testutil::TempDir dir;
  testutil::WriteFile(dir.file("empty"), {});
  // An import without a single byte still succeeds and leaves an empty export behind.
  ASSERT_EQ(testutil::ConvertRawFile(dir.file("empty"), 0x0F, 8000, dir.file("e.raw"), TYP_RAW, 7), 0);
  EXPECT_TRUE(testutil::FileExists(dir.file("e.raw")));
  EXPECT_TRUE(testutil::ReadFile(dir.file("e.raw")).empty());
}

TEST(Raw, ShortWriteFails) {
  if (!testutil::FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Without a buffer the write reaches the device inside RawFromStd. With one, the 128 bytes could
  // sit in memory and the error would show up only at fclose.
  std::setvbuf(full, nullptr, _IONBF, 0);
  std::vector<int16_t> buf(64, 100);
  SampleSpec outspec{};
  outspec.Fmt = 7;
  EXPECT_EQ(RawFromStd(full, &outspec, 128, buf.data()), -1);
  std::fclose(full);
}

}  // namespace

}  // namespace raw_test
