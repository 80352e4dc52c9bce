// FORTUNE identification, export headers and the sizes written at the end.
#include <gtest/gtest.h>

#include "formats/deltablock.h"
#include "formats/fosm.h"
#include "tests/support/testutil.h"

using namespace testutil;

namespace {

Bytes FosmHead(const char* sig, uint32_t extra, uint8_t format, uint8_t flags, uint32_t blockLen, uint32_t rate) {
  Bytes b(100, 0);
  for (size_t i = 0; sig[i] && i < 15; ++i) b[i] = static_cast<uint8_t>(sig[i]);
  auto be32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  be32(62, extra);
  b[72] = 0;
  b[73] = 3;  // a rate code the reader does not look at
  b[74] = format;
  b[75] = flags;
  be32(80, blockLen);
  be32(84, rate);
  return b;
}

uint32_t BE32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

struct IdentCase {
  const char* what;
  Bytes file;
  int16_t rc;
  uint16_t fmt;
  int16_t expFac;
  int64_t dataPos;
  int32_t deltaBlock;
};

TEST(Fortune, Identification) {
  const char* v1 = "Fortune V01.00";
  const IdentCase cases[] = {
      {"8-bit stereo", FosmHead(v1, 0, 0, 0, 1, 22050), 1, 0x06, 2, 100, 0},
      {"8-bit mono", FosmHead(v1, 0, 1, 0, 1, 22050), 1, 0x04, 4, 100, 0},
      {"16-bit stereo", FosmHead(v1, 0, 0, 1, 1, 22050), 1, 0x0F, 1, 100, 0},
      {"16-bit mono", FosmHead(v1, 0, 1, 1, 1, 22050), 1, 0x0D, 2, 100, 0},
      {"Deltapack stereo", FosmHead(v1, 0, 2, 1, 35666, 22050), 1, 0x16, 2, 100, 35664},
      {"Deltapack mono", FosmHead(v1, 0, 3, 1, 17833, 22050), 1, 0x14, 4, 100, 17832},
      {"µ-law stereo", FosmHead(v1, 0, 4, 1, 1, 22050), 1, 0x26, 2, 100, 0},
      {"µ-law mono", FosmHead(v1, 0, 5, 1, 1, 22050), 1, 0x24, 4, 100, 0},
      {"other flag bits ignored", FosmHead(v1, 0, 1, 0xFE, 1, 22050), 1, 0x04, 4, 100, 0},
      {"extra header of 28 bytes", FosmHead(v1, 28, 0, 1, 1, 22050), 1, 0x0F, 1, 128, 0},
      {"version 01 with another minor", FosmHead("Fortune V01.07", 0, 0, 1, 1, 22050), 1, 0x0F, 1, 100, 0},
      {"format 2 without the flag", FosmHead(v1, 0, 2, 0, 8, 22050), 2, 0, 0, 0, 0},
      {"format 6", FosmHead(v1, 0, 6, 1, 1, 22050), 2, 0, 0, 0, 0},
      {"version 02", FosmHead("Fortune V02.00", 0, 0, 1, 1, 22050), 2, 0, 0, 0, 0},
      {"no version", FosmHead("Fortune", 0, 0, 1, 1, 22050), 2, 0, 0, 0, 0},
      {"stereo Deltapack blocks of a start frame only", FosmHead(v1, 0, 2, 1, 4, 22050), 2, 0, 0, 0, 0},
      {"odd stereo Deltapack block length", FosmHead(v1, 0, 2, 1, 35667, 22050), 2, 0, 0, 0, 0},
      {"mono Deltapack blocks of a start value only", FosmHead(v1, 0, 3, 1, 2, 22050), 2, 0, 0, 0, 0},
      {"rate beyond 2^31 - 1", FosmHead(v1, 0, 0, 1, 1, 0xFFFFFFFFu), 2, 0, 0, 0, 0},
      {"another signature", FosmHead("Fortuna V01.00", 0, 0, 1, 1, 22050), 0, 0, 0, 0, 0},
      {"shorter than the header", Cut(FosmHead(v1, 0, 0, 1, 1, 22050), 99), 0, 0, 0, 0, 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("t.cit"), c.file);
    FILE* f = std::fopen(dir.file("t.cit").c_str(), "rb");
    SampleSpec spec{};
    spec.Frames = 99;
    InCurPos = 7;
    int16_t rc = FosmTstHead(f, &spec);
    const long pos = std::ftell(f);
    std::fclose(f);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(InCurPos, 0);
    EXPECT_EQ(spec.Frames, 0);
    if (rc != 1) continue;
    EXPECT_EQ(spec.Typ, TYP_FORTUNE);
    EXPECT_EQ(spec.Fmt, c.fmt);
    EXPECT_EQ(spec.ExpFac, c.expFac);
    EXPECT_EQ(spec.Freq, 22050);
    EXPECT_EQ(spec.DataPos, c.dataPos);
    EXPECT_EQ(pos, c.dataPos);
    EXPECT_EQ(spec.DeltaBlock, c.deltaBlock);
    EXPECT_EQ(spec.DataLen, 0);
  }
}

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
  const HeadCase cases[] = {
      {"16-bit stereo at 44100", 0x0F, 44100, 131072, 0, 1, 1, 7},
      {"16-bit mono", 0x0D, 44100, 131072, 1, 1, 1, 7},
      {"8-bit stereo", 0x0E, 22050, 131072, 0, 0, 1, 5},
      {"8-bit mono", 0x0C, 11025, 131072, 1, 0, 1, 2},
      {"stereo Deltapack after 44100 -> 48000", 0x16, 48000, 71328, 2, 1, 35666, 7},
      {"mono Deltapack", 0x14, 8000, 131072, 3, 1, 32769, 0},
      {"µ-law stereo", 0x26, 8000, 131072, 4, 1, 1, 0},
      {"mono µ-law", 0x24, 8000, 131072, 5, 1, 1, 0},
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
    std::fclose(f);
    Bytes expect(100, 0);
    const char sig[] = "Fortune V01.00";
    std::copy(sig, sig + 14, expect.begin());
    expect[72] = static_cast<uint8_t>(c.rateCode >> 8);
    expect[73] = static_cast<uint8_t>(c.rateCode);
    expect[74] = c.format;
    expect[75] = c.flags;
    for (int i = 0; i < 4; ++i) {
      expect[80 + static_cast<size_t>(i)] = static_cast<uint8_t>(c.blockLen >> (24 - 8 * i));
      expect[84 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(c.freq) >> (24 - 8 * i));
    }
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
  EXPECT_EQ(BE32(out, 76), 500000u);
}

TEST(Fortune, FailedWriteLeavesTheSizesAtZero) {
  TempDir dir;
  WorkBuffer wb;
  SampleSpec in{}, out{};
  in.OutBlock = BUF_SIZE;
  in.ExpFac = 2;
  out.Typ = TYP_FORTUNE;
  out.Freq = 44100;
  for (uint16_t fmt : {uint16_t{0x0F}, uint16_t{0x16}, uint16_t{0x24}}) {
    SCOPED_TRACE(fmt);
    out.Fmt = fmt;
    FILE* f = std::fopen(dir.file("f.cit").c_str(), "wb");
    FosmWrtHead(f, &in, &out);
    std::fclose(f);
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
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
  WorkBuffer wb;
  SampleSpec in{}, out{};
  in.OutBlock = BUF_SIZE;
  in.ExpFac = 1;
  out.Typ = TYP_FORTUNE;
  out.Fmt = 0x16;
  out.Freq = 44100;
  FILE* f = std::fopen(dir.file("z.cit").c_str(), "wb+");
  FosmWrtHead(f, &in, &out);
  EXPECT_EQ(FosmFromStd(f, &out, 0, wb.buf()), 0);
  EXPECT_EQ(FosmFinish(f, &out), 1);
  EXPECT_EQ(std::ftell(f), 100);
  std::fclose(f);
  Bytes b = ReadFile(dir.file("z.cit"));
  ASSERT_EQ(b.size(), 100u);
  EXPECT_EQ(BE32(b, 88), 0u);
}

}  // namespace
