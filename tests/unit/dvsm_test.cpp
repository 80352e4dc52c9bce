// DVSM identification, export headers and the Deltapack block reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "formats/deltablock.h"
#include "formats/dvsm.h"
#include "tests/support/testutil.h"
#include "tests/unit/dvsm_fosm_support.h"

namespace dvsm_test {

using namespace testutil;
using namespace dvsmtest;

namespace {

using namespace DvsHeader;

// Writes each field exactly as given, so a case can build headers that identification must refuse.
// headLen counts the header and its chunks: 24 is the 16 header bytes plus one clock chunk of 8.
Bytes DvsHead(uint16_t headLen, uint16_t rate, uint8_t packing, uint8_t mode, uint32_t blockLen) {
  Bytes b;
  SetText(b, Magic, "DVSM");
  Set8(b, Terminator, 0);
  SetBE16(b, HeadLength, headLen);
  SetBE16(b, Rate, rate);
  Set8(b, Packing, packing);
  Set8(b, SampleMode, mode);
  SetBE32(b, BlockLength, blockLen);
  return b;
}

// A chunk with its length field as given (normally 6 + data bytes).
Bytes Chunk(const char* id, uint16_t len, const Bytes& data) {
  // The length goes in unchecked, so a case can store one that does not fit the data:
  // Chunk("NAME", 3, {}) is 6 bytes long but claims 3.
  Bytes b;
  SetText(b, ChunkId, id);
  SetBE16(b, ChunkLength, len);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// Takes a copy, so the caller's bytes stay whole.
Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// result is what DvsTstHead returns: 0 for a file that is not DVSM, 1 for an accepted one, 2 for a
// refusal with a reason. want is compared only when result is 1.
struct IdentCase {
  const char* what;
  Bytes file;
  int16_t result;
  // The empty default is checked as well: results 0 and 1 must leave no reason behind.
  const char* reason = "";  // of a refusal
  SampleSpec want{};
};

// What identification makes of a DVSM file in a format.
SampleSpec Dvs(uint16_t fmt, int16_t expFac, int32_t freq, int64_t dataPos = Size, int32_t deltaBlock = 0) {
  // expFac is the number of standard bytes (4 per frame) made from one stored byte: 1 for 16-bit
  // stereo, 2 for 8-bit stereo, 4 for 8-bit mono. deltaBlock counts one byte per sample, so it is
  // the stored block length less the extra byte of each 16-bit start value: 65538 gives 65536 in
  // stereo, 32769 gives 32768 in mono.
  return {.Typ = TYP_DVSM, .Fmt = fmt, .Freq = freq, .DeltaBlock = deltaBlock, .DataPos = dataPos, .ExpFac = expFac};
}

// Calls DvsTstHead directly on an open file, without GetInfo, so the result code, the refusal text
// and the file position can each be checked.
TEST(Dvsm, Identification) {
  // The first data byte picks the clock that the rate code divides. Under clock 1, code 7 gives
  // 44100 and code 0 gives 44100 / 6 = 7350; under clock 3, code 7 gives 48000 and code 2 gives
  // 48000 / 4 = 12000. With clock 2 the rate stays at 49170, even when clk1 follows.
  const Bytes clk1 = Chunk("CLCK", 8, {1, 0});
  const Bytes clk3 = Chunk("CLCK", 8, {3, 0});
  const Bytes clk2 = Chunk("CLCK", 8, {2, 0});
  const Bytes data(8, 0);
  const uint8_t P = Plain, D = Deltapack;
  const IdentCase cases[] = {
      {.what = "rate in Hz, clock ignored",
       .file = Cat({DvsHead(24, 0x5622, P, Stereo16, 1), clk3, data}),
       .result = 1,
       .want = Dvs(0x0F, 1, 22050, 24)},
      {.what = "rate 257 is in Hz",
       .file = Cat({DvsHead(16, 257, P, Stereo16, 1), data}),
       .result = 1,
       .want = Dvs(0x0F, 1, 257)},
      {.what = "code 7 without clock",
       .file = Cat({DvsHead(16, 7, P, Stereo16, 1), data}),
       .result = 1,
       .want = Dvs(0x0F, 1, 49170)},
      {.what = "code 7, clock 01 00",
       .file = Cat({DvsHead(24, 7, P, Stereo16, 1), clk1, data}),
       .result = 1,
       .want = Dvs(0x0F, 1, 44100, 24)},
      {.what = "code 7, clock 03 00",
       .file = Cat({DvsHead(24, 7, P, Stereo16, 1), clk3, data}),
       .result = 1,
       .want = Dvs(0x0F, 1, 48000, 24)},
      {.what = "even clock ends the scan",
       .file = Cat({DvsHead(32, 7, P, Stereo16, 1), clk2, clk1, data}),
       .result = 1,
       .want = Dvs(0x0F, 1, 49170, 32)},
      {.what = "code 0, clock 01 00",
       .file = Cat({DvsHead(24, 0, P, Stereo16, 1), clk1, data}),
       .result = 1,
       .want = Dvs(0x0F, 1, 7350, 24)},
      {.what = "code 2, clock 03 00",
       .file = Cat({DvsHead(24, 2, P, Stereo16, 1), clk3, data}),
       .result = 1,
       .want = Dvs(0x0F, 1, 12000, 24)},
      {.what = "other chunks skipped",
       .file = Cat({DvsHead(35, 5, P, Stereo16, 1), Chunk("NAME", 11, Bytes(5, 'x')), clk1, data}),
       .result = 1,
       .want = Dvs(0x0F, 1, 22050, 35)},
      {.what = "header length 16: no scan",
       .file = Cat({DvsHead(16, 7, P, Stereo16, 1), clk1}),
       .result = 1,
       .want = Dvs(0x0F, 1, 49170)},
      {.what = "chunk length below 6 ends the scan",
       .file = Cat({DvsHead(30, 7, P, Stereo16, 1), Chunk("NAME", 3, {}), clk1, data}),
       .result = 1,
       .want = Dvs(0x0F, 1, 49170, 30)},
      {.what = "chunk head past the end of the file",
       .file = Cat({DvsHead(100, 7, P, Stereo16, 1), Bytes{'C', 'L', 'C'}}),
       .result = 1,
       .want = Dvs(0x0F, 1, 49170, 100)},
      {.what = "8-bit stereo", .file = DvsHead(16, 6, P, Stereo8, 1), .result = 1, .want = Dvs(0x06, 2, 32778)},
      {.what = "8-bit mono", .file = DvsHead(16, 6, P, Mono8, 1), .result = 1, .want = Dvs(0x04, 4, 32778)},
      {.what = "16-bit mono", .file = DvsHead(16, 6, P, Mono16, 1), .result = 1, .want = Dvs(0x0D, 2, 32778)},
      {.what = "Deltapack stereo from mode 0",
       .file = DvsHead(16, 1, D, Stereo8, 8),
       .result = 1,
       .want = Dvs(0x16, 2, 9834, 16, 6)},
      {.what = "Deltapack stereo from mode 1",
       .file = DvsHead(16, 1, D, Stereo16, 65538),
       .result = 1,
       .want = Dvs(0x16, 2, 9834, 16, 65536)},
      {.what = "Deltapack mono from mode 2",
       .file = DvsHead(16, 1, D, Mono8, 3),
       .result = 1,
       .want = Dvs(0x14, 4, 9834, 16, 2)},
      {.what = "Deltapack mono from mode 3",
       .file = DvsHead(16, 1, D, Mono16, 32769),
       .result = 1,
       .want = Dvs(0x14, 4, 9834, 16, 32768)},
      {.what = "rate code 8", .file = DvsHead(16, 8, P, Stereo16, 1), .result = 2, .reason = "DVSM: rate code 8"},
      {.what = "rate code 256", .file = DvsHead(16, 256, P, Stereo16, 1), .result = 2, .reason = "DVSM: rate code 256"},
      {.what = "mode 4", .file = DvsHead(16, 6, P, 4, 1), .result = 2, .reason = "DVSM: sample mode 4"},
      {.what = "DVSM: packing 1", .file = DvsHead(16, 6, 1, Stereo16, 1), .result = 2, .reason = "DVSM: packing 1"},
      {.what = "stereo blocks of a start frame only",
       .file = DvsHead(16, 1, D, Stereo16, 4),
       .result = 2,
       .reason = "DVSM: Deltapack block length 4"},
      {.what = "stereo block length 0",
       .file = DvsHead(16, 1, D, Stereo16, 0),
       .result = 2,
       .reason = "DVSM: Deltapack block length 0"},
      {.what = "odd stereo block length",
       .file = DvsHead(16, 1, D, Stereo16, 9),
       .result = 2,
       .reason = "DVSM: Deltapack block length 9"},
      {.what = "mono blocks of a start value only",
       .file = DvsHead(16, 1, D, Mono16, 2),
       .result = 2,
       .reason = "DVSM: Deltapack block length 2"},
      {.what = "block length beyond 32 bits signed",
       .file = DvsHead(16, 1, D, Mono16, 0x80000000u),
       .result = 2,
       .reason = "DVSM: Deltapack block length 2147483648"},
      {.what = "magic without its zero byte", .file = Cat({Bytes{'D', 'V', 'S', 'M', 'X'}, Bytes(11, 0)}), .result = 0},
      {.what = "shorter than the header", .file = Cut(DvsHead(16, 7, P, Stereo16, 1), Size - 1), .result = 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("t.dvs"), c.file);
    FILE* f = std::fopen(dir.file("t.dvs").c_str(), "rb");
    SampleSpec spec{};
    // Leftover values in Frames and InCurPos show that identification resets both. The checks
    // below demand this for every result, refusals and unidentified files included.
    spec.Frames = 99;
    InCurPos = 5;
    // Drops the reason of the case before, which would otherwise fail the comparison in a case
    // that expects none.
    ClearRefusal();
    int16_t rc = DvsTstHead(f, &spec);
    const long pos = std::ftell(f);
    std::fclose(f);
    EXPECT_EQ(rc, c.result);
    EXPECT_STREQ(RefusalReason(), c.reason);
    EXPECT_EQ(InCurPos, 0);
    EXPECT_EQ(spec.Frames, 0);
    // For a refused or unidentified file, the other fields and the file position are left open.
    if (rc != 1) continue;
    ExpectSpec(spec, c.want);
    // The stream must stand at the first sample byte, ready for reading. This holds even where the
    // header length points past the end: that file has 19 bytes and the position is still 100.
    EXPECT_EQ(pos, c.want.DataPos);
  }
}

// fmt, freq and outBlock are the input, the rest is what the header must hold. Deltapack block
// lengths follow from outBlock: stereo takes outBlock / 2 + 2, so 71328 gives 35666, and mono
// takes outBlock / 4 + 1, so 131072 gives 32769. Unpacked data carry 1.
struct HeadCase {
  const char* what;
  uint16_t fmt;
  int32_t freq;
  int32_t outBlock;
  // Deltapack is stored with the 16-bit modes 1 and 3, although its format lacks the 16-bit flag;
  // kept µ-law goes out with the 8-bit modes 0 and 2.
  uint8_t packing, mode;
  uint32_t blockLen;
  // Rates outside the table take the code at its end: 1000 Hz gives 0 and 200000 Hz gives 7.
  uint16_t rateCode;
};

TEST(Dvsm, ExportHeader) {
  const HeadCase cases[] = {
      {.what = "16-bit stereo Deltapack at 44100",
       .fmt = 0x16,
       .freq = 44100,
       .outBlock = 131072,
       .packing = 2,
       .mode = 1,
       .blockLen = 65538,
       .rateCode = 7},
      {.what = "mono Deltapack",
       .fmt = 0x14,
       .freq = 44100,
       .outBlock = 131072,
       .packing = 2,
       .mode = 3,
       .blockLen = 32769,
       .rateCode = 7},
      {.what = "stereo Deltapack after 44100 -> 48000",
       .fmt = 0x16,
       .freq = 48000,
       .outBlock = 71328,
       .packing = 2,
       .mode = 1,
       .blockLen = 35666,
       .rateCode = 7},
      {.what = "11025 Hz",
       .fmt = 0x0F,
       .freq = 11025,
       .outBlock = 131072,
       .packing = 0,
       .mode = 1,
       .blockLen = 1,
       .rateCode = 2},
      {.what = "8000 Hz",
       .fmt = 0x0F,
       .freq = 8000,
       .outBlock = 131072,
       .packing = 0,
       .mode = 1,
       .blockLen = 1,
       .rateCode = 0},
      {.what = "22050 Hz",
       .fmt = 0x0F,
       .freq = 22050,
       .outBlock = 131072,
       .packing = 0,
       .mode = 1,
       .blockLen = 1,
       .rateCode = 5},
      {.what = "8-bit mono",
       .fmt = 0x0C,
       .freq = 44100,
       .outBlock = 131072,
       .packing = 0,
       .mode = 2,
       .blockLen = 1,
       .rateCode = 7},
      {.what = "8-bit stereo",
       .fmt = 0x0E,
       .freq = 32000,
       .outBlock = 131072,
       .packing = 0,
       .mode = 0,
       .blockLen = 1,
       .rateCode = 6},
      {.what = "16-bit mono",
       .fmt = 0x0D,
       .freq = 16000,
       .outBlock = 131072,
       .packing = 0,
       .mode = 3,
       .blockLen = 1,
       .rateCode = 3},
      {.what = "kept µ-law stereo",
       .fmt = 0x26,
       .freq = 19000,
       .outBlock = 131072,
       .packing = 0,
       .mode = 0,
       .blockLen = 1,
       .rateCode = 4},
      {.what = "kept µ-law mono",
       .fmt = 0x24,
       .freq = 1000,
       .outBlock = 131072,
       .packing = 0,
       .mode = 2,
       .blockLen = 1,
       .rateCode = 0},
      {.what = "far above every code",
       .fmt = 0x0F,
       .freq = 200000,
       .outBlock = 131072,
       .packing = 0,
       .mode = 1,
       .blockLen = 1,
       .rateCode = 7},
  };
  TempDir dir;
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec in{}, out{};
    // The block length comes from the import's OutBlock, which rate conversion changes, and not
    // from a field of out.
    in.OutBlock = c.outBlock;
    out.Typ = TYP_DVSM;
    out.Fmt = c.fmt;
    out.Freq = c.freq;
    FILE* f = std::fopen(dir.file("h.dvs").c_str(), "wb");
    EXPECT_EQ(DvsWrtHead(f, &in, &out), 1);
    // Closing flushes the header to disk; ReadFile below opens the file anew and could miss
    // buffered bytes.
    std::fclose(f);
    // Byte by byte, so the field table is checked against the layout too.
    const Bytes expect = {'D',
                          'V',
                          'S',
                          'M',
                          0,
                          0,
                          0,
                          16,
                          static_cast<uint8_t>(c.rateCode >> 8),
                          static_cast<uint8_t>(c.rateCode),
                          c.packing,
                          c.mode,
                          static_cast<uint8_t>(c.blockLen >> 24),
                          static_cast<uint8_t>(c.blockLen >> 16),
                          static_cast<uint8_t>(c.blockLen >> 8),
                          static_cast<uint8_t>(c.blockLen)};
    // Comparing the whole file also proves that nothing follows the 16 bytes, such as a clock
    // chunk.
    EXPECT_EQ(ReadFile(dir.file("h.dvs")), expect);
  }
}

TEST(Dvsm, RateCodeIsTheNearestByRelativeDeviation) {
  // Between two codes the boundary lies where both deviations are equal.
  for (int i = 0; i < 7; ++i) {
    const double a = DvsRates[i], b = DvsRates[i + 1];
    // Solves x / a - 1 = 1 - x / b for x. For 32778 and 49170 the boundary is about 39334.6, well
    // below their plain mean of 40974.
    const double boundary = 2 * a * b / (a + b);
    // Two Hz to either side keep the truncated boundary clear of the tie: for the pair above,
    // 39332 must give the lower code and 39336 the upper one.
    EXPECT_EQ(DvsRateCode(static_cast<int32_t>(boundary) - 2), i);
    EXPECT_EQ(DvsRateCode(static_cast<int32_t>(boundary) + 2), i + 1);
  }
}

// A hand-made stereo file of blocks of 8 bytes: a start frame and two frames
// of codes each, then a block cut inside its start frame.
TEST(Dvsm, StereoBlocksOfEightBytes) {
  // Codes are signed: 0xFF is -1 and 0x81 is -127, each subtracting the table step of its positive
  // twin. In the first block 0x7F takes 1001 up by 30211 to 31212, and 0x81 mirrors it. In the
  // second, -32768 less 1 wraps to 32767. The last three bytes are too few for a start frame and
  // give nothing.
  const Bytes packed = {0x03, 0xE8, 0xFC, 0x18, 0x05, 0xFF, 0x7F, 0x81,  // (1000, -1000)
                        0x12, 0x34, 0x80, 0x00, 0x09, 0x00, 0x00, 0xFF,  // (0x1234, -32768)
                        0x11, 0x22, 0x33};
  const std::vector<int16_t> expect = {1000,   -1000,  1001,   -1001,  31212,  -31212,
                                       0x1234, -32768, 0x1236, -32768, 0x1236, 32767};
  TempDir dir;
  WriteFile(dir.file("d.dvs"), Cat({DvsHead(16, 7, 2, 1, 8), packed}));
  // One block decodes to three frames, 12 standard bytes. Sizes 4 and 8 therefore stop inside a
  // block, 12 and 24 end with one, 16 and 20 run across the border, and the two largest exceed the
  // 24 bytes there are.
  for (int32_t readSize : {4, 8, 12, 16, 20, 24, 48, 131072}) {
    SCOPED_TRACE(readSize);
    std::string fault;
    EXPECT_EQ(ReadStd(dir.file("d.dvs"), readSize, &fault), expect);
    EXPECT_EQ(fault, "");
  }
}

TEST(Dvsm, PlainSixteenBitIsBigEndian) {
  TempDir dir;
  // Mode 3 is mono, so each stored value comes back as both left and right.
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
    // Each list starts at the shortest length that identification accepts: a start frame plus one
    // frame of codes, 4 + 2 bytes in stereo and 2 + 1 in mono. Stereo lengths must be even.
    const std::vector<uint32_t> blockLens =
        stereo ? std::vector<uint32_t>{6, 8, 10, 14, 22, 64, 130} : std::vector<uint32_t>{3, 4, 5, 7, 12, 33, 65};
    for (uint32_t blockLen : blockLens) {
      // In stereo, 1 to 3 extra bytes end inside a start frame; in mono only 1 does. Five extra
      // bytes also reach past a further whole block where blocks are 3 or 4 bytes long.
      for (size_t extra : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}}) {
        // The seed depends on the block length and the extra bytes, so every combination has its
        // own data and a failure can be repeated.
        const Bytes packed = RandomBytes(blockLen * 9 + extra, blockLen * 31 + static_cast<uint32_t>(extra));
        const std::vector<int16_t> expect = DecodeDelta(packed, blockLen, stereo);
        WriteFile(dir.file("r.dvs"), Cat({DvsHead(16, 7, 2, stereo ? 1 : 3, blockLen), packed}));
        // Steps by one standard frame of 4 bytes, so successive reads begin at changing places
        // within the blocks.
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
  // Each block of 10 bytes holds four frames: one start frame and three frames of codes.
  const Bytes packed = RandomBytes(10 * 3 + 1, 7);  // ends inside a start frame
  WriteFile(dir.file("e.dvs"), Cat({DvsHead(16, 7, 2, 1, 10), packed}));
  SampleSpec spec{};
  ASSERT_EQ(GetInfo(dir.file("e.dvs").c_str(), &spec), RC_OK_IDENT);
  testutil::WorkBuffer wb;
  wb.Attach(&spec);
  FILE* f = std::fopen(dir.file("e.dvs").c_str(), "rb");
  fseeko(f, spec.DataPos, SEEK_SET);
  spec.Remain = -1;
  // 12 standard bytes are three of the block's four frames, so this pass is left in the middle of
  // the first block.
  EXPECT_EQ(DeltaOrPlainToStd(f, &spec, spec.Buf, 12), 12);  // a start frame and a frame of codes
  // InCurPos lives outside the spec and keeps the place inside the block between calls, so it
  // outlasts an abandoned pass.
  EXPECT_NE(InCurPos, 0);
  EXPECT_EQ(spec.Remain, 0);
  // The next pass: the engine seeks back and sets Remain to -1.
  fseeko(f, spec.DataPos, SEEK_SET);
  // This marks the new pass. The reader must then drop the old InCurPos, or it would take the
  // start frame at DataPos for codes.
  spec.Remain = -1;
  const std::vector<int16_t> expect = DecodeDelta(packed, 10, true);
  std::vector<int16_t> got;
  int32_t n;
  while ((n = DeltaOrPlainToStd(f, &spec, spec.Buf, 8)) > 0) got.insert(got.end(), spec.Buf, spec.Buf + n / 2);
  EXPECT_EQ(got, expect);
  // Reaching the end clears the place in the block, although the data stop one byte into a start
  // frame.
  EXPECT_EQ(InCurPos, 0);
  std::fclose(f);
}

// An export can meet a block of no frames, as when rate conversion leaves nothing of a last single
// frame. There is no sample to take a start value from, so neither a start frame nor codes may be
// written, and the result is 0 and not an error.
TEST(Dvsm, EmptyDeltapackBlockWritesNothing) {
  TempDir dir;
  testutil::WorkBuffer wb;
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
  // On Linux this device opens normally and fails every write as a full disk would.
  FILE* f = std::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  // Without buffering the failure shows in the write itself. Otherwise a small packed block, 1025
  // bytes for mono, could fit in the buffer and fail only at fclose. The call must come before any
  // other use of the stream.
  std::setvbuf(f, nullptr, _IONBF, 0);
  testutil::WorkBuffer wb;
  // Stereo Deltapack, mono Deltapack and plain 16-bit stereo must each report the failed write.
  for (uint16_t fmt : {uint16_t{0x16}, uint16_t{0x14}, uint16_t{0x0F}}) {
    SampleSpec out{};
    out.Typ = TYP_DVSM;
    out.Fmt = fmt;
    EXPECT_EQ(DvsFromStd(f, &out, 4096, wb.buf()), -1);
  }
  std::fclose(f);
}

}  // namespace

}  // namespace dvsm_test
