// FORTUNE identification, export headers and the sizes written at the end.
#include <gtest/gtest.h>

#include "formats/deltablock.h"
#include "formats/fosm.h"
#include "tests/support/testutil.h"

namespace fosm_test {

using namespace testutil;

namespace {

using namespace FosmHeader;

// Checks how FORTUNE headers are read and written, by building 100-byte headers in memory and
// comparing headers on disk byte for byte. Identification runs FosmTstHead on each built file and
// compares the SampleSpec, the refusal reason and the file position. Export goes through
// FosmWrtHead, then FosmFromStd for the sample data and FosmFinish for the size fields, in that
// order, or through a whole ConvertFile. InCurPos and the refusal reason are global state, so they
// are set anew before each identification.
Bytes FosmHead(const char* sig, uint32_t extra, uint8_t format, uint8_t flags, uint32_t blockLen, uint32_t rate) {
  Bytes b(Size, 0);
  SetText(b, Signature, sig);
  SetBE32(b, ExtraHeadLength, extra);
  SetBE16(b, RateCode, 3);  // the reader does not look at it
  Set8(b, Format, format);
  Set8(b, Flags, flags);
  SetBE32(b, BlockLength, blockLen);
  SetBE32(b, Rate, rate);
  return b;
}

// Puts the bytes together by hand, so that checks of written fields do not lean on the setters
// that build headers. The caller has to make sure that at + 3 lies inside b.
uint32_t BE32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// A result of 1 means accepted, 2 recognised but refused with a reason, and 0 not a FORTUNE file.
// The want field is compared for result 1 alone; the other rows leave it empty.
struct IdentCase {
  const char* what;
  Bytes file;
  int16_t result;
  const char* reason = "";  // of a refusal
  SampleSpec want{};
};

// What identification makes of a FORTUNE file at 22050 Hz in a format.
SampleSpec Fosm(uint16_t fmt, int16_t expFac, int64_t dataPos = Size, int32_t deltaBlock = 0) {
  // ExpFac is the number of 16-bit stereo bytes that one file byte becomes, so 8-bit mono has 4.
  // DeltaBlock counts a block at one byte per sample: a stereo block of 35666 bytes is a 4-byte
  // start frame and 35662 codes, which makes 17832 frames or 35664 samples. The mono block has a
  // 2-byte start value and 17831 codes, hence 17832.
  return {
      .Typ = TYP_FORTUNE, .Fmt = fmt, .Freq = 22050, .DeltaBlock = deltaBlock, .DataPos = dataPos, .ExpFac = expFac};
}

TEST(Fortune, Identification) {
  const char* v1 = "Fortune V01.00";
  const IdentCase cases[] = {
      {.what = "8-bit stereo", .file = FosmHead(v1, 0, 0, 0, 1, 22050), .result = 1, .want = Fosm(0x06, 2)},
      {.what = "8-bit mono", .file = FosmHead(v1, 0, 1, 0, 1, 22050), .result = 1, .want = Fosm(0x04, 4)},
      {.what = "16-bit stereo", .file = FosmHead(v1, 0, 0, 1, 1, 22050), .result = 1, .want = Fosm(0x0F, 1)},
      {.what = "16-bit mono", .file = FosmHead(v1, 0, 1, 1, 1, 22050), .result = 1, .want = Fosm(0x0D, 2)},
      {.what = "Deltapack stereo",
       .file = FosmHead(v1, 0, 2, 1, 35666, 22050),
       .result = 1,
       .want = Fosm(0x16, 2, Size, 35664)},
      {.what = "Deltapack mono",
       .file = FosmHead(v1, 0, 3, 1, 17833, 22050),
       .result = 1,
       .want = Fosm(0x14, 4, Size, 17832)},
      {.what = "µ-law stereo", .file = FosmHead(v1, 0, 4, 1, 1, 22050), .result = 1, .want = Fosm(0x26, 2)},
      {.what = "µ-law mono", .file = FosmHead(v1, 0, 5, 1, 1, 22050), .result = 1, .want = Fosm(0x24, 4)},
      {.what = "other flag bits ignored",
       .file = FosmHead(v1, 0, 1, 0xFE, 1, 22050),
       .result = 1,
       .want = Fosm(0x04, 4)},
      {.what = "extra header of 28 bytes",
       .file = FosmHead(v1, 28, 0, 1, 1, 22050),
       .result = 1,
       .want = Fosm(0x0F, 1, 128)},
      {.what = "version 01 with another minor",
       .file = FosmHead("Fortune V01.07", 0, 0, 1, 1, 22050),
       .result = 1,
       .want = Fosm(0x0F, 1)},
      {.what = "format 2 without the flag",
       .file = FosmHead(v1, 0, 2, 0, 8, 22050),
       .result = 2,
       .reason = "FORTUNE: format 2 without the extended-format flag"},
      {.what = "format 6", .file = FosmHead(v1, 0, 6, 1, 1, 22050), .result = 2, .reason = "FORTUNE: format 6"},
      {.what = "version 02",
       .file = FosmHead("Fortune V02.00", 0, 0, 1, 1, 22050),
       .result = 2,
       .reason = "FORTUNE: version V02"},
      {.what = "no version",
       .file = FosmHead("Fortune", 0, 0, 1, 1, 22050),
       .result = 2,
       .reason = "FORTUNE: no version"},
      {.what = "stereo Deltapack blocks of a start frame only",
       .file = FosmHead(v1, 0, 2, 1, 4, 22050),
       .result = 2,
       .reason = "FORTUNE: Deltapack block length 4"},
      {.what = "odd stereo Deltapack block length",
       .file = FosmHead(v1, 0, 2, 1, 35667, 22050),
       .result = 2,
       .reason = "FORTUNE: Deltapack block length 35667"},
      {.what = "mono Deltapack blocks of a start value only",
       .file = FosmHead(v1, 0, 3, 1, 2, 22050),
       .result = 2,
       .reason = "FORTUNE: Deltapack block length 2"},
      {.what = "rate beyond 2^31 - 1",
       .file = FosmHead(v1, 0, 0, 1, 1, 0xFFFFFFFFu),
       .result = 2,
       .reason = "FORTUNE: sample rate above 2147483647 Hz"},
      {.what = "another signature", .file = FosmHead("Fortuna V01.00", 0, 0, 1, 1, 22050), .result = 0},
      {.what = "shorter than the header", .file = Cut(FosmHead(v1, 0, 0, 1, 1, 22050), Size - 1), .result = 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("t.cit"), c.file);
    FILE* f = std::fopen(dir.file("t.cit").c_str(), "rb");
    SampleSpec spec{};
    // Stale values go in on purpose: the checks below expect both the frame count and InCurPos to
    // be back at 0, for refused and unclaimed files as well as accepted ones.
    spec.Frames = 99;
    InCurPos = 7;
    ClearRefusal();
    int16_t rc = FosmTstHead(f, &spec);
    // The position has to be taken before the file is closed. For an accepted file it must be the
    // first data byte, for example 100 + 28 = 128 with an extra header of 28 bytes.
    const long pos = std::ftell(f);
    std::fclose(f);
    EXPECT_EQ(rc, c.result);
    EXPECT_STREQ(RefusalReason(), c.reason);
    EXPECT_EQ(InCurPos, 0);
    EXPECT_EQ(spec.Frames, 0);
    if (rc != 1) continue;
    ExpectSpec(spec, c.want);
    EXPECT_EQ(pos, c.want.DataPos);
  }
}

// The outBlock field is the size in bytes of a full 16-bit stereo block, from which the Deltapack
// block length follows. 71328 bytes are 17832 frames, giving 4 + 2 * 17831 = 35666 in stereo;
// 131072 bytes are 32768 frames, giving 2 + 32767 = 32769 in mono. The other formats write 1.
struct HeadCase {
  const char* what;
  uint16_t fmt;
  int32_t freq;
  int32_t outBlock;
  uint8_t format, flags;
  uint32_t blockLen;
  uint16_t rateCode;
};

TEST(Fortune, ExportHeader) {
  // The rate code is coarse, as 44100 and 48000 Hz share code 7, while the rate field at offset 84
  // keeps the exact value.
  const HeadCase cases[] = {
      {.what = "16-bit stereo at 44100",
       .fmt = 0x0F,
       .freq = 44100,
       .outBlock = 131072,
       .format = 0,
       .flags = 1,
       .blockLen = 1,
       .rateCode = 7},
      {.what = "16-bit mono",
       .fmt = 0x0D,
       .freq = 44100,
       .outBlock = 131072,
       .format = 1,
       .flags = 1,
       .blockLen = 1,
       .rateCode = 7},
      {.what = "8-bit stereo",
       .fmt = 0x0E,
       .freq = 22050,
       .outBlock = 131072,
       .format = 0,
       .flags = 0,
       .blockLen = 1,
       .rateCode = 5},
      {.what = "8-bit mono",
       .fmt = 0x0C,
       .freq = 11025,
       .outBlock = 131072,
       .format = 1,
       .flags = 0,
       .blockLen = 1,
       .rateCode = 2},
      {.what = "stereo Deltapack after 44100 -> 48000",
       .fmt = 0x16,
       .freq = 48000,
       .outBlock = 71328,
       .format = 2,
       .flags = 1,
       .blockLen = 35666,
       .rateCode = 7},
      {.what = "mono Deltapack",
       .fmt = 0x14,
       .freq = 8000,
       .outBlock = 131072,
       .format = 3,
       .flags = 1,
       .blockLen = 32769,
       .rateCode = 0},
      {.what = "µ-law stereo",
       .fmt = 0x26,
       .freq = 8000,
       .outBlock = 131072,
       .format = 4,
       .flags = 1,
       .blockLen = 1,
       .rateCode = 0},
      {.what = "mono µ-law",
       .fmt = 0x24,
       .freq = 8000,
       .outBlock = 131072,
       .format = 5,
       .flags = 1,
       .blockLen = 1,
       .rateCode = 0},
  };
  TempDir dir;
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec in{}, out{};
    in.OutBlock = c.outBlock;
    in.ExpFac = 1;
    out.Typ = TYP_FORTUNE;
    out.Fmt = c.fmt;
    out.Freq = c.freq;
    FILE* f = std::fopen(dir.file("h.cit").c_str(), "wb");
    EXPECT_EQ(FosmWrtHead(f, &in, &out), 1);
    // Closing hands buffered header bytes to the file before it is read back for the comparison.
    std::fclose(f);
    // Byte by byte, so the field table is checked against the layout too.
    Bytes expect(100, 0);
    const char sig[] = "Fortune V01.00";
    // Copies the 14 characters of the signature without the terminating zero.
    std::copy(sig, sig + 14, expect.begin());
    expect[72] = static_cast<uint8_t>(c.rateCode >> 8);
    expect[73] = static_cast<uint8_t>(c.rateCode);
    expect[74] = c.format;
    expect[75] = c.flags;
    for (int i = 0; i < 4; ++i) {
      // Takes the highest byte first: 35666 is 0x00008B52, so the shifts by 24, 16, 8 and 0 give
      // 00, 00, 8B and 52.
      expect[80 + static_cast<size_t>(i)] = static_cast<uint8_t>(c.blockLen >> (24 - 8 * i));
      expect[84 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(c.freq) >> (24 - 8 * i));
    }
    // Comparing the whole vector also proves that the header is exactly 100 bytes long and that
    // all other bytes, the two size fields included, are zero at this stage.
    EXPECT_EQ(ReadFile(dir.file("h.cit")), expect);
  }
}

// Offset 88 holds the file bytes written, offset 76 them times the import's
// ExpFac; an 8-bit stereo import (ExpFac 2) exported as 16-bit stereo.
TEST(Fortune, SizesAfterTheExport) {
  TempDir dir;
  WriteFile(dir.file("in.wav"), MakeWav(2, 8, 44100, Bytes(500000, 0x90)));
  ASSERT_EQ(ConvertFile(dir.file("in.wav"), dir.file("o.cit"), TYP_FORTUNE, 0x0F), 0);
  Bytes out = ReadFile(dir.file("o.cit"));
  // 500000 bytes of 8-bit stereo are 250000 frames, and each takes 4 bytes in the export. The size
  // is asserted before the offsets below are read.
  ASSERT_EQ(out.size(), 100u + 1000000u);
  EXPECT_EQ(BE32(out, 88), 1000000u);
  EXPECT_EQ(BE32(out, 76), 2000000u);
  EXPECT_EQ(out[75], 1);
  EXPECT_EQ(BE32(out, 84), 44100u);
  // The data: 0x90 as offset-binary is 0x10 above zero, written signed and big-endian.
  EXPECT_EQ(out[100], 0x10);
  EXPECT_EQ(out[101], 0x00);

  // µ-law mono from the same import: one byte per sample, sizes counted in file bytes.
  ASSERT_EQ(ConvertFile(dir.file("in.wav"), dir.file("m.cit"), TYP_FORTUNE, 0x24), 0);
  out = ReadFile(dir.file("m.cit"));
  ASSERT_EQ(out.size(), 100u + 250000u);
  EXPECT_EQ(out[74], 5);
  EXPECT_EQ(out[75], 1);
  EXPECT_EQ(BE32(out, 88), 250000u);
  // The factor is still the import's 2, not the 4 that belongs to the exported mono format: 250000
  // * 2 = 500000.
  EXPECT_EQ(BE32(out, 76), 500000u);
}

TEST(Fortune, FailedWriteLeavesTheSizesAtZero) {
  TempDir dir;
  testutil::WorkBuffer wb;
  SampleSpec in{}, out{};
  in.OutBlock = BUF_SIZE;
  in.ExpFac = 2;
  out.Typ = TYP_FORTUNE;
  out.Freq = 44100;
  // One format each for plain PCM, Deltapack and µ-law, so that a failing write is met in all
  // three kinds of output.
  for (uint16_t fmt : {uint16_t{0x0F}, uint16_t{0x16}, uint16_t{0x24}}) {
    SCOPED_TRACE(fmt);
    out.Fmt = fmt;
    FILE* f = std::fopen(dir.file("f.cit").c_str(), "wb");
    FosmWrtHead(f, &in, &out);
    std::fclose(f);
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without a stdio buffer the write fails inside FosmFromStd. With one, a small block could
    // seem written and the error would show up no earlier than the flush.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(FosmFromStd(full, &out, 4096, wb.buf()), -1);
    std::fclose(full);
    Bytes head = ReadFile(dir.file("f.cit"));
    EXPECT_EQ(BE32(head, 76), 0u);
    EXPECT_EQ(BE32(head, 88), 0u);
  }
}

TEST(Fortune, EmptyDeltapackBlockWritesNothing) {
  TempDir dir;
  testutil::WorkBuffer wb;
  SampleSpec in{}, out{};
  in.OutBlock = BUF_SIZE;
  in.ExpFac = 1;
  out.Typ = TYP_FORTUNE;
  out.Fmt = 0x16;
  out.Freq = 44100;
  FILE* f = std::fopen(dir.file("z.cit").c_str(), "wb+");
  FosmWrtHead(f, &in, &out);
  // Zero bytes of input must not produce a start frame, which would leave a Deltapack block
  // without codes.
  EXPECT_EQ(FosmFromStd(f, &out, 0, wb.buf()), 0);
  EXPECT_EQ(FosmFinish(f, &out), 1);
  // FosmFinish has to leave the file position at the end of the data, here right behind the
  // header.
  EXPECT_EQ(std::ftell(f), 100);
  std::fclose(f);
  Bytes b = ReadFile(dir.file("z.cit"));
  ASSERT_EQ(b.size(), 100u);
  EXPECT_EQ(BE32(b, 88), 0u);
}

}  // namespace

}  // namespace fosm_test
