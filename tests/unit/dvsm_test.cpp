// DVSM identification, export headers and the Deltapack block reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "formats/deltablock.h"
#include "formats/dvsm.h"
#include "tests/support/testutil.h"
#include "tests/unit/dvsm_fosm_support.h"

using namespace testutil;
using namespace dvsmtest;

namespace {

Bytes DvsHead(uint16_t headLen, uint16_t rate, uint8_t packing, uint8_t mode, uint32_t blockLen) {
  Bytes b;
  AppendStr(b, "DVSM");
  b.push_back(0);
  b.push_back(0);
  AppendBE16(b, headLen);
  AppendBE16(b, rate);
  b.push_back(packing);
  b.push_back(mode);
  AppendBE32(b, blockLen);
  return b;
}

// A chunk with its length field as given (normally 6 + data bytes).
Bytes Chunk(const char* id, uint16_t len, const Bytes& data) {
  Bytes b;
  AppendStr(b, id);
  AppendBE16(b, len);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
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
  int32_t freq;
  int64_t dataPos;
  int32_t deltaBlock;
};

TEST(Dvsm, Identification) {
  const Bytes clk1 = Chunk("CLCK", 8, {1, 0});
  const Bytes clk3 = Chunk("CLCK", 8, {3, 0});
  const Bytes clk2 = Chunk("CLCK", 8, {2, 0});
  const Bytes data(8, 0);
  const IdentCase cases[] = {
      {"rate in Hz, clock ignored", Cat({DvsHead(24, 0x5622, 0, 1, 1), clk3, data}), 1, 0x0F, 1, 22050, 24, 0},
      {"rate 257 is in Hz", Cat({DvsHead(16, 257, 0, 1, 1), data}), 1, 0x0F, 1, 257, 16, 0},
      {"code 7 without clock", Cat({DvsHead(16, 7, 0, 1, 1), data}), 1, 0x0F, 1, 49170, 16, 0},
      {"code 7, clock 01 00", Cat({DvsHead(24, 7, 0, 1, 1), clk1, data}), 1, 0x0F, 1, 44100, 24, 0},
      {"code 7, clock 03 00", Cat({DvsHead(24, 7, 0, 1, 1), clk3, data}), 1, 0x0F, 1, 48000, 24, 0},
      {"even clock ends the scan", Cat({DvsHead(32, 7, 0, 1, 1), clk2, clk1, data}), 1, 0x0F, 1, 49170, 32, 0},
      {"code 0, clock 01 00", Cat({DvsHead(24, 0, 0, 1, 1), clk1, data}), 1, 0x0F, 1, 7350, 24, 0},
      {"code 2, clock 03 00", Cat({DvsHead(24, 2, 0, 1, 1), clk3, data}), 1, 0x0F, 1, 12000, 24, 0},
      {"other chunks skipped", Cat({DvsHead(35, 5, 0, 1, 1), Chunk("NAME", 11, Bytes(5, 'x')), clk1, data}),
       1, 0x0F, 1, 22050, 35, 0},
      {"header length 16: no scan", Cat({DvsHead(16, 7, 0, 1, 1), clk1}), 1, 0x0F, 1, 49170, 16, 0},
      {"chunk length below 6 ends the scan", Cat({DvsHead(30, 7, 0, 1, 1), Chunk("NAME", 3, {}), clk1, data}),
       1, 0x0F, 1, 49170, 30, 0},
      {"chunk head past the end of the file", Cat({DvsHead(100, 7, 0, 1, 1), Bytes{'C', 'L', 'C'}}),
       1, 0x0F, 1, 49170, 100, 0},
      {"rate code 8", DvsHead(16, 8, 0, 1, 1), 2, 0, 0, 0, 0, 0},
      {"rate code 256", DvsHead(16, 256, 0, 1, 1), 2, 0, 0, 0, 0, 0},
      {"8-bit stereo", DvsHead(16, 6, 0, 0, 1), 1, 0x06, 2, 32778, 16, 0},
      {"8-bit mono", DvsHead(16, 6, 0, 2, 1), 1, 0x04, 4, 32778, 16, 0},
      {"16-bit mono", DvsHead(16, 6, 0, 3, 1), 1, 0x0D, 2, 32778, 16, 0},
      {"mode 4", DvsHead(16, 6, 0, 4, 1), 2, 0, 0, 0, 0, 0},
      {"packing 1", DvsHead(16, 6, 1, 1, 1), 2, 0, 0, 0, 0, 0},
      {"Deltapack stereo from mode 0", DvsHead(16, 1, 2, 0, 8), 1, 0x16, 2, 9834, 16, 6},
      {"Deltapack stereo from mode 1", DvsHead(16, 1, 2, 1, 65538), 1, 0x16, 2, 9834, 16, 65536},
      {"Deltapack mono from mode 2", DvsHead(16, 1, 2, 2, 3), 1, 0x14, 4, 9834, 16, 2},
      {"Deltapack mono from mode 3", DvsHead(16, 1, 2, 3, 32769), 1, 0x14, 4, 9834, 16, 32768},
      {"stereo blocks of a start frame only", DvsHead(16, 1, 2, 1, 4), 2, 0, 0, 0, 0, 0},
      {"stereo block length 0", DvsHead(16, 1, 2, 1, 0), 2, 0, 0, 0, 0, 0},
      {"odd stereo block length", DvsHead(16, 1, 2, 1, 9), 2, 0, 0, 0, 0, 0},
      {"mono blocks of a start value only", DvsHead(16, 1, 2, 3, 2), 2, 0, 0, 0, 0, 0},
      {"block length beyond 32 bits signed", DvsHead(16, 1, 2, 3, 0x80000000u), 2, 0, 0, 0, 0, 0},
      {"magic without its zero byte", Cat({Bytes{'D', 'V', 'S', 'M', 'X'}, Bytes(11, 0)}), 0, 0, 0, 0, 0, 0},
      {"shorter than the header", Cut(DvsHead(16, 7, 0, 1, 1), 15),
       0, 0, 0, 0, 0, 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("t.dvs"), c.file);
    FILE* f = std::fopen(dir.file("t.dvs").c_str(), "rb");
    SampleSpec spec{};
    spec.Frames = 99;
    InCurPos = 5;
    int16_t rc = DvsTstHead(f, &spec);
    const long pos = std::ftell(f);
    std::fclose(f);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(InCurPos, 0);
    EXPECT_EQ(spec.Frames, 0);
    if (rc != 1) continue;
    EXPECT_EQ(spec.Typ, TYP_DVSM);
    EXPECT_EQ(spec.Fmt, c.fmt);
    EXPECT_EQ(spec.ExpFac, c.expFac);
    EXPECT_EQ(spec.Freq, c.freq);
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
  uint8_t packing, mode;
  uint32_t blockLen;
  uint16_t rateCode;
};

TEST(Dvsm, ExportHeader) {
  const HeadCase cases[] = {
      {"16-bit stereo Deltapack at 44100", 0x16, 44100, 131072, 2, 1, 65538, 7},
      {"mono Deltapack", 0x14, 44100, 131072, 2, 3, 32769, 7},
      {"stereo Deltapack after 44100 -> 48000", 0x16, 48000, 71328, 2, 1, 35666, 7},
      {"11025 Hz", 0x0F, 11025, 131072, 0, 1, 1, 2},
      {"8000 Hz", 0x0F, 8000, 131072, 0, 1, 1, 0},
      {"22050 Hz", 0x0F, 22050, 131072, 0, 1, 1, 5},
      {"8-bit mono", 0x0C, 44100, 131072, 0, 2, 1, 7},
      {"8-bit stereo", 0x0E, 32000, 131072, 0, 0, 1, 6},
      {"16-bit mono", 0x0D, 16000, 131072, 0, 3, 1, 3},
      {"kept µ-law stereo", 0x26, 19000, 131072, 0, 0, 1, 4},
      {"kept µ-law mono", 0x24, 1000, 131072, 0, 2, 1, 0},
      {"far above every code", 0x0F, 200000, 131072, 0, 1, 1, 7},
  };
  TempDir dir;
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec in{}, out{};
    in.OutBlock = c.outBlock;
    out.Typ = TYP_DVSM;
    out.Fmt = c.fmt;
    out.Freq = c.freq;
    FILE* f = std::fopen(dir.file("h.dvs").c_str(), "wb");
    EXPECT_EQ(DvsWrtHead(f, &in, &out), 1);
    std::fclose(f);
    Bytes expect = DvsHead(16, c.rateCode, c.packing, c.mode, c.blockLen);
    EXPECT_EQ(ReadFile(dir.file("h.dvs")), expect);
  }
}

TEST(Dvsm, RateCodeIsTheNearestByRelativeDeviation) {
  // Between two codes the boundary lies where both deviations are equal.
  for (int i = 0; i < 7; ++i) {
    const double a = DvsRates[i], b = DvsRates[i + 1];
    const double boundary = 2 * a * b / (a + b);
    EXPECT_EQ(DvsRateCode(static_cast<int32_t>(boundary) - 2), i);
    EXPECT_EQ(DvsRateCode(static_cast<int32_t>(boundary) + 2), i + 1);
  }
}

// A hand-made stereo file of blocks of 8 bytes: a start frame and two frames
// of codes each, then a block cut inside its start frame.
TEST(Dvsm, StereoBlocksOfEightBytes) {
  const Bytes packed = {0x03, 0xE8, 0xFC, 0x18, 0x05, 0xFF, 0x7F, 0x81,   // (1000, -1000)
                        0x12, 0x34, 0x80, 0x00, 0x09, 0x00, 0x00, 0xFF,   // (0x1234, -32768)
                        0x11, 0x22, 0x33};
  const std::vector<int16_t> expect = {1000, -1000, 1001, -1001, 31212, -31212,
                                       0x1234, -32768, 0x1236, -32768, 0x1236, 32767};
  TempDir dir;
  WriteFile(dir.file("d.dvs"), Cat({DvsHead(16, 7, 2, 1, 8), packed}));
  for (int32_t readSize : {4, 8, 12, 16, 20, 24, 48, 131072}) {
    SCOPED_TRACE(readSize);
    std::string fault;
    EXPECT_EQ(ReadStd(dir.file("d.dvs"), readSize, &fault), expect);
    EXPECT_EQ(fault, "");
  }
}

TEST(Dvsm, PlainSixteenBitIsBigEndian) {
  TempDir dir;
  WriteFile(dir.file("p.dvs"), Cat({DvsHead(16, 7, 0, 3, 1), Bytes{0x12, 0x34, 0xFF, 0xFE}}));
  EXPECT_EQ(ReadStd(dir.file("p.dvs"), BUF_SIZE), (std::vector<int16_t>{0x1234, 0x1234, -2, -2}));
}

// The block reader against the reference decoder, for many block lengths, data
// lengths that end anywhere inside a block, and read sizes that start reads at
// every position inside a block. Counts are whole frames, never above the read
// size, and nothing is lost or duplicated between reads.
TEST(Dvsm, BlockReaderMatchesReferenceAtEveryPosition) {
  TempDir dir;
  for (bool stereo : {true, false}) {
    const std::vector<uint32_t> blockLens =
        stereo ? std::vector<uint32_t>{6, 8, 10, 14, 22, 64, 130} : std::vector<uint32_t>{3, 4, 5, 7, 12, 33, 65};
    for (uint32_t blockLen : blockLens) {
      for (size_t extra : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}}) {
        const Bytes packed = RandomBytes(blockLen * 9 + extra, blockLen * 31 + static_cast<uint32_t>(extra));
        const std::vector<int16_t> expect = DecodeDelta(packed, blockLen, stereo);
        WriteFile(dir.file("r.dvs"), Cat({DvsHead(16, 7, 2, stereo ? 1 : 3, blockLen), packed}));
        for (int32_t readSize = 4; readSize <= 96; readSize += 4) {
          SCOPED_TRACE(::testing::Message() << (stereo ? "stereo" : "mono") << " block " << blockLen << " extra "
                                            << extra << " read " << readSize);
          std::string fault;
          ASSERT_EQ(ReadStd(dir.file("r.dvs"), readSize, &fault), expect);
          ASSERT_EQ(fault, "");
        }
      }
    }
  }
}

TEST(Dvsm, EndOfDataAndNewPassStartAtABlockStart) {
  TempDir dir;
  const Bytes packed = RandomBytes(10 * 3 + 1, 7);  // ends inside a start frame
  WriteFile(dir.file("e.dvs"), Cat({DvsHead(16, 7, 2, 1, 10), packed}));
  SampleSpec spec{};
  ASSERT_EQ(GetInfo(dir.file("e.dvs").c_str(), &spec), RC_OK_IDENT);
  WorkBuffer wb;
  wb.Attach(&spec);
  FILE* f = std::fopen(dir.file("e.dvs").c_str(), "rb");
  fseeko(f, spec.DataPos, SEEK_SET);
  spec.Remain = -1;
  EXPECT_EQ(DvsToStd(f, &spec, spec.Buf, 12), 12);  // a start frame and a frame of codes
  EXPECT_NE(InCurPos, 0);
  EXPECT_EQ(spec.Remain, 0);
  // The next pass: the engine seeks back and sets Remain to -1.
  fseeko(f, spec.DataPos, SEEK_SET);
  spec.Remain = -1;
  const std::vector<int16_t> expect = DecodeDelta(packed, 10, true);
  std::vector<int16_t> got;
  int32_t n;
  while ((n = DvsToStd(f, &spec, spec.Buf, 8)) > 0) got.insert(got.end(), spec.Buf, spec.Buf + n / 2);
  EXPECT_EQ(got, expect);
  EXPECT_EQ(InCurPos, 0);
  std::fclose(f);
}

TEST(Dvsm, EmptyDeltapackBlockWritesNothing) {
  TempDir dir;
  WorkBuffer wb;
  for (uint16_t fmt : {uint16_t{0x16}, uint16_t{0x14}}) {
    FILE* f = std::fopen(dir.file("z.dvs").c_str(), "wb");
    SampleSpec out{};
    out.Typ = TYP_DVSM;
    out.Fmt = fmt;
    EXPECT_EQ(DvsFromStd(f, &out, 0, wb.buf()), 0);
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
  }
}

TEST(Dvsm, ShortWriteFails) {
  FILE* f = std::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  std::setvbuf(f, nullptr, _IONBF, 0);
  WorkBuffer wb;
  for (uint16_t fmt : {uint16_t{0x16}, uint16_t{0x14}, uint16_t{0x0F}}) {
    SampleSpec out{};
    out.Typ = TYP_DVSM;
    out.Fmt = fmt;
    EXPECT_EQ(DvsFromStd(f, &out, 4096, wb.buf()), -1);
  }
  std::fclose(f);
}

}  // namespace
