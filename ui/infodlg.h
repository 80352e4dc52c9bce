// The sample information dialog 700: type, format, rate, size, duration and
// peak level of the analysed import.
#pragma once

#include "ui/pm/pm.h"

// Modal, owned by the main dialog; reads InFileSpec and the type rows only.
MRESULT InfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
