// The AIFF and AIFC files the peers write (24- and 32-bit, floating
// point, little-endian, G.711, written into a pipe) converted by sampleconv
// to 16-bit WAVE files hold exactly the samples SoX narrows them to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "tests/support/testutil.h"

namespace modern_aiff_test {

using namespace testutil;

namespace {

enum Check {
  kExact,  // integers: exactly SoX's narrowing
  kFloat,  // floating point: within 1 LSB of SoX's
  kG711,   // G.711: exactly SoX's reading of the same codes as raw data
};

struct Variant {
  const char* tool;
  const char* command;  // %s is the input, %s the output
  const char* ext;
  const char* compression;  // in the file's COMM chunk; "" for an AIFF file
  Check check;
};

// The sound data of an AIFF file's SSND chunk, and its G.711 kind by the
// compression type.
struct SoundData {
  Bytes bytes;
  std::string compression;
};

SoundData ReadSoundData(const Bytes& file) {
  SoundData d;
  size_t pos = 12;
  while (pos + 8 <= file.size()) {
    const uint32_t size = GetBE32(&file[pos + 4]);
    if (std::memcmp(&file[pos], "COMM", 4) == 0 && size >= 22) d.compression.assign(&file[pos + 26], &file[pos + 30]);
    if (std::memcmp(&file[pos], "SSND", 4) == 0) {
      const size_t from = pos + 16 + GetBE32(&file[pos + 8]);
      const size_t to = size == 0 ? file.size() : std::min(file.size(), pos + 8 + size);
      if (from < to) d.bytes.assign(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(to));
      return d;
    }
    pos += 8 + size + (size & 1);
  }
  return d;
}

// What SoX makes of the file's G.711 codes as raw data (SoX reads no G.711
// AIFC file itself).
std::vector<int16_t> SoxG711(const std::string& path, int channels, TempDir& dir) {
  const SoundData d = ReadSoundData(ReadFile(path));
  const bool alaw = d.compression == "alaw" || d.compression == "ALAW";
  EXPECT_TRUE(alaw || d.compression == "ulaw" || d.compression == "ULAW") << d.compression;
  const std::string raw = dir.file("codes.raw");
  WriteFile(raw, d.bytes);
  return SoxDecode(
      raw, std::string("-t raw -r 22050 -b 8 -c ") + std::to_string(channels) + " -e " + (alaw ? "a-law" : "u-law"));
}

std::string CompressionOf(const std::string& path) {
  const Bytes file = ReadFile(path);
  if (file.size() < 12 || std::memcmp(&file[8], "AIFC", 4) != 0) return "";
  return ReadSoundData(file).compression;
}

// ours against SoX's, exactly or within 1 LSB; returns the largest difference.
int ExpectClose(const std::vector<int16_t>& ours, const std::vector<int16_t>& sox, int tolerance) {
  EXPECT_EQ(ours.size(), sox.size());
  int worst = 0;
  for (size_t i = 0; i < std::min(ours.size(), sox.size()); ++i) {
    const int diff = std::abs(ours[i] - sox[i]);
    worst = std::max(worst, diff);
    if (diff > tolerance) {
      ADD_FAILURE() << "sample " << i << ": ours " << ours[i] << ", SoX " << sox[i];
      break;
    }
  }
  return worst;
}

// Noise of the given channels, in 32-bit floating point so that every
// narrower encoding the peers write from it has its low bits in use.
std::string MakeSource(TempDir& dir, int channels) {
  const std::string src = dir.file("src" + std::to_string(channels) + ".wav");
  const std::string cmd = "sox -n -r 22050 -e floating-point -b 32 -c " + std::to_string(channels) + " " + Quote(src) +
                          " synth 0.3 whitenoise vol 0.95 2>/dev/null";
  EXPECT_EQ(testutil::Run(cmd), 0);
  return src;
}

TEST(ModernAiff, PeerFilesConvertToTheSamplesSoxNarrowsThemTo) {
  // SoX writes no G.711 AIFC (asked for one, it writes 8-bit linear data),
  // and its -L on AIFF swaps the header rather than writing 'sowt'.
  const Variant variants[] = {
      {"sox", "sox %s -b 24 -e signed -t aiff %s", "aiff", "", kExact},
      {"sox", "sox %s -b 32 -e signed -t aiff %s", "aiff", "", kExact},
      {"sox", "sox %s -b 24 -e signed -t aifc %s", "aifc", "NONE", kExact},
      {"sox", "sox %s -e floating-point -b 32 -t aifc %s", "aifc", "fl32", kFloat},
      {"sox", "sox %s -e floating-point -b 64 -t aifc %s", "aifc", "fl64", kFloat},
      {"sox", "sox %s -e a-law -t aifc %s", "aifc", "NONE", kExact},
      {"sox", "sox %s -e u-law -t aifc %s", "aifc", "NONE", kExact},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_s16le -f aiff %s", "aiff", "sowt", kExact},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_s24be -f aiff %s", "aiff", "", kExact},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_s32be -f aiff %s", "aiff", "", kExact},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_f32be -f aiff %s", "aiff", "fl32", kFloat},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_f64be -f aiff %s", "aiff", "fl64", kFloat},
      // Beyond full scale: clipped as SoX clips.
      {"ffmpeg", "ffmpeg -v error -y -i %s -af volume=1.8 -c:a pcm_f32be -f aiff %s", "aiff", "fl32", kFloat},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_alaw -f aiff %s", "aiff", "alaw", kG711},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_mulaw -f aiff %s", "aiff", "ulaw", kG711},
      {"sndfile-convert", "sndfile-convert -pcm24 %s %s", "aiff", "", kExact},
      {"sndfile-convert", "sndfile-convert -pcm32 %s %s", "aiff", "", kExact},
      {"sndfile-convert", "sndfile-convert -float32 %s %s", "aifc", "FL32", kFloat},
      {"sndfile-convert", "sndfile-convert -float64 %s %s", "aiff", "FL64", kFloat},
      {"sndfile-convert", "sndfile-convert -alaw %s %s", "aifc", "alaw", kG711},
      {"sndfile-convert", "sndfile-convert -ulaw %s %s", "aiff", "ulaw", kG711},
  };
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is missing";
  TempDir dir;
  const std::string conv = SAMPLECONV_PATH;
  int worstFloat = 0;
  for (int channels : {1, 2}) {
    const std::string src = MakeSource(dir, channels);
    for (const Variant& v : variants) {
      SCOPED_TRACE(std::string(v.command) + ", channels " + std::to_string(channels));
      if (!HaveTool(v.tool)) GTEST_SKIP() << v.tool << " is missing";
      const std::string in = dir.file(std::string("peer.") + v.ext);
      char cmd[512];
      std::snprintf(cmd, sizeof cmd, v.command, Quote(src).c_str(), Quote(in).c_str());
      ASSERT_EQ(testutil::Run(std::string(cmd) + " >/dev/null 2>&1"), 0);
      EXPECT_EQ(CompressionOf(in), v.compression);
      const std::string out = dir.file("ours.wav");
      ASSERT_EQ(testutil::Run(conv + " convert -q -y -b 16 " + Quote(in) + " " + Quote(out)), 0);
      const std::vector<int16_t> ours = SoxDecode(out);
      const std::vector<int16_t> sox = v.check == kG711 ? SoxG711(in, channels, dir) : SoxDecode(in, "-D");
      ASSERT_FALSE(sox.empty());
      const int worst = ExpectClose(ours, sox, v.check == kFloat ? 1 : 0);
      if (v.check == kFloat) worstFloat = std::max(worstFloat, worst);
    }
  }
  std::printf("largest difference to SoX's narrowing of floating point: %d\n", worstFloat);
}

// FFmpeg writing into a pipe leaves the FORM and SSND sizes 0: the data run
// to the end of the file, read from standard input as from the file.
TEST(ModernAiff, FfmpegAiffsWrittenToAPipeReadToTheEnd) {
  const char* const codecs[] = {"pcm_s16be", "pcm_s24be", "pcm_f32be"};
  if (!HaveTool("sox") || !HaveTool("ffmpeg")) GTEST_SKIP() << "sox or ffmpeg is missing";
  TempDir dir;
  const std::string conv = SAMPLECONV_PATH;
  for (int channels : {1, 2}) {
    const std::string src = MakeSource(dir, channels);
    for (const char* codec : codecs) {
      SCOPED_TRACE(std::string(codec) + ", channels " + std::to_string(channels));
      const std::string ffmpeg = "ffmpeg -v error -i " + Quote(src) + " -c:a " + codec + " -f aiff ";
      const std::string seekable = dir.file("seekable.aiff");
      const std::string streamed = dir.file("streamed.aiff");
      ASSERT_EQ(testutil::Run(ffmpeg + "-y " + Quote(seekable)), 0);
      ASSERT_EQ(testutil::Run(ffmpeg + "pipe: >" + Quote(streamed)), 0);
      const Bytes file = ReadFile(streamed);
      ASSERT_GT(file.size(), 12u);
      ASSERT_EQ(GetBE32(&file[4]), 0u);  // the FORM size
      const std::vector<int16_t> sox = SoxDecode(seekable, "-D");
      ASSERT_FALSE(sox.empty());
      const int tolerance = std::strcmp(codec, "pcm_f32be") == 0 ? 1 : 0;
      const std::string fromFile = dir.file("file.wav");
      ASSERT_EQ(testutil::Run(conv + " convert -q -y -b 16 " + Quote(streamed) + " " + Quote(fromFile)), 0);
      ExpectClose(SoxDecode(fromFile), sox, tolerance);
      const std::string fromPipe = dir.file("pipe.wav");
      ASSERT_EQ(testutil::Run(ffmpeg + "pipe: | " + conv + " convert -q -y -b 16 - " + Quote(fromPipe)), 0);
      ExpectClose(SoxDecode(fromPipe), sox, tolerance);
    }
  }
}

// More than two channels: refused without a mixdown, mixed down with -c.
TEST(ModernAiff, SixChannelAiffsMixDownWithTheChannelsOption) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is missing";
  TempDir dir;
  const std::string conv = SAMPLECONV_PATH;
  const std::string in = dir.file("six.aiff");
  ASSERT_EQ(testutil::Run("sox -n -r 22050 -b 24 -e signed -c 6 " + Quote(in) + " synth 0.2 whitenoise 2>/dev/null"),
            0);
  const std::string out = dir.file("mix.wav");
  const std::string said = Capture(conv + " convert -y -b 16 " + Quote(in) + " " + Quote(out) + " 2>&1");
  EXPECT_NE(said.find("AIFF: 6 channels"), std::string::npos) << said;
  for (int to : {1, 2}) {
    SCOPED_TRACE(to);
    const std::string c = std::to_string(to);
    ASSERT_EQ(testutil::Run(conv + " convert -q -y -b 16 -c " + c + " " + Quote(in) + " " + Quote(out)), 0);
    const std::vector<int16_t> sox = SoxDecode(in, "-D");
    ASSERT_FALSE(sox.empty());
    const std::string mixed = dir.file("sox-mix.wav");
    ASSERT_EQ(testutil::Run("sox -D " + Quote(in) + " -b 16 -c " + c + " " + Quote(mixed)), 0);
    ExpectClose(SoxDecode(out), SoxDecode(mixed), 0);
  }
}

}  // namespace

}  // namespace modern_aiff_test
