#include "front/safeout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Creates the temporary file; its descriptor, or -1 with errno set.
int CreateTemp(const std::string& dir, const std::string& name, TempNaming naming, std::string* temp) {
  if (naming == TempNaming::Hidden) {
    std::string tmpl = dir + "/." + name + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd >= 0) *temp = buf.data();
    return fd;
  }
  for (int n = 1; n < 100000; ++n) {
    char numbered[16];
    std::snprintf(numbered, sizeof numbered, "$SNR.%03d", n);
    const std::string path = dir + "/" + numbered;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *temp = path;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}
}  // namespace

std::string PrepareOutput(const std::string& in, const std::string& out, SafeOutput* so, TempNaming naming) {
  *so = SafeOutput{};
  so->target = out;
  struct stat lst;
  if (::lstat(out.c_str(), &lst) == 0) {
    so->existed = true;
    if (S_ISLNK(lst.st_mode)) {
      // Replace what the link points to and keep the link.
      char resolved[PATH_MAX];
      if (!::realpath(out.c_str(), resolved)) return "cannot resolve the link: " + std::string(std::strerror(errno));
      so->target = resolved;
    }
    struct stat st;
    if (::stat(so->target.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    struct stat ist;
    if (::stat(in.c_str(), &ist) == 0 && ist.st_dev == st.st_dev && ist.st_ino == st.st_ino)
      so->sameAsInput = true;
  }
  const int fd = CreateTemp(DirOf(so->target), BaseOf(so->target), naming, &so->temp);
  if (fd < 0) return std::strerror(errno);
  mode_t mode;
  struct stat st;
  if (so->existed && ::stat(so->target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
  return "";
}

std::string CommitOutput(SafeOutput* so) {
  // The rename must not make the target point at data that is not on the
  // disk yet: a failed sync stops the replacement.
  const int fd = ::open(so->temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  if (::fsync(fd) != 0) {
    const std::string err = std::strerror(errno);
    ::close(fd);
    return err;
  }
  ::close(fd);
  if (::rename(so->temp.c_str(), so->target.c_str()) != 0) return std::strerror(errno);
  so->temp.clear();
  SyncDir(DirOf(so->target));
  return "";
}

void DiscardOutput(SafeOutput* so) {
  if (!so->temp.empty()) {
    ::unlink(so->temp.c_str());
    so->temp.clear();
  }
}
