// The WAVE and SND files the peers write today (24- and 32-bit, floating
// point, extensible, RF64, G.711, many channels) convert to the 16-bit
// samples SoX gives them without dither.
#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/wav.h"
#include "tests/support/testutil.h"

namespace modern_wave_test {

using namespace testutil;

namespace {

// SoX's 16-bit reading of path, without dither; soxOpts go before the output.
std::vector<int16_t> SoxPlain(const std::string& path, const std::string& soxOpts = "") {
  TempDir dir;
  const std::string out = dir.file("ref.raw");
  if (Run("sox -D " + Quote(path) + " -t raw -e signed-integer -b 16 -L " + soxOpts + " " + Quote(out) +
          " 2>/dev/null") != 0)
    return {};
  return Samples16LE(ReadFile(out));
}

// sampleconv's 16-bit WAVE export of path, as samples; empty when it failed.
std::vector<int16_t> Ours(const std::string& path, const std::string& opts = "") {
  TempDir dir;
  const std::string out = dir.file("ours.wav");
  if (Run(std::string(SAMPLECONV_PATH) + " convert -q -y -t wave -b 16 " + opts + " " + Quote(path) + " " + Quote(out) +
          " >/dev/null 2>&1") != 0)
    return {};
  const Bytes b = ReadFile(out);
  if (b.size() < WavHeader::Size) return {};
  return Samples16LE(Bytes(b.begin() + WavHeader::Size, b.end()));
}

// The largest difference of two sample lists of the same length.
int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int most = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

// 32-bit sources with full-scale and odd values: a full-scale square and
// white noise (stereo), a sine at full scale (mono), and six channels of both.
// Even frame counts: FFmpeg's RF64 counts the pad byte behind odd data in
// its data size, which would read as one more frame.
struct Sources {
  TempDir dir;
  std::string stereo = dir.file("src2.wav"), mono = dir.file("src1.wav"), six = dir.file("src6.wav");
  bool Make() {
    return Run("sox -n -r 22050 -e signed -b 32 -c 2 " + Quote(stereo) + " synth 0.3 square 100 whitenoise") == 0 &&
           Run("sox -n -r 11025 -e signed -b 32 -c 1 " + Quote(mono) + " synth 3308s sine 441") == 0 &&
           Run("sox -n -r 8000 -e signed -b 32 -c 6 " + Quote(six) +
               " synth 0.3 square 100 whitenoise square 77 whitenoise sine 10 square 300") == 0;
  }
};

struct PeerCase {
  const char* tool;
  const char* command;  // %s the source, %s the output
  const char* ext;
  uint8_t kind;  // what identification must find
  uint8_t bytes;
};

TEST(ModernWave, PeerFilesConvertToSoxsSamples) {
  const PeerCase cases[] = {
      {"sox", "sox %s -b 24 %s", "wav", WIDE_INT, 3},
      {"sox", "sox %s -b 32 %s", "wav", WIDE_INT, 4},
      {"sox", "sox %s -e float -b 32 %s", "wav", WIDE_FLOAT, 4},
      {"sox", "sox %s -e float -b 64 %s", "wav", WIDE_FLOAT, 8},
      {"sox", "sox %s -e a-law %s", "wav", WIDE_ALAW, 1},
      {"sox", "sox %s -e u-law %s", "wav", WIDE_ULAW, 1},
      {"sox", "sox %s -b 24 %s", "au", WIDE_INT, 3},
      {"sox", "sox %s -b 32 %s", "au", WIDE_INT, 4},
      {"sox", "sox %s -e float -b 32 %s", "au", WIDE_FLOAT, 4},
      {"sox", "sox %s -e float -b 64 %s", "au", WIDE_FLOAT, 8},
      {"sox", "sox %s -e a-law %s", "au", WIDE_ALAW, 1},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_s24le %s", "wav", WIDE_INT, 3},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_s32le %s", "wav", WIDE_INT, 4},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_f32le %s", "wav", WIDE_FLOAT, 4},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_f64le %s", "wav", WIDE_FLOAT, 8},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_alaw %s", "wav", WIDE_ALAW, 1},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_mulaw %s", "wav", WIDE_ULAW, 1},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_s24le -rf64 always %s", "wav", WIDE_INT, 3},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_s16le -rf64 always %s", "wav", WIDE_NONE, 0},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_s24be -f au %s", "au", WIDE_INT, 3},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_f64be -f au %s", "au", WIDE_FLOAT, 8},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_alaw -f au %s", "au", WIDE_ALAW, 1},
      {"sndfile-convert", "sndfile-convert -pcm24 %s %s", "wav", WIDE_INT, 3},
      {"sndfile-convert", "sndfile-convert -pcm32 %s %s", "wav", WIDE_INT, 4},
      {"sndfile-convert", "sndfile-convert -float32 %s %s", "wav", WIDE_FLOAT, 4},
      {"sndfile-convert", "sndfile-convert -float64 %s %s", "wav", WIDE_FLOAT, 8},
      {"sndfile-convert", "sndfile-convert -alaw %s %s", "wav", WIDE_ALAW, 1},
      {"sndfile-convert", "sndfile-convert -ulaw %s %s", "wav", WIDE_ULAW, 1},
      {"sndfile-convert", "sndfile-convert -pcm24 %s %s", "au", WIDE_INT, 3},
      {"sndfile-convert", "sndfile-convert -float32 %s %s", "au", WIDE_FLOAT, 4},
      {"sndfile-convert", "sndfile-convert -alaw %s %s", "au", WIDE_ALAW, 1},
  };
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is missing";
  Sources src;
  ASSERT_TRUE(src.Make());
  for (const PeerCase& c : cases) {
    if (!HaveTool(c.tool)) continue;
    for (const std::string& in : {src.stereo, src.mono}) {
      SCOPED_TRACE(std::string(c.command) + " ." + c.ext + (in == src.mono ? " mono" : " stereo"));
      const std::string path = src.dir.file(std::string("peer.") + c.ext);
      char cmd[512];
      std::snprintf(cmd, sizeof cmd, c.command, Quote(in).c_str(), Quote(path).c_str());
      ASSERT_EQ(testutil::Run(std::string(cmd) + " >/dev/null 2>&1"), 0);
      SampleSpec spec{};
      ASSERT_EQ(GetInfo(path.c_str(), &spec), RC_OK_IDENT) << RefusalReason();
      EXPECT_EQ(spec.Wide.Kind, c.kind);
      EXPECT_EQ(spec.Wide.Bytes, c.bytes);
      const std::vector<int16_t> ref = SoxPlain(path);
      ASSERT_FALSE(ref.empty());
      const std::vector<int16_t> ours = Ours(path);
      ASSERT_EQ(ours.size(), ref.size());
      if (c.kind == WIDE_FLOAT)
        EXPECT_LE(MaxDifference(ours, ref), 1);
      else
        EXPECT_EQ(ours, ref);
    }
  }
}

// Every G.711 code, in WAVE (A-law and mu-law) and SND (A-law), decodes to
// SoX's value for it.
TEST(ModernWave, EveryG711CodeDecodesAsSoxDecodesIt) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is missing";
  TempDir dir;
  Bytes codes;
  for (int c = 0; c < 256; ++c) codes.push_back(static_cast<uint8_t>(c));
  struct Case {
    const char* what;
    const char* name;
    Bytes file;
  };
  auto wave = [&](uint16_t tag) {
    Bytes b = MakeWav(1, 8, 8000, codes);
    b[20] = static_cast<uint8_t>(tag);
    return b;
  };
  Bytes snd;
  AppendStr(snd, ".snd");
  for (const uint32_t v : {28u, 256u, 27u, 8000u, 1u}) AppendBE32(snd, v);
  AppendBE32(snd, 0);
  snd.insert(snd.end(), codes.begin(), codes.end());
  const Case cases[] = {
      {"WAVE A-law", "alaw.wav", wave(6)},
      {"WAVE mu-law", "ulaw.wav", wave(7)},
      {"SND A-law", "alaw.au", snd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file(c.name);
    WriteFile(path, c.file);
    const std::vector<int16_t> ref = SoxPlain(path);
    ASSERT_EQ(ref.size(), 256u);
    EXPECT_EQ(Ours(path), ref);
  }
}

// Valid bits below the container: no peer writes them, so a SoX 24-bit
// extensible file is planted with 20 valid bits. SoX does not read that
// one; the bits below the valid ones do not reach 16 bits, so the file as
// written is the reference.
TEST(ModernWave, ExtensibleWithFewerValidBitsConvertsToSoxsSamples) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is missing";
  Sources src;
  ASSERT_TRUE(src.Make());
  const std::string path = src.dir.file("valid20.wav");
  ASSERT_EQ(testutil::Run("sox " + Quote(src.stereo) + " -b 24 " + Quote(path)), 0);
  const std::vector<int16_t> ref = SoxPlain(path);
  ASSERT_FALSE(ref.empty());
  Bytes b = ReadFile(path);
  ASSERT_EQ(GetLE32Of(b, 16), WavHeader::ExtBodySize);
  ASSERT_EQ(b[20] | b[21] << 8, WavHeader::Extensible);
  b[20 + WavHeader::ValidBits.at] = 20;
  WriteFile(path, b);
  SampleSpec spec{};
  ASSERT_EQ(GetInfo(path.c_str(), &spec), RC_OK_IDENT) << RefusalReason();
  EXPECT_EQ(spec.Wide.Bits, 20);
  EXPECT_EQ(Ours(path), ref);
}

// More than two channels mix down as SoX's -c does, and are refused
// without -c.
TEST(ModernWave, ManyChannelsMixDownAsSoxDoes) {
  const PeerCase cases[] = {
      {"sox", "sox %s -b 24 %s", "wav", WIDE_INT, 3},
      {"sox", "sox %s -b 16 %s", "wav", WIDE_INT, 2},
      {"sox", "sox %s -b 8 %s", "wav", WIDE_INT, 1},
      {"sox", "sox %s -e float -b 32 %s", "wav", WIDE_FLOAT, 4},
      {"sox", "sox %s -b 32 %s", "au", WIDE_INT, 4},
      {"sox", "sox %s -b 16 %s", "au", WIDE_INT, 2},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_s16le %s", "wav", WIDE_INT, 2},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_s32le %s", "wav", WIDE_INT, 4},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_f64le %s", "wav", WIDE_FLOAT, 8},
      {"sndfile-convert", "sndfile-convert -pcm24 %s %s", "wav", WIDE_INT, 3},
      {"sndfile-convert", "sndfile-convert -alaw %s %s", "wav", WIDE_ALAW, 1},
  };
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is missing";
  Sources src;
  ASSERT_TRUE(src.Make());
  for (const PeerCase& c : cases) {
    if (!HaveTool(c.tool)) continue;
    SCOPED_TRACE(std::string(c.command) + " ." + c.ext);
    const std::string path = src.dir.file(std::string("six.") + c.ext);
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, c.command, Quote(src.six).c_str(), Quote(path).c_str());
    ASSERT_EQ(testutil::Run(std::string(cmd) + " >/dev/null 2>&1"), 0);
    SampleSpec spec{};
    ASSERT_EQ(GetInfo(path.c_str(), &spec), RC_UNSUPPORTED);
    EXPECT_STREQ(RefusalReason(), std::string(c.ext) == "au" ? "SND: 6 channels" : "WAVE: 6 channels");
    EXPECT_TRUE(Ours(path).empty());
    for (const char* n : {"1", "2"}) {
      SCOPED_TRACE(std::string("-c ") + n);
      const std::vector<int16_t> ref = SoxPlain(path, std::string("-c ") + n);
      ASSERT_FALSE(ref.empty());
      const std::vector<int16_t> ours = Ours(path, std::string("-c ") + n);
      ASSERT_EQ(ours.size(), ref.size());
      EXPECT_EQ(ours, ref);
    }
  }
}

}  // namespace
}  // namespace modern_wave_test
