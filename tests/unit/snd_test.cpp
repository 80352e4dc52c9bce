// SND: identification from the 28-byte header, reading from the data offset
// to the end of the file, export headers and µ-law data.
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "formats/snd.h"
#include "tests/support/testutil.h"

using namespace testutil;

namespace {

Bytes SndHead(uint32_t encoding, uint32_t channels, uint32_t rate = 8000, uint32_t offset = 28,
              uint32_t size = 0xFFFFFFFF, const char* magic = ".snd") {
  Bytes b;
  AppendStr(b, magic);
  AppendBE32(b, offset);
  AppendBE32(b, size);
  AppendBE32(b, encoding);
  AppendBE32(b, rate);
  AppendBE32(b, channels);
  b.resize(offset < 28 ? 28 : offset, 'i');  // information text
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
  int64_t dataPos = 0;
};

TEST(Snd, Identification) {
  const IdentCase cases[] = {
      {"mono µ-law", SndHead(1, 1), 1, 0x24, 4, 8000, 28},
      {"stereo µ-law", SndHead(1, 2), 1, 0x26, 2, 8000, 28},
      {"mono 8-bit", SndHead(2, 1, 22050), 1, 0x04, 4, 22050, 28},
      {"stereo 8-bit", SndHead(2, 2), 1, 0x06, 2, 8000, 28},
      {"mono 16-bit", SndHead(3, 1, 44100), 1, 0x0D, 2, 44100, 28},
      {"stereo 16-bit", SndHead(3, 2, 48000), 1, 0x0F, 1, 48000, 28},
      {"data offset 40", SndHead(3, 2, 8000, 40), 1, 0x0F, 1, 8000, 40},
      {"largest signed rate", SndHead(3, 2, 0x7FFFFFFF), 1, 0x0F, 1, 0x7FFFFFFF, 28},
      {"encoding 27", SndHead(27, 1), 2},
      {"encoding 6", SndHead(6, 2), 2},
      {"encoding 0", SndHead(0, 1), 2},
      {"three channels", SndHead(3, 3), 2},
      {"no channels", SndHead(3, 0), 2},
      {"rate beyond 2^31 - 1", SndHead(3, 2, 0x80000000u), 2},
      {"upper-case magic", SndHead(3, 2, 8000, 28, 0, ".SND"), 0},
      {"27 bytes", Cut(SndHead(3, 2), 27), 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec spec{};
    ASSERT_EQ(ProbeHead(SndTstHead, dir.file("t.snd"), c.file, &spec), c.result);
    EXPECT_EQ(spec.Frames, 0);
    if (c.result != 1) continue;
    EXPECT_EQ(spec.Typ, TYP_SND);
    EXPECT_EQ(spec.Fmt, c.fmt);
    EXPECT_EQ(spec.ExpFac, c.expFac);
    EXPECT_EQ(spec.Freq, c.freq);
    EXPECT_EQ(spec.DataPos, c.dataPos);
    EXPECT_EQ(spec.DataLen, 0);
  }
  WriteFile(dir.file("t.snd"), SndHead(27, 1));
  SampleSpec spec{};
  EXPECT_EQ(GetInfo(dir.file("t.snd").c_str(), &spec), RC_UNSUPPORTED);
}

TEST(Snd, DataRunFromTheOffsetToTheEnd) {
  // Bytes 28 to 39 are information text; the data size field says 2 bytes
  // but every byte to the end of the file is a sample.
  TempDir dir;
  Bytes file = SndHead(3, 1, 8000, 40, 2);
  file.insert(file.end(), {0x12, 0x34, 0x80, 0x00, 0x00, 0x01});
  WriteFile(dir.file("t.snd"), file);
  EXPECT_EQ(DecodeStd(dir.file("t.snd")), (std::vector<int16_t>{0x1234, 0x1234, -32768, -32768, 1, 1}));

  file = SndHead(1, 2, 8000, 28, 0xFFFFFFFF);
  file.insert(file.end(), {0x00, 0x80, 0x7F, 0xFF});
  WriteFile(dir.file("t.snd"), file);
  EXPECT_EQ(DecodeStd(dir.file("t.snd")), (std::vector<int16_t>{-32767, 32767, 0, 0}));
}

TEST(Snd, MonoMulawExportBytes) {
  // 4000 frames at 8000 Hz: samples with known codes, left = right.
  const int16_t samples[] = {5, -5, 100, -100, 1000, 32767, -32768, 0, -1, 32766};
  const uint8_t codes[] = {0xFE, 0x7E, 0xF2, 0x72, 0xCE, 0x80, 0x00, 0xFF, 0x7F, 0x81};
  std::vector<int16_t> stereo;
  Bytes data;
  for (int i = 0; i < 4000; ++i) {
    stereo.push_back(samples[i % 10]);
    stereo.push_back(samples[i % 10]);
    data.push_back(codes[i % 10]);
  }
  TempDir dir;
  ASSERT_EQ(ExportStd(stereo, 8000, dir.file("o.snd"), TYP_SND, 0x24), 0);
  Bytes out = ReadFile(dir.file("o.snd"));
  ASSERT_EQ(out.size(), 4028u);
  Bytes want;
  AppendStr(want, ".snd");
  for (uint32_t v : {28u, 4000u, 1u, 8000u, 1u, 0u}) AppendBE32(want, v);
  want.insert(want.end(), data.begin(), data.end());
  EXPECT_EQ(out, want);
}

TEST(Snd, ExportHeaders) {
  struct Case {
    uint16_t fmt;
    uint32_t encoding, channels;
    size_t bytesPerFrame;
  };
  const Case cases[] = {{15, 3, 2, 4}, {13, 3, 1, 2}, {14, 2, 2, 2}, {12, 2, 1, 1}, {0x26, 1, 2, 2}, {0x24, 1, 1, 1}};
  TempDir dir;
  std::vector<int16_t> stereo(2 * 300);
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(i * 101 - 30000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    ASSERT_EQ(ExportStd(stereo, 11025, dir.file("o.snd"), TYP_SND, c.fmt), 0);
    Bytes out = ReadFile(dir.file("o.snd"));
    ASSERT_EQ(out.size(), 28 + 300 * c.bytesPerFrame);
    EXPECT_EQ(GetBE32(&out[4]), 28u);
    EXPECT_EQ(GetBE32(&out[8]), 300 * c.bytesPerFrame);
    EXPECT_EQ(GetBE32(&out[12]), c.encoding);
    EXPECT_EQ(GetBE32(&out[16]), 11025u);
    EXPECT_EQ(GetBE32(&out[20]), c.channels);
    EXPECT_EQ(GetBE32(&out[24]), 0u);
    SampleSpec spec{};
    EXPECT_EQ(DecodeStd(dir.file("o.snd"), &spec).size(), stereo.size());
    EXPECT_EQ(spec.Fmt, c.fmt & ~((c.fmt & FMT_16BIT) ? 0 : FMT_MOTOROLA));
  }
}

}  // namespace
