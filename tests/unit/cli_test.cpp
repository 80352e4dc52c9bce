// The command-line converter, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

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

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<int16_t> s;
    for (int i = 0; i < 1000; ++i) s.insert(s.end(), {static_cast<int16_t>(i * 30), static_cast<int16_t>(-i * 30)});
    in_ = dir_.file("in.wav");
    WriteFile(in_, MakeWav(2, 16, 22050, Pcm16LE(s)));
  }
  std::string Q(const std::string& name) { return Quote(dir_.file(name)); }
  // Names in the folder other than the given ones: leftovers of a conversion.
  std::vector<std::string> Leftovers(std::initializer_list<std::string> keep) {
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
  EXPECT_EQ(ReadFile(dir_.file("a.WAV")).size(), 44u + 4000u);
  r = Conv("convert -q " + Quote(in_) + " " + Q("b.raw"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(dir_.file("b.raw")).size(), 4000u);  // kept 16-bit stereo, no header
  r = Conv("convert -q -t wave " + Quote(in_) + " " + Q("c.dat"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(dir_.file("c.dat")).size(), 44u + 4000u);
  r = Conv("convert -q -t 7 " + Quote(in_) + " " + Q("d.dat"));
  EXPECT_EQ(r.status, 0) << r.output;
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
    uint16_t channels, bits;
  };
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
      EXPECT_EQ(out[22], c.channels);
      EXPECT_EQ(out[34], c.bits);
    }
  }
  // -B gives big-endian bytes: the second sample of frame 1 is -30 = 0xFFE2.
  Bytes be = ReadFile(dir_.file("f8.raw"));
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
  EXPECT_FALSE(FileExists(dir_.file("none.wav")));
}

TEST_F(CliTest, FormatsTheTypeDoesNotOfferAreRefused) {
  for (const char* args : {"-f 15", "-f SterSign16Mot", "-e mu-law", "-b 16 -B", "-f 99", "-f nonsense"}) {
    SCOPED_TRACE(args);
    Result r = Conv(std::string("convert -q ") + args + " " + Quote(in_) + " " + Q("x.wav"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("MonoSign16Int"), std::string::npos) << "lists what WAVE offers: " << r.output;
    EXPECT_FALSE(FileExists(dir_.file("x.wav")));
  }
  EXPECT_TRUE(Leftovers({"in.wav"}).empty());
}

TEST_F(CliTest, ExistingOutputNeedsYes) {
  WriteFile(dir_.file("o.wav"), {1, 2, 3});
  Result r = Conv("convert -q " + Quote(in_) + " " + Q("o.wav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("-y"), std::string::npos);
  EXPECT_EQ(ReadFile(dir_.file("o.wav")), (Bytes{1, 2, 3}));
  r = Conv("convert -q -y " + Quote(in_) + " " + Q("o.wav"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(dir_.file("o.wav")).size(), 4044u);
  EXPECT_TRUE(Leftovers({"in.wav", "o.wav"}).empty());
}

TEST_F(CliTest, SameFileThroughASymlinkIsReplacedOnlyAfterSuccess) {
  ASSERT_EQ(::symlink("in.wav", dir_.file("link.wav").c_str()), 0);
  Result r = Conv("convert -q -y -f 8 " + Quote(in_) + " " + Q("link.wav"));
  EXPECT_EQ(r.status, 0) << r.output;
  struct stat st;
  ASSERT_EQ(::lstat(dir_.file("link.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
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
  EXPECT_EQ(ReadFile(in_), now) << "the two names stay one file";
  EXPECT_TRUE(Leftovers({"in.wav", "hard.wav"}).empty());
}

TEST_F(CliTest, ExitStatusesAndMessages) {
  Result r = Conv("convert -q " + Q("missing.wav") + " " + Q("o.wav"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Unable to open import file!"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("missing.wav"), std::string::npos);
  EXPECT_FALSE(FileExists(dir_.file("o.wav")));

  Bytes notWave = MakeWav(2, 16, 22050, {});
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
  EXPECT_EQ(j["guessed"], true);
}

TEST_F(CliTest, InfoDescribesEachFile) {
  Result r = Conv("info --json " + Quote(in_) + " " + Q("missing.wav"), "exec 2>/dev/null; ");
  EXPECT_EQ(r.status, 2);
  std::vector<nlohmann::json> lines;
  for (size_t at = 0, nl; (nl = r.output.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(nlohmann::json::parse(r.output.substr(at, nl - at)));
  ASSERT_EQ(lines.size(), 2u) << r.output;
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

TEST_F(CliTest, InfoJsonStaysJsonForNamesThatAreNotUtf8) {
  const std::string odd = dir_.file("caf\xe9-\xff.wav");  // Latin-1 bytes
  WriteFile(odd, ReadFile(in_));
  Result r = Conv("info --json " + Quote(odd));
  ASSERT_EQ(r.status, 0) << r.output;
  const auto j = nlohmann::json::parse(r.output);  // throws on invalid UTF-8
  const std::string file = j["file"];
  EXPECT_NE(file.find("caf\xef\xbf\xbd-\xef\xbf\xbd.wav"), std::string::npos) << "U+FFFD for each bad byte";
}

// A file cut short: the converter says how much of the stated data it
// holds, converts that, and counts it in "data_available".
TEST_F(CliTest, ATruncatedImportIsConvertedWithAWarning) {
  Bytes file = ReadFile(in_);
  file.resize(44 + 3000);
  WriteFile(dir_.file("cut.wav"), file);
  const std::string warning = "sampleconv: warning: " + dir_.file("cut.wav") +
                              ": the header states 4000 bytes of sample data, the file holds 3000\n";
  Result r = Conv("convert -q " + Q("cut.wav") + " " + Q("o.wav"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, warning);
  EXPECT_EQ(ReadFile(dir_.file("o.wav")).size(), 44u + 3000u);
  r = Conv("info --json " + Q("cut.wav"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(warning), std::string::npos) << r.output;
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
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("Unable to finish export file! (File too large)"), std::string::npos) << r.output;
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

}  // namespace

}  // namespace cli_test
