// SND: identification from the 28-byte header, reading from the data offset
// to the end of the file, export headers and µ-law data.
#include <gtest/gtest.h>

#include "base/modstate.h"
#include "formats/snd.h"
#include "tests/support/testutil.h"

namespace snd_test {

using namespace testutil;

namespace {

using namespace SndHeader;

// Builds only a header, with no samples after it; tests append those themselves. The arguments go
// encoding, channels, rate, while in the file the rate comes before the channels.
Bytes SndHead(uint32_t encoding, uint32_t channels, uint32_t rate = 8000, uint32_t offset = Size,
              uint32_t size = 0xFFFFFFFF, const char* magic = ".snd") {
  // Never shorter than the fixed header, so the field writes below stay inside the buffer even for
  // a small offset. An offset of 40 gives 40 bytes, and whatever no field overwrites stays 'i'.
  Bytes b(offset < Size ? Size : offset, 'i');  // the information text
  SetText(b, Magic, magic);
  SetBE32(b, DataOffset, offset);
  SetBE32(b, DataSize, size);
  SetBE32(b, Encoding, encoding);
  SetBE32(b, SampleRate, rate);
  SetBE32(b, Channels, channels);
  return b;
}

Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// A result of 1 means accepted, 2 recognised but refused with a reason, and 0 not taken for this
// type, which leaves the reason empty. The expected spec is compared only for 1, so the other rows
// leave it out.
struct IdentCase {
  const char* what;
  Bytes file;
  int16_t result;
  const char* reason = "";  // of a refusal
  SampleSpec want{};
  uint8_t mixdown = 0;  // ImportMixdown while identifying
};

// What identification makes of an SND file in a format.
SampleSpec Snd(uint16_t fmt, int16_t expFac, int32_t freq = 8000, int64_t dataPos = Size) {
  // ExpFac is how many times the data grows as 16-bit stereo, at 4 bytes a frame: mono µ-law has 1
  // byte a frame and gives 4, stereo 16-bit gives 1. Members not named here stay at their
  // defaults.
  return {.Typ = TYP_SND, .Fmt = fmt, .Freq = freq, .DataPos = dataPos, .ExpFac = expFac};
}
// ... and of one in a wide encoding (big-endian), read as 16-bit mono (fmt 5) or stereo (7).
SampleSpec SndWide(uint16_t fmt, uint8_t kind, uint8_t bytes, uint16_t channels, uint8_t mixTo = 0) {
  // The factor follows from the 16-bit format the data is read as, not from the width of the
  // samples in the file.
  SampleSpec s = Snd(fmt, ExpFacOf(fmt));
  // The bit count is derived from the bytes, so 3 bytes give 24 bits. The channel count is the
  // file's own; with a mixdown, fmt follows the target instead, so 6 channels mixed to 2 expect
  // fmt 7.
  s.Wide = {kind, bytes, static_cast<uint8_t>(8 * bytes), true, false, channels, mixTo};
  return s;
}

TEST(Snd, Identification) {
  const IdentCase cases[] = {
      {.what = "mono µ-law", .file = SndHead(Mulaw, 1), .result = 1, .want = Snd(0x24, 4)},
      {.what = "stereo µ-law", .file = SndHead(Mulaw, 2), .result = 1, .want = Snd(0x26, 2)},
      {.what = "mono 8-bit", .file = SndHead(Linear8, 1, 22050), .result = 1, .want = Snd(0x04, 4, 22050)},
      {.what = "stereo 8-bit", .file = SndHead(Linear8, 2), .result = 1, .want = Snd(0x06, 2)},
      {.what = "mono 16-bit", .file = SndHead(Linear16, 1, 44100), .result = 1, .want = Snd(0x0D, 2, 44100)},
      {.what = "stereo 16-bit", .file = SndHead(Linear16, 2, 48000), .result = 1, .want = Snd(0x0F, 1, 48000)},
      {.what = "data offset 40", .file = SndHead(Linear16, 2, 8000, 40), .result = 1, .want = Snd(0x0F, 1, 8000, 40)},
      {.what = "largest signed rate",
       .file = SndHead(Linear16, 2, 0x7FFFFFFF),
       .result = 1,
       .want = Snd(0x0F, 1, 0x7FFFFFFF)},
      {.what = "24-bit mono", .file = SndHead(Linear24, 1), .result = 1, .want = SndWide(5, WIDE_INT, 3, 1)},
      {.what = "32-bit stereo", .file = SndHead(Linear32, 2), .result = 1, .want = SndWide(7, WIDE_INT, 4, 2)},
      {.what = "float stereo", .file = SndHead(Float32, 2), .result = 1, .want = SndWide(7, WIDE_FLOAT, 4, 2)},
      {.what = "double mono", .file = SndHead(Float64, 1), .result = 1, .want = SndWide(5, WIDE_FLOAT, 8, 1)},
      {.what = "A-law mono", .file = SndHead(Alaw, 1), .result = 1, .want = SndWide(5, WIDE_ALAW, 1, 1)},
      {.what = "G.721 keeps its reason",
       .file = SndHead(23, 1),
       .result = 2,
       .reason = "SND: encoding 23 (G.721 ADPCM)"},
      {.what = "encoding 0", .file = SndHead(0, 1), .result = 2, .reason = "SND: encoding 0"},
      {.what = "three channels", .file = SndHead(Linear16, 3), .result = 2, .reason = "SND: 3 channels"},
      {.what = "16-bit 3 channels mixed to 1",
       .file = SndHead(Linear16, 3),
       .result = 1,
       .want = SndWide(5, WIDE_INT, 2, 3, 1),
       .mixdown = 1},
      {.what = "8-bit 6 channels mixed to 2",
       .file = SndHead(Linear8, 6),
       .result = 1,
       .want = SndWide(7, WIDE_INT, 1, 6, 2),
       .mixdown = 2},
      {.what = "float 4 channels mixed to 2",
       .file = SndHead(Float32, 4),
       .result = 1,
       .want = SndWide(7, WIDE_FLOAT, 4, 4, 2),
       .mixdown = 2},
      {.what = "129 channels of 32 bits",
       .file = SndHead(Linear32, 129),
       .result = 2,
       .reason = "SND: 129 channels",
       .mixdown = 2},
      // This type's own mu-law curve has no wide form to mix.
      {.what = "mu-law of 4 channels",
       .file = SndHead(Mulaw, 4),
       .result = 2,
       .reason = "SND: 4 channels",
       .mixdown = 2},
      {.what = "no channels with a mixdown",
       .file = SndHead(Linear16, 0),
       .result = 2,
       .reason = "SND: 0 channels",
       .mixdown = 2},
      {.what = "no channels", .file = SndHead(Linear16, 0), .result = 2, .reason = "SND: 0 channels"},
      {.what = "rate beyond 2^31 - 1",
       .file = SndHead(Linear16, 2, 0x80000000u),
       .result = 2,
       .reason = "SND: sample rate above 2147483647 Hz"},
      {.what = "upper-case magic", .file = SndHead(Linear16, 2, 8000, Size, 0, ".SND"), .result = 0},
      {.what = "27 bytes", .file = Cut(SndHead(Linear16, 2), Size - 1), .result = 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec spec{};
    // A global that identification reads. It is put back to 0 before the first ASSERT, which
    // leaves the test on failure and would otherwise hand the mixdown on to later tests.
    ImportMixdown = c.mixdown;
    const int16_t rc = ProbeHead(SndTstHead, dir.file("t.snd"), c.file, &spec);
    ImportMixdown = 0;
    ASSERT_EQ(rc, c.result);
    // Checked for accepted files too, so a refusal's reason must not linger into the next case.
    EXPECT_STREQ(RefusalReason(), c.reason);
    // Identification leaves the frames uncounted, even for an accepted file.
    EXPECT_EQ(spec.Frames, 0);
    if (c.result == 1) ExpectSpec(spec, c.want);
  }
  // The same refusal seen through the public entry: a result of 2 from the header test surfaces as
  // RC_UNSUPPORTED.
  WriteFile(dir.file("t.snd"), SndHead(23, 1));
  SampleSpec spec{};
  EXPECT_EQ(GetInfo(dir.file("t.snd").c_str(), &spec), RC_UNSUPPORTED);
}

TEST(Snd, DataRunFromTheOffsetToTheEnd) {
  // Bytes 28 to 39 are information text; the data size field says 2 bytes
  // but every byte to the end of the file is a sample.
  TempDir dir;
  Bytes file = SndHead(3, 1, 8000, 40, 2);
  // Three big-endian 16-bit samples. Obeying the size field would yield only 0x1234, and starting
  // at byte 28 would turn the text into samples.
  file.insert(file.end(), {0x12, 0x34, 0x80, 0x00, 0x00, 0x01});
  WriteFile(dir.file("t.snd"), file);
  // Each mono sample comes back twice, as left and right.
  EXPECT_EQ(DecodeStd(dir.file("t.snd")), (std::vector<int16_t>{0x1234, 0x1234, -32768, -32768, 1, 1}));

  file = SndHead(1, 2, 8000, 28, 0xFFFFFFFF);
  // Two stereo frames of µ-law: the codes 0x00 and 0x80 are the negative and positive full scale,
  // while 0x7F and 0xFF both decode to 0.
  file.insert(file.end(), {0x00, 0x80, 0x7F, 0xFF});
  WriteFile(dir.file("t.snd"), file);
  EXPECT_EQ(DecodeStd(dir.file("t.snd")), (std::vector<int16_t>{-32767, 32767, 0, 0}));
}

// The field table against the layout, byte by byte: 4000 frames at 8000 Hz
// of samples with known codes, left = right.
TEST(Snd, MonoMulawExportBytes) {
  const int16_t samples[] = {5, -5, 100, -100, 1000, 32767, -32768, 0, -1, 32766};
  // Matched to the samples by index. Codes of negative samples lack the top bit, so 0 and -1
  // differ only there (0xFF and 0x7F). -32768 shares the full-scale code 0x00, which decodes to
  // -32767.
  const uint8_t codes[] = {0xFE, 0x7E, 0xF2, 0x72, 0xCE, 0x80, 0x00, 0xFF, 0x7F, 0x81};
  std::vector<int16_t> stereo;
  Bytes data;
  for (int i = 0; i < 4000; ++i) {
    // Equal channels keep the mono mix at the sample's own value, so the expected codes are exact.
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
  // In file order: data offset, data size in bytes, encoding, rate, channels and the empty
  // information field.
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
  // In fmt, bit 1 selects 16-bit samples, bit 2 stereo and bit 0x20 µ-law: 15 is 16-bit stereo
  // with 4 bytes a frame, 0x24 is mono µ-law with 1.
  const Case cases[] = {{15, 3, 2, 4}, {13, 3, 1, 2}, {14, 2, 2, 2}, {12, 2, 1, 1}, {0x26, 1, 2, 2}, {0x24, 1, 1, 1}};
  TempDir dir;
  std::vector<int16_t> stereo(2 * 300);
  // The ramp runs from -30000 to 599 * 101 - 30000 = 30499, so the cast never overflows.
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(i * 101 - 30000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    ASSERT_EQ(ExportStd(stereo, 11025, dir.file("o.snd"), TYP_SND, c.fmt), 0);
    Bytes out = ReadFile(dir.file("o.snd"));
    // Every case writes the same path, so a shorter export after a longer one must not keep old
    // bytes: 1228 for fmt 15, then 628 for 13.
    ASSERT_EQ(out.size(), 28 + 300 * c.bytesPerFrame);
    EXPECT_EQ(FieldBE32(out, DataOffset), Size);
    EXPECT_EQ(FieldBE32(out, DataSize), 300 * c.bytesPerFrame);
    EXPECT_EQ(FieldBE32(out, Encoding), c.encoding);
    EXPECT_EQ(FieldBE32(out, SampleRate), 11025u);
    EXPECT_EQ(FieldBE32(out, Channels), c.channels);
    EXPECT_EQ(FieldBE32(out, Information), 0u);
    SampleSpec spec{};
    // Decoding gives stereo even for a mono file, hence 600 values each time. Only the count is
    // compared, since mono and 8-bit exports lose detail.
    EXPECT_EQ(DecodeStd(dir.file("o.snd"), &spec).size(), stereo.size());
    // Byte order means nothing for single-byte samples, so identification reports them without
    // that bit: 14 comes back as 6 and 12 as 4, while 15 and 13 return unchanged.
    EXPECT_EQ(spec.Fmt, c.fmt & ~((c.fmt & FMT_16BIT) ? 0 : FMT_MOTOROLA));
  }
}

}  // namespace

}  // namespace snd_test
