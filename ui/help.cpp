// Help: the instance names the help table; the help key's panels are the help
// manager's business, the program only asks for the general one.
#include "ui/help.h"

#include "base/sample.h"
#include "ui/ids.h"
#include "ui/maindlg.h"
#include "ui/messages.h"

HWND hwndHelp = NULLHANDLE;
int16_t HelpEnabled = 0;

void InitHelp() {
  DestroyHelpInstance();  // a new main dialog gets a fresh instance
  HELPINIT init{};
  init.cb = sizeof init;
  init.ulReturnCode = 0;
  init.pszTutorialName = nullptr;
  init.phtHelpTable = 0xFFFF0000u | IDH_TABLE;
  init.hmodHelpTableModule = 0;
  init.hmodAccelActionBarModule = 0;
  init.idAccelTable = 0;
  init.idActionBar = 0;
  init.pszHelpWindowTitle = PmString(IDS_HELP_TITLE);
  init.fShowPanelId = CMIC_HIDE_PANEL_ID;
  init.pszHelpLibraryName = PmString(IDS_HELP_LIBRARY);

  hwndHelp = WinCreateHelpInstance(hab, &init);
  if (hwndHelp == NULLHANDLE || init.ulReturnCode != 0) {
    DisplayMessage(hwndDlg, MB_ERROR, PmString(IDS_NO_HELP));
    return;
  }
  if (!WinAssociateHelpInstance(hwndHelp, hwndDlg)) {
    DisplayMessage(hwndDlg, MB_ERROR, PmString(IDS_NO_ASSOC));
    return;
  }
  HelpEnabled = 1;
}

void HelpGeneral() {
  if (HelpEnabled != 1) return;
  if (WinSendMsg(hwndHelp, HM_DISPLAY_HELP, MPFROMSHORT(static_cast<SHORT>(IDH_GENERAL)),
                 MPFROMSHORT(static_cast<SHORT>(HM_RESOURCEID))) != 0)
    HandleError(RC_NO_HELP, hwndDlg);
}

void DestroyHelpInstance() {
  if (hwndHelp != NULLHANDLE) WinDestroyHelpInstance(hwndHelp);
  hwndHelp = NULLHANDLE;
  HelpEnabled = 0;
}
