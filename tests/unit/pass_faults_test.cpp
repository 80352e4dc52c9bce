// Faults while a pass runs: an import that shrinks, grows or disappears
// between blocks, an export that runs out of disk at the Nth block (every
// export type), and the converter killed in the middle of an export. Each
// ends with its result code, no partial export at the destination and the
// import as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "tests/support/testutil.h"

namespace pass_faults_test {

using namespace testutil;

namespace {

// The progress callback is a plain function: what it does to the import
// between blocks is set per test.
int Blocks = 0;
std::function<void(int)> OnBlock;
int16_t Between(void* /*ctx*/, int32_t n) {
  if (n < 0) return 0;
  ++Blocks;
  if (OnBlock) OnBlock(Blocks);
  return 0;
}

class PassFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    Blocks = 0;
    OnBlock = nullptr;
  }
  void TearDown() override { OnBlock = nullptr; }

  // A 16-bit stereo WAVE (or Raw) import of a few full blocks of a ramp.
  std::string Import(const char* name, int blocks, bool wave = true) {
    std::vector<int16_t> s(static_cast<size_t>(blocks) * BUF_SIZE / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 7);
    const Bytes pcm = Pcm16LE(s);
    const std::string path = dir_.file(name);
    WriteFile(path, wave ? MakeWav(2, 16, 44100, pcm) : pcm);
    return path;
  }

  int16_t Identify(const std::string& in) {
    spec_ = SampleSpec{};
    const int16_t rc = GetInfo(in.c_str(), &spec_);
    wb_.Attach(&spec_);
    if (spec_.Typ == TYP_RAW) SetRawFormat(&spec_, FMT_16BIT | FMT_SIGNED | FMT_STEREO, 44100);
    return rc;
  }

  int16_t Export(const std::string& in, const std::string& out, int16_t typ, uint16_t fmt, const ModParams& m) {
    SampleSpec outspec{};
    outspec.Typ = typ;
    outspec.Fmt = fmt;
    outspec.Freq = m.FreqCnv ? m.NewFreq : spec_.Freq;
    const int16_t rc = Convert(in.c_str(), &spec_, &m, out.c_str(), &outspec, Between);
    CleanUpExport(&spec_, out, rc);
    return rc;
  }

  static ModParams FadeAndNorm() {
    ModParams m{};
    m.Norm = 1;
    m.Fade = 1;
    m.FadeIn = 100;
    m.FadeOut = 500;
    return m;
  }
  // The long filter, whose blocks filter while the next one is read.
  static ModParams LowPass() {
    ModParams m{};
    m.LowPass = LOWPASS_BEFORE;
    m.LowPassFreq = 100;
    return m;
  }

  TempDir dir_;
  testutil::WorkBuffer wb_;
  SampleSpec spec_{};
};

// The import changes under a running export, after the analysis counted its
// frames. The pass ends like at the end of the file: result 0 and a complete
// export of what was read (a WAVE import never beyond its data chunk).
TEST_F(PassFaults, ImportThatShrinksGrowsOrDisappears) {
  struct Fault {
    const char* name;
    bool wave;
    std::function<void(const std::string&)> change;
    int64_t expectFrames;  // frames the export holds; -1: at least those read before
  };
  const int64_t full = 4 * BUF_SIZE / 4;
  const Fault faults[] = {
      {"shrinks to one block", true, [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 44 + BUF_SIZE), 0); },
       -1},
      {"shrinks to nothing", true, [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }, -1},
      {"shrinks inside a frame (raw)", false,
       [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 2 * BUF_SIZE + 3), 0); }, -1},
      {"grows (WAVE stops at its data chunk)", true,
       [](const std::string& p) {
         FILE* f = std::fopen(p.c_str(), "ab");
         Bytes more(3 * BUF_SIZE, 0x55);
         std::fwrite(more.data(), 1, more.size(), f);
         std::fclose(f);
       },
       full},
      {"grows (raw reads on)", false,
       [](const std::string& p) {
         FILE* f = std::fopen(p.c_str(), "ab");
         Bytes more(BUF_SIZE, 0x55);
         std::fwrite(more.data(), 1, more.size(), f);
         std::fclose(f);
       },
       full + BUF_SIZE / 4},
      {"disappears", true, [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }, full},
      {"is replaced by another file", true,
       [](const std::string& p) {
         WriteFile(p + ".new", MakeWav(1, 8, 8000, Bytes(10, 1)));
         ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
       },
       full},
  };
  for (const Fault& f : faults) {
    for (const ModParams& m : {ModParams{}, FadeAndNorm(), LowPass()}) {
      SCOPED_TRACE(std::string(f.name) + (m.Fade ? " (fade, normalise)" : m.LowPass ? " (low-pass)" : ""));
      const std::string in = Import("in", 4, f.wave);
      ASSERT_EQ(Identify(in), RC_OK_IDENT);
      ASSERT_EQ(Scan(in.c_str(), &spec_, &m, nullptr), 0);
      ASSERT_EQ(spec_.Frames, full);
      Blocks = 0;
      OnBlock = [&](int block) {
        if (block == 1) f.change(in);
      };
      const std::string out = dir_.file("out.wav");
      ASSERT_EQ(Export(in, out, TYP_WAVE, FMT_16BIT | FMT_SIGNED | FMT_STEREO, m), 0);
      OnBlock = nullptr;
      SampleSpec back;
      ASSERT_EQ(GetInfo(out.c_str(), &back), RC_OK_IDENT);
      const int64_t frames = back.DataLen / 4;
      EXPECT_EQ(static_cast<int64_t>(ReadFile(out).size()), 44 + back.DataLen);
      if (f.expectFrames >= 0)
        EXPECT_EQ(frames, f.expectFrames);
      else
        EXPECT_GE(frames, BUF_SIZE / 4);  // the first block was read before the change
      ::unlink(in.c_str());
    }
  }
  // An import that is gone before the pass starts cannot be opened.
  const std::string in = Import("gone", 1);
  ASSERT_EQ(Identify(in), RC_OK_IDENT);
  ::unlink(in.c_str());
  const ModParams none{};
  EXPECT_EQ(Scan(in.c_str(), &spec_, &none, nullptr), RC_NO_IMPORT);
  const std::string out = dir_.file("never.wav");
  EXPECT_EQ(Export(in, out, TYP_WAVE, 0x07, none), RC_NO_IMPORT);
  EXPECT_FALSE(FileExists(out));
}

// Every export type runs out of disk at the Nth block (a file size limit in a
// child process stands in for a full disk): result 5, the partial export
// removed, the import untouched. /dev/full fails every type too and is left
// in place.
TEST_F(PassFaults, DiskFullAtTheNthBlockOfEveryExportType) {
  struct Target {
    int16_t typ;
    uint16_t fmt;
    rlim_t block;  // file bytes of one full block
  };
  const Target targets[] = {
      {TYP_AIFF, 0x0F, BUF_SIZE},
      {TYP_CUBASE, 0x0F, BUF_SIZE},
      {TYP_AVR, 0x0B, BUF_SIZE / 2},
      {TYP_DVSM, 0x16, BUF_SIZE / 2 + 2},
      {TYP_DVSM, 0x0D, BUF_SIZE / 2},
      {TYP_FORTUNE, 0x26, BUF_SIZE / 2},
      {TYP_FORTUNE, 0x14, BUF_SIZE / 4 + 1},
      {TYP_HSN, 0x0E, BUF_SIZE / 2},
      {TYP_SND, 0x24, BUF_SIZE / 4},
      {TYP_SND, 0x0F, BUF_SIZE},
      {TYP_WAVE, 0x07, BUF_SIZE},
      {TYP_RAW, 0x08, BUF_SIZE / 4},
  };
  const std::string in = Import("in.wav", 5);
  const Bytes original = ReadFile(in);
  const std::string out = dir_.file("out");
  for (const Target& t : targets) {
    for (int nth : {0, 1, 3}) {
      SCOPED_TRACE("type " + std::to_string(t.typ) + " format " + std::to_string(t.fmt) + ", full at block " +
                   std::to_string(nth));
      ASSERT_EQ(Identify(in), RC_OK_IDENT);
      std::fflush(nullptr);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // Room for the header (the Cubase one aligned to 512 bytes), nth
        // blocks and half of the next.
        const rlim_t room = 512 + static_cast<rlim_t>(nth) * t.block + t.block / 2;
        struct rlimit lim {
          room, room
        };
        ::setrlimit(RLIMIT_FSIZE, &lim);
        ModParams m{};
        ::_exit(Export(in, out, t.typ, t.fmt, m));
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), RC_WRITE_FAILED);
      EXPECT_FALSE(FileExists(out));
      EXPECT_EQ(ReadFile(in), original);
    }
    if (FileExists("/dev/full")) {
      ASSERT_EQ(Identify(in), RC_OK_IDENT);
      EXPECT_EQ(Export(in, "/dev/full", t.typ, t.fmt, ModParams{}), RC_WRITE_FAILED);
      EXPECT_TRUE(FileExists("/dev/full"));
    }
  }
}

// The AIFF-Cubase trailer pads the file to 512 bytes after the last block:
// a disk that is full exactly at the end of the data fails the export too.
TEST_F(PassFaults, DiskFullAtTheCubasePadding) {
  // 1001 frames: 1001 bytes of 8-bit mono data, padded to 1536 bytes.
  const std::string in = dir_.file("in.wav");
  WriteFile(in, MakeWav(2, 16, 44100, Pcm16LE(std::vector<int16_t>(2002, 1234))));
  const std::string out = dir_.file("out.aif");
  ASSERT_EQ(Identify(in), RC_OK_IDENT);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t room = 512 + 1001;
    struct rlimit lim {
      room, room
    };
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::_exit(Export(in, out, TYP_CUBASE, 0x0C, ModParams{}));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), RC_WRITE_FAILED);
  EXPECT_FALSE(FileExists(out));
}

// sampleconv writes through a temporary file beside the destination: killed
// in the middle of an export, it leaves the destination as it was (absent, or
// the earlier file), and a stop signal it can catch leaves no temporary file.
TEST_F(PassFaults, ConverterKilledMidExport) {
  // A sparse import that takes a while to convert with rate conversion and
  // filter.
  const std::string in = dir_.file("long.wav");
  {
    Bytes head = MakeWav(2, 16, 44100, {});
    const uint32_t data = 512u << 20;
    head[40] = static_cast<uint8_t>(data);
    head[41] = static_cast<uint8_t>(data >> 8);
    head[42] = static_cast<uint8_t>(data >> 16);
    head[43] = static_cast<uint8_t>(data >> 24);
    WriteFile(in, head);
    ASSERT_EQ(::truncate(in.c_str(), 44 + static_cast<off_t>(data)), 0);
  }
  struct Kill {
    int sig;
    bool earlier;  // a file is already at the destination
  };
  for (const Kill k : {Kill{SIGKILL, false}, Kill{SIGKILL, true}, Kill{SIGTERM, true}, Kill{SIGINT, false}}) {
    SCOPED_TRACE("signal " + std::to_string(k.sig) + (k.earlier ? " over an earlier file" : ""));
    const std::string sub = dir_.file("dest" + std::to_string(k.sig) + (k.earlier ? "e" : ""));
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    const std::string out = sub + "/out.aif";
    const Bytes earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    if (k.earlier) WriteFile(out, earlier);
    // Signalled while it writes the export's first block (the fault shim
    // holds it there); a stop it can catch is seen at the next block.
    const std::string pause = dir_.file("pause");
    const HeldConverter held =
        StartHeldAtFirstWrite({"convert", "-q", "-y", "-r", "48000", "--lowpass", "5000", in, out}, pause);
    ASSERT_GT(held.pid, 0);
    const pid_t pid = held.pid;
    const bool started = held.held;
    ::kill(pid, k.sig);
    std::filesystem::remove(pause);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(started);
    if (WIFEXITED(status)) {
      ASSERT_NE(WEXITSTATUS(status), 0) << "finished before the signal";
    }
    if (k.earlier)
      EXPECT_EQ(ReadFile(out), earlier);
    else
      EXPECT_FALSE(FileExists(out));
    // Not even SIGKILL leaves a temporary file: it never had a name.
    int left = 0;
    for (const auto& e : std::filesystem::directory_iterator(sub))
      if (e.path().filename() != "out.aif") ++left;
    EXPECT_EQ(left, 0) << "temporary file left behind";
  }
}

}  // namespace

}  // namespace pass_faults_test
