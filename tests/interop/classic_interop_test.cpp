// AIFF, AIFC, AVR and AU/SND files of real peers read correctly, and our
// AIFF, AIFF-Cubase, AVR and SND exports read correctly in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/refusal.h"
#include "tests/support/testutil.h"

namespace classic_interop_test {

using namespace testutil;

namespace {

// One channel of the standard stream.
std::vector<int16_t> Channel(const std::vector<int16_t>& std, size_t ch) {
  std::vector<int16_t> c;
  for (size_t i = ch; i < std.size(); i += 2) c.push_back(std[i]);
  return c;
}

// Our standard stream in the file's own channel count, checking that a mono
// file gives left = right.
std::vector<int16_t> AsFileChannels(const std::vector<int16_t>& std, int channels) {
  if (channels == 2) return std;
  EXPECT_EQ(Channel(std, 0), Channel(std, 1));
  return Channel(std, 0);
}

// Our µ-law follows the continuous curve, G.711 its segments: a peer's
// reading of the same code stays within a tenth of the level plus its
// smallest step. Returns the largest difference seen.
int32_t ExpectMuLawClose(const std::vector<int16_t>& ours, const std::vector<int16_t>& peer) {
  EXPECT_EQ(ours.size(), peer.size());
  int32_t worst = 0;
  for (size_t i = 0; i < std::min(ours.size(), peer.size()); ++i) {
    const int32_t g = peer[i];
    const int32_t diff = std::abs(ours[i] - g);
    worst = std::max(worst, diff);
    EXPECT_LE(diff, std::abs(g) / 10 + 8) << "sample " << i << ": ours " << ours[i] << ", peer " << g;
    if (diff > std::abs(g) / 10 + 8) break;
  }
  return worst;
}

struct PeerFile {
  const char* tool;
  const char* command;  // %s is the output path
  const char* ext;
  int channels;
  int16_t typ;
  bool mulaw;
};

TEST(ClassicInterop, PeerFilesDecodeToThePeersSamples) {
  const PeerFile cases[] = {
      {"sox", "sox -n -r 22050 -b 16 -e signed -c 1 -t aiff %s synth 0.3 whitenoise", "aif", 1, TYP_AIFF, false},
      {"sox", "sox -n -r 44100 -b 16 -e signed -c 2 -t aiff %s synth 0.3 whitenoise", "aif", 2, TYP_AIFF, false},
      {"sox", "sox -n -r 11025 -b 8 -e signed -c 1 -t aiff %s synth 0.3 whitenoise", "aif", 1, TYP_AIFF, false},
      {"sox", "sox -n -r 8000 -b 8 -e signed -c 2 -t aiff %s synth 0.3 whitenoise", "aif", 2, TYP_AIFF, false},
      {"sox", "sox -n -r 22050 -b 16 -e signed -c 2 -t aifc %s synth 0.3 whitenoise", "aifc", 2, TYP_AIFF, false},
      {"sox", "sox -n -r 8000 -b 8 -e signed -c 1 -t aifc %s synth 0.3 whitenoise", "aifc", 1, TYP_AIFF, false},
      {"sox", "sox -n -r 22050 -b 16 -e signed -c 2 -t avr %s synth 0.3 whitenoise", "avr", 2, TYP_AVR, false},
      {"sox", "sox -n -r 8000 -b 8 -e unsigned -c 1 -t avr %s synth 0.3 whitenoise", "avr", 1, TYP_AVR, false},
      {"sox", "sox -n -r 11025 -b 16 -e unsigned -c 1 -t avr %s synth 0.3 whitenoise", "avr", 1, TYP_AVR, false},
      {"sox", "sox -n -r 8000 -b 16 -e signed -c 1 -t au %s synth 0.3 whitenoise", "au", 1, TYP_SND, false},
      {"sox", "sox -n -r 44100 -b 8 -e signed -c 2 -t au %s synth 0.3 whitenoise", "au", 2, TYP_SND, false},
      {"sox", "sox -n -r 8000 -e mu-law -c 1 -t au %s synth 0.3 whitenoise", "au", 1, TYP_SND, true},
      {"sox", "sox -n -r 8000 -e mu-law -c 2 -t au %s synth 0.3 sine 300-3000", "au", 2, TYP_SND, true},
      {"ffmpeg", "ffmpeg -v error -y -f lavfi -i anoisesrc=d=0.3:r=22050 -ac 1 -c:a pcm_s16be -f aiff %s", "aif", 1,
       TYP_AIFF, false},
      {"ffmpeg", "ffmpeg -v error -y -f lavfi -i anoisesrc=d=0.3:r=44100 -ac 2 -c:a pcm_s16be -f aiff %s", "aif", 2,
       TYP_AIFF, false},
      {"ffmpeg", "ffmpeg -v error -y -f lavfi -i anoisesrc=d=0.3:r=8000 -ac 2 -c:a pcm_s8 -f aiff %s", "aif", 2,
       TYP_AIFF, false},
      {"ffmpeg", "ffmpeg -v error -y -f lavfi -i anoisesrc=d=0.3:r=48000 -ac 2 -c:a pcm_s16be -f au %s", "au", 2,
       TYP_SND, false},
      {"ffmpeg", "ffmpeg -v error -y -f lavfi -i anoisesrc=d=0.3:r=8000 -ac 1 -c:a pcm_s8 -f au %s", "au", 1, TYP_SND,
       false},
      {"ffmpeg", "ffmpeg -v error -y -f lavfi -i anoisesrc=d=0.3:r=8000 -ac 1 -c:a pcm_mulaw -f au %s", "au", 1,
       TYP_SND, true},
  };
  TempDir dir;
  int32_t worstMu = 0;
  for (const PeerFile& c : cases) {
    SCOPED_TRACE(c.command);
    if (!HaveTool(c.tool) || !HaveTool("sox")) GTEST_SKIP() << c.tool << " or sox is missing";
    const std::string path = dir.file(std::string("peer.") + c.ext);
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, c.command, Quote(path).c_str());
    ASSERT_EQ(testutil::Run(cmd), 0);
    const std::vector<int16_t> ref = SoxDecode(path);
    ASSERT_FALSE(ref.empty());
    SampleSpec spec{};
    const std::vector<int16_t> ours = AsFileChannels(DecodeStd(path, &spec), c.channels);
    EXPECT_EQ(spec.Typ, c.typ);
    if (c.mulaw)
      worstMu = std::max(worstMu, ExpectMuLawClose(ours, ref));
    else
      EXPECT_EQ(ours, ref);
  }
  RecordProperty("largest_mulaw_difference", worstMu);
  std::printf("largest difference to a peer's G.711 reading of its µ-law: %d\n", worstMu);
}

// Files that libsndfile writes from a 16-bit WAVE of noise.
TEST(ClassicInterop, SndfileFilesDecodeToItsSamples) {
  if (!HaveTool("sndfile-convert") || !HaveTool("sox")) GTEST_SKIP() << "sndfile-convert or sox is missing";
  struct Case {
    const char* opt;
    const char* ext;
    int channels;
    bool mulaw;
  };
  const Case cases[] = {
      {"-pcm16", "aiff", 1, false}, {"-pcm16", "aiff", 2, false}, {"-pcms8", "aiff", 2, false},
      {"-pcm16", "avr", 2, false},  {"-pcms8", "avr", 1, false},  {"-pcmu8", "avr", 2, false},
      {"-pcm16", "au", 2, false},   {"-pcms8", "au", 1, false},   {"-ulaw", "au", 1, true},
  };
  TempDir dir;
  int32_t worstMu = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opt) + " " + c.ext + " " + std::to_string(c.channels));
    const std::string wav = dir.file("src.wav");
    ASSERT_EQ(testutil::Run("sox -n -r 22050 -b 16 -e signed -c " + std::to_string(c.channels) + " " + Quote(wav) +
                            " synth 0.3 pinknoise"),
              0);
    const std::string path = dir.file(std::string("sf.") + c.ext);
    ASSERT_EQ(testutil::Run(std::string("sndfile-convert ") + c.opt + " " + Quote(wav) + " " + Quote(path) +
                            " >/dev/null 2>&1"),
              0);
    const std::vector<int16_t> ref = SndfileDecode(path);
    ASSERT_FALSE(ref.empty());
    const std::vector<int16_t> ours = AsFileChannels(DecodeStd(path), c.channels);
    if (c.mulaw)
      worstMu = std::max(worstMu, ExpectMuLawClose(ours, ref));
    else
      EXPECT_EQ(ours, ref);
  }
  std::printf("largest difference to libsndfile's G.711 reading of its µ-law: %d\n", worstMu);
}

// AIFF files the peers write that are still not read are refused with their
// reason: a compressed AIFC and more channels than two without a mixdown.
TEST(ClassicInterop, PeerAiffsStillRefusedNameTheirReason) {
  struct Case {
    const char* tool;
    const char* command;  // %s is the input, 16-bit noise of six channels; %s the output
    const char* reason;
  };
  const Case cases[] = {
      {"ffmpeg", "ffmpeg -v error -y -i %s -ac 2 -c:a adpcm_ima_qt -f aiff %s", "AIFC: compression 'ima4'"},
      {"sox", "sox %s -b 24 -t aiff %s", "AIFF: 6 channels"},
      {"sndfile-convert", "sndfile-convert -float32 %s %s", "AIFC: 6 channels"},
      {"ffmpeg", "ffmpeg -v error -y -i %s -c:a pcm_s16be -f aiff %s", "AIFF: 6 channels"},
  };
  TempDir dir;
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is missing";
  const std::string src = dir.file("src.wav");
  ASSERT_EQ(testutil::Run("sox -n -r 22050 -b 16 -e signed -c 6 " + Quote(src) + " synth 0.1 whitenoise"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (!HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is missing";
    const std::string path = dir.file("refused.aiff");
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, c.command, Quote(src).c_str(), Quote(path).c_str());
    ASSERT_EQ(testutil::Run(std::string(cmd) + " >/dev/null 2>&1"), 0);
    SampleSpec spec{};
    EXPECT_EQ(GetInfo(path.c_str(), &spec), RC_UNSUPPORTED);
    EXPECT_STREQ(RefusalReason(), c.reason);
  }
}

// Chunk ids inside a peer's text chunks are text, not chunks: a SoX comment
// and an FFmpeg NAME that say "SSND" and "COMM" decode to exactly the samples
// SoX decodes. A chunk list broken by a size past the end of the file still
// reads through the search for the first occurrence of each id.
TEST(ClassicInterop, PeerAiffsWithChunkIdsInTheirTextDecodeToThePeersSamples) {
  struct Case {
    const char* tool;
    const char* command;  // %s is the input, 16-bit noise; %s the output
    size_t breakAt;       // 0, or the offset of a chunk size to set past the end
  };
  const Case cases[] = {
      {"sox", "sox %s --comment 'mix of SSND takes' -t aiff %s", 0},
      {"sox", "sox %s --comment 'COMM, SSND and more' -t aiff %s", 0},
      {"ffmpeg", "ffmpeg -v error -y -i %s -metadata title='COMM SSND test' -c:a pcm_s16be -f aiff %s", 0},
      {"ffmpeg", "ffmpeg -v error -y -i %s -metadata title='take 2' -c:a pcm_s16be -f aiff %s", 16},
      {"sox", "sox %s --comment 'take 3' -t aiff %s", 16},
  };
  TempDir dir;
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is missing";
  const std::string src = dir.file("src.wav");
  ASSERT_EQ(testutil::Run("sox -n -r 22050 -b 16 -e signed -c 2 " + Quote(src) + " synth 0.2 whitenoise"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (!HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is missing";
    const std::string path = dir.file("text.aiff");
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, c.command, Quote(src).c_str(), Quote(path).c_str());
    ASSERT_EQ(testutil::Run(std::string(cmd) + " >/dev/null 2>&1"), 0);
    const std::vector<int16_t> ref = SoxDecode(path);
    ASSERT_FALSE(ref.empty());
    if (c.breakAt) {
      // The text chunk right behind the FORM head now claims far more than the file.
      Bytes file = ReadFile(path);
      ASSERT_TRUE(file[12] == 'N' || file[12] == 'C') << "a text chunk first";
      file[c.breakAt] = 0x7F;
      WriteFile(path, file);
    }
    SampleSpec spec{};
    EXPECT_EQ(DecodeStd(path, &spec), ref);
    EXPECT_EQ(spec.Typ, TYP_AIFF);
  }
}

struct OurExport {
  int16_t typ;
  uint16_t fmt;
  const char* ext;
};

TEST(ClassicInterop, OurExportsReadBackInPeers) {
  const OurExport cases[] = {
      {TYP_AIFF, 12, "aif"},   {TYP_AIFF, 13, "aif"},   {TYP_AIFF, 14, "aif"},   {TYP_AIFF, 15, "aif"},
      {TYP_CUBASE, 12, "aif"}, {TYP_CUBASE, 13, "aif"}, {TYP_CUBASE, 14, "aif"}, {TYP_CUBASE, 15, "aif"},
      {TYP_AVR, 8, "avr"},     {TYP_AVR, 9, "avr"},     {TYP_AVR, 10, "avr"},    {TYP_AVR, 11, "avr"},
      {TYP_AVR, 12, "avr"},    {TYP_AVR, 13, "avr"},    {TYP_AVR, 14, "avr"},    {TYP_AVR, 15, "avr"},
      {TYP_SND, 12, "au"},     {TYP_SND, 13, "au"},     {TYP_SND, 14, "au"},     {TYP_SND, 15, "au"},
      {TYP_SND, 0x24, "au"},   {TYP_SND, 0x26, "au"},
  };
  // An odd number of frames, so 8-bit mono sound data have an odd length.
  std::vector<int16_t> stereo;
  uint32_t x = 4711;
  for (int i = 0; i < 4999; ++i) {
    x = x * 1103515245u + 12345u;
    const auto l = static_cast<int16_t>(x >> 16);
    x = x * 1103515245u + 12345u;
    stereo.insert(stereo.end(), {l, static_cast<int16_t>(x >> 16)});
  }
  TempDir dir;
  int32_t worstMu = 0;
  for (const OurExport& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.typ << " code " << c.fmt);
    const std::string path = dir.file(std::string("ours.") + c.ext);
    ASSERT_EQ(ExportStd(stereo, 22050, path, c.typ, c.fmt), 0);
    const int channels = (c.fmt & FMT_STEREO) ? 2 : 1;
    const std::vector<int16_t> written = AsFileChannels(DecodeStd(path), channels);
    ASSERT_EQ(written.size(), 4999u * static_cast<unsigned>(channels));
    for (const char* peer : {"sox", "sndfile-convert"}) {
      SCOPED_TRACE(peer);
      if (!HaveTool(peer)) continue;
      // libsndfile knows no 16-bit unsigned AVR ("bad rez/sign combination").
      if (c.typ == TYP_AVR && c.fmt == (FMT_16BIT | FMT_MOTOROLA | (c.fmt & FMT_STEREO)) && std::string(peer) != "sox")
        continue;
      std::string readable = path;
      if (c.typ == TYP_AVR && std::string(peer) != "sox") {
        // Our AVR rate field has the top byte 0xFF; libsndfile takes all 32
        // bits as the rate and refuses the file, so it reads a copy with
        // that byte cleared.
        Bytes copy = ReadFile(path);
        EXPECT_EQ(copy[22], 0xFF);
        copy[22] = 0;
        readable = dir.file("sf-copy.avr");
        WriteFile(readable, copy);
      }
      const std::vector<int16_t> read = std::string(peer) == "sox" ? SoxDecode(readable) : SndfileDecode(readable);
      if (c.fmt & FMT_MULAW)
        worstMu = std::max(worstMu, ExpectMuLawClose(written, read));
      else
        EXPECT_EQ(read, written);
    }
  }
  std::printf("largest difference between our µ-law and the peers' G.711 reading: %d\n", worstMu);
}

TEST(ClassicInterop, PeersSeeOurRatesAndChannels) {
  if (!HaveTool("soxi")) GTEST_SKIP() << "soxi is missing";
  const OurExport cases[] = {
      {TYP_AIFF, 13, "aif"}, {TYP_CUBASE, 15, "aif"}, {TYP_AVR, 10, "avr"}, {TYP_SND, 0x26, "au"}};
  TempDir dir;
  for (const OurExport& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.typ << " code " << c.fmt);
    const std::string path = dir.file(std::string("ours.") + c.ext);
    ASSERT_EQ(ExportStd({1, 2, 3, 4, 5, 6}, 11025, path, c.typ, c.fmt), 0);
    EXPECT_EQ(Capture("soxi -r " + Quote(path) + " 2>/dev/null"), "11025\n");
    EXPECT_EQ(Capture("soxi -c " + Quote(path) + " 2>/dev/null"), (c.fmt & FMT_STEREO) ? "2\n" : "1\n");
    // SoX does not tell the length of an AVR file.
    if (c.typ != TYP_AVR) {
      EXPECT_EQ(Capture("soxi -s " + Quote(path) + " 2>/dev/null"), "3\n");
    }
  }
}

}  // namespace

}  // namespace classic_interop_test
