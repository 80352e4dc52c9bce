// Cancel while the pass's worker is blocked in I/O, and export targets that
// are not regular files, through the layer's test interface on Qt's
// offscreen platform. The worker blocks for real: the fault shim linked into
// this program (tests/support/faults, FAULT_IO_GATE) holds its reads or
// writes in a read of a FIFO until the test closes the FIFO's writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/modstate.h"
#include "base/sample.h"
#include "tests/support/testutil.h"
#include "ui/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "ui/messages.h"
#include "ui/passes.h"
#include "ui/pm/pm.h"
#include "ui/pm/pm_test.h"

namespace cancel_test {

using testutil::Bytes;
using testutil::TempDir;

namespace {

// The longest the Cancel click may take before the test counts the program
// as frozen and lets the worker go, so that a Cancel that waits for the
// worker fails instead of hanging. One that does not takes the layer's
// moment (PM_STOP_WAIT_MS), a few hundredths of this.
constexpr auto kFrozen = std::chrono::seconds(60);

Bytes Tones(int frames, int channels, uint32_t rate) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s.push_back(static_cast<int16_t>(8000 * std::sin(i * (0.03 + 0.02 * c))));
  return testutil::MakeWav(channels, 16, rate, testutil::Pcm16LE(s));
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// FAULT_IO_GATE: every fread and fwrite on a regular file in the gate's
// folder blocks while the gate's writer is open. A watchdog closes it when
// the Cancel click (between Arm and Disarm) has not returned within
// kFrozen, and says so.
class Gate {
 public:
  explicit Gate(const std::string& path) : path_(path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    writer_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);  // a FIFO's writer that never blocks
    EXPECT_GE(writer_.load(), 0);
    setenv("FAULT_IO_GATE", path.c_str(), 1);
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this] { return armed_ || done_; });
      if (!cv_.wait_for(lock, kFrozen, [this] { return !armed_ || done_; })) {
        fired_ = true;
        Release();
      }
    });
  }
  ~Gate() {
    Done();
    Release();
    unsetenv("FAULT_IO_GATE");
  }
  // Something reached the gate and waits there.
  bool Reached() const { return testutil::FileExists(path_ + ".blocked"); }
  void Release() {
    const int fd = writer_.exchange(-1);
    if (fd >= 0) ::close(fd);
  }
  bool Released() const { return writer_.load() < 0; }
  void Arm() { Set(&armed_, true); }
  void Disarm() { Set(&armed_, false); }
  // The watchdog is no longer needed; whether it had to step in.
  bool Done() {
    Set(&done_, true);
    if (watchdog_.joinable()) watchdog_.join();
    return fired_;
  }

 private:
  void Set(bool* flag, bool value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      *flag = value;
    }
    cv_.notify_all();
  }

  std::string path_;
  std::atomic<int> writer_{-1};
  std::thread watchdog_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool armed_ = false;
  bool done_ = false;
  std::atomic<bool> fired_{false};
};

class Cancel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.file("out"));
    std::filesystem::create_directory(dir_.file("in"));
  }

  void Start() {
    PmTestInit(ResEnglish);
    char arg0[] = "sample";
    char* argv[] = {arg0, nullptr};
    StartMainDialog(1, argv);
    ASSERT_NE(hwndDlg, NULLHANDLE);
    PmTestPump();
    PmTestTakeRecorded();
    PmTestRecord(true);
  }

  void TearDown() override {
    PmTestRecord(false);
    if (hwndDlg != NULLHANDLE) CloseMainDialog();
    PmTestPump();
    PmTestTakeMessageBoxes();
    PmTestTakeFileDlgs();
    PmTestTakeRecorded();
  }

  HWND Ctl(USHORT id) { return WinWindowFromID(hwndDlg, id); }

  void Import(const std::string& path) {
    PmTestAnswerFileDlg(path);
    ASSERT_TRUE(PmTestClick(Ctl(IDC_IMPORT_BTN)));
    PmTestPump();
    ASSERT_EQ(ValidInFile, 1) << path;
  }

  // The main dialog's outcome messages and the status dialogs that came up
  // since the last call.
  void Take(std::vector<std::pair<ULONG, int>>* outcomes, int* statusDialogs) {
    for (const PmTestMsg& m : PmTestTakeRecorded()) {
      if (m.hwnd == hwndDlg &&
          (m.msg == UM_PASSDONE || m.msg == UM_PASSFAILED || m.msg == UM_CANCELLED || m.msg == UM_NOTHREAD))
        outcomes->emplace_back(m.msg, SHORT1FROMMP(m.mp1));
      if (m.msg == WM_INITDLG && m.mp2 == MPFROMP(&ModPar)) ++*statusDialogs;
    }
  }

  std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (const auto& box : PmTestTakeMessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  // Import, Info and Export can be pressed.
  bool ActionsEnabled() {
    return PmTestEnabled(Ctl(IDC_IMPORT_BTN)) && PmTestEnabled(Ctl(IDC_INFO_BTN)) && PmTestEnabled(Ctl(IDC_EXPORT_BTN));
  }
  bool ActionsDisabled() {
    return !PmTestEnabled(Ctl(IDC_IMPORT_BTN)) && !PmTestEnabled(Ctl(IDC_INFO_BTN)) &&
           !PmTestEnabled(Ctl(IDC_EXPORT_BTN));
  }

  // The status dialog's Cancel, pressed once the worker waits at the gate.
  void CancelAtTheGate(Gate* gate, bool* reached) {
    PmTestOnDialog(IDD_STATUS, [gate, reached](HWND dlg) {
      *reached = PmTestWaitFor([gate] { return gate->Reached(); });
      gate->Arm();
      PmTestClick(WinWindowFromID(dlg, IDC_STAT_CANCEL));
      gate->Disarm();
    });
  }

  TempDir dir_;
};

// The export's worker is blocked in a write that does
// not return, and Cancel froze the whole program, which waited for it without
// limit. Now the Cancel abandons the pass at once; the main dialog answers,
// and what would use the engine beside the worker waits, greyed, until the
// worker is back; then it has closed its files and nothing of the export is
// left.
TEST_F(Cancel, AnExportBlockedInIoIsAbandonedAndNoSecondPassStartsUntilItsWorkerIsBack) {
  testutil::WriteFile(dir_.file("in/in.wav"), Tones(200000, 2, 44100));
  testutil::WriteFile(dir_.file("in/b.wav"), Tones(30000, 1, 22050));
  Start();
  Import(dir_.file("in/in.wav"));
  const std::string description = PmTestText(Ctl(IDC_DESCRIPTION));
  std::vector<std::pair<ULONG, int>> outcomes;
  int statusDialogs = 0;
  {
    Gate gate(dir_.file("out/gate"));
    bool reached = false;
    CancelAtTheGate(&gate, &reached);
    PmTestAnswerFileDlg(dir_.file("out/out.wav"));
    ASSERT_TRUE(PmTestClick(Ctl(IDC_EXPORT_BTN)));  // the export pass runs inside the click
    PmTestPump();
    ASSERT_TRUE(reached) << "the export never reached its first write";
    EXPECT_FALSE(gate.Released()) << "Cancel waited for the worker blocked in I/O: the program froze";

    // The pass is over for the user: no status dialog, no message, no export.
    EXPECT_EQ(PmTestFindDialog(IDD_STATUS), NULLHANDLE);
    Take(&outcomes, &statusDialogs);
    EXPECT_EQ(outcomes,
              (std::vector<std::pair<ULONG, int>>{{UM_PASSDONE, MODE_EXPORT_SCAN}, {UM_CANCELLED, MODE_EXPORT}}));
    EXPECT_EQ(statusDialogs, 1);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(Names(dir_.file("out")), (std::vector<std::string>{"gate", "gate.blocked"}));

    // The main dialog answers: its options change as ever.
    ASSERT_TRUE(PmTestClick(Ctl(IDC_NORM_CHK)));
    EXPECT_TRUE(PmTestChecked(Ctl(IDC_NORM_CHK)));
    ASSERT_TRUE(PmTestClick(Ctl(IDC_NORM_CHK)));
    EXPECT_FALSE(PmTestChecked(Ctl(IDC_NORM_CHK)));
    // What would start work beside the worker waits, greyed: Import, Info
    // and Export do nothing, a drop is not taken.
    ASSERT_TRUE(ActionsDisabled());
    PmTestTakeFileDlgs();
    PmTestClick(Ctl(IDC_EXPORT_BTN));
    PmTestClick(Ctl(IDC_INFO_BTN));
    PmTestClick(Ctl(IDC_IMPORT_BTN));
    EXPECT_TRUE(PmTestTakeFileDlgs().empty());
    EXPECT_FALSE(PmTestDropUrls(hwndDlg, {"file://" + dir_.file("in/b.wav")}));
    // A pass that is started all the same does not start its worker.
    ModPar.Mode = MODE_INFO_SCAN;
    RunPass(hwndDlg, &ModPar);
    PmTestPump();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Unable to start sub-process!"});
    // An import that arrives all the same is identified once the worker is
    // back.
    InPath = dir_.file("in/b.wav");
    WinPostMsg(hwndDlg, UM_IMPORT, 0, 0);
    PmTestPump();
    EXPECT_EQ(PmTestText(Ctl(IDC_DESCRIPTION)), description);
    Take(&outcomes, &statusDialogs);
    EXPECT_EQ(statusDialogs, 2);  // the refused one
    EXPECT_EQ(outcomes.back(), (std::pair<ULONG, int>{UM_NOTHREAD, MODE_INFO_SCAN}));
    EXPECT_TRUE(gate.Reached() && !gate.Released()) << "the worker is still blocked";

    // The write returns: the worker notices the stop, closes the engine's
    // files and leaves; the actions come back.
    EXPECT_FALSE(gate.Done()) << "the watchdog had to let the worker go";
    gate.Release();
    EXPECT_TRUE(PmTestWaitFor([this] { return ActionsEnabled(); }));
  }
  PmTestPump();
  EXPECT_EQ(InFileH, nullptr);
  EXPECT_EQ(OutFileH, nullptr);
  EXPECT_EQ(Names(dir_.file("out")), (std::vector<std::string>{"gate", "gate.blocked"}));
  EXPECT_TRUE(MessageTexts().empty());
  // The import that waited is the one now.
  EXPECT_EQ(PmTestText(Ctl(IDC_DESCRIPTION)), " WAVE 22050 Hz,  MonoSign16Int");

  // And the next export is complete, as sampleconv makes it.
  PmTestAnswerFileDlg(dir_.file("out/again.wav"));
  ASSERT_TRUE(PmTestClick(Ctl(IDC_EXPORT_BTN)));
  PmTestPump();
  Take(&outcomes, &statusDialogs);
  EXPECT_EQ(outcomes.back(), (std::pair<ULONG, int>{UM_PASSDONE, MODE_EXPORT}));
  const std::string cmd = std::string(SAMPLECONV_PATH) + " convert -y -q -t " + std::to_string(TYP_WAVE) + " " +
                          testutil::Quote(dir_.file("in/b.wav")) + " " + testutil::Quote(dir_.file("want.wav"));
  ASSERT_EQ(testutil::Run(cmd), 0) << cmd;
  EXPECT_TRUE(testutil::ReadFile(dir_.file("out/again.wav")) == testutil::ReadFile(dir_.file("want.wav")));
}

// The same for the analysis behind the Info button, blocked in a read of the
// import: abandoned at once, no information, no count; the next Info counts.
TEST_F(Cancel, AnAnalysisBlockedInIoIsAbandonedAndTheNextOneCounts) {
  testutil::WriteFile(dir_.file("in/in.wav"), Tones(50000, 2, 44100));
  Start();
  Import(dir_.file("in/in.wav"));
  bool info = false;
  std::vector<std::pair<ULONG, int>> outcomes;
  int statusDialogs = 0;
  {
    Gate gate(dir_.file("in/gate"));
    bool reached = false;
    CancelAtTheGate(&gate, &reached);
    PmTestOnDialog(IDD_INFO, [&](HWND dlg) {
      info = true;
      PmTestClick(WinWindowFromID(dlg, IDC_INFO_OK));
    });
    ASSERT_TRUE(PmTestClick(Ctl(IDC_INFO_BTN)));
    PmTestPump();
    ASSERT_TRUE(reached) << "the analysis never reached its first read";
    EXPECT_FALSE(gate.Released()) << "Cancel waited for the worker blocked in I/O: the program froze";
    EXPECT_EQ(PmTestFindDialog(IDD_STATUS), NULLHANDLE);
    EXPECT_FALSE(info);
    EXPECT_EQ(InFileSpec.Frames, 0);
    Take(&outcomes, &statusDialogs);
    EXPECT_EQ(outcomes, (std::vector<std::pair<ULONG, int>>{{UM_CANCELLED, MODE_INFO_SCAN}}));
    EXPECT_TRUE(ActionsDisabled());
    EXPECT_FALSE(gate.Done()) << "the watchdog had to let the worker go";
    gate.Release();
    EXPECT_TRUE(PmTestWaitFor([this] { return ActionsEnabled(); }));
  }
  PmTestPump();
  EXPECT_EQ(InFileH, nullptr);
  EXPECT_FALSE(info);
  EXPECT_EQ(InFileSpec.Frames, 0);
  ASSERT_TRUE(PmTestClick(Ctl(IDC_INFO_BTN)));
  PmTestPump();
  EXPECT_TRUE(info);
  EXPECT_EQ(InFileSpec.Frames, 50000);
  EXPECT_TRUE(MessageTexts().empty());
}

// Export targets that are not regular files are refused by the rule that
// sampleconv applies (front/safeout), before an analysis and before the
// overwrite question: a FIFO nobody reads would hold the export forever.
TEST_F(Cancel, AnExportTargetThatIsNotARegularFileIsRefusedAsSampleconvRefusesIt) {
  testutil::WriteFile(dir_.file("in/in.wav"), Tones(20000, 2, 44100));
  ASSERT_EQ(mkfifo(dir_.file("out/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", dir_.file("out/null").c_str()), 0);
  ASSERT_EQ(symlink("fifo", dir_.file("out/to-fifo").c_str()), 0);
  std::filesystem::create_directory(dir_.file("out/folder"));
  const std::vector<std::string> before = Names(dir_.file("out"));
  struct Case {
    const char* name;
    std::string path;
    const char* kind;     // in sampleconv's reason
    bool dryRun = false;  // sampleconv takes the null device for a dry run
  } cases[] = {
      {"FIFO", dir_.file("out/fifo"), "is a FIFO"},
      {"link to a FIFO", dir_.file("out/to-fifo"), "is a FIFO"},
      {"device", "/dev/zero", "is a character device"},
      {"null device", "/dev/null", "", true},
      {"link to the null device", dir_.file("out/null"), "", true},
      {"folder", dir_.file("out/folder"), "is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Import(dir_.file("in/in.wav"));
    // With volume maximisation an analysis would come first.
    ASSERT_TRUE(PmTestClick(Ctl(IDC_NORM_CHK)));
    PmTestAnswerFileDlg(c.path);
    ASSERT_TRUE(PmTestClick(Ctl(IDC_EXPORT_BTN)));
    PmTestPump();
    std::vector<std::pair<ULONG, int>> outcomes;
    int statusDialogs = 0;
    Take(&outcomes, &statusDialogs);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Unable to open export file!!"});
    EXPECT_EQ(statusDialogs, 0);
    EXPECT_EQ(outcomes, (std::vector<std::pair<ULONG, int>>{{UM_PASSFAILED, MODE_EXPORT}}));
    EXPECT_EQ(OutPath, c.path);
    EXPECT_TRUE(ActionsEnabled());
    CloseMainDialog();

    // sampleconv, even with leave to replace, refuses the same target; the
    // null device it writes a dry run to, which leaves it as it was.
    const std::string cmd = std::string(SAMPLECONV_PATH) + " convert -y -q -t 0 " +
                            testutil::Quote(dir_.file("in/in.wav")) + " " + testutil::Quote(c.path);
    if (c.dryRun) {
      EXPECT_EQ(testutil::Run(cmd + " >/dev/null 2>&1"), 0);
      continue;
    }
    const std::string said = testutil::Capture(cmd + " 2>&1");
    EXPECT_NE(said.find("Unable to open export file!!"), std::string::npos) << said;
    EXPECT_NE(said.find(c.kind), std::string::npos) << said;
    EXPECT_EQ(testutil::Run(cmd + " >/dev/null 2>&1"), 2);
  }
  EXPECT_EQ(Names(dir_.file("out")), before);
  struct stat st;
  ASSERT_EQ(lstat(dir_.file("out/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

}  // namespace

}  // namespace cancel_test
