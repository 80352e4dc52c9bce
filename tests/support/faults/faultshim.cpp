// Faults on demand, by interposing the C library's calls: preloaded into a
// child (LD_PRELOAD) or linked into a test program. Disarmed unless these
// variables are set, read at every call:
//   FAULT_READ_FILE, FAULT_READ_AT  an fread or pread on that file at or
//                                   beyond byte FAULT_READ_AT fails with EIO,
//                                   as a failing disk does (and every one
//                                   after it)
//   FAULT_EINTR                     every fread, read and pread of a regular
//                                   file is interrupted by a signal (EINTR)
//                                   once before it is let through
//   FAULT_SEEK_AT                   the call of fseeko or fseek with that
//                                   number (from 1) fails with EIO
//   FAULT_WRITE_AFTER               fwrite and pwrite to regular files fail
//                                   with ENOSPC once that many bytes went
//   FAULT_FSYNC                     fsync and fdatasync fail with EIO ("dir":
//                                   only on a folder, as the sync of a
//                                   folder after a rename may)
//   FAULT_UNLINK                    unlinkat fails with EIO, removing nothing
//   FAULT_NO_TMPFILE                open or openat with O_TMPFILE fails with
//                                   EOPNOTSUPP, as on a file system without it
//   FAULT_PAUSE_FILE                the first write to a regular file (for each
//                                   value and process) creates that file,
//                                   holding the process's pid, unless it
//                                   exists, and waits until it is removed, so
//                                   that a test acts in the middle of a pass
//   FAULT_PAUSE_READ_FILE,          as FAULT_PAUSE_FILE, at the first read
//   FAULT_PAUSE_READ_AT             (fread or pread) of a regular file at or
//                                   beyond byte FAULT_PAUSE_READ_AT (0 unset)
//   FAULT_IO_GATE                   a FIFO: every fread, pread and fwrite on a regular
//                                   file in the FIFO's folder first blocks in a
//                                   read of the FIFO, as a call on a stalled
//                                   network share does, for as long as a writer
//                                   holds it open without writing (none: no
//                                   wait); "GATE.blocked" is made just before
//                                   the first wait. Closing the writer releases
//                                   every call.
//   FAULT_STAT_EIO                  fstatat on a path, and fstat on a file
//                                   whose path, holds this text fail with
//                                   EIO, as on a failing disk or share;
//   FAULT_STAT_SKIP                 after as many such calls that succeed
// Built with 64-bit file offsets, as the project is: pread, pwrite, fseeko,
// openat, fstatat and fstat here are the pread64, pwrite64, fseeko64,
// openat64, fstatat64 and fstat64 that its
// code calls.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// glibc's flag behind ferror().
#define STREAM_ERR_SEEN 0x20

namespace {
template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

std::atomic<long long> Written{0};

int ReadFails(int fd, long long offset) {
  const char* file = std::getenv("FAULT_READ_FILE");
  const char* at = std::getenv("FAULT_READ_AT");
  if (!file || !at || fd < 0) return 0;
  struct stat want, got;
  if (stat(file, &want) != 0 || fstat(fd, &got) != 0) return 0;
  if (want.st_dev != got.st_dev || want.st_ino != got.st_ino) return 0;
  return offset >= std::atoll(at);
}

int ReadFails(FILE* stream) {
  const int fd = fileno(stream);
  return fd >= 0 && ReadFails(fd, ftello(stream));
}

// FAULT_EINTR: whether this read of fd is the interrupted one; the next one
// of the same thread goes through.
int Interrupted(int fd) {
  static thread_local bool passNext = false;
  if (!std::getenv("FAULT_EINTR")) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  passNext = !passNext;
  return passNext;
}

std::atomic<long> Seeks{0};
int SeekFails() {
  const char* at = std::getenv("FAULT_SEEK_AT");
  return at && ++Seeks == std::atol(at);
}

// Once for each value of FAULT_PAUSE_FILE and of FAULT_PAUSE_READ_FILE.
std::mutex PauseMutex;
std::string PausedFor, PausedReadFor;

void PauseOnce(const char* variable = "FAULT_PAUSE_FILE", std::string* pausedFor = &PausedFor) {
  const char* file = std::getenv(variable);
  if (!file) return;
  {
    std::lock_guard<std::mutex> lock(PauseMutex);
    if (*pausedFor == file) return;
    *pausedFor = file;
  }
  // The file appears whole, holding the pid of the process that waits: made
  // under a name of its own, then linked, which never replaces.
  const std::string own = std::string(file) + ".new" + std::to_string(::getpid());
  const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string pid = std::to_string(::getpid()) + "\n";
  const bool written = ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
  ::close(fd);
  const bool made = written && ::link(own.c_str(), file) == 0;
  ::unlink(own.c_str());
  if (!made) return;
  struct stat st;
  for (int i = 0; i < 60000 && ::stat(file, &st) == 0; ++i) ::usleep(1000);
}

void PauseReading(int fd, long long offset) {
  if (!std::getenv("FAULT_PAUSE_READ_FILE") || fd < 0) return;
  const char* at = std::getenv("FAULT_PAUSE_READ_AT");
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (at && offset < std::atoll(at))) return;
  PauseOnce("FAULT_PAUSE_READ_FILE", &PausedReadFor);
}

void WaitAtGate(int fd) {
  const char* gate = std::getenv("FAULT_IO_GATE");
  if (!gate || fd < 0) return;
  const int saved = errno;
  struct stat st;
  char dir[PATH_MAX], link[64], path[PATH_MAX];
  std::string folder = gate;
  folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = fd >= 0 ? readlink(link, path, sizeof path - 1) : -1;
  if (n > 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && realpath(folder.empty() ? "." : folder.c_str(), dir)) {
    path[n] = '\0';
    const size_t len = std::strlen(dir);
    // A file of the folder itself, by name or nameless ("/dir/#123 (deleted)").
    if (std::strncmp(path, dir, len) == 0 && path[len] == '/' && !std::strchr(path + len + 1, '/')) {
      const int g = open(gate, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (g >= 0) {
        fcntl(g, F_SETFL, fcntl(g, F_GETFL) & ~O_NONBLOCK);
        const int mark = open((std::string(gate) + ".blocked").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (mark >= 0) close(mark);
        char c;
        while (read(g, &c, 1) < 0 && errno == EINTR) {
        }
        close(g);
      }
    }
  }
  errno = saved;
}

std::atomic<long long> StatsMatched{0};

bool StatFails(const char* path) {
  const char* text = std::getenv("FAULT_STAT_EIO");
  if (!text || !path || !std::strstr(path, text)) return false;
  const char* skip = std::getenv("FAULT_STAT_SKIP");
  return StatsMatched.fetch_add(1) >= (skip ? std::atoll(skip) : 0);
}

bool FdStatFails(int fd) {
  if (!std::getenv("FAULT_STAT_EIO")) return false;
  char link[64], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return StatFails(path);
}

bool SyncFails(int fd) {
  const char* how = std::getenv("FAULT_FSYNC");
  if (!how) return false;
  struct stat st;
  return std::strcmp(how, "dir") != 0 || (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode));
}

int WriteFails(int fd, size_t bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  PauseOnce();
  const char* after = std::getenv("FAULT_WRITE_AFTER");
  if (!after) return 0;
  const auto n = static_cast<long long>(bytes);
  return Written.fetch_add(n) + n > std::atoll(after);
}

// The mode argument of open and openat, there only with these flags.
mode_t ModeArgument(int flags, va_list ap) {
  return (flags & (O_CREAT | __O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
}

// FAULT_NO_TMPFILE: whether an open with these flags fails (errno set).
bool TmpfileRefused(int flags) {
  if ((flags & __O_TMPFILE) != __O_TMPFILE || !std::getenv("FAULT_NO_TMPFILE")) return false;
  errno = EOPNOTSUPP;
  return true;
}
}  // namespace

extern "C" {

size_t fread(void* buf, size_t size, size_t count, FILE* stream) {
  static size_t (*real)(void*, size_t, size_t, FILE*);
  if (!real) real = Next<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
  WaitAtGate(fileno(stream));
  if (std::getenv("FAULT_PAUSE_READ_FILE")) PauseReading(fileno(stream), ftello(stream));
  if (Interrupted(fileno(stream))) {
    stream->_flags |= STREAM_ERR_SEEN;
    errno = EINTR;
    return 0;
  }
  if (ReadFails(stream)) {
    stream->_flags |= STREAM_ERR_SEEN;
    errno = EIO;
    return 0;
  }
  return real(buf, size, count, stream);
}

size_t fwrite(const void* buf, size_t size, size_t count, FILE* stream) {
  static size_t (*real)(const void*, size_t, size_t, FILE*);
  if (!real) real = Next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  WaitAtGate(fileno(stream));
  if (WriteFails(fileno(stream), size * count)) {
    stream->_flags |= STREAM_ERR_SEEN;
    errno = ENOSPC;
    return 0;
  }
  return real(buf, size, count, stream);
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  static ssize_t (*real)(int, void*, size_t, off_t);
  if (!real) real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  WaitAtGate(fd);
  PauseReading(fd, offset);
  if (Interrupted(fd)) {
    errno = EINTR;
    return -1;
  }
  if (ReadFails(fd, offset)) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, count, offset);
}

ssize_t read(int fd, void* buf, size_t count) {
  static ssize_t (*real)(int, void*, size_t);
  if (!real) real = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (Interrupted(fd)) {
    errno = EINTR;
    return -1;
  }
  return real(fd, buf, count);
}

int fseeko(FILE* stream, off_t offset, int whence) {
  static int (*real)(FILE*, off_t, int);
  if (!real) real = Next<int (*)(FILE*, off_t, int)>("fseeko64");
  if (SeekFails()) {
    errno = EIO;
    return -1;
  }
  return real(stream, offset, whence);
}

int fseek(FILE* stream, long offset, int whence) {
  static int (*real)(FILE*, long, int);
  if (!real) real = Next<int (*)(FILE*, long, int)>("fseek");
  if (SeekFails()) {
    errno = EIO;
    return -1;
  }
  return real(stream, offset, whence);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (!real) real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  if (WriteFails(fd, count)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, count, offset);
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = Next<int (*)(int)>("fsync");
  if (SyncFails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (!real) real = Next<int (*)(int)>("fdatasync");
  if (SyncFails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int unlinkat(int dirfd, const char* path, int flags) {
  static int (*real)(int, const char*, int);
  if (!real) real = Next<int (*)(int, const char*, int)>("unlinkat");
  if (std::getenv("FAULT_UNLINK")) {
    errno = EIO;
    return -1;
  }
  return real(dirfd, path, flags);
}

int open(const char* path, int flags, ...) {
  static int (*real)(const char*, int, ...);
  if (!real) real = Next<int (*)(const char*, int, ...)>("open64");
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArgument(flags, ap);
  va_end(ap);
  if (TmpfileRefused(flags)) return -1;
  return real(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  static int (*real)(int, const char*, int, ...);
  if (!real) real = Next<int (*)(int, const char*, int, ...)>("openat64");
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArgument(flags, ap);
  va_end(ap);
  if (TmpfileRefused(flags)) return -1;
  return real(dirfd, path, flags, mode);
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  static int (*real)(int, const char*, struct stat*, int);
  if (!real) real = Next<int (*)(int, const char*, struct stat*, int)>("fstatat64");
  if (StatFails(path)) {
    errno = EIO;
    return -1;
  }
  return real(dirfd, path, st, flags);
}

int fstat(int fd, struct stat* st) {
  static int (*real)(int, struct stat*);
  if (!real) real = Next<int (*)(int, struct stat*)>("fstat64");
  if (FdStatFails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, st);
}

}  // extern "C"
