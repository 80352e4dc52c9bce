// Analysis and export passes. Until the worker thread and the status dialog
// exist, a pass that should start reports that it could not be started.
#include "ui/passes.h"

#include "ui/ids.h"
#include "ui/maindlg.h"
#include "ui/messages.h"

void ExScan(HWND hwnd) {
  ModPar.Mode = 3;
  RunPass(hwnd, &ModPar);
}

void Export(HWND hwnd) {
  ModPar.Mode = 1;
  RunPass(hwnd, &ModPar);
}

void RunPass(HWND owner, ModParams* modpar) {
  WinPostMsg(owner, UM_NOTHREAD, MPFROMSHORT(modpar->Mode), 0);
}

void PassDone(HWND hwnd, int16_t mode) {
  if (mode == 2) {
    WinPostMsg(hwnd, UM_SHOWINFO, 0, 0);
  } else if (mode == 3) {
    LastModPar = ModPar;
    Export(hwnd);
  }
}

void PassEnded(HWND hwnd, ULONG msg, int16_t /*mode*/, int16_t code) {
  if (msg == UM_PASSFAILED) HandleError(code, hwnd);
  if (msg == UM_NOTHREAD) HandleError(RC_NO_THREAD, hwnd);
}
