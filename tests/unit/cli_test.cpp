// The command-line converter, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "formats/wav.h"
#include "tests/support/testutil.h"

namespace cli_test {

using namespace testutil;

namespace {

struct Result {
  int status;
  std::string output;  // stdout and stderr together
};

// The command line as given, run by the shell.
Result RunShell(const std::string& command) {
  std::string out = Capture(command + " 2>&1; echo \"#rc=$?\"");
  size_t mark = out.rfind("#rc=");
  return {std::stoi(out.substr(mark + 4)), out.substr(0, mark)};
}

// before: shell commands run first in the same shell (a ulimit, say).
Result Conv(const std::string& args, const std::string& before = "") {
  return RunShell(before + std::string(SAMPLECONV_PATH) + " " + args);
}

// Gives each test its own folder with one import in it, so that a stray file can be noticed by
// listing the folder.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<int16_t> s;
    // 1000 stereo frames of 16 bits make 4000 bytes of sample data, the base of the sizes expected
    // below. The peak is 999 * 30 = 29970, and right is the negative of left, so a mono mix is 0.
    for (int i = 0; i < 1000; ++i) s.insert(s.end(), {static_cast<int16_t>(i * 30), static_cast<int16_t>(-i * 30)});
    in_ = dir_.file("in.wav");
    WriteFile(in_, MakeWav(2, 16, 22050, Pcm16LE(s)));
  }
  std::string Q(const std::string& name) { return Quote(dir_.file(name)); }
  // Names in the folder other than the given ones: leftovers of a conversion.
  std::vector<std::string> Leftovers(std::initializer_list<std::string> keep) {
    // Collects the names instead of counting them, so a test can compare or print them. The order
    // is that of the directory and is not fixed.
    std::vector<std::string> extra;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      std::string n = e.path().filename();
      if (std::find(keep.begin(), keep.end(), n) == keep.end()) extra.push_back(n);
    }
    return extra;
  }
  TempDir dir_;
  std::string in_;
};

TEST_F(CliTest, TypeComesFromTheExtensionOrTheOption) {
  Result r = Conv("convert -q " + Quote(in_) + " " + Q("a.WAV"));
  EXPECT_EQ(r.status, 0) << r.output;
  // The extension is matched without regard to case, and the format stays that of the import: 44
  // bytes of header and 4000 of data.
  EXPECT_EQ(ReadFile(dir_.file("a.WAV")).size(), 44u + 4000u);
  r = Conv("convert -q " + Quote(in_) + " " + Q("b.raw"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(dir_.file("b.raw")).size(), 4000u);  // kept 16-bit stereo, no header
  r = Conv("convert -q -t wave " + Quote(in_) + " " + Q("c.dat"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(dir_.file("c.dat")).size(), 44u + 4000u);
  r = Conv("convert -q -t 7 " + Quote(in_) + " " + Q("d.dat"));
  EXPECT_EQ(r.status, 0) << r.output;
  // .dat names no type and there is no -t, so the command line is refused before an export exists.
  r = Conv("convert -q " + Quote(in_) + " " + Q("e.dat"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("-t TYPE"), std::string::npos) << r.output;
  EXPECT_FALSE(FileExists(dir_.file("e.dat")));
}

TEST_F(CliTest, FormatsByCodeNameOrPieces) {
  struct Case {
    const char* args;
    const char* file;
    size_t size;
    // Expected header values; 0 stands for a raw export, which has no header to look at.
    uint16_t channels, bits;
  };
  // Sizes are 1000 frames times channels times bytes per sample, plus 44 for a WAVE header.
  // Whatever the options leave open is kept from the import: "-c 1" alone stays at 16 bits and
  // gives 2000 bytes.
  const Case cases[] = {
      {"-f 8", "f1.wav", 44 + 1000, 1, 8},
      {"-f MonoSign16Int", "f2.wav", 44 + 2000, 1, 16},
      {"-f ster8", "f3.wav", 44 + 2000, 2, 8},
      {"-b 8 -c 1", "f4.wav", 44 + 1000, 1, 8},  // signed import, WAVE holds unsigned 8-bit
      {"-c 1", "f5.wav", 44 + 2000, 1, 16},
      {"-e mu-law -c 1", "f6.raw", 1000, 0, 0},
      {"-f Stereo-mu-law", "f7.raw", 2000, 0, 0},
      {"-b 16 -B", "f8.raw", 4000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Conv(std::string("convert -q ") + c.args + " " + Quote(in_) + " " + Q(c.file));
    ASSERT_EQ(r.status, 0) << r.output;
    Bytes out = ReadFile(dir_.file(c.file));
    EXPECT_EQ(out.size(), c.size);
    if (c.channels) {
      // Low bytes of the two-byte header fields at 22 and 34. The values are small, so the high
      // bytes are not needed.
      EXPECT_EQ(out[22], c.channels);
      EXPECT_EQ(out[34], c.bits);
    }
  }
  // -B gives big-endian bytes: the second sample of frame 1 is -30 = 0xFFE2.
  Bytes be = ReadFile(dir_.file("f8.raw"));
  // Frame 1 starts at byte 4. Its left sample is 30 = 0x001E, high byte first.
  EXPECT_EQ(be[4], 0x00);
  EXPECT_EQ(be[5], 0x1E);
  EXPECT_EQ(be[6], 0xFF);
  EXPECT_EQ(be[7], 0xE2);
}

// -c also says what a file of more than two channels is mixed down to:
// channel i of the mix is the mean of the file channels j with j % N == i.
TEST_F(CliTest, ManyChannelsMixDownToTheChannelsOfMinusC) {
  std::vector<int16_t> s;
  for (int i = 0; i < 300; ++i) s.insert(s.end(), {600, 0, 1200, 0, -300, 3000});
  WriteFile(dir_.file("six.wav"), MakeWav(6, 16, 22050, Pcm16LE(s)));
  struct Case {
    const char* args;
    std::vector<int16_t> frame;  // every frame of the export
  };
  const Case cases[] = {
      {"-c 2", {500, 1000}},
      {"-c 1", {750}},
      // -f gives the export's format; -c still says what to mix down to.
      {"-c 2 -f SterSign16Int", {500, 1000}},
      {"-c 1 -f 5", {750}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Conv(std::string("convert -q -y ") + c.args + " " + Q("six.wav") + " " + Q("mix.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    const Bytes out = ReadFile(dir_.file("mix.wav"));
    ASSERT_EQ(out.size(), 44 + 300 * 2 * c.frame.size());
    EXPECT_EQ(out[22], c.frame.size());
    const std::vector<int16_t> got = Samples16LE(Bytes(out.begin() + 44, out.end()));
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], c.frame[i % c.frame.size()]) << i;
  }
  Result r = Conv("convert -q -y " + Q("six.wav") + " " + Q("none.wav"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Unsupported file format! (WAVE: 6 channels)"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("give -c 1 or -c 2 to mix its channels down"), std::string::npos) << r.output;
  EXPECT_FALSE(FileExists(dir_.file("none.wav")));
}

// Known formats that WAVE lacks and names that do not exist are refused alike, with the list of
// what can be chosen. "-b 16 -B" is among them, though the test above uses it for a raw export.
TEST_F(CliTest, FormatsTheTypeDoesNotOfferAreRefused) {
  for (const char* args : {"-f 15", "-f SterSign16Mot", "-e mu-law", "-b 16 -B", "-f 99", "-f nonsense"}) {
    SCOPED_TRACE(args);
    Result r = Conv(std::string("convert -q ") + args + " " + Quote(in_) + " " + Q("x.wav"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("MonoSign16Int"), std::string::npos) << "lists what WAVE offers: " << r.output;
    EXPECT_FALSE(FileExists(dir_.file("x.wav")));
  }
  // Looks at the whole folder, as a temporary file could have any name.
  EXPECT_TRUE(Leftovers({"in.wav"}).empty());
}

TEST_F(CliTest, ExistingOutputNeedsYes) {
  WriteFile(dir_.file("o.wav"), {1, 2, 3});
  Result r = Conv("convert -q " + Quote(in_) + " " + Q("o.wav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("-y"), std::string::npos);
  // The refusal must not have touched the old file, not even emptied it.
  EXPECT_EQ(ReadFile(dir_.file("o.wav")), (Bytes{1, 2, 3}));
  r = Conv("convert -q -y " + Quote(in_) + " " + Q("o.wav"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(dir_.file("o.wav")).size(), 4044u);
  EXPECT_TRUE(Leftovers({"in.wav", "o.wav"}).empty());
}

TEST_F(CliTest, SameFileThroughASymlinkIsReplacedOnlyAfterSuccess) {
  // The link's target is relative and is looked up in the link's own folder.
  ASSERT_EQ(::symlink("in.wav", dir_.file("link.wav").c_str()), 0);
  Result r = Conv("convert -q -y -f 8 " + Quote(in_) + " " + Q("link.wav"));
  EXPECT_EQ(r.status, 0) << r.output;
  struct stat st;
  // lstat describes the link itself; stat would follow it and report the file behind it.
  ASSERT_EQ(::lstat(dir_.file("link.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  // Read through the import's own name: the export given to the link must have replaced the file
  // it points to.
  Bytes now = ReadFile(in_);
  ASSERT_EQ(now.size(), 44u + 1000u);
  EXPECT_EQ(now[34], 8);
  // frame 1 is (30, -30): mono 0, written as offset-binary 0x80.
  EXPECT_EQ(now[45], 0x80);
  EXPECT_TRUE(Leftovers({"in.wav", "link.wav"}).empty());
}

TEST_F(CliTest, SameFileThroughAHardLinkIsReadWholeThenWrittenForBothNames) {
  ASSERT_EQ(::link(in_.c_str(), dir_.file("hard.wav").c_str()), 0);
  Result r = Conv("convert -q -y -f 5 " + Quote(in_) + " " + Q("hard.wav"));
  EXPECT_EQ(r.status, 0) << r.output;
  const Bytes now = ReadFile(dir_.file("hard.wav"));
  ASSERT_EQ(now.size(), 44u + 2000u);
  // Read whole before anything was written: all 1000 frames, each (x, -x)
  // made mono 0.
  EXPECT_TRUE(std::all_of(now.begin() + 44, now.end(), [](uint8_t b) { return b == 0; }));
  // A new file renamed over hard.wav would leave in.wav with its old bytes, so equal contents show
  // that the shared file itself was written.
  EXPECT_EQ(ReadFile(in_), now) << "the two names stay one file";
  EXPECT_TRUE(Leftovers({"in.wav", "hard.wav"}).empty());
}

// Status 2 stands for a file that could not be read or written, 1 for a command line that makes no
// sense. The text printed must name the cause.
TEST_F(CliTest, ExitStatusesAndMessages) {
  Result r = Conv("convert -q " + Q("missing.wav") + " " + Q("o.wav"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Unable to open import file!"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("missing.wav"), std::string::npos);
  EXPECT_FALSE(FileExists(dir_.file("o.wav")));

  Bytes notWave = MakeWav(2, 16, 22050, {});
  // Byte 8 is the W of "WAVE". The file still starts with RIFF but no longer says that it holds
  // sound.
  notWave[8] = 'X';
  WriteFile(dir_.file("bad.wav"), notWave);
  r = Conv("convert -q " + Q("bad.wav") + " " + Q("o.wav"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Unsupported file format!"), std::string::npos) << r.output;

  r = Conv("convert -q " + Quote(in_) + " " + Q("nofolder/o.wav"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Unable to open export file!!"), std::string::npos) << r.output;

  EXPECT_EQ(Conv("convert --bogus " + Quote(in_) + " " + Q("o.wav")).status, 1);
  EXPECT_EQ(Conv("convert " + Quote(in_)).status, 1);
  EXPECT_EQ(Conv("frobnicate").status, 1);
  EXPECT_EQ(Conv("").status, 1);
  EXPECT_EQ(Conv("types").status, 0);
}

TEST_F(CliTest, RawImportsNeedTheirFormat) {
  WriteFile(dir_.file("noise.bin"), Bytes{0x00, 0x7F, 0x80, 0xFF, 0x10, 0x20});
  Result r = Conv("convert -q " + Q("noise.bin") + " " + Q("o.wav"));
  // Having no recognizable header is a failure of the file, so it exits with 2, while the bad rate
  // in --raw below is an option error and exits with 1.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("--raw"), std::string::npos) << r.output;
  r = Conv("convert -q --raw MonoSign8:0 " + Q("noise.bin") + " " + Q("o.wav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("out of range"), std::string::npos) << r.output;
  EXPECT_FALSE(FileExists(dir_.file("o.wav")));
  // 4 is the twin of 12 in the other byte order, which 8-bit data does not have.
  r = Conv("convert -q --raw 4:11025 -f 5 " + Q("noise.bin") + " " + Q("o.wav"));
  EXPECT_EQ(r.status, 0) << r.output;
  Bytes out = ReadFile(dir_.file("o.wav"));
  // Six bytes of 8-bit mono are six samples, which take 12 bytes at 16 bits.
  ASSERT_EQ(out.size(), 44u + 12u);
  EXPECT_EQ(GetLE32Of(out, 24), 11025u);
  EXPECT_EQ(out[44 + 2], 0x00);  // 0x7F as signed 8-bit is 32512 = 0x7F00
  EXPECT_EQ(out[44 + 3], 0x7F);

  r = Conv("info --json --raw SterSign16Mot:48000 " + Q("noise.bin"));
  EXPECT_EQ(r.status, 0);
  const auto j = nlohmann::json::parse(r.output);
  EXPECT_EQ(j["typ"], 8);
  EXPECT_EQ(j["fmt"], 15);
  EXPECT_EQ(j["rate"], 48000);
  EXPECT_EQ(j["exp_fac"], 1);
  // --raw alone still counts as guessed; with --force-raw the options tests expect false.
  EXPECT_EQ(j["guessed"], true);
}

TEST_F(CliTest, InfoDescribesEachFile) {
  Result r = Conv("info --json " + Quote(in_) + " " + Q("missing.wav"), "exec 2>/dev/null; ");
  // One file that cannot be opened sets the status for the run, but both files still get their
  // line.
  EXPECT_EQ(r.status, 2);
  std::vector<nlohmann::json> lines;
  for (size_t at = 0, nl; (nl = r.output.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(nlohmann::json::parse(r.output.substr(at, nl - at)));
  ASSERT_EQ(lines.size(), 2u) << r.output;
  // Values for in.wav: 1000 frames of 4 bytes give 4000, and 1000 / 22050 Hz is 0.045 s. Only the
  // keys listed are compared, so info may print others as well.
  const nlohmann::json want = {{"result", 1},
                               {"type", "WAVE"},
                               {"typ", 7},
                               {"fmt", 7},
                               {"format", "Stereo-Signed-16 Bit-Intel"},
                               {"format_short", "SterSign16Int"},
                               {"format_code", 7},
                               {"guessed", false},
                               {"channels", 2},
                               {"bits", 16},
                               {"encoding", "pcm"},
                               {"signed", true},
                               {"byte_order", "little"},
                               {"rate", 22050},
                               {"data_pos", 44},
                               {"data_len", 4000},
                               {"data_available", 4000},
                               {"data_bytes", 4000},
                               {"exp_fac", 1},
                               {"delta_block", 0},
                               {"frames", 1000},
                               {"duration", "00:00.04"}};
  for (const auto& [key, value] : want.items()) EXPECT_EQ(lines[0][key], value) << key;
  EXPECT_DOUBLE_EQ(lines[0]["duration_s"].get<double>(), 1000.0 / 22050);
  // The peak 29970 of 32768: -0.39 dBFS; the dialog's figure is half that.
  EXPECT_DOUBLE_EQ(lines[0]["peak_dbfs"].get<double>(), -0.78);
  // For 29970 / 32768, 20 log10 is -0.775, given as -0.78, and 10 log10 is -0.388, given as -0.4.
  EXPECT_DOUBLE_EQ(lines[0]["peak_10log10_db"].get<double>(), -0.4);
  EXPECT_EQ(lines[1]["result"], 3);
  EXPECT_EQ(lines[1]["error"], "Unable to open import file!");
  EXPECT_EQ(lines[1]["reason"], "No such file or directory");

  r = Conv("info " + Quote(in_));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("WAVE"), std::string::npos);
  EXPECT_NE(r.output.find("22050 Hz"), std::string::npos);
  EXPECT_NE(r.output.find("SterSign16Int, -f 7"), std::string::npos);
}

// A WAVE file of the given fmt chunk body and sample bytes.
Bytes WaveOf(Bytes fmt, const Bytes& data) {
  Bytes b;
  SetText(b, WavHeader::RiffId, "RIFF");
  SetText(b, WavHeader::FormType, "WAVE");
  AppendChunkLE(b, "fmt ", fmt);
  AppendChunkLE(b, "data", data);
  SetLE32(b, WavHeader::RiffSize, static_cast<uint32_t>(b.size() - 8));
  return b;
}

// A fmt body of tag; an extensible one (40 bytes, sub-format tag sub) where
// valid is non-zero.
Bytes FmtOf(uint16_t tag, uint16_t channels, uint16_t bits, uint16_t valid = 0) {
  using namespace WavHeader;
  Bytes b;
  SetLE16(b, FormatTag, valid ? Extensible : tag);
  SetLE16(b, Channels, channels);
  SetLE32(b, SamplesPerSec, 48000);
  SetLE32(b, AvgBytesPerSec, 48000u * channels * (bits / 8u));
  SetLE16(b, BlockAlign, static_cast<uint16_t>(channels * (bits / 8u)));
  SetLE16(b, BitsPerSample, bits);
  if (valid) {
    SetLE16(b, CbSize, 22);
    SetLE16(b, ValidBits, valid);
    SetLE32(b, ChannelMask, channels == 2 ? 3 : 4);
    SetLE16(b, {SubFormat.at, 2}, tag);
    std::memcpy(Grow(b, {SubFormat.at + 2, 14}), SubFormatTail, sizeof SubFormatTail);
  }
  return b;
}

// What info says of files whose encoding the format codes cannot describe:
// their own encoding, in the text and in --json, and that they are read as
// 16 bits; -c tells how a file of more channels is read.
TEST_F(CliTest, InfoSaysWhatAWideImportHoldsAndHowItIsRead) {
  struct Case {
    const char* name;
    Bytes fmt;
    int frameBytes;
    const char* options;
    const char* encoding;  // the text's line
    nlohmann::json json;   // the keys of --json
  } cases[] = {
      {"pcm24.wav", FmtOf(WavHeader::Pcm, 2, 24), 6, "", "2 channels, 24-bit signed pcm, little-endian, read as 16-bit",
       {{"channels", 2}, {"bits", 24}, {"encoding", "pcm"}, {"byte_order", "little"}, {"read_channels", 2}}},
      {"pcm32.wav", FmtOf(WavHeader::Pcm, 1, 32), 4, "", "1 channel, 32-bit signed pcm, little-endian, read as 16-bit",
       {{"channels", 1}, {"bits", 32}, {"encoding", "pcm"}, {"read_channels", 1}}},
      {"valid20.wav", FmtOf(WavHeader::Pcm, 2, 24, 20), 6, "",
       "2 channels, 20-bit signed pcm in 3-byte samples, little-endian, read as 16-bit",
       {{"bits", 20}, {"encoding", "pcm"}}},
      {"float32.wav", FmtOf(WavHeader::IeeeFloat, 2, 32), 8, "",
       "2 channels, 32-bit float, little-endian, read as 16-bit",
       {{"bits", 32}, {"encoding", "float"}, {"signed", true}, {"byte_order", "little"}}},
      {"float64.wav", FmtOf(WavHeader::IeeeFloat, 1, 64, 64), 8, "",
       "1 channel, 64-bit float, little-endian, read as 16-bit", {{"bits", 64}, {"encoding", "float"}}},
      {"alaw.wav", FmtOf(WavHeader::ALaw, 1, 8), 1, "", "1 channel, 8-bit a-law, read as 16-bit",
       {{"bits", 8}, {"encoding", "a-law"}, {"byte_order", nullptr}}},
      {"ulaw.wav", FmtOf(WavHeader::MuLaw, 2, 8), 2, "", "2 channels, 8-bit mu-law (G.711), read as 16-bit",
       {{"bits", 8}, {"encoding", "mu-law-g711"}, {"byte_order", nullptr}}},
      {"six.wav", FmtOf(WavHeader::Pcm, 6, 24), 18, "-c 2 ",
       "6 channels, 24-bit signed pcm, little-endian, mixed down to 2 channels, read as 16-bit",
       {{"channels", 6}, {"bits", 24}, {"read_channels", 2}}},
      {"six.wav", FmtOf(WavHeader::Pcm, 6, 24), 18, "-c 1 ",
       "6 channels, 24-bit signed pcm, little-endian, mixed down to 1 channel, read as 16-bit",
       {{"channels", 6}, {"read_channels", 1}, {"format", "Mono-Signed-16 Bit-Intel"}}},
      // What the format codes describe is said as before, and read as 16 bits too.
      {"pcm16.wav", FmtOf(WavHeader::Pcm, 2, 16), 4, "", "2 channels, 16-bit signed pcm, little-endian",
       {{"bits", 16}, {"encoding", "pcm"}, {"read_channels", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + c.name);
    // 100 frames: the size counts the file's own bytes.
    WriteFile(dir_.file(c.name), WaveOf(c.fmt, Bytes(100 * static_cast<size_t>(c.frameBytes), 0x40)));
    Result r = Conv("info " + std::string(c.options) + Q(c.name));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(std::string("  Encoding:   ") + c.encoding + "\n"), std::string::npos) << r.output;
    r = Conv("info --json " + std::string(c.options) + Q(c.name));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto j = nlohmann::json::parse(r.output);
    for (const auto& [key, value] : c.json.items()) EXPECT_EQ(j[key], value) << key;
    EXPECT_EQ(j["read_bits"], 16);
    EXPECT_EQ(j["frames"], 100);
    EXPECT_EQ(j["data_bytes"], 100 * c.frameBytes);
  }
  // Without -c the many channels are refused with their count.
  Result r = Conv("info " + Q("six.wav"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Unsupported file format! (WAVE: 6 channels)"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("give -c 1 or -c 2 to mix its channels down"), std::string::npos) << r.output;
  EXPECT_EQ(Conv("info -c 3 " + Q("six.wav")).status, 1);

  // With no format given, the export is 16-bit linear in the type's nearest form.
  for (const char* out : {"o.wav", "o.aif", "o.avr"}) {
    SCOPED_TRACE(out);
    r = Conv("convert -q " + Q("pcm24.wav") + " " + Q(out));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto j = nlohmann::json::parse(Conv("info --json " + Q(out)).output);
    EXPECT_EQ(j["bits"], 16);
    EXPECT_EQ(j["channels"], 2);
    EXPECT_EQ(j["frames"], 100);
  }
}

TEST_F(CliTest, InfoJsonStaysJsonForNamesThatAreNotUtf8) {
  // 0xE9 would open a three-byte UTF-8 sequence but a hyphen follows, and 0xFF never occurs in
  // UTF-8, so each is one bad byte.
  const std::string odd = dir_.file("caf\xe9-\xff.wav");  // Latin-1 bytes
  WriteFile(odd, ReadFile(in_));
  Result r = Conv("info --json " + Quote(odd));
  ASSERT_EQ(r.status, 0) << r.output;
  const auto j = nlohmann::json::parse(r.output);  // throws on invalid UTF-8
  const std::string file = j["file"];
  // Searches for the name instead of comparing the whole string, which also holds the folder.
  EXPECT_NE(file.find("caf\xef\xbf\xbd-\xef\xbf\xbd.wav"), std::string::npos) << "U+FFFD for each bad byte";
}

// A file cut short: the converter says how much of the stated data it
// holds, converts that, and counts it in "data_available".
TEST_F(CliTest, ATruncatedImportIsConvertedWithAWarning) {
  Bytes file = ReadFile(in_);
  // Cuts off the last 1000 bytes. The header is left alone and goes on stating 4000.
  file.resize(44 + 3000);
  WriteFile(dir_.file("cut.wav"), file);
  const std::string warning = "sampleconv: warning: " + dir_.file("cut.wav") +
                              ": the header states 4000 bytes of sample data, the file holds 3000\n";
  Result r = Conv("convert -q " + Q("cut.wav") + " " + Q("o.wav"));
  EXPECT_EQ(r.status, 0) << r.output;
  // The output must be the warning and nothing else. It comes in spite of -q, unlike the warnings
  // about options.
  EXPECT_EQ(r.output, warning);
  EXPECT_EQ(ReadFile(dir_.file("o.wav")).size(), 44u + 3000u);
  r = Conv("info --json " + Q("cut.wav"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(warning), std::string::npos) << r.output;
  // The warning stands in front of the JSON because both streams are merged, so parsing starts at
  // the first brace.
  const auto j = nlohmann::json::parse(r.output.substr(r.output.find('{')));
  EXPECT_EQ(j["data_len"], 4000);
  EXPECT_EQ(j["data_available"], 3000);
  // A whole file gives no warning.
  r = Conv("convert -q " + Quote(in_) + " " + Q("p.wav"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
}

// The types that read to the end of the file whatever their header states
// read a cut file and one with bytes behind its data so, with a warning.
TEST_F(CliTest, ADataLengthTheFileDoesNotHoldIsWarnedOf) {
  for (const char* ext : {"snd", "avr", "hsn", "cit"}) {
    SCOPED_TRACE(ext);
    const std::string whole = dir_.file(std::string("whole.") + ext), odd = dir_.file(std::string("odd.") + ext);
    ASSERT_EQ(Conv("convert -q -y " + Quote(in_) + " " + Quote(whole)).status, 0);
    Result r = Conv("convert -q -y " + Quote(whole) + " " + Q("o.wav"));
    EXPECT_EQ(r.output, "");
    const Bytes file = ReadFile(whole);
    for (const int delta : {-1000, 600}) {
      Bytes changed = file;
      changed.resize(file.size() + delta, 0);
      WriteFile(odd, changed);
      const std::string warning = "sampleconv: warning: " + odd +
                                  ": the header states 4000 bytes of sample data, the file holds " +
                                  std::to_string(4000 + delta) + (delta > 0 ? "; all of it is read as sound" : "") +
                                  "\n";
      r = Conv("convert -q -y " + Quote(odd) + " " + Q("o.wav"));
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_EQ(r.output, warning);
      EXPECT_EQ(ReadFile(dir_.file("o.wav")).size(), 44u + 4000 + delta);
      r = Conv("info --json " + Quote(odd));
      EXPECT_EQ(r.output.substr(0, r.output.find('{')), warning);
    }
  }
}

// A rate the export header cannot hold is refused like the rate
// conversion's own limits, before anything is written, with the reason.
TEST_F(CliTest, ExportRatesTheHeaderCannotHoldAreRefused) {
  Result r = Conv("convert -q -r 1000000 " + Quote(in_) + " " + Q("o.hsn"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Wrong frequency! (an HSN header holds rates up to 655359 Hz, not 1000000 Hz)"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(Leftovers({"in.wav"}), std::vector<std::string>{});
  // 655359 is the largest rate the message names, and it must itself be accepted.
  r = Conv("convert -q -r 655359 " + Quote(in_) + " " + Q("o.hsn"));
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(CliTest, AFileSizeLimitFailsTheExportAndLeavesNothingBehind) {
  // About 1 MB of import against a limit of 100 KiB (ulimit -f counts 512 or
  // 1024 bytes, depending on the shell: either is far below the export).
  std::vector<int16_t> s(500000, 1234);
  WriteFile(dir_.file("long.wav"), MakeWav(2, 16, 44100, Pcm16LE(s)));
  WriteFile(dir_.file("o.wav"), Bytes{'o', 'l', 'd'});
  Result r = Conv("convert -q -y " + Q("long.wav") + " " + Q("o.wav"), "ulimit -f 200; ");
  // Writing past the limit raises SIGXFSZ, which ends a program by default. A status of 2 with a
  // message shows that the converter handled it as a write error.
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("Unable to finish export file! (File too large)"), std::string::npos) << r.output;
  // Even with -y the old export survives, since the new one never became complete.
  EXPECT_EQ(ReadFile(dir_.file("o.wav")), (Bytes{'o', 'l', 'd'}));
  EXPECT_TRUE(Leftovers({"in.wav", "long.wav", "o.wav"}).empty());
}

TEST_F(CliTest, InterruptRemovesTheTemporaryFileAndExits130) {
  // A sparse import of 1 GiB of silence takes long enough to interrupt.
  const std::string big = dir_.file("big.wav");
  Bytes head = MakeWav(2, 16, 44100, {});
  const uint32_t dataLen = 1u << 30;
  for (int i = 0; i < 4; ++i) head[40 + i] = static_cast<uint8_t>(dataLen >> (8 * i));
  WriteFile(big, head);
  ASSERT_EQ(::truncate(big.c_str(), 44 + static_cast<off_t>(dataLen)), 0);
  // Interrupted while it writes its export (held there by the fault shim):
  // the stop is seen at the next block.
  const std::string pause = dir_.file("pause");
  const HeldConverter held = StartHeldAtFirstWrite({"convert", "-q", "-f", "8", big, dir_.file("o.wav")}, pause);
  ASSERT_GT(held.pid, 0);
  const pid_t pid = held.pid;
  EXPECT_TRUE(held.held) << "the conversion never wrote its export";
  ::kill(pid, SIGINT);
  std::filesystem::remove(pause);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(Leftovers({"in.wav", "big.wav"}).empty());
}

// A status that cannot be read is said as such: not taken for a file that is
// not there, nor for one that another program put in the export's place.
TEST_F(CliTest, AFailedStatusIsSaidAsWhatItIs) {
  WriteFile(dir_.file("o.wav"), Bytes{'o', 'l', 'd'});
  struct Case {
    const char* fault;  // the names whose status cannot be read
    const char* extra;  // more of the environment
    const char* said;
  } cases[] = {
      {"in.wav", "", "in.wav: Unable to open import file! (Input/output error)"},
      // The engine's own look at the import, after the opener's.
      {"in.wav", "FAULT_STAT_SKIP=1 ", "in.wav: Unable to open import file! (Input/output error)"},
      {"o.wav", "", "o.wav: Unable to open export file!! (Input/output error)"},
      // The look before the export, in the target's folder, and at the commit.
      {"o.wav", "FAULT_STAT_SKIP=1 ", "o.wav: Unable to open export file!! (Input/output error)"},
      {"o.wav", "FAULT_STAT_SKIP=2 ", "o.wav: Unable to finish export file! (Input/output error)"},
      {"/.sample-", "FAULT_NO_TMPFILE=1 ",
       "o.wav: Unable to finish export file! (cannot examine the temporary file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // A sanitizer's runtime would insist on coming before the shim.
    const Result r = RunShell("LD_PRELOAD=" + Quote(FAULTSHIM_PATH) +
                              " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 FAULT_STAT_EIO=" +
                              Quote(c.fault) + " " + c.extra + SAMPLECONV_PRELOADABLE_PATH + " convert -q -y " +
                              Quote(in_) + " " + Q("o.wav"));
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("replaced"), std::string::npos) << r.output;
    EXPECT_EQ(ReadFile(dir_.file("o.wav")), (Bytes{'o', 'l', 'd'}));
  }
}

// A file whose conversion a signal ended is named with the signal, also with
// -q, which then shows the summary too.
TEST_F(CliTest, ABatchNamesAConversionASignalEnded) {
  const std::string out = dir_.file("out");
  std::filesystem::create_directory(out);
  WriteFile(dir_.file("a.wav"), ReadFile(in_));
  // The conversion's first write waits until the pause file is gone.
  const std::string pause = dir_.file("pause");
  const std::string err = dir_.file("err.txt");
  const HeldConverter held =
      StartHeldAtFirstWrite({"convert", "-q", "-t", "wav", dir_.file("a.wav"), out + "/"}, pause, err);
  ASSERT_GT(held.pid, 0);
  const pid_t pid = held.pid;
  EXPECT_TRUE(held.held) << "the batch ended before its conversion wrote";
  // The conversion of a.wav is the batch's one child.
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = 0;
  children >> child;
  EXPECT_GT(child, 0) << "no child to be found";
  if (child > 0) ::kill(child, SIGKILL);
  std::filesystem::remove(pause);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const Bytes text = ReadFile(err);
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "sampleconv: " + dir_.file("a.wav") + ": its conversion was ended by signal 9 (" + ::strsignal(SIGKILL) +
                ")\nsampleconv: 0 converted, 0 skipped, 1 failed\n");
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

// The lines of text, sorted (the workers of a batch speak in any order), with
// every from replaced by to.
std::vector<std::string> SortedLines(const std::string& text, const std::string& from = "",
                                     const std::string& to = "") {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    for (size_t at = from.empty() ? std::string::npos : line.find(from); at != std::string::npos;
         at = line.find(from, at + to.size()))
      line.replace(at, from.size(), to);
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Whatever the number of workers, each converting file after file, every file
// of a batch gets the bytes and the messages its conversion alone gives:
// nothing of one file's conversion reaches the next one's.
TEST_F(CliTest, ABatchGivesEachFileWhatItsConversionAloneGives) {
  const std::string src = dir_.file("src");
  for (const char* set : {"short", "long", "broken"}) std::filesystem::create_directories(src + "/" + set);
  auto tone = [&](const std::string& path, int channels, uint32_t rate, int frames, int step) {
    std::vector<int16_t> s;
    for (int k = 0; k < frames * channels; ++k) s.push_back(static_cast<int16_t>((k * step) % 30000 - 15000));
    WriteFile(path, MakeWav(channels, 16, rate, Pcm16LE(s)));
  };
  // Imports of other types, µ-law and Deltapack among them, made from those.
  auto make = [&](const std::string& from, const std::string& opts, const std::string& to) {
    const Result r = Conv("convert -q " + opts + " " + Quote(from) + " " + Quote(to));
    ASSERT_EQ(r.status, 0) << to << ": " << r.output;
  };
  const std::string s = src + "/short/", l = src + "/long/", b = src + "/broken/";
  tone(s + "a.wav", 2, 22050, 700, 97);
  tone(s + "b.wav", 1, 8000, 300, 211);
  make(s + "a.wav", "-c 1 -e mu-law", s + "c.snd");
  make(s + "a.wav", "-f Stereo-Delta", s + "d.dvs");
  make(s + "b.wav", "-b 8", s + "e.aif");
  make(s + "a.wav", "-f Stereo-mu-law", s + "f.cit");
  // Several blocks each: the filters' history and the writer's thread.
  tone(l + "g.wav", 2, 44100, 120000, 13);
  make(l + "g.wav", "-f Stereo-Delta", l + "h.dvs");
  make(l + "g.wav", "-e mu-law", l + "i.snd");
  tone(l + "j.wav", 1, 32000, 90000, 29);
  for (const std::string name : {"a.wav", "b.wav", "c.snd", "d.dvs"})
    std::filesystem::copy_file(s + name, b + name);
  Bytes bad = ReadFile(s + "b.wav");
  bad[20] = 3;  // a format tag that is not PCM
  WriteFile(b + "k.wav", bad);
  WriteFile(b + "l.aif", Bytes{'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd'});
  Bytes cut = ReadFile(s + "a.wav");
  cut.resize(1000);  // converted, with a warning of the missing data
  WriteFile(b + "m.wav", cut);
  // An import whose export's name is longer than a name may be.
  std::filesystem::copy_file(s + "a.wav", b + std::string(253, 'n') + ".w");

  struct Case {
    const char* set;
    const char* opts;
    const char* ext;
  } cases[] = {
      {"short", "-t cit", "cit"},  // each import's encoding kept: PCM, µ-law, Deltapack in turn
      {"short", "-t aif -n -r 11025", "aif"},
      {"short", "-t dvsm", "dvs"},  // a rate DVSM lacks is warned of
      {"long", "-t cit --lowpass 2000", "cit"},
      {"long", "-t wav -n --fade 300:300 -r 48000", "wav"},
      {"broken", "-t snd -c 1 -e mu-law", "snd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " " + c.opts);
    const std::string alone = dir_.file("alone");
    std::filesystem::remove_all(alone);
    std::filesystem::create_directory(alone);
    std::vector<std::string> said;
    int converted = 0, failed = 0;
    for (const std::string& in : Names(src + "/" + c.set)) {
      const std::string out = alone + "/" + in.substr(0, in.rfind('.')) + "." + c.ext;
      const Result r = Conv(std::string("convert ") + c.opts + " " + Q("src/" + std::string(c.set) + "/" + in) + " " +
                            Quote(out));
      (r.status == 0 ? converted : failed) += 1;
      for (const std::string& line : SortedLines(r.output)) said.push_back(line);
    }
    ASSERT_GT(converted, 0);
    said.push_back("sampleconv: " + std::to_string(converted) + " converted, 0 skipped, " + std::to_string(failed) +
                   " failed");
    for (const char* jobs : {"1", "2", "7", "15"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      const std::string folder = dir_.file(std::string("j") + jobs);
      std::filesystem::remove_all(folder);
      std::filesystem::create_directory(folder);
      const Result r = Conv(std::string("convert --keep-going -j ") + jobs + " " + c.opts + " " +
                            Q("src/" + std::string(c.set)) + "/* " + Quote(folder) + "/");
      EXPECT_EQ(r.status, failed ? 2 : 0) << r.output;
      std::vector<std::string> want = SortedLines("");
      for (const std::string& line : said) want.push_back(line);
      std::sort(want.begin(), want.end());
      EXPECT_EQ(SortedLines(r.output, folder + "/", alone + "/"), want);
      ASSERT_EQ(Names(folder), Names(alone));
      for (const std::string& name : Names(alone))
        EXPECT_EQ(ReadFile(folder + "/" + name), ReadFile(alone + "/" + name)) << name;
    }
  }
}

// A worker killed in the middle of a file is replaced: the file is named
// with the signal, nothing of its export is left (also where the export's
// own file had a name), and the rest is converted.
// Lets a batch held at its first write go on, and each worker after it that
// stops at its own first write; returns how the batch ended (waitpid's
// status, -1 if it could not be had).
int ReleaseHeldBatch(pid_t pid, const std::string& pause) {
  const int ended = PidFd(pid);
  std::filesystem::remove(pause);
  while (WaitForFile(pause, ended)) std::filesystem::remove(pause);
  if (ended >= 0) ::close(ended);
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

TEST_F(CliTest, ABatchOutlivesAWorkerKilledInTheMiddleOfAFile) {
  const std::string src = dir_.file("src");
  std::filesystem::create_directory(src);
  std::vector<std::string> ins;
  for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}) {
    ins.push_back(src + "/" + name);
    WriteFile(ins.back(), ReadFile(in_));
  }
  ASSERT_EQ(Conv("convert -q " + Quote(in_) + " " + Q("alone.wav")).status, 0);
  const Bytes alone = ReadFile(dir_.file("alone.wav"));
  struct Case {
    const char* jobs;
    const char* env;
  } cases[] = {{"1", ""}, {"2", ""}, {"1", "FAULT_NO_TMPFILE=1"}, {"3", "FAULT_NO_TMPFILE=1"}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("-j ") + c.jobs + " " + c.env);
    const std::string out = dir_.file("out" + std::to_string(++round));
    std::filesystem::create_directory(out);
    const std::string pause = dir_.file("pause" + std::to_string(round));
    const std::string err = dir_.file("err" + std::to_string(round));
    std::vector<std::string> args = {"convert", "-q", "--keep-going", "-j", c.jobs, "-t", "wav"};
    args.insert(args.end(), ins.begin(), ins.end());
    args.push_back(out + "/");
    std::vector<std::string> env;
    if (*c.env) env.push_back(c.env);
    const HeldConverter held = StartHeldAtFirstWrite(args, pause, err, env);
    ASSERT_GT(held.pid, 0);
    ASSERT_TRUE(held.held) << "the batch ended before a conversion wrote";
    // The pause file names the worker that waits; its open import, the file.
    const Bytes said = ReadFile(pause);
    const pid_t worker = std::stoi(std::string(said.begin(), said.end()));
    ASSERT_NE(worker, held.pid);
    std::string victim;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(worker) + "/fd")) {
      std::error_code ec;
      const std::string to = std::filesystem::read_symlink(e.path(), ec);
      if (to.rfind(src + "/", 0) == 0) victim = to;
    }
    ASSERT_FALSE(victim.empty());
    if (*c.env) {
      EXPECT_NE(Names(out), std::vector<std::string>{}) << "no named export file to leave behind";
    }
    ::kill(worker, SIGKILL);
    // Each worker that follows waits at its first write too.
    const int status = ReleaseHeldBatch(held.pid, pause);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const Bytes text = ReadFile(err);
    EXPECT_EQ(std::string(text.begin(), text.end()), "sampleconv: " + victim +
                                                          ": its conversion was ended by signal 9 (" +
                                                          ::strsignal(SIGKILL) +
                                                          ")\nsampleconv: 4 converted, 0 skipped, 1 failed\n");
    std::vector<std::string> rest;
    for (const std::string& in : ins)
      if (in != victim) rest.push_back(in.substr(src.size() + 1));
    EXPECT_EQ(Names(out), rest);
    for (const std::string& name : rest) EXPECT_EQ(ReadFile(out + "/" + name), alone) << name;
  }
}

// A batch looks at its folder once as it begins; a file that appears under
// an export's name while it runs is left as it is (the name said as taken)
// without -y, and replaced with it, whatever the export's own file.
TEST_F(CliTest, ABatchLeavesAFileThatAppearsUnderAnExportsNameWhileItRuns) {
  const std::string src = dir_.file("src");
  std::filesystem::create_directory(src);
  for (const char* name : {"a.wav", "b.wav"}) WriteFile(src + "/" + name, ReadFile(in_));
  ASSERT_EQ(Conv("convert -q " + Quote(in_) + " " + Q("alone.wav")).status, 0);
  const Bytes alone = ReadFile(dir_.file("alone.wav"));
  const Bytes other = {'o', 't', 'h', 'e', 'r'};
  WriteFile(dir_.file("victim"), other);
  struct Case {
    const char* name;
    const char* opts;
    const char* env;
    bool link;  // b.wav appears as a link to victim, else as a file of its own
    const char* says;
  } cases[] = {
      {"a file", "", "", false, "b.wav: exists; give -y to replace it\nsampleconv: 1 converted, 1 skipped, 0 failed\n"},
      {"a file, the export's own file named", "", "FAULT_NO_TMPFILE=1", false,
       "b.wav: exists; give -y to replace it\nsampleconv: 1 converted, 1 skipped, 0 failed\n"},
      {"a link", "", "", true, "b.wav: exists; give -y to replace it\nsampleconv: 1 converted, 1 skipped, 0 failed\n"},
      {"a file, -y", "-y", "", false, ""},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_.file("out" + std::to_string(++round));
    std::filesystem::create_directory(out);
    const std::string pause = dir_.file("pause" + std::to_string(round));
    const std::string err = dir_.file("err" + std::to_string(round));
    std::vector<std::string> args = {"convert", "-j", "1", "-t", "wav"};
    if (*c.opts) args.push_back(c.opts);
    args.insert(args.end(), {src + "/a.wav", src + "/b.wav", out + "/"});
    std::vector<std::string> env;
    if (*c.env) env.push_back(c.env);
    const HeldConverter held = StartHeldAtFirstWrite(args, pause, err, env);
    ASSERT_GT(held.pid, 0);
    ASSERT_TRUE(held.held) << "the batch ended before a conversion wrote";
    // a.wav's export is being written; b.wav's is not begun.
    if (c.link)
      std::filesystem::create_symlink(dir_.file("victim"), out + "/b.wav");
    else
      WriteFile(out + "/b.wav", other);
    const int status = ReleaseHeldBatch(held.pid, pause);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Bytes text = ReadFile(err);
    const std::string said(text.begin(), text.end());
    if (*c.says) {
      EXPECT_EQ(said, "sampleconv: " + out + "/" + c.says);
    } else {
      EXPECT_EQ(said, "sampleconv: 2 converted, 0 skipped, 0 failed\n");
    }
    EXPECT_EQ(Names(out), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(ReadFile(out + "/a.wav"), alone);
    EXPECT_EQ(ReadFile(out + "/b.wav"), *c.says ? other : alone);
    EXPECT_EQ(std::filesystem::is_symlink(out + "/b.wav"), c.link);
    EXPECT_EQ(ReadFile(dir_.file("victim")), other);
  }
}

}  // namespace

}  // namespace cli_test
