// The engine's passes, results and clean-up over real files and real faults.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "tests/support/testutil.h"

using namespace testutil;

namespace {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { AvailFmts(); }
  // Identifies in and prepares an export record for a 16-bit stereo WAVE.
  void Identify(const std::string& in) {
    spec_ = SampleSpec{};
    ASSERT_EQ(GetInfo(in.c_str(), &spec_), RC_OK_IDENT);
    wb_.Attach(&spec_);
    out_ = SampleSpec{};
    out_.Typ = TYP_WAVE;
    out_.Fmt = FMT_16BIT | FMT_SIGNED | FMT_STEREO;
    out_.Freq = spec_.Freq;
  }
  int16_t Run(const std::string& in, const std::string& out, ProgressFn progress = nullptr) {
    int16_t rc = Convert(in.c_str(), &spec_, &none_, out.c_str(), &out_, progress);
    CleanUp(&spec_, out.c_str(), rc);
    return rc;
  }
  std::string BigWav(int blocks) {
    std::vector<int16_t> s(static_cast<size_t>(blocks) * BUF_SIZE / 2, 1000);
    WriteFile(dir_.file("big.wav"), MakeWav(2, 16, 44100, Pcm16LE(s)));
    return dir_.file("big.wav");
  }
  TempDir dir_;
  WorkBuffer wb_;
  SampleSpec spec_{}, out_{};
  ModParams none_{};
};

TEST_F(EngineTest, EmptyDataGivesHeaderOnly) {
  // A data chunk of size 0 reads as a missing one, so the empty data here is
  // a data chunk that the file ends in front of.
  Bytes file = MakeWav(2, 16, 44100, {});
  file[40] = 100;
  WriteFile(dir_.file("e.wav"), file);
  Identify(dir_.file("e.wav"));
  EXPECT_EQ(Run(dir_.file("e.wav"), dir_.file("o.wav")), 0);
  Bytes out = ReadFile(dir_.file("o.wav"));
  ASSERT_EQ(out.size(), 44u);
  EXPECT_EQ(out[4], 36);
  EXPECT_EQ(out[40], 0);
}

TEST_F(EngineTest, ImportThatCannotBeOpened) {
  SampleSpec s{};
  EXPECT_EQ(GetInfo(dir_.file("missing.wav").c_str(), &s), RC_NO_IMPORT);
  EXPECT_EQ(GetInfo(dir_.path().c_str(), &s), RC_NO_IMPORT) << "a folder is not taken for Raw data";
  WriteFile(dir_.file("a.wav"), MakeWav(2, 16, 44100, Pcm16LE({1, 2})));
  Identify(dir_.file("a.wav"));
  ::unlink(dir_.file("a.wav").c_str());
  EXPECT_EQ(Run(dir_.file("a.wav"), dir_.file("o.wav")), RC_NO_IMPORT);
  EXPECT_FALSE(FileExists(dir_.file("o.wav")));
}

TEST_F(EngineTest, ExportFolderThatDoesNotExist) {
  WriteFile(dir_.file("a.wav"), MakeWav(2, 16, 44100, Pcm16LE({1, 2})));
  Identify(dir_.file("a.wav"));
  EXPECT_EQ(Run(dir_.file("a.wav"), dir_.file("no/such/o.wav")), RC_NO_EXPORT);
  // The import stream was closed: a second pass opens it again.
  EXPECT_EQ(Run(dir_.file("a.wav"), dir_.file("o.wav")), 0);
}

// The opener belongs to one call: a later call without one writes through
// fopen again.
std::string OpenedPath;
FILE* RefusingOpener(const char* path) {
  OpenedPath = path;
  return nullptr;
}

TEST_F(EngineTest, TheExportOpensThroughTheOpenerOfItsOwnCall) {
  WriteFile(dir_.file("a.wav"), MakeWav(2, 16, 44100, Pcm16LE({1, 2})));
  Identify(dir_.file("a.wav"));
  const std::string out = dir_.file("o.wav");
  OpenedPath.clear();
  int16_t rc = Convert(dir_.file("a.wav").c_str(), &spec_, &none_, out.c_str(), &out_, nullptr, RefusingOpener);
  CleanUp(&spec_, out.c_str(), rc);
  EXPECT_EQ(rc, RC_NO_EXPORT);
  EXPECT_EQ(OpenedPath, out);
  OpenedPath.clear();
  EXPECT_EQ(Run(dir_.file("a.wav"), out), 0);
  EXPECT_TRUE(OpenedPath.empty());
  EXPECT_TRUE(FileExists(out));
}

TEST_F(EngineTest, ExportToAFullDevice) {
  if (!FileExists("/dev/full")) GTEST_SKIP();
  std::string in = BigWav(3);
  Identify(in);
  EXPECT_EQ(Run(in, "/dev/full"), RC_WRITE_FAILED);
  // The clean-up removes partial exports, never a device.
  EXPECT_TRUE(FileExists("/dev/full"));
}

TEST_F(EngineTest, TinyExportToAFullDeviceFailsToo) {
  // Everything fits the stream buffer: the failure shows only when it is flushed.
  if (!FileExists("/dev/full")) GTEST_SKIP();
  WriteFile(dir_.file("a.wav"), MakeWav(2, 16, 44100, Pcm16LE({1, 2})));
  Identify(dir_.file("a.wav"));
  EXPECT_EQ(Run(dir_.file("a.wav"), "/dev/full"), RC_WRITE_FAILED);
}

TEST_F(EngineTest, DiskFullAtTheSecondBlockRemovesThePartialFile) {
  std::string in = BigWav(4);
  Identify(in);
  const std::string out = dir_.file("o.wav");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A file size limit stands in for a full disk: writes past it fail.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim{BUF_SIZE + 1000, BUF_SIZE + 1000};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    int16_t rc = Run(in, out);
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), RC_WRITE_FAILED);
  EXPECT_FALSE(FileExists(out));
}

TEST_F(EngineTest, AFailedExportThroughALinkRemovesThePartialFileItNames) {
  std::string in = BigWav(3);
  Identify(in);
  WriteFile(dir_.file("target.wav"), {1, 2, 3});
  ASSERT_EQ(::symlink("target.wav", dir_.file("link.wav").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/full", dir_.file("full").c_str()), 0);
  EXPECT_EQ(Run(in, dir_.file("full")), RC_WRITE_FAILED);
  EXPECT_TRUE(FileExists("/dev/full"));
  static int calls;
  calls = 0;
  EXPECT_EQ(Run(in, dir_.file("link.wav"), [](int32_t) -> int16_t { return ++calls >= 2; }), RC_EXPORT_CANCELLED);
  EXPECT_FALSE(FileExists(dir_.file("target.wav")));
}

int16_t CancelAtSecondBlock(int32_t) {
  static int calls = 0;
  return ++calls >= 2 ? 1 : 0;
}

TEST_F(EngineTest, CancelledExportRemovesThePartialFile) {
  std::string in = BigWav(4);
  Identify(in);
  EXPECT_EQ(Run(in, dir_.file("o.wav"), CancelAtSecondBlock), RC_EXPORT_CANCELLED);
  EXPECT_FALSE(FileExists(dir_.file("o.wav")));
  // The next export starts again from the beginning.
  EXPECT_EQ(Run(in, dir_.file("o.wav")), 0);
  EXPECT_EQ(ReadFile(dir_.file("o.wav")).size(), ReadFile(in).size());
}

std::vector<int32_t> Counts;
int16_t Record(int32_t n) {
  Counts.push_back(n);
  return 0;
}

TEST_F(EngineTest, ProgressSeesEveryBlockAsRead) {
  std::vector<int16_t> s(BUF_SIZE / 2 + 10, 5);
  WriteFile(dir_.file("m.wav"), MakeWav(1, 16, 8000, Pcm16LE(s)));
  Identify(dir_.file("m.wav"));
  Counts.clear();
  EXPECT_EQ(Run(dir_.file("m.wav"), dir_.file("o.wav"), Record), 0);
  // Mono 16-bit: a full block takes BUF_SIZE / 2 file bytes.
  EXPECT_EQ(Counts, (std::vector<int32_t>{BUF_SIZE, BUF_SIZE, 40}));
}

int16_t FailingFinish(FILE*, SampleSpec*) { return 0; }

TEST_F(EngineTest, FailingFinishIsAWriteFailure) {
  WriteFile(dir_.file("a.wav"), MakeWav(2, 16, 44100, Pcm16LE({1, 2, 3, 4})));
  Identify(dir_.file("a.wav"));
  FinishFn saved = CnvFuncs[TYP_WAVE].Finish;
  CnvFuncs[TYP_WAVE].Finish = FailingFinish;
  int16_t rc = Run(dir_.file("a.wav"), dir_.file("o.wav"));
  CnvFuncs[TYP_WAVE].Finish = saved;
  EXPECT_EQ(rc, RC_WRITE_FAILED);
  EXPECT_FALSE(FileExists(dir_.file("o.wav")));
}

TEST_F(EngineTest, CleanUpAfterACancelledAnalysisForcesARecount) {
  SampleSpec s{};
  s.Frames = 1234;
  CleanUp(&s, nullptr, RC_SCAN_CANCELLED);
  EXPECT_EQ(s.Frames, 0);
  s.Frames = 1234;
  CleanUp(&s, nullptr, 0);
  EXPECT_EQ(s.Frames, 1234);
}

TEST(Table, RowsNamesExtensionsAndMasks) {
  AvailFmts();
  struct Row {
    const char* name;
    const char* ext;
    uint32_t pcm, special;
  };
  const Row rows[] = {{"AIFF", "AIF", 0xF000, 0}, {"AIFF-Cubase", "AIF", 0xF000, 0}, {"AVR", "AVR", 0xFF00, 0},
                      {"DVSM", "DVS", 0xF000, 12}, {"FORTUNE", "CIT", 0xF000, 15}, {"HSN", "HSN", 0xF000, 0},
                      {"SND", "SND", 0xF000, 3},   {"WAVE", "WAV", 0x05A0, 0},   {"Raw", "RAW", 0xFFAA, 3}};
  for (int16_t i = 0; i < TYP_COUNT; ++i) {
    char name[12], ext[4];
    uint32_t pcm = 1, special = 1;
    FmtInfo(i, name, ext, &pcm, &special);
    EXPECT_STREQ(name, rows[i].name);
    EXPECT_STREQ(ext, rows[i].ext);
    EXPECT_EQ(pcm, rows[i].pcm);
    EXPECT_EQ(special, rows[i].special);
  }
  EXPECT_STREQ(CnvFuncs[TYP_COUNT].Name, "");
  EXPECT_EQ(CnvFuncs[TYP_CUBASE].TstHead, nullptr);
}

}  // namespace
