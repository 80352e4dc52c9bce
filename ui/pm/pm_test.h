// The layer's test interface: use the dialogs as a user would, answer modal
// dialogs and message boxes, read controls, grab windows as PNG. Link the
// library `samplepm_test`; run with QT_QPA_PLATFORM=offscreen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/pm/pm.h"
#include "ui/pm/template.h"

// Starts the toolkit for a test process (offscreen unless QT_QPA_PLATFORM says
// otherwise) with the given resources; may be called again to switch editions.
void PmTestInit(const ResourceSet& res);

// Handles pending toolkit events and posted messages until none are left (and
// at least `ms` milliseconds have passed).
void PmTestPump(int ms = 0);
// The longest a test waits for what must come: far beyond what a machine
// under load needs, so that it only turns a hang into a failure.
constexpr int PM_TEST_PATIENCE_MS = 300000;
// Pumps until cond() is true or timeoutMs passed; answers cond().
bool PmTestWaitFor(const std::function<bool()>& cond, int timeoutMs = PM_TEST_PATIENCE_MS);

// ---- As a user ----
// A mouse click in the middle of the control (push button, check box, ...).
bool PmTestClick(HWND ctl);
// Keys to the focused widget of the window: "Enter", "Escape", "Space", "Tab",
// "F1", "Alt+M" (a mnemonic), "Alt+Space", "Shift+F10", "Menu" (the system
// menu) or plain text.
bool PmTestKey(HWND wnd, const char* keys);
// Focuses the control, selects its text and types `text` (entry field,
// editable combo box, spin button).
bool PmTestType(HWND ctl, const char* text);
// Picks row `index` of a list or combo box as from its open list.
bool PmTestSelect(HWND ctl, int index);
// Chooses the system menu item `id` of a dialog as from its menu.
bool PmTestChooseSysMenu(HWND dlg, USHORT id);
// The text of every item of a dialog's system menu ("" for a separator).
std::vector<std::string> PmTestSysMenuItems(HWND dlg);
// Whether the system menu is open; closes it.
bool PmTestTakeSysMenuOpen(HWND dlg);
// The side of the icon the system menu opens from, in pixels.
int PmTestSysIconSize(HWND dlg);
// Drops URLs ("file:///tmp/a.wav") on a window; answers whether it was accepted.
bool PmTestDropUrls(HWND wnd, const std::vector<std::string>& urls);

// ---- Answering modal windows ----
struct PmTestMsgBox {
  std::string text;
  std::string title;                 // the caption shown
  std::vector<std::string> buttons;  // as shown, in order (Qt marks a mnemonic with "&")
  ULONG style;
  HWND owner;
  bool moveable;
  std::string detail;  // the informative line below the text
};
// The next message box answers `mbid` at once without waiting for input.
// Unanswered message boxes in a test answer their first button.
void PmTestAnswerMessageBox(ULONG mbid);
// Every message box shown since the last call.
std::vector<PmTestMsgBox> PmTestTakeMessageBoxes();

// The next message box runs `action` once it shows, before it is answered.
void PmTestInMessageBox(std::function<void()> action);
// Keys, as PmTestKey, to the window that is active now, as a user types them
// without choosing a window: a message box or file dialog while it is up, the
// help window once the help key opened it.
bool PmTestKeyActive(const char* keys);
// What the active window is: "dialog <template id>", "help", "message box",
// "file dialog", or "" for none.
std::string PmTestActiveWindow();

// The next file dialog ends with OK and this path (or is cancelled if empty).
void PmTestAnswerFileDlg(const std::string& path);
// Title and OK button text of the file dialogs shown since the last call.
struct PmTestFileDlg {
  std::string title;
  std::string okButton;
  std::string proposed;
  bool save;
};
std::vector<PmTestFileDlg> PmTestTakeFileDlgs();

// The next file dialog is the real one. Once it shows, `typed` goes into its
// file name field (a final "\n" presses Enter there), the toolkit runs a
// moment, `seen` gets what the dialog shows, and the dialog is cancelled. A
// message box that the dialog opens itself is read and closed.
struct PmTestFileDlgView {
  std::vector<std::string> labels;   // every visible label
  std::vector<std::string> buttons;  // every visible push button
  std::vector<std::string> fileTypes;
  std::string accept;   // the OK button
  std::string boxText;  // the dialog's own message box, if it showed one
  std::vector<std::string> boxButtons;
  // The detail view: each file's size and type column, and whether every
  // column shows whole beside the others.
  std::vector<std::string> sizes;
  std::vector<std::string> types;
  bool columnsFit = false;
};
// With a png path, the dialog is grabbed there as it shows then.
// With inOwnBox, that runs once the dialog's own message box is up, before
// the box is read and closed.
void PmTestDriveFileDlg(const std::string& typed, std::function<void(const PmTestFileDlgView&)> seen,
                        const std::string& pngPath = "", std::function<void()> inOwnBox = nullptr);

// Runs once when the next dialog with this id has been built and initialised
// (for a modal one: inside its loop). Handlers stack per id, oldest first.
void PmTestOnDialog(ULONG id, std::function<void(HWND dlg)> action);

// ---- Reading state ----
std::string PmTestText(HWND wnd);       // a control's text or a dialog's title (with "~")
std::string PmTestShownText(HWND wnd);  // as displayed (mnemonic marker removed)
bool PmTestChecked(HWND ctl);
bool PmTestEnabled(HWND wnd);
bool PmTestVisible(HWND wnd);
bool PmTestFocused(HWND ctl);
int PmTestSelection(HWND ctl);  // LIT_NONE if none
std::vector<std::string> PmTestItems(HWND ctl);
int PmTestSliderPos(HWND ctl);
// Every control of a dialog in template order.
std::vector<HWND> PmTestControls(HWND dlg);
// The dialog with this template id that is open now, or NULLHANDLE.
HWND PmTestFindDialog(ULONG id);
bool PmTestIsModal(HWND dlg);

struct PmRect {
  int x, y, w, h;  // pixels, top-left origin, relative to the dialog's client area
};
PmRect PmTestRect(HWND wnd);  // the visible part (a drop-down's entry only)
PmRect PmTestClientSize(HWND dlg);
// Whether the control's text is shown whole (no clipping, no elision); for
// controls without text, true.
bool PmTestTextFits(HWND ctl, std::string* why = nullptr);
// A control's tool tip ("" if none).
std::string PmTestToolTip(HWND ctl);
// The window class the program's windows get and the desktop entry they name.
std::string PmTestWindowClass();
// How many pixels a dialog is wider than its title needs beside a window
// manager's icon and buttons (negative: the title is cut).
int PmTestTitleSpare(HWND dlg);
std::string PmTestDesktopEntry();
// Whether an entry field shows the first character of its text at its left edge.
bool PmTestShowsTextStart(HWND ctl);
// The mnemonic character of a control's text, or 0.
char PmTestMnemonic(HWND ctl);

// Last page the help window showed: a panel id, PM_TEST_HELP_CONTENTS for the
// contents page, 0 if none; the window's title, the page's heading and the
// panels the page links to, in order; whether the window is open.
constexpr int PM_TEST_HELP_CONTENTS = -1;
int PmTestHelpPanel();
std::string PmTestHelpTitle();
std::string PmTestHelpHeading();
std::vector<int> PmTestHelpLinks();
bool PmTestHelpVisible();
// The file the help instance reads for a library name, for a program in programDir.
std::string PmTestHelpLibraryPath(const std::string& name, const std::string& programDir);

// Writes a PNG of the window; answers success.
bool PmTestGrab(HWND wnd, const std::string& pngPath);

// Every message the procedure of a dialog received, oldest first (recorded
// from the call on; empty to stop recording).
struct PmTestMsg {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  bool mainThread;
};
void PmTestRecord(bool on);
std::vector<PmTestMsg> PmTestTakeRecorded();
