// AIFF and AIFF-Cubase: extended rates, identification, the chunk search,
// reading up to the end of the sound data, export headers and lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tests/support/loops_testing.h"
#include "formats/aiff.h"
#include "base/bytes.h"
#include "base/modstate.h"
#include "base/refusal.h"
#include "tests/support/testutil.h"

namespace aiff_test {

using namespace testutil;

namespace {

using Ten = std::array<uint8_t, 10>;

// Zeroed first, so the result does not depend on IEEE8Byte writing each of the ten bytes.
Ten Extended(double v) {
  Ten t{};
  IEEE8Byte(t.data(), v);
  return t;
}

using namespace AiffHeader;

// The body goes in as it is, without a pad byte after an odd length. A test that wants the pad
// adds it as a separate one-byte entry, as the odd NAME case does; there 8 + 5 + 1 bytes move the
// sound data by 14.
Bytes Chunk(const char* id, const Bytes& body) {
  Bytes b;
  AppendChunkBE(b, id, body);
  return b;
}

// Builds the body alone, without the chunk head. The vector starts empty and grows as the fields
// are set. Without a compression type it ends after the rate, at the 18 bytes of a plain AIFF;
// with one, the type and the optional name follow.
Bytes CommBody(uint16_t channels, uint16_t bits, const Ten& rate, const char* compression = nullptr,
               const Bytes& name = {}) {
  Bytes b;
  SetBE16(b, NumChannels, channels);
  // Larger than what the small test files hold, so it does not shorten their data. The case that
  // needs a true count overwrites this field afterwards.
  SetBE32(b, NumSampleFrames, 1234);  // never looked at
  SetBE16(b, SampleSize, bits);
  std::copy(rate.begin(), rate.end(), Grow(b, SampleRate));
  if (compression) {
    SetText(b, CompressionType, compression);
    b.insert(b.end(), name.begin(), name.end());
    // Short or absent names are filled with zeros to one common length, which is what makes
    // kAifcPos a constant. The maximum keeps a longer name whole: the 21 letters of "32-bit
    // floating point" plus the length byte give 22 bytes and push the SSND chunk 6 bytes further.
    b.resize(std::max<size_t>(b.size(), AifcCommRead), 0);
  }
  return b;
}

// An AIFC COMM chunk of this compression type.
Bytes Aifc(const char* compression, uint16_t channels, uint16_t bits, const Bytes& name = {}) {
  return Chunk("COMM", CommBody(channels, bits, Extended(44100), compression, name));
}

// A compression name as a Pascal string, padded to an even length.
Bytes PString(const std::string& text) {
  // The length byte counts the text without the pad. Eight characters give 9 bytes and are padded
  // to 10, while the first byte still says 8. One byte holds the length, so the text may have at
  // most 255 characters.
  Bytes b{static_cast<uint8_t>(text.size())};
  b.insert(b.end(), text.begin(), text.end());
  if (b.size() & 1) b.push_back(0);
  return b;
}

// A complete COMM chunk of a plain AIFF, head included. The rate is unsigned 32-bit, so that
// 2147483648, one more than a signed rate can hold, can be written too.
Bytes Comm(uint16_t channels, uint16_t bits, uint32_t rate = 44100) {
  return Chunk("COMM", CommBody(channels, bits, Extended(rate)));
}

// The offset field and the bytes really put before the data are separate arguments. Equal values
// give a regular file, while an offset of 100 with no lead bytes describes data that would start
// behind the chunk's own end.
Bytes Ssnd(const Bytes& data, uint32_t offset = 0, size_t lead = 0) {
  Bytes body;
  SetBE32(body, Offset, offset);
  SetBE32(body, BlockSize, 0);
  // The filler is not zero, so a reader that ignored the offset would return samples that differ
  // from the expected ones.
  body.resize(body.size() + lead, 0xEE);
  body.insert(body.end(), data.begin(), data.end());
  return Chunk("SSND", body);
}

// Joins finished chunks behind the 12-byte form head. The chunks are not checked or padded, so a
// test can also pass loose bytes to put the list out of step. The first four bytes can be
// replaced, because identification goes by the form type.
Bytes Form(const char* form, const std::vector<Bytes>& chunks, const char* magic = "FORM") {
  Bytes b;
  SetText(b, FormId, magic);
  SetText(b, FormType, form);
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  // Set last, when the length is known: the size counts what follows the size field itself, so a
  // 54-byte file gets 46.
  SetBE32(b, FormSize, static_cast<uint32_t>(b.size() - FormSize.end()));
  return b;
}

// For a file the test has already written: the handle goes to the recogniser and to fclose as
// fopen returns it, so the path must exist and be readable.
int16_t Probe(const std::string& path, SampleSpec* spec) {
  FILE* f = std::fopen(path.c_str(), "rb");
  int16_t rc = AiffTstHead(f, spec);
  std::fclose(f);
  return rc;
}

// The ten bytes are a sign bit, a 15-bit exponent biased by 16383 and a 64-bit mantissa with its
// leading 1 stored. For 44100 the exponent 0x400E means 15, and the mantissa starts with 0xAC44,
// which is 44100 itself. For 8000, 0x400B means 12, and 0xFA00 = 64000 shifted right by 15 - 12 =
// 3 gives 8000.
TEST(AiffRate, TenByteRatesBothWays) {
  struct Case {
    uint32_t rate;
    // The cases list the leading bytes; aggregate initialisation sets the rest to zero. Rate 0 is
    // ten zero bytes, without any exponent.
    Ten bytes;
  };
  const Case cases[] = {
      {44100, {0x40, 0x0E, 0xAC, 0x44}}, {22050, {0x40, 0x0D, 0xAC, 0x44}}, {48000, {0x40, 0x0E, 0xBB, 0x80}},
      {8000, {0x40, 0x0B, 0xFA, 0x00}},  {1, {0x3F, 0xFF, 0x80, 0x00}},     {0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // Each direction is compared with the written-out bytes, because a mistake made alike in both
    // conversions would cancel out in a round trip.
    EXPECT_EQ(Extended(c.rate), c.bytes);
    EXPECT_EQ(IEEE10Byte(c.bytes.data()), static_cast<long double>(c.rate));
  }
}

TEST(AiffRate, WholeRatesSurviveTheRoundTrip) {
  // The values include the largest signed and unsigned 32-bit numbers and 2^53, up to which a
  // double holds each whole number exactly. No rounding is therefore allowed for in the
  // comparison.
  for (double r : {2.0, 3.0, 11025.0, 96000.0, 192000.0, 2147483647.0, 4294967295.0, 9007199254740992.0}) {
    SCOPED_TRACE(r);
    Ten t = Extended(r);
    EXPECT_EQ(IEEE10Byte(t.data()), static_cast<long double>(r));
  }
  // Steps of 997 take in about 400 rates of mixed bit patterns up to 400000. The assertion ends
  // the test at the first wrong one.
  for (uint32_t r = 1; r < 400000; r += 997)
    ASSERT_EQ(IEEE10Byte(Extended(r).data()), static_cast<long double>(r)) << r;
  // The sign is the top bit of the first byte: 8000 starts with 0x40, so -8000 starts with 0x40 +
  // 0x80 = 0xC0.
  Ten neg = Extended(-8000.0);
  EXPECT_EQ(neg[0], 0xC0);
  EXPECT_EQ(IEEE10Byte(neg.data()), -8000.0L);
}

// One row of the identification table. The fields with defaults may be left out, so a row names
// just what matters to it.
struct IdentCase {
  const char* what;
  Bytes file;
  // 1 for a file that is accepted, 2 for an AIFF or AIFC file that is refused with a reason, 0 for
  // a file that is not taken for either.
  int16_t result;
  const char* reason = "";  // of a refusal
  // Compared for accepted files alone; rows with result 0 or 2 leave it empty.
  SampleSpec want{};
  uint8_t mixdown = 0;  // ImportMixdown during the probe
};

// 12 bytes of form head, 26 of COMM, 8 of SSND head and 8 of its fields.
constexpr int64_t kPos = FormHead + ChunkHead + CommSize + ChunkHead + SsndFields;

// The same with an AIFC COMM chunk of the shortest length.
constexpr int64_t kAifcPos = kPos + AifcCommRead - CommSize;

// What identification makes of an AIFF file in a format.
SampleSpec Aiff(uint16_t fmt, int16_t expFac, int32_t freq = 44100, int64_t dataPos = kPos, int64_t dataLen = 8) {
  // In the formats used here bit 0x01 stands for 16-bit samples, 0x02 for stereo and 0x08 for
  // big-endian order: 0x0F is big-endian 16-bit stereo, 0x07 the same in little-endian order. The
  // factor is 4 divided by the bytes of a frame, so 1 for 16-bit stereo, 2 for 16-bit mono or
  // 8-bit stereo and 4 for 8-bit mono. The default length is that of the eight data bytes in the
  // table.
  return {.Typ = TYP_AIFF, .Fmt = fmt, .Freq = freq, .DataLen = dataLen, .DataPos = dataPos, .ExpFac = expFac};
}

// An AIFC file of an encoding the format code cannot describe, read as
// 16-bit stereo (or mono) data; by default the whole frames of 8 bytes.
SampleSpec Wide(WideCode w, bool stereo, int64_t dataPos = kAifcPos, int64_t dataLen = -1) {
  // The format code is that of little-endian 16-bit data whatever the byte order in the file; the
  // real order and size are in the Wide member. For a mixdown, stereo describes the result and not
  // the channels of the file.
  SampleSpec s = Aiff(stereo ? 0x07 : 0x05, stereo ? 1 : 2, 44100, dataPos, dataLen);
  s.Wide = w;
  // A negative length means that the row gave none, since 0 is a real expectation. The frame size
  // comes from the Wide member, which must be set before this line. Frames of 3 bytes leave 8 - 8
  // % 3 = 6 bytes, and a 16-byte frame of two 64-bit floats leaves 0, as not one whole frame fits.
  if (dataLen < 0) s.DataLen = 8 - 8 % WideFrameBytes(s);
  return s;
}

// Shorthands for the wide encodings.
WideCode Int(uint8_t bytes, uint8_t bits, bool bigEndian, uint16_t channels, uint8_t mixTo = 0) {
  // Bytes is the container and Bits the sample size from the COMM chunk: 17 bits sit in 3 bytes
  // and 25 in 4. MixTo stays 0 where the channels are kept as they are.
  return {.Kind = WIDE_INT, .Bytes = bytes, .Bits = bits, .BigEndian = bigEndian, .Channels = channels, .MixTo = mixTo};
}
// Float, A-law and mu-law samples leave Bits at 0, since the kind and the container say it all.
// The big-endian flag is expected even for the one-byte codes, where order has no meaning.
WideCode Coded(uint8_t kind, uint8_t bytes, uint16_t channels, uint8_t mixTo = 0) {
  return {.Kind = kind, .Bytes = bytes, .BigEndian = true, .Channels = channels, .MixTo = mixTo};
}

// A file whose FORM and SSND sizes are 0, as a writer leaves them that
// cannot seek back: the sound data run to the end of the file.
Bytes Streamed(const Bytes& comm, const Bytes& data, uint32_t offset = 0) {
  // The offset is also the number of lead bytes, so the data really start where the field says.
  Bytes ssnd = Ssnd(data, offset, offset);
  // Both sizes are cleared after the builders have run, because Chunk and Form fill them in from
  // the true lengths.
  SetBE32(ssnd, ChunkSize, 0);
  Bytes file = Form("AIFF", {comm, ssnd});
  SetBE32(file, FormSize, 0);
  return file;
}

// Each row is written to disk and probed, then its return code, its refusal text and, where it is
// accepted, the whole description are compared. The positions expected for the data follow from
// the chunks in the row: an extra chunk with 4 bytes of body adds 8 + 4 = 12 to kPos.
TEST(Aiff, Identification) {
  // Eight bytes are two frames of 16-bit stereo or one of 32-bit stereo, but no whole number of
  // 3-byte samples, so the 24-bit rows also show that a partial frame is left out.
  const Bytes d(8, 0x11);
  // Infinity and not-a-number share the highest exponent, 0x7FFF. They differ in the mantissa: the
  // leading bit alone is infinity, a further bit makes it undefined. Both must be refused before
  // the rate is turned into an integer.
  Ten inf{0x7F, 0xFF, 0x80};
  Ten nan{0x7F, 0xFF, 0xC0};
  // A mono 16-bit file with the rate given as raw bytes, for rates that the integer argument of
  // Comm cannot express.
  auto rated = [&](const Ten& rate) { return Form("AIFF", {Chunk("COMM", CommBody(1, 16, rate)), Ssnd(d)}); };
  const IdentCase cases[] = {
      {.what = "16-bit stereo", .file = Form("AIFF", {Comm(2, 16), Ssnd(d)}), .result = 1, .want = Aiff(0x0F, 1)},
      {.what = "16-bit mono",
       .file = Form("AIFF", {Comm(1, 16, 22050), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x0D, 2, 22050)},
      {.what = "8-bit stereo", .file = Form("AIFF", {Comm(2, 8), Ssnd(d)}), .result = 1, .want = Aiff(0x06, 2)},
      {.what = "8-bit mono",
       .file = Form("AIFF", {Comm(1, 8, 8000), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x04, 4, 8000)},
      // 9 to 16 bits sit in 16-bit containers, 17 to 24 in 3-byte ones.
      {.what = "sampleSize 12 reads as 16-bit",
       .file = Form("AIFF", {Comm(2, 12), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x0F, 1)},
      {.what = "sampleSize 9 reads as 16-bit",
       .file = Form("AIFF", {Comm(1, 9), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x0D, 2)},
      {.what = "sampleSize 4 reads as 8-bit",
       .file = Form("AIFF", {Comm(1, 4), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x04, 4)},
      {.what = "sampleSize 17",
       .file = Form("AIFF", {Comm(1, 17), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(3, 17, true, 1), false, kPos)},
      {.what = "sampleSize 24",
       .file = Form("AIFF", {Comm(2, 24), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(3, 24, true, 2), true, kPos)},
      {.what = "sampleSize 25",
       .file = Form("AIFF", {Comm(2, 25), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(4, 25, true, 2), true, kPos)},
      {.what = "AIFC sampleSize 32",
       .file = Form("AIFC", {Aifc("NONE", 2, 32), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(4, 32, true, 2), true)},
      {.what = "sampleSize 33",
       .file = Form("AIFF", {Comm(1, 33), Ssnd(d)}),
       .result = 2,
       .reason = "AIFF: 33 bits per sample"},
      {.what = "AIFC sampleSize 64",
       .file = Form("AIFC", {Aifc("twos", 1, 64), Ssnd(d)}),
       .result = 2,
       .reason = "AIFC: 64 bits per sample"},
      // The compression types: byte order, sample size and kind.
      {.what = "twos 16-bit",
       .file = Form("AIFC", {Aifc("twos", 2, 16), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x0F, 1, 44100, kAifcPos)},
      {.what = "twos 8-bit",
       .file = Form("AIFC", {Aifc("twos", 1, 8), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x04, 4, 44100, kAifcPos)},
      {.what = "sowt 16-bit stereo",
       .file = Form("AIFC", {Aifc("sowt", 2, 16), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x07, 1, 44100, kAifcPos)},
      {.what = "sowt 16-bit mono",
       .file = Form("AIFC", {Aifc("sowt", 1, 16), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x05, 2, 44100, kAifcPos)},
      {.what = "sowt 8-bit",
       .file = Form("AIFC", {Aifc("sowt", 2, 8), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x06, 2, 44100, kAifcPos)},
      {.what = "sowt 24-bit",
       .file = Form("AIFC", {Aifc("sowt", 2, 24), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(3, 24, false, 2), true)},
      {.what = "sowt 32-bit",
       .file = Form("AIFC", {Aifc("sowt", 1, 32), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(4, 32, false, 1), false)},
      // The types of a fixed size go by their own, whatever sampleSize says.
      {.what = "in24",
       .file = Form("AIFC", {Aifc("in24", 2, 16), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(3, 24, true, 2), true)},
      {.what = "in32",
       .file = Form("AIFC", {Aifc("in32", 1, 32), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(4, 32, true, 1), false)},
      {.what = "23ni",
       .file = Form("AIFC", {Aifc("23ni", 2, 24), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(3, 24, false, 2), true)},
      {.what = "fl32",
       .file = Form("AIFC", {Aifc("fl32", 2, 32), Ssnd(d)}),
       .result = 1,
       .want = Wide(Coded(WIDE_FLOAT, 4, 2), true)},
      {.what = "FL32",
       .file = Form("AIFC", {Aifc("FL32", 1, 32), Ssnd(d)}),
       .result = 1,
       .want = Wide(Coded(WIDE_FLOAT, 4, 1), false)},
      {.what = "fl64",
       .file = Form("AIFC", {Aifc("fl64", 1, 64), Ssnd(d)}),
       .result = 1,
       .want = Wide(Coded(WIDE_FLOAT, 8, 1), false)},
      {.what = "FL64",
       .file = Form("AIFC", {Aifc("FL64", 2, 0), Ssnd(d)}),
       .result = 1,
       .want = Wide(Coded(WIDE_FLOAT, 8, 2), true)},
      {.what = "alaw",
       .file = Form("AIFC", {Aifc("alaw", 2, 8), Ssnd(d)}),
       .result = 1,
       .want = Wide(Coded(WIDE_ALAW, 1, 2), true)},
      {.what = "ALAW",
       .file = Form("AIFC", {Aifc("ALAW", 1, 16), Ssnd(d)}),
       .result = 1,
       .want = Wide(Coded(WIDE_ALAW, 1, 1), false)},
      {.what = "ulaw",
       .file = Form("AIFC", {Aifc("ulaw", 1, 8), Ssnd(d)}),
       .result = 1,
       .want = Wide(Coded(WIDE_ULAW, 1, 1), false)},
      {.what = "ULAW",
       .file = Form("AIFC", {Aifc("ULAW", 2, 16), Ssnd(d)}),
       .result = 1,
       .want = Wide(Coded(WIDE_ULAW, 1, 2), true)},
      {.what = "the compression name moves the SSND chunk only",
       .file = Form("AIFC", {Aifc("fl32", 2, 32, PString("32-bit floating point")), Ssnd(d)}),
       .result = 1,
       .want = Wide(Coded(WIDE_FLOAT, 4, 2), true, kAifcPos + 6)},
      // Compression types compare case-sensitively, as the ids do.
      {.what = "Sowt",
       .file = Form("AIFC", {Aifc("Sowt", 2, 16), Ssnd(d)}),
       .result = 2,
       .reason = "AIFC: compression 'Sowt'"},
      // More than two channels are mixed down when the front end asks for it.
      {.what = "six channels", .file = Form("AIFF", {Comm(6, 16), Ssnd(d)}), .result = 2, .reason = "AIFF: 6 channels"},
      {.what = "six channels mixed to two",
       .file = Form("AIFF", {Comm(6, 16), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(2, 16, true, 6, 2), true, kPos),
       .mixdown = 2},
      {.what = "three 8-bit channels mixed to one",
       .file = Form("AIFF", {Comm(3, 8), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(1, 8, true, 3, 1), false, kPos),
       .mixdown = 1},
      {.what = "four sowt channels of 12 bits mixed to two",
       .file = Form("AIFC", {Aifc("sowt", 4, 12), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(2, 16, false, 4, 2), true),
       .mixdown = 2},
      {.what = "eight float channels mixed to one",
       .file = Form("AIFC", {Aifc("fl64", 8, 64), Ssnd(d)}),
       .result = 1,
       .want = Wide(Coded(WIDE_FLOAT, 8, 8, 1), false),
       .mixdown = 1},
      {.what = "two channels are never mixed",
       .file = Form("AIFF", {Comm(2, 24), Ssnd(d)}),
       .result = 1,
       .want = Wide(Int(3, 24, true, 2), true, kPos),
       .mixdown = 1},
      {.what = "no channels, mixdown or not",
       .file = Form("AIFF", {Comm(0, 16), Ssnd(d)}),
       .result = 2,
       .reason = "AIFF: 0 channels",
       .mixdown = 2},
      {.what = "a frame larger than the largest mixed one",
       .file = Form("AIFC", {Aifc("fl64", 65, 64), Ssnd(d)}),
       .result = 2,
       .reason = "AIFC: 65 channels",
       .mixdown = 2},
      {.what = "the largest frame that is mixed",
       .file = Form("AIFC", {Aifc("fl64", 64, 64), Ssnd(d)}),
       .result = 1,
       .want = Wide(Coded(WIDE_FLOAT, 8, 64, 2), true),
       .mixdown = 2},
      {.what = "any first four bytes",
       .file = Form("AIFF", {Comm(2, 16), Ssnd(d)}, "JUNK"),
       .result = 1,
       .want = Aiff(0x0F, 1)},
      {.what = "rate 22050.9 truncates", .file = rated(Extended(22050.9)), .result = 1, .want = Aiff(0x0D, 2, 22050)},
      {.what = "rate 0", .file = rated(Ten{}), .result = 1, .want = Aiff(0x0D, 2, 0)},
      {.what = "largest signed rate",
       .file = Form("AIFF", {Comm(1, 16, 2147483647u), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x0D, 2, 2147483647)},
      {.what = "AIFC NONE",
       .file = Form("AIFC", {Aifc("NONE", 2, 16), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x0F, 1, 44100, kAifcPos)},
      {.what = "SSND offset",
       .file = Form("AIFF", {Comm(2, 16), Ssnd(d, 4, 4)}),
       .result = 1,
       .want = Aiff(0x0F, 1, 44100, kPos + 4)},
      // Offset and blockSize past the end of the file read as zero.
      {.what = "SSND cut after its header",
       .file = Form("AIFF", {Comm(2, 16), Bytes{'S', 'S', 'N', 'D', 0, 0, 0, 16}}),
       .result = 1,
       .want = Aiff(0x0F, 1)},
      {.what = "SSND smaller than 8 + offset",
       .file = Form("AIFF", {Comm(2, 16), Ssnd({}, 100)}),
       .result = 1,
       .want = Aiff(0x0F, 1, 44100, kPos + 100, 0)},
      {.what = "chunks before COMM",
       .file = Form("AIFF", {Chunk("FVER", Bytes(4, 0)), Comm(2, 16), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x0F, 1, 44100, kPos + 12)},
      // The chunks are found by walking the list: ids inside another chunk's
      // text are passed over, pad bytes behind odd sizes are skipped.
      {.what = "SSND inside an earlier chunk",
       .file = Form("AIFF", {Chunk("ANNO", Bytes{'S', 'S', 'N', 'D', 0, 0, 0, 12, 0, 0, 0, 0}), Comm(1, 8), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x04, 4, 44100, kPos + 20)},
      {.what = "COMM and SSND inside a NAME before them",
       .file = Form("AIFF", {Chunk("NAME", Bytes{'C', 'O', 'M', 'M', ' ', 'S', 'S', 'N', 'D', ' ', 't', 'e', 's', 't'}),
                             Comm(2, 16), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x0F, 1, 44100, kPos + 22)},
      {.what = "odd chunk and its pad byte before COMM",
       .file = Form("AIFF", {Chunk("NAME", Bytes{'S', 'S', 'N', 'D', 'x'}), Bytes{0}, Comm(2, 16), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x0F, 1, 44100, kPos + 14)},
      // Where the walk breaks (a size past the end of the file) or ends
      // without the chunk, the first occurrence anywhere counts.
      {.what = "SSND inside a chunk whose size runs past the end",
       .file = Form("AIFF", {Bytes{'A', 'N', 'N', 'O', 0x7F, 0, 0, 0, 'S', 'S', 'N', 'D', 0, 0, 0, 12, 0, 0, 0, 0},
                             Comm(1, 8), Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x04, 4, 44100, FormHead + ChunkHead + 16, 4)},
      {.what = "chunks out of step, found by the byte search",
       .file = Form("AIFF", {Comm(2, 16), Bytes{0, 0, 0}, Ssnd(d)}),
       .result = 1,
       .want = Aiff(0x0F, 1, 44100, kPos + 3)},
      // A compression still refused names itself and its name, as far as
      // the COMM chunk holds it and at most 16 characters of it.
      {.what = "AIFC ima4 with its name",
       .file = Form("AIFC", {Aifc("ima4", 2, 16, PString("IMA 4:1")), Ssnd(d)}),
       .result = 2,
       .reason = "AIFC: compression 'ima4' (IMA 4:1)"},
      {.what = "AIFC compression without a name",
       .file = Form("AIFC", {Aifc("NOPE", 2, 8), Ssnd(d)}),
       .result = 2,
       .reason = "AIFC: compression 'NOPE'"},
      {.what = "AIFC compression name of other bytes",
       .file = Form("AIFC", {Aifc("MAC3", 1, 8, PString("Mac\x01 3:\xB5")), Ssnd(d)}),
       .result = 2,
       .reason = "AIFC: compression 'MAC3' (Mac\\x01 3:\\xB5)"},
      {.what = "AIFC compression name longer than 16",
       .file = Form("AIFC", {Aifc("GSM ", 1, 16, PString("GSM 06.10 full rate speech")), Ssnd(d)}),
       .result = 2,
       .reason = "AIFC: compression 'GSM ' (GSM 06.10 full r)"},
      {.what = "AIFC compression name beyond its COMM chunk",
       .file = Form("AIFC", {Chunk("COMM",
                                   [] {
                                     Bytes b = CommBody(1, 16, Extended(8000), "QDM2", PString("QDesign"));
                                     // The length byte still says 7, while the chunk ends after
                                     // "QDe". The reason must show those three characters and not
                                     // run on into the SSND chunk that follows.
                                     b.resize(CompressionName + 4);  // the length byte and 3 characters
                                     return b;
                                   }()),
                             Ssnd(d)}),
       .result = 2,
       .reason = "AIFC: compression 'QDM2' (QDe)"},
      {.what = "AIFC cut inside COMM",
       .file = Form("AIFC", {Chunk("COMM", CommBody(2, 16, Extended(44100)))}),
       .result = 2,
       .reason = "AIFC: compression '\\x00\\x00\\x00\\x00'"},
      {.what = "three channels",
       .file = Form("AIFF", {Comm(3, 16), Ssnd(d)}),
       .result = 2,
       .reason = "AIFF: 3 channels"},
      {.what = "no COMM", .file = Form("AIFF", {Ssnd(d)}), .result = 2, .reason = "AIFF: no COMM chunk"},
      {.what = "no SSND", .file = Form("AIFF", {Comm(2, 16)}), .result = 2, .reason = "AIFF: no SSND chunk"},
      {.what = "no SSND, the id only at the very end",
       .file =
           [] {
             Bytes b = Form("AIFF", {Comm(2, 16)});
             // The id stands at the end without the four size bytes, so neither the walk nor the
             // byte search may count it as a chunk.
             AppendStr(b, "SSND");
             return b;
           }(),
       .result = 2,
       .reason = "AIFF: no SSND chunk"},
      // Whole frames only: what is left is a pad byte (counted in the size by
      // some writers) or a frame cut off the end of a stream.
      {.what = "FORM and SSND size 0: to the end of the file",
       .file = Streamed(Comm(2, 16), Bytes(11, 1)),
       .result = 1,
       .want = Aiff(0x0F, 1, 44100, kPos, 8)},
      {.what = "SSND size 0 with a chunk behind the data: COMM's frame count ends them",
       .file =
           [] {
             Bytes comm = Comm(2, 16);
             // The vector begins with the chunk's own head, so the field lies 8 bytes further on
             // than in the bare body. Two frames of 4 bytes match the 8 bytes of sound.
             SetBE32(comm, {8 + NumSampleFrames.at, 4}, 2);
             Bytes file = Streamed(comm, Bytes(8, 1));
             // With its head this chunk has 28 bytes, again a multiple of the 4-byte frame. If it
             // were taken for sound, the length would be 36, and cutting to whole frames would not
             // hide the mistake.
             const Bytes comt = Chunk("COMT", Bytes(20, 0x7F));
             file.insert(file.end(), comt.begin(), comt.end());
             return file;
           }(),
       .result = 1,
       .want = Aiff(0x0F, 1, 44100, kPos, 8)},
      {.what = "24-bit mono with the pad byte in the SSND size",
       .file = Form("AIFF", {Comm(1, 24), Ssnd(Bytes(10, 1))}),
       .result = 1,
       .want = Wide(Int(3, 24, true, 1), false, kPos, 9)},
      {.what = "float stereo of half a frame more",
       .file = Form("AIFC", {Aifc("fl32", 2, 32), Ssnd(Bytes(20, 1))}),
       .result = 1,
       .want = Wide(Coded(WIDE_FLOAT, 4, 2), true, kAifcPos, 16)},
      {.what = "16-bit mono of an odd size keeps its last byte",
       .file = Form("AIFF", {Comm(1, 16), Ssnd(Bytes(9, 1))}),
       .result = 1,
       .want = Aiff(0x0D, 2, 44100, kPos, 9)},
      {.what = "SSND size 0 with an offset",
       .file = Streamed(Comm(1, 24), Bytes(9, 1), 6),
       .result = 1,
       .want = Wide(Int(3, 24, true, 1), false, kPos + 6, 9)},
      {.what = "SSND size 0 and no data",
       .file = Streamed(Comm(1, 16), {}),
       .result = 1,
       .want = Aiff(0x0D, 2, 44100, kPos, 0)},
      {.what = "SSND size 0 as the last bytes of the file",
       .file = Form("AIFF", {Comm(2, 16), Chunk("SSND", {})}),
       .result = 1,
       .want = Aiff(0x0F, 1, 44100, kPos, 0)},
      {.what = "infinite rate", .file = rated(inf), .result = 2, .reason = "AIFF: infinite or undefined sample rate"},
      {.what = "not-a-number rate",
       .file = rated(nan),
       .result = 2,
       .reason = "AIFF: infinite or undefined sample rate"},
      {.what = "huge exponent, zero mantissa",
       .file = rated(Ten{0x7F, 0xFF}),
       .result = 2,
       .reason = "AIFF: infinite or undefined sample rate"},
      {.what = "negative rate", .file = rated(Extended(-44100)), .result = 2, .reason = "AIFF: negative sample rate"},
      {.what = "rate 2^31",
       .file = Form("AIFF", {Comm(1, 16, 2147483648u), Ssnd(d)}),
       .result = 2,
       .reason = "AIFF: sample rate above 2147483647 Hz"},
      {.what = "lower-case form type", .file = Form("aiff", {Comm(2, 16), Ssnd(d)}), .result = 0},
      {.what = "another form type", .file = Form("8SVX", {Comm(2, 16), Ssnd(d)}), .result = 0},
      {.what = "eleven bytes", .file = Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F'}, .result = 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec spec{};
    // A global setting that the recogniser reads. It is put back right after the probe and before
    // the assertion, because a failed ASSERT leaves the function at once and would pass the
    // setting on to later tests.
    ImportMixdown = c.mixdown;
    const int16_t rc = ProbeHead(AiffTstHead, dir.file("t.aif"), c.file, &spec);
    ImportMixdown = 0;
    ASSERT_EQ(rc, c.result);
    // Checked for each result: an accepted or unrecognised file must leave the reason empty, so no
    // text of an earlier row may remain.
    EXPECT_STREQ(RefusalReason(), c.reason);
    // Identification leaves the frame count at 0, for accepted files as well.
    EXPECT_EQ(spec.Frames, 0);
    if (c.result == 1) ExpectSpec(spec, c.want);
  }
}

// Asks through GetInfo, not through the AIFF recogniser itself: the refusal has to reach the
// caller as RC_UNSUPPORTED.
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
  // The border is at 131072. An id at 131064 has its 8-byte header end exactly there, at 131065
  // the last size byte falls behind it, at 131068 the id and its size are parted, and at 131071 a
  // single 'S' is left before it. 262137 does the same to the second multiple, 262144.
  for (size_t at : {131056u, 131064u, 131065u, 131067u, 131068u, 131071u, 131072u, 131073u, 262137u, 300000u}) {
    SCOPED_TRACE(at);
    Bytes file = Form("AIFF", {Comm(1, 8)});
    // The form head and COMM take 38 bytes, and each position is beyond that, so the resize adds
    // filler and cuts nothing. The run of 'S' ends right at the id, so the search must not lose
    // its place after matching two of them too early.
    file.resize(at, 0x53);  // 'S' bytes everywhere tempt the search
    Bytes ssnd = Ssnd({}, 0);
    file.insert(file.end(), ssnd.begin(), ssnd.begin() + 8);  // id and size only
    WriteFile(dir.file("t.aif"), file);
    FILE* f = std::fopen(dir.file("t.aif").c_str(), "rb");
    // The size field says 8 although the file ends right behind it: the search returns what the
    // field holds and does not compare it with the file.
    EXPECT_EQ(SearchAifChunk("SSND", f), 8u);
    EXPECT_EQ(ftello(f), static_cast<off_t>(at + 8));
    // The handle now stands at the end of the file, so this succeeds only if each search begins
    // again at the start. COMM lies at 12, and its header ends at 20.
    EXPECT_EQ(SearchAifChunk("COMM", f), 18u);
    EXPECT_EQ(ftello(f), 20);
    std::fclose(f);
  }
}

// The search against its definition: the first offset of the four bytes
// with eight bytes from there in the file, the size read there and the file
// left just behind that header; 0 where there is none.
void ExpectSearchFindsTheFirstId(const std::string& path, const Bytes& file) {
  // The file length stands for "not found", as no offset in the loop can reach it.
  size_t want = file.size();
  for (size_t i = 0; i + 8 <= file.size(); ++i)
    if (std::memcmp(&file[i], "SSND", 4) == 0) {
      want = i;
      break;
    }
  WriteFile(path, file);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const uint32_t got = SearchAifChunk("SSND", f);
  if (want == file.size()) {
    EXPECT_EQ(got, 0u);
  } else {
    // Over silence the bytes behind a planted id are mostly zero, so the size read is 0 just as
    // for a missing id. There the position checked next is what shows that the header was found.
    EXPECT_EQ(got, GetBE32(&file[want + 4])) << want;
    EXPECT_EQ(ftello(f), static_cast<off_t>(want + 8)) << want;
  }
  std::fclose(f);
}

// The search over bytes full of near misses (only 'S', 'N', 'D' and 0,
// every "SSND" broken up) and over silence, where a window of the vector
// loop holds nothing but the id; ids put at offsets around the scan blocks,
// the vector loop's windows and the end of the file, and at the start; with
// every loop.
TEST(Aiff, ChunkSearchFindsTheFirstIdAmongNearMisses) {
  TempDir dir;
  // More than two blocks of 131072 bytes, so the search has to go into a third.
  const size_t size = 270000;
  Bytes misses(size);
  // A fixed start value gives the same bytes on each run. The multiplication wraps at 32 bits, and
  // the two top bits choose one of the four characters, since the low bits of such a generator
  // repeat quickly.
  uint32_t r = 5;
  for (auto& b : misses) {
    r = r * 1664525u + 1013904223u;
    b = static_cast<uint8_t>("SND\0"[r >> 30]);
  }
  // Turns each chance "SSND" into "SSNN". One pass is enough, because the new 'N' follows another
  // 'N' and cannot complete a new id. The loop runs to the last four bytes, further than a
  // complete header could start.
  for (size_t i = 0; i + 4 <= size; ++i)
    if (std::memcmp(&misses[i], "SSND", 4) == 0) misses[i + 3] = 'N';
  // Each list names the offsets of the ids in one file, and the empty list is a file without any.
  // In {1, 3} the second id overwrites the end of the first, so the one to find is at 3. With size
  // - 8 the header just fits, while size - 7 and size - 4 leave it incomplete and must give 0.
  const std::vector<std::vector<size_t>> plants = {
      {},       {0},      {1, 3},   {15},     {16},       {31},       {32, 40},  {33},     {47},
      {63},     {64, 70}, {65},     {95},     {96},       {127},      {128},     {255},    {65530},
      {131000}, {131007}, {131008}, {131063}, {131064},   {131065},   {131070},  {131072}, {262127},
      {262128}, {262129}, {262135}, {262136}, {size - 8}, {size - 7}, {size - 4}};
  const struct {
    const char* name;
    Bytes bytes;
  } noises[] = {{"near misses", misses}, {"silence", Bytes(size, 0)}};
  for (LoopSet loops : kAllLoopSets) {
    const ScopedLoops chosen(loops);
    // Loops that are not available on the machine are passed over without a failure, so a green
    // result covers those that could run.
    if (!chosen.Available()) continue;
    SCOPED_TRACE(LoopSetName(loops));
    for (const auto& [name, noise] : noises)
      for (const auto& at : plants) {
        SCOPED_TRACE(name);
        // The file length marks the run without an id; otherwise the first planted offset is
        // shown.
        SCOPED_TRACE(at.empty() ? size : at[0]);
        // A fresh copy for each list, so ids planted before do not stay behind.
        Bytes file = noise;
        for (size_t p : at) std::memcpy(&file[p], "SSND", 4);
        ExpectSearchFindsTheFirstId(dir.file("n.aif"), file);
      }
  }
}

// The counterpart at the level of the whole file: COMM is complete, so the refusal at the end
// comes from the unfinished SSND header alone.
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
    // Sixty values from -30000 to 29000 make 30 stereo frames, no two samples alike, so a shifted,
    // swapped or repeated one shows up.
    auto v = static_cast<int16_t>(i * 1000 - 30000);
    frames.push_back(v);
    AppendBE16(be, static_cast<uint16_t>(v));
  }
  WriteFile(dir.file("t.aif"),
            Form("AIFF", {Comm(2, 16), Ssnd(be, 6, 6), Chunk("MARK", Bytes(300, 0x55)), Chunk("ANNO", Bytes(9, 1))}));
  // The second pass must give the same as the first, so decoding may not leave anything behind
  // that changes the next run.
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(DecodeStd(dir.file("t.aif")), frames);

  // 8-bit signed mono, doubled into both channels.
  WriteFile(dir.file("m.aif"), Form("AIFF", {Comm(1, 8), Ssnd({0x7F, 0x80, 0x00, 0xFF}), Chunk("MARK", Bytes(8, 9))}));
  // An 8-bit sample becomes the high byte: 127 * 256 = 32512, -128 * 256 = -32768 and -1 * 256 =
  // -256.
  EXPECT_EQ(DecodeStd(dir.file("m.aif")), (std::vector<int16_t>{32512, 32512, -32768, -32768, 0, 0, -256, -256}));

  // The data would start at 54 + 100 = 154, which is inside the MARK chunk and well before the end
  // of the file. The result must still be empty, because the SSND size leaves nothing behind the
  // offset.
  WriteFile(dir.file("e.aif"), Form("AIFF", {Comm(2, 16), Ssnd({}, 100), Chunk("MARK", Bytes(200, 0x55))}));
  EXPECT_TRUE(DecodeStd(dir.file("e.aif")).empty());
}

// Each way of storing samples read back: byte order, sample size and kind
// of every compression type, data cut at the SSND size, mono doubled, a
// mixdown, and data that run to the end of the file. Every sample here has
// a value that any other byte order or size would change.
TEST(Aiff, ReadsEveryStorageToTheStandardStream) {
  struct Case {
    const char* what;
    Bytes file;
    // Always interleaved stereo, so a mono sample is listed twice.
    std::vector<int16_t> want;
    uint8_t mixdown = 0;
  };
  // Stands behind the sound data in most rows, so reading past the SSND size would append samples
  // made of this chunk.
  const Bytes trailer = Chunk("MARK", Bytes(6, 0x55));
  // 0x123480 rounds up, -129/256 of a step down to -1.
  const Bytes be24{0x12, 0x34, 0x80, 0xFF, 0xFF, 0x7F};
  // The same two samples with their bytes reversed, so both orders share one expected result.
  // 0x1234 is 4660, and the half step of 0x80 rounds it up to 4661.
  const Bytes le24{0x80, 0x34, 0x12, 0x7F, 0xFF, 0xFF};
  const std::vector<int16_t> want24{4661, -1};
  // Full scale either way: the top clips, the bottom is exact.
  const Bytes be32{0x7F, 0xFF, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00};
  // 0x7FFF8000 is 32767.5 steps of 65536 and would round to 32768, one more than 16 bits can hold,
  // so 32767 is expected.
  const Bytes le32{0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80};
  const std::vector<int16_t> want32{32767, -32768};
  // Floats are scaled by 32768: 0.5 gives 16384, and 2.0 is limited to 32767. Offset-binary bytes
  // lose 128 first: 0xFF gives 127 * 256 = 32512. A mixdown is the average of its channels: one
  // channel at 12 * 256 = 3072 among six gives 512. For two channels, the left is (48 + 96 + 144)
  // / 3 = 96 and the right (-256 + 256 + 768) / 3 = 256.
  const Case cases[] = {
      {"AIFF 24-bit stereo", Form("AIFF", {Comm(2, 24), Ssnd(be24), trailer}), want24},
      {"AIFF 24-bit mono", Form("AIFF", {Comm(1, 24), Ssnd(be24), trailer}), {4661, 4661, -1, -1}},
      {"AIFF 32-bit stereo", Form("AIFF", {Comm(2, 32), Ssnd(be32), trailer}), want32},
      {"NONE 24-bit", Form("AIFC", {Aifc("NONE", 2, 24), Ssnd(be24), trailer}), want24},
      {"twos 32-bit", Form("AIFC", {Aifc("twos", 2, 32), Ssnd(be32), trailer}), want32},
      {"in24", Form("AIFC", {Aifc("in24", 2, 24), Ssnd(be24), trailer}), want24},
      {"in32", Form("AIFC", {Aifc("in32", 2, 32), Ssnd(be32), trailer}), want32},
      {"23ni", Form("AIFC", {Aifc("23ni", 2, 24), Ssnd(le24), trailer}), want24},
      {"sowt 24-bit", Form("AIFC", {Aifc("sowt", 2, 24), Ssnd(le24), trailer}), want24},
      {"sowt 32-bit", Form("AIFC", {Aifc("sowt", 2, 32), Ssnd(le32), trailer}), want32},
      {"sowt 16-bit", Form("AIFC", {Aifc("sowt", 2, 16), Ssnd({0x34, 0x12, 0x00, 0x80}), trailer}), {0x1234, -32768}},
      {"twos 16-bit", Form("AIFC", {Aifc("twos", 2, 16), Ssnd({0x12, 0x34, 0x80, 0x00}), trailer}), {0x1234, -32768}},
      {"fl32: 0.5 and -1.0",
       Form("AIFC", {Aifc("fl32", 2, 32), Ssnd({0x3F, 0x00, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00}), trailer}),
       {16384, -32768}},
      {"FL64: 0.25 and 2.0",
       Form("AIFC", {Aifc("FL64", 2, 64), Ssnd({0x3F, 0xD0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0}), trailer}),
       {8192, 32767}},
      {"alaw", Form("AIFC", {Aifc("alaw", 2, 8), Ssnd({0xD5, 0x2A}), trailer}), {8, -32256}},
      {"ulaw", Form("AIFC", {Aifc("ULAW", 2, 8), Ssnd({0x00, 0x80}), trailer}), {-32124, 32124}},
      {"raw: 8-bit offset-binary", Form("AIFC", {Aifc("raw ", 2, 8), Ssnd({0xFF, 0x00}), trailer}), {32512, -32768}},
      {"raw: 8-bit offset-binary, six channels mixed to one",
       Form("AIFC", {Aifc("raw ", 6, 8), Ssnd({0x80, 0x80, 0x80, 0x80, 0x80, 0x8C}), trailer}),
       {512, 512},
       1},
      // Channels 1, 3, 5 to the left, 2, 4, 6 to the right.
      {"six channels mixed to two",
       Form("AIFF",
            {Comm(6, 16), Ssnd({0x00, 0x30, 0xFF, 0x00, 0x00, 0x60, 0x01, 0x00, 0x00, 0x90, 0x03, 0x00}), trailer}),
       {96, 256},
       2},
      {"to the end of the file, without the pad byte", Streamed(Comm(1, 24), {0x12, 0x34, 0x80, 0x00}), {4661, 4661}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.file("t.aif"), c.file);
    // Must be set before decoding and cleared after it, as the next row may have more than two
    // channels or none to mix. The checks between do not leave the loop, so the reset is reached.
    ImportMixdown = c.mixdown;
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(DecodeStd(dir.file("t.aif")), c.want);
    ImportMixdown = 0;
  }
}

// One export and the header it must produce, with sizes in bytes.
struct ExportCase {
  const char* what;
  int16_t typ;
  uint16_t fmt;
  // Counted in stereo frames of 4 bytes, before the export reduces them to the target format: 1000
  // frames become 1000 bytes in 8-bit mono and 4000 in 16-bit stereo.
  size_t frames;  // of standard stream
  size_t fileLen;
  uint32_t formSize, ssndSize, sampleFrames, offset, blockSize;
  uint16_t channels, bits;
};

// The header is read at the offsets of the layout, not through the field
// table, so the table is checked against the layout too.
TEST(Aiff, ExportLengthsAndSizeFields) {
  // A plain file is 54 bytes of header plus the data. A Cubase file puts 458 zero bytes between
  // them, so the sound starts at 54 + 458 = 512, and the file is filled up to a multiple of 512.
  // For 1000 data bytes the SSND size is 8 + 458 + 1000 = 1466, the sound ends at 1512 and the
  // file at 1536. The FORM size, 1512 - 8 = 1504, leaves out the tail.
  const ExportCase cases[] = {
      {.what = "AIFF 8-bit mono, 1000 bytes",
       .typ = TYP_AIFF,
       .fmt = 12,
       .frames = 1000,
       .fileLen = 1054,
       .formSize = 1046,
       .ssndSize = 1008,
       .sampleFrames = 1000,
       .offset = 0,
       .blockSize = 0,
       .channels = 1,
       .bits = 8},
      {.what = "AIFF 16-bit stereo",
       .typ = TYP_AIFF,
       .fmt = 15,
       .frames = 250,
       .fileLen = 1054,
       .formSize = 1046,
       .ssndSize = 1008,
       .sampleFrames = 250,
       .offset = 0,
       .blockSize = 0,
       .channels = 2,
       .bits = 16},
      {.what = "AIFF empty",
       .typ = TYP_AIFF,
       .fmt = 13,
       .frames = 0,
       .fileLen = 54,
       .formSize = 46,
       .ssndSize = 8,
       .sampleFrames = 0,
       .offset = 0,
       .blockSize = 0,
       .channels = 1,
       .bits = 16},
      {.what = "Cubase 16-bit stereo, 1000 bytes",
       .typ = TYP_CUBASE,
       .fmt = 15,
       .frames = 250,
       .fileLen = 1536,
       .formSize = 1504,
       .ssndSize = 1466,
       .sampleFrames = 250,
       .offset = 458,
       .blockSize = 512,
       .channels = 2,
       .bits = 16},
      {.what = "Cubase ending on a multiple of 512",
       .typ = TYP_CUBASE,
       .fmt = 15,
       .frames = 256,
       .fileLen = 1536,
       .formSize = 1528,
       .ssndSize = 1490,
       .sampleFrames = 256,
       .offset = 458,
       .blockSize = 512,
       .channels = 2,
       .bits = 16},
      {.what = "Cubase 8-bit stereo, odd tail",
       .typ = TYP_CUBASE,
       .fmt = 14,
       .frames = 3,
       .fileLen = 1024,
       .formSize = 510,
       .ssndSize = 472,
       .sampleFrames = 3,
       .offset = 458,
       .blockSize = 512,
       .channels = 2,
       .bits = 8},
      {.what = "Cubase empty",
       .typ = TYP_CUBASE,
       .fmt = 12,
       .frames = 0,
       .fileLen = 512,
       .formSize = 504,
       .ssndSize = 466,
       .sampleFrames = 0,
       .offset = 458,
       .blockSize = 512,
       .channels = 1,
       .bits = 8},
  };
  TempDir dir;
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> stereo(2 * c.frames);
    // The product is unsigned and wraps; the cast keeps its low 16 bits. The ramp starts at
    // -20000, -19923 and jumps from near the top to near the bottom of the range in the longer
    // exports, so samples close to both ends are covered.
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(i * 77 - 20000);
    ASSERT_EQ(ExportStd(stereo, 22050, dir.file("o.aif"), c.typ, c.fmt), 0);
    Bytes out = ReadFile(dir.file("o.aif"));
    // An assertion, since the fixed offsets below index into the file and the zero checks run up
    // to its end.
    ASSERT_EQ(out.size(), c.fileLen);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{'F', 'O', 'R', 'M'}));
    EXPECT_EQ(GetBE32(&out[4]), c.formSize);
    EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 20), (Bytes{'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18}));
    EXPECT_EQ(GetBE16(&out[20]), c.channels);
    EXPECT_EQ(GetBE32(&out[22]), c.sampleFrames);
    EXPECT_EQ(GetBE16(&out[26]), c.bits);
    Ten rate;
    std::copy(out.begin() + 28, out.begin() + 38, rate.begin());
    // The rate 22050: the same mantissa as 44100 with an exponent one lower.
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
      // The mono value is the mean of both channels, computed in int so the sum cannot overflow,
      // and rounded towards zero: (-20000 - 19923) / 2 gives -19961.
      int32_t want = (c.fmt & FMT_STEREO) ? stereo[i] : (stereo[i] + stereo[i + 1]) / 2;
      // With 8 bits the low byte is lost by rounding down: -19961 >> 8 is -78, which reads back as
      // -78 * 256 = -19968.
      if (!(c.fmt & FMT_16BIT)) want = (want >> 8) * 256;
      ASSERT_EQ(back[i], want) << i;
      // In stereo the right channel has its own sample to match; in mono both channels must carry
      // the same value.
      ASSERT_EQ(back[i + 1],
                (c.fmt & FMT_STEREO) ? (c.fmt & FMT_16BIT ? stereo[i + 1] : (stereo[i + 1] >> 8) * 256) : want)
          << i;
    }
  }
}

TEST(Aiff, ZeroRateExportReadsBackAsZero) {
  TempDir dir;
  ASSERT_EQ(ExportStd({1, 2, 3, 4}, 0, dir.file("o.aif"), TYP_AIFF, 15), 0);
  Bytes out = ReadFile(dir.file("o.aif"));
  // Zero has no leading mantissa bit to shift into place, so the field must be ten zero bytes and
  // not a tiny number.
  EXPECT_EQ(Bytes(out.begin() + 28, out.begin() + 38), Bytes(10, 0));
  SampleSpec spec{};
  EXPECT_EQ(DecodeStd(dir.file("o.aif"), &spec), (std::vector<int16_t>{1, 2, 3, 4}));
  EXPECT_EQ(spec.Freq, 0);
}

TEST(Aiff, ConsecutiveExportsStartFromAClearHeader) {
  // A Cubase export followed by a plain one must not keep offset 458.
  TempDir dir;
  // The Cubase file has to come first: it is the one that sets offset and blockSize to values
  // other than zero.
  ASSERT_EQ(ExportStd({1, 2}, 44100, dir.file("c.aif"), TYP_CUBASE, 15), 0);
  ASSERT_EQ(ExportStd({1, 2}, 44100, dir.file("a.aif"), TYP_AIFF, 15), 0);
  Bytes out = ReadFile(dir.file("a.aif"));
  // 54 header bytes and one stereo frame of 4 bytes; an alignment block taken over from the first
  // export would make it longer.
  ASSERT_EQ(out.size(), 58u);
  EXPECT_EQ(FieldBE32(out, Within(SsndData, Offset)), 0u);
  EXPECT_EQ(FieldBE32(out, Within(SsndData, BlockSize)), 0u);
  EXPECT_EQ(FieldBE32(out, FormSize), 50u);
}

}  // namespace

}  // namespace aiff_test
