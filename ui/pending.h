// Front-end pieces the main dialog calls that are not built yet: the format
// definition and sample information dialogs, drag and drop and help. Each
// moves to a source of its own when it is built.
#pragma once

#include "ui/pm/pm.h"

// Format definition dialog 400 (completes a Raw import) and sample
// information dialog 700, both modal.
MRESULT RawDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT InfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Drag and drop on the main dialog.
MRESULT DragOver(PDRAGINFO info);
void DoDragTransfer(PDRAGINFO info);

// Help.
void InitHelp();
void HelpGeneral();
void DestroyHelpInstance();
