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

using namespace testutil;

namespace {

TEST(OfferedCodes, PcmCodesFirstThenTheSpecialOnesEachByAscendingBit) {
  struct Case {
    uint32_t pcm, special;
    std::vector<int16_t> codes;
  } cases[] = {
      {0x05A0, 0, {5, 7, 8, 10}},                                      // WAVE
      {0xF000, 15, {12, 13, 14, 15, 32, 33, 34, 35}},                  // FORTUNE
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

class SafeOut : public ::testing::Test {
 protected:
  std::string Target(const Bytes& content, mode_t mode) {
    const std::string path = dir_.file("a.wav");
    WriteFile(path, content);
    ::chmod(path.c_str(), mode);
    return path;
  }
  TempDir dir_;
};

TEST_F(SafeOut, TheTemporaryLiesBesideTheTargetAndTakesItsPlace) {
  struct Case {
    TempNaming naming;
    const char* prefix;  // of the temporary's name
  } cases[] = {
      {TempNaming::Hidden, ".a.wav."},
      {TempNaming::Numbered, "$SNR.002"},  // $SNR.001 is taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const std::string target = Target({1, 2, 3}, 0640);
    WriteFile(dir_.file("$SNR.001"), {9});
    SafeOutput so;
    ASSERT_EQ(PrepareOutput(target, target, &so, c.naming), "");
    EXPECT_TRUE(so.existed);
    EXPECT_TRUE(so.sameAsInput);
    EXPECT_EQ(so.temp.rfind(dir_.path() + "/" + c.prefix, 0), 0u) << so.temp;
    struct stat st;
    ASSERT_EQ(::stat(so.temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const std::string temp = so.temp;
    WriteFile(temp, {4, 5});
    ASSERT_EQ(CommitOutput(&so), "");
    EXPECT_TRUE(ReadFile(target) == (Bytes{4, 5}));
    EXPECT_FALSE(FileExists(temp));
    EXPECT_TRUE(so.temp.empty());
    EXPECT_TRUE(ReadFile(dir_.file("$SNR.001")) == (Bytes{9}));
  }
}

TEST_F(SafeOut, ATemporaryThatCannotBeSyncedDoesNotReplaceTheTarget) {
  const std::string target = Target({1, 2, 3}, 0644);
  SafeOutput so;
  ASSERT_EQ(PrepareOutput(target, target, &so, TempNaming::Numbered), "");
  // A FIFO in the temporary's place opens like the file but cannot be synced
  // (EINVAL). The open end keeps the commit's open from waiting for a writer.
  ASSERT_EQ(::unlink(so.temp.c_str()), 0);
  ASSERT_EQ(::mkfifo(so.temp.c_str(), 0644), 0);
  const int writer = ::open(so.temp.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  EXPECT_NE(CommitOutput(&so), "");
  ::close(writer);
  // Checked before it is read: a FIFO renamed into its place would block the read.
  ASSERT_TRUE(std::filesystem::is_regular_file(target));
  EXPECT_TRUE(ReadFile(target) == (Bytes{1, 2, 3}));
  // Still there for the caller to keep or discard.
  EXPECT_TRUE(FileExists(so.temp));
  const std::string temp = so.temp;
  DiscardOutput(&so);
  EXPECT_FALSE(FileExists(temp));
}

}  // namespace
