#include "front/safeout.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/instream.h"
#include "base/refusal.h"
#include "base/sample.h"
#include "engine/engine.h"
#include "front/paths.h"

namespace {
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode)) return "is a character device, not a regular file";
  if (S_ISBLK(mode)) return "is a block device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

std::string Errno(int e) { return std::strerror(e); }

// A name for a temporary link: the first free of the numbered ones, or six
// random characters; its length never depends on the target's.
std::string TempName(TempNaming naming, int attempt) {
  char name[32];
  if (naming == TempNaming::Numbered) {
    std::snprintf(name, sizeof name, "$SNR.%03d", attempt + 1);
    return name;
  }
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char r[6] = {};
  if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
    const unsigned v = static_cast<unsigned>(getpid()) * 2654435761u + static_cast<unsigned>(attempt) * 40503u;
    for (size_t i = 0; i < sizeof r; ++i) r[i] = static_cast<unsigned char>(v >> (i * 5));
  }
  std::string s = ".sample-";
  for (unsigned char c : r) s += kChars[c % (sizeof kChars - 1)];
  return s;
}

// Links the nameless file fd into dir as name; never replaces.
int LinkTmpfile(int fd, int dirFd, const std::string& name) {
  // Without CAP_DAC_READ_SEARCH the descriptor's own entry in /proc does it;
  // once refused, the process is not asked again.
  static std::atomic<bool> emptyPathRefused{false};
  if (!emptyPathRefused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return -1;
    if (errno == ENOENT) emptyPathRefused.store(true, std::memory_order_relaxed);
  }
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc, dirFd, name.c_str(), AT_SYMLINK_FOLLOW);
}

// The first temporary name that take(name) takes: take answers a
// non-negative number for done, else -1 with errno, EEXIST asking for the
// next name. "" with errno set when none was taken.
template <typename Take>
std::string FreeName(TempNaming naming, Take take) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name = TempName(naming, attempt);
    if (take(name) >= 0) return name;
    if (errno != EEXIST) return "";
  }
  errno = EEXIST;
  return "";
}

// Gives the prepared output's nameless file a temporary name beside its
// target; the name, or "" with errno set.
std::string LinkUnderFreeName(const SafeOutput* so) {
  return FreeName(so->naming, [so](const std::string& name) { return LinkTmpfile(so->fd, so->dirFd, name); });
}

// The owner, group and mode of the file the export replaces, as far as the
// process may set them. A set-id bit stays only with the owner or group it
// was given for.
void TakeOverAttributes(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  struct stat now;
  mode_t mode = old.st_mode & 07777;
  if (::fstat(fd, &now) == 0) {
    if (now.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  } else {
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  ::fchmod(fd, mode);
}

// Whether the folder lets this process take away a name it holds: in a
// sticky folder only the file's owner, the folder's owner or a privileged
// process may.
bool MayReplaceIn(const struct stat& dir, const struct stat& file) {
  if (!(dir.st_mode & S_ISVTX)) return true;
  const uid_t me = ::geteuid();
  return me == 0 || me == file.st_uid || me == dir.st_uid;
}

// ExportTargetRefusal, and what it found: *target the name the export will
// take (a link resolved), *exists whether a file is there, *st its status;
// with pathFd, *pathFd a descriptor (O_PATH) of the file that is there.
// The kernel resolves a link, as it would for any program opening OUT, so
// that its rules on following links (protected_symlinks) hold here too; what
// it found is then named by the descriptor, not by the link.
std::string CheckTarget(const std::string& out, std::string* target, struct stat* st, bool* exists,
                        int* pathFd = nullptr) {
  *target = out;
  *exists = false;
  if (pathFd) *pathFd = -1;
  // The name itself first: a name that is not there is looked up once,
  // which on a file system that keeps no record of missing names (tmpfs)
  // takes the folder's lock.
  int fd = ::open(out.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? "" : Errno(errno);
  std::string why;
  int statted = ::fstat(fd, st);
  const bool isLink = statted == 0 && S_ISLNK(st->st_mode);
  if (isLink) {
    ::close(fd);
    fd = ::open(out.c_str(), O_PATH | O_CLOEXEC);
    // A link the kernel will not follow for this user, or one that names
    // nothing: what cp refuses too.
    if (fd < 0) return "cannot follow the link: " + Errno(errno);
    statted = ::fstat(fd, st);
  }
  if (statted != 0) {
    why = Errno(errno);
  } else if (!S_ISREG(st->st_mode)) {
    why = KindOf(st->st_mode);
  } else if (isLink) {
    // The export replaces what the link names; the link stays.
    char proc[64], resolved[PATH_MAX];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(proc, resolved, sizeof resolved - 1);
    if (n <= 0 || resolved[0] != '/') {
      why = "cannot follow the link: " + Errno(n < 0 ? errno : ENOENT);
    } else {
      *target = std::string(resolved, static_cast<size_t>(n));
    }
  }
  if (!why.empty()) {
    ::close(fd);
    return why;
  }
  *exists = true;
  if (pathFd)
    *pathFd = fd;
  else
    ::close(fd);
  return "";
}

// Extended attributes the new file does not take over: a file capability,
// which the kernel drops from a file that is written to as well.
bool Skipped(const char* name) { return std::strcmp(name, "security.capability") == 0; }

// Gives the new file fd the extended attributes of the old one (which carry
// its POSIX ACLs, system.posix_acl_*, and its security label, security.*),
// as an editor that replaces by rename does; "" or why not. The old file is
// read through its descriptor's entry in /proc, which an O_PATH descriptor
// allows and which names that very file.
std::string TakeOverXattrs(int oldFd, int fd) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", oldFd);
  std::vector<char> names;
  for (;;) {
    const ssize_t n = ::listxattr(proc, nullptr, 0);
    if (n < 0) return errno == ENOTSUP ? "" : "cannot read its extended attributes: " + Errno(errno);
    if (n == 0) return "";
    names.resize(static_cast<size_t>(n));
    const ssize_t got = ::listxattr(proc, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return "cannot read its extended attributes: " + Errno(errno);
  }
  std::vector<char> value, has;
  for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (!*name || Skipped(name)) continue;
    ssize_t n;
    for (;;) {
      n = ::getxattr(proc, name, nullptr, 0);
      if (n >= 0) {
        value.resize(static_cast<size_t>(n));
        n = ::getxattr(proc, name, value.data(), value.size());
      }
      if (n >= 0 || errno != ERANGE) break;
    }
    if (n < 0 && errno == ENODATA) continue;  // removed meanwhile
    if (n < 0) return std::string("cannot read its extended attribute ") + name + ": " + Errno(errno);
    value.resize(static_cast<size_t>(n));
    // What the new file was given already (a security label by the policy)
    // needs no leave to set.
    has.resize(value.size() + 1);
    const ssize_t h = ::fgetxattr(fd, name, has.data(), has.size());
    if (h == n && std::equal(value.begin(), value.end(), has.begin())) continue;
    if (::fsetxattr(fd, name, value.data(), value.size(), 0) != 0)
      return std::string("cannot give the new file its extended attribute ") + name + ": " + Errno(errno);
  }
  return "";
}

void CloseFds(SafeOutput* so) {
  if (so->fd >= 0) ::close(so->fd);
  if (so->dirFd >= 0) ::close(so->dirFd);
  so->fd = so->dirFd = -1;
}
// The end of a commit whose export has its name: Done, or DoneWithError
// with the reason for what failed after the export took its place.
Commit Settle(SafeOutput* so, const std::string& after, std::string* reason) {
  so->committed = true;
  CloseFds(so);
  if (after.empty()) return Commit::Done;
  *reason = after + "; the export itself is in place";
  return Commit::DoneWithError;
}

// Copies the complete export into the target's own file, which keeps its
// other names, owner and mode. Not atomic: the export gets a name of its own
// first, so that a complete copy survives a failure or a crash halfway.
Commit CommitInPlace(SafeOutput* so, const std::string& base, std::string* reason) {
  auto fail = [&](int e) {
    *reason = Errno(e);
    so->kept = so->temp;
    so->temp.clear();
    CloseFds(so);
    return Commit::Failed;
  };
  if (so->temp.empty()) {
    const std::string name = LinkUnderFreeName(so);
    if (!name.empty()) so->temp = FolderOf(so->target) + "/" + name;
    if (so->temp.empty() || ::fsync(so->dirFd) != 0) {
      *reason = Errno(errno);
      DiscardOutput(so);
      return Commit::Failed;
    }
  }
  const int out = ::openat(so->dirFd, base.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (out < 0) return fail(errno);
  struct stat st;
  if (::fstat(out, &st) != 0) {
    const int e = errno;
    ::close(out);
    return fail(e);
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != so->dev || st.st_ino != so->ino) {
    ::close(out);
    return fail(ESTALE);
  }
  char buf[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(so->fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(out);
      return fail(e);
    }
    if (n == 0) break;
    so->targetDamaged = true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(out, buf + done, static_cast<size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        const int e = w < 0 ? errno : EIO;
        ::close(out);
        return fail(e);
      }
      done += w;
    }
    at += n;
  }
  if (::ftruncate(out, at) != 0 || ::fsync(out) != 0) {
    const int e = errno;
    ::close(out);
    return fail(e);
  }
  if (::close(out) != 0) return fail(errno);
  so->targetDamaged = false;
  // The export is in place now; what fails after this is said, not undone.
  std::string after;
  if (::unlinkat(so->dirFd, NamePart(so->temp).c_str(), 0) != 0)
    after = "could not remove the complete copy " + so->temp + ": " + Errno(errno);
  so->temp.clear();
  if (::fsync(so->dirFd) != 0 && after.empty()) after = "could not sync the folder: " + Errno(errno);
  return Settle(so, after, reason);
}
}  // namespace

namespace {
// Opens path by name as an import: regular files only. Returns the
// descriptor, or -1 with *refusal set.
int OpenImportFd(const char* path, std::string* refusal, int64_t* length = nullptr) {
  // Non-blocking, so that a FIFO without a writer is refused instead of
  // waited for; regular files ignore the flag, which is cleared all the same.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *refusal = Errno(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *refusal = Errno(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *refusal = KindOf(st.st_mode);
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK is the only status flag the open set.
  ::fcntl(fd, F_SETFL, 0);
  if (length) *length = st.st_size;
  return fd;
}
}  // namespace

FILE* OpenImport(void* ctx, const char* path) {
  auto* route = static_cast<ImportRoute*>(ctx);
  std::string refusal;
  // The engine takes the reason's errno after the open, so it must stay.
  const auto refused = [&]() -> FILE* {
    const int e = errno;
    if (route) {
      const std::lock_guard<std::mutex> lock(route->lock);
      route->refusal = refusal;
    }
    errno = e;
    return nullptr;
  };
  int fd = -1;
  int64_t length = -1;
  if (route) {
    const std::lock_guard<std::mutex> lock(route->lock);
    ImportRoute::Held& held = route->held;
    if (held.holding && path && held.path == path) {
      // The file the first pass opened, whatever the name names now; a
      // refusal of that open stays the answer.
      if (!held.opened) {
        held.opened = true;
        held.fd = OpenImportFd(path, &held.refusal, &held.length);
        if (held.fd < 0) held.err = errno;
      }
      if (held.fd < 0) {
        refusal = held.refusal;
        errno = held.err;
      } else {
        fd = ::fcntl(held.fd, F_DUPFD_CLOEXEC, 0);
        length = held.length;
        if (fd < 0) refusal = Errno(errno);
      }
      if (fd < 0) {
        const int e = errno;
        route->refusal = refusal;
        errno = e;
        return nullptr;
      }
    }
  }
  if (fd < 0) {
    fd = OpenImportFd(path, &refusal);
    if (fd < 0) return refused();
  }
  FILE* file = OpenInStream(fd, length);
  if (!file) {
    refusal = Errno(errno);
    return refused();
  }
  if (route) {
    const std::lock_guard<std::mutex> lock(route->lock);
    route->refusal.clear();
  }
  return file;
}

void HoldImport(ImportRoute* route, const std::string& path) {
  ReleaseImport(route);
  const std::lock_guard<std::mutex> lock(route->lock);
  route->held.path = path;
  route->held.holding = true;
}

void ReleaseImport(ImportRoute* route) {
  const std::lock_guard<std::mutex> lock(route->lock);
  if (route->held.fd >= 0) ::close(route->held.fd);
  route->held = ImportRoute::Held{};
}

ImportRoute::~ImportRoute() { ReleaseImport(this); }

std::string FailureReason(int16_t rc, const ImportRoute& route) {
  // What a header cannot describe (a rate, a size) is said by the export check.
  // A file no type reads is named where identification knew what it is.
  if (rc == RC_UNSUPPORTED || rc == RC_UNKNOWN_TYPE || rc == RC_WRONG_FREQ || (rc == RC_WRITE_FAILED && *RefusalReason()))
    return RefusalReason();
  if (rc == RC_NO_IMPORT) {
    const std::lock_guard<std::mutex> lock(route.lock);
    if (!route.refusal.empty()) return route.refusal;
  }
  if (rc == RC_NO_IMPORT && ImportShrank()) return "the import became shorter while it was read";
  if (rc == RC_NO_IMPORT || rc == RC_NO_EXPORT || rc == RC_WRITE_FAILED) {
    const int e = PassErrno();
    return e ? Errno(e) : "";
  }
  return "";
}

SafeOutput::~SafeOutput() { DiscardOutput(this); }

std::string ExportTargetRefusal(const std::string& out) {
  std::string target;
  struct stat st {};
  bool exists = false;
  return CheckTarget(out, &target, &st, &exists);
}

std::string PrepareOutput(const std::string& in, const std::string& out, bool replace, bool durable, SafeOutput* so,
                          TempNaming naming, bool seenAbsent) {
  DiscardOutput(so);
  so->target = out;
  so->existed = so->sameAsInput = so->committed = false;
  so->otherNames = 0;
  so->replace = replace;
  so->durable = durable;
  so->naming = naming;
  so->temp.clear();
  so->kept.clear();
  so->inPlace = so->targetDamaged = false;
  so->dev = 0;
  so->ino = 0;

  struct stat st {};
  int oldFd = -1;  // the existing target, while it is prepared
  if (!seenAbsent) {
    const std::string refusal = CheckTarget(out, &so->target, &st, &so->existed, &oldFd);
    if (!refusal.empty()) return refusal;
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } oldClosed{oldFd};
  if (so->existed) {
    so->otherNames = static_cast<int>(st.st_nlink) - 1;
    struct stat ist;
    if (::stat(in.c_str(), &ist) == 0 && ist.st_dev == st.st_dev && ist.st_ino == st.st_ino) so->sameAsInput = true;
  }

  const std::string dir = FolderOf(so->target);
  so->dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (so->dirFd < 0) return Errno(errno);
  struct stat dst;
  if (::fstat(so->dirFd, &dst) != 0) return Errno(errno);
  if (so->existed) {
    // The folder the commit works in must hold the very file that was found.
    struct stat there;
    const bool seen = ::fstatat(so->dirFd, NamePart(so->target).c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (!seen && errno != ENOENT) return Errno(errno);
    if (!seen || there.st_dev != st.st_dev || there.st_ino != st.st_ino)
      return "was replaced while it was checked: " + Errno(ESTALE);
  }
  // Everything the commit needs is checked now rather than after the whole
  // conversion. The complete export is always written beside its target
  // first, so the folder must take a new file.
  if (::faccessat(so->dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return "cannot create a file in " + dir + ": " + Errno(errno);
  if (so->existed && replace) {
    so->dev = st.st_dev;
    so->ino = st.st_ino;
    // A rename would detach the target from its other names, or the folder
    // does not let its name be taken: then the complete export is copied into
    // the target in place.
    const bool renames = MayReplaceIn(dst, st);
    if (so->otherNames == 0 && renames) {
      so->inPlace = false;
    } else if (::faccessat(so->dirFd, NamePart(so->target).c_str(), W_OK, AT_EACCESS) == 0) {
      so->inPlace = true;
    } else if (!renames) {
      return "the folder " + dir + " is sticky and the file belongs to another user: " + Errno(EPERM);
    } else {
      return "has " + std::to_string(so->otherNames) + " other name" + (so->otherNames == 1 ? "" : "s") +
             " (hard links), which a new file would not replace, and cannot be written in place: " + Errno(EACCES);
    }
  }

  so->fd = ::openat(so->dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (so->fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
    return "cannot create a file in " + dir + ": " + Errno(errno);
  if (so->fd < 0) {
    // No nameless files here: an exclusive name that follows no link.
    const std::string name = FreeName(naming, [so](const std::string& n) {
      so->fd = ::openat(so->dirFd, n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      return so->fd;
    });
    if (name.empty()) return "cannot create a file in " + dir + ": " + Errno(errno);
    so->temp = dir + "/" + name;
  }
  // A copy in place leaves the target its own attributes; the copy beside it
  // stays the user's.
  if (so->existed && !so->inPlace) {
    TakeOverAttributes(so->fd, st);
    // Only a replacement gets them: without leave to replace, nothing is.
    const std::string why = replace ? TakeOverXattrs(oldFd, so->fd) : "";
    if (!why.empty()) {
      DiscardOutput(so);
      return why;
    }
  }
  return "";
}

int DupExport(const SafeOutput* so, const char* path) {
  if (!so || so->fd < 0 || !path || so->target != path) {
    errno = EBADF;
    return -1;
  }
  return ::fcntl(so->fd, F_DUPFD_CLOEXEC, 0);
}

FILE* OpenExport(void* so, const char* path) {
  const int fd = DupExport(static_cast<const SafeOutput*>(so), path);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "wb");
  if (!file) ::close(fd);
  return file;
}

Commit CommitOutput(SafeOutput* so, std::string* reason) {
  reason->clear();
  if (so->fd < 0) {
    *reason = Errno(EBADF);
    return Commit::Failed;
  }
  const std::string base = NamePart(so->target);
  // A new nameless file that needs no sync is linked in at once: the link
  // never replaces, and it looks the name up only once. A name there now,
  // or any other failure, takes the way below.
  if (so->temp.empty() && !so->existed && !so->durable && LinkTmpfile(so->fd, so->dirFd, base) == 0)
    return Settle(so, "", reason);
  struct stat now;
  const bool occupied = ::fstatat(so->dirFd, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (!occupied && errno != ENOENT) {
    // Not knowing what is there, nothing may be put in its place.
    *reason = Errno(errno);
    DiscardOutput(so);
    return Commit::Failed;
  }
  if (occupied && !so->replace) return Commit::Exists;
  // The data reaches the disk before any name points at it; a failed sync
  // stops the commit.
  const bool sync = so->durable || so->existed || occupied;
  if (sync && ::fsync(so->fd) != 0) {
    *reason = Errno(errno);
    DiscardOutput(so);
    return Commit::Failed;
  }

  if (so->inPlace && occupied && now.st_dev == so->dev && now.st_ino == so->ino) return CommitInPlace(so, base, reason);

  const std::string dir = FolderOf(so->target);
  std::string from = NamePart(so->temp);  // the name the rename takes away, if any
  bool linked = false;
  if (so->temp.empty() && (!so->replace || !occupied)) {
    if (LinkTmpfile(so->fd, so->dirFd, base) == 0) {
      linked = true;
    } else if (errno == EEXIST && !so->replace) {
      return Commit::Exists;
    } else if (errno != EEXIST) {
      *reason = Errno(errno);
      DiscardOutput(so);
      return Commit::Failed;
    }
  }
  if (linked) {
    // Named: nothing more to do.
  } else if (so->temp.empty()) {
    // A link can never replace: the nameless file gets a name of its own
    // first, which the rename then takes over the target.
    from = LinkUnderFreeName(so);
    if (from.empty()) {
      *reason = Errno(errno);
      DiscardOutput(so);
      return Commit::Failed;
    }
    so->temp = dir + "/" + from;
  }
  if (!from.empty()) {
    // A named temporary is the folder's to see: whoever may write there could
    // have put another file or a link in its place. Only our own file moves.
    struct stat mine, there;
    const bool seen = ::fstat(so->fd, &mine) == 0 && ::fstatat(so->dirFd, from.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (!seen || mine.st_dev != there.st_dev || mine.st_ino != there.st_ino) {
      if (seen)
        *reason = "the temporary file " + so->temp + " was replaced by another file during the conversion";
      else if (errno == ENOENT)
        *reason = "the temporary file " + so->temp + " was removed during the conversion";
      else
        *reason = "cannot examine the temporary file " + so->temp + ", which is left as it is: " + Errno(errno);
      so->temp.clear();  // not ours any more: left alone
      DiscardOutput(so);
      return Commit::Failed;
    }
    const unsigned flags = so->replace ? 0u : RENAME_NOREPLACE;
    int rc = ::renameat2(so->dirFd, from.c_str(), so->dirFd, base.c_str(), flags);
    if (rc != 0 && flags && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the flag: a link never replaces either.
      rc = ::linkat(so->dirFd, from.c_str(), so->dirFd, base.c_str(), 0);
      if (rc == 0) ::unlinkat(so->dirFd, from.c_str(), 0);
    }
    if (rc != 0) {
      if (errno == EEXIST) return Commit::Exists;
      *reason = Errno(errno);
      // The complete export is kept under its temporary name.
      so->kept = so->temp;
      so->temp.clear();
      CloseFds(so);
      return Commit::Failed;
    }
    so->temp.clear();
  }
  std::string after;
  if (sync && ::fsync(so->dirFd) != 0) after = "could not sync the folder: " + Errno(errno);
  return Settle(so, after, reason);
}

void DiscardOutput(SafeOutput* so) {
  if (!so->temp.empty() && so->dirFd >= 0) ::unlinkat(so->dirFd, NamePart(so->temp).c_str(), 0);
  so->temp.clear();
  CloseFds(so);
}
