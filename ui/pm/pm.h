// The dialog-window services the front end is written against: handles,
// messages, window procedures, dialogs from templates, controls, message boxes,
// the file dialog, the window list, drag and drop, help, the current directory
// and worker threads. Built on Qt 6 Widgets in ui/pm/*.cpp; no Qt type appears
// here, and nothing outside ui/pm/ includes a Qt header.
//
// What is where in ui/: this layer (ui/pm/), the resources (ui/res/) and the
// ids (ui/ids.h); the messages (ui/messages.*: HandleError, DisplayMessage,
// AboutProc, hwndDlg) and the lists (ui/lists.*: ExportList, RawList,
// SetupTyp, SetupFmt, Frequenzen); the dialog program itself (ui/main.cpp,
// ui/maindlg.*, the passes and status dialog, the information and format
// dialogs, drag and drop, help). Every ui/*.cpp except main.cpp goes into
// the library `sample_ui` that both editions and the ui tests link, so keep
// program-wide globals out of main.cpp (hwndDlg is defined in ui/messages.cpp).
//
// Threads: everything here is for the main thread, except WinPostMsg,
// PmThreadStopped and DosQueryCurrentDir, which any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using ULONG = uint32_t;
using LONG = int32_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using UCHAR = uint8_t;
using BOOL = int32_t;
using APIRET = ULONG;
using TID = LONG;
using PSZ = char*;
using PCSZ = const char*;

// Window handles are small numbers; a destroyed window's handle is never reused,
// so a stale handle simply fails.
using HWND = uintptr_t;
using HAB = uintptr_t;
using HMQ = uintptr_t;
using HMODULE = uintptr_t;
using HPOINTER = uintptr_t;
using HSWITCH = uintptr_t;
using HPROGRAM = uintptr_t;
using HSTR = const char*;  // a drag string: zero-terminated text, or nullptr

constexpr HWND NULLHANDLE = 0;
constexpr HWND HWND_DESKTOP = 1;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Message parameters and results carry integers or pointers.
using MPARAM = intptr_t;
using MRESULT = intptr_t;
using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

inline MPARAM MPFROMLONG(LONG l) { return static_cast<MPARAM>(l); }
inline MPARAM MPFROMSHORT(SHORT s) { return static_cast<MPARAM>(static_cast<USHORT>(s)); }
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
  return static_cast<MPARAM>(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
inline MPARAM MPFROMP(const void* p) { return reinterpret_cast<MPARAM>(p); }
inline MPARAM MPFROMHWND(HWND h) { return static_cast<MPARAM>(h); }
inline LONG LONGFROMMP(MPARAM mp) { return static_cast<LONG>(mp); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(static_cast<ULONG>(mp) & 0xFFFF); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(static_cast<ULONG>(mp) >> 16); }
inline void* PVOIDFROMMP(MPARAM mp) { return reinterpret_cast<void*>(mp); }
inline HWND HWNDFROMMP(MPARAM mp) { return static_cast<HWND>(mp); }
inline MRESULT MRFROMLONG(LONG l) { return static_cast<MRESULT>(l); }
inline MRESULT MRFROMSHORT(SHORT s) { return static_cast<MRESULT>(static_cast<USHORT>(s)); }
inline MRESULT MRFROM2SHORT(USHORT lo, USHORT hi) { return MPFROM2SHORT(lo, hi); }
inline LONG LONGFROMMR(MRESULT mr) { return static_cast<LONG>(mr); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return SHORT1FROMMP(mr); }
inline USHORT SHORT2FROMMR(MRESULT mr) { return SHORT2FROMMP(mr); }

// ---- Window messages ----
constexpr ULONG WM_NULL = 0x0000;
constexpr ULONG WM_CREATE = 0x0001;
constexpr ULONG WM_DESTROY = 0x0002;
constexpr ULONG WM_COMMAND = 0x0020;     // mp1: command id; mp2: MPFROM2SHORT(CMDSRC_*, pointer?)
constexpr ULONG WM_SYSCOMMAND = 0x0021;  // mp1: SC_* or a system-menu item id; mp2 as WM_COMMAND
constexpr ULONG WM_HELP = 0x0022;
constexpr ULONG WM_CLOSE = 0x0029;
constexpr ULONG WM_QUIT = 0x002A;
constexpr ULONG WM_CONTROL = 0x0030;  // mp1: MPFROM2SHORT(control id, notification); mp2: control
constexpr ULONG WM_INITDLG = 0x003B;  // mp1: focus window; mp2: creation parameter
constexpr ULONG WM_UPDATEFRAME = 0x0042;
constexpr ULONG WM_USER = 0x1000;

// Drag and drop: mp1 is a PDRAGINFO. DM_DRAGOVER answers MRFROM2SHORT(DOR_*, DO_*).
constexpr ULONG DM_DRAGOVER = 0x032E;
constexpr ULONG DM_DROP = 0x032F;
constexpr USHORT DOR_NODROP = 0;
constexpr USHORT DOR_DROP = 1;
constexpr USHORT DOR_NODROPOP = 2;
constexpr USHORT DOR_NEVERDROP = 3;
constexpr USHORT DO_COPY = 0x0010;
constexpr USHORT DO_MOVE = 0x0020;
constexpr USHORT DO_DEFAULT = 0xBFFE;

// Command sources (low word of mp2 of WM_COMMAND / WM_SYSCOMMAND).
constexpr USHORT CMDSRC_OTHER = 0;
constexpr USHORT CMDSRC_PUSHBUTTON = 1;
constexpr USHORT CMDSRC_MENU = 2;
constexpr USHORT CMDSRC_ACCELERATOR = 3;

// System commands.
constexpr USHORT SC_MINIMIZE = 0x8002;
constexpr USHORT SC_CLOSE = 0x8004;
constexpr USHORT SC_RESTORE = 0x8008;
constexpr USHORT SC_SYSMENU = 0x800A;

// Dialog results. Escape gives WM_COMMAND DID_CANCEL; WinDefDlgProc dismisses a
// dialog on any WM_COMMAND with the command id and on WM_CLOSE with DID_CANCEL.
constexpr USHORT DID_OK = 1;
constexpr USHORT DID_CANCEL = 2;
constexpr USHORT DID_ERROR = 0xFFFF;

// Frame ids (WinWindowFromID on a dialog).
constexpr USHORT FID_SYSMENU = 0x8002;
constexpr USHORT FID_TITLEBAR = 0x8003;

// ---- Control classes, styles, notifications and messages ----
// Window styles, any control.
constexpr ULONG WS_VISIBLE = 0x80000000u;
constexpr ULONG WS_DISABLED = 0x40000000u;
constexpr ULONG WS_TABSTOP = 0x00020000u;
constexpr ULONG WS_GROUP = 0x00010000u;

// Buttons.
constexpr ULONG BS_PUSHBUTTON = 0x0000;
constexpr ULONG BS_CHECKBOX = 0x0001;
constexpr ULONG BS_AUTOCHECKBOX = 0x0002;
constexpr ULONG BS_AUTORADIOBUTTON = 0x0004;
constexpr ULONG BS_PRIMARYSTYLES = 0x000F;
constexpr ULONG BS_DEFAULT = 0x0400;
constexpr USHORT BN_CLICKED = 1;
constexpr ULONG BM_CLICK = 0x0120;
constexpr ULONG BM_QUERYCHECK = 0x0124;  // answers 0 or 1
constexpr ULONG BM_SETCHECK = 0x0125;    // mp1: 0 or 1; answers the previous state

// Static controls: the text alignment uses the DT_* bits.
constexpr ULONG SS_TEXT = 0x0001;
constexpr ULONG SS_GROUPBOX = 0x0005;
constexpr ULONG SS_ICON = 0x0003;    // text "#id": pointer resource id
constexpr ULONG SS_BITMAP = 0x0004;  // text "#id": bitmap resource id
constexpr ULONG SS_PRIMARYSTYLES = 0x000F;
constexpr ULONG DT_LEFT = 0x0000;
constexpr ULONG DT_CENTER = 0x0100;
constexpr ULONG DT_RIGHT = 0x0200;
constexpr ULONG DT_VCENTER = 0x0400;
constexpr ULONG DT_MNEMONIC = 0x2000;
constexpr ULONG DT_WORDBREAK = 0x4000;

// Entry fields.
constexpr ULONG ES_AUTOSCROLL = 0x0004;
constexpr ULONG ES_MARGIN = 0x0008;
constexpr ULONG ES_READONLY = 0x0040;
constexpr USHORT EN_CHANGE = 4;

// Combo boxes (drop-down lists and editable drop-down combo boxes) and list boxes.
constexpr ULONG CBS_DROPDOWN = 0x0002;      // editable
constexpr ULONG CBS_DROPDOWNLIST = 0x0004;  // not editable
constexpr USHORT CBN_EFCHANGE = 1;          // the entry text changed (also by a new selection)
constexpr USHORT CBN_EFSCROLL = 2;
constexpr USHORT CBN_SHOWLIST = 4;
constexpr USHORT CBN_LBSCROLL = 5;
constexpr USHORT CBN_LBSELECT = 6;  // a new selection
constexpr USHORT CBN_ENTER = 7;
constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;
constexpr ULONG LM_INSERTITEM = 0x0161;  // mp1: index or LIT_END / LIT_SORTASCENDING; mp2: text; answers the index
constexpr ULONG LM_DELETEITEM = 0x0163;
constexpr ULONG LM_SELECTITEM = 0x0164;      // mp1: index (LIT_NONE deselects); mp2: TRUE
constexpr ULONG LM_QUERYSELECTION = 0x0165;  // answers the index or LIT_NONE
constexpr ULONG LM_QUERYITEMTEXTLENGTH = 0x0167;
constexpr ULONG LM_QUERYITEMTEXT = 0x0168;  // mp1: MPFROM2SHORT(index, buffer size); mp2: buffer
constexpr ULONG LM_DELETEALL = 0x016E;
constexpr SHORT LIT_END = -1;
constexpr SHORT LIT_SORTASCENDING = -2;
constexpr SHORT LIT_SORTDESCENDING = -3;
constexpr SHORT LIT_NONE = -1;
constexpr SHORT LIT_FIRST = -1;

// Spin buttons (numeric).
constexpr ULONG SPBS_MASTER = 0x0010;
constexpr ULONG SPBS_NUMERICONLY = 0x0001;
constexpr ULONG SPBS_JUSTCENTER = 0x000C;
constexpr USHORT SPBN_CHANGE = 0x020D;
constexpr ULONG SPBM_SETTEXTLIMIT = 0x0202;     // mp1: characters
constexpr ULONG SPBM_QUERYVALUE = 0x0205;       // mp1: LONG*; mp2: MPFROM2SHORT(0, SPBQ_*); answers TRUE if valid
constexpr ULONG SPBM_SETLIMITS = 0x0207;        // mp1: upper; mp2: lower
constexpr ULONG SPBM_SETCURRENTVALUE = 0x0208;  // mp1: value
constexpr USHORT SPBQ_UPDATEIFVALID = 0;
constexpr USHORT SPBQ_ALWAYSUPDATE = 1;
constexpr USHORT SPBQ_DONOTUPDATE = 3;

// Slider, used as a read-only progress bar; the template's data gives the
// number of increments of its scale.
constexpr ULONG SLS_READONLY = 0x0080;
constexpr ULONG SLS_RIBBONSTRIP = 0x0100;
constexpr ULONG SLM_SETSLIDERINFO =
    0x0369;  // mp1: MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE); mp2: increment
constexpr ULONG SLM_QUERYSLIDERINFO = 0x036A;  // same mp1; answers the increment
constexpr USHORT SMA_SLIDERARMPOSITION = 3;
constexpr USHORT SMA_INCREMENTVALUE = 1;

// Menus (the system menu of a dialog with FCF_SYSMENU).
struct MENUITEM {
  SHORT iPosition;  // MIT_END to append
  USHORT afStyle;   // MIS_*
  USHORT afAttribute;
  USHORT id;
  HWND hwndSubMenu;
  ULONG hItem;
};
constexpr ULONG MM_INSERTITEM = 0x0180;  // mp1: MENUITEM*; mp2: text; answers the position or MIT_ERROR
constexpr ULONG MM_QUERYITEM = 0x0182;   // mp1: MPFROM2SHORT(id, search submenus); mp2: MENUITEM*
constexpr ULONG MM_QUERYITEMCOUNT = 0x0184;
constexpr SHORT MIT_END = -1;
constexpr SHORT MIT_ERROR = -1;
constexpr USHORT MIS_TEXT = 0x0001;
constexpr USHORT MIS_SUBMENU = 0x0010;
constexpr USHORT MIS_SEPARATOR = 0x0004;
constexpr USHORT MIS_SYSCOMMAND = 0x0040;  // choosing it gives WM_SYSCOMMAND instead of WM_COMMAND

// Frame flags of a dialog template.
constexpr ULONG FCF_TITLEBAR = 0x0001;
constexpr ULONG FCF_SYSMENU = 0x0002;
constexpr ULONG FCF_MINBUTTON = 0x0010;
constexpr ULONG FCF_DLGBORDER = 0x0200;

// Presentation parameters (WinSetPresParam).
constexpr ULONG PP_FOREGROUNDCOLOR = 1;  // value: LONG 0xRRGGBB
constexpr ULONG PP_BACKGROUNDCOLOR = 3;  // value: LONG 0xRRGGBB
constexpr ULONG PP_FONTNAMESIZE = 15;    // value: "8.Helvetica", "10.System Monospaced", "9.Roman"

// WinQueryWindow / WinQueryWindowUShort / window words.
constexpr LONG QW_OWNER = 4;
constexpr LONG QW_PARENT = 5;
constexpr LONG QWS_ID = -1;
constexpr LONG QWL_USER = 0;

// ---- Start and message loop ----
struct QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
};

// WinInitialize starts the toolkit (once per process) and loads the edition's
// resources (EditionResources, ui/pm/template.h).
HAB WinInitialize(ULONG options);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG size);
BOOL WinDestroyMsgQueue(HMQ hmq);
// Waits for the next posted message of the main thread's queue; FALSE at WM_QUIT.
BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last);
MRESULT WinDispatchMsg(HAB hab, const QMSG* qmsg);
// Safe from any thread; the message is handled on the main thread after the
// current message, in the order posted. Messages to windows that are gone, and
// messages posted by a worker that is being stopped, are dropped.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Calls the window's procedure (or the control's own handling) at once.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Dialogs ----
// Builds dialog `id` of the edition's resources (hmod 0) with `proc`, sends
// WM_INITDLG (mp2 = createParams) and shows it; modeless.
HWND WinLoadDlg(HWND parent, HWND owner, PFNWP proc, HMODULE hmod, ULONG id, void* createParams);
// As WinLoadDlg, then runs a nested loop until WinDismissDlg, destroys the
// dialog and returns the dismiss value (DID_ERROR if it could not be built).
ULONG WinDlgBox(HWND parent, HWND owner, PFNWP proc, HMODULE hmod, ULONG id, void* createParams);
// Ends a modal dialog's loop; a modeless dialog is hidden and destroyed.
BOOL WinDismissDlg(HWND hwndDlg, ULONG result);
MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinDestroyWindow(HWND hwnd);  // sends WM_DESTROY first

// ---- Windows and controls ----
HWND WinWindowFromID(HWND parent, ULONG id);
HWND WinQueryWindow(HWND hwnd, LONG cmd);            // QW_OWNER, QW_PARENT
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);  // QWS_ID
ULONG WinQueryWindowULong(HWND hwnd, LONG index);    // QWL_USER
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value);
BOOL WinEnableWindow(HWND hwnd, BOOL enable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinShowWindow(HWND hwnd, BOOL show);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
BOOL WinSetFocus(HWND desktop, HWND hwnd);
// Texts are UTF-8; "~" marks a mnemonic in buttons and labels.
BOOL WinSetWindowText(HWND hwnd, PCSZ text);
LONG WinQueryWindowText(HWND hwnd, LONG bufSize, char* buf);  // answers the length copied
LONG WinQueryWindowTextLength(HWND hwnd);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG id, PCSZ text);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG id, LONG bufSize, char* buf);
BOOL WinEnableControl(HWND hwndDlg, ULONG id, BOOL enable);
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG size, const void* value);
// The tool tip of a control ("" or nullptr: none, or for an entry field the
// text it cannot show whole). It stays until the next call.
BOOL PmSetToolTip(HWND hwnd, PCSZ text);

// ---- Message boxes ----
constexpr ULONG MB_OK = 0x0000;
constexpr ULONG MB_OKCANCEL = 0x0001;
constexpr ULONG MB_YESNO = 0x0004;
constexpr ULONG MB_YESNOCANCEL = 0x0005;
constexpr ULONG MB_NOICON = 0x0000;
constexpr ULONG MB_QUERY = 0x0010;
constexpr ULONG MB_ICONQUESTION = 0x0010;
constexpr ULONG MB_WARNING = 0x0020;
constexpr ULONG MB_ICONEXCLAMATION = 0x0020;
constexpr ULONG MB_INFORMATION = 0x0030;
constexpr ULONG MB_ICONASTERISK = 0x0030;
constexpr ULONG MB_ERROR = 0x0040;
constexpr ULONG MB_ICONHAND = 0x0040;
constexpr ULONG MB_ICONMASK = 0x00F0;
constexpr ULONG MB_MOVEABLE = 0x4000;
constexpr ULONG MB_APPLMODAL = 0x0000;
constexpr ULONG MBID_OK = 1;
constexpr ULONG MBID_CANCEL = 2;
constexpr ULONG MBID_YES = 6;
constexpr ULONG MBID_NO = 7;
constexpr ULONG MBID_ERROR = 0xFFFF;
// Modal; answers the button pressed. A null title gives the edition's default
// caption; a detail (why, in smaller words) shows below the text.
ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ title, ULONG id, ULONG style, PCSZ detail = nullptr);

// ---- File dialog ----
constexpr size_t CCHMAXPATH = 4096;
constexpr ULONG FDS_CENTER = 0x0001;
constexpr ULONG FDS_ENABLEFILELB = 0x0020;
constexpr ULONG FDS_OPEN_DIALOG = 0x0100;
constexpr ULONG FDS_SAVEAS_DIALOG = 0x0200;
// A plain record: it may be copied with memcpy.
struct FILEDLG {
  ULONG cbSize;
  ULONG fl;  // FDS_*
  ULONG ulUser;
  LONG lReturn;  // DID_OK or DID_CANCEL after the dialog
  LONG lSRC;
  PCSZ pszTitle;
  PCSZ pszOKButton;
  PFNWP pfnDlgProc;  // WinDefFileDlgProc
  PCSZ pszIType;
  char szIDrive[8];             // kept for the front end's "initial drive"; unused on POSIX
  char szFullFile[CCHMAXPATH];  // in: proposed path; out: the chosen full path
};
// Runs the file dialog on the record; answers a non-null handle if it ran.
HWND WinFileDlg(HWND parent, HWND owner, FILEDLG* fild);
MRESULT WinDefFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Window list ----
constexpr size_t MAXNAMEL = 60;
struct SWCNTRL {
  HWND hwnd;
  HPOINTER hwndIcon;
  HPROGRAM hprog;
  ULONG idProcess;
  ULONG idSession;
  ULONG uchVisibility;
  ULONG fbJump;
  char szSwtitle[MAXNAMEL + 4];
  ULONG bProgType;
};
// Pointer resource of the edition (hmod 0); 0 if none.
HPOINTER WinLoadPointer(HWND desktop, HMODULE hmod, ULONG id);
// The entry becomes the window's title and icon (the window manager's list).
HSWITCH WinAddSwitchEntry(const SWCNTRL* entry);
ULONG WinRemoveSwitchEntry(HSWITCH hswitch);

// ---- Drag and drop ----
// A drop of URLs from a file manager, seen as the platform's drag information.
struct DRAGITEM {
  HWND hwndItem;
  ULONG ulItemID;
  HSTR hstrType;           // "Digital Audio", "Plain Text", "Binary Data" or the MIME description
  HSTR hstrRMF;            // "<DRM_OS2FILE,DRF_TEXT>" for local files, else nullptr
  HSTR hstrContainerName;  // the directory with its final "/"
  HSTR hstrSourceName;     // the file name
  HSTR hstrTargetName;
  USHORT fsControl;
  USHORT fsSupportedOps;
};
struct PmDragData;  // the layer's storage behind a DRAGINFO
struct DRAGINFO {
  ULONG cbDraginfo;
  USHORT usOperation;
  HWND hwndSource;
  SHORT xDrop;
  SHORT yDrop;
  USHORT cditem;
  PmDragData* data;
};
using PDRAGINFO = DRAGINFO*;
using PDRAGITEM = DRAGITEM*;
BOOL DrgAccessDraginfo(PDRAGINFO info);
PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO info, ULONG index);
// Copies at most size-1 characters and a terminator; answers the length copied.
ULONG DrgQueryStrName(HSTR hstr, ULONG size, char* buf);
BOOL DrgVerifyRMF(PDRAGITEM item, PCSZ mechanism, PCSZ format);
BOOL DrgFreeDraginfo(PDRAGINFO info);

// ---- Help ----
constexpr ULONG HM_DISPLAY_HELP = 0x0222;   // mp1: panel id; mp2: HM_RESOURCEID; answers 0 if shown
constexpr ULONG HM_HELP_CONTENTS = 0x0225;  // shows the contents page; answers 0
constexpr ULONG HM_RESOURCEID = 0;
constexpr ULONG CMIC_HIDE_PANEL_ID = 0x0000;
constexpr ULONG CMIC_SHOW_PANEL_ID = 0x0001;
struct HELPINIT {
  ULONG cb;
  ULONG ulReturnCode;  // 0, or non-zero when the library could not be read
  PCSZ pszTutorialName;
  ULONG phtHelpTable;  // 0xFFFF0000 | help table resource id
  HMODULE hmodHelpTableModule;
  HMODULE hmodAccelActionBarModule;
  ULONG idAccelTable;
  ULONG idActionBar;
  PCSZ pszHelpWindowTitle;
  ULONG fShowPanelId;
  PCSZ pszHelpLibraryName;  // a bare name is looked for beside the program
};
// Reads the help library (the layer's own format, see ui/pm/help.cpp).
HWND WinCreateHelpInstance(HAB hab, HELPINIT* init);
// The help key (F1) in any dialog of the program then shows the help table's
// panel for the focused control, or the dialog's extended help panel; in a
// message box, a file dialog or a drop-down list, that of the dialog it
// belongs to. The help window has a contents page and Back, and Escape
// closes it.
BOOL WinAssociateHelpInstance(HWND hwndHelp, HWND hwndApp);
BOOL WinDestroyHelpInstance(HWND hwndHelp);

// ---- Base services and threads ----
constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_INVALID_THREADID = 309;
constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
// The POSIX current directory: disk is always 1 and the root is "/".
APIRET DosQueryCurrentDisk(ULONG* disk, ULONG* logical);
// Writes the full current directory (with its leading "/") into buf.
APIRET DosQueryCurrentDir(ULONG disk, char* buf, ULONG* size);
std::string PmCurrentDir();

constexpr APIRET ERROR_BUSY = 170;
constexpr APIRET ERROR_THREAD_NOT_TERMINATED = 294;
constexpr ULONG DCWW_WAIT = 0;
constexpr ULONG DCWW_NOWAIT = 1;
// Starts fn(arg) on a worker thread; answers its id, or -1. The stack size is a
// lower bound.
TID PmBeginThread(void (*fn)(void*), ULONG stackSize, void* arg);
// Cooperative, and never a wait without limit: marks the worker as stopped and
// gives it a moment (PM_STOP_WAIT_MS) to leave fn. NO_ERROR: it has left.
// ERROR_BUSY: it is still inside, in a call that has not returned (I/O on a
// FIFO nobody reads, a stalled network share); it stays stopped and leaves
// when that call returns and it next asks PmThreadStopped. Either way,
// whatever it posted and did not get handled yet, and whatever it posts from
// now on, is dropped. Main thread only.
constexpr int PM_STOP_WAIT_MS = 200;
APIRET DosKillThread(TID tid);
// Whether the worker has left fn: NO_ERROR if it has; with DCWW_NOWAIT,
// ERROR_THREAD_NOT_TERMINATED while it is inside; DCWW_WAIT waits without
// limit (not for the main thread while the worker may block).
APIRET DosWaitThread(TID* tid, ULONG option);
// Once the worker has left fn (at once if it has), msg is posted to hwnd as
// the main thread would post it: a stopped worker's end is reported, never
// dropped. FALSE for an unknown thread. Main thread only.
BOOL PmPostAtThreadEnd(TID tid, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Asked by a worker (the engine's progress callback): is my thread being stopped?
BOOL PmThreadStopped();

// ---- Edition resources ----
// The edition's string (ui/ids.h IDS_*); "" if it has none.
PCSZ PmString(ULONG id);
LONG WinLoadString(HAB hab, HMODULE hmod, ULONG id, LONG bufSize, char* buf);
// 1 for the German edition, 0 for the English one.
BOOL PmGermanEdition();

// ---- Fonts ----
// The family the toolkit really uses for a presentation font name such as
// "8.Helvetica" (nullptr: the dialog font). Every dialog is measured in units
// of its font, so this must be the family the layer asks for by name.
std::string PmResolvedFontFamily(PCSZ presentationName);
