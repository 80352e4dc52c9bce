// The one route by which sampleconv reads its import and commits its export,
// run as a user (and an attacker) would: every kind of import and target,
// with the result and the state of every file in the folder afterwards; then
// the same route under injected faults (a preloaded shim), a memory limit and
// SIGKILL.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "tests/support/folderstate.h"
#include "tests/support/testutil.h"

namespace safeout_test {

using namespace testutil;

namespace {

constexpr uid_t kStranger = 1234;  // the owner of files that are not ours
constexpr uid_t kNobody = 65534;   // the user some cases run as

struct Result {
  int status;
  std::string output;
};

// The converters and the fault shim where every user can reach them: some
// rows run as another user, who may not reach a checkout in a private home.
struct Programs {
  TempDir dir{TempDir::kEveryone};
  std::string converter = CopyForEveryone(dir, SAMPLECONV_PATH);
  std::string preloadable = CopyForEveryone(dir, SAMPLECONV_PRELOADABLE_PATH);
  std::string shim = CopyForEveryone(dir, FAULTSHIM_PATH);
};
const Programs& Shared() {
  static const Programs programs;
  return programs;
}

// The fault shim preloaded into the converter (which a sanitizer's runtime
// would otherwise insist on coming first).
std::string Shim() {
  return "LD_PRELOAD=" + Quote(Shared().shim) +
         " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 ";
}

// The converter to run under env: the shipped one is linked whole, and only
// the build of it against the shared C library lets a preloaded shim in.
std::string Converter(const std::string& env) {
  return env.find("LD_PRELOAD=") == std::string::npos ? Shared().converter : Shared().preloadable;
}

Result Sh(const std::string& command) {
  std::string out = Capture(command + " 2>&1; echo \"#rc=$?\"");
  const size_t mark = out.rfind("#rc=");
  return {std::stoi(out.substr(mark + 4)), out.substr(0, mark)};
}

// What a file in the folder must be afterwards.
struct Case {
  const char* name;
  std::function<void(const std::string& dir)> setup;
  std::string in, out;  // names in the folder, or absolute paths
  std::string opts;     // before IN
  int status;
  const char* says;         // a part of the message, "" for none
  std::vector<Want> after;  // every name in the folder afterwards
  bool asNobody = false;
  // Run in the middle of the pass (the first write of the export).
  std::function<void(const std::string& dir)> during = nullptr;
  bool protectedLinks = false;                                  // with fs.protected_symlinks=1
  std::function<void(const std::string& dir)> check = nullptr;  // more to expect afterwards
  // >= 0: run during at the first read of the import at or beyond this byte
  // instead (0: as it is first read, for its identification).
  long duringReadAt = -1;
};

// Where the cases that cut the import short cut it, and where they do it.
constexpr long kCutTo = 44 + 131072;
constexpr long kCutAt = 44 + 3 * 131072;

const Bytes kOld = {'o', 'l', 'd'};

// Another sound, in a file only root may read.
const Bytes& Secret() {
  static const Bytes secret = MakeWav(2, 16, 22050, Pcm16LE(std::vector<int16_t>(40000, 3000)));
  return secret;
}
const Bytes kOther = {'o', 't', 'h', 'e', 'r'};

class SafeRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    // A few blocks, so that a read error can come at a later one.
    std::vector<int16_t> s(400000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 13);
    in_ = MakeWav(2, 16, 22050, Pcm16LE(s));
    WriteFile(ref_.file("in.wav"), in_);
    Result r = Sh(std::string(SAMPLECONV_PATH) + " convert -q -t wave -f 8 " + Quote(ref_.file("in.wav")) + " " +
                  Quote(ref_.file("want.wav")));
    ASSERT_EQ(r.status, 0) << r.output;
    export_ = ReadFile(ref_.file("want.wav"));
    ASSERT_NE(export_, in_);
    cut_.assign(in_.begin(), in_.begin() + kCutTo);
  }

  // The folder of one case: readable for every user.
  std::string Fresh(const std::string& name) {
    const std::string dir = root_.file(name);
    std::filesystem::create_directory(dir);
    ::chmod(root_.path().c_str(), 0755);
    ::chmod(dir.c_str(), 0777);
    WriteFile(dir + "/in.wav", in_);
    ::chmod((dir + "/in.wav").c_str(), 0644);
    return dir;
  }

  static std::string Path(const std::string& dir, const std::string& name) {
    return name.empty() || name[0] == '/' ? name : dir + "/" + name;
  }

  // env: variables for the converter (the shim's, say).
  Result Convert(const Case& c, const std::string& dir, const std::string& env = "") {
    std::string cmd = env + " ";
    if (c.asNobody)
      cmd += "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) + " --clear-groups ";
    cmd += Converter(c.during ? Shim() : env) + " convert -q -t wave -f 8 " + c.opts + " " + Quote(Path(dir, c.in)) + " " +
           Quote(Path(dir, c.out));
    if (!c.during) return Sh(cmd);
    // The shim holds the first write (or read) until the pause file goes; a
    // pass that ends without one ends the wait too.
    const std::string pause = root_.file("pause");
    cmd = Shim() +
          (c.duringReadAt < 0 ? "FAULT_PAUSE_FILE=" + Quote(pause)
                              : "FAULT_PAUSE_READ_FILE=" + Quote(pause) +
                                    " FAULT_PAUSE_READ_AT=" + std::to_string(c.duringReadAt)) +
          " " + cmd;
    int over[2];
    if (::pipe(over) != 0) return {-1, "no pipe"};
    bool paused = false;
    std::thread act([&] {
      paused = WaitForFile(pause, over[0]);
      if (paused) c.during(dir);
      std::filesystem::remove(pause);
    });
    Result r = Sh(cmd);
    ::close(over[1]);
    act.join();
    ::close(over[0]);
    EXPECT_TRUE(paused) << "the pass never reached its first write";
    return r;
  }

  void Check(const Case& c, const std::string& dir) {
    testutil::ExpectFolderHolds(dir, c.after, [this](const std::string& what) -> const Bytes& {
      return what == "export"   ? export_
             : what == "in"     ? in_
             : what == "cut"    ? cut_
             : what == "secret" ? Secret()
             : what == "old"    ? kOld
                                : kOther;
    });
  }

  void RunTable(const std::vector<Case>& cases, const std::string& env = "") {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::optional<ProtectedSymlinks> links;
      if (c.protectedLinks && !links.emplace().on()) {
        std::printf("skipped \"%s\": fs.protected_symlinks cannot be set\n", c.name);
        continue;
      }
      const std::string dir = Fresh(std::to_string(serial_++));
      if (c.asNobody && !OthersCanReach(dir + "/in.wav")) {
        std::printf("[ SKIPPED  ] %s: another user cannot reach %s, nor /tmp\n", c.name, dir.c_str());
        continue;
      }
      if (c.setup) c.setup(dir);
      const Result r = Convert(c, dir, env);
      EXPECT_EQ(r.status, c.status) << r.output;
      if (*c.says) {
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
      } else {
        EXPECT_EQ(r.output, "");
      }
      Check(c, dir);
      if (c.check) c.check(dir);
    }
  }

  TempDir ref_, root_{TempDir::kEveryone};
  Bytes in_, export_;
  Bytes cut_;  // in_ as the cases that cut it short leave it
  int serial_ = 0;
};

void Old(const std::string& path, mode_t mode = 0644, uid_t uid = 0) {
  WriteFile(path, kOld);
  ::chown(path.c_str(), uid, uid);
  ::chmod(path.c_str(), mode);
}

// A link of another user's in a sticky folder, which the kernel follows for
// nobody else under fs.protected_symlinks.
void StrangersLink(const std::string& dir, const char* to, const char* name = "link.wav") {
  ::chmod(dir.c_str(), 01777);
  ::symlink(to, (dir + "/" + name).c_str());
  ::lchown((dir + "/" + name).c_str(), kStranger, kStranger);
}

// The extended attributes of path, as getfattr shows them.
std::string Xattrs(const std::string& path) {
  return Capture("getfattr -h -d -m - --absolute-names " + Quote(path) + " 2>&1 | sed 1d");
}

// An old OUT with an ACL, a user attribute and a security label.
void Labelled(const std::string& path, mode_t mode = 0640, uid_t uid = 0) {
  Old(path, mode, uid);
  EXPECT_EQ(testutil::Run("setfacl -m u:" + std::to_string(kStranger) + ":rw " + Quote(path) +
                          " && setfattr -n user.note -v kept " + Quote(path) +
                          " && setfattr -n security.test -v label " + Quote(path)),
            0);
}

void ExpectLabelled(const std::string& path) {
  const std::string attrs = Xattrs(path);
  EXPECT_NE(attrs.find("user.note=\"kept\""), std::string::npos) << attrs;
  EXPECT_NE(attrs.find("security.test=\"label\""), std::string::npos) << attrs;
  const std::string acl = Capture("getfacl -cp " + Quote(path) + " 2>&1");
  EXPECT_NE(acl.find("user:" + std::to_string(kStranger) + ":rw-"), std::string::npos) << acl;
}

std::vector<Case> TheTable() {
  const std::string name250(246, 'n');
  return {
      {"a regular import to a new file",
       nullptr,
       "in.wav",
       "out.wav",
       "",
       0,
       "",
       {{"in.wav", "in"}, {"out.wav", "export", 0644}}},
      {"a FIFO without a writer is refused at once",
       [](const std::string& d) { ::mkfifo((d + "/pipe.wav").c_str(), 0644); },
       "pipe.wav",
       "out.wav",
       "",
       2,
       "Unable to open import file! (is a FIFO, not a regular file)",
       {{"in.wav", "in"}, {"pipe.wav", "fifo"}}},
      {"a device is refused",
       nullptr,
       "/dev/zero",
       "out.wav",
       "",
       2,
       "Unable to open import file! (is a character device, not a regular file)",
       {{"in.wav", "in"}}},
      {"a folder is refused",
       [](const std::string& d) { std::filesystem::create_directory(d + "/sub"); },
       "sub",
       "out.wav",
       "",
       2,
       "Unable to open import file! (is a directory)",
       {{"in.wav", "in"}, {"sub", "dir"}}},
      {"an import the user may not read",
       [](const std::string& d) { ::chmod((d + "/in.wav").c_str(), 0600); },
       "in.wav",
       "out.wav",
       "",
       2,
       "Unable to open import file! (Permission denied)",
       {{"in.wav", "in"}},
       true},
      {"an existing file without -y",
       [](const std::string& d) { Old(d + "/out.wav"); },
       "in.wav",
       "out.wav",
       "",
       1,
       "exists; give -y to replace it",
       {{"in.wav", "in"}, {"out.wav", "old"}}},
      {"an existing file with -y keeps its mode",
       [](const std::string& d) { Old(d + "/out.wav", 0640); },
       "in.wav",
       "out.wav",
       "-y",
       0,
       "",
       {{"in.wav", "in"}, {"out.wav", "export", 0640}}},
      {"the import by its own name", nullptr, "in.wav", "in.wav", "-y", 0, "", {{"in.wav", "export", 0644}}},
      {"the import through a symlink, which stays",
       [](const std::string& d) { ::symlink("in.wav", (d + "/link.wav").c_str()); },
       "in.wav",
       "link.wav",
       "-y",
       0,
       "",
       {{"in.wav", "export"}, {"link.wav", "->in.wav"}}},
      {"the import by another hard link: both names get it",
       [](const std::string& d) { ::link((d + "/in.wav").c_str(), (d + "/hard.wav").c_str()); },
       "in.wav",
       "hard.wav",
       "-y",
       0,
       "",
       {{"in.wav", "export", -1, -1, 2}, {"hard.wav", "export", -1, -1, 2}}},
      {"a hard-linked target is written in place and keeps its other name",
       [](const std::string& d) {
         Old(d + "/out.wav");
         ::link((d + "/out.wav").c_str(), (d + "/other.wav").c_str());
       },
       "in.wav",
       "out.wav",
       "-y",
       0,
       "",
       {{"in.wav", "in"}, {"out.wav", "export", -1, -1, 2}, {"other.wav", "export", -1, -1, 2}}},
      {"a symlink to a root-only file planted at every name the old temporary had",
       [](const std::string& d) {
         Old(d + "/victim", 0600);
         for (const char* n : {"$SNR.001", ".out.wav.XXXXXX", ".sample-XXXXXX"})
           ::symlink("victim", (d + "/" + n).c_str());
       },
       "in.wav",
       "out.wav",
       "",
       0,
       "",
       {{"in.wav", "in"},
        {"out.wav", "export"},
        {"victim", "old", 0600},
        {"$SNR.001", "->victim"},
        {".out.wav.XXXXXX", "->victim"},
        {".sample-XXXXXX", "->victim"}}},
      {"a file that appears during the pass is not replaced without -y",
       nullptr,
       "in.wav",
       "out.wav",
       "",
       1,
       "exists; give -y to replace it",
       {{"in.wav", "in"}, {"out.wav", "other"}},
       false,
       [](const std::string& d) { WriteFile(d + "/out.wav", kOther); }},
      {"a file that appears during the pass is replaced with -y",
       nullptr,
       "in.wav",
       "out.wav",
       "-y",
       0,
       "",
       {{"in.wav", "in"}, {"out.wav", "export"}},
       false,
       [](const std::string& d) { WriteFile(d + "/out.wav", kOther); }},
      {"root replacing another user's setuid file keeps its owner and the bit",
       [](const std::string& d) { Old(d + "/out.wav", 04750, kStranger); },
       "in.wav",
       "out.wav",
       "-y",
       0,
       "",
       {{"in.wav", "in"}, {"out.wav", "export", 04750, static_cast<int>(kStranger)}}},
      {"a user replacing another user's setuid file gets it without the bit",
       [](const std::string& d) { Old(d + "/out.wav", 04666, kStranger); },
       "in.wav",
       "out.wav",
       "-y",
       0,
       "",
       {{"in.wav", "in"}, {"out.wav", "export", 0666, static_cast<int>(kNobody)}},
       true},
      {"a 250-byte name",
       nullptr,
       "in.wav",
       name250 + ".wav",
       "",
       0,
       "",
       {{"in.wav", "in"}, {name250 + ".wav", "export"}}},
      {"a writable file in a folder the user may not write is refused before the pass",
       [](const std::string& d) {
         Old(d + "/out.wav", 0666, kNobody);
         ::chmod(d.c_str(), 0755);
       },
       "in.wav",
       "out.wav",
       "-y",
       2,
       "Unable to open export file!! (cannot create a file in",
       {{"in.wav", "in"}, {"out.wav", "old", 0666}},
       true},
      {"a writable file of another user in a sticky folder is written in place",
       [](const std::string& d) {
         Old(d + "/out.wav", 0666, kStranger);
         ::chmod(d.c_str(), 01777);
       },
       "in.wav",
       "out.wav",
       "-y",
       0,
       "",
       {{"in.wav", "in"}, {"out.wav", "export", 0666, static_cast<int>(kStranger)}},
       true},
      {"a read-only file of another user in a sticky folder is refused before the pass",
       [](const std::string& d) {
         Old(d + "/out.wav", 0644, kStranger);
         ::chmod(d.c_str(), 01777);
       },
       "in.wav",
       "out.wav",
       "-y",
       2,
       "is sticky and the file belongs to another user",
       {{"in.wav", "in"}, {"out.wav", "old", 0644, static_cast<int>(kStranger)}},
       true},
      {"another user's link in a sticky folder is not followed by root, as cp refuses",
       [](const std::string& d) {
         Old(d + "/victim");
         StrangersLink(d, "victim");
       },
       "in.wav",
       "link.wav",
       "-y",
       2,
       "Unable to open export file!! (cannot follow the link: Permission denied)",
       {{"in.wav", "in"}, {"victim", "old", 0644, 0}, {"link.wav", "->victim"}},
       false,
       nullptr,
       true},
      {"another user's link in a sticky folder is not followed by a third user",
       [](const std::string& d) {
         Old(d + "/victim", 0666, kNobody);
         StrangersLink(d, "victim");
       },
       "in.wav",
       "link.wav",
       "-y",
       2,
       "Unable to open export file!! (cannot follow the link: Permission denied)",
       {{"in.wav", "in"}, {"victim", "old", 0666, static_cast<int>(kNobody)}, {"link.wav", "->victim"}},
       true,
       nullptr,
       true},
      {"another user's dangling link in a sticky folder is refused as cp refuses it",
       [](const std::string& d) { StrangersLink(d, "nothing"); },
       "in.wav",
       "link.wav",
       "-y",
       2,
       "Unable to open export file!! (cannot follow the link: Permission denied)",
       {{"in.wav", "in"}, {"link.wav", "->nothing"}},
       false,
       nullptr,
       true},
      {"a user's own link in a sticky folder is followed",
       [](const std::string& d) {
         Old(d + "/mine", 0644, kNobody);
         ::chmod(d.c_str(), 01777);
         ::symlink("mine", (d + "/link.wav").c_str());
         ::lchown((d + "/link.wav").c_str(), kNobody, kNobody);
       },
       "in.wav",
       "link.wav",
       "-y",
       0,
       "",
       {{"in.wav", "in"}, {"mine", "export", 0644, static_cast<int>(kNobody)}, {"link.wav", "->mine"}},
       true,
       nullptr,
       true},
      {"a dangling link that may be followed is refused, as cp does, and nothing is made",
       [](const std::string& d) { ::symlink("nothing", (d + "/link.wav").c_str()); },
       "in.wav",
       "link.wav",
       "-y",
       2,
       "Unable to open export file!! (cannot follow the link: No such file or directory)",
       {{"in.wav", "in"}, {"link.wav", "->nothing"}},
       false,
       nullptr,
       true},
      {"a replaced file keeps its ACL, extended attributes and security label",
       [](const std::string& d) { Labelled(d + "/out.wav"); },
       "in.wav",
       "out.wav",
       "-y",
       0,
       "",
       {{"in.wav", "in"}, {"out.wav", "export", 0660}},
       false,
       nullptr,
       false,
       [](const std::string& d) { ExpectLabelled(d + "/out.wav"); }},
      {"a label the user may not give the new file keeps the old file",
       [](const std::string& d) { Labelled(d + "/out.wav", 0666, kStranger); },
       "in.wav",
       "out.wav",
       "-y",
       2,
       "Unable to open export file!! (cannot give the new file its extended attribute security.test: Operation not "
       "permitted)",
       {{"in.wav", "in"}, {"out.wav", "old", 0666, static_cast<int>(kStranger)}},
       true,
       nullptr,
       false,
       [](const std::string& d) { ExpectLabelled(d + "/out.wav"); }},
      {"a link to a root-only file renamed over the import after it was opened is not read",
       [](const std::string& d) {
         WriteFile(d + "/secret.wav", Secret());
         ::chmod((d + "/secret.wav").c_str(), 0600);
       },
       "in.wav",
       "out.wav",
       "",
       0,
       "",
       {{"in.wav", "->secret.wav"}, {"secret.wav", "secret", 0600}, {"out.wav", "export"}},
       false,
       [](const std::string& d) {
         ::symlink("secret.wav", (d + "/swap").c_str());
         ::rename((d + "/swap").c_str(), (d + "/in.wav").c_str());
       },
       false,
       nullptr,
       0},
      {"an import cut short during the pass fails it",
       nullptr,
       "in.wav",
       "out.wav",
       "",
       2,
       "in.wav: Unable to open import file! (the import became shorter while it was read)",
       {{"in.wav", "cut"}},
       false,
       [](const std::string& d) { ::truncate((d + "/in.wav").c_str(), kCutTo); },
       false,
       nullptr,
       kCutAt},
      {"an import cut short while it replaces itself is kept as it is",
       nullptr,
       "in.wav",
       "in.wav",
       "-y",
       2,
       "in.wav: Unable to open import file! (the import became shorter while it was read)",
       {{"in.wav", "cut"}},
       false,
       [](const std::string& d) { ::truncate((d + "/in.wav").c_str(), kCutTo); },
       false,
       nullptr,
       kCutAt},
  };
}

TEST_F(SafeRoute, EveryKindOfImportAndTarget) {
  if (::geteuid() != 0) GTEST_SKIP() << "the owners and users of the table need root";
  RunTable(TheTable());
}

// The same table on a file system without nameless files: the temporary has
// a name, which nobody can have planted and which leaves nothing behind.
TEST_F(SafeRoute, EveryKindOfImportAndTargetWithoutNamelessFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "the owners and users of the table need root";
  RunTable(TheTable(), Shim() + "FAULT_NO_TMPFILE=1");
}

// Without nameless files the temporary can be seen in the folder: whoever may
// write there and puts a link to another file in its place during the pass
// gets neither that file written nor the link under the target's name.
TEST_F(SafeRoute, ATemporarySwappedForASymlinkDuringThePassIsNotCommitted) {
  for (const char* opts : {"", "-y"}) {
    SCOPED_TRACE(opts);
    Case c{"swapped",
           [](const std::string& d) { Old(d + "/victim", 0600); },
           "in.wav",
           "out.wav",
           opts,
           2,
           "was replaced by another file during the conversion",
           {},
           false,
           [](const std::string& d) {
             for (const auto& e : std::filesystem::directory_iterator(d)) {
               const std::string n = e.path().filename();
               if (n == "in.wav" || n == "victim") continue;
               std::filesystem::remove(e.path());
               ::symlink("victim", e.path().c_str());
             }
           }};
    const std::string dir = Fresh(std::string("swap") + opts);
    c.setup(dir);
    const Result r = Convert(c, dir, "FAULT_NO_TMPFILE=1");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_TRUE(ReadFile(dir + "/victim") == kOld);
    EXPECT_FALSE(FileExists(dir + "/out.wav"));
  }
}

// A complete export whose rename fails (OUT became a folder meanwhile) is
// kept, and the message says where.
TEST_F(SafeRoute, AReplacementThatCannotBeRenamedSaysWhereTheExportIsKept) {
  Case c{"renamed away",
         [](const std::string& d) { Old(d + "/out.wav"); },
         "in.wav",
         "out.wav",
         "-y",
         2,
         "",
         {},
         false,
         [](const std::string& d) {
           std::filesystem::remove(d + "/out.wav");
           std::filesystem::create_directory(d + "/out.wav");
           WriteFile(d + "/out.wav/inside", kOld);
         }};
  const std::string dir = Fresh("renamed");
  c.setup(dir);
  const Result r = Convert(c, dir);
  EXPECT_EQ(r.status, 2) << r.output;
  const std::string says = "the complete export was kept as " + dir + "/";
  const size_t at = r.output.find(says);
  ASSERT_NE(at, std::string::npos) << r.output;
  const std::string kept = r.output.substr(at + says.size() - 1, r.output.find(')', at) - at - says.size() + 1);
  EXPECT_NE(r.output.find("Unable to finish export file! (Is a directory"), std::string::npos) << r.output;
  EXPECT_TRUE(ReadFile(dir + kept) == export_) << kept;
  EXPECT_TRUE(ReadFile(dir + "/out.wav/inside") == kOld);
}

// ---- Injected faults ----

TEST_F(SafeRoute, FaultsFailThePassWithTheirCauseAndKeepEveryFile) {
  const std::string shim = Shim();
  auto readAt = [&](long at) {
    return shim + "FAULT_READ_FILE=" + Quote(root_.file("@IN")) + " FAULT_READ_AT=" + std::to_string(at);
  };
  const long later = 44 + 3 * 131072;
  struct Fault {
    const char* name;
    std::string env;
    std::string out, opts;
    bool outExists;
    const char* says;
    bool hardLinked = false;  // out.wav has a second name, other.wav: written in place
  } faults[] = {
      {"EIO reading the first block", readAt(44), "out.wav", "", false,
       "in.wav: Unable to open import file! (Input/output error)"},
      {"EIO reading a later block", readAt(later), "out.wav", "", false,
       "in.wav: Unable to open import file! (Input/output error)"},
      {"EIO reading a later block of the import it replaces", readAt(later), "in.wav", "-y", false,
       "in.wav: Unable to open import file! (Input/output error)"},
      {"EIO reading a later block in the analysis", readAt(later), "out.wav", "-n", false,
       "in.wav: Unable to open import file! (Input/output error)"},
      {"a full disk", shim + "FAULT_WRITE_AFTER=100000", "out.wav", "", false,
       "out.wav: Unable to finish export file! (No space left on device)"},
      {"a full disk while replacing", shim + "FAULT_WRITE_AFTER=100000", "out.wav", "-y", true,
       "out.wav: Unable to finish export file! (No space left on device)"},
      {"EIO on the sync of a replacement", shim + "FAULT_FSYNC=1", "out.wav", "-y", true,
       "out.wav: Unable to finish export file! (Input/output error)"},
      {"EIO on the sync of the import's replacement", shim + "FAULT_FSYNC=1", "in.wav", "-y", false,
       "in.wav: Unable to finish export file! (Input/output error)"},
      {"EIO on the sync asked for by --sync", shim + "FAULT_FSYNC=1", "out.wav", "--sync", false,
       "out.wav: Unable to finish export file! (Input/output error)"},
      {"EIO on the folder's sync of the complete copy before a write in place", shim + "FAULT_FSYNC=dir", "out.wav",
       "-y", true, "out.wav: Unable to finish export file! (Input/output error)", true},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    const std::string dir = Fresh(std::to_string(serial_++));
    if (f.outExists) Old(dir + "/out.wav");
    if (f.hardLinked) ::link((dir + "/out.wav").c_str(), (dir + "/other.wav").c_str());
    std::string env = f.env;
    const size_t at = env.find(Quote(root_.file("@IN")));
    if (at != std::string::npos) env.replace(at, Quote(root_.file("@IN")).size(), Quote(dir + "/in.wav"));
    Case c{f.name, nullptr, "in.wav", f.out, f.opts, 2, f.says, {}, false, nullptr};
    const Result r = Convert(c, dir, env);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(f.says), std::string::npos) << r.output;
    c.after = {{"in.wav", "in"}};
    if (f.outExists) c.after.push_back({"out.wav", "old"});
    if (f.hardLinked) c.after.push_back({"other.wav", "old"});
    Check(c, dir);
  }
}

// What fails once the export has its name (the folder's sync, the removal of
// the complete copy beside a target written in place) cannot be undone, but
// is said: exit 2, the reason, and that the export is in place. Each fault
// through the shim, and through strace on the installed program, which no
// preloaded shim reaches.
TEST_F(SafeRoute, AFailureAfterTheExportTookItsPlaceIsReported) {
  struct After {
    const char* name;
    std::string opts;
    bool hardLinked;     // OUT has a second name: written in place
    std::string shim;    // the shim's variables, "" where it cannot aim at the call
    std::string strace;  // strace's injection
    const char* says;
  } rows[] = {
      {"EIO on the folder's sync after the rename", "-y", false, "FAULT_FSYNC=dir", "fsync:error=EIO:when=2",
       "out.wav: Unable to finish export file! (could not sync the folder: Input/output error; the export itself is "
       "in place)"},
      {"EIO on the folder's sync after a new file was named with --sync", "--sync", false, "FAULT_FSYNC=dir",
       "fsync:error=EIO:when=2",
       "out.wav: Unable to finish export file! (could not sync the folder: Input/output error; the export itself is "
       "in place)"},
      {"EIO removing the complete copy after a write in place", "-y", true, "FAULT_UNLINK=1",
       "unlinkat:error=EIO:when=1", "out.wav: Unable to finish export file! (could not remove the complete copy "},
      {"EIO on the folder's sync after a write in place", "-y", true, "", "fsync:error=EIO:when=4",
       "out.wav: Unable to finish export file! (could not sync the folder: Input/output error; the export itself is "
       "in place)"},
  };
  const bool strace = testutil::Run("strace -V >/dev/null 2>&1") == 0;
  if (!strace) std::printf("strace is missing: only the shim's cases run\n");
  for (const After& a : rows) {
    for (const bool traced : {false, true}) {
      const std::string& fault = traced ? a.strace : a.shim;
      if (fault.empty() || (traced && !strace)) continue;
      SCOPED_TRACE(std::string(a.name) + (traced ? ", strace on the installed program" : ", the shim"));
      const std::string dir = Fresh(std::to_string(serial_++));
      std::vector<Want> after = {{"in.wav", "in"}, {"out.wav", "export"}};
      if (a.opts != "--sync") Old(dir + "/out.wav");
      if (a.hardLinked) {
        ::link((dir + "/out.wav").c_str(), (dir + "/other.wav").c_str());
        after = {{"in.wav", "in"}, {"out.wav", "export", -1, -1, 2}, {"other.wav", "export", -1, -1, 2}};
      }
      // A leak check cannot run under ptrace.
      const std::string env =
          traced ? "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o /dev/null -e inject=" +
                       fault
                 : Shim() + fault;
      Case c{a.name, nullptr, "in.wav", "out.wav", a.opts, 2, a.says, after};
      const Result r = Convert(c, dir, env);
      EXPECT_EQ(r.status, 2) << r.output;
      EXPECT_NE(r.output.find(a.says), std::string::npos) << r.output;
      const std::string copy = "could not remove the complete copy ";
      const size_t at = r.output.find(copy);
      if (at != std::string::npos) {
        // The copy the message names is the whole export, left for the user.
        const std::string kept = r.output.substr(at + copy.size(), r.output.find(':', at) - at - copy.size());
        EXPECT_NE(r.output.find(kept + ": Input/output error; the export itself is in place)"), std::string::npos);
        EXPECT_TRUE(ReadFile(kept) == export_) << kept;
        std::filesystem::remove(kept);
      }
      Check(c, dir);
    }
  }
}

// strace injects faults into the shipped converter, which is linked whole
// and so takes no preloaded shim; "" where it cannot trace here, or where
// the converter is built against the shared libraries (a sanitizer's build),
// whose loading would take the faults.
std::string Strace(const std::string& inject) {
  static const bool works = std::string(SAMPLECONV_PATH) != SAMPLECONV_PRELOADABLE_PATH && HaveTool("strace") &&
                            Run("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
  return works ? "strace -f -qq -o /dev/null " + inject + " " : "";
}

// A failed seek or read of the import, at every one of the first calls the
// converter makes, through the shim (the preloadable build) and through
// strace (the shipped one): each run either converts exactly or fails with
// the import's reason and keeps it as it was. The export replaces its own
// import, where a seek taken for done once wrote a shifted export over it.
TEST_F(SafeRoute, EveryFailedSeekOrReadFailsThePassAndKeepsTheImport) {
  std::vector<std::string> runs;
  for (int n = 1; n <= 14; ++n) runs.push_back(Shim() + "FAULT_SEEK_AT=" + std::to_string(n));
  if (!Strace("").empty()) {
    for (int n = 1; n <= 12; ++n) {
      runs.push_back(Strace("-e trace=lseek -e inject=lseek:error=EIO:when=" + std::to_string(n)));
      runs.push_back(Strace("-e trace=read,pread64 -e inject=read,pread64:error=EIO:when=" + std::to_string(n)));
    }
  }
  int failed = 0;
  for (const std::string& env : runs) {
    SCOPED_TRACE(env);
    const std::string dir = Fresh(std::to_string(serial_++));
    Case c{"seek", nullptr, "in.wav", "in.wav", "-y", 0, "", {}, false, nullptr};
    const Result r = Convert(c, dir, env);
    if (r.status == 0) {
      EXPECT_EQ(r.output, "");
      c.after = {{"in.wav", "export"}};
    } else {
      ++failed;
      EXPECT_EQ(r.status, 2) << r.output;
      // A seek of the export's own is the export's failure.
      EXPECT_TRUE(r.output.find("in.wav: Unable to open import file! (Input/output error)") != std::string::npos ||
                  r.output.find("in.wav: Unable to finish export file! (Input/output error)") != std::string::npos)
          << r.output;
      c.after = {{"in.wav", "in"}};
    }
    Check(c, dir);
  }
  EXPECT_GT(failed, 0) << "no fault reached the import";
}

// A read interrupted by a signal is tried again: every read of the import is
// interrupted once, through the shim and through strace, and the export is
// exact, analysis included.
TEST_F(SafeRoute, InterruptedReadsAreTriedAgain) {
  std::vector<std::string> runs = {Shim() + "FAULT_EINTR=1"};
  if (!Strace("").empty())
    runs.push_back(Strace("-e trace=read,pread64 -e inject=read,pread64:error=EINTR:when=2+2"));
  for (const std::string& env : runs) {
    for (const char* out : {"out.wav", "in.wav"}) {
      SCOPED_TRACE(env + " " + out);
      const std::string dir = Fresh(std::to_string(serial_++));
      Case c{"EINTR", nullptr, "in.wav", out, "-y", 0, "", {{"in.wav", "in"}, {"out.wav", "export"}}};
      if (std::string(out) == "in.wav") c.after = {{"in.wav", "export"}};
      const Result r = Convert(c, dir, env);
      EXPECT_EQ(r.status, 0) << r.output;
      Check(c, dir);
    }
  }
}

// Standard input is spooled to a file first, which meets the rules of a
// named import: a file-size limit is said, not a death by SIGXFSZ; without
// nameless files the spool's name is gone before it is written, so that even
// SIGKILL leaves nothing (the shim and strace take O_TMPFILE away).
TEST_F(SafeRoute, TheStandardInputSpoolMeetsTheFileSizeLimitAndLeavesNoName) {
  const std::string dir = Fresh("stdin");
  Result r = Sh("ulimit -f 200; " + std::string(SAMPLECONV_PATH) + " convert -q -t wave -f 8 - " +
                Quote(dir + "/out.wav") + " <" + Quote(dir + "/in.wav"));
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("stdin: Unable to open import file! (cannot spool standard input in"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;
  Check(Case{"limit", nullptr, "", "", "", 0, "", {{"in.wav", "in"}}}, dir);

  struct Run {
    const char* name;
    std::string prefix;  // before the converter
    bool kill;           // SIGKILL it while it spools, else let it finish
  };
  std::vector<Run> runs = {{"shim, killed", Shim() + "FAULT_NO_TMPFILE=1 " + SAMPLECONV_PRELOADABLE_PATH, true},
                           {"shim", Shim() + "FAULT_NO_TMPFILE=1 " + SAMPLECONV_PRELOADABLE_PATH, false}};
  if (!Strace("").empty())
    runs.push_back({"strace", "", false});
  ::signal(SIGPIPE, SIG_IGN);
  for (Run& run : runs) {
    SCOPED_TRACE(run.name);
    const TempDir spool;
    if (run.prefix.empty())
      run.prefix = Strace("-P " + Quote(spool.path()) + " -e trace=openat -e inject=openat:error=EOPNOTSUPP") +
                   SAMPLECONV_PATH;
    const std::string fifo = root_.file(std::string("feed") + std::to_string(serial_++));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::remove(dir + "/out.wav");
    const std::string cmd = "exec env TMPDIR=" + Quote(spool.path()) + " " + run.prefix + " convert -q -t wave -f 8 - " +
                            Quote(dir + "/out.wav") + " <" + Quote(fifo);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const int feed = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    // All but the last pipe's worth has been read, and spooled, once this
    // write returns.
    size_t done = 0;
    while (done < in_.size()) {
      const ssize_t w = ::write(feed, in_.data() + done, in_.size() - done);
      if (w < 0 && errno == EINTR) continue;
      ASSERT_GT(w, 0) << std::strerror(errno);
      done += static_cast<size_t>(w);
    }
    EXPECT_TRUE(std::filesystem::is_empty(spool.path())) << "the spool has a name while it is written";
    if (run.kill) ::kill(pid, SIGKILL);
    ::close(feed);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (run.kill) {
      EXPECT_TRUE(WIFSIGNALED(status));
      Check(Case{"killed", nullptr, "", "", "", 0, "", {{"in.wav", "in"}}}, dir);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      Check(Case{"spooled", nullptr, "", "", "", 0, "", {{"in.wav", "in"}, {"out.wav", "export"}}}, dir);
    }
    EXPECT_TRUE(std::filesystem::is_empty(spool.path()));
  }
}

// The other half of the durable-commit rule: a new file is not synced unless
// asked, so a sync that would fail is never reached.
TEST_F(SafeRoute, ANewFileIsNotSyncedUnlessAsked) {
  const std::string dir = Fresh("nosync");
  Case c{"new", nullptr, "in.wav", "out.wav", "", 0, "", {{"in.wav", "in"}, {"out.wav", "export"}}};
  const Result r = Convert(c, dir, Shim() + "FAULT_FSYNC=1");
  EXPECT_EQ(r.status, 0) << r.output;
  Check(c, dir);
}

// A memory limit at every size from the least under which the converter
// starts up to one under which it converts: each run either converts or says
// "Not enough memory!" with exit 2 and leaves nothing behind.
TEST_F(SafeRoute, AMemoryLimitGivesNotEnoughMemoryAndLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs no limit";
#else
  const std::string dir = Fresh("oom");
  const std::string in = Quote(dir + "/in.wav"), out = dir + "/out.wav";
  auto run = [&](long kib, const std::string& args) {
    // The shell's own word on a start-up that aborted goes with the output.
    return Sh("exec 2>&1; (ulimit -v " + std::to_string(kib) + "; exec " + SAMPLECONV_PATH + " " + args + ")");
  };
  // The least limit under which it starts at all.
  long lo = 1024, hi = 1 << 20;
  ASSERT_EQ(run(hi, "types").status, 0);
  while (hi - lo > 16) {
    const long mid = (lo + hi) / 2;
    (run(mid, "types").status == 0 ? hi : lo) = mid;
  }
  int short_ = 0, done = 0;
  for (long kib = hi; kib < hi + 16384 && done < 3; kib += 16) {
    SCOPED_TRACE(kib);
    const Result r = run(kib, "convert -q -t wave -f 8 " + in + " " + Quote(out));
    if (r.status == 0) {
      ++done;
      EXPECT_TRUE(ReadFile(out) == export_);
      std::filesystem::remove(out);
    } else {
      ++short_;
      EXPECT_EQ(r.status, 2) << r.output;
      EXPECT_NE(r.output.find("Not enough memory!"), std::string::npos) << r.output;
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"in.wav"});
  }
  EXPECT_GT(short_, 0) << "no limit was short of memory";
  EXPECT_EQ(done, 3);
#endif
}

}  // namespace

}  // namespace safeout_test
