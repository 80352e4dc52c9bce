// HSN: the 48- and 90-byte headers, the rate in units of 10 Hz, export
// header bytes and round trips.
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "formats/hsn.h"
#include "tests/support/testutil.h"

using namespace testutil;

namespace {

Bytes HsnHead(const Bytes& magic, uint16_t rate10, uint16_t stereo, uint16_t bits, size_t length = 90) {
  Bytes b = magic;
  b.resize(20, 0);
  AppendBE32(b, 999);  // data length, never looked at
  AppendBE16(b, rate10);
  AppendBE16(b, stereo);
  AppendBE16(b, 0);
  AppendBE16(b, bits);
  b.resize(length, 0x33);
  return b;
}

const Bytes kShort = {'H', 'S', 'N', 'D', 0};
const Bytes kOurs = {'H', 'S', 'N', 'D', '1', '.', '0', 0};

struct IdentCase {
  const char* what;
  Bytes file;
  int16_t result;
  uint16_t fmt = 0;
  int16_t expFac = 0;
  int32_t freq = 0;
  int64_t dataPos = 0;
};

TEST(Hsn, Identification) {
  const IdentCase cases[] = {
      {"rate 4410, 16-bit stereo", HsnHead(kOurs, 4410, 1, 16), 1, 0x0F, 1, 44100, 90},
      {"16-bit mono", HsnHead(kOurs, 2205, 0, 16), 1, 0x0D, 2, 22050, 90},
      {"8-bit stereo", HsnHead(kOurs, 800, 1, 8), 1, 0x06, 2, 8000, 90},
      {"8-bit mono", HsnHead(kOurs, 800, 0, 8), 1, 0x04, 4, 8000, 90},
      {"exactly HSND: 48-byte header", HsnHead(kShort, 800, 1, 16, 48), 1, 0x0F, 1, 8000, 48},
      {"another byte after HSND", HsnHead({'H', 'S', 'N', 'D', 'x'}, 800, 1, 16), 1, 0x0F, 1, 8000, 90},
      {"stereo flag 2 is mono", HsnHead(kOurs, 800, 2, 16), 1, 0x0D, 2, 8000, 90},
      {"stereo flag 0xFFFF is mono", HsnHead(kOurs, 800, 0xFFFF, 16), 1, 0x0D, 2, 8000, 90},
      {"12 bits are 8-bit", HsnHead(kOurs, 800, 1, 12), 1, 0x06, 2, 8000, 90},
      {"rate field unsigned", HsnHead(kOurs, 0xFFFF, 1, 16), 1, 0x0F, 1, 655350, 90},
      {"lower-case magic", HsnHead({'h', 'S', 'N', 'D'}, 800, 1, 16), 0},
      {"47 bytes", HsnHead(kShort, 800, 1, 16, 47), 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec spec{};
    ASSERT_EQ(ProbeHead(HsnTstHead, dir.file("t.hsn"), c.file, &spec), c.result);
    EXPECT_EQ(spec.Frames, 0);
    if (c.result != 1) continue;
    EXPECT_EQ(spec.Typ, TYP_HSN);
    EXPECT_EQ(spec.Fmt, c.fmt);
    EXPECT_EQ(spec.ExpFac, c.expFac);
    EXPECT_EQ(spec.Freq, c.freq);
    EXPECT_EQ(spec.DataPos, c.dataPos);
    EXPECT_EQ(spec.DataLen, 0);
  }
}

TEST(Hsn, ShortHeaderDataStartAt48) {
  TempDir dir;
  Bytes file = HsnHead(kShort, 800, 0, 16, 48);
  file.insert(file.end(), {0x12, 0x34, 0xFF, 0xFF});
  WriteFile(dir.file("t.hsn"), file);
  EXPECT_EQ(DecodeStd(dir.file("t.hsn")), (std::vector<int16_t>{0x1234, 0x1234, -1, -1}));
}

TEST(Hsn, ExportHeaderBytes) {
  // 16-bit stereo, 4000 sample bytes at 44100 Hz.
  std::vector<int16_t> stereo(2000);
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(i * 29 - 29000);
  TempDir dir;
  ASSERT_EQ(ExportStd(stereo, 44100, dir.file("o.hsn"), TYP_HSN, 15), 0);
  Bytes out = ReadFile(dir.file("o.hsn"));
  ASSERT_EQ(out.size(), 4090u);
  Bytes want = kOurs;
  want.resize(20, 0);
  AppendBE32(want, 4000);
  for (uint16_t v : std::initializer_list<uint16_t>{4410, 1, 0, 16, 0, 40, 20, 20, 10, 10}) AppendBE16(want, v);
  want.resize(90, 0);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 90), want);
  EXPECT_EQ(GetBE16(&out[90]), static_cast<uint16_t>(stereo[0]));
}

TEST(Hsn, RoundTrips) {
  struct Case {
    uint16_t fmt;
    int32_t rate, rateBack;
  };
  const Case cases[] = {{15, 44100, 44100}, {13, 11025, 11020}, {14, 22050, 22050}, {12, 8000, 8000}, {12, 9, 0}};
  std::vector<int16_t> stereo(2 * 500);
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(i * 65 - 32000);
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    ASSERT_EQ(ExportStd(stereo, c.rate, dir.file("o.hsn"), TYP_HSN, c.fmt), 0);
    SampleSpec spec{};
    std::vector<int16_t> back = DecodeStd(dir.file("o.hsn"), &spec);
    EXPECT_EQ(spec.Fmt, c.fmt & ~((c.fmt & FMT_16BIT) ? 0 : FMT_MOTOROLA));
    EXPECT_EQ(spec.DataPos, 90);
    EXPECT_EQ(spec.Freq, c.rateBack);
    ASSERT_EQ(back.size(), stereo.size());
    for (size_t i = 0; i < back.size(); i += 2) {
      int32_t l = stereo[i], r = stereo[i + 1];
      if (!(c.fmt & FMT_STEREO)) l = r = (l + r) / 2;
      if (!(c.fmt & FMT_16BIT)) {
        l = (l >> 8) * 256;
        r = (r >> 8) * 256;
      }
      ASSERT_EQ(back[i], l) << i;
      ASSERT_EQ(back[i + 1], r) << i;
    }
    // Exporting what was read back gives the same file again.
    const Bytes first = ReadFile(dir.file("o.hsn"));
    ASSERT_EQ(ConvertFile(dir.file("o.hsn"), dir.file("p.hsn"), TYP_HSN, c.fmt), 0);
    EXPECT_EQ(ReadFile(dir.file("p.hsn")), first);
  }
}

}  // namespace
