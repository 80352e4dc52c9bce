// The dialog program's imports and exports through the one safe route, driven
// as a user would: the table sampleconv runs (tests/unit/safeout_test.cpp),
// where it applies to a dialog, with the state of every file afterwards; and,
// with the fault shim preloaded (the SafeRouteFaults entries), read errors, a
// full disk and a failing sync.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/sample.h"
#include "tests/support/folderstate.h"
#include "tests/support/testutil.h"
#include "ui/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "ui/messages.h"
#include "ui/passes.h"
#include "ui/pm/pm.h"
#include "ui/pm/pm_test.h"

namespace saferoute_test {

using testutil::Bytes;
using testutil::TempDir;
using testutil::Want;

namespace {

// Owner for files and links that belong neither to root nor to the user the rows act as. It is a
// bare number given to chown and setfacl, so no account with it has to exist.
constexpr uid_t kStranger = 1234;
// Serves as both user and group id in AsUser.
constexpr uid_t kNobody = 65534;
// kOld and kOther differ in content so that Check can tell an old target left alone from a file
// that turned up during the pass.
const Bytes kOld = {'o', 'l', 'd'};
const Bytes kOther = {'o', 't', 'h', 'e', 'r'};
// Expected as the first box wherever the target already exists, whether it is named directly,
// through a link, or is the import itself.
constexpr const char* kExists = "File already exists!\nOverwrite it?";

// Looks hwndDlg up at each call, so it is of use only once StartMainDialog has run, and again
// after every restart of the dialog.
HWND Ctl(USHORT id) { return WinWindowFromID(hwndDlg, id); }

// The process acts as another user while it lives (file access follows the
// effective ids, for every thread).
class AsUser {
 public:
  // The group goes first: once the effective user is no longer root, the process may not change
  // its group. Only the effective ids change, so the real user id stays root and the destructor
  // can switch back.
  explicit AsUser(bool on) : on_(on) {
    if (on_ && (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)) ADD_FAILURE() << "cannot become nobody";
  }
  // Reverse order of the constructor: root's user id has to be back before the group id can be
  // set.
  ~AsUser() {
    if (on_) {
      (void)::seteuid(0);
      (void)::setegid(0);
    }
  }

 private:
  // False makes the object do nothing, which lets Run declare it for every row.
  bool on_;
};

// One row of the table, filled by position. The fields from asNobody on have defaults, so a row
// that needs only a late one spells out the earlier ones as false or nullptr.
struct Case {
  const char* name;
  std::function<void(const std::string& dir)> setup;
  // Both are taken relative to the row's folder unless they begin with a slash, as /dev/zero does.
  std::string in, out;            // out "": the import fails, there is no export
  // Queued in one go before the Export button is clicked, so a row that expects no question leaves
  // this empty.
  std::vector<ULONG> answers;     // to the message boxes that ask, in order
  std::vector<std::string> says;  // every message box
  // The import is listed too, even in rows that should leave it alone, which proves that the
  // export did not touch it.
  std::vector<Want> after;
  // Covers only the dialog's import and export. The setup before them and the checks after them
  // still run as the test's own user.
  bool asNobody = false;
  std::function<void(const std::string& dir)> during = nullptr;  // while the export pass runs
  bool protectedLinks = false;                                   // with fs.protected_symlinks=1
  std::function<void(const std::string& dir)> check = nullptr;   // more to expect afterwards
};

// The owner is set before the mode because a chown clears the setuid bit, which would spoil rows
// such as the one with 04750. The explicit chmod also makes the mode independent of the umask. The
// uid doubles as the group id.
void Old(const std::string& path, mode_t mode = 0644, uid_t uid = 0) {
  testutil::WriteFile(path, kOld);
  ::chown(path.c_str(), uid, uid);
  ::chmod(path.c_str(), mode);
}

// A link of another user's in a sticky folder, which the kernel follows for
// nobody else under fs.protected_symlinks.
void StrangersLink(const std::string& dir, const char* to) {
  ::chmod(dir.c_str(), 01777);
  ::symlink(to, (dir + "/link.wav").c_str());
  ::lchown((dir + "/link.wav").c_str(), kStranger, kStranger);
}

// An old OUT with an ACL, a user attribute and a security label.
void Labelled(const std::string& path, mode_t mode = 0640, uid_t uid = 0) {
  // Must come before the ACL: on a file with an ACL, the group digit of a chmod sets the ACL's
  // mask. Adding rw for one user to a 0640 file widens that mask to rw, so the mode then reads
  // 0660, which is what the row that keeps the ACL expects.
  Old(path, mode, uid);
  const std::string q = testutil::Quote(path);
  // The commands are chained with &&, so one that fails makes the result non-zero. Writing the
  // security attribute takes privilege, so this runs as root; an ordinary user can read the label
  // but not put it on a new file.
  EXPECT_EQ(testutil::Run("setfacl -m u:" + std::to_string(kStranger) + ":rw " + q +
                          " && setfattr -n user.note -v kept " + q + " && setfattr -n security.test -v label " + q),
            0);
}

// Checks by search rather than by whole output, so further attributes or ACL entries do not
// matter.
void ExpectLabelled(const std::string& path) {
  const std::string q = testutil::Quote(path);
  // The pattern "-" takes in every attribute namespace; by default getfattr shows only user.*, and
  // the label would be missing. Error output is merged in so that a failure message shows why
  // nothing was found.
  const std::string attrs = testutil::Capture("getfattr -h -d -m - --absolute-names " + q + " 2>&1");
  EXPECT_NE(attrs.find("user.note=\"kept\""), std::string::npos) << attrs;
  EXPECT_NE(attrs.find("security.test=\"label\""), std::string::npos) << attrs;
  // Leaves out the header and the remark about stripped leading slashes, so the text is just the
  // entries.
  const std::string acl = testutil::Capture("getfacl -cp " + q + " 2>&1");
  EXPECT_NE(acl.find("user:" + std::to_string(kStranger) + ":rw-"), std::string::npos) << acl;
}

// The boxes shown, each as its text, or as "text\n(reason)" where the
// expected box at its place gives a reason, so that a reason is compared
// where a case names one.
std::vector<std::string> BoxTexts(const std::vector<std::string>& says) {
  // The place of a box in the list decides which expected text it is paired with, so one box too
  // many or too few shows up as a mismatch in the caller's comparison.
  std::vector<std::string> texts;
  for (const auto& box : PmTestTakeMessageBoxes()) {
    const size_t i = texts.size();
    const bool withReason = i < says.size() && says[i].find("\n(") != std::string::npos;
    // An expected "Unable to open import file!" is compared with the text alone, whatever the
    // detail; with "\n(is a FIFO, not a regular file)" added, the detail must match as well. Boxes
    // past the end of says come back without their reason.
    texts.push_back(withReason && !box.detail.empty() ? box.text + "\n(" + box.detail + ")" : box.text);
  }
  return texts;
}

// Keeps one import and the bytes its export must have for the whole test, and gives every row a
// folder of its own. A row goes through Fresh, Run and Check, and the dialog is closed before the
// next one starts.
class SafeRouteUi : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    // 400000 samples make 800000 bytes of data, enough to reach past the fourth 131072-byte block,
    // where the fault tests place their later read errors and pauses.
    std::vector<int16_t> s(400000);
    // The cast wraps, so the values run through the whole 16-bit range: sample 3000 would be 39000
    // and becomes -26536. Blocks read from the wrong place or left out therefore show in the
    // export.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 13);
    in_ = testutil::MakeWav(2, 16, 22050, testutil::Pcm16LE(s));
    testutil::WriteFile(ref_.file("in.wav"), in_);
    // The expected export comes from sampleconv itself, given the same import and options, so the
    // dialog is held to the same bytes as the command line program.
    const std::string cmd = std::string(SAMPLECONV_PATH) + " convert -q -t wave -f 8 " +
                            testutil::Quote(ref_.file("in.wav")) + " " + testutil::Quote(ref_.file("want.wav"));
    ASSERT_EQ(testutil::Run(cmd), 0);
    export_ = testutil::ReadFile(ref_.file("want.wav"));
    ::chmod(root_.path().c_str(), 0755);
  }

  // Runs after a failed assertion too, when a row may have left its dialog open. Boxes and file
  // dialogs still on record are discarded so that the next test does not find them.
  void TearDown() override {
    if (hwndDlg != NULLHANDLE) CloseMainDialog();
    PmTestPump();
    PmTestTakeMessageBoxes();
    PmTestTakeFileDlgs();
  }

  // The folder is opened to everyone with a chmod, since the umask would take the write bits from
  // the one create_directory makes. Rows that need a sticky or closed folder change the mode in
  // their setup.
  std::string Fresh() {
    const std::string dir = root_.file(std::to_string(serial_++));
    std::filesystem::create_directory(dir);
    ::chmod(dir.c_str(), 0777);
    testutil::WriteFile(dir + "/in.wav", in_);
    ::chmod((dir + "/in.wav").c_str(), 0644);
    return dir;
  }

  // A leading slash means the name is complete already, which is how a row reaches a device
  // outside its folder.
  static std::string Path(const std::string& dir, const std::string& name) {
    return name[0] == '/' ? name : dir + "/" + name;
  }

  // Import, 8-bit mono unsigned WAVE, Export, as sampleconv -t wave -f 8.
  void Run(const Case& c, const std::string& dir) {
    // A failed ASSERT here leaves Run only, not the test: the caller still goes on to compare
    // boxes and files.
    PmTestInit(ResEnglish);
    char arg0[] = "sample";
    char* argv[] = {arg0, nullptr};
    StartMainDialog(1, argv);
    ASSERT_NE(hwndDlg, NULLHANDLE);
    PmTestPump();
    // Taken after the dialog has started, so start-up runs as root and just the import and export
    // run as the other user. The destructor restores root on every way out, early returns
    // included.
    AsUser as(c.asNobody);
    // The answer is queued before the click, because the click is what brings up the file dialog.
    PmTestAnswerFileDlg(Path(dir, c.in));
    ASSERT_TRUE(PmTestClick(Ctl(IDC_IMPORT_BTN)));
    PmTestPump();
    // For a refused import the row ends here, and Check then compares the boxes and the untouched
    // folder.
    if (c.out.empty()) {
      EXPECT_EQ(ValidInFile, 0);
      return;
    }
    ASSERT_EQ(ValidInFile, 1);
    ASSERT_TRUE(PmTestSelect(Ctl(IDC_TYPE_LIST), TYP_WAVE));
    PmTestPump();
    // Row 0 of the list has no entry in ExportList; entry i is shown at row i + 1. With 5 rows the
    // loop looks at entries 0 to 3, and row stays 0 if none has format 8, which the assertion
    // below catches.
    const int rows = static_cast<int>(PmTestItems(Ctl(IDC_FORMAT_LIST)).size());
    int row = 0;
    for (int i = 0; i + 1 < rows; ++i)
      if (SpecToList(static_cast<uint16_t>(ExportList[i].Code)) == 8) row = i + 1;
    ASSERT_NE(row, 0);
    ASSERT_TRUE(PmTestSelect(Ctl(IDC_FORMAT_LIST), row));
    PmTestPump();
    for (ULONG a : c.answers) PmTestAnswerMessageBox(a);
    // Comes after the import has succeeded, so that faults set here strike the export command and
    // not the opening of the import.
    if (beforeExport_) beforeExport_();
    // Hooked to the status dialog, so the change falls after the target was looked at and before
    // the export takes its place. That is how a file can appear under a name that was free at the
    // start.
    if (c.during) PmTestOnDialog(IDD_STATUS, [&](HWND) { c.during(dir); });
    PmTestAnswerFileDlg(Path(dir, c.out));
    ASSERT_TRUE(PmTestClick(Ctl(IDC_EXPORT_BTN)));
    PmTestPump();
  }

  void Check(const Case& c, const std::string& dir) {
    EXPECT_EQ(BoxTexts(c.says), c.says);
    // Turns the content names used in the rows into bytes. A name other than the three tested
    // stands for kOther.
    testutil::ExpectFolderHolds(dir, c.after, [this](const std::string& what) -> const Bytes& {
      return what == "export" ? export_ : what == "in" ? in_ : what == "old" ? kOld : kOther;
    });
  }

  void RunTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Lives for one pass of the loop, so the kernel setting is held for this row only, also when
      // the row is skipped.
      std::optional<testutil::ProtectedSymlinks> links;
      if (c.protectedLinks && !links.emplace().on()) {
        // A row that cannot run is reported and passed over; GTEST_SKIP would drop the rest of the
        // table with it.
        std::printf("skipped \"%s\": fs.protected_symlinks cannot be set\n", c.name);
        continue;
      }
      const std::string dir = Fresh();
      // Tested before the setup, as a parent folder closed to others would make the row fail for a
      // reason that has nothing to do with the export.
      if (c.asNobody && !testutil::OthersCanReach(dir + "/in.wav")) {
        std::printf("[ SKIPPED  ] %s: another user cannot reach %s, nor /tmp\n", c.name, dir.c_str());
        continue;
      }
      if (c.setup) c.setup(dir);
      Run(c, dir);
      Check(c, dir);
      // Run has returned by now, so this acts as root again and can read attributes of files the
      // row's user may not open.
      if (c.check) c.check(dir);
      CloseMainDialog();
      PmTestPump();
    }
  }

  TempDir ref_, root_{TempDir::kEveryone};  // the rows as nobody must reach it
  // The import's bytes and those of its correct export, set once in SetUp and compared by
  // reference in every row.
  Bytes in_, export_;
  // Names the next folder, so no row meets files left by an earlier one.
  int serial_ = 0;
  std::function<void()> beforeExport_;  // after the import, before the Export button
};

TEST_F(SafeRouteUi, EveryKindOfImportAndTarget) {
  // Setting owners and becoming another user both need root; without it nearly every row would
  // fail in its setup.
  if (::geteuid() != 0) GTEST_SKIP() << "the owners and users of the table need root";
  // 246 letters and ".wav" make 250 bytes, close to the usual limit of 255, so a temporary named
  // by adding a longer suffix to the target's name could not be created.
  const std::string name250(246, 'n');
  // Rows add "\n(reason)" to this when the reason counts; the unreadable import leaves it off and
  // compares the text alone.
  const std::string noImport = "Unable to open import file!";
  RunTable({
      {"a regular import to a new file",
       nullptr,
       "in.wav",
       "out.wav",
       {},
       {},
       {{"in.wav", "in"}, {"out.wav", "export", 0644}}},
      {"a FIFO without a writer is refused at once",
       [](const std::string& d) { ::mkfifo((d + "/pipe.wav").c_str(), 0644); },
       "pipe.wav",
       "",
       {},
       {noImport + "\n(is a FIFO, not a regular file)"},
       {{"in.wav", "in"}, {"pipe.wav", "fifo"}}},
      {"a device is refused",
       nullptr,
       "/dev/zero",
       "",
       {},
       {noImport + "\n(is a character device, not a regular file)"},
       {{"in.wav", "in"}}},
      {"an import the user may not read",
       [](const std::string& d) { ::chmod((d + "/in.wav").c_str(), 0600); },
       "in.wav",
       "",
       {},
       {noImport},
       {{"in.wav", "in"}},
       true},
      {"an existing file, answered No",
       [](const std::string& d) { Old(d + "/out.wav"); },
       "in.wav",
       "out.wav",
       {MBID_NO},
       {kExists},
       {{"in.wav", "in"}, {"out.wav", "old"}}},
      {"an existing file, answered Yes, keeps its mode",
       [](const std::string& d) { Old(d + "/out.wav", 0640); },
       "in.wav",
       "out.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "in"}, {"out.wav", "export", 0640}}},
      {"the import by its own name", nullptr, "in.wav", "in.wav", {MBID_YES}, {kExists}, {{"in.wav", "export", 0644}}},
      {"the import through a symlink, which stays",
       [](const std::string& d) { ::symlink("in.wav", (d + "/link.wav").c_str()); },
       "in.wav",
       "link.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "export"}, {"link.wav", "->in.wav"}}},
      {"the export through a symlink ends where the link points",
       [](const std::string& d) {
         // The link holds a relative name, which the kernel resolves from the link's own folder.
         // The export has to land in target.wav while link.wav remains a link.
         Old(d + "/target.wav");
         ::symlink("target.wav", (d + "/link.wav").c_str());
       },
       "in.wav",
       "link.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "in"}, {"target.wav", "export"}, {"link.wav", "->target.wav"}}},
      {"the import by another hard link: both names get it",
       [](const std::string& d) { ::link((d + "/in.wav").c_str(), (d + "/hard.wav").c_str()); },
       "in.wav",
       "hard.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "export", -1, -1, 2}, {"hard.wav", "export", -1, -1, 2}}},
      {"a hard-linked target is written in place and keeps its other name",
       [](const std::string& d) {
         // Renaming a new file over out.wav would leave other.wav with the old bytes. Expecting
         // the export under both names shows that the shared file itself was written.
         Old(d + "/out.wav");
         ::link((d + "/out.wav").c_str(), (d + "/other.wav").c_str());
       },
       "in.wav",
       "out.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "in"}, {"out.wav", "export", -1, -1, 2}, {"other.wav", "export", -1, -1, 2}}},
      {"a symlink to a root-only file planted where the temporary would be",
       [](const std::string& d) {
         // If the temporary were opened through this link, victim would be overwritten. The row
         // expects victim with its old bytes and mode, and the link still in place.
         Old(d + "/victim", 0600);
         ::symlink("victim", (d + "/$SNR.001").c_str());
       },
       "in.wav",
       "in.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "export"}, {"victim", "old", 0600}, {"$SNR.001", "->victim"}}},
      {"a file that appears during the pass, answered No",
       nullptr,
       "in.wav",
       "out.wav",
       {MBID_NO},
       {kExists},
       {{"in.wav", "in"}, {"out.wav", "other"}},
       false,
       [](const std::string& d) { testutil::WriteFile(d + "/out.wav", kOther); }},
      {"a file that appears during the pass, answered Yes",
       nullptr,
       "in.wav",
       "out.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "in"}, {"out.wav", "export"}},
       false,
       [](const std::string& d) { testutil::WriteFile(d + "/out.wav", kOther); }},
      {"root replacing another user's setuid file keeps its owner and the bit",
       [](const std::string& d) { Old(d + "/out.wav", 04750, kStranger); },
       "in.wav",
       "out.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "in"}, {"out.wav", "export", 04750, static_cast<int>(kStranger)}}},
      {"a user replacing another user's setuid file gets it without the bit",
       [](const std::string& d) { Old(d + "/out.wav", 04666, kStranger); },
       "in.wav",
       "out.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "in"}, {"out.wav", "export", 0666, static_cast<int>(kNobody)}},
       true},
      {"a 250-byte name",
       nullptr,
       "in.wav",
       name250 + ".wav",
       {},
       {},
       {{"in.wav", "in"}, {name250 + ".wav", "export"}}},
      {"a writable file in a folder the user may not write is refused before the pass",
       [](const std::string& d) {
         // The user owns the file and may write it, yet the folder, which belongs to root, is
         // closed to new files, so no temporary can be made beside it. The row expects a refusal
         // rather than a write in place.
         Old(d + "/out.wav", 0666, kNobody);
         ::chmod(d.c_str(), 0755);
       },
       "in.wav",
       "out.wav",
       {MBID_YES},
       {kExists, "Unable to open export file!!"},
       {{"in.wav", "in"}, {"out.wav", "old", 0666}},
       true},
      {"a writable file of another user in a sticky folder is written in place",
       [](const std::string& d) {
         // In a sticky folder only the owner of the file or of the folder may rename over it, and
         // the user is neither. The file's mode still lets the user write, so the export goes into
         // the existing file, which keeps its owner.
         Old(d + "/out.wav", 0666, kStranger);
         ::chmod(d.c_str(), 01777);
       },
       "in.wav",
       "out.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "in"}, {"out.wav", "export", 0666, static_cast<int>(kStranger)}},
       true},
      {"a read-only file of another user in a sticky folder is refused before the pass",
       [](const std::string& d) {
         // Same folder as in the row above, but mode 0644 also rules out writing in place, which
         // leaves no way to the target.
         Old(d + "/out.wav", 0644, kStranger);
         ::chmod(d.c_str(), 01777);
       },
       "in.wav",
       "out.wav",
       {MBID_YES},
       {kExists, "Unable to open export file!!"},
       {{"in.wav", "in"}, {"out.wav", "old", 0644, static_cast<int>(kStranger)}},
       true},
      {"another user's link in a sticky folder is not followed by root",
       [](const std::string& d) {
         // The link's owner is neither the one following it nor the owner of the folder, which is
         // the case fs.protected_symlinks forbids, for root too. The refusal comes without the
         // overwrite question, hence no answers.
         Old(d + "/victim");
         StrangersLink(d, "victim");
       },
       "in.wav",
       "link.wav",
       {},
       {"Unable to open export file!!"},
       {{"in.wav", "in"}, {"victim", "old", 0644, 0}, {"link.wav", "->victim"}},
       false,
       nullptr,
       true},
      {"another user's link in a sticky folder is not followed by a third user",
       [](const std::string& d) {
         // The victim belongs to the user and is writable, so its own permissions cannot be the
         // cause of the refusal; only the link can.
         Old(d + "/victim", 0666, kNobody);
         StrangersLink(d, "victim");
       },
       "in.wav",
       "link.wav",
       {},
       {"Unable to open export file!!"},
       {{"in.wav", "in"}, {"victim", "old", 0666, static_cast<int>(kNobody)}, {"link.wav", "->victim"}},
       true,
       nullptr,
       true},
      {"another user's dangling link in a sticky folder is refused",
       [](const std::string& d) { StrangersLink(d, "nothing"); },
       "in.wav",
       "link.wav",
       {},
       {"Unable to open export file!!"},
       {{"in.wav", "in"}, {"link.wav", "->nothing"}},
       false,
       nullptr,
       true},
      {"a user's own link in a sticky folder is followed",
       [](const std::string& d) {
         // Counterpart to the rows above: the follower owns the link, so the kernel lets it
         // through, and owns the target, so the sticky folder allows it to be replaced.
         Old(d + "/mine", 0644, kNobody);
         ::chmod(d.c_str(), 01777);
         ::symlink("mine", (d + "/link.wav").c_str());
         ::lchown((d + "/link.wav").c_str(), kNobody, kNobody);
       },
       "in.wav",
       "link.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "in"}, {"mine", "export", 0644, static_cast<int>(kNobody)}, {"link.wav", "->mine"}},
       true,
       nullptr,
       true},
      {"a replaced file keeps its ACL, extended attributes and security label",
       [](const std::string& d) { Labelled(d + "/out.wav"); },
       "in.wav",
       "out.wav",
       {MBID_YES},
       {kExists},
       {{"in.wav", "in"}, {"out.wav", "export", 0660}},
       false,
       nullptr,
       false,
       [](const std::string& d) { ExpectLabelled(d + "/out.wav"); }},
      {"a label the user may not give the new file keeps the old file",
       [](const std::string& d) { Labelled(d + "/out.wav", 0666, kStranger); },
       "in.wav",
       "out.wav",
       {MBID_YES},
       {kExists, "Unable to open export file!!"},
       {{"in.wav", "in"}, {"out.wav", "old", 0666, static_cast<int>(kStranger)}},
       true,
       nullptr,
       false,
       [](const std::string& d) { ExpectLabelled(d + "/out.wav"); }},
  });
}

// ---- Injected faults (the shim is preloaded only into the SafeRouteFaults
// entries) ----

class SafeRouteFaults : public SafeRouteUi {
 protected:
  // Skipping returns before the base SetUp, so no reference files are made, and the test body does
  // not run.
  void SetUp() override {
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "faultshim")) GTEST_SKIP() << "runs with the fault shim preloaded";
    SafeRouteUi::SetUp();
  }
};

// The shim's variables while it lives.
class Faults {
 public:
  // The environment belongs to the whole process, so the variables also reach a worker thread the
  // dialog starts.
  explicit Faults(std::vector<std::pair<std::string, std::string>> vars) : vars_(std::move(vars)) {
    for (const auto& [k, v] : vars_) ::setenv(k.c_str(), v.c_str(), 1);
  }
  ~Faults() {
    for (const auto& kv : vars_) ::unsetenv(kv.first.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
};

// Every row derives its expected boxes and files from a few flags, and the faults are switched on
// only around the export command.
TEST_F(SafeRouteFaults, FaultsFailThePassAndKeepEveryFile) {
  // 44 bytes of header and three blocks of 131072 give offset 393260, the start of the fourth
  // block and well inside the 800000 bytes of data.
  const std::string later = std::to_string(44 + 3 * 131072);
  struct Fault {
    const char* name;
    std::vector<std::pair<std::string, std::string>> vars;  // "@IN" stands for the import
    std::string out;
    // Puts an old out.wav there first, which also brings up the overwrite question.
    bool outExists;
    // An empty text means that the export succeeds and no error box appears.
    const char* says;
    bool inPlace = false;     // the export took its place before the fault
    bool hardLinked = false;  // out.wav has a second name, other.wav
  } faults[] = {
      {"EIO reading the first block",
       {{"FAULT_READ_FILE", "@IN"}, {"FAULT_READ_AT", "44"}},
       "out.wav",
       false,
       "Unable to open import file!"},
      {"EIO reading a later block of the import it replaces",
       {{"FAULT_READ_FILE", "@IN"}, {"FAULT_READ_AT", later}},
       "in.wav",
       false,
       "Unable to open import file!"},
      {"a full disk", {{"FAULT_WRITE_AFTER", "100000"}}, "out.wav", false, "Unable to finish export file!"},
      {"a full disk while replacing",
       {{"FAULT_WRITE_AFTER", "100000"}},
       "out.wav",
       true,
       "Unable to finish export file!"},
      {"EIO on the sync of a replacement", {{"FAULT_FSYNC", "1"}}, "out.wav", true, "Unable to finish export file!"},
      {"a sync that would fail is never reached for a new file", {{"FAULT_FSYNC", "1"}}, "new.wav", false, ""},
      {"EIO on the sync of the import's replacement",
       {{"FAULT_FSYNC", "1"}},
       "in.wav",
       false,
       "Unable to finish export file!"},
      {"EIO on the folder's sync after the rename",
       {{"FAULT_FSYNC", "dir"}},
       "out.wav",
       true,
       "Unable to finish export file!\n(could not sync the folder: Input/output error; the export itself is in place)",
       true},
      {"EIO removing the complete copy after a write in place",
       {{"FAULT_UNLINK", "1"}},
       "out.wav",
       true,
       "Unable to finish export file!\n(could not remove the complete copy @DIR/$SNR.001: Input/output error; the "
       "export itself is in place)",
       true,
       true},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    const std::string dir = Fresh();
    if (f.outExists) Old(dir + "/out.wav");
    if (f.hardLinked) ::link((dir + "/out.wav").c_str(), (dir + "/other.wav").c_str());
    // A copy, because the import's path differs from folder to folder and the table itself is
    // constant.
    auto vars = f.vars;
    for (auto& kv : vars)
      if (kv.second == "@IN") kv.second = dir + "/in.wav";
    Case c{f.name, nullptr, "in.wav", f.out, {}, {}, {}};
    // The question comes up for an existing target, and the import exported onto itself is one as
    // well.
    const bool asks = f.outExists || f.out == "in.wav";
    if (asks) c.answers = {MBID_YES};
    if (*f.says) c.says = {f.says};
    for (std::string& text : c.says)
      if (const size_t at = text.find("@DIR"); at != std::string::npos) text.replace(at, 4, dir);
    // Put in front, since the user is asked before the pass that then fails.
    if (asks) c.says.insert(c.says.begin(), kExists);
    // The import keeps its place and name: it is identified anew after a
    // failed replacement of itself.
    c.after = {{"in.wav", "in"}};
    // A fault before the export takes its place must leave the old file. Where there was no
    // out.wav, as with the first full disk, neither this line nor the next adds anything, so a
    // leftover partial export is not expected.
    if (f.outExists && !f.inPlace) c.after.push_back({"out.wav", "old"});
    // Holds for a plain success and for faults that come after the export is in place, where the
    // box reports an error although the new file stands.
    if (!*f.says || f.inPlace) c.after.push_back({f.out, "export"});
    // The complete copy a write in place could not remove stays, named.
    if (f.hardLinked) c.after.insert(c.after.end(), {{"other.wav", "export"}, {"$SNR.001", "export"}});
    // The faults begin once the import is identified.
    std::unique_ptr<Faults> on;
    beforeExport_ = [&] { on = std::make_unique<Faults>(vars); };
    Run(c, dir);
    // Lifted before Check, so that the faults do not strike the test's own reading of the folder
    // or the setup of the next row.
    on.reset();
    beforeExport_ = nullptr;
    Check(c, dir);
    CloseMainDialog();
    PmTestPump();
  }
}

// The import changes while an export command reads it, the worker held at a
// read of the import until the change is made: a link to another file
// renamed over it after the analysis is not read by the export pass, and an
// import cut short fails the pass, which commits nothing.
TEST_F(SafeRouteFaults, AnImportChangedDuringTheExportCommand) {
  const std::string secretPath = ref_.file("secret.wav");
  // Every sample has the same value, so an export made from this file could not be taken for one
  // made from in.wav.
  const Bytes secret = testutil::MakeWav(2, 16, 22050, testutil::Pcm16LE(std::vector<int16_t>(40000, 3000)));
  // Reference for the row with an analysis: the original import, normalised with -n. An export
  // that matches it was made from the original and not from the file swapped in.
  ASSERT_EQ(testutil::Run(std::string(SAMPLECONV_PATH) + " convert -q -n -t wave -f 8 " +
                          testutil::Quote(ref_.file("in.wav")) + " " + testutil::Quote(ref_.file("norm.wav"))),
            0);
  const Bytes normalised = testutil::ReadFile(ref_.file("norm.wav"));
  // Header and one block, 131116 bytes. The worker is held at offset 393260 by then, so its next
  // read lies beyond the new end.
  constexpr long kCutTo = 44 + 131072;
  struct Change {
    const char* name;
    long readAt;  // the read the worker is held at
    bool norm;    // with an analysis first
    std::function<void(const std::string& dir)> act;
    const char* says;
    std::vector<Want> after;
  } changes[] = {
      {"a link renamed over the import during the analysis",
       0,
       true,
       [](const std::string& d) {
         ::symlink("secret.wav", (d + "/swap").c_str());
         ::rename((d + "/swap").c_str(), (d + "/in.wav").c_str());
       },
       "",
       {{"in.wav", "->secret.wav"}, {"secret.wav", "other", 0600}, {"out.wav", "norm"}}},
      {"an import cut short during the export pass",
       44 + 3 * 131072,
       false,
       [](const std::string& d) { ::truncate((d + "/in.wav").c_str(), kCutTo); },
       "Unable to open import file!\n(the import became shorter while it was read)",
       {{"in.wav", "cut"}, {"secret.wav", "other", 0600}}},
  };
  for (const Change& ch : changes) {
    SCOPED_TRACE(ch.name);
    const std::string dir = Fresh();
    testutil::WriteFile(dir + "/secret.wav", secret);
    ::chmod((dir + "/secret.wav").c_str(), 0600);
    // Used only to drive Run and to hold the expected boxes; the files are compared below, against
    // ch.after.
    Case c{ch.name, nullptr, "in.wav", "out.wav", {}, {}, {}};
    if (*ch.says) c.says = {ch.says};
    // The shim holds once for each name of the pause file.
    const std::string pause = root_.file("pause" + std::to_string(serial_));
    std::unique_ptr<Faults> on;
    std::thread act;
    // Closed once the command is over, so that a pass that never pauses ends
    // the wait.
    int over[2];
    ASSERT_EQ(::pipe(over), 0);
    // Written by the helper thread and read only after the join, so it needs no lock.
    bool paused = false;
    // Runs between import and export. The variables are set before the thread starts and before
    // the Export button is clicked, so the hold is in place for the command's first read.
    beforeExport_ = [&] {
      if (ch.norm) {
        ASSERT_TRUE(PmTestClick(Ctl(IDC_NORM_CHK)));
      }
      on = std::make_unique<Faults>(std::vector<std::pair<std::string, std::string>>{
          {"FAULT_PAUSE_READ_FILE", pause}, {"FAULT_PAUSE_READ_AT", std::to_string(ch.readAt)}});
      // Needs a thread of its own, because the test's thread is busy in Run while the worker is
      // held. The pause file signals that the worker has arrived, and removing it lets the worker
      // go on, so the change has to be made before the removal.
      act = std::thread([&] {
        paused = testutil::WaitForFile(pause, over[0]);
        if (paused) ch.act(dir);
        std::filesystem::remove(pause);
      });
    };
    // Returns once the command is over; closing the pipe's write end after that gives a helper
    // still waiting an end of file.
    Run(c, dir);
    ::close(over[1]);
    // No thread exists if Run gave up before the export. One that does exist must be joined before
    // paused is read and before the loop ends, as destroying a joinable thread ends the program.
    if (act.joinable()) act.join();
    ::close(over[0]);
    EXPECT_TRUE(paused) << "the pass never read as far as the change";
    PmTestPump();
    on.reset();
    beforeExport_ = nullptr;
    EXPECT_EQ(BoxTexts(c.says), c.says);
    const Bytes cut(in_.begin(), in_.begin() + kCutTo);
    // The names mean something else here than in Check: "other" falls through to the secret file's
    // bytes, and "norm" and "cut" exist only in this test.
    testutil::ExpectFolderHolds(dir, ch.after, [&](const std::string& what) -> const Bytes& {
      return what == "norm" ? normalised : what == "cut" ? cut : what == "in" ? in_ : secret;
    });
    CloseMainDialog();
    PmTestPump();
  }
}

}  // namespace

}  // namespace saferoute_test
