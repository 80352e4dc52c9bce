// The converter's export stream that writes on a thread of its own: the same
// file and positions as a plain stdio stream, and every failure reported.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "cli/writebehind.h"
#include "tests/support/testutil.h"

namespace writebehind_test {

using namespace testutil;

namespace {

// Applies one random script of writes and seeks, the kind the export
// handlers issue (headers, blocks of any size, single bytes, seeks back to
// patch a header, seeks past the end), and records every position ftello
// reports on the way.
std::vector<int64_t> RunScript(FILE* f, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int64_t> positions;
  std::vector<char> data(400000);
  for (auto& c : data) c = static_cast<char>(rng());
  const int steps = 20 + static_cast<int>(rng() % 60);
  for (int i = 0; i < steps; ++i) {
    switch (rng() % 8) {
      case 0:
        std::fputc(static_cast<int>(rng() & 0xFF), f);
        break;
      case 1:
        fseeko(f, static_cast<off_t>(rng() % 4096), SEEK_SET);
        break;
      case 2:
        fseeko(f, 0, SEEK_END);
        break;
      case 3:
        fseeko(f, static_cast<off_t>(rng() % 1000), SEEK_END);  // leaves a hole once written
        break;
      case 4:
        fseeko(f, -static_cast<off_t>(rng() % 100), SEEK_CUR);
        break;
      default: {
        // Mostly block-sized writes, sometimes larger than the stream's chunks.
        const size_t sizes[] = {1, 54, 4096, 32768, 131072, 131073, 300000};
        const size_t n = sizes[rng() % 7];
        EXPECT_EQ(std::fwrite(data.data() + rng() % (data.size() - n), 1, n, f), n);
      }
    }
    positions.push_back(ftello(f));
  }
  return positions;
}

}  // namespace

TEST(WriteBehindTest, GivesTheSameFileAndPositionsAsAPlainStream) {
  TempDir dir;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const std::string plainPath = dir.file("plain"), behindPath = dir.file("behind");
    FILE* plain = std::fopen(plainPath.c_str(), "wb");
    FILE* behind = cli::OpenWriteBehind(behindPath.c_str());
    ASSERT_TRUE(plain && behind);
    EXPECT_EQ(RunScript(behind, seed), RunScript(plain, seed));
    EXPECT_EQ(std::fclose(plain), 0);
    EXPECT_EQ(std::fclose(behind), 0);
    EXPECT_EQ(ReadFile(behindPath), ReadFile(plainPath));
  }
}

// The threads of this process now.
size_t ThreadsNow() {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory();
  return n;
}

TEST(WriteBehindTest, AShortExportIsWrittenWithoutAThreadALongOneWithOne) {
  if (!std::filesystem::exists("/proc/self/task")) GTEST_SKIP() << "no /proc";
  // A runtime that keeps a thread of its own (ThreadSanitizer's) starts it
  // with the first thread of the process: not to be counted below.
  std::thread([] {}).join();
  TempDir dir;
  std::vector<char> data(3 * 131072 + 77);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  struct Row {
    size_t bytes;
    size_t threads;  // started for the export
  } rows[] = {{0, 0}, {12, 0}, {60000, 0}, {131072, 0}, {131073, 0}, {2 * 131072 + 1, 1}, {data.size(), 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bytes);
    const std::string path = dir.file("out");
    const size_t before = ThreadsNow();
    FILE* f = cli::OpenWriteBehind(path.c_str());
    ASSERT_TRUE(f);
    // A header, the data, the header patched at the end, as the handlers do.
    Bytes want(data.begin(), data.begin() + static_cast<ptrdiff_t>(r.bytes));
    ASSERT_EQ(std::fwrite(data.data(), 1, r.bytes, f), r.bytes);
    if (r.bytes >= 12) {
      ASSERT_EQ(fseeko(f, 4, SEEK_SET), 0);
      ASSERT_EQ(std::fwrite("SIZE", 1, 4, f), 4u);
      std::copy_n("SIZE", 4, want.begin() + 4);
    }
    EXPECT_EQ(ThreadsNow(), before + r.threads);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(ReadFile(path), want);
  }
}

TEST(WriteBehindTest, OpeningEmptiesAnExistingFileAndRefusesAMissingFolder) {
  TempDir dir;
  const std::string path = dir.file("out");
  WriteFile(path, Bytes(5000, 0xAA));
  FILE* f = cli::OpenWriteBehind(path.c_str());
  ASSERT_TRUE(f);
  EXPECT_EQ(std::fwrite("abc", 1, 3, f), 3u);
  EXPECT_EQ(std::fclose(f), 0);
  EXPECT_EQ(ReadFile(path), (Bytes{'a', 'b', 'c'}));

  errno = 0;
  EXPECT_EQ(cli::OpenWriteBehind(dir.file("no/such/folder").c_str()), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(WriteBehindTest, AFullDeviceFailsTheWritesAfterItAndTheClose) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  FILE* f = cli::OpenWriteBehind("/dev/full");
  ASSERT_TRUE(f);
  std::vector<char> block(32768, 1);
  // The writes are queued, so the failure shows a few blocks later at the
  // latest, and from then on every write fails.
  bool failed = false;
  for (int i = 0; i < 64 && !failed; ++i) failed = std::fwrite(block.data(), 1, block.size(), f) != block.size();
  EXPECT_TRUE(failed);
  EXPECT_EQ(std::fwrite(block.data(), 1, 10, f), 0u);
  errno = 0;
  EXPECT_NE(std::fclose(f), 0);
  EXPECT_EQ(errno, ENOSPC);
}

TEST(WriteBehindTest, AFileSizeLimitIsAFailedCloseNotTheEndOfTheProcess) {
  // In a child: the limit must not reach it as SIGXFSZ, whatever the
  // disposition, since the writes happen on the stream's own thread.
  TempDir dir;
  const std::string path = dir.file("out");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    struct rlimit lim {
      100000, 100000
    };
    ::setrlimit(RLIMIT_FSIZE, &lim);
    FILE* f = cli::OpenWriteBehind(path.c_str());
    if (!f) ::_exit(10);
    std::vector<char> block(150000, 2);
    std::fwrite(block.data(), 1, block.size(), f);  // queued: may still succeed here
    errno = 0;
    const int closed = std::fclose(f);
    ::_exit(closed != 0 && errno == EFBIG ? 0 : 11);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace writebehind_test
