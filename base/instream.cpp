#include "base/instream.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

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

ssize_t ReadAt(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<InStream*>(cookie);
  if (!s->started && size > kFirstRead) size = kFirstRead;
  s->started = true;
  for (;;) {
    const ssize_t n = ::pread(s->fd, buf, size, s->pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0 && size > 0 && s->pos < s->startSize) {
      Shrank = true;
      errno = EIO;
      return -1;
    }
    s->pos += n;
    return n;
  }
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
