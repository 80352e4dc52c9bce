// Analysis and export passes as the main dialog starts and ends them.
#pragma once

#include <cstdint>
#include <string>

#include "base/sample.h"
#include "ui/pm/pm.h"

// While an export replaces its own import: the export path the user chose,
// under which the import is identified anew after the commit; otherwise empty.
extern std::string TempPath;
// The name the running export pass writes (OutPath, or the file a link there
// names); the engine's export stream is the prepared descriptor of it.
const char* ExportTarget();
// The prepared output the export pass writes through (the context of the
// engine's export opener).
struct SafeOutput;
SafeOutput* ExportOutput();
// The route of the import of the running Info or Export command, which holds
// the import across its analysis and export passes.
struct ImportRoute;
ImportRoute* CommandImport();

// UM_EXSCAN: reads the export options into ModPar and starts the analysis
// that must precede the export, or goes straight on to it.
void ExScan(HWND hwnd);
// UM_PASSDONE with mode 3: the overwrite question and the export pass.
void Export(HWND hwnd);
// Runs the modal status dialog for the pass described by modpar.
void RunPass(HWND owner, ModParams* modpar);

// The main dialog's handling of a pass's outcome: UM_PASSDONE, and
// UM_CANCELLED, UM_PASSFAILED (code: the result code) or UM_NOTHREAD.
void PassDone(HWND hwnd, int16_t mode);
void PassEnded(HWND hwnd, ULONG msg, int16_t mode, int16_t code);

// Whether an export to outPath would write the file inPath it reads: the
// same string, or another name of the same file.
bool SameFile(const std::string& outPath, const std::string& inPath);
