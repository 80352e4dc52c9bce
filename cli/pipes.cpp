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
// A named spool (no O_TMPFILE) is removed when the process ends normally.
std::string NamedSpool;
// Moves data in blocks between the standard streams and temporary files. SpoolStdin reads to the
// end of input before it returns a path, and StreamOut sends a finished file onward; both rely on
// WriteAll to complete short writes. Errors come back as text, and only a spool that has a name
// needs the removal at exit.
void RemoveNamedSpool() {
  if (!NamedSpool.empty()) ::unlink(NamedSpool.c_str());
}

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, or the loop might never end.
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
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
  std::string path;
  if (fd >= 0) {
    // The file has no name, so it lives only as long as the descriptor, which is left open on
    // purpose.
    path = "/proc/self/fd/" + std::to_string(fd);
  } else {
    std::string name = dir + "/.sampleconv-stdin-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    // Fills in the X characters in place, hence the writable, null-terminated copy.
    fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
      *why = "cannot spool standard input in " + dir + ": " + std::strerror(errno);
      return "";
    }
    path = NamedSpool = buf.data();
    std::atexit(RemoveNamedSpool);
  }
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::string("cannot read standard input: ") + std::strerror(errno);
      return "";
    }
    if (n == 0) break;
    if (!WriteAll(fd, block.data(), static_cast<size_t>(n))) {
      *why = "cannot spool standard input in " + dir + ": " + std::strerror(errno ? errno : EIO);
      return "";
    }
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
