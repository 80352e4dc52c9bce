// An import stream's large reads split between the caller and a helper
// thread give the bytes and failures one read of the block would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "base/instream.h"
#include "tests/support/testutil.h"

namespace split_reads {
using namespace testutil;

constexpr int64_t kKi = 1024;
// The stream reads 4 KiB first, then blocks of 128 KiB, which are split from
// the second on; one starts here, split into halves at X.
constexpr int64_t P = 4 * kKi + 2 * 128 * kKi;
constexpr int64_t X = P + 64 * kKi;
constexpr int64_t kFileSize = 1024 * kKi;

// What the reads of the file meet: off (-1) unless set.
struct Faults {
  std::string path;
  int64_t failFrom = -1;    // a read that starts here fails (EIO),
  int laterErrno = EIO;     //   and one that starts later fails with this
  int64_t shrinkPast = -1;  // a read that reaches past here first cuts the file
  int64_t shrinkTo = -1;    //   to this length
  bool interrupt = false;   // every read is interrupted (EINTR) once
  int64_t shortAt = -1;     // a read that starts here gives 1000 bytes only
};
Faults Plan;
std::atomic<int> Halves{0};  // reads of a split half seen

ssize_t FaultyPread(int fd, void* buf, size_t size, off_t at) {
  static thread_local bool passNext = false;
  if (Plan.interrupt && (passNext = !passNext)) {
    errno = EINTR;
    return -1;
  }
  if (at >= static_cast<off_t>(128 * kKi) && size == static_cast<size_t>(64 * kKi)) ++Halves;
  if (Plan.failFrom >= 0 && at >= Plan.failFrom) {
    errno = at == Plan.failFrom ? EIO : Plan.laterErrno;
    return -1;
  }
  if (at == Plan.shortAt) size = 1000;
  if (Plan.shrinkPast >= 0 && at + static_cast<off_t>(size) > Plan.shrinkPast) {
    if (::truncate(Plan.path.c_str(), Plan.shrinkTo) != 0) return -1;
  }
  return ::pread(fd, buf, size, at);
}

uint8_t ByteAt(int64_t i) { return static_cast<uint8_t>(i ^ (i >> 8) ^ ((i >> 16) * 7)); }

struct Read {
  std::vector<uint8_t> bytes;
  bool failed = false;
  int err = 0;
  bool shrank = false;
};

// Reads the file in the 128 KiB blocks of an import pass, to the end or the
// first failure.
Read ReadWhole(const std::string& path) {
  Read r;
  ClearImportFault();
  FILE* f = OpenInStream(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!f) return r;
  std::vector<uint8_t> block(128 * kKi);
  for (;;) {
    errno = 0;
    const size_t n = std::fread(block.data(), 1, block.size(), f);
    r.bytes.insert(r.bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < block.size()) break;
  }
  r.err = errno;
  r.failed = std::ferror(f) != 0;
  r.shrank = ImportShrank();
  std::fclose(f);
  return r;
}

class InStreamSplit : public ::testing::Test {
 protected:
  void TearDown() override {
    UseImportPread(nullptr);
    UseSplitReads(SplitReads::AsTheCpusAllow);
    ClearImportFault();
    Plan = Faults{};
  }
  TempDir dir_;
};

TEST_F(InStreamSplit, SplitReadsGiveWhatOneReadOfTheBlockGives) {
  struct Case {
    const char* name;
    int64_t length;
    Faults faults;
    int64_t got, gotUnsplit;  // bytes delivered before the end or failure
    int err;                  // errno of the failure, 0: the end
    bool shrank;
  };
  const Case cases[] = {
      {"whole file", kFileSize, {}, kFileSize, kFileSize, 0, false},
      {"ends inside the second half", X + 1000, {}, X + 1000, X + 1000, 0, false},
      {"ends at the halves' border", X, {}, X, X, 0, false},
      {"ends inside the first half", P + 1000, {}, P + 1000, P + 1000, 0, false},
      {"shrinks inside the second half", kFileSize, {"", -1, EIO, X, X + 1000}, X + 1000, X + 1000, EIO, true},
      {"shrinks to the halves' border", kFileSize, {"", -1, EIO, X, X}, X, X, EIO, true},
      // A failure in the second half alone ends the read after the first
      // half; the next read meets it.
      {"second half fails", kFileSize, {"", X}, X, P + 128 * kKi, EIO, false},
      // The first half's errno, as the one read's.
      {"both halves fail", kFileSize, {"", P, ENODATA}, P, P, EIO, false},
      {"every read interrupted once", kFileSize, {"", -1, EIO, -1, -1, true}, kFileSize, kFileSize, 0, false},
      // A short first half is all a read gives, though the second half was
      // read too; the next read goes on from there.
      {"first half short", kFileSize, {"", -1, EIO, -1, -1, false, P}, kFileSize, kFileSize, 0, false},
  };
  std::vector<uint8_t> content(kFileSize);
  for (int64_t i = 0; i < kFileSize; ++i) content[static_cast<size_t>(i)] = ByteAt(i);
  UseImportPread(FaultyPread);
  for (const Case& c : cases) {
    for (const SplitReads use : {SplitReads::Always, SplitReads::Never}) {
      const bool split = use == SplitReads::Always;
      SCOPED_TRACE(std::string(c.name) + (split ? ", split" : ", not split"));
      const std::string path = dir_.file("in.raw");
      WriteFile(path, Bytes(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(c.length)));
      Plan = c.faults;
      Plan.path = path;
      UseSplitReads(use);
      Halves = 0;
      const Read r = ReadWhole(path);
      Plan = Faults{};
      const int64_t want = split ? c.got : c.gotUnsplit;
      ASSERT_EQ(static_cast<int64_t>(r.bytes.size()), want);
      EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), content.begin()));
      EXPECT_EQ(r.failed, c.err != 0);
      if (c.err != 0) {
        EXPECT_EQ(r.err, c.err);
      }
      EXPECT_EQ(r.shrank, c.shrank);
      // The first block is never split, the one at P always is.
      if (split && want > P) {
        EXPECT_GT(Halves.load(), 0);
      } else if (!split) {
        EXPECT_EQ(Halves.load(), 0);
      }
    }
  }
}
}  // namespace split_reads
