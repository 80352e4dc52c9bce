// Stand-ins until the dialogs, drag and drop and help are built: a Raw import
// is given up, nothing can be dropped and there is no help.
#include "ui/pending.h"

#include "ui/ids.h"
#include "ui/maindlg.h"

MRESULT RawDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    ValidInFile = 0;
    WinPostMsg(WinQueryWindow(hwnd, QW_OWNER), UM_DISABLE, 0, 0);
    WinDismissDlg(hwnd, DID_CANCEL);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT InfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT DragOver(PDRAGINFO /*info*/) { return MRFROM2SHORT(DOR_NEVERDROP, 0); }
void DoDragTransfer(PDRAGINFO /*info*/) {}

void InitHelp() {}
void HelpGeneral() {}
void DestroyHelpInstance() {}
