// AIFF and AIFF-Cubase: extended rates, identification, the chunk search,
// reading up to the end of the sound data, export headers and lengths.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "formats/aiff.h"
#include "base/bytes.h"
#include "tests/support/testutil.h"

using namespace testutil;

namespace {

using Ten = std::array<uint8_t, 10>;

Ten Extended(double v) {
  Ten t{};
  IEEE8Byte(t.data(), v);
  return t;
}

Bytes Chunk(const char* id, const Bytes& body) {
  Bytes b;
  AppendStr(b, id);
  AppendBE32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes CommBody(uint16_t channels, uint16_t bits, const Ten& rate, const char* compression = nullptr) {
  Bytes b;
  AppendBE16(b, channels);
  AppendBE32(b, 1234);  // numSampleFrames, never looked at
  AppendBE16(b, bits);
  b.insert(b.end(), rate.begin(), rate.end());
  if (compression) {
    AppendStr(b, compression);
    b.resize(38, 0);
  }
  return b;
}

Bytes Comm(uint16_t channels, uint16_t bits, uint32_t rate = 44100) {
  return Chunk("COMM", CommBody(channels, bits, Extended(rate)));
}

Bytes Ssnd(const Bytes& data, uint32_t offset = 0, size_t lead = 0) {
  Bytes body;
  AppendBE32(body, offset);
  AppendBE32(body, 0);
  body.resize(body.size() + lead, 0xEE);
  body.insert(body.end(), data.begin(), data.end());
  return Chunk("SSND", body);
}

Bytes Form(const char* form, const std::vector<Bytes>& chunks, const char* magic = "FORM") {
  Bytes body;
  AppendStr(body, form);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  AppendStr(b, magic);
  AppendBE32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

int16_t Probe(const std::string& path, SampleSpec* spec) {
  FILE* f = std::fopen(path.c_str(), "rb");
  int16_t rc = AiffTstHead(f, spec);
  std::fclose(f);
  return rc;
}

TEST(AiffRate, TenByteRatesBothWays) {
  struct Case {
    uint32_t rate;
    Ten bytes;
  };
  const Case cases[] = {
      {44100, {0x40, 0x0E, 0xAC, 0x44}}, {22050, {0x40, 0x0D, 0xAC, 0x44}}, {48000, {0x40, 0x0E, 0xBB, 0x80}},
      {8000, {0x40, 0x0B, 0xFA, 0x00}},  {1, {0x3F, 0xFF, 0x80, 0x00}},      {0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(Extended(c.rate), c.bytes);
    EXPECT_EQ(IEEE10Byte(c.bytes.data()), static_cast<long double>(c.rate));
  }
}

TEST(AiffRate, WholeRatesSurviveTheRoundTrip) {
  for (double r : {2.0, 3.0, 11025.0, 96000.0, 192000.0, 2147483647.0, 4294967295.0, 9007199254740992.0}) {
    SCOPED_TRACE(r);
    Ten t = Extended(r);
    EXPECT_EQ(IEEE10Byte(t.data()), static_cast<long double>(r));
  }
  for (uint32_t r = 1; r < 400000; r += 997) ASSERT_EQ(IEEE10Byte(Extended(r).data()), static_cast<long double>(r)) << r;
  Ten neg = Extended(-8000.0);
  EXPECT_EQ(neg[0], 0xC0);
  EXPECT_EQ(IEEE10Byte(neg.data()), -8000.0L);
}

struct IdentCase {
  const char* what;
  Bytes file;
  int16_t result;
  uint16_t fmt = 0;
  int16_t expFac = 0;
  int32_t freq = 0;
  int64_t dataPos = 0;
  int64_t dataLen = 0;
};

TEST(Aiff, Identification) {
  const Bytes d(8, 0x11);
  // 12 bytes of form head, 26 of COMM, 8 of SSND head and 8 of its fields.
  constexpr int64_t kPos = 12 + 26 + 16;
  Ten inf{0x7F, 0xFF, 0x80};
  Ten nan{0x7F, 0xFF, 0xC0};
  const IdentCase cases[] = {
      {"16-bit stereo", Form("AIFF", {Comm(2, 16), Ssnd(d)}), 1, 0x0F, 1, 44100, kPos, 8},
      {"16-bit mono", Form("AIFF", {Comm(1, 16, 22050), Ssnd(d)}), 1, 0x0D, 2, 22050, kPos, 8},
      {"8-bit stereo", Form("AIFF", {Comm(2, 8), Ssnd(d)}), 1, 0x06, 2, 44100, kPos, 8},
      {"8-bit mono", Form("AIFF", {Comm(1, 8, 8000), Ssnd(d)}), 1, 0x04, 4, 8000, kPos, 8},
      {"sampleSize 24 reads as 8-bit", Form("AIFF", {Comm(1, 24), Ssnd(d)}), 1, 0x04, 4, 44100, kPos, 8},
      {"sampleSize 12 reads as 8-bit", Form("AIFF", {Comm(2, 12), Ssnd(d)}), 1, 0x06, 2, 44100, kPos, 8},
      {"any first four bytes", Form("AIFF", {Comm(2, 16), Ssnd(d)}, "JUNK"), 1, 0x0F, 1, 44100, kPos, 8},
      {"rate 22050.9 truncates", Form("AIFF", {Chunk("COMM", CommBody(1, 16, Extended(22050.9))), Ssnd(d)}), 1,
       0x0D, 2, 22050, kPos, 8},
      {"rate 0", Form("AIFF", {Chunk("COMM", CommBody(1, 16, Ten{})), Ssnd(d)}), 1, 0x0D, 2, 0, kPos, 8},
      {"largest signed rate", Form("AIFF", {Comm(1, 16, 2147483647u), Ssnd(d)}), 1, 0x0D, 2, 2147483647, kPos, 8},
      {"AIFC NONE", Form("AIFC", {Chunk("COMM", CommBody(2, 16, Extended(44100), "NONE")), Ssnd(d)}), 1, 0x0F, 1,
       44100, 12 + 46 + 16, 8},
      {"SSND offset", Form("AIFF", {Comm(2, 16), Ssnd(d, 4, 4)}), 1, 0x0F, 1, 44100, kPos + 4, 8},
      // Offset and blockSize past the end of the file read as zero.
      {"SSND cut after its header", Form("AIFF", {Comm(2, 16), Bytes{'S', 'S', 'N', 'D', 0, 0, 0, 16}}), 1, 0x0F, 1,
       44100, kPos, 8},
      {"SSND smaller than 8 + offset", Form("AIFF", {Comm(2, 16), Ssnd({}, 100)}), 1, 0x0F, 1, 44100, kPos + 100, 0},
      {"chunks before COMM", Form("AIFF", {Chunk("FVER", Bytes(4, 0)), Comm(2, 16), Ssnd(d)}), 1, 0x0F, 1, 44100,
       kPos + 12, 8},
      // The search is not chunk-aligned: an id inside another chunk's data counts.
      {"SSND inside an earlier chunk", Form("AIFF", {Chunk("ANNO", Bytes{'S', 'S', 'N', 'D', 0, 0, 0, 12, 0, 0, 0, 0}),
                                                     Comm(1, 8), Ssnd(d)}),
       1, 0x04, 4, 44100, 12 + 8 + 16, 4},
      {"AIFC other compression", Form("AIFC", {Chunk("COMM", CommBody(2, 16, Extended(44100), "sowt")), Ssnd(d)}), 2},
      {"AIFC cut inside COMM", Form("AIFC", {Chunk("COMM", CommBody(2, 16, Extended(44100)))}), 2},
      {"three channels", Form("AIFF", {Comm(3, 16), Ssnd(d)}), 2},
      {"no COMM", Form("AIFF", {Ssnd(d)}), 2},
      {"no SSND", Form("AIFF", {Comm(2, 16)}), 2},
      {"SSND size 0", Form("AIFF", {Comm(2, 16), Chunk("SSND", {})}), 2},
      {"infinite rate", Form("AIFF", {Chunk("COMM", CommBody(1, 16, inf)), Ssnd(d)}), 2},
      {"not-a-number rate", Form("AIFF", {Chunk("COMM", CommBody(1, 16, nan)), Ssnd(d)}), 2},
      {"huge exponent, zero mantissa", Form("AIFF", {Chunk("COMM", CommBody(1, 16, Ten{0x7F, 0xFF})), Ssnd(d)}), 2},
      {"negative rate", Form("AIFF", {Chunk("COMM", CommBody(1, 16, Extended(-44100))), Ssnd(d)}), 2},
      {"rate 2^31", Form("AIFF", {Comm(1, 16, 2147483648u), Ssnd(d)}), 2},
      {"lower-case form type", Form("aiff", {Comm(2, 16), Ssnd(d)}), 0},
      {"another form type", Form("8SVX", {Comm(2, 16), Ssnd(d)}), 0},
      {"eleven bytes", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F'}, 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("t.aif"), c.file);
    SampleSpec spec{};
    spec.Frames = 99;
    ASSERT_EQ(Probe(dir.file("t.aif"), &spec), c.result);
    EXPECT_EQ(spec.Frames, 0);
    if (c.result != 1) continue;
    EXPECT_EQ(spec.Typ, TYP_AIFF);
    EXPECT_EQ(spec.Fmt, c.fmt);
    EXPECT_EQ(spec.ExpFac, c.expFac);
    EXPECT_EQ(spec.Freq, c.freq);
    EXPECT_EQ(spec.DataPos, c.dataPos);
    EXPECT_EQ(spec.DataLen, c.dataLen);
  }
}

TEST(Aiff, GetInfoStopsAtAnUnsupportedVariant) {
  TempDir dir;
  WriteFile(dir.file("t.aif"), Form("AIFC", {Chunk("COMM", CommBody(2, 16, Extended(44100), "ima4")), Ssnd({1})}));
  SampleSpec spec{};
  EXPECT_EQ(GetInfo(dir.file("t.aif").c_str(), &spec), RC_UNSUPPORTED);
}

TEST(Aiff, ChunkIdsAcrossTheScanBlocksAreFound) {
  // The search reads 128 KiB at a time; put "SSND" (and its size) on, just
  // before and just behind the border, and as the file's last 8 bytes.
  TempDir dir;
  for (size_t at : {131056u, 131064u, 131065u, 131067u, 131068u, 131071u, 131072u, 131073u, 262137u, 300000u}) {
    SCOPED_TRACE(at);
    Bytes file = Form("AIFF", {Comm(1, 8)});
    file.resize(at, 0x53);  // 'S' bytes everywhere tempt the search
    Bytes ssnd = Ssnd({}, 0);
    file.insert(file.end(), ssnd.begin(), ssnd.begin() + 8);  // id and size only
    WriteFile(dir.file("t.aif"), file);
    FILE* f = std::fopen(dir.file("t.aif").c_str(), "rb");
    EXPECT_EQ(SearchAifChunk("SSND", f), 8u);
    EXPECT_EQ(ftello(f), static_cast<off_t>(at + 8));
    EXPECT_EQ(SearchAifChunk("COMM", f), 18u);
    EXPECT_EQ(ftello(f), 20);
    std::fclose(f);
  }
}

// The search against its definition (first offset of the four bytes with
// eight bytes from there in the file) over bytes full of near misses: only
// 'S', 'N', 'D' and 0, every "SSND" broken up, then ids put at offsets
// around the scan blocks and the end of the file, and at the start.
TEST(Aiff, ChunkSearchFindsTheFirstIdAmongNearMisses) {
  TempDir dir;
  const size_t size = 270000;
  Bytes noise(size);
  uint32_t r = 5;
  for (auto& b : noise) {
    r = r * 1664525u + 1013904223u;
    b = static_cast<uint8_t>("SND\0"[r >> 30]);
  }
  for (size_t i = 0; i + 4 <= size; ++i)
    if (std::memcmp(&noise[i], "SSND", 4) == 0) noise[i + 3] = 'N';
  const std::vector<std::vector<size_t>> plants = {
      {},       {0},      {1, 3},   {15},     {16},     {31},     {32, 40}, {33},     {47},
      {63},     {64, 70}, {65},     {127},    {65530},  {131000}, {131007}, {131008}, {131063},
      {131064}, {131065}, {131070}, {131072}, {262127}, {262128}, {262129}, {262135}, {262136},
      {size - 8},         {size - 7},         {size - 4}};
  for (const auto& at : plants) {
    Bytes file = noise;
    for (size_t p : at) std::memcpy(&file[p], "SSND", 4);
    size_t want = size;
    for (size_t i = 0; i + 8 <= size; ++i)
      if (std::memcmp(&file[i], "SSND", 4) == 0) {
        want = i;
        break;
      }
    WriteFile(dir.file("n.aif"), file);
    FILE* f = std::fopen(dir.file("n.aif").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const uint32_t got = SearchAifChunk("SSND", f);
    if (want == size) {
      EXPECT_EQ(got, 0u) << (at.empty() ? size : at[0]);
    } else {
      EXPECT_EQ(got, GetBE32(&file[want + 4])) << want;
      EXPECT_EQ(ftello(f), static_cast<off_t>(want + 8)) << want;
    }
    std::fclose(f);
  }
}

TEST(Aiff, ChunkSearchNeedsACompleteHeader) {
  TempDir dir;
  Bytes file = Form("AIFF", {Comm(1, 8)});
  AppendStr(file, "SSND");
  file.insert(file.end(), {0, 0, 0});  // seven bytes: no complete header
  WriteFile(dir.file("t.aif"), file);
  FILE* f = std::fopen(dir.file("t.aif").c_str(), "rb");
  EXPECT_EQ(SearchAifChunk("SSND", f), 0u);
  EXPECT_EQ(SearchAifChunk("MARK", f), 0u);
  std::fclose(f);
  SampleSpec spec{};
  EXPECT_EQ(Probe(dir.file("t.aif"), &spec), RC_UNSUPPORTED);
}

TEST(Aiff, ReadingStopsAtTheEndOfTheSoundData) {
  TempDir dir;
  std::vector<int16_t> frames;
  Bytes be;
  for (int i = 0; i < 60; ++i) {
    auto v = static_cast<int16_t>(i * 1000 - 30000);
    frames.push_back(v);
    AppendBE16(be, static_cast<uint16_t>(v));
  }
  WriteFile(dir.file("t.aif"),
            Form("AIFF", {Comm(2, 16), Ssnd(be, 6, 6), Chunk("MARK", Bytes(300, 0x55)), Chunk("ANNO", Bytes(9, 1))}));
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(DecodeStd(dir.file("t.aif")), frames);

  // 8-bit signed mono, doubled into both channels.
  WriteFile(dir.file("m.aif"), Form("AIFF", {Comm(1, 8), Ssnd({0x7F, 0x80, 0x00, 0xFF}), Chunk("MARK", Bytes(8, 9))}));
  EXPECT_EQ(DecodeStd(dir.file("m.aif")),
            (std::vector<int16_t>{32512, 32512, -32768, -32768, 0, 0, -256, -256}));

  WriteFile(dir.file("e.aif"), Form("AIFF", {Comm(2, 16), Ssnd({}, 100), Chunk("MARK", Bytes(200, 0x55))}));
  EXPECT_TRUE(DecodeStd(dir.file("e.aif")).empty());
}

struct ExportCase {
  const char* what;
  int16_t typ;
  uint16_t fmt;
  size_t frames;  // of standard stream
  size_t fileLen;
  uint32_t formSize, ssndSize, sampleFrames, offset, blockSize;
  uint16_t channels, bits;
};

TEST(Aiff, ExportLengthsAndSizeFields) {
  const ExportCase cases[] = {
      {"AIFF 8-bit mono, 1000 bytes", TYP_AIFF, 12, 1000, 1054, 1046, 1008, 1000, 0, 0, 1, 8},
      {"AIFF 16-bit stereo", TYP_AIFF, 15, 250, 1054, 1046, 1008, 250, 0, 0, 2, 16},
      {"AIFF empty", TYP_AIFF, 13, 0, 54, 46, 8, 0, 0, 0, 1, 16},
      {"Cubase 16-bit stereo, 1000 bytes", TYP_CUBASE, 15, 250, 1536, 1504, 1466, 250, 458, 512, 2, 16},
      {"Cubase ending on a multiple of 512", TYP_CUBASE, 15, 256, 1536, 1528, 1490, 256, 458, 512, 2, 16},
      {"Cubase 8-bit stereo, odd tail", TYP_CUBASE, 14, 3, 1024, 510, 472, 3, 458, 512, 2, 8},
      {"Cubase empty", TYP_CUBASE, 12, 0, 512, 504, 466, 0, 458, 512, 1, 8},
  };
  TempDir dir;
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> stereo(2 * c.frames);
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(i * 77 - 20000);
    ASSERT_EQ(ExportStd(stereo, 22050, dir.file("o.aif"), c.typ, c.fmt), 0);
    Bytes out = ReadFile(dir.file("o.aif"));
    ASSERT_EQ(out.size(), c.fileLen);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{'F', 'O', 'R', 'M'}));
    EXPECT_EQ(GetBE32(&out[4]), c.formSize);
    EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 20), (Bytes{'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18}));
    EXPECT_EQ(GetBE16(&out[20]), c.channels);
    EXPECT_EQ(GetBE32(&out[22]), c.sampleFrames);
    EXPECT_EQ(GetBE16(&out[26]), c.bits);
    Ten rate;
    std::copy(out.begin() + 28, out.begin() + 38, rate.begin());
    EXPECT_EQ(rate, (Ten{0x40, 0x0D, 0xAC, 0x44}));
    EXPECT_EQ(Bytes(out.begin() + 38, out.begin() + 42), (Bytes{'S', 'S', 'N', 'D'}));
    EXPECT_EQ(GetBE32(&out[42]), c.ssndSize);
    EXPECT_EQ(GetBE32(&out[46]), c.offset);
    EXPECT_EQ(GetBE32(&out[50]), c.blockSize);
    // The alignment block and the Cubase tail are zero bytes.
    const size_t dataEnd = 54 + c.ssndSize - 8;
    for (size_t i = 54; i < 54 + c.offset; ++i) ASSERT_EQ(out[i], 0) << i;
    for (size_t i = dataEnd; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;

    // Read back, both variants as AIFF, with exactly the samples written.
    SampleSpec spec{};
    std::vector<int16_t> back = DecodeStd(dir.file("o.aif"), &spec);
    EXPECT_EQ(spec.Typ, TYP_AIFF);
    EXPECT_EQ(spec.Freq, 22050);
    EXPECT_EQ(spec.DataPos, 54 + c.offset);
    ASSERT_EQ(back.size(), stereo.size());
    for (size_t i = 0; i < back.size(); i += 2) {
      int32_t want = (c.fmt & FMT_STEREO) ? stereo[i] : (stereo[i] + stereo[i + 1]) / 2;
      if (!(c.fmt & FMT_16BIT)) want = (want >> 8) * 256;
      ASSERT_EQ(back[i], want) << i;
      ASSERT_EQ(back[i + 1], (c.fmt & FMT_STEREO) ? (c.fmt & FMT_16BIT ? stereo[i + 1] : (stereo[i + 1] >> 8) * 256)
                                                    : want)
          << i;
    }
  }
}

TEST(Aiff, ZeroRateExportReadsBackAsZero) {
  TempDir dir;
  ASSERT_EQ(ExportStd({1, 2, 3, 4}, 0, dir.file("o.aif"), TYP_AIFF, 15), 0);
  Bytes out = ReadFile(dir.file("o.aif"));
  EXPECT_EQ(Bytes(out.begin() + 28, out.begin() + 38), Bytes(10, 0));
  SampleSpec spec{};
  EXPECT_EQ(DecodeStd(dir.file("o.aif"), &spec), (std::vector<int16_t>{1, 2, 3, 4}));
  EXPECT_EQ(spec.Freq, 0);
}

TEST(Aiff, ConsecutiveExportsStartFromAClearHeader) {
  // A Cubase export followed by a plain one must not keep offset 458.
  TempDir dir;
  ASSERT_EQ(ExportStd({1, 2}, 44100, dir.file("c.aif"), TYP_CUBASE, 15), 0);
  ASSERT_EQ(ExportStd({1, 2}, 44100, dir.file("a.aif"), TYP_AIFF, 15), 0);
  Bytes out = ReadFile(dir.file("a.aif"));
  ASSERT_EQ(out.size(), 58u);
  EXPECT_EQ(GetBE32(&out[46]), 0u);
  EXPECT_EQ(GetBE32(&out[50]), 0u);
  EXPECT_EQ(GetBE32(&out[4]), 50u);
}

}  // namespace
