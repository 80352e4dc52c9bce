// The rules both front ends share: the offered codes, the Raw format
// definition, the work buffer and the replacement of a file by rename.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "front/fmtnames.h"
#include "front/rawformat.h"
#include "front/safeout.h"
#include "front/workbuf.h"
#include "tests/support/testutil.h"

namespace front_test {

using namespace testutil;

namespace {

TEST(OfferedCodes, PcmCodesFirstThenTheSpecialOnesEachByAscendingBit) {
  struct Case {
    uint32_t pcm, special;
    std::vector<int16_t> codes;
  } cases[] = {
      {0x05A0, 0, {5, 7, 8, 10}},                                       // WAVE
      {0xF000, 15, {12, 13, 14, 15, 32, 33, 34, 35}},                   // FORTUNE
      {0xFFAA, 3, {1, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 32, 33}},  // Raw
      {0x80000001, 0x80000000, {0, 31, 63}},
      {0, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(OfferedCodes(c.pcm, c.special), c.codes) << std::hex << c.pcm;
}

TEST(RawFormat, ExpFacIsStandardBytesPerFileByte) {
  struct Case {
    uint16_t fmt;
    int16_t expFac;
  } cases[] = {
      {FMT_16BIT | FMT_STEREO | FMT_SIGNED, 1},
      {FMT_16BIT | FMT_STEREO | FMT_MOTOROLA, 1},
      {FMT_16BIT | FMT_SIGNED, 2},
      {FMT_STEREO | FMT_MOTOROLA, 2},
      {FMT_SIGNED | FMT_MOTOROLA, 4},  // the format definition's default row
      {FMT_MULAW | FMT_SIGNED | FMT_STEREO, 2},
      {FMT_MULAW | FMT_SIGNED, 4},
  };
  for (const Case& c : cases) {
    SampleSpec spec{};
    spec.Frames = 7;
    DefineRawFormat(&spec, c.fmt, 8000);
    EXPECT_EQ(spec.ExpFac, c.expFac) << c.fmt;
    EXPECT_EQ(spec.Typ, TYP_RAW);
    EXPECT_EQ(spec.Fmt, c.fmt);
    EXPECT_EQ(spec.Freq, 8000);
    EXPECT_EQ(spec.Frames, 7) << "only the format fields are the definition's";
  }
}

TEST(TheWorkBuffer, OneBlockForTheProcessWithItsHeadRoom) {
  int16_t* buf = ::WorkBuffer();
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(::WorkBuffer(), buf);
  // Both ends belong to the block (the sanitizer build would catch a short one).
  std::memset(reinterpret_cast<char*>(buf) - BUF_HEADROOM, 0x55, BUF_HEADROOM + BUF_SIZE);
  SampleSpec spec{};
  AttachWorkBuffer(&spec, buf);
  EXPECT_EQ(spec.Buf, buf);
  EXPECT_EQ(spec.BufSize, BUF_SIZE);
  EXPECT_EQ(spec.ReadSize, BUF_SIZE);
  EXPECT_EQ(spec.OutBlock, BUF_SIZE);
}

// Each route keeps the reason of its own last refusal: another route's open
// in between, which succeeds, does not wipe it.
TEST(ImportRoute, EachRouteKeepsTheReasonOfItsOwnRefusal) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
  WriteFile(dir.file("a.wav"), MakeWav(1, 16, 8000, Pcm16LE({1, 2})));
  const struct {
    const char* name;
    const char* reason;
    int err;
  } cases[] = {
      {"fifo", "is a FIFO, not a regular file", EINVAL},
      {"folder", "is a directory", EINVAL},
      {"missing", "No such file or directory", ENOENT},
  };
  for (const auto& c : cases) {
    ImportRoute refused, other;
    errno = 0;
    EXPECT_EQ(OpenImport(&refused, dir.file(c.name).c_str()), nullptr) << c.name;
    EXPECT_EQ(errno, c.err) << c.name << ": the engine takes the reason's errno";
    FILE* file = OpenImport(&other, dir.file("a.wav").c_str());
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(FailureReason(RC_NO_IMPORT, refused), c.reason) << c.name;
    EXPECT_EQ(other.refusal, "") << c.name;
  }
}

// A route holds its own import: another route that holds the same name, after
// the name came to mean another file, reads that file while the first still
// reads its own; a release, or the route's end, lets go of the descriptor.
TEST(ImportRoute, EachRouteHoldsItsOwnImport) {
  TempDir dir;
  const std::string path = dir.file("in.wav");
  const Bytes first = MakeWav(1, 16, 8000, Pcm16LE({1, 2}));
  const Bytes second = MakeWav(1, 16, 8000, Pcm16LE({3, 4, 5}));
  const auto read = [&](ImportRoute* route) {
    FILE* file = OpenImport(route, path.c_str());
    if (!file) return Bytes{};
    Bytes got(64);
    got.resize(std::fread(got.data(), 1, got.size(), file));
    std::fclose(file);
    return got;
  };
  const auto openFds = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  const auto fdsBefore = openFds();
  {
    ImportRoute a, b;
    WriteFile(path, first);
    HoldImport(&a, path);
    EXPECT_EQ(read(&a), first);
    WriteFile(dir.file("new.wav"), second);
    ASSERT_EQ(std::rename(dir.file("new.wav").c_str(), path.c_str()), 0);
    HoldImport(&b, path);
    EXPECT_EQ(read(&b), second);
    EXPECT_EQ(read(&a), first) << "the other route's hold must not touch this one's";
    EXPECT_EQ(read(nullptr), second) << "an open without the route opens the name";
    ReleaseImport(&a);
    EXPECT_EQ(read(&a), second);
  }
  EXPECT_EQ(openFds(), fdsBefore) << "the held descriptor outlives its route";
}

}  // namespace

}  // namespace front_test
