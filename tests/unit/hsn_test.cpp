// HSN: the 48- and 90-byte headers, the rate in units of 10 Hz, export
// header bytes and round trips.
#include <gtest/gtest.h>

#include "formats/hsn.h"
#include "tests/support/testutil.h"

namespace hsn_test {

using namespace testutil;

namespace {

using namespace HsnHeader;

// Builds a header for the probe and decode tests. The 0x33 filler stays in place beyond the Bits
// field, so a reader that depended on those later bytes would show up here. Everything between the
// magic and the end of Bits is zeroed first, so a four-letter magic gets a zero fifth byte, and
// the fields are set after that because the fill would wipe them. The length must reach at least
// the end of Bits.
Bytes HsnHead(const Bytes& magic, uint16_t rate10, uint16_t stereo, uint16_t bits, size_t length = LongSize) {
  Bytes b(length, 0x33);
  std::copy(magic.begin(), magic.end(), b.begin());
  std::fill(b.begin() + static_cast<std::ptrdiff_t>(magic.size()), b.begin() + Bits.end(), 0);
  SetBE32(b, DataLength, 999);  // never looked at
  SetBE16(b, Rate, rate10);
  SetBE16(b, StereoFlag, stereo);
  SetBE16(b, Bits, bits);
  return b;
}

// The zero right after HSND is what selects the 48-byte header; any other fifth byte means 90.
const Bytes kShort = {'H', 'S', 'N', 'D', 0};
const Bytes kOurs = {'H', 'S', 'N', 'D', '1', '.', '0', 0};

struct IdentCase {
  const char* what;
  Bytes file;
  // 1 when the file is identified, 0 when it is not; want is compared only for 1.
  int16_t result;
  SampleSpec want{};
};

// What identification makes of an HSN file in a format.
SampleSpec Hsn(uint16_t fmt, int16_t expFac, int32_t freq, uint32_t dataPos = LongSize) {
  // ExpFac is the growth from file bytes to 16-bit stereo: one 8-bit mono byte becomes four, while
  // 16-bit stereo stays at 1.
  return {.Typ = TYP_HSN, .Fmt = fmt, .Freq = freq, .DataPos = dataPos, .ExpFac = expFac};
}

TEST(Hsn, Identification) {
  const IdentCase cases[] = {
      {.what = "rate 4410, 16-bit stereo",
       .file = HsnHead(kOurs, 4410, 1, 16),
       .result = 1,
       .want = Hsn(0x0F, 1, 44100)},
      {.what = "16-bit mono", .file = HsnHead(kOurs, 2205, 0, 16), .result = 1, .want = Hsn(0x0D, 2, 22050)},
      {.what = "8-bit stereo", .file = HsnHead(kOurs, 800, 1, 8), .result = 1, .want = Hsn(0x06, 2, 8000)},
      {.what = "8-bit mono", .file = HsnHead(kOurs, 800, 0, 8), .result = 1, .want = Hsn(0x04, 4, 8000)},
      {.what = "exactly HSND: 48-byte header",
       .file = HsnHead(kShort, 800, 1, 16, ShortSize),
       .result = 1,
       .want = Hsn(0x0F, 1, 8000, ShortSize)},
      {.what = "another byte after HSND",
       .file = HsnHead({'H', 'S', 'N', 'D', 'x'}, 800, 1, 16),
       .result = 1,
       .want = Hsn(0x0F, 1, 8000)},
      {.what = "stereo flag 2 is mono", .file = HsnHead(kOurs, 800, 2, 16), .result = 1, .want = Hsn(0x0D, 2, 8000)},
      {.what = "stereo flag 0xFFFF is mono",
       .file = HsnHead(kOurs, 800, 0xFFFF, 16),
       .result = 1,
       .want = Hsn(0x0D, 2, 8000)},
      {.what = "12 bits are 8-bit", .file = HsnHead(kOurs, 800, 1, 12), .result = 1, .want = Hsn(0x06, 2, 8000)},
      {.what = "rate field unsigned", .file = HsnHead(kOurs, 0xFFFF, 1, 16), .result = 1, .want = Hsn(0x0F, 1, 655350)},
      {.what = "lower-case magic", .file = HsnHead({'h', 'S', 'N', 'D'}, 800, 1, 16), .result = 0},
      {.what = "47 bytes", .file = HsnHead(kShort, 800, 1, 16, ShortSize - 1), .result = 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec spec{};
    ASSERT_EQ(ProbeHead(HsnTstHead, dir.file("t.hsn"), c.file, &spec), c.result);
    EXPECT_STREQ(RefusalReason(), "");
    // The length field holds 999, yet no frame count may be taken from it.
    EXPECT_EQ(spec.Frames, 0);
    if (c.result == 1) ExpectSpec(spec, c.want);
  }
}

TEST(Hsn, ShortHeaderDataStartAt48) {
  TempDir dir;
  Bytes file = HsnHead(kShort, 800, 0, 16, ShortSize);
  // Two mono samples, each expected in both channels. Only four bytes follow the header although
  // its length field says 999, so decoding has to go by the file size.
  file.insert(file.end(), {0x12, 0x34, 0xFF, 0xFF});
  WriteFile(dir.file("t.hsn"), file);
  EXPECT_EQ(DecodeStd(dir.file("t.hsn")), (std::vector<int16_t>{0x1234, 0x1234, -1, -1}));
}

// The field table against the layout, byte by byte: 16-bit stereo, 4000
// sample bytes at 44100 Hz.
TEST(Hsn, ExportHeaderBytes) {
  std::vector<int16_t> stereo(2000);
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(i * 29 - 29000);
  TempDir dir;
  ASSERT_EQ(ExportStd(stereo, 44100, dir.file("o.hsn"), TYP_HSN, 15), 0);
  Bytes out = ReadFile(dir.file("o.hsn"));
  ASSERT_EQ(out.size(), 4090u);
  Bytes want = kOurs;
  // The magic is padded to offset 20, the length fills 20 to 23, ten 16-bit words run to 43, and
  // zeros complete the 90 bytes.
  want.resize(20, 0);
  AppendBE32(want, 4000);
  for (uint16_t v : std::initializer_list<uint16_t>{4410, 1, 0, 16, 0, 40, 20, 20, 10, 10}) AppendBE16(want, v);
  want.resize(90, 0);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 90), want);
  EXPECT_EQ(GetBE16(&out[LongSize]), static_cast<uint16_t>(stereo[0]));
}

TEST(Hsn, RoundTrips) {
  struct Case {
    uint16_t fmt;
    int32_t rate, rateBack;
  };
  // The header stores the rate divided by 10 with the remainder dropped: 11025 becomes 1102 and
  // reads back as 11020, and 9 becomes 0.
  const Case cases[] = {{15, 44100, 44100}, {13, 11025, 11020}, {14, 22050, 22050}, {12, 8000, 8000}, {12, 9, 0}};
  std::vector<int16_t> stereo(2 * 500);
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(i * 65 - 32000);
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    ASSERT_EQ(ExportStd(stereo, c.rate, dir.file("o.hsn"), TYP_HSN, c.fmt), 0);
    SampleSpec spec{};
    std::vector<int16_t> back = DecodeStd(dir.file("o.hsn"), &spec);
    // Byte order means nothing for 8-bit data, so that flag is not read back: 12 returns as 4.
    EXPECT_EQ(spec.Fmt, c.fmt & ~((c.fmt & FMT_16BIT) ? 0 : FMT_MOTOROLA));
    EXPECT_EQ(spec.DataPos, 90);
    EXPECT_EQ(spec.Freq, c.rateBack);
    ASSERT_EQ(back.size(), stereo.size());
    for (size_t i = 0; i < back.size(); i += 2) {
      int32_t l = stereo[i], r = stereo[i + 1];
      // The 32-bit sum cannot overflow, and the division truncates toward zero: -32000 and -31935
      // give -31967.
      if (!(c.fmt & FMT_STEREO)) l = r = (l + r) / 2;
      if (!(c.fmt & FMT_16BIT)) {
        // The shift rounds down, so -31967 becomes -125 and then -32000.
        l = (l >> 8) * 256;
        r = (r >> 8) * 256;
      }
      ASSERT_EQ(back[i], l) << i;
      ASSERT_EQ(back[i + 1], r) << i;
    }
    // Exporting what was read back gives the same file again.
    const Bytes first = ReadFile(dir.file("o.hsn"));
    // Holds for the lossy formats too: equal channels average to themselves, the low bytes are
    // already zero, and 11020 is stored as 1102 again.
    ASSERT_EQ(ConvertFile(dir.file("o.hsn"), dir.file("p.hsn"), TYP_HSN, c.fmt), 0);
    EXPECT_EQ(ReadFile(dir.file("p.hsn")), first);
  }
}

}  // namespace

}  // namespace hsn_test
