#include "base/instream.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "base/cpu.h"
#include "base/futex.h"
#include "base/threads.h"

namespace {
constexpr size_t kBlock = 1 << 17;
// The first read of a stream and after every seek, which drops what stdio
// had read: identification tries one header after the other from the start
// of the file, each wanting a few bytes, and a chunk walk reads a chunk head
// here and there.
constexpr size_t kFirstRead = 4 << 10;

struct InStream {
  int fd = -1;
  off_t pos = 0;
  off_t startSize = 0;  // the length the reader may count on
  FILE* file = nullptr;
  bool started = false;            // past the first read since a seek
  std::unique_ptr<char[]> buffer;  // the stream's, kept for the next one
};

std::atomic<int> FaultErrno{0};
std::atomic<bool> Shrank{false};

// The open streams, so that InStreamFd finds their descriptors.
std::mutex OpenLock;
std::vector<InStream*> Open;
// The buffer of the last stream closed, whose pages the next stream (the
// pass after identification, the next file of a batch) reuses. Never
// freed: a stream may close during the process's exit.
char* Spare = nullptr;

std::atomic<SplitReads> Split{SplitReads::AsTheCpusAllow};
thread_local bool ReadsAhead = false;
std::atomic<PreadFn> Pread{nullptr};

ssize_t PreadAll(int fd, char* buf, size_t size, off_t at) {
  const PreadFn pread = Pread.load(std::memory_order_relaxed);
  for (;;) {
    const ssize_t n = pread ? pread(fd, buf, size, at) : ::pread(fd, buf, size, at);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Most of a large block's reading is the kernel's copy from the page cache,
// which two threads do in half the time: the second half of such a read goes
// to a thread of its own while the caller reads the first.
constexpr size_t kSplitRead = 64 << 10;
// The reader of a read-ahead pass, its caller and the export's writer each
// want a processor, the helper a fourth: B9b gained 22 % on four CPUs, 29 %
// on five (on two, a 24-bit copy took 26 % longer).
constexpr int kSplitCpus = 4;
// How long each side looks for the other before it sleeps: the two halves
// take about as long, and the next block is asked for within one block's
// work where the reading is the slower side.
constexpr std::chrono::microseconds kHelperLook{50};
constexpr std::chrono::microseconds kCallerLook{50};

// The thread that reads second halves: started with the first split read
// and kept for the life of the process, asleep between reads. One read at a
// time: a stream that finds it taken reads on its own.
class Helper {
 public:
  // False in a child forked from the process that made the helper: the
  // thread stayed behind.
  bool Here() const { return ::getpid() == owner_; }

  bool Claim() {
    bool free = false;
    if (!busy_.compare_exchange_strong(free, true)) return false;
    if (running_) return true;
    // A thread that could not be had once is not asked for again: a start
    // that then succeeded would leave its thread behind, unused.
    if (!failed_) {
      try {
        StartSignalFreeThread([this] { Serve(); }).detach();
        running_ = true;
      } catch (...) {
        failed_ = true;
      }
    }
    if (!running_) busy_.store(false);
    return running_;
  }

  // The request is written before the count that publishes it.
  void Ask(int fd, char* buf, size_t size, off_t at) {
    fd_ = fd;
    buf_ = buf;
    size_ = size;
    at_ = at;
    asked_.store(asked_.load(std::memory_order_relaxed) + 1);
    if (helperSleeps_.load()) FutexWakeUp(asked_, 1);
  }

  // Whether the helper took the read asked for last; if not, it never will,
  // and the caller reads it itself: a helper asleep takes longer to wake
  // than the caller takes for the read.
  bool Took() {
    const uint32_t asked = asked_.load(std::memory_order_relaxed);
    uint32_t before = asked - 1;
    return !taken_.compare_exchange_strong(before, asked);
  }

  // What the read the helper took gave, and its errno.
  ssize_t Await(int* err) {
    const uint32_t want = asked_.load(std::memory_order_relaxed);
    FutexAwait(done_, want, kCallerLook, callerSleeps_);
    *err = err_;
    return got_;
  }

  void Release() { busy_.store(false); }

 private:
  [[noreturn]] void Serve() {
    for (uint32_t seen = 0;;) {
      FutexAwaitChange(asked_, seen, kHelperLook, helperSleeps_);
      seen = asked_.load();
      uint32_t before = seen - 1;
      if (!taken_.compare_exchange_strong(before, seen)) continue;
      errno = 0;
      got_ = PreadAll(fd_, buf_, size_, at_);
      err_ = errno;
      done_.store(seen);
      if (callerSleeps_.load()) FutexWakeUp(done_, 1);
    }
  }

  const pid_t owner_ = ::getpid();
  bool running_ = false;  // both the claimer's only
  bool failed_ = false;
  std::atomic<bool> busy_{false};
  // The request, the caller's until asked_ counts it, then the helper's if
  // it takes it first (taken_ counts it).
  int fd_ = -1;
  char* buf_ = nullptr;
  size_t size_ = 0;
  off_t at_ = 0;
  // The result, the helper's until done_ counts it.
  ssize_t got_ = 0;
  int err_ = 0;
  // Sequentially consistent, so that a sleeper's flag and the other side's
  // count are never both missed.
  std::atomic<uint32_t> asked_{0};
  std::atomic<uint32_t> taken_{0};
  std::atomic<uint32_t> done_{0};
  std::atomic<bool> helperSleeps_{false};
  std::atomic<bool> callerSleeps_{false};
};

// Never destroyed: its thread sleeps on it until the process ends. nullptr
// where no read is split.
Helper* TheHelper() {
  static const bool spare = UsableCpus() >= kSplitCpus;
  const SplitReads use = Split.load(std::memory_order_relaxed);
  if (use == SplitReads::Never || (use == SplitReads::AsTheCpusAllow && !(spare && ReadsAhead))) return nullptr;
  static std::atomic<Helper*> helper{nullptr};
  Helper* h = helper.load();
  if (h && h->Here()) return h;
  Helper* made = new (std::nothrow) Helper;
  if (!made) return nullptr;
  if (helper.compare_exchange_strong(h, made)) return made;
  delete made;
  return h;
}

// A read split in two gives what one read would, or a shorter one that ends
// where the first half ended short or the second failed: the next read
// meets the end or the failure itself.
ssize_t ReadSplit(const InStream& s, char* buf, size_t size) {
  // Only past a stream's first block: a file of one block starts no thread.
  Helper* const helper = size >= kSplitRead && s.pos >= static_cast<off_t>(kBlock) ? TheHelper() : nullptr;
  if (!helper || !helper->Claim()) return PreadAll(s.fd, buf, size, s.pos);
  const size_t half = (size / 2) & ~size_t{4095};
  helper->Ask(s.fd, buf + half, size - half, s.pos + static_cast<off_t>(half));
  const ssize_t first = PreadAll(s.fd, buf, half, s.pos);
  const int firstErr = errno;
  int secondErr = 0;
  ssize_t second = 0;
  if (helper->Took()) {
    second = helper->Await(&secondErr);
  } else if (first >= 0 && static_cast<size_t>(first) == half) {
    second = PreadAll(s.fd, buf + half, size - half, s.pos + static_cast<off_t>(half));
  }
  helper->Release();
  errno = firstErr;
  if (first < 0 || static_cast<size_t>(first) < half) return first;
  return second > 0 ? first + second : first;
}

ssize_t ReadAt(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<InStream*>(cookie);
  if (!s->started && size > kFirstRead) size = kFirstRead;
  s->started = true;
  const ssize_t n = ReadSplit(*s, buf, size);
  if (n < 0) return -1;
  if (n == 0 && size > 0 && s->pos < s->startSize) {
    Shrank = true;
    errno = EIO;
    return -1;
  }
  s->pos += n;
  return n;
}

int SeekTo(void* cookie, off64_t* at, int whence) {
  auto* s = static_cast<InStream*>(cookie);
  off_t base = 0;
  if (whence == SEEK_CUR) {
    base = s->pos;
  } else if (whence == SEEK_END) {
    struct stat st;
    if (::fstat(s->fd, &st) != 0) return -1;
    base = st.st_size;
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  if ((*at < 0 && base + *at < 0) || (*at > 0 && base > INT64_MAX - *at)) {
    errno = EINVAL;
    return -1;
  }
  // ftell asks too (SEEK_CUR, 0), which moves nothing.
  if (whence != SEEK_CUR || *at != 0) s->started = false;
  s->pos = base + *at;
  *at = s->pos;
  return 0;
}

int CloseIn(void* cookie) {
  auto* s = static_cast<InStream*>(cookie);
  {
    std::lock_guard<std::mutex> lock(OpenLock);
    for (auto it = Open.begin(); it != Open.end(); ++it)
      if (*it == s) {
        Open.erase(it);
        break;
      }
    if (!Spare) Spare = s->buffer.release();
  }
  const int rc = ::close(s->fd);
  delete s;
  return rc;
}
}  // namespace

void UseSplitReads(SplitReads use) { Split = use; }
void SplitReadsOnThisThread() { ReadsAhead = true; }
void UseImportPread(PreadFn pread) { Pread = pread; }

FILE* OpenInStream(int fd, int64_t length) {
  struct stat st;
  if (fd < 0) return nullptr;
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return nullptr;
  }
  auto* s = new (std::nothrow) InStream;
  if (!s) {
    ::close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  s->fd = fd;
  {
    std::lock_guard<std::mutex> lock(OpenLock);
    s->buffer.reset(Spare);
    Spare = nullptr;
  }
  if (!s->buffer) s->buffer.reset(new (std::nothrow) char[kBlock]);
  s->startSize = !S_ISREG(st.st_mode) ? 0 : length >= 0 ? static_cast<off_t>(length) : st.st_size;
  cookie_io_functions_t io{ReadAt, nullptr, SeekTo, CloseIn};
  FILE* file = ::fopencookie(s, "rb", io);
  if (!file) {
    const int e = errno;
    ::close(fd);
    delete s;
    errno = e;
    return nullptr;
  }
  s->file = file;
  // Blocks as large as the passes read; stdio would take 8 KiB at a time.
  if (s->buffer) std::setvbuf(file, s->buffer.get(), _IOFBF, kBlock);
  try {
    std::lock_guard<std::mutex> lock(OpenLock);
    Open.push_back(s);
  } catch (...) {
    // Without the entry nobody could look at the file behind the stream.
    std::fclose(file);
    errno = ENOMEM;
    return nullptr;
  }
  return file;
}

int InStreamFd(FILE* file) {
  {
    std::lock_guard<std::mutex> lock(OpenLock);
    for (const InStream* s : Open)
      if (s->file == file) return s->fd;
  }
  return ::fileno(file);
}

int SeekImport(FILE* file, int64_t at, int whence) {
  if (::fseeko(file, static_cast<off_t>(at), whence) == 0) return 0;
  int expected = 0;
  FaultErrno.compare_exchange_strong(expected, errno ? errno : EIO);
  return -1;
}

bool ImportFailed(FILE* file) { return std::ferror(file) || FaultErrno != 0; }
int ImportFaultErrno() { return FaultErrno; }
bool ImportShrank() { return Shrank; }

void ClearImportFault() {
  FaultErrno = 0;
  Shrank = false;
}

int64_t TellImport(FILE* file) {
  const int64_t at = ::ftello(file);
  if (at < 0) {
    int expected = 0;
    FaultErrno.compare_exchange_strong(expected, errno ? errno : EIO);
  }
  return at;
}
