// Sample data of 2 GiB and more (up to the 4 GiB that the 32-bit size fields
// allow): identified, analysed and converted completely, with every count and
// position past 2^31 and 2^32 intact. The imports are sparse files with a few
// marked stretches, so they cost no disk; the exports are real.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/testutil.h"

using namespace testutil;

namespace {

constexpr int16_t kMid = 1000;   // frames just past 2 GiB of data
constexpr int16_t kEnd = 20000;  // the last MiB of data
constexpr int64_t kMarkFrames = 256 * 1024;

// A sparse import: header, then dataLen bytes of 16-bit stereo (byte order
// as given) that are silent except for kMid frames just past 2 GiB and kEnd
// frames in the last kMarkFrames frames.
void MakeSparse(const std::string& path, const Bytes& header, int64_t dataLen, bool bigEndian) {
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
  const auto pos = static_cast<int64_t>(header.size());
  ASSERT_EQ(::ftruncate(fd, pos + dataLen), 0);
  auto mark = [&](int64_t at, int16_t v) {
    Bytes b;
    for (int64_t i = 0; i < kMarkFrames * 2; ++i) {
      if (bigEndian)
        AppendBE16(b, static_cast<uint16_t>(v));
      else
        AppendLE16(b, static_cast<uint16_t>(v));
    }
    ASSERT_EQ(::pwrite(fd, b.data(), b.size(), pos + at), static_cast<ssize_t>(b.size()));
  };
  mark(int64_t{1} << 31, kMid);
  mark(dataLen - kMarkFrames * 4, kEnd);
  ::close(fd);
}

int64_t Blocks = 0, Bytes64 = 0;
int16_t Count(int32_t n) {
  if (n > 0) {
    ++Blocks;
    Bytes64 += n;
  }
  return 0;
}

uint8_t ByteAt(const std::string& path, int64_t at) {
  uint8_t b = 0;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    if (::pread(fd, &b, 1, at) != 1) b = 0xEE;
    ::close(fd);
  }
  return b;
}

int64_t SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

uint32_t BE32At(const std::string& path, int64_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | ByteAt(path, at + i);
  return v;
}
uint32_t LE32At(const std::string& path, int64_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | ByteAt(path, at + i);
  return v;
}

class Large : public ::testing::Test {
 protected:
  void SetUp() override { AvailFmts(); }

  // Identification and the frame count of the analysis, with the peaks of
  // both marks found.
  void IdentifyAndScan(const std::string& in, int64_t dataLen, int16_t typ) {
    spec_ = SampleSpec{};
    ASSERT_EQ(GetInfo(in.c_str(), &spec_), RC_OK_IDENT);
    EXPECT_EQ(spec_.Typ, typ);
    EXPECT_EQ(spec_.DataLen, dataLen);
    wb_.Attach(&spec_);
    Blocks = Bytes64 = 0;
    ModParams none{};
    ASSERT_EQ(Scan(in.c_str(), &spec_, &none, Count), 0);
    EXPECT_EQ(Bytes64, dataLen);
    EXPECT_EQ(Blocks, (dataLen + BUF_SIZE - 1) / BUF_SIZE);
    EXPECT_EQ(spec_.Frames, dataLen / 4);
    EXPECT_EQ(spec_.Max, kEnd);
    EXPECT_EQ(spec_.Min, 0);
  }

  TempDir dir_;
  WorkBuffer wb_;
  SampleSpec spec_{};
};

// WAVE with 4 GiB less 16 bytes of data, exported as 8-bit mono AIFF (1 GiB)
// with a 10 ms fade-out, whose position is a frame count past 2^30.
TEST_F(Large, WaveOfNearly4GiB) {
  const int64_t dataLen = 0xFFFFFFF0;
  Bytes head = MakeWav(2, 16, 44100, {});
  head[40] = 0xF0;
  head[41] = head[42] = head[43] = 0xFF;
  head[4] = head[5] = head[6] = head[7] = 0xFF;
  const std::string in = dir_.file("big.wav");
  MakeSparse(in, head, dataLen, false);
  IdentifyAndScan(in, dataLen, TYP_WAVE);

  ModParams m{};
  m.Fade = 1;
  m.FadeOut = 10;
  ASSERT_EQ(Scan(in.c_str(), &spec_, &m, nullptr), 0);
  SampleSpec out{};
  out.Typ = TYP_AIFF;
  out.Fmt = 0x0C;  // 8-bit mono signed
  out.Freq = 44100;
  const std::string path = dir_.file("out.aif");
  Blocks = Bytes64 = 0;
  const int16_t rc = Convert(in.c_str(), &spec_, &m, path.c_str(), &out, Count);
  CleanUp(&spec_, path.c_str(), rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(Bytes64, dataLen);

  const int64_t frames = dataLen / 4;
  ASSERT_EQ(SizeOf(path), 54 + frames);
  EXPECT_EQ(BE32At(path, 4), static_cast<uint32_t>(frames + 46));
  EXPECT_EQ(BE32At(path, 22), static_cast<uint32_t>(frames));
  EXPECT_EQ(BE32At(path, 42), static_cast<uint32_t>(frames + 8));
  SampleSpec back;
  ASSERT_EQ(GetInfo(path.c_str(), &back), RC_OK_IDENT);
  EXPECT_EQ(back.DataLen, frames);

  // Sample bytes: the high byte of the value, faded over the last 441 frames.
  EXPECT_EQ(ByteAt(path, 54 + (int64_t{1} << 29)), kMid >> 8);
  EXPECT_EQ(ByteAt(path, 54 + frames - 1000), kEnd >> 8);
  EXPECT_EQ(ByteAt(path, 54 + frames - 220), (kEnd * 220 / 441) >> 8);
  EXPECT_EQ(ByteAt(path, 54 + frames - 1), 0);
  EXPECT_EQ(ByteAt(path, 54 + 1000), 0);
}

// AIFF with 2.25 GiB of data, exported completely as 16-bit stereo WAVE.
TEST_F(Large, AiffOver2GiBToWave) {
  const int64_t dataLen = 0x90000000;
  Bytes head;
  AppendStr(head, "FORM");
  AppendBE32(head, static_cast<uint32_t>(dataLen + 46));
  AppendStr(head, "AIFFCOMM");
  AppendBE32(head, 18);
  AppendBE16(head, 2);
  AppendBE32(head, static_cast<uint32_t>(dataLen / 4));
  AppendBE16(head, 16);
  const uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
  head.insert(head.end(), rate, rate + 10);
  AppendStr(head, "SSND");
  AppendBE32(head, static_cast<uint32_t>(dataLen + 8));
  AppendBE32(head, 0);
  AppendBE32(head, 0);
  const std::string in = dir_.file("big.aif");
  MakeSparse(in, head, dataLen, true);
  IdentifyAndScan(in, dataLen, TYP_AIFF);
  EXPECT_EQ(spec_.Freq, 44100);

  SampleSpec out{};
  out.Typ = TYP_WAVE;
  out.Fmt = 0x07;
  out.Freq = 44100;
  const std::string path = dir_.file("out.wav");
  ModParams none{};
  const int16_t rc = Convert(in.c_str(), &spec_, &none, path.c_str(), &out, nullptr);
  CleanUp(&spec_, path.c_str(), rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(SizeOf(path), 44 + dataLen);
  EXPECT_EQ(LE32At(path, 4), static_cast<uint32_t>(dataLen + 36));
  EXPECT_EQ(LE32At(path, 40), static_cast<uint32_t>(dataLen));
  SampleSpec back;
  ASSERT_EQ(GetInfo(path.c_str(), &back), RC_OK_IDENT);
  EXPECT_EQ(back.DataLen, dataLen);
  // The marks, now little-endian.
  const int64_t mid = 44 + (int64_t{1} << 31);
  EXPECT_EQ(ByteAt(path, mid), kMid & 0xFF);
  EXPECT_EQ(ByteAt(path, mid + 1), kMid >> 8);
  EXPECT_EQ(ByteAt(path, 44 + dataLen - 1), static_cast<uint8_t>(kEnd >> 8));
  EXPECT_EQ(ByteAt(path, 44 + dataLen - 2), static_cast<uint8_t>(kEnd & 0xFF));
  EXPECT_EQ(ByteAt(path, 44 + 12345), 0);
}

}  // namespace
