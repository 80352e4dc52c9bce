// A format kept from the import that the export type cannot hold is written
// as the nearest one it can, with a header that describes the data; and the
// writers of AIFF, AIFF-Cubase, AVR, HSN and SND report failed writes.
#include <gtest/gtest.h>

#include "formats/aiff.h"
#include "formats/avr.h"
#include "formats/hsn.h"
#include "formats/snd.h"
#include "tests/support/testutil.h"

namespace kept_format_test {

using namespace testutil;

namespace {

// File bytes of the mono samples 1000 and -100 in a normalised format code.
Bytes Encoded(uint16_t fmt) {
  Bytes b;
  for (int16_t s : {int16_t{1000}, int16_t{-100}}) {
    for (int ch = 0; ch < ((fmt & FMT_STEREO) ? 2 : 1); ++ch) {
      if (fmt & FMT_MULAW) {
        b.push_back(s == 1000 ? 0xCE : 0x72);
      } else if (fmt & FMT_16BIT) {
        auto v = static_cast<uint16_t>(s + ((fmt & FMT_SIGNED) ? 0 : 0x8000));
        AppendBE16(b, v);
      } else {
        b.push_back(static_cast<uint8_t>((s >> 8) + ((fmt & FMT_SIGNED) ? 0 : 128)));
      }
    }
  }
  return b;
}

size_t DataOffset(int16_t typ) {
  switch (typ) {
    case TYP_AIFF:
      return 54;
    case TYP_CUBASE:
      return 512;
    case TYP_AVR:
      return 128;
    case TYP_HSN:
      return 90;
    default:
      return 28;
  }
}

struct KeptCase {
  int16_t typ;
  uint16_t kept, written;
};

TEST(KeptFormat, NormalisedToWhatTheTypeHolds) {
  const KeptCase cases[] = {
      // AIFF and AIFF-Cubase: signed only, 16-bit big-endian, no µ-law or Deltapack.
      {TYP_AIFF, 0x05, 0x0D},
      {TYP_AIFF, 0x07, 0x0F},
      {TYP_AIFF, 0x01, 0x0D},
      {TYP_AIFF, 0x00, 0x04},
      {TYP_AIFF, 0x02, 0x06},
      {TYP_AIFF, 0x08, 0x0C},
      {TYP_AIFF, 0x0A, 0x0E},
      {TYP_AIFF, 0x24, 0x04},
      {TYP_AIFF, 0x26, 0x06},
      {TYP_AIFF, 0x14, 0x04},
      {TYP_AIFF, 0x16, 0x06},
      {TYP_CUBASE, 0x05, 0x0D},
      {TYP_CUBASE, 0x02, 0x06},
      {TYP_CUBASE, 0x24, 0x04},
      // AVR: unsigned stays unsigned.
      {TYP_AVR, 0x05, 0x0D},
      {TYP_AVR, 0x07, 0x0F},
      {TYP_AVR, 0x01, 0x09},
      {TYP_AVR, 0x00, 0x00},
      {TYP_AVR, 0x02, 0x02},
      {TYP_AVR, 0x24, 0x04},
      {TYP_AVR, 0x14, 0x04},
      {TYP_AVR, 0x16, 0x06},
      // HSN: signed only, no µ-law or Deltapack.
      {TYP_HSN, 0x05, 0x0D},
      {TYP_HSN, 0x01, 0x0D},
      {TYP_HSN, 0x00, 0x04},
      {TYP_HSN, 0x0A, 0x0E},
      {TYP_HSN, 0x24, 0x04},
      {TYP_HSN, 0x26, 0x06},
      {TYP_HSN, 0x14, 0x04},
      // SND: µ-law stays, everything else signed linear.
      {TYP_SND, 0x05, 0x0D},
      {TYP_SND, 0x01, 0x0D},
      {TYP_SND, 0x00, 0x04},
      {TYP_SND, 0x0A, 0x0E},
      {TYP_SND, 0x24, 0x24},
      {TYP_SND, 0x26, 0x26},
      {TYP_SND, 0x14, 0x04},
      {TYP_SND, 0x16, 0x06},
  };
  TempDir dir;
  const std::vector<int16_t> stereo = {1000, 1000, -100, -100};
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.typ << " kept 0x" << std::hex << c.kept);
    SampleSpec outspec{};
    ASSERT_EQ(ExportStd(stereo, 8000, dir.file("o"), c.typ, c.kept, &outspec), 0);
    EXPECT_EQ(outspec.Fmt, c.written);
    const Bytes out = ReadFile(dir.file("o"));
    const Bytes want = Encoded(c.written);
    const size_t at = DataOffset(c.typ);
    ASSERT_GE(out.size(), at + want.size());
    EXPECT_EQ(Bytes(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + want.size())), want);
    // The header describes the data that were written.
    SampleSpec back{};
    ASSERT_EQ(GetInfo(dir.file("o").c_str(), &back), RC_OK_IDENT);
    EXPECT_EQ(back.Typ, c.typ == TYP_CUBASE ? TYP_AIFF : c.typ);
    const uint16_t motorola = (c.written & FMT_16BIT) ? 0 : FMT_MOTOROLA;
    EXPECT_EQ(back.Fmt & ~motorola, c.written & ~motorola);
    EXPECT_EQ(back.DataPos, static_cast<int64_t>(at));
  }
}

TEST(KeptFormat, FailedWritesAreReported) {
  struct Writer {
    int16_t typ;
    FromStdFn fromStd;
    WrtHeadFn wrtHead;
    FinishFn finish;
  };
  const Writer writers[] = {
      {TYP_AIFF, AiffFromStd, AiffWrtHead, AiffFinish}, {TYP_CUBASE, AiffFromStd, AiffWrtHead, AiffFinish},
      {TYP_AVR, AvrFromStd, AvrWrtHead, AvrFinish},     {TYP_HSN, HsnFromStd, HsnWrtHead, HsnFinish},
      {TYP_SND, SndFromStd, SndWrtHead, SndFinish},
  };
  testutil::WorkBuffer wb;
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.typ);
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    std::setvbuf(full, nullptr, _IONBF, 0);
    SampleSpec in{};
    SampleSpec out{};
    out.Typ = w.typ;
    out.Fmt = 15;
    out.Freq = 44100;
    w.wrtHead(full, &in, &out);
    std::fill(wb.buf(), wb.buf() + 512, int16_t{300});
    EXPECT_EQ(w.fromStd(full, &out, 1024, wb.buf()), -1);
    EXPECT_EQ(w.finish(full, &out), 0);
    std::fclose(full);
  }
}

}  // namespace

}  // namespace kept_format_test
