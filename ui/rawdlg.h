// The format definition dialog 400: the sample format and rate of a Raw import.
#pragma once

#include "ui/pm/pm.h"

// Modal, owned by the main dialog while it identifies a Raw import. Completes
// InFileSpec and sets ValidInFile to 1, or to 0 after Cancel or a bad rate,
// posting UM_ENABLE or UM_DISABLE to its owner.
MRESULT RawDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
