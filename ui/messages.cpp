// Message boxes of the result codes and the product information dialog.
#include "ui/messages.h"

#include <cstdio>
#include <string>

#include "front/messages.h"
#include "base/sample.h"
#include "ui/ids.h"

// Shows result codes as message boxes in the edition's language and runs the product information
// dialog.
HWND hwndDlg = NULLHANDLE;

Lang EditionLang() { return PmGermanEdition() ? Lang::German : Lang::English; }

void DisplayMessage(HWND owner, ULONG style, const char* text, const char* detail) {
  WinMessageBox(HWND_DESKTOP, owner, text, nullptr, 0, style | MB_OK | MB_MOVEABLE, detail);
}

void HandleError(int16_t code, HWND owner, const std::string& reason) {
  const MessageEntry m = MessageFor(code, EditionLang());
  // Help trouble is shown over the main dialog, whatever window the caller passed.
  if (code == RC_NO_HELP) owner = hwndDlg;
  const std::string detail = reason.empty() ? std::string() : ReasonIn(reason, EditionLang());
  DisplayMessage(owner, m.icon == MsgIcon::Warning ? MB_WARNING : MB_ERROR, m.text, detail.c_str());
}

MRESULT AboutProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      char line[64];
      // The version is padded to five characters, so 2.11 reads 02.11.
      std::snprintf(line, sizeof line, " Version %05.2f, %s", 2.11, "Jul 16 1995");
      WinSetDlgItemText(hwnd, IDC_ABOUT_VERSION, line);
      return FALSE;
    }
    case WM_COMMAND:
      // Other commands, Escape's cancel among them, are swallowed and leave the dialog open.
      if (SHORT1FROMMP(mp1) == IDC_ABOUT_OK) WinDismissDlg(hwnd, 1);
      return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
