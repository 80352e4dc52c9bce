// The layer's own records behind the handles of pm.h. Only ui/pm/ includes this.
#pragma once

#include <QDialog>
#include <QEventLoop>
#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSpinBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/pm/pm.h"
#include "ui/pm/template.h"

namespace pm {

enum class Kind { Dialog, Control, Menu, Help };

struct Win {
  HWND hwnd = 0;
  Kind kind = Kind::Control;
  HWND parent = 0;
  HWND owner = 0;
  USHORT id = 0;
  CtlClass cls = CtlClass::Static;
  ULONG style = 0;
  ULONG user = 0;
  std::string text;  // as set, with "~"
  QPointer<QWidget> widget;

  // Dialogs.
  PFNWP proc = nullptr;
  const DlgTemplate* tmpl = nullptr;
  std::vector<HWND> children;  // template order
  bool building = false;       // no notifications while the template is turned into widgets
  bool modal = false;
  bool dismissed = false;
  bool destroyed = false;
  ULONG result = 0;
  QEventLoop* loop = nullptr;
  double unitX = 2.0;
  double unitY = 2.0;
  HWND sysMenu = 0;     // the menu window FID_SYSMENU
  HWND sysSubMenu = 0;  // its drop-down
  QWidget* sysButton = nullptr;
  // The control whose command is being carried out: the help of what that
  // command opens (a file dialog, a message box) is this control's, not
  // that of whatever has the focus. Cleared when the user moves the focus.
  USHORT helpFrom = 0;

  // Menus.
  QPointer<QMenu> menu;
  HWND menuOwner = 0;  // the dialog that receives its commands
  HWND subMenu = 0;    // for FID_SYSMENU: the drop-down

  // Controls.
  LONG increments = 100;
  int templateWidth = 0;  // pixels, as the template places it (spin buttons widen from it)
  HWND buddy = 0;         // a label's mnemonic target
  bool sorted = false;
  QString toolTip;  // the front end's own, ahead of the layer's
};

Win* Find(HWND hwnd);
Win* NewWin(Kind kind);
void Forget(HWND hwnd);
std::vector<HWND> OwnedDialogs(HWND owner);
HWND HwndOf(const QWidget* w);  // the control or dialog a widget belongs to
Win* DialogOf(Win* w);          // the dialog a window is or belongs to

// The widget of a window, or nullptr.
QWidget* WidgetOf(HWND hwnd);

// The control factory (controls.cpp): a template control as a widget, placed
// on its dialog; spin buttons refit when their limits change.
Win* BuildControl(Win* dlg, const CtlTemplate& c, QWidget* parent);
void PlaceControl(Win* dlg, Win* w, const CtlTemplate& c);
void FitSpinWidth(Win* w, QSpinBox* sb);
QMargins LineEditInsets(const QLineEdit* le);
void SetColor(QWidget* w, QPalette::ColorRole role, LONG rgb);
// A control's notification to its owner (none while its dialog is built).
void Notify(Win* ctl, USHORT code);
// A dialog wide enough for its whole title beside a window manager's icon and
// buttons; it widens about its centre, its controls with it (dialogs.cpp).
void FitTitle(Win* dlg);
// The room a title needs: its text in a bold title font, and the icon and
// three buttons that window managers draw beside it.
int TitleRoom(const QString& title, const QFont& dialogFont);
// The system menu of a dialog with FCF_SYSMENU (controlmsgs.cpp).
void BuildSysMenu(Win* dlg, QDialog* dw);

// Calls a dialog's procedure (recorded for the tests).
MRESULT CallProc(Win* dlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ControlMsg(Win* w, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT MenuMsg(Win* w, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT HelpMsg(Win* w, ULONG msg, MPARAM mp1, MPARAM mp2);

// Nested loops (modal dialogs, message and file boxes) count their depth.
struct NestedLoop {
  NestedLoop();
  ~NestedLoop();
};

// Texts: "~" marks the mnemonic; Qt marks it with "&".
QString Mnemonic(const std::string& text);
QString Plain(const std::string& text);
QFont FontFromName(const char* name);  // "8.Helvetica"
QFont DialogFont();
QPixmap ImagePixmap(ULONG id, bool pointer);
QIcon ProgramIcon();

// While one lives, the running file dialog's OK button keeps this text, also
// where the toolkit would relabel it (a folder in the name field).
struct FileDlgAcceptText {
  explicit FileDlgAcceptText(const char* text);
  ~FileDlgAcceptText();
};

// The help key in a dialog; `opened`: it came from a window the dialog
// opened (a message box, a file dialog, the toolkit's own box in one).
void HelpKey(Win* dlg, bool opened = false);
// Whether the help window that showed a page last is open.
bool HelpWindowVisible();
// The page that window shows: its panel (0: none yet), the window's title,
// the page's heading and the panels it links to.
struct HelpShown {
  int panel = 0;
  std::string title;
  std::string heading;
  std::vector<int> links;
};
HelpShown LastHelpShown();
// Where the help instance reads a library: a bare name beside the program,
// or else in the installed data folder.
QString HelpLibraryPath(const QString& name, const QString& programDir);
// Drag and drop on a dialog.
class DlgWidget;
void ShowSysMenu(Win* dlg);

// Test hooks (set by pm_test.cpp).
struct TestHooks {
  bool active = false;
  std::function<void(HWND, ULONG, MPARAM, MPARAM)> record;
  std::function<ULONG(const std::string& text, const std::string& title, ULONG style, HWND owner,
                      const std::vector<std::string>& buttons)>
      msgBox;
  std::function<bool(FILEDLG* fd)> fileDlg;              // true if it answered
  std::function<void(QDialog* fileDialog)> realFileDlg;  // once: the real dialog is up, a test drives it
  std::function<void(HWND dlg, ULONG id)> dialogUp;
  std::function<void()> inMsgBox;  // once: the next message box is up, a test acts in it
  std::string msgDetail;           // the detail line of the box msgBox is asked about
};
TestHooks& Hooks();
bool IsMainThread();

}  // namespace pm
