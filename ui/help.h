// Online help: the help instance over the edition's help library, associated
// with the main dialog, and the general help panel.
#pragma once

#include <cstdint>

#include "ui/pm/pm.h"

extern HWND hwndHelp;        // the help instance, or NULLHANDLE
extern int16_t HelpEnabled;  // 1 once the instance is associated with the main dialog

// Creates the help instance and associates it with the main dialog (hwndDlg);
// a failure is shown and leaves help off.
void InitHelp();
// The general help panel (system menu item "Help"); nothing while help is off.
void HelpGeneral();
// Destroys the help instance, if one was created.
void DestroyHelpInstance();
