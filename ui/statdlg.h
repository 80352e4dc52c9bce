// The status dialog 600 and the worker thread behind it: one analysis or
// export pass with a progress bar and a Cancel button.
#pragma once

#include <cstdint>

#include "base/sample.h"
#include "ui/pm/pm.h"

struct ImportRoute;
struct SafeOutput;

// What the worker runs on, in this order.
struct WorkerArgs {
  const char* InPath;
  SampleSpec* InFileSpec;
  const char* OutPath;
  SampleSpec* ExportSmp;
  ModParams* StatModPar;
  ProgressFn DrawBar;
  HWND hwndStat;
  SafeOutput* Output;  // the export's prepared file
  ImportRoute* Route;  // the command's import
};

extern ModParams StatModPar;  // the running pass's own copy of its options
extern WorkerArgs ThreadArg;
extern TID tidWorker;
extern HWND hwndBar;        // slider 601 of the running status dialog
extern int64_t AktBytes;    // standard-stream bytes of the running pass
extern int32_t BarSizeFac;  // bytes per step of the bar

// Procedure of the status dialog; run modally with a ModParams* as creation
// parameter. Its outcome reaches the owner as UM_PASSDONE, UM_PASSFAILED,
// UM_CANCELLED or UM_NOTHREAD (mp1: the pass's mode); a Cancel never waits
// for a worker blocked in I/O.
MRESULT StatDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The worker thread's function (arg: WorkerArgs*). It closes the engine's
// files (CleanUp) before it reports.
void ScanBndng(void* arg);
// Whether the worker of a pass abandoned on Cancel (blocked in I/O when it
// was stopped) is still out. While it is, nothing that uses the engine, the
// work buffer or the import's description may start: no pass (the status
// dialog answers UM_NOTHREAD), no import, no analysis. Its return reaches the
// main dialog as UM_WORKERGONE. Main thread only.
bool WorkerOut();
// The engine's progress callback: moves the bar; non-zero only when the
// layer is stopping the worker.
int16_t DrawBar(void* ctx, int32_t count);
// The standard frames a pass over the import will read: the counted frames,
// else the estimate from the file's length, 100000 if it cannot be opened.
int64_t FileSize(const char* inPath, const SampleSpec* spec);
