// AVR: identification from the 128-byte header, reading to the end of the
// file, export headers.
#include <gtest/gtest.h>

#include "formats/avr.h"
#include "tests/support/testutil.h"

namespace avr_test {

using namespace testutil;

namespace {

using namespace AvrHeader;

// Builds the 128-byte header alone; tests that need samples append them. The 0x5A filler and the
// size field of 12345 are there to disturb a reader that relies on fields it should pass over.
Bytes AvrHead(uint16_t stereo, uint16_t bits, uint16_t sign, uint32_t rate, const char* magic = "2BIT") {
  Bytes b(Size, 0x5A);  // reserved and user data, never looked at
  SetText(b, Magic, magic);
  SetText(b, SampleName, "name\0\0\0\0");
  SetBE16(b, StereoFlag, stereo);
  SetBE16(b, Resolution, bits);
  SetBE16(b, SignFlag, sign);
  SetBE16(b, LoopFlag, 0);
  SetBE16(b, MidiNote, 0xFFFF);
  SetBE32(b, Rate, rate);
  SetBE32(b, SizeInSamples, 12345);  // never looked at
  return b;
}

// Takes its argument by value, so the caller's header stays whole. One byte less than the header
// is enough for a file not to count as AVR.
Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// The results are 1 for recognised, 2 for refused with a reason and 0 for not an AVR file. The
// reason must be empty unless the result is 2, and want is compared only with result 1.
struct IdentCase {
  const char* what;
  Bytes file;
  int16_t result;
  const char* reason = "";  // of a refusal
  SampleSpec want{};
};

// What identification makes of an AVR file in a format.
SampleSpec Avr(uint16_t fmt, int16_t expFac, int32_t freq) {
  // The data start directly behind the fixed header. The data length stays zero because the files
  // of the identification test end with their header.
  return {.Typ = TYP_AVR, .Fmt = fmt, .Freq = freq, .DataPos = Size, .ExpFac = expFac};
}

TEST(Avr, Identification) {
  // Only the low bytes of the rate field count: FF 00 AC 44 and 00 00 AC 44 both mean 44100. A
  // stereo or sign flag is set only by the value Yes; 1 counts as not set. 16-bit formats carry
  // the big-endian bit 8, and 8-bit ones do not, hence 0x09 but 0x00 for unsigned mono.
  const IdentCase cases[] = {
      {.what = "rate FF 00 AC 44", .file = AvrHead(Yes, 16, Yes, 0xFF00AC44), .result = 1, .want = Avr(0x0F, 1, 44100)},
      {.what = "rate 00 00 56 22", .file = AvrHead(Yes, 16, Yes, 0x00005622), .result = 1, .want = Avr(0x0F, 1, 22050)},
      {.what = "16-bit mono unsigned", .file = AvrHead(0, 16, 0, 8000), .result = 1, .want = Avr(0x09, 2, 8000)},
      {.what = "8-bit stereo signed", .file = AvrHead(Yes, 8, Yes, 8000), .result = 1, .want = Avr(0x06, 2, 8000)},
      {.what = "8-bit mono unsigned", .file = AvrHead(0, 8, 0, 0xFF001F40), .result = 1, .want = Avr(0x00, 4, 8000)},
      {.what = "stereo flag 1 is mono", .file = AvrHead(1, 8, Yes, 8000), .result = 1, .want = Avr(0x04, 4, 8000)},
      {.what = "sign flag 1 is unsigned", .file = AvrHead(Yes, 16, 1, 8000), .result = 1, .want = Avr(0x0B, 1, 8000)},
      {.what = "12-bit", .file = AvrHead(Yes, 12, Yes, 8000), .result = 2, .reason = "AVR: 12 bits per sample"},
      {.what = "0-bit", .file = AvrHead(0, 0, 0, 8000), .result = 2, .reason = "AVR: 0 bits per sample"},
      {.what = "lower-case magic", .file = AvrHead(0, 8, 0, 8000, "2bit"), .result = 0},
      {.what = "127 bytes", .file = Cut(AvrHead(0, 8, 0, 8000), 127), .result = 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec spec{};
    ASSERT_EQ(ProbeHead(AvrTstHead, dir.file("t.avr"), c.file, &spec), c.result);
    // Also checked for accepted files, where the reason must be empty.
    EXPECT_STREQ(RefusalReason(), c.reason);
    EXPECT_EQ(spec.Frames, 0);
    if (c.result == 1) ExpectSpec(spec, c.want);
  }
  // The same refusal seen through GetInfo, which must pass it on as unsupported.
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
  // Unsigned bytes have their middle at 0x80, so a sample is (byte - 128) * 256: 0xFF gives 32512,
  // 0x81 gives 256 and 0x7F gives -256. Mono fills both channels.
  EXPECT_EQ(DecodeStd(dir.file("t.avr")),
            (std::vector<int16_t>{0, 0, 32512, 32512, -32768, -32768, 256, 256, -256, -256}));

  file = AvrHead(0xFFFF, 16, 0xFFFF, 8000);
  file.insert(file.end(), {0x12, 0x34, 0xFE, 0xDC});
  WriteFile(dir.file("t.avr"), file);
  // Big-endian and signed: FE DC is 0xFEDC, which is 0x0124 below zero.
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
  // The sample count takes each channel separately: 1000 stereo frames are 2000 samples and, at 16
  // bits, 4000 bytes.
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
    ASSERT_EQ(out.size(), Size + c.dataBytes);
    // The expected header starts as zeros and the whole 128 bytes are compared, so fields not set
    // here, such as the sample name and the loop flag, must be written as zero.
    Bytes want(Size, 0);
    SetText(want, Magic, "2BIT");
    SetBE16(want, StereoFlag, c.stereo);
    SetBE16(want, Resolution, c.bits);
    SetBE16(want, SignFlag, c.sign);
    SetBE16(want, MidiNote, 0xFFFF);
    // Export sets the top byte of the rate field to FF, so 44100 is stored as FF 00 AC 44. Reading
    // has to leave that byte out to get the same rate back.
    SetBE32(want, Rate, 0xFF000000u | static_cast<uint32_t>(c.rate));
    SetBE32(want, SizeInSamples, c.samples);
    SetBE32(want, LoopEnd, c.samples);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + Size), want);

    SampleSpec spec{};
    std::vector<int16_t> back = DecodeStd(dir.file("o.avr"), &spec);
    // Byte order means nothing for single bytes, so an 8-bit file comes back without FMT_MOTOROLA:
    // 14 is read as 6 and 8 as 0, while 16-bit formats return unchanged.
    EXPECT_EQ(spec.Fmt, c.fmt & ~((c.fmt & FMT_16BIT) ? 0 : FMT_MOTOROLA));
    EXPECT_EQ(spec.Freq, c.rate);
    EXPECT_EQ(back.size(), stereo.size());
  }
}

// The field table against the layout, byte by byte: 16-bit stereo signed,
// 4000 sample bytes at 44100 Hz.
TEST(Avr, ExportHeaderByteByByte) {
  // 2000 samples are 0x07D0 in the size and loop end fields. The two bytes of each sample differ,
  // so a swapped byte order would show.
  std::vector<int16_t> stereo(2000, 0x0102);
  TempDir dir;
  ASSERT_EQ(ExportStd(stereo, 44100, dir.file("o.avr"), TYP_AVR, 15), 0);
  Bytes want = {'2',  'B',  'I',  'T',  0,    0,    0, 0, 0,    0,    0,    0,      // magic, sample name
                0xFF, 0xFF, 0x00, 0x10, 0xFF, 0xFF,                                 // stereo, resolution, sign
                0x00, 0x00, 0xFF, 0xFF,                                             // loop flag, MIDI note
                0xFF, 0x00, 0xAC, 0x44,                                             // rate
                0x00, 0x00, 0x07, 0xD0, 0,    0,    0, 0, 0x00, 0x00, 0x07, 0xD0};  // size, loop begin and end
  want.resize(128, 0);
  want.insert(want.end(), {0x01, 0x02});
  const Bytes out = ReadFile(dir.file("o.avr"));
  ASSERT_EQ(out.size(), 4128u);
  // Two bytes more than the header, which proves that the first sample follows at byte 128 without
  // a gap.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 130), want);
}

TEST(Avr, SixteenBitExportIsBigEndian) {
  TempDir dir;
  ASSERT_EQ(ExportStd({0x1234, -2, 0x7FFF, -32768}, 8000, dir.file("o.avr"), TYP_AVR, 15), 0);
  Bytes out = ReadFile(dir.file("o.avr"));
  EXPECT_EQ(Bytes(out.begin() + 128, out.end()), (Bytes{0x12, 0x34, 0xFF, 0xFE, 0x7F, 0xFF, 0x80, 0x00}));
  ASSERT_EQ(ExportStd({0x1234, -2, 0x7FFF, -32768}, 8000, dir.file("u.avr"), TYP_AVR, 11), 0);
  out = ReadFile(dir.file("u.avr"));
  // Unsigned export flips the top bit of each sample: 0x1234 becomes 0x9234, -2 (0xFFFE) becomes
  // 0x7FFE and -32768 becomes 0. Format 11 is 15 without the signed bit 4, and reading flips the
  // bit back.
  EXPECT_EQ(Bytes(out.begin() + 128, out.end()), (Bytes{0x92, 0x34, 0x7F, 0xFE, 0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(DecodeStd(dir.file("u.avr")), (std::vector<int16_t>{0x1234, -2, 0x7FFF, -32768}));
}

}  // namespace

}  // namespace avr_test
