// What a folder holds after a case of the safe-output tables, checked the
// same way for both front ends.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/testutil.h"

namespace testutil {

// One name in the folder afterwards and what it must be.
struct Want {
  std::string name;
  std::string what;  // "export", "in" (the import's bytes), "old" (as the case made it), "fifo",
                     // "dir", "->target" (a symlink to target), or "other" (the other program's)
  int mode = -1;     // permission bits, where they are checked
  int uid = -1;
  nlink_t links = 0;  // where checked
};

// Expects dir to hold exactly the names of after, each as it says; the bytes
// of a regular file are those contents gives for its word.
inline void ExpectFolderHolds(const std::string& dir, const std::vector<Want>& after,
                              const std::function<const Bytes&(const std::string& what)>& contents) {
  std::vector<std::string> names, wanted;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  for (const Want& w : after) wanted.push_back(w.name);
  std::sort(names.begin(), names.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(names, wanted) << "the folder afterwards";
  for (const Want& w : after) {
    SCOPED_TRACE(w.name);
    const std::string p = dir + "/" + w.name;
    struct stat st;
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    if (w.what[0] == '-') {
      ASSERT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_EQ(std::filesystem::read_symlink(p).string(), w.what.substr(2));
      continue;
    }
    if (w.what == "fifo" || w.what == "dir") {
      EXPECT_TRUE(w.what == "fifo" ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
      continue;
    }
    ASSERT_TRUE(S_ISREG(st.st_mode));
    const Bytes got = ReadFile(p);
    EXPECT_TRUE(got == contents(w.what)) << got.size() << " bytes, not " << w.what;
    if (w.mode >= 0) {
      EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(w.mode));
    }
    if (w.uid >= 0) {
      EXPECT_EQ(st.st_uid, static_cast<uid_t>(w.uid));
    }
    if (w.links) {
      EXPECT_EQ(st.st_nlink, w.links);
    }
  }
}

// fs.protected_symlinks=1 while it lives, as most systems have it, and the
// old value again afterwards, whatever the case came to. on(): in force.
// Test programs that run side by side take turns, by a lock, so that none
// restores the value while another's case still needs it.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    lock_ = ::open("/tmp/.sample-protected-symlinks.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ >= 0) (void)::flock(lock_, LOCK_EX);
    old_ = Read();
    on_ = old_ == "1" || (!old_.empty() && Write("1") && Read() == "1");
  }
  ~ProtectedSymlinks() {
    if (!old_.empty() && old_ != "1") Write(old_);
    if (lock_ >= 0) ::close(lock_);
  }
  ProtectedSymlinks(const ProtectedSymlinks&) = delete;
  ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;
  bool on() const { return on_; }

 private:
  static constexpr const char* kPath = "/proc/sys/fs/protected_symlinks";
  static std::string Read() {
    std::ifstream f(kPath);
    std::string v;
    f >> v;
    return v;
  }
  static bool Write(const std::string& v) {
    std::ofstream f(kPath);
    f << v << '\n';
    f.close();
    return !f.fail();
  }
  int lock_ = -1;
  std::string old_;
  bool on_ = false;
};

}  // namespace testutil
