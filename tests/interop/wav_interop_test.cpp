// WAVE files of real peers read correctly, and our WAVE exports read correctly in them.
#include <gtest/gtest.h>

#include "base/refusal.h"
#include "tests/support/testutil.h"

namespace wav_interop_test {

using namespace testutil;

namespace {

// The left channel of the standard stream, and whether right equals it.
std::vector<int16_t> Channel(const std::vector<int16_t>& std, int ch) {
  std::vector<int16_t> c;
  for (size_t i = static_cast<size_t>(ch); i < std.size(); i += 2) c.push_back(std[i]);
  return c;
}

struct PeerFile {
  const char* tool;
  const char* command;  // %s is the output path
  int channels;
};

TEST(WaveInterop, PeerFilesDecodeToThePeersSamples) {
  const PeerFile cases[] = {
      {"sox", "sox -n -r 22050 -b 16 -e signed -c 1 %s synth 0.3 whitenoise", 1},
      {"sox", "sox -n -r 44100 -b 16 -e signed -c 2 %s synth 0.3 whitenoise", 2},
      {"sox", "sox -n -r 11025 -b 8 -e unsigned -c 1 %s synth 0.3 whitenoise", 1},
      {"sox", "sox -n -r 8000 -b 8 -e unsigned -c 2 %s synth 0.3 whitenoise", 2},
      {"ffmpeg", "ffmpeg -v error -y -f lavfi -i anoisesrc=d=0.3:r=22050:c=white -ac 1 -c:a pcm_s16le %s", 1},
      {"ffmpeg", "ffmpeg -v error -y -f lavfi -i anoisesrc=d=0.3:r=44100:c=pink -ac 2 -c:a pcm_s16le %s", 2},
      {"ffmpeg", "ffmpeg -v error -y -f lavfi -i anoisesrc=d=0.3:r=8000 -ac 1 -c:a pcm_u8 %s", 1},
      {"ffmpeg", "ffmpeg -v error -y -f lavfi -i anoisesrc=d=0.3:r=48000 -ac 2 -c:a pcm_u8 %s", 2},
  };
  TempDir dir;
  for (const PeerFile& c : cases) {
    SCOPED_TRACE(c.command);
    if (!HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is missing";
    const std::string path = dir.file("peer.wav");
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, c.command, Quote(path).c_str());
    ASSERT_EQ(testutil::Run(cmd), 0);
    std::vector<int16_t> ref = SoxDecode(path);
    ASSERT_FALSE(ref.empty());
    std::vector<int16_t> ours = DecodeStd(path);
    if (c.channels == 2) {
      EXPECT_EQ(ours, ref);
    } else {
      EXPECT_EQ(Channel(ours, 0), ref);
      EXPECT_EQ(Channel(ours, 1), ref);
    }
  }
}

TEST(WaveInterop, OurExportsReadBackInPeers) {
  TempDir dir;
  std::vector<int16_t> frames;
  uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    frames.push_back(static_cast<int16_t>(x >> 16));
    frames.push_back(static_cast<int16_t>(i * 13 - 32768));
  }
  WriteFile(dir.file("in.wav"), MakeWav(2, 16, 32000, Pcm16LE(frames)));
  struct Case {
    uint16_t code;
    bool stereo, sixteen;
  };
  for (const Case& c : {Case{5, false, true}, Case{7, true, true}, Case{8, false, false}, Case{10, true, false}}) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(ConvertFile(dir.file("in.wav"), dir.file("out.wav"), TYP_WAVE, c.code), 0);
    // What the file must hold, derived from the narrowing rules.
    std::vector<int16_t> want;
    for (size_t i = 0; i < frames.size(); i += 2) {
      int32_t l = frames[i], r = frames[i + 1];
      std::vector<int32_t> vals = c.stereo ? std::vector<int32_t>{l, r} : std::vector<int32_t>{(l + r) / 2};
      for (int32_t v : vals) want.push_back(static_cast<int16_t>(c.sixteen ? v : (v >> 8) * 256));
    }
    std::vector<int16_t> sox = SoxDecode(dir.file("out.wav"));
    std::vector<int16_t> sf = SndfileDecode(dir.file("out.wav"));
    if (sox.empty() && sf.empty()) GTEST_SKIP() << "no peer";
    if (!sox.empty()) {
      EXPECT_EQ(sox, want);
    }
    if (!sf.empty()) {
      EXPECT_EQ(sf, want);
    }
  }
}

// Compressed and many-channel files, as the peers write them, are refused
// with their real cause instead of being read as noise.
TEST(WaveInterop, PeerFilesStillRefusedNameTheirCause) {
  struct Case {
    const char* tool;
    const char* command;  // %s is the input, 16-bit noise; %s the output
    const char* reason;
  };
  const Case cases[] = {
      {"sox", "sox %s -c 1 -e gsm-full-rate %s", "WAVE: format tag 49 (GSM 6.10) is not PCM"},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a adpcm_ms %s", "WAVE: format tag 2 (ADPCM) is not PCM"},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a adpcm_ima_wav %s", "WAVE: format tag 17 (IMA ADPCM) is not PCM"},
      // Extensible, as every file of more than two channels is.
      {"sox", "sox %s -b 24 -c 6 %s", "WAVE: 6 channels"},
      {"ffmpeg", "ffmpeg -v error -y -i %s -ac 4 -c:a pcm_s16le %s", "WAVE: 4 channels"},
  };
  TempDir dir;
  const std::string src = dir.file("src.wav");
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is missing";
  ASSERT_EQ(testutil::Run("sox -n -r 22050 -b 16 -e signed -c 2 " + Quote(src) + " synth 0.1 whitenoise"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (!HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is missing";
    const std::string path = dir.file("wide.wav");
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, c.command, Quote(src).c_str(), Quote(path).c_str());
    ASSERT_EQ(testutil::Run(std::string(cmd) + " >/dev/null 2>&1"), 0);
    SampleSpec spec{};
    EXPECT_EQ(GetInfo(path.c_str(), &spec), RC_UNSUPPORTED);
    EXPECT_STREQ(RefusalReason(), c.reason);
  }
}

// libsndfile and SoX pad a chunk of odd size to an even length, as RIFF
// asks; a file with such a chunk before "data", made here byte by byte the
// way they write it, reads exactly as the peers read it.
TEST(WaveInterop, AnOddChunkWithItsPadByteReadsAsThePeersReadIt) {
  if (!HaveTool("sox") || !HaveTool("sndfile-convert")) GTEST_SKIP() << "sox or sndfile-convert is missing";
  std::vector<int16_t> samples;
  for (int i = 0; i < 500; ++i) samples.push_back(static_cast<int16_t>(i * 131 - 32000));
  Bytes file;
  AppendStr(file, "RIFF");
  AppendLE32(file, 0);
  AppendStr(file, "WAVEfmt ");
  AppendLE32(file, 16);
  AppendLE16(file, 1);  // PCM
  AppendLE16(file, 2);
  AppendLE32(file, 22050);
  AppendLE32(file, 22050 * 4);
  AppendLE16(file, 4);
  AppendLE16(file, 16);
  // A LIST chunk of the info a peer writes, "ISFT" with an odd text.
  AppendStr(file, "LIST");
  AppendLE32(file, 4 + 8 + 5);
  AppendStr(file, "INFOISFT");
  AppendLE32(file, 5);
  AppendStr(file, "peer");
  file.push_back(0);
  file.push_back(0);  // the pad byte
  AppendStr(file, "data");
  const Bytes data = Pcm16LE(samples);
  AppendLE32(file, static_cast<uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  const uint32_t riff = static_cast<uint32_t>(file.size() - 8);
  for (int i = 0; i < 4; ++i) file[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riff >> (8 * i));
  TempDir dir;
  WriteFile(dir.file("pad.wav"), file);
  EXPECT_EQ(SoxDecode(dir.file("pad.wav")), samples);
  EXPECT_EQ(SndfileDecode(dir.file("pad.wav")), samples);
  EXPECT_EQ(DecodeStd(dir.file("pad.wav")), samples);
}

}  // namespace

}  // namespace wav_interop_test
