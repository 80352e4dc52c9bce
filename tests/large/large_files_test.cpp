// Sample data of 2 GiB and more (up to the 4 GiB that the 32-bit size fields
// allow): identified, analysed and converted completely, with every count and
// position past 2^31 and 2^32 intact; exports beyond what their header can
// describe fail and leave nothing behind. The imports are sparse files with a
// few marked stretches, so they cost no disk; the exports are real.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/refusal.h"
#include "formats/dvsm.h"
#include "tests/support/testutil.h"

namespace large_files_test {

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
int16_t Count(void* /*ctx*/, int32_t n) {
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
  CleanUpExport(&spec_, path, rc);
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
  CleanUpExport(&spec_, path, rc);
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

// A WAVE header of 16-bit stereo at 44100 Hz whose data size says dataSize.
Bytes WavHead(uint32_t dataSize) {
  Bytes head = MakeWav(2, 16, 44100, {});
  for (int i = 0; i < 4; ++i) {
    head[40 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
    head[4 + i] =
        static_cast<uint8_t>((dataSize + 36ull > 0xFFFFFFFFull ? 0xFFFFFFFFull : dataSize + 36ull) >> (8 * i));
  }
  return head;
}

// What a recorder leaves when it never came back to the size: all ones, with
// 5 GiB behind it. All of it is read; an export to WAVE cannot describe it
// and is refused before a byte is written, by the engine and by sampleconv.
TEST_F(Large, WaveOfUnknownLengthIsReadToTheEndOf5GiB) {
  const int64_t dataLen = int64_t{5} << 30;
  const std::string in = dir_.file("rec.wav");
  MakeSparse(in, WavHead(0xFFFFFFFF), dataLen, false);
  IdentifyAndScan(in, dataLen, TYP_WAVE);

  SampleSpec out{};
  out.Typ = TYP_WAVE;
  out.Fmt = 0x07;
  out.Freq = 44100;
  const std::string path = dir_.file("out.wav");
  ModParams none{};
  Blocks = 0;
  const int16_t rc = Convert(in.c_str(), &spec_, &none, path.c_str(), &out, Count);
  CleanUpExport(&spec_, path, rc);
  EXPECT_EQ(rc, RC_WRITE_FAILED);
  EXPECT_EQ(Blocks, 0) << "refused only after reading";
  EXPECT_STREQ(RefusalReason(), "the sample data exceed the 4 GiB that a WAVE header can describe");
  EXPECT_FALSE(std::filesystem::exists(path));

  const std::string said =
      Capture(std::string(SAMPLECONV_PATH) + " convert -q " + Quote(in) + " " + Quote(path) + " 2>&1; echo \"#rc=$?\"");
  EXPECT_NE(said.find("Unable to finish export file! (the sample data exceed the 4 GiB that a WAVE header can "
                      "describe)"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("#rc=2"), std::string::npos) << said;
  // Nothing beside the import: no export, no temporary.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) files += e.path() != in;
  EXPECT_EQ(files, 0);
}

// The largest whole number of 16-bit stereo frames a WAVE header describes is
// exported with the right size fields; one frame more is refused before
// anything is written.
TEST_F(Large, WaveExportAtItsSizeLimit) {
  const int64_t most = (int64_t{0xFFFFFFFF} - 36) / 4 * 4;
  const std::string in = dir_.file("most.wav");
  const std::string path = dir_.file("out.wav");
  SampleSpec out{};
  out.Typ = TYP_WAVE;
  out.Fmt = 0x07;
  out.Freq = 44100;
  ModParams none{};

  MakeSparse(in, WavHead(static_cast<uint32_t>(most + 4)), most + 4, false);
  ASSERT_EQ(GetInfo(in.c_str(), &spec_), RC_OK_IDENT);
  wb_.Attach(&spec_);
  int16_t rc = Convert(in.c_str(), &spec_, &none, path.c_str(), &out, nullptr);
  CleanUpExport(&spec_, path, rc);
  EXPECT_EQ(rc, RC_WRITE_FAILED);
  EXPECT_FALSE(std::filesystem::exists(path));

  MakeSparse(in, WavHead(static_cast<uint32_t>(most)), most, false);
  ASSERT_EQ(GetInfo(in.c_str(), &spec_), RC_OK_IDENT);
  wb_.Attach(&spec_);
  rc = Convert(in.c_str(), &spec_, &none, path.c_str(), &out, nullptr);
  CleanUpExport(&spec_, path, rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(SizeOf(path), 44 + most);
  EXPECT_EQ(LE32At(path, 4), static_cast<uint32_t>(most + 36));
  EXPECT_EQ(LE32At(path, 40), static_cast<uint32_t>(most));
  EXPECT_EQ(ByteAt(path, 44 + most - 1), static_cast<uint8_t>(kEnd >> 8));
}

// Deltapack data have no length to check before the pass: the export runs,
// and the header's Finish refuses what it cannot describe (5, with the
// reason). Written to /dev/null, so that it costs no disk.
TEST_F(Large, DeltapackExportBeyondTheHeaderFailsAtTheEnd) {
  using namespace DvsHeader;
  // 1.1 G stereo frames of two code bytes each: 4.4 GB of 16-bit stereo.
  const int64_t dataLen = int64_t{0x44000000} * 2;
  Bytes head(Size, 0);
  SetText(head, Magic, "DVSM");
  SetBE16(head, HeadLength, Size);
  SetBE16(head, Rate, 44100);
  Set8(head, Packing, Deltapack);
  Set8(head, SampleMode, Stereo16);
  SetBE32(head, BlockLength, 0x10000);
  const std::string in = dir_.file("big.dvs");
  const int fd = ::open(in.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(Size + dataLen)), 0);
  ::close(fd);
  ASSERT_EQ(GetInfo(in.c_str(), &spec_), RC_OK_IDENT);
  ASSERT_TRUE(spec_.Fmt & FMT_DELTA);
  wb_.Attach(&spec_);

  for (int16_t typ : {TYP_WAVE, TYP_SND}) {
    SCOPED_TRACE(typ);
    SampleSpec out{};
    out.Typ = typ;
    out.Fmt = 0x0F;
    out.Freq = 44100;
    ModParams none{};
    Blocks = 0;
    const int16_t rc = Convert(in.c_str(), &spec_, &none, "/dev/null", &out, Count);
    CleanUpExport(&spec_, "/dev/null", rc);
    EXPECT_EQ(rc, RC_WRITE_FAILED);
    EXPECT_GT(Blocks, 0);
    EXPECT_STREQ(RefusalReason(), typ == TYP_WAVE ? "the sample data exceed the 4 GiB that a WAVE header can describe"
                                                  : "the sample data exceed the 4 GiB that an SND header can describe");
  }
}

}  // namespace

}  // namespace large_files_test
