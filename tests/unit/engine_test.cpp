// The engine's passes, results and clean-up over real files and real faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>

#include "base/instream.h"
#include "base/modstate.h"
#include "base/refusal.h"
#include "codecs/dither.h"
#include "dsp/workers.h"
#include "engine/readahead.h"
#include "tests/support/testutil.h"

namespace engine_test {

using namespace testutil;

namespace {

// count samples of a linear congruential noise from seed, each the state's
// bits from shift up (shift 16: full scale, 17: half).
std::vector<int16_t> Noise16(size_t count, uint32_t seed, int shift) {
  std::vector<int16_t> s(count);
  for (auto& v : s) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>(seed >> shift);
  }
  return s;
}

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
  int16_t Run(const std::string& in, const std::string& out, Progress progress = nullptr,
              const ModParams* modpar = nullptr) {
    int16_t rc = Convert(in.c_str(), &spec_, modpar ? modpar : &none_, out.c_str(), &out_, progress);
    CleanUp(&spec_, rc);
    return rc;
  }
  std::string BigWav(int blocks) {
    std::vector<int16_t> s(static_cast<size_t>(blocks) * BUF_SIZE / 2, 1000);
    WriteFile(dir_.file("big.wav"), MakeWav(2, 16, 44100, Pcm16LE(s)));
    return dir_.file("big.wav");
  }
  // Without modification, and with the long filter, whose blocks filter on
  // the pool's threads while the next is read and the last one written.
  static ModParams LowPass(int32_t cutoff) {
    ModParams m{};
    m.LowPass = LOWPASS_BEFORE;
    m.LowPassFreq = cutoff;
    return m;
  }
  TempDir dir_;
  testutil::WorkBuffer wb_;
  SampleSpec spec_{}, out_{};
  ModParams none_{};
  const ModParams steps_[2] = {ModParams{}, LowPass(100)};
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
  for (const ModParams& m : steps_) {
    SCOPED_TRACE(m.LowPass ? "low-pass" : "plain");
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
      int16_t rc = Run(in, out, nullptr, &m);
      ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), RC_WRITE_FAILED);
    EXPECT_EQ(ReadFile(out).size(), static_cast<size_t>(BUF_SIZE + 1000));
  }
}

int CancelCalls = 0;
int16_t CancelAtSecondBlock(void*, int32_t) { return ++CancelCalls >= 2 ? 1 : 0; }

TEST_F(EngineTest, CancelledExportStopsAtItsBlock) {
  std::string in = BigWav(4);
  for (const ModParams& m : steps_) {
    SCOPED_TRACE(m.LowPass ? "low-pass" : "plain");
    Identify(in);
    CancelCalls = 0;
    EXPECT_EQ(Run(in, dir_.file("o.wav"), CancelAtSecondBlock, &m), RC_EXPORT_CANCELLED);
    // The header and the first block only.
    EXPECT_EQ(ReadFile(dir_.file("o.wav")).size(), static_cast<size_t>(44 + BUF_SIZE));
    // The next export starts again from the beginning.
    EXPECT_EQ(Run(in, dir_.file("o.wav"), nullptr, &m), 0);
    EXPECT_EQ(ReadFile(dir_.file("o.wav")).size(), ReadFile(in).size());
  }
}

// The export with a filter is the same whatever the count of threads the
// filter may use (one: no pool, and no stretches; the plain loop, its next
// block read ahead or not) and however the steps around it change the
// blocks: fade and normalisation before, a rate conversion after it or
// before it, a last block shorter than the rest.
TEST_F(EngineTest, FilteredExportIsTheSameForEveryThreadCount) {
  // Nine full blocks and a short one: stretches of several blocks and one
  // cut short by the end.
  const std::vector<int16_t> s = Noise16(static_cast<size_t>(9) * BUF_SIZE / 2 + 1234, 5, 17);
  const std::string in = dir_.file("noise.wav");
  WriteFile(in, MakeWav(2, 16, 44100, Pcm16LE(s)));
  struct Steps {
    const char* name;
    ModParams m;
  };
  Steps steps[] = {{"255 taps", LowPass(100)}, {"9 taps", LowPass(5512)}, {"fade, normalise, 31 taps", LowPass(1500)},
                   {"255 taps, then to 22050 Hz", LowPass(100)}, {"to 48000 Hz, then 255 taps", LowPass(100)}};
  steps[2].m.Fade = 1, steps[2].m.FadeIn = 300, steps[2].m.FadeOut = 700, steps[2].m.Norm = 1;
  steps[3].m.FreqCnv = 1, steps[3].m.NewFreq = 22050;
  steps[4].m.FreqCnv = 1, steps[4].m.NewFreq = 48000, steps[4].m.LowPass = LOWPASS_AFTER;
  struct Threads {
    int share;
    ReadAhead ahead;
  };
  const Threads runs[] = {{1000, ReadAhead::Never},
                          {1000, ReadAhead::Always},
                          {1, ReadAhead::AsTheCpusAllow},
                          {2, ReadAhead::AsTheCpusAllow},
                          {7, ReadAhead::Always}};
  for (const Steps& st : steps) {
    SCOPED_TRACE(st.name);
    Bytes first;
    for (const Threads& run : runs) {
      ShareWorkThreads(run.share);
      UseReadAhead(run.ahead);
      Identify(in);
      if (st.m.Norm) {
        ASSERT_EQ(Scan(in.c_str(), &spec_, &st.m, nullptr), 0);
      }
      out_.Freq = st.m.FreqCnv ? st.m.NewFreq : spec_.Freq;
      ASSERT_EQ(Run(in, dir_.file("f.wav"), nullptr, &st.m), 0) << WorkThreads() << " threads";
      const Bytes got = ReadFile(dir_.file("f.wav"));
      if (first.empty())
        first = got;
      else
        EXPECT_EQ(got, first) << WorkThreads() << " threads";
    }
    ShareWorkThreads(1);
    UseReadAhead(ReadAhead::AsTheCpusAllow);
  }
}

int16_t Record(void* counts, int32_t n) {
  static_cast<std::vector<int32_t>*>(counts)->push_back(n);
  return 0;
}

TEST_F(EngineTest, ProgressSeesEveryBlockAsRead) {
  std::vector<int16_t> s(BUF_SIZE / 2 + 10, 5);
  WriteFile(dir_.file("m.wav"), MakeWav(1, 16, 8000, Pcm16LE(s)));
  for (const ModParams& m : steps_) {
    SCOPED_TRACE(m.LowPass ? "low-pass" : "plain");
    Identify(dir_.file("m.wav"));
    std::vector<int32_t> counts;
    EXPECT_EQ(Run(dir_.file("m.wav"), dir_.file("o.wav"), {Record, &counts}, &m), 0);
    // Mono 16-bit: a full block takes BUF_SIZE / 2 file bytes.
    EXPECT_EQ(counts, (std::vector<int32_t>{BUF_SIZE, BUF_SIZE, 40}));
    EXPECT_EQ(WrittenFrames(), static_cast<int64_t>(s.size())) << "the frames the export took";
  }
}

// ---- Blocks read ahead ----

// What one pass gave: its code, errno, the bytes of its export, the frames
// written and the blocks its progress saw.
struct PassSeen {
  int16_t rc = 0;
  int err = 0;
  bool shrank = false;
  Bytes out;
  int64_t frames = 0;
  std::vector<int32_t> blocks;
  bool operator==(const PassSeen&) const = default;
};
void PrintTo(const PassSeen& p, std::ostream* os) {
  *os << "rc " << p.rc << " errno " << p.err << (p.shrank ? " shrank" : "") << ", " << p.out.size() << " bytes, "
      << p.frames << " frames, " << p.blocks.size() << " blocks";
}

// The progress of a pass, and what it does at one of its blocks (from 1).
struct Watch {
  std::vector<int32_t>* blocks;
  int cancelAt = 0;
  int truncateAt = 0;
  std::string path;
  off_t truncateTo = 0;
};
int16_t Watched(void* ctx, int32_t n) {
  auto* w = static_cast<Watch*>(ctx);
  w->blocks->push_back(n);
  const int block = static_cast<int>(w->blocks->size());
  if (block == w->truncateAt) {
    EXPECT_EQ(::truncate(w->path.c_str(), w->truncateTo), 0);
  }
  return block == w->cancelAt ? 1 : 0;
}

// The import as the front ends open it: by position, noticing a file that
// became shorter.
FILE* OpenByPosition(void*, const char* path) { return OpenInStream(::open(path, O_RDONLY | O_CLOEXEC)); }

// An import whose reads fail with EIO from file byte `at` on, as a failing
// disk does.
struct FailingRead {
  int fd;
  off_t pos;
  off_t at;
};
FILE* OpenFailingAt(void* at, const char* path) {
  auto* f = new FailingRead{::open(path, O_RDONLY | O_CLOEXEC), 0, *static_cast<off_t*>(at)};
  cookie_io_functions_t io{};
  io.read = [](void* c, char* buf, size_t size) -> ssize_t {
    auto* r = static_cast<FailingRead*>(c);
    if (r->pos + static_cast<off_t>(size) > r->at) {
      errno = EIO;
      return -1;
    }
    const ssize_t n = ::pread(r->fd, buf, size, r->pos);
    if (n > 0) r->pos += n;
    return n;
  };
  io.seek = [](void* c, off64_t* to, int whence) -> int {
    auto* r = static_cast<FailingRead*>(c);
    r->pos = whence == SEEK_SET ? *to : whence == SEEK_CUR ? r->pos + *to : ::lseek(r->fd, 0, SEEK_END) + *to;
    *to = r->pos;
    return 0;
  };
  io.close = [](void* c) -> int {
    auto* r = static_cast<FailingRead*>(c);
    const int rc = ::close(r->fd);
    delete r;
    return rc;
  };
  return ::fopencookie(f, "rb", io);
}

class ReadAheadTest : public EngineTest {
 protected:
  void TearDown() override {
    UseReadAhead(ReadAhead::AsTheCpusAllow);
    SetDither(false);
    ImportMixdown = 0;
  }
  // Noise of several blocks and a part of one, exported by the engine as
  // each import type.
  std::string Noise() {
    const std::vector<int16_t> s = Noise16(static_cast<size_t>(5) * BUF_SIZE / 2 + 2 * 1234, 11, 16);
    const std::string in = dir_.file("noise.wav");
    WriteFile(in, MakeWav(2, 16, 22050, Pcm16LE(s)));
    return in;
  }
  // The file's 16-bit samples in a wider form, which the readers narrow:
  // each sample a frame of one channel, a stereo frame of two, or two
  // channels of four.
  std::string Wide(const char* name, int channels, int bytes, uint16_t tag, const std::string& from) {
    const Bytes file = ReadFile(from);
    Bytes data;
    for (size_t i = 44; i + 1 < file.size(); i += 2) {
      const int16_t v = static_cast<int16_t>(file[i] | file[i + 1] << 8);
      for (int c = 0; c < (channels == 4 ? 2 : 1); ++c) {
        const int16_t u = static_cast<int16_t>(v ^ (c * 0x5555));
        if (tag == 3) {
          const float f = static_cast<float>(u) / 32768.0f * 1.0001f;
          uint8_t b[4];
          std::memcpy(b, &f, 4);
          data.insert(data.end(), b, b + 4);
        } else {
          const int32_t x = static_cast<int32_t>(u) * 256 + static_cast<int32_t>(i % 251);
          for (int k = 3 - bytes; k < 3; ++k) data.push_back(static_cast<uint8_t>(x >> (8 * k)));
        }
      }
    }
    Bytes f = MakeWav(channels, 8 * bytes, 22050, data);
    f[20] = static_cast<uint8_t>(tag);
    const std::string path = dir_.file(name);
    WriteFile(path, f);
    return path;
  }
  // One pass with the blocks read ahead or not.
  PassSeen Pass(bool ahead, const std::string& in, int16_t typ, uint16_t fmt, const ModParams& m, Watch w = {},
                OpenImportHook openIn = {}) {
    UseReadAhead(ahead ? ReadAhead::Always : ReadAhead::Never);
    spec_ = SampleSpec{};
    EXPECT_EQ(GetInfo(in.c_str(), &spec_), RC_OK_IDENT) << in;
    wb_.Attach(&spec_);
    if (spec_.Typ == TYP_RAW) SetRawFormat(&spec_, FMT_16BIT | FMT_SIGNED | FMT_STEREO, 22050);
    if (m.Norm || m.Fade) {
      EXPECT_EQ(Scan(in.c_str(), &spec_, &m, nullptr), 0);
    }
    out_ = SampleSpec{};
    out_.Typ = typ;
    out_.Fmt = fmt;
    out_.Freq = m.FreqCnv ? m.NewFreq : spec_.Freq;
    PassSeen seen;
    w.blocks = &seen.blocks;
    const std::string out = dir_.file("ahead.out");
    seen.rc = Convert(in.c_str(), &spec_, &m, out.c_str(), &out_, {Watched, &w}, {}, openIn);
    seen.err = seen.rc != 0 ? PassErrno() : 0;
    seen.shrank = ImportShrank();
    seen.frames = WrittenFrames();
    CleanUp(&spec_, seen.rc);
    seen.out = ReadFile(out);
    EXPECT_EQ(spec_.Buf, wb_.buf()) << "the work buffer home again";
    return seen;
  }
};

// Every import type, narrow and wide, Deltapack among them, over several
// blocks: the same export, frames and progress with the blocks read ahead
// (through stdio and through the front ends' streams) as read one after the
// other through stdio, into exports that keep the block cutting
// (Deltapack's start frames), through a rate conversion that changes the
// block lengths, and through the steps of a second pass.
TEST_F(ReadAheadTest, EveryImportTypeGivesTheSameExport) {
  const std::string noise = Noise();
  struct Import {
    const char* name;
    int16_t typ;
    uint16_t fmt;  // exported from the noise as; 0: a wide WAVE made here
  };
  const Import imports[] = {
      {"aif", TYP_AIFF, 0x0F},    {"avr", TYP_AVR, 0x0B}, {"dvs", TYP_DVSM, 0x0D}, {"dvs", TYP_DVSM, 0x16},
      {"cit", TYP_FORTUNE, 0x14}, {"hsn", TYP_HSN, 0x0E}, {"snd", TYP_SND, 0x24},  {"wav", TYP_WAVE, 0x02},
      {"raw", TYP_RAW, 0x07},     {"w24", TYP_WAVE, 0},   {"f32", TYP_WAVE, 0},    {"w4c", TYP_WAVE, 0},
  };
  ModParams rate{};
  rate.FreqCnv = 1, rate.NewFreq = 44100;
  ModParams steps{};
  steps.Fade = 1, steps.FadeIn = 200, steps.FadeOut = 300, steps.Norm = 1;
  struct Export {
    const char* name;
    int16_t typ;
    uint16_t fmt;
    ModParams m;
  };
  const Export exports[] = {{"WAVE 16-bit", TYP_WAVE, 0x07, {}},
                            {"DVSM Deltapack", TYP_DVSM, 0x16, {}},
                            {"AIFF 8-bit mono, rate raised", TYP_AIFF, 0x04, rate},
                            {"SND mu-law, fade and maximise", TYP_SND, 0x24, steps}};
  for (const Import& im : imports) {
    std::string in;
    if (std::string(im.name) == "w24") {
      in = Wide("w24.wav", 2, 3, 1, noise);
    } else if (std::string(im.name) == "f32") {
      in = Wide("f32.wav", 1, 4, 3, noise);
    } else if (std::string(im.name) == "w4c") {
      in = Wide("w4c.wav", 4, 2, 1, noise);
      ImportMixdown = 2;
    } else {
      in = dir_.file(std::string("in.") + im.name);
      ASSERT_EQ(ConvertFile(noise, in, im.typ, im.fmt), 0) << im.name;
    }
    for (const Export& ex : exports) {
      SCOPED_TRACE(std::string(im.name) + " " + std::to_string(im.fmt) + " to " + ex.name);
      const PassSeen serial = Pass(false, in, ex.typ, ex.fmt, ex.m);
      ASSERT_EQ(serial.rc, 0);
      ASSERT_GT(serial.blocks.size(), 2u);
      EXPECT_EQ(Pass(true, in, ex.typ, ex.fmt, ex.m), serial);
      // The front ends' streams, which read by position.
      EXPECT_EQ(Pass(true, in, ex.typ, ex.fmt, ex.m, {}, {OpenByPosition, nullptr}), serial);
    }
    ImportMixdown = 0;
  }
  // A wide import narrowed with dither draws on the generator that the 8-bit
  // export's dither draws on too: the noise in the serial loop's order.
  SetDither(true);
  const std::string in = Wide("w24.wav", 2, 3, 1, noise);
  const PassSeen serial = Pass(false, in, TYP_AIFF, 0x04, {});
  EXPECT_EQ(Pass(true, in, TYP_AIFF, 0x04, {}), serial);
}

// A pass that ends early ends at the same block with the same code and errno
// and leaves the same export: cancelled at block k, a read failing in block
// k, an import cut short at block k (seen as such through the front ends'
// streams, taken for its end through stdio's own).
TEST_F(ReadAheadTest, APassEndedAtABlockEndsThereAsInTheSerialLoop) {
  const std::string noise = Noise();
  const std::string in24 = Wide("w24.wav", 2, 3, 1, noise);
  // File bytes of a full block: 16-bit stereo, and whole 24-bit stereo frames.
  const off_t block16 = BUF_SIZE, block24 = BUF_SIZE / 6 * 6;
  struct End {
    const char* name;
    const std::string* in;
    int cancelAt, truncateAt;  // blocks, from 1; 0: none
    off_t truncateTo;
    off_t failAt;  // file byte from which reads fail; 0: none
    bool byPosition;
    int16_t rc;
  };
  const End ends[] = {
      {"cancelled at the first block", &noise, 1, 0, 0, 0, false, RC_EXPORT_CANCELLED},
      {"cancelled at the third block", &noise, 3, 0, 0, 0, false, RC_EXPORT_CANCELLED},
      {"cancelled at the third wide block", &in24, 3, 0, 0, 0, false, RC_EXPORT_CANCELLED},
      {"a read failing in the first block", &noise, 0, 0, 0, 44 + 100, false, RC_NO_IMPORT},
      {"a read failing in the fourth block", &noise, 0, 0, 0, 44 + 3 * block16 + 100, false, RC_NO_IMPORT},
      {"a read failing in the fourth wide block", &in24, 0, 0, 0, 44 + 3 * block24 + 100, false, RC_NO_IMPORT},
      {"cut short at the second block", &noise, 0, 2, 44 + 2 * block16 + 1000, 0, true, RC_NO_IMPORT},
      {"cut short at the second wide block", &in24, 0, 2, 44 + 2 * block24 + 7, 0, true, RC_NO_IMPORT},
      {"cut short at the second block, through stdio", &noise, 0, 2, 44 + 2 * block16 + 1000, 0, false, 0},
  };
  for (const End& e : ends) {
    SCOPED_TRACE(e.name);
    PassSeen seen[2];
    for (const bool ahead : {false, true}) {
      const std::string in = dir_.file("cut.wav");
      WriteFile(in, ReadFile(*e.in));
      const Watch w{nullptr, e.cancelAt, e.truncateAt, in, e.truncateTo};
      off_t failAt = e.failAt;
      const OpenImportHook openIn = e.failAt       ? OpenImportHook{OpenFailingAt, &failAt}
                                    : e.byPosition ? OpenImportHook{OpenByPosition, nullptr}
                                                   : OpenImportHook{};
      seen[ahead] = Pass(ahead, in, TYP_WAVE, 0x07, {}, w, openIn);
    }
    EXPECT_EQ(seen[0].rc, e.rc);
    if (e.rc == RC_NO_IMPORT) {
      EXPECT_EQ(seen[0].err, EIO);
    }
    EXPECT_EQ(seen[0].shrank, e.byPosition);
    EXPECT_EQ(seen[1], seen[0]);
  }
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
