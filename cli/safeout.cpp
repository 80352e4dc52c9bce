// Temporary export file and atomic replacement.
#include "cli/safeout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cli {

namespace {
std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // A bare name such as "a.wav" gives ".", and "/a.wav" gives "/", where the cut before the slash
  // would leave an empty string.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Flushes the directory entry, so that the rename itself survives a crash. Errors are ignored,
// since the target is already replaced by then.
void SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}
}  // namespace

std::string PrepareOutput(const std::string& in, const std::string& out, SafeOutput* so) {
  *so = SafeOutput{};
  so->target = out;
  struct stat lst;
  // lstat sees the link itself, so a dangling one reaches realpath and is reported instead of
  // passing for a new file.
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
    // Device and inode match even when the two paths are spelled differently or are hard links to
    // one file.
    if (::stat(in.c_str(), &ist) == 0 && ist.st_dev == st.st_dev && ist.st_ino == st.st_ino)
      so->sameAsInput = true;
  }
  // The same directory means the same file system, which rename requires: "/x/a.wav" gets
  // "/x/.a.wav.XXXXXX".
  std::string tmpl = DirOf(so->target) + "/." + BaseOf(so->target) + ".XXXXXX";
  // mkstemp writes the final name over the X's, so it needs a writable, terminated copy.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return std::strerror(errno);
  so->temp = name.data();
  // The replacement keeps the mode of the file it replaces; a new file gets
  // the usual mode under the umask.
  mode_t mode;
  struct stat st;
  if (so->existed && ::stat(so->target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, hence the immediate restore; 022 gives mode 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
  return "";
}

std::string CommitOutput(SafeOutput* so) {
  // The data must be on disk before the rename, or a crash could leave the target name on an
  // incomplete file.
  int fd = ::open(so->temp.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) {
    // The message is taken before close and unlink can change errno.
    std::string err = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    DiscardOutput(so);
    return err;
  }
  ::close(fd);
  if (::rename(so->temp.c_str(), so->target.c_str()) != 0) {
    std::string err = std::strerror(errno);
    DiscardOutput(so);
    return err;
  }
  // With the name cleared, a later DiscardOutput does nothing.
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

}  // namespace cli
