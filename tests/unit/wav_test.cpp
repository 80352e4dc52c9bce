// WAVE identification, reading and export headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/modstate.h"
#include "formats/aiff.h"
#include "formats/wav.h"
#include "tests/support/testutil.h"

namespace wav_test {

using namespace testutil;

namespace {

using namespace WavHeader;

// Adds no pad byte behind an odd body, so a case that wants one puts Bytes{0} after the chunk
// itself.
Bytes Chunk(const char* id, const Bytes& body) {
  Bytes b;
  AppendChunkLE(b, id, body);
  return b;
}

// The byte rate and block align use bits / 8 rounded down, so 12 bits count as 1 byte and 17 bits
// as 2; the case of 17 bits relies on that. The byte rate is computed modulo 2^32: at a rate of
// 2^31 - 1 with 16-bit stereo it wraps to 0xFFFFFFFC. The extra bytes behind the fixed fields are
// zero.
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
  Bytes b;
  SetLE16(b, FormatTag, tag);
  SetLE16(b, Channels, channels);
  SetLE32(b, SamplesPerSec, rate);
  SetLE32(b, AvgBytesPerSec, rate * channels * (bits / 8u));
  SetLE16(b, BlockAlign, static_cast<uint16_t>(channels * (bits / 8u)));
  SetLE16(b, BitsPerSample, bits);
  b.resize(b.size() + extra, 0);
  return b;
}

Bytes Riff(const char* form, const std::vector<Bytes>& chunks) {
  Bytes b;
  SetText(b, RiffId, "RIFF");
  SetText(b, FormType, form);
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  // Set last, when all chunks are in place, because it counts everything behind the size field
  // itself.
  SetLE32(b, RiffSize, static_cast<uint32_t>(b.size() - RiffSize.end()));
  return b;
}

// A WAVE_FORMAT_EXTENSIBLE fmt body of 40 bytes with the sub-format tag sub.
Bytes ExtBody(uint16_t sub, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t valid) {
  // The plain body is extended with zeros up to the extensible size, so the fields set below
  // already have their room.
  Bytes b = FmtBody(Extensible, channels, rate, bits, ExtBodySize - FmtBodySize);
  // The extension size counts what follows the first 18 bytes: 40 - 18 = 22.
  SetLE16(b, CbSize, 22);
  SetLE16(b, ValidBits, valid);
  // The mask is the same six positions for any channel count, so the accepted mono and stereo
  // cases also show that a mask with more bits than channels is no ground for refusal.
  SetLE32(b, ChannelMask, 0x3F);
  // The sub-format is a GUID of 16 bytes. Its first two bytes hold the format tag, and the fixed
  // tail copied next fills the rest.
  SetLE16(b, {SubFormat.at, 2}, sub);
  std::memcpy(b.data() + SubFormat.at + 2, SubFormatTail, sizeof SubFormatTail);
  return b;
}

// result is 1 for an identified file, 2 for a refused one with a reason, and 0 for a file that is
// not RIFF at all. want counts only for result 1; the other results expect the reason to match,
// which by default is the empty string.
struct IdentCase {
  const char* what;
  Bytes file;
  int16_t result;
  const char* reason = "";  // of a refusal
  SampleSpec want{};
  uint8_t mixdown = 0;  // ImportMixdown while identifying
};

// What identification makes of a WAVE file in a format.
SampleSpec Wav(uint16_t fmt, int16_t expFac, int32_t freq, int64_t dataPos = Size, int64_t dataLen = 8) {
  // The defaults fit a file with a 16-byte fmt body directly followed by a data chunk of 8 bytes.
  // Fields not named here are zero, so an unexpected wide encoding would show in the comparison.
  return {.Typ = TYP_WAVE, .Fmt = fmt, .Freq = freq, .DataLen = dataLen, .DataPos = dataPos, .ExpFac = expFac};
}
// ... and of one in a wide encoding, read as 16-bit mono (fmt 5) or stereo (7).
SampleSpec WavWide(uint16_t fmt, WideCode w, int64_t dataPos = Size, int64_t dataLen = 8) {
  // The rate is fixed at 44100 Hz, so cases with a wide encoding have to use it in their fmt
  // chunk.
  SampleSpec s = Wav(fmt, ExpFacOf(fmt), 44100, dataPos, dataLen);
  s.Wide = w;
  return s;
}
// The longer fmt body moves the data 40 - 16 = 24 bytes further back than in a plain file.
constexpr int64_t ExtPos = Size + ExtBodySize - FmtBodySize;

TEST(Wave, Identification) {
  const Bytes data(8, 0x11);
  // Wraps a fmt body into a complete file with the same 8 data bytes, which is where the default
  // length of 8 comes from.
  auto wave = [&](const Bytes& fmt) { return Riff("WAVE", {Chunk("fmt ", fmt), Chunk("data", data)}); };
  // In the wide codes below, the first number is 1 for PCM, 2 for float, 3 for A-law and 4 for
  // mu-law. Then come the bytes per sample, the valid bits (0 where the encoding fixes them), two
  // flags, the channels in the file and, for a mixdown, the channels it leaves. Data positions add
  // up the chunks in front: a LIST of 5 bytes takes 8 + 5 = 13, a fact of 4 takes 12, so the data
  // start at Size + 25.
  const IdentCase cases[] = {
      {.what = "8-bit mono", .file = wave(FmtBody(1, 1, 8000, 8)), .result = 1, .want = Wav(0, 4, 8000)},
      {.what = "8-bit stereo", .file = wave(FmtBody(1, 2, 8000, 8)), .result = 1, .want = Wav(2, 2, 8000)},
      {.what = "16-bit mono", .file = wave(FmtBody(1, 1, 22050, 16)), .result = 1, .want = Wav(5, 2, 22050)},
      {.what = "16-bit stereo", .file = wave(FmtBody(1, 2, 44100, 16)), .result = 1, .want = Wav(7, 1, 44100)},
      // 9 to 16 bits sit in 16-bit containers; wider samples are not read.
      {.what = "12-bit is described as 16-bit",
       .file = wave(FmtBody(1, 2, 44100, 12)),
       .result = 1,
       .want = Wav(7, 1, 44100)},
      {.what = "24-bit stereo",
       .file = wave(FmtBody(1, 2, 44100, 24)),
       .result = 1,
       .want = WavWide(7, {1, 3, 24, false, false, 2})},
      {.what = "32-bit mono",
       .file = wave(FmtBody(1, 1, 44100, 32)),
       .result = 1,
       .want = WavWide(5, {1, 4, 32, false, false, 1})},
      // 17 bits sit in 3 bytes; a block align of 2 describes other data.
      {.what = "17-bit with the block align of 2 bytes",
       .file = wave(FmtBody(1, 1, 44100, 17)),
       .result = 2,
       .reason = "WAVE: block align 2, not 3 bytes per frame"},
      {.what = "40-bit", .file = wave(FmtBody(1, 1, 44100, 40)), .result = 2, .reason = "WAVE: 40 bits per sample"},
      {.what = "float 32 stereo",
       .file = wave(FmtBody(3, 2, 44100, 32)),
       .result = 1,
       .want = WavWide(7, {2, 4, 0, false, false, 2})},
      {.what = "float 64 mono",
       .file = wave(FmtBody(3, 1, 44100, 64)),
       .result = 1,
       .want = WavWide(5, {2, 8, 0, false, false, 1})},
      {.what = "float of 16 bits",
       .file = wave(FmtBody(3, 1, 44100, 16)),
       .result = 2,
       .reason = "WAVE: IEEE float of 16 bits"},
      {.what = "A-law stereo",
       .file = wave(FmtBody(6, 2, 44100, 8)),
       .result = 1,
       .want = WavWide(7, {3, 1, 0, false, false, 2})},
      {.what = "mu-law mono",
       .file = wave(FmtBody(7, 1, 44100, 8)),
       .result = 1,
       .want = WavWide(5, {4, 1, 0, false, false, 1})},
      {.what = "mu-law of 16 bits",
       .file = wave(FmtBody(7, 1, 44100, 16)),
       .result = 2,
       .reason = "WAVE: mu-law of 16 bits"},
      {.what = "ADPCM keeps its reason",
       .file = wave(FmtBody(2, 2, 44100, 4)),
       .result = 2,
       .reason = "WAVE: format tag 2 (ADPCM) is not PCM"},
      {.what = "extensible 24-bit",
       .file = wave(ExtBody(1, 2, 44100, 24, 24)),
       .result = 1,
       .want = WavWide(7, {1, 3, 24, false, false, 2}, ExtPos)},
      {.what = "extensible 20 valid bits in 24",
       .file = wave(ExtBody(1, 1, 44100, 24, 20)),
       .result = 1,
       .want = WavWide(5, {1, 3, 20, false, false, 1}, ExtPos)},
      {.what = "extensible valid bits 0 count as the container",
       .file = wave(ExtBody(1, 2, 44100, 32, 0)),
       .result = 1,
       .want = WavWide(7, {1, 4, 32, false, false, 2}, ExtPos)},
      {.what = "extensible 12 valid bits in 16",
       .file = wave(ExtBody(1, 1, 44100, 16, 12)),
       .result = 1,
       .want = WavWide(5, {1, 2, 12, false, false, 1}, ExtPos)},
      // Full 8- and 16-bit PCM is what the format code describes.
      {.what = "extensible 16-bit stereo",
       .file = wave(ExtBody(1, 2, 22050, 16, 16)),
       .result = 1,
       .want = Wav(7, 1, 22050, ExtPos)},
      {.what = "extensible 8-bit mono",
       .file = wave(ExtBody(1, 1, 8000, 8, 8)),
       .result = 1,
       .want = Wav(0, 4, 8000, ExtPos)},
      {.what = "extensible float 64",
       .file = wave(ExtBody(3, 2, 44100, 64, 64)),
       .result = 1,
       .want = WavWide(7, {2, 8, 0, false, false, 2}, ExtPos)},
      {.what = "extensible A-law",
       .file = wave(ExtBody(6, 1, 44100, 8, 8)),
       .result = 1,
       .want = WavWide(5, {3, 1, 0, false, false, 1}, ExtPos)},
      {.what = "extensible ADPCM",
       .file = wave(ExtBody(2, 2, 44100, 4, 4)),
       .result = 2,
       .reason = "WAVE: extensible sub-format 2 (ADPCM)"},
      {.what = "extensible foreign GUID",
       .file =
           [&] {
             Bytes b = ExtBody(1, 2, 44100, 24, 24);
             // Changes the last byte of the GUID and leaves the PCM tag at its start intact. The
             // refusal shows that the tag alone is not enough; the reason prints all 16 bytes in
             // file order.
             b[SubFormat.at + 15] = 0x72;
             return wave(b);
           }(),
       .result = 2,
       .reason = "WAVE: extensible sub-format 0100000000001000800000aa00389b72"},
      {.what = "extensible fmt of 18 bytes",
       .file = wave(FmtBody(Extensible, 2, 44100, 24, 2)),
       .result = 2,
       .reason = "WAVE: extensible fmt chunk of 18 bytes"},
      {.what = "extensible more valid bits than the container",
       .file = wave(ExtBody(1, 2, 44100, 24, 28)),
       .result = 2,
       .reason = "WAVE: 28 valid bits in 24-bit samples"},
      {.what = "extensible 20-bit containers",
       .file = wave(ExtBody(1, 2, 44100, 20, 20)),
       .result = 2,
       .reason = "WAVE: 20 bits per sample"},
      {.what = "extensible of 4 channels names them",
       .file = wave(ExtBody(1, 4, 44100, 24, 24)),
       .result = 2,
       .reason = "WAVE: 4 channels"},
      {.what = "6 channels mixed to 2",
       .file = wave(ExtBody(1, 6, 44100, 24, 24)),
       .result = 1,
       .want = WavWide(7, {1, 3, 24, false, false, 6, 2}, ExtPos),
       .mixdown = 2},
      {.what = "16-bit 3 channels mixed to 1",
       .file = wave(FmtBody(1, 3, 44100, 16)),
       .result = 1,
       .want = WavWide(5, {1, 2, 16, false, false, 3, 1}),
       .mixdown = 1},
      {.what = "8-bit 5 channels mixed to 2",
       .file = wave(FmtBody(1, 5, 44100, 8)),
       .result = 1,
       .want = WavWide(7, {1, 1, 8, false, true, 5, 2}),
       .mixdown = 2},
      {.what = "64 channels of double mixed to 2",
       .file = wave(ExtBody(3, 64, 44100, 64, 64)),
       .result = 1,
       .want = WavWide(7, {2, 8, 0, false, false, 64, 2}, ExtPos),
       .mixdown = 2},
      // A block must still hold enough frames for the rate conversion.
      {.what = "65 channels of double",
       .file = wave(ExtBody(3, 65, 44100, 64, 64)),
       .result = 2,
       .reason = "WAVE: 65 channels",
       .mixdown = 2},
      {.what = "a mixdown leaves stereo as it is",
       .file = wave(FmtBody(1, 2, 44100, 16)),
       .result = 1,
       .want = Wav(7, 1, 44100),
       .mixdown = 1},
      {.what = "0 channels",
       .file = wave(FmtBody(1, 0, 44100, 16)),
       .result = 2,
       .reason = "WAVE: 0 channels",
       .mixdown = 2},
      {.what = "RF64 takes the data size of ds64",
       .file =
           [&] {
             Bytes ds(28, 0);
             // The size is 6 although 8 data bytes follow, so an expected length of 6 can come
             // from this field alone. The chunk takes 8 + 28 = 36 bytes, hence the position Size +
             // 36.
             SetLE32(ds, {Ds64DataSize.at, 4}, 6);
             // The data chunk is spelled out by hand because Chunk would write the true size
             // instead of 0xFFFFFFFF, the marker that sends the reader to ds64.
             Bytes b = Riff("WAVE", {Chunk("ds64", ds), Chunk("fmt ", FmtBody(1, 2, 44100, 24)),
                                     Bytes{'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF}, data});
             // Riff writes the plain id, so it is replaced once the file is complete.
             SetText(b, RiffId, "RF64");
             return b;
           }(),
       .result = 1,
       .want = WavWide(7, {1, 3, 24, false, false, 2}, Size + 36, 6)},
      {.what = "RF64 of more than 4 GiB",
       .file =
           [&] {
             Bytes ds(28, 0);
             // The low half of the 64-bit size; with the high half of 1 below it gives
             // 0x100000010. The file holds just 8 data bytes, so the length expected here is the
             // declared one, not one cut to the file.
             SetLE32(ds, {Ds64DataSize.at, 4}, 0x10);
             SetLE32(ds, {Ds64DataSize.at + 4, 4}, 1);
             Bytes b =
                 Riff("WAVE", {Chunk("JUNK", Bytes(4, 0)), Chunk("ds64", ds), Chunk("fmt ", FmtBody(3, 2, 44100, 32)),
                               Bytes{'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF}, data});
             SetText(b, RiffId, "RF64");
             return b;
           }(),
       .result = 1,
       .want = WavWide(7, {2, 4, 0, false, false, 2}, Size + 12 + 36, 0x100000010)},
      {.what = "RF64 without ds64",
       .file =
           [&] {
             // Apart from the id this is a valid 16-bit stereo file, so the refusal can only come
             // from the missing ds64 chunk.
             Bytes b = wave(FmtBody(1, 2, 44100, 16));
             SetText(b, RiffId, "RF64");
             return b;
           }(),
       .result = 2,
       .reason = "RF64: no ds64 chunk, or a short one"},
      {.what = "18-byte fmt chunk",
       .file = wave(FmtBody(1, 2, 44100, 16, 2)),
       .result = 1,
       .want = Wav(7, 1, 44100, Size + 2)},
      {.what = "chunks before and between",
       .file = Riff("WAVE", {Chunk("LIST", Bytes(5, 1)), Chunk("fmt ", FmtBody(1, 1, 8000, 16)),
                             Chunk("fact", Bytes(4, 0)), Chunk("data", data)}),
       .result = 1,
       .want = Wav(5, 2, 8000, Size + 13 + 12)},
      // RIFF pads an odd chunk to an even length; files without the pad byte
      // are read too.
      {.what = "odd chunk and its pad byte before fmt",
       .file = Riff(
           "WAVE", {Chunk("LIST", Bytes(5, 1)), Bytes{0}, Chunk("fmt ", FmtBody(1, 1, 8000, 16)), Chunk("data", data)}),
       .result = 1,
       .want = Wav(5, 2, 8000, Size + 14)},
      {.what = "odd chunk and its pad byte before data",
       .file = Riff("WAVE", {Chunk("fmt ", FmtBody(1, 1, 8000, 16)), Chunk("PEAK", Bytes(9, 'x')), Bytes{0},
                             Chunk("data", data)}),
       .result = 1,
       .want = Wav(5, 2, 8000, Size + 18)},
      {.what = "odd fmt chunk and its pad byte",
       .file = Riff("WAVE", {Chunk("fmt ", FmtBody(1, 1, 8000, 16, 1)), Bytes{0}, Chunk("data", data)}),
       .result = 1,
       .want = Wav(5, 2, 8000, Size + 2)},
      {.what = "odd fmt chunk without a pad byte",
       .file = Riff("WAVE", {Chunk("fmt ", FmtBody(1, 1, 8000, 16, 1)), Chunk("data", data)}),
       .result = 1,
       .want = Wav(5, 2, 8000, Size + 1)},
      {.what = "data size 0xFFFFFFFF runs to the end of the file",
       .file = Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Bytes{'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF},
                             Bytes(13, 1)}),
       .result = 1,
       .want = Wav(7, 1, 44100, Size, 13)},
      {.what = "rate 2^31 - 1",
       .file = wave(FmtBody(1, 2, 0x7FFFFFFFu, 16)),
       .result = 1,
       .want = Wav(7, 1, 0x7FFFFFFF)},
      {.what = "another form type",
       .file = Riff("AVI ", {Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", data)}),
       .result = 2,
       .reason = "RIFF: form type 'AVI ', not WAVE"},
      {.what = "RIFF cut after its size",
       .file = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'},
       .result = 2,
       .reason = "RIFF: form type 'WA\\x00\\x00', not WAVE"},
      {.what = "no fmt chunk",
       .file = Riff("WAVE", {Chunk("data", data)}),
       .result = 2,
       .reason = "WAVE: no fmt chunk, or an empty one"},
      {.what = "empty fmt chunk",
       .file = Riff("WAVE", {Chunk("fmt ", {}), Chunk("data", data)}),
       .result = 2,
       .reason = "WAVE: no fmt chunk, or an empty one"},
      {.what = "no data chunk",
       .file = Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 44100, 16))}),
       .result = 2,
       .reason = "WAVE: no data chunk, or an empty one"},
      {.what = "GSM keeps its reason",
       .file = wave(FmtBody(0x31, 1, 8000, 0)),
       .result = 2,
       .reason = "WAVE: format tag 49 (GSM 6.10) is not PCM"},
      {.what = "three channels", .file = wave(FmtBody(1, 3, 44100, 16)), .result = 2, .reason = "WAVE: 3 channels"},
      {.what = "rate beyond 2^31 - 1",
       .file = wave(FmtBody(1, 2, 0x80000000u, 16)),
       .result = 2,
       .reason = "WAVE: sample rate above 2147483647 Hz"},
      {.what = "not RIFF", .file = {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, .result = 0},
      {.what = "shorter than a RIFF head", .file = {'R', 'I', 'F', 'F'}, .result = 0},
  };
  TempDir dir;
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleSpec spec{};
    // A global setting, so it holds for this one call and is put back to 0 right after it. The
    // reset has to stand before the ASSERT, which leaves the test on failure and would otherwise
    // hand the mixdown on to later tests.
    ImportMixdown = c.mixdown;
    const int16_t rc = ProbeHead(WavTstHead, dir.file("t.wav"), c.file, &spec);
    ImportMixdown = 0;
    ASSERT_EQ(rc, c.result);
    // Checked for every result: after an accepted file the text must be empty, so a reason left
    // over from the refused case before it would be noticed.
    EXPECT_STREQ(RefusalReason(), c.reason);
    // Identification leaves the frame count at 0 whatever the result is.
    EXPECT_EQ(spec.Frames, 0);
    // A refused or foreign file has no expected description, so its spec is not compared.
    if (c.result == 1) ExpectSpec(spec, c.want);
  }
}

TEST(Wave, OtherFormTypeStopsIdentificationWithoutTryingRaw) {
  TempDir dir;
  // A RIFF file with a form type other than WAVE. Going through GetInfo instead of the WAVE test
  // alone checks that the refusal ends the whole identification.
  WriteFile(dir.file("t.wav"), Riff("RMID", {Chunk("data", Bytes(4, 0))}));
  SampleSpec spec{};
  EXPECT_EQ(GetInfo(dir.file("t.wav").c_str(), &spec), RC_UNSUPPORTED);
}

// The standard stream that a whole pass over the file delivers.
std::vector<int16_t> ReadAll(const std::string& path, SampleSpec* specOut = nullptr) {
  SampleSpec spec{};
  EXPECT_EQ(GetInfo(path.c_str(), &spec), RC_OK_IDENT);
  testutil::WorkBuffer wb;
  // The loop below reads into spec.Buf, so the work buffer has to be tied to the spec first.
  wb.Attach(&spec);
  FILE* f = std::fopen(path.c_str(), "rb");
  // The converter reads from the current file position and does not seek to the data by itself.
  fseeko(f, spec.DataPos, SEEK_SET);
  // -1 marks the start of a pass and must be set before the first read. The check after the loop
  // expects the reader to have put it back to -1 at the end of the data, ready for another pass.
  spec.Remain = -1;
  std::vector<int16_t> out;
  // Each call delivers one block and returns its length in bytes of the standard stream, hence n /
  // 2 samples. A result of 0 or less ends the pass.
  for (int32_t n; (n = CnvFuncs[spec.Typ]->ToStd(f, &spec, spec.Buf, spec.ReadSize)) > 0;)
    out.insert(out.end(), spec.Buf, spec.Buf + n / 2);
  EXPECT_EQ(spec.Remain, -1);
  std::fclose(f);
  if (specOut) *specOut = spec;
  return out;
}

TEST(Wave, ReadingStopsAtTheDataChunk) {
  TempDir dir;
  std::vector<int16_t> samples(50);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 100);
  // The data are 50 samples or 100 bytes, and the LIST chunk behind them holds 400 more. A reader
  // that ran on would append samples of 0x5555, and the comparison would fail on the length.
  WriteFile(dir.file("t.wav"), Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", Pcm16LE(samples)),
                                             Chunk("LIST", Bytes(400, 0x55))}));
  EXPECT_EQ(ReadAll(dir.file("t.wav")), samples);
}

TEST(Wave, DataChunkLargerThanTheFileEndsAtTheEnd) {
  // 0xFFFFFFFF is what recorders leave in the size field while recording.
  TempDir dir;
  std::vector<int16_t> samples(2000, 7);
  Bytes file = MakeWav(2, 16, 44100, Pcm16LE(samples));
  // Overwrites the size field inside the data chunk head after the file was built with its true
  // size.
  SetLE32(file, Within(DataChunk, ChunkSize), 0xFFFFFFFF);
  WriteFile(dir.file("t.wav"), file);
  SampleSpec spec{};
  EXPECT_EQ(ReadAll(dir.file("t.wav"), &spec), samples);
  // 2000 samples of 2 bytes make 4000, so the length in the spec is what the file really holds and
  // not the value of the size field.
  EXPECT_EQ(spec.DataLen, 4000);
}

// listCode is handed to ConvertFile as the output format. The remaining fields are what the header
// must then say: blockAlign is channels times bytes per sample, and bytesPerSecond is blockAlign
// times the rate of 22050.
struct ExportCase {
  int16_t listCode;
  uint16_t channels, bits, blockAlign;
  uint32_t bytesPerSecond;
  size_t dataBytes;  // for 100 frames
};

// Byte by byte in file order, so the field table is checked against the layout too.
TEST(Wave, ExportHeadersAndLengths) {
  const ExportCase cases[] = {
      {.listCode = 5, .channels = 1, .bits = 16, .blockAlign = 2, .bytesPerSecond = 2 * 22050, .dataBytes = 200},
      {.listCode = 7, .channels = 2, .bits = 16, .blockAlign = 4, .bytesPerSecond = 4 * 22050, .dataBytes = 400},
      {.listCode = 8, .channels = 1, .bits = 8, .blockAlign = 1, .bytesPerSecond = 22050, .dataBytes = 100},
      {.listCode = 10, .channels = 2, .bits = 8, .blockAlign = 2, .bytesPerSecond = 2 * 22050, .dataBytes = 200},
  };
  TempDir dir;
  // 200 samples in stereo make the 100 frames that dataBytes is worked out for.
  std::vector<int16_t> frames(200);
  // The subtraction is unsigned and wraps for i below 100; the cast brings it back, so the samples
  // run from -30000 to 29700 without overflow.
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i * 300 - 30000);
  WriteFile(dir.file("in.wav"), MakeWav(2, 16, 22050, Pcm16LE(frames)));
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.listCode);
    ASSERT_EQ(ConvertFile(dir.file("in.wav"), dir.file("out.wav"), TYP_WAVE, static_cast<uint16_t>(c.listCode)), 0);
    Bytes out = ReadFile(dir.file("out.wav"));
    // An exact size, so nothing may follow the data. It has to be an ASSERT, because the header is
    // cut out of the first 44 bytes next.
    ASSERT_EQ(out.size(), 44 + c.dataBytes);
    Bytes head(out.begin(), out.begin() + 44);
    Bytes want;
    AppendStr(want, "RIFF");
    // The RIFF size leaves out the id and the size field itself, 8 bytes together.
    AppendLE32(want, static_cast<uint32_t>(out.size() - 8));
    AppendStr(want, "WAVEfmt ");
    AppendLE32(want, 16);
    AppendLE16(want, 1);
    AppendLE16(want, c.channels);
    AppendLE32(want, 22050);
    AppendLE32(want, c.bytesPerSecond);
    AppendLE16(want, c.blockAlign);
    AppendLE16(want, c.bits);
    AppendStr(want, "data");
    AppendLE32(want, static_cast<uint32_t>(c.dataBytes));
    EXPECT_EQ(head, want);
  }
}

TEST(Wave, KeptFormatsBecomeWhatWaveHolds) {
  // Kept 8-bit signed becomes offset-binary; 16-bit Motorola or unsigned
  // becomes signed Intel; µ-law becomes 8-bit offset-binary.
  struct Case {
    uint16_t kept, written;
  };
  // The second row has the Motorola bit set on an 8-bit format, where byte order means nothing, so
  // plain 8-bit stereo is expected.
  const Case cases[] = {{FMT_SIGNED, 0},
                        {FMT_SIGNED | FMT_STEREO | FMT_MOTOROLA, 2},
                        {FMT_16BIT | FMT_MOTOROLA, 5},
                        {FMT_16BIT | FMT_STEREO, 7},
                        {0x24, 0},
                        {0x16, 2}};
  TempDir dir;
  WriteFile(dir.file("in.wav"), MakeWav(2, 16, 8000, Pcm16LE({256, -256, 0x1234, 0x1234})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    SampleSpec spec{};
    ASSERT_EQ(GetInfo(dir.file("in.wav").c_str(), &spec), 1);
    testutil::WorkBuffer wb;
    wb.Attach(&spec);
    SampleSpec outspec{};
    outspec.Typ = TYP_WAVE;
    outspec.Fmt = c.kept;
    // The same rate as the input, and with zeroed modification parameters, so that the sample
    // format is what the conversion changes.
    outspec.Freq = 8000;
    ModParams none{};
    ASSERT_EQ(Convert(dir.file("in.wav").c_str(), &spec, &none, dir.file("out.wav").c_str(), &outspec, nullptr), 0);
    // Convert stores the format it really wrote back into outspec, and a 16-bit result must carry
    // the signed bit.
    EXPECT_EQ(outspec.Fmt, c.written | ((c.written & FMT_16BIT) ? FMT_SIGNED : 0));
  }
  // 8-bit signed kept: offset-binary bytes in the file.
  SampleSpec spec{};
  GetInfo(dir.file("in.wav").c_str(), &spec);
  ASSERT_EQ(ConvertFile(dir.file("in.wav"), dir.file("o8.wav"), TYP_WAVE, FMT_SIGNED | FMT_STEREO), 0);
  Bytes out = ReadFile(dir.file("o8.wav"));
  // The 44-byte header and two stereo frames of one byte per sample: 44 + 4 = 48.
  ASSERT_EQ(out.size(), 48u);
  // Each sample keeps its high byte with the top bit flipped: 256 gives 0x01 and then 0x81, -256
  // gives 0xFF and then 0x7F, 0x1234 gives 0x12 and then 0x92.
  EXPECT_EQ(Bytes(out.begin() + 44, out.end()), (Bytes{0x81, 0x7F, 0x92, 0x92}));
}

}  // namespace

namespace {

// A minimal 16-bit stereo AIFF at 44100 Hz with the given sound bytes and a
// chunk behind them.
Bytes AiffWithTrailer(const Bytes& sound, const Bytes& trailer) {
  namespace A = AiffHeader;
  Bytes comm;
  SetBE16(comm, A::NumChannels, 2);
  // Four bytes make a frame and the division rounds down, so a started last frame is not counted:
  // 7 sound bytes are announced as 1 frame, 3 bytes as 0.
  SetBE32(comm, A::NumSampleFrames, static_cast<uint32_t>(sound.size() / 4));
  SetBE16(comm, A::SampleSize, 16);
  // AIFF stores the rate as a floating-point number, so it is written by its own function into
  // room that Grow adds to the body.
  IEEE8Byte(Grow(comm, A::SampleRate), 44100);
  // The fields in front of the sound stay zero, which in AIFF means that the samples begin
  // directly behind them.
  Bytes ssnd(A::SsndFields + sound.size(), 0);
  std::copy(sound.begin(), sound.end(), ssnd.begin() + A::SsndFields);
  Bytes b;
  SetText(b, A::FormId, "FORM");
  SetText(b, A::FormType, "AIFF");
  AppendChunkBE(b, "COMM", comm);
  AppendChunkBE(b, "SSND", ssnd);
  b.insert(b.end(), trailer.begin(), trailer.end());
  // Set after the trailer was appended, so the FORM size covers the trailer as well. Only the SSND
  // chunk size then tells where the sound ends.
  SetBE32(b, A::FormSize, static_cast<uint32_t>(b.size() - A::FormSize.end()));
  return b;
}

// The first block a pass delivers, up to the end of its last frame, read
// into a work buffer filled with 0xAA beforehand.
Bytes FirstBlock(const std::string& path) {
  SampleSpec spec{};
  EXPECT_EQ(GetInfo(path.c_str(), &spec), 1);
  testutil::WorkBuffer wb;
  wb.Attach(&spec);
  // 0xAA is also the byte that the test puts behind the data, so a single check finds both stale
  // buffer content and bytes read too far.
  std::memset(wb.buf(), 0xAA, BUF_SIZE);
  FILE* f = std::fopen(path.c_str(), "rb");
  fseeko(f, spec.DataPos, SEEK_SET);
  spec.Remain = -1;
  // A single read is enough here, as the files hold at most 8 bytes of sound.
  int32_t n = CnvFuncs[spec.Typ]->ToStd(f, &spec, spec.Buf, spec.ReadSize);
  std::fclose(f);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(spec.Buf);
  // Rounds the length up to a whole frame of 4 bytes, so the completed part is returned too: 5
  // becomes 8, and 8 stays 8.
  return Bytes(bytes, bytes + ((n + 3) & ~3));
}

TEST(LengthLimitedReaders, TheEndOfTheDataReadsLikeTheEndOfTheFile) {
  // Data that end inside a frame, followed by more bytes: the frame is
  // completed as at the end of a file, never with the bytes behind the data.
  const Bytes trailer(24, 0xAA);
  TempDir dir;
  // 1 and 3 end inside the first frame, 5, 6 and 7 inside the second, at a byte or a sample
  // boundary. 8 is the complete case for comparison.
  for (size_t len : {size_t{1}, size_t{3}, size_t{5}, size_t{6}, size_t{7}, size_t{8}}) {
    SCOPED_TRACE(len);
    Bytes sound;
    // The values run from 0x11 to at most 0x88, so no sound byte equals the 0xAA looked for below
    // or the zero of the padding.
    for (size_t i = 0; i < len; ++i) sound.push_back(static_cast<uint8_t>(0x11 * (i + 1)));
    Bytes wav = Riff("WAVE", {Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", sound)});
    WriteFile(dir.file("cut.wav"), wav);
    // Added behind the finished file, so the RIFF size does not cover these bytes, unlike the FORM
    // size of the AIFF file.
    wav.insert(wav.end(), trailer.begin(), trailer.end());
    WriteFile(dir.file("t.wav"), wav);
    WriteFile(dir.file("t.aif"), AiffWithTrailer(sound, trailer));
    WriteFile(dir.file("cut.aif"), AiffWithTrailer(sound, {}));
    for (const char* name : {"t.wav", "t.aif"}) {
      SCOPED_TRACE(name);
      Bytes got = FirstBlock(dir.file(name));
      EXPECT_EQ(got.size(), (len + 3) & ~size_t{3});
      // name + 1 skips the leading t, so t.wav is compared with cut.wav and t.aif with cut.aif,
      // the same sound without a trailer.
      EXPECT_EQ(got, FirstBlock(dir.file(std::string("cut") + (name + 1))));
      // The comparison above would also hold if both files left the same stale bytes in the
      // buffer; this loop rules that out and names the position.
      for (size_t i = 0; i < got.size(); ++i) EXPECT_NE(got[i], 0xAA) << "byte " << i;
    }
  }
}

}  // namespace

}  // namespace wav_test
