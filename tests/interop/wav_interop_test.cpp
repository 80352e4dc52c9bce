// WAVE files of real peers read correctly, and our WAVE exports read correctly in them.
#include <gtest/gtest.h>

#include "tests/support/testutil.h"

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

}  // namespace
