// The layer's contract: posted messages, modal loops, control notifications,
// the default button, cooperative worker stop, drag information and help.
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ui/ids.h"
#include "ui/pm/pm.h"
#include "ui/pm/pm_test.h"
#include "tests/support/testutil.h"

namespace layer_test {

namespace {
const char kLinked[] =
    "SNRHLP 1\n:panel 1000 General\nChoose with [[1013|Import...]] and press\n[[1027|Export...]].\n"
    ":panel 1013 Import\nImporting, then [[1027|Export...]].\n:panel 1027 Export\nExporting.\n";

struct Seen {
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  bool mainThread;
};
std::vector<Seen> g_seen;
std::thread::id g_mainId;
constexpr ULONG UM_T1 = WM_USER + 100;
constexpr ULONG UM_T2 = WM_USER + 101;
constexpr ULONG UM_NESTED = WM_USER + 102;

// Records what it gets; handles nothing itself but the test messages.
MRESULT RecordProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_DESTROY) g_seen.push_back({msg, mp1, mp2, std::this_thread::get_id() == g_mainId});
  if (msg == UM_T1) {
    // Posting while handling a message: it runs after this one returns.
    WinPostMsg(hwnd, UM_T2, 1, 0);
    g_seen.push_back({UM_T1 + 1000, 0, 0, true});
    return 0;
  }
  if (msg == WM_COMMAND || msg >= WM_USER) return 0;
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

std::vector<ULONG> Messages(ULONG min = WM_USER) {
  std::vector<ULONG> out;
  for (const Seen& s : g_seen)
    if (s.msg >= min) out.push_back(s.msg);
  return out;
}

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_mainId = std::this_thread::get_id();
    PmTestInit(ResEnglish);
    g_seen.clear();
  }
  void TearDown() override {
    if (dlg_) WinDestroyWindow(dlg_);
    PmTestPump();
  }
  HWND Load(ULONG id) {
    dlg_ = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordProc, 0, id, nullptr);
    PmTestPump();
    g_seen.clear();
    return dlg_;
  }
  HWND dlg_ = NULLHANDLE;
};

TEST_F(LayerTest, PostedFromWorkerArriveOnMainThreadInOrderAfterCurrentMessage) {
  const HWND dlg = Load(IDD_MAIN);
  ASSERT_NE(dlg, NULLHANDLE);
  std::thread worker([dlg] {
    for (int i = 0; i < 50; ++i) WinPostMsg(dlg, WM_USER + 200, i, 0);
  });
  worker.join();
  WinPostMsg(dlg, UM_T1, 0, 0);
  EXPECT_TRUE(g_seen.empty()) << "a posted message must not run inside WinPostMsg";
  PmTestPump();
  ASSERT_EQ(g_seen.size(), 53u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(g_seen[i].msg, WM_USER + 200);
    EXPECT_EQ(g_seen[i].mp1, i);
    EXPECT_TRUE(g_seen[i].mainThread);
  }
  EXPECT_EQ(g_seen[50].msg, UM_T1);
  EXPECT_EQ(g_seen[51].msg, UM_T1 + 1000);  // the handler finished ...
  EXPECT_EQ(g_seen[52].msg, UM_T2);         // ... before its own post ran
}

TEST_F(LayerTest, SendCallsAtOnceAndStaleHandlesFail) {
  const HWND dlg = Load(IDD_INFO);
  WinSendMsg(dlg, UM_T2, 7, 0);
  ASSERT_EQ(Messages(), std::vector<ULONG>{UM_T2});
  WinDestroyWindow(dlg);
  dlg_ = NULLHANDLE;
  EXPECT_FALSE(WinPostMsg(dlg, UM_T2, 0, 0));
  EXPECT_EQ(WinWindowFromID(dlg, IDC_INFO_OK), NULLHANDLE);
  EXPECT_FALSE(WinSetWindowText(dlg, "x"));
}

MRESULT ModalProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    WinPostMsg(hwnd, UM_NESTED, 0, 0);
    return FALSE;
  }
  if (msg == UM_NESTED) {
    g_seen.push_back({UM_NESTED, 0, 0, true});
    WinDismissDlg(hwnd, 4711);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(LayerTest, ModalDialogRunsNestedLoopAndReturnsDismissValue) {
  // The posted message is handled inside WinDlgBox's own loop.
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, ModalProc, 0, IDD_RAW, nullptr), 4711u);
  EXPECT_EQ(Messages(), std::vector<ULONG>{UM_NESTED});
  EXPECT_EQ(PmTestFindDialog(IDD_RAW), NULLHANDLE);

  // Answered by the user: Escape gives DID_CANCEL through the default procedure.
  PmTestOnDialog(IDD_INFO, [](HWND d) {
    EXPECT_TRUE(PmTestIsModal(d));
    PmTestKey(d, "Escape");
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, IDD_INFO, nullptr), DID_CANCEL);
  PmTestOnDialog(IDD_INFO, [](HWND d) { PmTestClick(WinWindowFromID(d, IDC_INFO_OK)); });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, IDD_INFO, nullptr), IDC_INFO_OK);
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, 4242, nullptr), DID_ERROR);
}

TEST_F(LayerTest, ClicksAndKeysGiveTheMessagesTheProcedureExpects) {
  const HWND dlg = Load(IDD_MAIN);
  const HWND check = WinWindowFromID(dlg, IDC_NORM_CHK);
  ASSERT_FALSE(PmTestChecked(check));
  ASSERT_TRUE(PmTestClick(check));
  EXPECT_TRUE(PmTestChecked(check));
  ASSERT_EQ(Messages(WM_CONTROL), std::vector<ULONG>{WM_CONTROL});
  EXPECT_EQ(SHORT1FROMMP(g_seen.back().mp1), IDC_NORM_CHK);
  EXPECT_EQ(SHORT2FROMMP(g_seen.back().mp1), BN_CLICKED);
  EXPECT_EQ(HWNDFROMMP(g_seen.back().mp2), check);
  // Setting the state from the program toggles nothing back and notifies nobody.
  g_seen.clear();
  EXPECT_EQ(WinSendMsg(check, BM_SETCHECK, 0, 0), 1);
  EXPECT_FALSE(PmTestChecked(check));
  EXPECT_TRUE(g_seen.empty());

  ASSERT_TRUE(PmTestClick(WinWindowFromID(dlg, IDC_IMPORT_BTN)));
  ASSERT_EQ(Messages(WM_COMMAND), std::vector<ULONG>{WM_COMMAND});
  EXPECT_EQ(SHORT1FROMMP(g_seen.back().mp1), IDC_IMPORT_BTN);
  EXPECT_EQ(SHORT1FROMMP(g_seen.back().mp2), CMDSRC_PUSHBUTTON);

  // Enter presses the default button wherever the focus is but on a button.
  g_seen.clear();
  WinSetFocus(HWND_DESKTOP, check);
  PmTestKey(dlg, "Enter");
  ASSERT_EQ(Messages(WM_COMMAND), std::vector<ULONG>{WM_COMMAND});
  EXPECT_EQ(SHORT1FROMMP(g_seen.back().mp1), IDC_EXPORT_BTN);

  // A disabled button gives nothing.
  g_seen.clear();
  WinEnableWindow(WinWindowFromID(dlg, IDC_EXPORT_BTN), FALSE);
  PmTestKey(dlg, "Enter");
  PmTestClick(WinWindowFromID(dlg, IDC_EXPORT_BTN));
  EXPECT_TRUE(Messages(WM_COMMAND).empty());

  // A new selection in a drop-down list notifies CBN_EFCHANGE.
  const HWND list = WinWindowFromID(dlg, IDC_TYPE_LIST);
  for (const char* row : {"  A", "  B", "  C"}) WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(row));
  EXPECT_EQ(PmTestSelection(list), LIT_NONE) << "inserting selects nothing";
  g_seen.clear();
  ASSERT_TRUE(PmTestSelect(list, 2));
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.front().msg, WM_CONTROL);
  EXPECT_EQ(SHORT1FROMMP(g_seen.front().mp1), IDC_TYPE_LIST);
  EXPECT_EQ(SHORT2FROMMP(g_seen.front().mp1), CBN_EFCHANGE);
  EXPECT_EQ(PmTestSelection(list), 2);

  // The system menu opens from every one of its keys, also with the focus on
  // a push button, and from an icon big enough to hit. Window managers take
  // Alt+Space for their own menu, so two more keys lead to it.
  WinEnableWindow(WinWindowFromID(dlg, IDC_EXPORT_BTN), TRUE);
  for (const char* keys : {"Alt+Space", "Shift+F10", "Menu"}) {
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, IDC_EXPORT_BTN));
    g_seen.clear();
    PmTestKey(dlg, keys);
    EXPECT_TRUE(PmTestTakeSysMenuOpen(dlg)) << keys;
    EXPECT_TRUE(Messages(WM_COMMAND).empty()) << keys;
  }
  EXPECT_GE(PmTestSysIconSize(dlg), 16);

  // The frame's close arrives as WM_SYSCOMMAND SC_CLOSE.
  g_seen.clear();
  PmTestChooseSysMenu(dlg, SC_CLOSE);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.front().msg, WM_SYSCOMMAND);
  EXPECT_EQ(SHORT1FROMMP(g_seen.front().mp1), SC_CLOSE);
}

TEST_F(LayerTest, SpinButtonsAndSliderAnswerTheirMessages) {
  const HWND dlg = Load(IDD_MAIN);
  const HWND spin = WinWindowFromID(dlg, IDC_LOWPASS_SPIN);
  WinSendMsg(spin, SPBM_SETLIMITS, 99999, 100);
  WinSendMsg(spin, SPBM_SETTEXTLIMIT, 5, 0);
  WinSendMsg(spin, SPBM_SETCURRENTVALUE, 5512, 0);
  LONG v = 0;
  EXPECT_TRUE(WinSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE)));
  EXPECT_EQ(v, 5512);
  WinEnableWindow(spin, TRUE);
  ASSERT_TRUE(PmTestType(spin, "123456"));  // the text limit keeps five digits
  EXPECT_TRUE(WinSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE)));
  EXPECT_EQ(v, 12345);
  const HWND bar = WinWindowFromID(Load(IDD_STATUS), IDC_STAT_BAR);
  WinSendMsg(bar, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), 42);
  EXPECT_EQ(PmTestSliderPos(bar), 42);
  WinSendMsg(bar, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), 250);
  EXPECT_EQ(PmTestSliderPos(bar), 99) << "100 increments: 0 to 99";
}

std::atomic<int> g_blocks{0};
std::atomic<bool> g_sawStop{false};
std::atomic<bool> g_left{false};
HWND g_target = NULLHANDLE;

// A pass that runs until its callback says stop, posting progress each block.
void Worker(void*) {
  for (;;) {
    WinPostMsg(g_target, WM_USER + 300, g_blocks.fetch_add(1), 0);
    if (PmThreadStopped()) {
      g_sawStop = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the stop must wait for this
  WinPostMsg(g_target, WM_USER + 301, 0, 0);                   // dropped
  g_left = true;
}

TEST_F(LayerTest, StoppedWorkerSeesStopIsWaitedForAndItsPostsAreDropped) {
  g_target = Load(IDD_STATUS);
  EXPECT_FALSE(PmThreadStopped());
  const TID tid = PmBeginThread(Worker, 10240, nullptr);
  ASSERT_GT(tid, 0);
  ASSERT_TRUE(PmTestWaitFor([] { return g_blocks.load() > 5; }));
  PmTestPump();
  ASSERT_EQ(DosKillThread(tid), NO_ERROR);
  EXPECT_TRUE(g_sawStop.load());
  EXPECT_TRUE(g_left.load()) << "DosKillThread returned before the worker left";
  // What it posted and what is still queued are dropped.
  g_seen.clear();
  PmTestPump(30);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(DosKillThread(tid + 1000), ERROR_INVALID_THREADID);
  EXPECT_EQ(PmBeginThread(nullptr, 10240, nullptr), -1);
}

// A worker blocked in a read of a pipe that nothing writes, as one blocked in
// I/O on a stalled share: the stop does not wait for it beyond the layer's
// moment, it leaves once the read returns, and its end is reported while
// what it posts is dropped.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_blockedLeft{false};
void BlockedWorker(void*) {
  char c;
  while (::read(g_pipe[0], &c, 1) < 0 && errno == EINTR) {
  }
  WinPostMsg(g_target, WM_USER + 302, PmThreadStopped(), 0);  // dropped: stopped
  g_blockedLeft = true;
}

TEST_F(LayerTest, AStopNeverWaitsForAWorkerBlockedInIoAndItsEndIsReported) {
  g_target = Load(IDD_STATUS);
  g_blockedLeft = false;
  ASSERT_EQ(::pipe(g_pipe), 0);
  const TID tid = PmBeginThread(BlockedWorker, 10240, nullptr);
  ASSERT_GT(tid, 0);
  TID wait = tid;
  EXPECT_EQ(DosWaitThread(&wait, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(DosKillThread(tid), ERROR_BUSY);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_FALSE(g_blockedLeft.load());
  EXPECT_TRUE(PmPostAtThreadEnd(tid, g_target, WM_USER + 303, 7, 0));
  EXPECT_FALSE(PmPostAtThreadEnd(tid + 1000, g_target, WM_USER + 303, 7, 0));
  PmTestPump(20);
  EXPECT_TRUE(g_seen.empty()) << "reported before the worker left";
  EXPECT_EQ(DosWaitThread(&wait, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);

  // The read returns: the worker leaves, and only its end arrives.
  ASSERT_EQ(::write(g_pipe[1], "x", 1), 1);
  EXPECT_TRUE(PmTestWaitFor([] { return !g_seen.empty(); }));
  PmTestPump(20);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].msg, WM_USER + 303);
  EXPECT_EQ(g_seen[0].mp1, 7);
  EXPECT_TRUE(g_seen[0].mainThread);
  EXPECT_TRUE(g_blockedLeft.load());
  EXPECT_EQ(DosWaitThread(&wait, DCWW_NOWAIT), NO_ERROR);
  EXPECT_EQ(DosWaitThread(&wait, DCWW_WAIT), NO_ERROR);
  EXPECT_EQ(DosKillThread(tid), NO_ERROR);  // gone: at once
  // Asked for after the end: posted at once.
  g_seen.clear();
  EXPECT_TRUE(PmPostAtThreadEnd(tid, g_target, WM_USER + 304, 0, 0));
  PmTestPump();
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].msg, WM_USER + 304);
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
}

// ---- Drag information ----
std::vector<std::string> g_dragSeen;
MRESULT DragProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == DM_DRAGOVER || msg == DM_DROP) {
    auto* info = static_cast<PDRAGINFO>(PVOIDFROMMP(mp1));
    if (!DrgAccessDraginfo(info)) return MRFROM2SHORT(DOR_NODROPOP, 0);
    std::string line = msg == DM_DROP ? "drop" : "over";
    for (ULONG i = 0; i < info->cditem; ++i) {
      PDRAGITEM item = DrgQueryDragitemPtr(info, i);
      char buf[300];
      line += " [";
      DrgQueryStrName(item->hstrContainerName, sizeof buf, buf);
      line += buf;
      line += "|";
      DrgQueryStrName(item->hstrSourceName, sizeof buf, buf);
      line += buf;
      line += "|";
      DrgQueryStrName(item->hstrType, sizeof buf, buf);
      line += buf;
      line += DrgVerifyRMF(item, "DRM_OS2FILE", "DRF_TEXT") ? "|file]" : "|-]";
    }
    DrgFreeDraginfo(info);
    g_dragSeen.push_back(line);
    return MRFROM2SHORT(DOR_DROP, DO_COPY);
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(LayerTest, DroppedUrlsBecomeDragItems) {
  dlg_ = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, DragProc, 0, IDD_MAIN, nullptr);
  const std::string dir = ::testing::TempDir();
  const std::string wav = dir + "drop me.wav";
  const std::string txt = dir + "notes.txt";
  std::ofstream(wav) << "RIFF";
  std::ofstream(txt) << "hello";
  g_dragSeen.clear();
  ASSERT_TRUE(PmTestDropUrls(dlg_, {"file://" + wav, "file://" + txt, "http://example.org/a.bin"}));
  ASSERT_EQ(g_dragSeen.size(), 2u);
  const std::string items = " [" + dir + "|drop me.wav|Digital Audio|file] [" + dir + "|notes.txt|Plain Text|file]";
  EXPECT_EQ(g_dragSeen[0], "over" + items + " [|a.bin|Binary Data|-]");
  EXPECT_EQ(g_dragSeen[1], "drop" + items + " [|a.bin|Binary Data|-]");

  // A local file's type is only a guess from its name: every regular file
  // that is neither audio nor text is binary data, whatever the toolkit
  // makes of its name; folders and special files are not.
  const std::string sub = dir + "a folder";
  std::filesystem::create_directories(sub);
  const std::string fifo = dir + "pipe.wav";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const struct {
    std::string path;
    const char* type;
  } locals[] = {
      {dir + "LOOP.RAW", "Binary Data"},
      {dir + "take.iff", "Binary Data"},
      {dir + "drum.sam", "Binary Data"},
      {dir + "cover.png", "Binary Data"},
      {dir + "x.aif", "Digital Audio"},
      {sub, "Folder"},
      {fifo, "Special File"},
  };
  for (const auto& c : locals) {
    if (c.path != sub && c.path != fifo) std::ofstream(c.path) << "data";
    g_dragSeen.clear();
    PmTestDropUrls(dlg_, {"file://" + c.path});
    ASSERT_FALSE(g_dragSeen.empty()) << c.path;
    EXPECT_NE(g_dragSeen[0].find(std::string("|") + c.type + "|file]"), std::string::npos) << g_dragSeen[0];
    if (c.path != sub) std::remove(c.path.c_str());
  }
  std::filesystem::remove(sub);
  // A procedure that refuses (the default) gets no drop.
  const HWND other = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, IDD_INFO, nullptr);
  EXPECT_FALSE(PmTestDropUrls(other, {"file://" + wav}));
  WinDestroyWindow(other);
  std::remove(wav.c_str());
  std::remove(txt.c_str());
}

// ---- Help ----
TEST_F(LayerTest, HelpInstanceShowsPanelsByIdAndForTheHelpKey) {
  HELPINIT init{};
  init.cb = sizeof init;
  init.phtHelpTable = 0xFFFF0000u | IDH_TABLE;
  init.pszHelpWindowTitle = "Sonarel - Help";
  init.pszHelpLibraryName = "/nonexistent/SNR.hlp";
  EXPECT_EQ(WinCreateHelpInstance(1, &init), NULLHANDLE);
  EXPECT_NE(init.ulReturnCode, 0u);

  init.pszHelpLibraryName = HELP_DIR_EN "/SNR.hlp";
  const HWND help = WinCreateHelpInstance(1, &init);
  ASSERT_NE(help, NULLHANDLE);
  EXPECT_EQ(init.ulReturnCode, 0u);
  const HWND dlg = Load(IDD_MAIN);
  ASSERT_TRUE(WinAssociateHelpInstance(help, dlg));
  EXPECT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, IDH_GENERAL, HM_RESOURCEID), 0);
  EXPECT_EQ(PmTestHelpPanel(), IDH_GENERAL);
  EXPECT_EQ(PmTestHelpTitle(), "Sonarel - Help");
  EXPECT_NE(WinSendMsg(help, HM_DISPLAY_HELP, 4321, HM_RESOURCEID), 0);

  // The help key: the focused control's panel, else the dialog's extended panel.
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, IDC_IMPORT_BTN));
  PmTestKey(dlg, "F1");
  EXPECT_EQ(PmTestHelpPanel(), 1013);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, IDC_FORMAT_LIST));
  PmTestKey(dlg, "F1");
  EXPECT_EQ(PmTestHelpPanel(), 1014);
  const HWND status = WinLoadDlg(HWND_DESKTOP, dlg, WinDefDlgProc, 0, IDD_STATUS, nullptr);
  PmTestPump();
  PmTestKey(status, "F1");
  EXPECT_EQ(PmTestHelpPanel(), 1030);
  WinDestroyWindow(status);
  EXPECT_TRUE(WinDestroyHelpInstance(help));
  EXPECT_FALSE(WinDestroyHelpInstance(help));
}

// A link in a panel shows the panel it names in the same window, from the
// keyboard as with the mouse.
TEST_F(LayerTest, HelpLinksLeadToTheirPanels) {
  testutil::TempDir dir;
  const std::string lib = dir.file("links.hlp");
  testutil::WriteFile(lib, testutil::Bytes(kLinked, kLinked + sizeof kLinked - 1));
  HELPINIT init{};
  init.cb = sizeof init;
  init.pszHelpWindowTitle = "Sonarel - Help";
  init.pszHelpLibraryName = lib.c_str();
  const HWND help = WinCreateHelpInstance(1, &init);
  ASSERT_NE(help, NULLHANDLE);
  ASSERT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, IDH_GENERAL, HM_RESOURCEID), 0);
  ASSERT_EQ(PmTestHelpPanel(), IDH_GENERAL);
  PmTestKey(help, "Tab");  // the window opens with the focus in the text: onto its first link
  PmTestKey(help, "Enter");
  EXPECT_EQ(PmTestHelpPanel(), 1013);
  PmTestKey(help, "Tab");  // the focus stays in the text: onto the new panel's link
  PmTestKey(help, "Enter");
  EXPECT_EQ(PmTestHelpPanel(), 1027);
  EXPECT_EQ(PmTestHelpTitle(), "Sonarel - Help");
  WinDestroyHelpInstance(help);
}

// The help window's contents are reached from any panel and lead on by their
// links; Back returns through the pages shown since the window opened, and
// Escape closes it. Without a list in the library, the contents list every
// panel in its order.
TEST_F(LayerTest, HelpWindowHasContentsBackAndEscape) {
  testutil::TempDir dir;
  const struct {
    std::string library;
    const char* heading;
    std::vector<int> links;
  } cases[] = {
      {std::string(kLinked) + ":contents Index\n1027\n  1013\n", "Index", {1027, 1013}},
      {kLinked, "Contents", {1000, 1013, 1027}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    const std::string lib = dir.file("contents.hlp");
    testutil::WriteFile(lib, testutil::Bytes(c.library.begin(), c.library.end()));
    HELPINIT init{};
    init.cb = sizeof init;
    init.pszHelpWindowTitle = "Sonarel - Help";
    init.pszHelpLibraryName = lib.c_str();
    const HWND help = WinCreateHelpInstance(1, &init);
    ASSERT_NE(help, NULLHANDLE);
    ASSERT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, IDH_GENERAL, HM_RESOURCEID), 0);
    PmTestKey(help, "Alt+B");  // nothing to go back to yet
    EXPECT_EQ(PmTestHelpPanel(), IDH_GENERAL);
    PmTestKey(help, "Alt+C");
    EXPECT_EQ(PmTestHelpPanel(), PM_TEST_HELP_CONTENTS);
    EXPECT_EQ(PmTestHelpHeading(), c.heading);
    EXPECT_EQ(PmTestHelpLinks(), c.links);
    PmTestKey(help, "Tab");  // onto the second entry
    PmTestKey(help, "Tab");
    PmTestKey(help, "Enter");
    EXPECT_EQ(PmTestHelpPanel(), c.links[1]);
    PmTestKey(help, "Alt+B");
    EXPECT_EQ(PmTestHelpPanel(), PM_TEST_HELP_CONTENTS);
    PmTestKey(help, "Alt+B");
    EXPECT_EQ(PmTestHelpPanel(), IDH_GENERAL);
    EXPECT_TRUE(PmTestHelpVisible());
    PmTestKey(help, "Escape");
    EXPECT_FALSE(PmTestHelpVisible());
    // Opened again, it starts afresh: no way back into what was shown before.
    ASSERT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, 1027, HM_RESOURCEID), 0);
    EXPECT_TRUE(PmTestHelpVisible());
    PmTestKey(help, "Alt+B");
    EXPECT_EQ(PmTestHelpPanel(), 1027);
    EXPECT_EQ(WinSendMsg(help, HM_HELP_CONTENTS, 0, 0), 0);
    EXPECT_EQ(PmTestHelpPanel(), PM_TEST_HELP_CONTENTS);
    WinDestroyHelpInstance(help);
  }
}

// A bare library name is read beside the program, as in the build folder, and
// else from the data folder of the prefix the program is installed in.
TEST_F(LayerTest, HelpLibraryIsFoundBesideTheProgramOrInTheInstalledDataFolder) {
  testutil::TempDir dir;
  const std::string bin = dir.file("bin"), data = dir.file("share/sample");
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(data);
  testutil::WriteFile(data + "/SNR.hlp", {'S'});
  EXPECT_EQ(PmTestHelpLibraryPath("SNR.hlp", bin), data + "/SNR.hlp");
  testutil::WriteFile(bin + "/SNR.hlp", {'S'});
  EXPECT_EQ(PmTestHelpLibraryPath("SNR.hlp", bin), bin + "/SNR.hlp");
  // Missing in both: the name beside the program, whose failure is reported.
  EXPECT_EQ(PmTestHelpLibraryPath("SNRger.hlp", bin), bin + "/SNRger.hlp");
  EXPECT_EQ(PmTestHelpLibraryPath("/elsewhere/SNR.hlp", bin), "/elsewhere/SNR.hlp");
}

TEST_F(LayerTest, CurrentDirectoryIsTheFullPosixPath) {
  char buf[4096];
  ULONG size = sizeof buf;
  ASSERT_EQ(DosQueryCurrentDir(0, buf, &size), NO_ERROR);
  EXPECT_EQ(buf[0], '/');
  EXPECT_EQ(std::string(buf), PmCurrentDir());
  ULONG small = 1;
  EXPECT_EQ(DosQueryCurrentDir(0, buf, &small), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(small, PmCurrentDir().size() + 1);
}

}  // namespace

}  // namespace layer_test
