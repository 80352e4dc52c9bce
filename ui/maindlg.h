// The main dialog and the front end's globals: the import and export paths and
// descriptions, the pass options, the file dialog records and the work buffer.
#pragma once

#include <cstdint>
#include <string>

#include "base/sample.h"
#include "front/safeout.h"
#include "ui/pm/pm.h"

extern std::string InPath;   // the import file; after a failed import its directory
extern std::string OutPath;  // the export file
extern int32_t ExportTyp;    // index into CnvFuncs
extern int32_t ExportFmt;    // index into ExportList; -1 keeps the import's format
extern SampleSpec InFileSpec;
extern ImportRoute InRoute;  // every open of the import: why the last one refused it
extern int32_t ValidInFile;  // 1 while InFileSpec describes the import completely
extern ModParams ModPar;
extern ModParams LastModPar;
extern SampleSpec ExportSmp;
extern int16_t* Buffer;  // the work buffer (front/workbuf.h)
extern FILEDLG* fidlg;   // import file dialog record
extern FILEDLG* fodlg;   // export file dialog record
extern HAB hab;
extern HSWITCH hSwitch;
extern const char* const dlg_title;

MRESULT MainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Empties the paths and prepares both file dialog records; 0, or RC_NO_MEMORY.
int16_t InitPath();
// Runs the file dialog on a copy of *rec; the copy goes back only after OK,
// otherwise only its return field does.
void LokalFileDlg(HWND parent, HWND owner, FILEDLG* rec);
// Shows the outcome of GetInfo (result) for InPath in the main dialog.
void Import(HWND hwnd, int16_t result);

// Start-up after the message queue exists: loads the main dialog into hwndDlg,
// starts help and posts the import of the first command-line argument.
void StartMainDialog(int argc, char** argv);
// Shutdown before the message queue goes: help, the dialog, both file dialog
// records.
void CloseMainDialog();
