// Spooling standard input, streaming an export to standard output.
#include "cli/pipes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cli {

namespace {
bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    errno = 0;
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies standard input to fd; "" or why it failed.
std::string Spool(int fd, const std::string& dir) {
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string("cannot read standard input: ") + std::strerror(errno);
    if (n == 0) return "";
    if (!WriteAll(fd, block.data(), static_cast<size_t>(n)))
      return "cannot spool standard input in " + dir + ": " + std::strerror(errno ? errno : EIO);
  }
}
}  // namespace

std::string SpoolDir() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return dir && *dir ? dir : "/tmp";
}

std::string SpoolStdin(std::string* why) {
  const std::string dir = SpoolDir();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A name only for the moment of its creation: nothing is left behind
    // even by a killed process.
    std::string name = dir + "/.sampleconv-stdin-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
      *why = "cannot spool standard input in " + dir + ": " + std::strerror(errno);
      return "";
    }
    ::unlink(buf.data());
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // A file-size limit ends the spool with EFBIG, said as such, rather than
  // the process by SIGXFSZ.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &old);
  const std::string failed = Spool(fd, dir);
  ::sigaction(SIGXFSZ, &old, nullptr);
  if (!failed.empty()) {
    ::close(fd);
    *why = failed;
    return "";
  }
  return path;
}

std::string StreamOut(int fd) {
  // A reader that went away is a failed export, said as such, not a silent
  // end of the process.
  struct sigaction ignore {
  }, old{};
  // With SIGPIPE ignored, write fails with EPIPE and the loop can report it. Errors break out
  // instead of returning, so the old handler is put back.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &old);
  std::vector<char> block(1 << 17);
  std::string why;
  for (off_t at = 0;;) {
    // Reads by explicit offset, so the descriptor's own position neither matters nor moves.
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    if (!WriteAll(STDOUT_FILENO, block.data(), static_cast<size_t>(n))) {
      why = std::strerror(errno ? errno : EIO);
      break;
    }
    at += n;
  }
  ::sigaction(SIGPIPE, &old, nullptr);
  return why;
}

// Compares device numbers, not names, so a link to /dev/null counts too; a path that does not
// exist gives false.
bool IsNullDevice(const std::string& path) {
  struct stat st, null;
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 &&
         st.st_rdev == null.st_rdev;
}

}  // namespace cli
