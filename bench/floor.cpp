// The floor of a conversion for bench/run: what any converter must do at
// least, with no work on the samples. Reads the whole import in blocks of
// 128 KiB and writes as many bytes as the export has, spread over the reading
// as a converter spreads them, optionally followed by fsync (the floor of an
// export that is committed durably). With --behind the writes go on a second
// thread as the reads go on: the floor of a converter that writes behind,
// which one process reading and writing in turn is not.
//
//   bench_floor IN OUT BYTES [--fsync] [--behind]
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "bench_floor: %s %s: %s\n", what, path, std::strerror(errno));
  return 2;
}

constexpr size_t kBlock = 128 * 1024;

// The bytes the reading side has made due, written on a thread of their own.
class Behind {
 public:
  explicit Behind(int fd) : fd_(fd), block_(kBlock), thread_([this] { Run(); }) {}
  void Due(long long bytes) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      due_ = bytes;
    }
    more_.notify_one();
  }
  // Waits for the writes; false if one failed.
  bool Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    more_.notify_one();
    thread_.join();
    return ok_;
  }

 private:
  void Run() {
    long long written = 0;
    for (;;) {
      long long due;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        more_.wait(lock, [&] { return due_ > written || done_; });
        if (due_ <= written) return;
        due = due_;
      }
      while (written < due) {
        const size_t len = static_cast<size_t>(due - written < static_cast<long long>(kBlock) ? due - written : kBlock);
        if (!WriteAll(fd_, block_.data(), len)) {
          ok_ = false;
          return;
        }
        written += static_cast<long long>(len);
      }
    }
  }
  const int fd_;
  std::vector<char> block_;
  std::mutex mutex_;
  std::condition_variable more_;
  long long due_ = 0;
  bool done_ = false;
  bool ok_ = true;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  bool sync = false, behind = false, bad = argc < 4;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fsync") == 0)
      sync = true;
    else if (std::strcmp(argv[i], "--behind") == 0)
      behind = true;
    else
      bad = true;
  }
  if (bad) {
    std::fprintf(stderr, "usage: bench_floor IN OUT BYTES [--fsync] [--behind]\n");
    return 1;
  }
  const char* in = argv[1];
  const char* out = argv[2];
  char* end = nullptr;
  const long long want = std::strtoll(argv[3], &end, 10);
  if (*argv[3] == '\0' || *end != '\0' || want < 0) {
    std::fprintf(stderr, "bench_floor: BYTES must be a whole number\n");
    return 1;
  }

  const int ifd = ::open(in, O_RDONLY | O_CLOEXEC);
  if (ifd < 0) return Fail("cannot open", in);
  const off_t insize = ::lseek(ifd, 0, SEEK_END);
  if (insize < 0 || ::lseek(ifd, 0, SEEK_SET) != 0) return Fail("cannot seek", in);
  const int ofd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (ofd < 0) return Fail("cannot create", out);

  std::vector<char> block(kBlock);
  Behind* writer = behind ? new Behind(ofd) : nullptr;
  long long readBytes = 0, written = 0;
  for (;;) {
    const ssize_t n = ::read(ifd, block.data(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail("cannot read", in);
    if (n == 0) break;
    readBytes += n;
    // The export's share of what was read so far.
    long long due = insize > 0
                        ? static_cast<long long>(static_cast<long double>(want) * static_cast<long double>(readBytes) /
                                                 static_cast<long double>(insize))
                        : want;
    if (due > want) due = want;
    if (writer) {
      writer->Due(due);
      continue;
    }
    while (written < due) {
      const size_t len = static_cast<size_t>(due - written < static_cast<long long>(kBlock) ? due - written : kBlock);
      if (!WriteAll(ofd, block.data(), len)) return Fail("cannot write", out);
      written += static_cast<long long>(len);
    }
  }
  if (writer) {
    writer->Due(want);
    const bool ok = writer->Finish();
    delete writer;
    if (!ok) return Fail("cannot write", out);
    written = want;
  }
  while (written < want) {
    const size_t len = static_cast<size_t>(want - written < static_cast<long long>(kBlock) ? want - written : kBlock);
    if (!WriteAll(ofd, block.data(), len)) return Fail("cannot write", out);
    written += static_cast<long long>(len);
  }
  if (sync && ::fsync(ofd) != 0) return Fail("cannot sync", out);
  if (::close(ofd) != 0) return Fail("cannot close", out);
  ::close(ifd);
  return 0;
}
