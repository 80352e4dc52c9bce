// The engine's passes, results and clean-up over real files and real faults.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <string>

#include "base/refusal.h"
#include "tests/support/testutil.h"

namespace engine_test {

using namespace testutil;

namespace {

class EngineTest : public ::testing::Test {
 protected:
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
  int16_t Run(const std::string& in, const std::string& out, Progress progress = nullptr) {
    int16_t rc = Convert(in.c_str(), &spec_, &none_, out.c_str(), &out_, progress);
    CleanUp(&spec_, rc);
    return rc;
  }
  std::string BigWav(int blocks) {
    std::vector<int16_t> s(static_cast<size_t>(blocks) * BUF_SIZE / 2, 1000);
    WriteFile(dir_.file("big.wav"), MakeWav(2, 16, 44100, Pcm16LE(s)));
    return dir_.file("big.wav");
  }
  TempDir dir_;
  testutil::WorkBuffer wb_;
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
FILE* RefusingOpener(void* opened, const char* path) {
  *static_cast<std::string*>(opened) = path;
  return nullptr;
}

TEST_F(EngineTest, TheExportOpensThroughTheOpenerOfItsOwnCall) {
  WriteFile(dir_.file("a.wav"), MakeWav(2, 16, 44100, Pcm16LE({1, 2})));
  Identify(dir_.file("a.wav"));
  const std::string out = dir_.file("o.wav");
  std::string opened;
  int16_t rc =
      Convert(dir_.file("a.wav").c_str(), &spec_, &none_, out.c_str(), &out_, nullptr, {RefusingOpener, &opened});
  CleanUp(&spec_, rc);
  EXPECT_EQ(rc, RC_NO_EXPORT);
  EXPECT_EQ(opened, out);
  opened.clear();
  EXPECT_EQ(Run(dir_.file("a.wav"), out), 0);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(FileExists(out));
}

TEST_F(EngineTest, ExportToAFullDevice) {
  if (!FileExists("/dev/full")) GTEST_SKIP();
  std::string in = BigWav(3);
  Identify(in);
  EXPECT_EQ(Run(in, "/dev/full"), RC_WRITE_FAILED);
}

TEST_F(EngineTest, TinyExportToAFullDeviceFailsToo) {
  // Everything fits the stream buffer: the failure shows only when it is flushed.
  if (!FileExists("/dev/full")) GTEST_SKIP();
  WriteFile(dir_.file("a.wav"), MakeWav(2, 16, 44100, Pcm16LE({1, 2})));
  Identify(dir_.file("a.wav"));
  EXPECT_EQ(Run(dir_.file("a.wav"), "/dev/full"), RC_WRITE_FAILED);
}

// A failed or cancelled export leaves what it wrote to its caller: the front
// ends write into a file of their own and discard it.
TEST_F(EngineTest, DiskFullAtTheSecondBlockIsAWriteFailure) {
  std::string in = BigWav(4);
  Identify(in);
  const std::string out = dir_.file("o.wav");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A file size limit stands in for a full disk: writes past it fail.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {
      BUF_SIZE + 1000, BUF_SIZE + 1000
    };
    ::setrlimit(RLIMIT_FSIZE, &lim);
    int16_t rc = Run(in, out);
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), RC_WRITE_FAILED);
  EXPECT_EQ(ReadFile(out).size(), static_cast<size_t>(BUF_SIZE + 1000));
}

int16_t CancelAtSecondBlock(void*, int32_t) {
  static int calls = 0;
  return ++calls >= 2 ? 1 : 0;
}

TEST_F(EngineTest, CancelledExportStopsAtItsBlock) {
  std::string in = BigWav(4);
  Identify(in);
  EXPECT_EQ(Run(in, dir_.file("o.wav"), CancelAtSecondBlock), RC_EXPORT_CANCELLED);
  // The header and the first block only.
  EXPECT_EQ(ReadFile(dir_.file("o.wav")).size(), static_cast<size_t>(44 + BUF_SIZE));
  // The next export starts again from the beginning.
  EXPECT_EQ(Run(in, dir_.file("o.wav")), 0);
  EXPECT_EQ(ReadFile(dir_.file("o.wav")).size(), ReadFile(in).size());
}

int16_t Record(void* counts, int32_t n) {
  static_cast<std::vector<int32_t>*>(counts)->push_back(n);
  return 0;
}

TEST_F(EngineTest, ProgressSeesEveryBlockAsRead) {
  std::vector<int16_t> s(BUF_SIZE / 2 + 10, 5);
  WriteFile(dir_.file("m.wav"), MakeWav(1, 16, 8000, Pcm16LE(s)));
  Identify(dir_.file("m.wav"));
  std::vector<int32_t> counts;
  EXPECT_EQ(Run(dir_.file("m.wav"), dir_.file("o.wav"), {Record, &counts}), 0);
  // Mono 16-bit: a full block takes BUF_SIZE / 2 file bytes.
  EXPECT_EQ(counts, (std::vector<int32_t>{BUF_SIZE, BUF_SIZE, 40}));
  EXPECT_EQ(WrittenFrames(), static_cast<int64_t>(s.size())) << "the frames the export took";
}

// An export into a pipe: its Finish cannot seek back to the header.
FILE* OpenPipe(void* readEnd, const char*) {
  int fds[2];
  if (::pipe(fds) != 0) return nullptr;
  *static_cast<int*>(readEnd) = fds[0];
  return ::fdopen(fds[1], "wb");
}

TEST_F(EngineTest, FailingFinishIsAWriteFailure) {
  WriteFile(dir_.file("a.wav"), MakeWav(2, 16, 44100, Pcm16LE({1, 2, 3, 4})));
  Identify(dir_.file("a.wav"));
  int readEnd = -1;
  const int16_t rc =
      Convert(dir_.file("a.wav").c_str(), &spec_, &none_, "pipe", &out_, nullptr, {OpenPipe, &readEnd});
  EXPECT_EQ(PassErrno(), ESPIPE);
  CleanUp(&spec_, rc);
  ::close(readEnd);
  EXPECT_EQ(rc, RC_WRITE_FAILED);
}

TEST_F(EngineTest, CleanUpAfterACancelledAnalysisForcesARecount) {
  SampleSpec s{};
  s.Frames = 1234;
  CleanUp(&s, RC_SCAN_CANCELLED);
  EXPECT_EQ(s.Frames, 0);
  s.Frames = 1234;
  CleanUp(&s, 0);
  EXPECT_EQ(s.Frames, 1234);
}

// The rates each export type's header can hold: the largest one is written
// and reads back (HSN keeps tens of hertz), one hertz more is refused before
// anything is written, with the reason.
TEST_F(EngineTest, ExportRatesBeyondWhatTheHeaderHoldsAreRefused) {
  struct Case {
    int16_t typ;
    uint16_t fmt;
    int32_t largest;  // INT_MAX: every rate fits
    int32_t readBack;
    const char* reason;  // of largest + 1
  };
  const Case cases[] = {
      {TYP_AIFF, 0x0F, INT_MAX, INT_MAX, ""},
      {TYP_CUBASE, 0x0C, INT_MAX, INT_MAX, ""},
      {TYP_AVR, 0x0F, 16777215, 16777215, "an AVR header holds rates up to 16777215 Hz, not 16777216 Hz"},
      {TYP_AVR, 0x00, 16777215, 16777215, "an AVR header holds rates up to 16777215 Hz, not 16777216 Hz"},
      {TYP_FORTUNE, 0x0F, INT_MAX, INT_MAX, ""},
      {TYP_HSN, 0x0F, 655359, 655350, "an HSN header holds rates up to 655359 Hz, not 655360 Hz"},
      {TYP_SND, 0x0F, INT_MAX, INT_MAX, ""},
      // The byte rate, rate times block align, must stay a positive 32-bit number.
      {TYP_WAVE, 0x07, 536870911, 536870911, "a WAVE header holds rates up to 536870911 Hz, not 536870912 Hz"},
      {TYP_WAVE, 0x05, 1073741823, 1073741823, "a WAVE header holds rates up to 1073741823 Hz, not 1073741824 Hz"},
      {TYP_WAVE, 0x0A, 1073741823, 1073741823, "a WAVE header holds rates up to 1073741823 Hz, not 1073741824 Hz"},
      {TYP_WAVE, 0x08, INT_MAX, INT_MAX, ""},
      {TYP_RAW, 0x0F, INT_MAX, 0, ""},
  };
  WriteFile(dir_.file("a.wav"), MakeWav(2, 16, 44100, Pcm16LE({1, 2, 3, 4})));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CnvFuncs[c.typ]->Name) + " format " + std::to_string(c.fmt));
    Identify(dir_.file("a.wav"));
    out_.Typ = c.typ;
    out_.Fmt = c.fmt;
    out_.Freq = c.largest;
    const std::string out = dir_.file("o");
    ASSERT_EQ(Run(dir_.file("a.wav"), out), 0);
    if (c.typ != TYP_RAW) {
      SampleSpec back{};
      ASSERT_EQ(GetInfo(out.c_str(), &back), RC_OK_IDENT);
      EXPECT_EQ(back.Freq, c.readBack);
    }
    std::remove(out.c_str());
    if (c.largest == INT_MAX) continue;
    Identify(dir_.file("a.wav"));
    out_.Typ = c.typ;
    out_.Fmt = c.fmt;
    out_.Freq = c.largest + 1;
    EXPECT_EQ(Run(dir_.file("a.wav"), out), RC_WRONG_FREQ);
    EXPECT_STREQ(RefusalReason(), c.reason);
    EXPECT_FALSE(FileExists(out));
  }
}

// The sample data each header's 32-bit fields can describe, as far as the
// length is known before the pass (here from the frames an analysis
// counted): the most that fits is exported, one frame more fails with 5
// before anything is written, with the reason.
TEST_F(EngineTest, ExportsBeyondWhatTheHeaderDescribesAreRefusedBeforeThePass) {
  struct Case {
    int16_t typ;
    uint16_t fmt;
    int64_t mostFrames;  // -1: no limit
    const char* header;
  };
  const Case cases[] = {
      {TYP_WAVE, 0x07, (0xFFFFFFFFll - 36) / 4, "a WAVE"},
      {TYP_WAVE, 0x08, 0xFFFFFFFFll - 36, "a WAVE"},
      {TYP_AIFF, 0x0F, (0xFFFFFFFFll - 46) / 4, "an AIFF"},
      {TYP_AIFF, 0x0C, 0xFFFFFFFFll - 46, "an AIFF"},
      {TYP_CUBASE, 0x0C, 0xFFFFFFFFll - 46 - 458, "an AIFF-Cubase"},
      {TYP_AVR, 0x0F, 0xFFFFFFFFll / 2, "an AVR"},  // counts samples, not bytes
      {TYP_AVR, 0x00, 0xFFFFFFFFll, "an AVR"},
      {TYP_SND, 0x0F, 0xFFFFFFFFll / 4, "an SND"},
      {TYP_SND, 0x24, 0xFFFFFFFFll, "an SND"},  // µ-law mono, one byte a frame
      {TYP_HSN, 0x0F, 0xFFFFFFFFll / 4, "an HSN"},
      {TYP_FORTUNE, 0x0F, 0xFFFFFFFFll / 4, "a FORTUNE"},
      {TYP_DVSM, 0x0F, -1, ""},
      {TYP_RAW, 0x0F, -1, ""},
  };
  WriteFile(dir_.file("a.wav"), MakeWav(2, 16, 44100, Pcm16LE({1, 2, 3, 4})));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CnvFuncs[c.typ]->Name) + " format " + std::to_string(c.fmt));
    const std::string out = dir_.file("o");
    for (int64_t frames : {c.mostFrames < 0 ? int64_t{1} << 40 : c.mostFrames, c.mostFrames + 1}) {
      if (frames == 0) continue;
      Identify(dir_.file("a.wav"));
      spec_.Frames = frames;
      out_.Typ = c.typ;
      out_.Fmt = c.fmt;
      const bool fits = c.mostFrames < 0 || frames <= c.mostFrames;
      EXPECT_EQ(Run(dir_.file("a.wav"), out), fits ? 0 : RC_WRITE_FAILED) << frames;
      if (!fits) {
        EXPECT_EQ(RefusalReason(),
                  std::string("the sample data exceed the 4 GiB that ") + c.header + " header can describe");
        EXPECT_FALSE(FileExists(out));
      }
      std::remove(out.c_str());
    }
  }
}

// A wide import's data count as the standard frames they give: a 6-byte
// frame of 24-bit stereo and a 1-byte frame of A-law mono each give one.
TEST_F(EngineTest, WideImportsCountTheirFramesBeforeThePass) {
  struct Case {
    const char* what;
    uint16_t tag, channels, bits;
  };
  const Case cases[] = {
      {"24-bit stereo", 1, 2, 24},
      {"A-law mono", 6, 1, 8},
      {"double stereo", 3, 2, 64},
  };
  constexpr int64_t kMostFrames = (0xFFFFFFFFll - 36) / 4;  // of a 16-bit stereo WAVE export
  for (const Case& c : cases) {
    const int64_t frameBytes = c.channels * c.bits / 8;
    for (const int64_t frames : {kMostFrames, kMostFrames + 1}) {
      SCOPED_TRACE(std::string(c.what) + ", frames " + std::to_string(frames));
      // A sparse file whose data run to its end.
      Bytes head;
      AppendStr(head, "RIFF");
      AppendLE32(head, 0xFFFFFFFF);
      AppendStr(head, "WAVEfmt ");
      AppendLE32(head, 16);
      AppendLE16(head, c.tag);
      AppendLE16(head, c.channels);
      AppendLE32(head, 8000);
      AppendLE32(head, static_cast<uint32_t>(8000 * frameBytes));
      AppendLE16(head, static_cast<uint16_t>(frameBytes));
      AppendLE16(head, c.bits);
      AppendStr(head, "data");
      AppendLE32(head, 0xFFFFFFFF);
      const std::string in = dir_.file("wide.wav");
      WriteFile(in, head);
      ASSERT_EQ(::truncate(in.c_str(), static_cast<off_t>(head.size() + frames * frameBytes)), 0);
      Identify(in);
      ASSERT_NE(spec_.Wide.Kind, WIDE_NONE);
      EXPECT_EQ(CheckExport(in.c_str(), &spec_, &none_, &out_), frames <= kMostFrames ? 0 : RC_WRITE_FAILED);
    }
  }
}

TEST(Table, RowsNamesExtensionsMasksAndHeaders) {
  struct Row {
    const char *name, *ext;
    uint32_t pcm, special;
    const char* header;
    bool stopsAtDataLen;
  };
  const Row rows[] = {
      {"AIFF", "AIF", 0xF000, 0, "an AIFF", true},        {"AIFF-Cubase", "AIF", 0xF000, 0, "an AIFF-Cubase", false},
      {"AVR", "AVR", 0xFF00, 0, "an AVR", false},         {"DVSM", "DVS", 0xF000, 12, "a DVSM", false},
      {"FORTUNE", "CIT", 0xF000, 15, "a FORTUNE", false}, {"HSN", "HSN", 0xF000, 0, "an HSN", false},
      {"SND", "SND", 0xF000, 3, "an SND", false},         {"WAVE", "WAV", 0x05A0, 0, "a WAVE", true},
      {"Raw", "RAW", 0xFFAA, 3, "a Raw", false}};
  for (int16_t i = 0; i < TYP_COUNT; ++i) {
    const CnvFunc& row = *CnvFuncs[i];
    EXPECT_STREQ(row.Name, rows[i].name);
    EXPECT_STREQ(row.Ext, rows[i].ext);
    EXPECT_EQ(row.PcmMask, rows[i].pcm);
    EXPECT_EQ(row.SpecialMask, rows[i].special);
    EXPECT_STREQ(row.Header, rows[i].header);
    EXPECT_EQ(row.StopsAtDataLen, rows[i].stopsAtDataLen) << row.Name;
  }
  EXPECT_STREQ(CnvFuncs[TYP_COUNT]->Name, "");
  EXPECT_EQ(CnvFuncs[TYP_CUBASE]->TstHead, nullptr);
}

// The one place every reader takes ExpFac and the channel bit from.
TEST(Table, ExpFacAndChannelsFollowFromTheFormat) {
  const struct {
    uint16_t fmt;
    int16_t expFac;
  } cases[] = {{FMT_16BIT | FMT_STEREO | FMT_SIGNED | FMT_MOTOROLA, 1},
               {FMT_16BIT | FMT_SIGNED, 2},
               {FMT_STEREO, 2},
               {FMT_SIGNED, 4},
               {FMT_MULAW | FMT_STEREO | FMT_SIGNED, 2},
               {FMT_MULAW | FMT_SIGNED, 4},
               {FMT_DELTA | FMT_STEREO | FMT_SIGNED, 2},
               {FMT_DELTA | FMT_SIGNED, 4}};
  for (const auto& c : cases) EXPECT_EQ(ExpFacOf(c.fmt), c.expFac) << c.fmt;
  EXPECT_EQ(ChannelFmt(1), 0);
  EXPECT_EQ(ChannelFmt(2), FMT_STEREO);
  for (uint32_t refused : {0u, 3u, 0xFFFFFFFFu}) EXPECT_EQ(ChannelFmt(refused), -1) << refused;
}

}  // namespace

}  // namespace engine_test
