// The main dialog: start-up, the import step, the export name, the option
// controls and the system menu.
#include "ui/maindlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "front/fmtnames.h"
#include "front/safeout.h"
#include "front/workbuf.h"
#include "ui/dragdrop.h"
#include "ui/help.h"
#include "ui/ids.h"
#include "ui/infodlg.h"
#include "ui/lists.h"
#include "ui/messages.h"
#include "ui/passes.h"
#include "ui/paths.h"
#include "ui/rawdlg.h"
#include "ui/statdlg.h"

// Runs the main dialog as a chain of posted messages over the globals below, which the passes and
// the other dialogs share. A chosen, dropped or command-line file ends in UM_IMPORT, where GetInfo
// identifies InPath and Import shows the outcome and sets ValidInFile. The Export button settles
// OutPath and posts UM_EXSCAN; the Info button shows InFileSpec, after an analysis pass if its
// frames are not yet counted. StartMainDialog has to run before the message loop and
// CloseMainDialog after it. While an abandoned pass's worker is out, imports wait and the action
// buttons stay grey.
std::string InPath;
std::string OutPath;
int32_t ExportTyp = TYP_WAVE;
int32_t ExportFmt = -1;
SampleSpec InFileSpec{};
ImportRoute InRoute;
int32_t ValidInFile = 0;
ModParams ModPar{};
ModParams LastModPar{};
SampleSpec ExportSmp{};
int16_t* Buffer = nullptr;
FILEDLG* fidlg = nullptr;
FILEDLG* fodlg = nullptr;
HAB hab = 0;
HSWITCH hSwitch = 0;
const char* const dlg_title = "Sonarel";

namespace {
// An import that came while the worker of an abandoned pass was still out;
// it is identified once the worker is back.
bool ImportWaits = false;

BOOL Checked(HWND hwnd, USHORT id) { return WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, 0, 0) != 0 ? TRUE : FALSE; }

void SetCheck(HWND hwnd, USHORT id, BOOL on) {
  WinSendDlgItemMsg(hwnd, id, BM_SETCHECK, MPFROMSHORT(static_cast<SHORT>(on)), 0);
}

void ShowControl(HWND hwnd, USHORT id, BOOL show) { WinShowWindow(WinWindowFromID(hwnd, id), show); }

// The message takes the upper limit first. chars has to fit the digits of that limit: 4 for 9999,
// 5 for 99999.
void SetupSpin(HWND hwnd, USHORT id, LONG upper, LONG lower, LONG chars, LONG value) {
  WinSendDlgItemMsg(hwnd, id, SPBM_SETLIMITS, MPFROMLONG(upper), MPFROMLONG(lower));
  WinSendDlgItemMsg(hwnd, id, SPBM_SETTEXTLIMIT, MPFROMLONG(chars), 0);
  WinSendDlgItemMsg(hwnd, id, SPBM_SETCURRENTVALUE, MPFROMLONG(value), 0);
}

void AddSysMenuItems(HWND hwnd) {
  const HWND sysMenu = WinWindowFromID(hwnd, FID_SYSMENU);
  MENUITEM mi{};
  if (!WinSendMsg(sysMenu, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, TRUE), MPFROMP(&mi))) return;
  // The system menu itself holds one item, whose submenu is the list the user sees; new entries
  // have to go there.
  const HWND dropDown = mi.hwndSubMenu;
  MENUITEM item{};
  item.iPosition = MIT_END;
  item.afStyle = MIS_SEPARATOR;
  WinSendMsg(dropDown, MM_INSERTITEM, MPFROMP(&item), 0);
  // MIS_SYSCOMMAND makes both entries arrive as WM_SYSCOMMAND, where MainDlgProc tells them apart
  // by id.
  item.afStyle = MIS_TEXT | MIS_SYSCOMMAND;
  item.id = IDM_ABOUT;
  WinSendMsg(dropDown, MM_INSERTITEM, MPFROMP(&item), MPFROMP(PmString(IDS_SYSMENU_ABOUT)));
  item.id = IDM_HELP;
  WinSendMsg(dropDown, MM_INSERTITEM, MPFROMP(&item), MPFROMP(PmString(IDS_SYSMENU_HELP)));
}

void AddSwitchEntry(HWND hwnd) {
  SWCNTRL entry{};
  entry.hwnd = hwnd;
  entry.hwndIcon = WinLoadPointer(HWND_DESKTOP, 0, IDP_PROGRAM);
  std::snprintf(entry.szSwtitle, sizeof entry.szSwtitle, "%s", dlg_title);
  hSwitch = WinAddSwitchEntry(&entry);
  WinPostMsg(hwnd, WM_UPDATEFRAME, MPFROMLONG(FCF_SYSMENU), 0);
}

// Fields not set here stay zero from InitPath's calloc. The record keeps the pointers PmString
// returns, so the texts have to outlive it.
void FillFileDlg(FILEDLG* rec, ULONG flags, char drive, ULONG titleId, ULONG okId) {
  rec->cbSize = sizeof(FILEDLG);
  rec->fl = flags;
  rec->pfnDlgProc = WinDefFileDlgProc;
  rec->szIDrive[0] = drive;
  rec->szIDrive[1] = ':';
  rec->szIDrive[2] = '\0';
  rec->pszTitle = PmString(titleId);
  rec->pszOKButton = PmString(okId);
}

// The description line of a valid import.
std::string Description() {
  // A type outside the table is shown as raw, so the index into CnvFuncs stays in range.
  const int typ = InFileSpec.Typ >= 0 && InFileSpec.Typ < TYP_COUNT ? InFileSpec.Typ : TYP_RAW;
  char head[64];
  std::snprintf(head, sizeof head, " %s %ld Hz", CnvFuncs[typ]->Name, static_cast<long>(InFileSpec.Freq));
  char longName[34];
  char shortName[16];
  FormatText(SpecToList(InFileSpec.Fmt), longName, shortName);
  return std::string(head) + ", " + shortName;
}

void InitMainDlg(HWND hwnd) {
  // WM_INITDLG arrives before WinLoadDlg returns, so the handle is stored here for whatever needs
  // it during start-up.
  hwndDlg = hwnd;
  WinSetDlgItemText(hwnd, IDC_DESCRIPTION, "");
  SetupSpin(hwnd, IDC_FADEIN_SPIN, 9999, 0, 4, 0);
  SetupSpin(hwnd, IDC_FADEOUT_SPIN, 9999, 0, 4, 0);
  SetupSpin(hwnd, IDC_LOWPASS_SPIN, 99999, 100, 5, 5512);
  WinPostMsg(hwnd, UM_DISABLE, 0, 0);
  FillFreqList(WinWindowFromID(hwnd, IDC_FREQ_COMBO), 11025);
  AddSysMenuItems(hwnd);
  AddSwitchEntry(hwnd);

  if (InitPath() != 0) {
    WinPostMsg(hwnd, UM_ERROR, MPFROMSHORT(RC_NO_MEMORY), 0);
    HandleError(RC_NO_MEMORY, hwnd);
    return;
  }
  Buffer = WorkBuffer();
  if (!Buffer) {
    HandleError(RC_NO_MEMORY, hwnd);
    WinPostMsg(hwnd, UM_ERROR, MPFROMSHORT(RC_NO_MEMORY), 0);
    return;
  }

  // ExportFmt is -1 at start-up, which selects the keep row.
  SetupFmt(static_cast<int16_t>(ExportTyp), ExportList, WinWindowFromID(hwnd, IDC_FORMAT_LIST),
           static_cast<int16_t>(ExportFmt), 1);
  SetupTyp(static_cast<int16_t>(ExportTyp), WinWindowFromID(hwnd, IDC_TYPE_LIST));
}

// Import, Info and Export. Info and Export need a valid import; all three
// wait, greyed, while the worker of an abandoned pass is still out: they
// would share the engine and the work buffer with it.
void ShowActions(HWND hwnd, BOOL validImport) {
  const BOOL free = WorkerOut() ? FALSE : TRUE;
  WinEnableControl(hwnd, IDC_IMPORT_BTN, free);
  WinEnableControl(hwnd, IDC_INFO_BTN, validImport && free);
  WinEnableControl(hwnd, IDC_EXPORT_BTN, validImport && free);
}

void OnControl(HWND hwnd, USHORT id, USHORT code) {
  switch (id) {
    case IDC_FADE_CHK: {
      const BOOL on = Checked(hwnd, IDC_FADE_CHK);
      WinEnableControl(hwnd, IDC_FADEIN_SPIN, on);
      WinEnableControl(hwnd, IDC_FADEOUT_SPIN, on);
      break;
    }
    case IDC_FREQ_CHK: {
      const BOOL on = Checked(hwnd, IDC_FREQ_CHK);
      WinEnableControl(hwnd, IDC_FREQ_COMBO, on);
      SetCheck(hwnd, IDC_LOWPASS_CHK, on);
      // The cut-off field ends up disabled either way. With the conversion on, the low pass is
      // checked and its field hidden; with it off, the low pass is unchecked and the field comes
      // back greyed until the user checks it.
      WinEnableControl(hwnd, IDC_LOWPASS_SPIN, FALSE);
      ShowControl(hwnd, IDC_LOWPASS_SPIN, !on);
      ShowControl(hwnd, IDC_LOWPASS_LBL, !on);
      ShowControl(hwnd, IDC_LOWPASS_HZ, !on);
      break;
    }
    case IDC_LOWPASS_CHK:
      WinEnableControl(hwnd, IDC_LOWPASS_SPIN, Checked(hwnd, IDC_LOWPASS_CHK) && !Checked(hwnd, IDC_FREQ_CHK));
      break;
    case IDC_TYPE_LIST: {
      // Other notifications of the list are ignored. The selection is queried from the list
      // itself, and a type equal to the current one changes nothing, so the chosen format row
      // survives.
      if (code != CBN_EFCHANGE && code != CBN_LBSCROLL) break;
      const auto sel =
          static_cast<SHORT>(WinSendDlgItemMsg(hwnd, IDC_TYPE_LIST, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
      if (sel < 0 || sel >= TYP_COUNT || sel == ExportTyp) break;
      ExportTyp = sel;
      // A row index of the old type's format list would mean another format in the new list, so
      // the choice falls back to the keep row.
      ExportFmt = -1;
      SetupFmt(static_cast<int16_t>(ExportTyp), ExportList, WinWindowFromID(hwnd, IDC_FORMAT_LIST), -1, 1);
      break;
    }
    default:
      break;
  }
}

void OnExportButton(HWND hwnd) {
  if (!ValidInFile) {
    HandleError(RC_NO_FILE, hwnd);
    return;
  }
  // The name offered gets the extension of the type chosen now. OutPath keeps this change even if
  // the dialog is cancelled; a name picked in the dialog is taken over only after OK.
  OutPath = WithExtension(OutPath, CnvFuncs[ExportTyp]->Ext, InPath);
  std::snprintf(fodlg->szFullFile, sizeof fodlg->szFullFile, "%s", OutPath.c_str());
  LokalFileDlg(HWND_DESKTOP, hwnd, fodlg);
  if (fodlg->lReturn != DID_OK) return;
  OutPath = fodlg->szFullFile;
  WinPostMsg(hwnd, UM_EXSCAN, 0, 0);
}

void OnInfoButton(HWND hwnd) {
  if (!ValidInFile) {
    HandleError(RC_NO_FILE, hwnd);
    return;
  }
  // A frame count of 0 marks an import not yet analysed; PassEnded sets it back to 0 when an
  // analysis does not finish. Otherwise the numbers are there and no pass is needed.
  if (InFileSpec.Frames != 0) {
    WinPostMsg(hwnd, UM_SHOWINFO, 0, 0);
    return;
  }
  ModPar.Mode = MODE_INFO_SCAN;
  // The sound is measured as it is, without any of these changes. ModPar is shared with the
  // export, but ExScan fills it from the controls again before using it.
  ModPar.Norm = 0;
  ModPar.Fade = 0;
  ModPar.FreqCnv = 0;
  // The pass reads the file held here; PassDone or PassEnded releases it.
  HoldImport(CommandImport(), InPath);
  RunPass(hwnd, &ModPar);
}

void OnCommand(HWND hwnd, USHORT id) {
  switch (id) {
    case IDC_IMPORT_BTN:
      // Without the record, after a failed InitPath, the button does nothing.
      if (!fidlg) break;
      LokalFileDlg(HWND_DESKTOP, hwnd, fidlg);
      if (fidlg->lReturn == DID_OK) {
        InPath = fidlg->szFullFile;
        WinPostMsg(hwnd, UM_IMPORT, 0, 0);
      }
      break;
    case IDC_EXPORT_BTN:
      OnExportButton(hwnd);
      break;
    case IDC_INFO_BTN:
      OnInfoButton(hwnd);
      break;
    default:
      break;  // Escape's cancel among them: the main dialog never dismisses itself
  }
}
}  // namespace

// Either both records exist afterwards or both pointers are null, so a check of one of them, as in
// Import, covers the other.
int16_t InitPath() {
  ULONG disk = 1;
  ULONG logical = 0;
  DosQueryCurrentDisk(&disk, &logical);
  OutPath.clear();
  InPath.clear();
  fodlg = static_cast<FILEDLG*>(std::calloc(1, sizeof(FILEDLG)));
  fidlg = static_cast<FILEDLG*>(std::calloc(1, sizeof(FILEDLG)));
  if (!fodlg || !fidlg) {
    std::free(fodlg);
    std::free(fidlg);
    fodlg = fidlg = nullptr;
    return RC_NO_MEMORY;
  }
  // Disks count from 1, so disk 3 gives 'A' + 3 - 1 = 'C'.
  const char drive = static_cast<char>('A' + disk - 1);
  FillFileDlg(fidlg, FDS_OPEN_DIALOG, drive, IDS_IMPORT_TITLE, IDS_IMPORT_OK);
  FillFileDlg(fodlg, FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB, drive, IDS_EXPORT_TITLE, IDS_EXPORT_OK);
  return 0;
}

void LokalFileDlg(HWND parent, HWND owner, FILEDLG* rec) {
  FILEDLG* copy = static_cast<FILEDLG*>(std::malloc(sizeof(FILEDLG)));
  if (!copy) {
    // Callers look at lReturn alone, so running out of memory has to read as a dialog that was not
    // confirmed.
    rec->lReturn = DID_ERROR;
    return;
  }
  std::memcpy(copy, rec, sizeof(FILEDLG));
  // A dialog that cannot run must not look like the OK of an earlier one.
  copy->lReturn = DID_ERROR;
  WinFileDlg(parent, owner, copy);
  if (copy->lReturn == DID_OK)
    std::memcpy(rec, copy, sizeof(FILEDLG));
  else
    rec->lReturn = copy->lReturn;
  std::free(copy);
}

// ValidInFile starts at 0 and is set here only for an identified file that is not raw. For a raw
// file it is still 0 when the modal format dialog opens, and its value after that dialog decides
// how the import is shown.
void Import(HWND hwnd, int16_t result) {
  ValidInFile = 0;
  WinPostMsg(hwnd, UM_DISABLE, 0, 0);
  // These settings belong to an analysis of the previous import; left in place, NeedsAnalysis
  // would compare the next export with them.
  LastModPar = ModParams{};

  // Without the start-up allocations there is nothing to work with.
  if (!Buffer || !fodlg) result = RC_NO_MEMORY;
  if (result == RC_OK_IDENT && InFileSpec.Typ == TYP_RAW) {
    WinDlgBox(HWND_DESKTOP, hwnd, RawDlgProc, 0, IDD_RAW, nullptr);
  } else if (result == RC_OK_IDENT) {
    ValidInFile = 1;
    // Posted after UM_DISABLE, so it is handled later and the buttons end up enabled.
    WinPostMsg(hwnd, UM_ENABLE, 0, 0);
  } else {
    HandleError(result, hwnd, FailureReason(result, InRoute));
  }

  std::string description;
  if (!ValidInFile) {
    InPath = DirPart(InPath);
  } else {
    description = Description();
    AttachWorkBuffer(&InFileSpec, Buffer);
    OutPath = ProposedExportPath(OutPath, InPath);
  }
  // The field has room for the name; where the file lies shows on demand.
  const HWND nameField = WinWindowFromID(hwnd, IDC_IMPORT_NAME);
  PmSetToolTip(nameField, ValidInFile ? InPath.c_str() : "");
  WinSetWindowText(nameField, NamePart(InPath).c_str());
  WinSetDlgItemText(hwnd, IDC_DESCRIPTION, description.c_str());
}

MRESULT MainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      InitMainDlg(hwnd);
      return 0;
    case WM_CONTROL:
      OnControl(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      return 0;
    case WM_COMMAND:
      OnCommand(hwnd, SHORT1FROMMP(mp1));
      return 0;
    case WM_SYSCOMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE:
          // WM_QUIT ends the loop in main, which then destroys the window through CloseMainDialog.
          WinPostMsg(hwnd, WM_QUIT, 0, 0);
          return 0;
        case IDM_ABOUT:
          WinLoadDlg(HWND_DESKTOP, hwnd, AboutProc, 0, IDD_ABOUT, nullptr);
          return 0;
        case IDM_HELP:
          HelpGeneral();
          return 0;
        default:
          return WinDefDlgProc(hwnd, msg, mp1, mp2);
      }
    case WM_DESTROY:
      WinRemoveSwitchEntry(hSwitch);
      hSwitch = 0;
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
    case DM_DRAGOVER:
      return DragOver(static_cast<PDRAGINFO>(PVOIDFROMMP(mp1)));
    case DM_DROP:
      DoDragTransfer(static_cast<PDRAGINFO>(PVOIDFROMMP(mp1)));
      return 0;
    case UM_ERROR:
      HandleError(static_cast<int16_t>(SHORT1FROMMP(mp1)), hwnd);
      return 0;
    case UM_IMPORT:
      if (WorkerOut()) {
        // One flag is enough: several imports asked for during the wait become one, which reads
        // InPath as it stands when the worker is back.
        ImportWaits = true;
        return 0;
      }
      // A new Import command opens the file anew.
      ReleaseImport(&InRoute);
      // GetInfo fills InFileSpec before Import runs. OpenImport works on InRoute, from which
      // Import takes the reason for a refusal.
      Import(hwnd, GetInfo(InPath.c_str(), &InFileSpec, {OpenImport, &InRoute}));
      return 0;
    case UM_PASSDONE:
      PassDone(hwnd, static_cast<int16_t>(SHORT1FROMMP(mp1)));
      return 0;
    case UM_NOTHREAD:
    case UM_CANCELLED:
    case UM_PASSFAILED:
      PassEnded(hwnd, msg, static_cast<int16_t>(SHORT1FROMMP(mp1)), static_cast<int16_t>(LONGFROMMP(mp2)));
      // Greys all three buttons after a Cancel whose worker is still out; UM_WORKERGONE brings
      // them back.
      if (WorkerOut()) ShowActions(hwnd, ValidInFile);
      return 0;
    case UM_WORKERGONE:
      // The abandoned pass's worker has closed its files and left.
      ShowActions(hwnd, ValidInFile);
      if (ImportWaits) {
        ImportWaits = false;
        WinPostMsg(hwnd, UM_IMPORT, 0, 0);
      }
      return 0;
    case UM_SHOWINFO:
      WinDlgBox(HWND_DESKTOP, hwnd, InfoDlgProc, 0, IDD_INFO, nullptr);
      return 0;
    case UM_EXSCAN:
      ExScan(hwnd);
      return 0;
    case UM_ENABLE:
    case UM_DISABLE:
      ShowActions(hwnd, msg == UM_ENABLE);
      return 0;
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

void StartMainDialog(int argc, char** argv) {
  // The records start as a fresh process has them (the tests start the dialog
  // more than once).
  ExportTyp = TYP_WAVE;
  ExportFmt = -1;
  InFileSpec = SampleSpec{};
  ValidInFile = 0;
  ModPar = ModParams{};
  LastModPar = ModParams{};
  ExportSmp = SampleSpec{};
  ImportWaits = false;

  // InitMainDlg runs inside this call and reads ExportTyp and ExportFmt, so the resets above have
  // to come first.
  hwndDlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, MainDlgProc, 0, IDD_MAIN, nullptr);
  InitHelp();
  if (argc > 1 && argv[1]) {
    // Set only after the dialog is loaded, because InitPath empties InPath during the load.
    InPath = CommandLinePath(argv[1], PmCurrentDir());
    WinPostMsg(hwndDlg, UM_IMPORT, 0, 0);
  }
}

void CloseMainDialog() {
  // The help instance is associated with the dialog, so it goes while the window still exists. The
  // file records go last, since the dialog's handlers use them. Buffer is left alone: a worker may
  // still be out when main calls this.
  DestroyHelpInstance();
  WinDestroyWindow(hwndDlg);
  hwndDlg = NULLHANDLE;
  std::free(fodlg);
  std::free(fidlg);
  fodlg = fidlg = nullptr;
}
