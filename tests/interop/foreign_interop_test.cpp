// Compressed and foreign containers as FFmpeg and SoX write them: named with
// their reason, never offered as Raw data, and the way round them works.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/testutil.h"

namespace foreign_interop_test {

namespace {

using testutil::Quote;

// Each case goes through three stages on one file: info must name the container, convert must
// refuse it with the same reason, and the pipeline from the hint must then produce the export.
TEST(ForeignInterop, ContainersThatPeersWriteAreNamed) {
  if (!testutil::HaveTool("ffmpeg") || !testutil::HaveTool("sox")) GTEST_SKIP() << "ffmpeg or sox missing";
  testutil::TempDir dir;
  const std::string wav = dir.file("tone.wav");
  ASSERT_EQ(testutil::Run("sox -n -r 44100 -c 2 -b 16 " + Quote(wav) + " synth 0.3 sine 440 sine 660"), 0);
  const std::string ffmpeg = "ffmpeg -nostdin -loglevel error -y -i " + Quote(wav) + " ";
  struct Case {
    const char* file;
    // The array is not const because the loop fills the placeholder in place.
    std::string make;  // {} stands for the file
    const char* reason;
  } cases[] = {
      {"sox.flac", "sox " + Quote(wav) + " {}", "FLAC (compressed)"},
      {"ffmpeg.flac", ffmpeg + "{}", "FLAC (compressed)"},
      {"sox.ogg", "sox " + Quote(wav) + " {}", "Ogg Vorbis (compressed)"},
      {"ffmpeg.opus", ffmpeg + "-c:a libopus {}", "Ogg Opus (compressed)"},
      {"sox.mp3", "sox " + Quote(wav) + " {}", "MP3 (compressed)"},
      {"ffmpeg.mp3", ffmpeg + "-c:a libmp3lame {}", "MP3 (compressed)"},
      // Frames from the first byte: no tag, no Xing frame.
      {"bare.mp3", ffmpeg + "-c:a libmp3lame -id3v2_version 0 -write_xing 0 {}", "MP3 (compressed)"},
      {"ffmpeg.mp2", ffmpeg + "-c:a mp2 {}", "MPEG audio (compressed)"},
      {"ffmpeg.m4a", ffmpeg + "-c:a aac {}", "MP4/M4A (compressed)"},
      {"alac.m4a", ffmpeg + "-c:a alac {}", "MP4/M4A (compressed)"},
      {"sox.caf", "sox " + Quote(wav) + " {}", "CAF"},
      {"ffmpeg.caf", ffmpeg + "{}", "CAF"},
      {"sox.w64", "sox " + Quote(wav) + " {}", "Wave64"},
      {"ffmpeg.w64", ffmpeg + "{}", "Wave64"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.file(c.file);
    // Each command needs one {}: without it find returns npos and replace throws. Only the first
    // is filled.
    c.make.replace(c.make.find("{}"), 2, Quote(path));
    ASSERT_EQ(testutil::Run(c.make + " 2>/dev/null"), 0) << c.make;
    // For sox.caf this gives "CAF; no type here reads it", which both info and convert must
    // report.
    const std::string reason = std::string(c.reason) + "; no type here reads it";
    const auto j =
        nlohmann::json::parse(testutil::Capture(std::string(SAMPLECONV_PATH) + " info --json " + Quote(path)));
    // The result stays 0 for an unreadable container, so the refusal shows only in the error and
    // reason fields.
    EXPECT_EQ(j["result"], 0);
    EXPECT_EQ(j["error"], "Unsupported file type!");
    EXPECT_EQ(j["reason"], reason);
    EXPECT_EQ(j["hint"], "ffmpeg -i " + path + " -f wav - | sampleconv info -");

    const std::string out = dir.file("out.avr");
    // Standard error is merged in, so the message is found whichever stream carries it.
    const std::string said =
        testutil::Capture(std::string(SAMPLECONV_PATH) + " convert -q " + Quote(path) + " " + Quote(out) + " 2>&1");
    EXPECT_NE(said.find("Unsupported file type! (" + reason + ")"), std::string::npos) << said;
    EXPECT_EQ(said.find("--raw"), std::string::npos) << said;
    // Checked before the pipeline runs, so that a file found afterwards can only come from the
    // pipeline.
    EXPECT_FALSE(testutil::FileExists(out));
    // The hint as given, run by the shell, makes the export.
    const std::string hint = "ffmpeg -i " + path + " -f wav - | sampleconv convert - " + out;
    ASSERT_NE(said.find(hint), std::string::npos) << said;
    // Same pipeline as the hint, but with quoted paths, quiet options and the sampleconv under
    // test instead of one on the PATH.
    const std::string run = "ffmpeg -nostdin -loglevel error -i " + Quote(path) + " -f wav - | " + SAMPLECONV_PATH +
                            " convert -q - " + Quote(out);
    // A shell pipeline normally returns the status of its last command, here sampleconv.
    EXPECT_EQ(testutil::Run(run), 0) << run;
    EXPECT_TRUE(testutil::FileExists(out));
    // All cases share out.avr; a leftover would fail the next case's check that a refusal writes
    // nothing.
    std::remove(out.c_str());
  }
}

}  // namespace

}  // namespace foreign_interop_test
