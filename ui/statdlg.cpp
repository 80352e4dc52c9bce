// The status dialog and the worker thread of a pass.
#include "ui/statdlg.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "front/safeout.h"
#include "ui/ids.h"
#include "ui/maindlg.h"
#include "ui/passes.h"

ModParams StatModPar{};
WorkerArgs ThreadArg{};
TID tidWorker = -1;
HWND hwndBar = NULLHANDLE;
int64_t AktBytes = 0;
int32_t BarSizeFac = 4;

namespace {
// The status dialog whose worker has not reported yet. A result or a Cancel
// that comes after the pass was settled (or for another status dialog, while
// the one of an analysis is still closing) changes nothing.
HWND RunningDlg = NULLHANDLE;
// The worker of a pass abandoned on Cancel while it was blocked in a call
// that did not return: it still holds the engine's files, the handlers'
// module state, the work buffer and the import's description, and closes the
// files itself once the call returns (ScanBndng). -1: none.
TID AbandonedTid = -1;
// The paths the running worker opens, its own copies like StatModPar: the
// main dialog may name other files while an abandoned worker is still out.
std::string StatInPath;
std::string StatOutPath;

int16_t ModeOf(HWND hwnd) { return static_cast<int16_t>(WinQueryWindowULong(hwnd, QWL_USER)); }

void PostOwner(HWND hwnd, ULONG msg, int16_t mode, MPARAM mp2) {
  WinPostMsg(WinQueryWindow(hwnd, QW_OWNER), msg, MPFROMSHORT(mode), mp2);
}

// Cancel: the worker is stopped; it closes the engine's files itself before
// it leaves. It normally leaves at its next block, and the owner is told
// after that. A worker blocked in I/O (a FIFO nobody reads, a stalled network
// share) is not waited for: the pass is abandoned at once, and until the
// worker is back (UM_WORKERGONE to the owner) no pass, import or analysis
// starts (WorkerOut).
void CancelPass(HWND hwnd) {
  if (RunningDlg != hwnd || hwnd == NULLHANDLE) return;
  RunningDlg = NULLHANDLE;
  const int16_t mode = ModeOf(hwnd);
  if (DosKillThread(tidWorker) == ERROR_BUSY) {
    AbandonedTid = tidWorker;
    PmPostAtThreadEnd(tidWorker, WinQueryWindow(hwnd, QW_OWNER), UM_WORKERGONE, 0, 0);
  }
  // The export has no name before its commit: the main dialog drops it.
  PostOwner(hwnd, UM_CANCELLED, mode, 0);
}

void InitStatDlg(HWND hwnd, const ModParams* modpar) {
  const int16_t mode = modpar ? modpar->Mode : 0;
  WinSetWindowULong(hwnd, QWL_USER, static_cast<ULONG>(static_cast<USHORT>(mode)));
  if (WorkerOut()) {
    // The worker of an abandoned pass still uses what a new one would (the
    // records below among them): no second worker starts beside it.
    PostOwner(hwnd, UM_NOTHREAD, mode, 0);
    WinPostMsg(hwnd, WM_CLOSE, 0, 0);
    return;
  }
  StatModPar = modpar ? *modpar : ModParams{};
  WinSetWindowText(hwnd, PmString(mode == MODE_INFO_SCAN     ? IDS_STAT_INFO
                                  : mode == MODE_EXPORT_SCAN ? IDS_STAT_SCAN
                                                             : IDS_STAT_EXPORT));

  // Four standard-stream bytes per frame, a hundred steps on the bar. An
  // import without data would give 0; one byte per step keeps the bar still.
  const int64_t size = FileSize(InPath.c_str(), &InFileSpec);
  int64_t fac = 4 * (size / 100 + (size % 100 != 0 ? 1 : 0));
  if (fac < 1) fac = 1;
  if (fac > INT32_MAX) fac = INT32_MAX;
  BarSizeFac = static_cast<int32_t>(fac);
  hwndBar = WinWindowFromID(hwnd, IDC_STAT_BAR);
  AktBytes = 0;
  WinSendMsg(hwndBar, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), 0);

  StatInPath = InPath;
  StatOutPath = ExportTarget();
  ThreadArg =
      WorkerArgs{StatInPath.c_str(), &InFileSpec,    StatOutPath.c_str(), &ExportSmp, &StatModPar, DrawBar, hwnd,
                 ExportOutput(),     CommandImport()};
  RunningDlg = hwnd;
  tidWorker = modpar ? PmBeginThread(ScanBndng, 10240, &ThreadArg) : -1;
  if (tidWorker == -1) {
    RunningDlg = NULLHANDLE;
    PostOwner(hwnd, UM_NOTHREAD, mode, 0);
    WinPostMsg(hwnd, WM_CLOSE, 0, 0);
  }
}

// The worker's result; the worker closed the engine's streams before it
// posted it, so they are closed before the owner acts on it (the main dialog
// may rename the export next, or drop it after a failure).
void PassResult(HWND hwnd, int16_t rc) {
  if (RunningDlg != hwnd) return;
  RunningDlg = NULLHANDLE;
  const int16_t mode = ModeOf(hwnd);
  if (rc == 0)
    PostOwner(hwnd, UM_PASSDONE, mode, 0);
  else
    PostOwner(hwnd, UM_PASSFAILED, mode, MPFROMSHORT(rc));
  WinPostMsg(hwnd, WM_CLOSE, 0, 0);
}
}  // namespace

bool WorkerOut() {
  if (AbandonedTid == -1) return false;
  TID tid = AbandonedTid;
  if (DosWaitThread(&tid, DCWW_NOWAIT) == ERROR_THREAD_NOT_TERMINATED) return true;
  AbandonedTid = -1;
  return false;
}

int64_t FileSize(const char* inPath, const SampleSpec* spec) {
  if (spec->Frames != 0) return spec->Frames;
  FILE* f = OpenImport(CommandImport(), inPath);
  if (!f) return 100000;
  int64_t len = 0;
  if (fseeko(f, 0, SEEK_END) == 0) len = ftello(f);
  std::fclose(f);
  const int64_t data = len - spec->DataPos;
  if (data <= 0) return 0;
  if (spec->Wide.Kind == WIDE_NONE && spec->ExpFac <= 0) return data / 4;
  return StdBytesOf(*spec, data) / 4;
}

int16_t DrawBar(void* /*ctx*/, int32_t count) {
  if (count == -1)
    AktBytes = 0;
  else
    AktBytes += count;
  int64_t pos = AktBytes / (BarSizeFac > 0 ? BarSizeFac : 1);
  if (pos < 0) pos = 0;
  if (pos > 100) pos = 100;
  WinPostMsg(hwndBar, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
             MPFROMLONG(static_cast<LONG>(pos)));
  // Cancelling is the status dialog's business; the layer only says when the
  // worker is being stopped, and the pass then ends at this block.
  return PmThreadStopped() ? 1 : 0;
}

void ScanBndng(void* arg) {
  WorkerArgs* a = static_cast<WorkerArgs*>(arg);
  // The dialog program's export is a plain stdio stream over the prepared file.
  const int16_t rc = a->StatModPar->Mode == MODE_EXPORT
                         ? Convert(a->InPath, a->InFileSpec, a->StatModPar, a->OutPath, a->ExportSmp, a->DrawBar,
                                   {OpenExport, a->Output}, {OpenImport, a->Route})
                         : Scan(a->InPath, a->InFileSpec, a->StatModPar, a->DrawBar, {OpenImport, a->Route});
  // The engine's files are closed here, on the worker, however the pass
  // ended: closing flushes the export, which can block as its writes can,
  // and the main thread never waits for that. Closed only: the export has no
  // name before its commit, and what a cancelled or failed analysis measured
  // is forgotten by the main dialog (PassEnded), on its own thread.
  CleanUp(a->InFileSpec, 0);
  // Dropped by the layer when the pass was cancelled.
  if (rc == 0)
    WinPostMsg(a->hwndStat, UM_PASSDONE, 0, 0);
  else
    WinPostMsg(a->hwndStat, UM_PASSFAILED, MPFROMSHORT(rc), 0);
}

MRESULT StatDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      InitStatDlg(hwnd, static_cast<const ModParams*>(PVOIDFROMMP(mp2)));
      return FALSE;
    case UM_PASSDONE:
      PassResult(hwnd, 0);
      return 0;
    case UM_PASSFAILED:
      PassResult(hwnd, static_cast<int16_t>(SHORT1FROMMP(mp1)));
      return 0;
    case WM_COMMAND:
      // Escape's DID_CANCEL is a Cancel too: the dialog must not close while
      // its worker runs. Other commands are ignored.
      if (SHORT1FROMMP(mp1) == IDC_STAT_CANCEL || SHORT1FROMMP(mp1) == DID_CANCEL) {
        CancelPass(hwnd);
        WinPostMsg(hwnd, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      if (SHORT1FROMMP(mp1) == SC_CLOSE) {
        CancelPass(hwnd);
        WinPostMsg(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_CLOSE:
    case WM_DESTROY:
      // However the dialog goes, a running pass is stopped first.
      CancelPass(hwnd);
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
