// AVR: identification from the 128-byte header, reading to the end of the
// file, export headers.
#include <gtest/gtest.h>

#include "formats/avr.h"
#include "base/bytes.h"
#include "tests/support/testutil.h"

using namespace testutil;

namespace {

Bytes AvrHead(uint16_t stereo, uint16_t bits, uint16_t sign, uint32_t rate, const char* magic = "2BIT") {
  Bytes b;
  AppendStr(b, magic);
  AppendStr(b, "name\0\0\0\0");
  b.resize(12, 0);
  AppendBE16(b, stereo);
  AppendBE16(b, bits);
  AppendBE16(b, sign);
  AppendBE16(b, 0);
  AppendBE16(b, 0xFFFF);
  AppendBE32(b, rate);
  AppendBE32(b, 12345);  // size, never looked at
  b.resize(128, 0x5A);   // reserved and user data, never looked at
  return b;
}

Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

struct IdentCase {
  const char* what;
  Bytes file;
  int16_t result;
  uint16_t fmt = 0;
  int16_t expFac = 0;
  int32_t freq = 0;
};

TEST(Avr, Identification) {
  const IdentCase cases[] = {
      {"rate FF 00 AC 44", AvrHead(0xFFFF, 16, 0xFFFF, 0xFF00AC44), 1, 0x0F, 1, 44100},
      {"rate 00 00 56 22", AvrHead(0xFFFF, 16, 0xFFFF, 0x00005622), 1, 0x0F, 1, 22050},
      {"16-bit mono unsigned", AvrHead(0, 16, 0, 8000), 1, 0x09, 2, 8000},
      {"8-bit stereo signed", AvrHead(0xFFFF, 8, 0xFFFF, 8000), 1, 0x06, 2, 8000},
      {"8-bit mono unsigned", AvrHead(0, 8, 0, 0xFF001F40), 1, 0x00, 4, 8000},
      {"stereo flag 1 is mono", AvrHead(1, 8, 0xFFFF, 8000), 1, 0x04, 4, 8000},
      {"sign flag 1 is unsigned", AvrHead(0xFFFF, 16, 1, 8000), 1, 0x0B, 1, 8000},
      {"12-bit", AvrHead(0xFFFF, 12, 0xFFFF, 8000), 2},
      {"0-bit", AvrHead(0, 0, 0, 8000), 2},
      {"lower-case magic", AvrHead(0, 8, 0, 8000, "2bit"), 0},
      {"127 bytes", Cut(AvrHead(0, 8, 0, 8000), 127), 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec spec{};
    ASSERT_EQ(ProbeHead(AvrTstHead, dir.file("t.avr"), c.file, &spec), c.result);
    EXPECT_EQ(spec.Frames, 0);
    if (c.result != 1) continue;
    EXPECT_EQ(spec.Typ, TYP_AVR);
    EXPECT_EQ(spec.Fmt, c.fmt);
    EXPECT_EQ(spec.ExpFac, c.expFac);
    EXPECT_EQ(spec.Freq, c.freq);
    EXPECT_EQ(spec.DataPos, 128);
    EXPECT_EQ(spec.DataLen, 0);
  }
  WriteFile(dir.file("t.avr"), AvrHead(0, 12, 0, 8000));
  SampleSpec spec{};
  EXPECT_EQ(GetInfo(dir.file("t.avr").c_str(), &spec), RC_UNSUPPORTED);
}

TEST(Avr, DataRunToTheEndOfTheFile) {
  // The size field says 12345; the trailing bytes are samples all the same.
  TempDir dir;
  Bytes file = AvrHead(0, 8, 0, 8000);
  file.insert(file.end(), {0x80, 0xFF, 0x00, 0x81, 0x7F});
  WriteFile(dir.file("t.avr"), file);
  EXPECT_EQ(DecodeStd(dir.file("t.avr")),
            (std::vector<int16_t>{0, 0, 32512, 32512, -32768, -32768, 256, 256, -256, -256}));

  file = AvrHead(0xFFFF, 16, 0xFFFF, 8000);
  file.insert(file.end(), {0x12, 0x34, 0xFE, 0xDC});
  WriteFile(dir.file("t.avr"), file);
  EXPECT_EQ(DecodeStd(dir.file("t.avr")), (std::vector<int16_t>{0x1234, -0x0124}));
}

TEST(Avr, ExportHeaders) {
  struct Case {
    const char* what;
    uint16_t fmt;
    int32_t rate;
    size_t frames;
    uint16_t stereo, bits, sign;
    uint32_t samples;
    size_t dataBytes;
  };
  const Case cases[] = {
      {"16-bit stereo signed, 4000 bytes", 15, 44100, 1000, 0xFFFF, 16, 0xFFFF, 2000, 4000},
      {"8-bit mono unsigned, 1000 bytes", 8, 8000, 1000, 0, 8, 0, 1000, 1000},
      {"16-bit mono unsigned", 9, 22050, 10, 0, 16, 0, 10, 20},
      {"8-bit stereo signed", 14, 22050, 10, 0xFFFF, 8, 0xFFFF, 20, 20},
      {"empty", 13, 48000, 0, 0, 16, 0xFFFF, 0, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> stereo(2 * c.frames);
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(i * 31 - 9000);
    ASSERT_EQ(ExportStd(stereo, c.rate, dir.file("o.avr"), TYP_AVR, c.fmt), 0);
    Bytes out = ReadFile(dir.file("o.avr"));
    ASSERT_EQ(out.size(), 128 + c.dataBytes);
    Bytes want;
    AppendStr(want, "2BIT");
    want.resize(12, 0);
    AppendBE16(want, c.stereo);
    AppendBE16(want, c.bits);
    AppendBE16(want, c.sign);
    AppendBE16(want, 0);
    AppendBE16(want, 0xFFFF);
    AppendBE32(want, 0xFF000000u | static_cast<uint32_t>(c.rate));
    AppendBE32(want, c.samples);
    AppendBE32(want, 0);
    AppendBE32(want, c.samples);
    want.resize(128, 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 128), want);

    SampleSpec spec{};
    std::vector<int16_t> back = DecodeStd(dir.file("o.avr"), &spec);
    EXPECT_EQ(spec.Fmt, c.fmt & ~((c.fmt & FMT_16BIT) ? 0 : FMT_MOTOROLA));
    EXPECT_EQ(spec.Freq, c.rate);
    EXPECT_EQ(back.size(), stereo.size());
  }
}

TEST(Avr, SixteenBitExportIsBigEndian) {
  TempDir dir;
  ASSERT_EQ(ExportStd({0x1234, -2, 0x7FFF, -32768}, 8000, dir.file("o.avr"), TYP_AVR, 15), 0);
  Bytes out = ReadFile(dir.file("o.avr"));
  EXPECT_EQ(Bytes(out.begin() + 128, out.end()), (Bytes{0x12, 0x34, 0xFF, 0xFE, 0x7F, 0xFF, 0x80, 0x00}));
  ASSERT_EQ(ExportStd({0x1234, -2, 0x7FFF, -32768}, 8000, dir.file("u.avr"), TYP_AVR, 11), 0);
  out = ReadFile(dir.file("u.avr"));
  EXPECT_EQ(Bytes(out.begin() + 128, out.end()), (Bytes{0x92, 0x34, 0x7F, 0xFE, 0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(DecodeStd(dir.file("u.avr")), (std::vector<int16_t>{0x1234, -2, 0x7FFF, -32768}));
}

}  // namespace
