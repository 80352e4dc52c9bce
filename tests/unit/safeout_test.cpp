// The one route by which sampleconv reads its import and commits its export,
// run as a user (and an attacker) would: every kind of import and target,
// with the result and the state of every file in the folder afterwards; then
// the same route under injected faults (a preloaded shim), a memory limit and
// SIGKILL.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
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
};

const Bytes kOld = {'o', 'l', 'd'};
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
    // The shim holds the first write until the pause file goes; a pass that
    // ends without one ends the wait too.
    const std::string pause = root_.file("pause");
    cmd = Shim() + "FAULT_PAUSE_FILE=" + Quote(pause) + " " + cmd;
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
      return what == "export" ? export_ : what == "in" ? in_ : what == "old" ? kOld : kOther;
    });
  }

  void RunTable(const std::vector<Case>& cases, const std::string& env = "") {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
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
    }
  }

  TempDir ref_, root_{TempDir::kEveryone};
  Bytes in_, export_;
  int serial_ = 0;
};

void Old(const std::string& path, mode_t mode = 0644, uid_t uid = 0) {
  WriteFile(path, kOld);
  ::chown(path.c_str(), uid, uid);
  ::chmod(path.c_str(), mode);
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
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    const std::string dir = Fresh(std::to_string(serial_++));
    if (f.outExists) Old(dir + "/out.wav");
    std::string env = f.env;
    const size_t at = env.find(Quote(root_.file("@IN")));
    if (at != std::string::npos) env.replace(at, Quote(root_.file("@IN")).size(), Quote(dir + "/in.wav"));
    Case c{f.name, nullptr, "in.wav", f.out, f.opts, 2, f.says, {}, false, nullptr};
    const Result r = Convert(c, dir, env);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(f.says), std::string::npos) << r.output;
    c.after = {{"in.wav", "in"}};
    if (f.outExists) c.after.push_back({"out.wav", "old"});
    Check(c, dir);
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
