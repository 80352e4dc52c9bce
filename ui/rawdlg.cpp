// Format definition of a Raw import: the user names what the file's header
// would have said.
#include "ui/rawdlg.h"

#include "base/sample.h"
#include "front/modopts.h"
#include "front/rawformat.h"
#include "ui/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "ui/messages.h"

namespace {
constexpr int16_t RAW_DEFAULT_ROW = 8;  // Mono-Signed-8 Bit with the engine's Raw masks
constexpr int32_t RAW_DEFAULT_RATE = 8000;

void InitRawDlg(HWND hwnd) {
  SetupFmt(TYP_RAW, RawList, WinWindowFromID(hwnd, IDC_RAW_FORMAT), RAW_DEFAULT_ROW, 0);
  FillFreqList(WinWindowFromID(hwnd, IDC_RAW_FREQ), RAW_DEFAULT_RATE);
}

void Finish(HWND hwnd, int32_t valid) {
  ValidInFile = valid;
  WinPostMsg(WinQueryWindow(hwnd, QW_OWNER), valid ? UM_ENABLE : UM_DISABLE, 0, 0);
  WinDismissDlg(hwnd, 1);
}

void OnOk(HWND hwnd) {
  const HWND list = WinWindowFromID(hwnd, IDC_RAW_FORMAT);
  const auto sel = static_cast<SHORT>(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
  const auto rows = static_cast<SHORT>(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0));
  if (sel < 0 || sel >= rows || sel >= FMT_LIST_SIZE) return;  // no row chosen: stay open

  char text[32];
  WinQueryDlgItemText(hwnd, IDC_RAW_FREQ, sizeof text, text);
  // Read as atoi reads it; a negative rate is no rate either, it would reach
  // the engine's divisions as the import rate.
  const int32_t rate = ReadRate(text);
  DefineRawFormat(&InFileSpec, static_cast<uint16_t>(RawList[sel].Code), rate > 0 ? rate : 0);
  if (rate <= 0) {
    HandleError(RC_WRONG_FREQ, hwnd);
    Finish(hwnd, 0);
    return;
  }
  Finish(hwnd, 1);
}
}  // namespace

MRESULT RawDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      InitRawDlg(hwnd);
      return FALSE;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case IDC_RAW_OK:
          OnOk(hwnd);
          break;
        case IDC_RAW_CANCEL:
          Finish(hwnd, 0);
          break;
        default:
          break;  // Escape's cancel among them: only the buttons end the dialog
      }
      return 0;
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}
