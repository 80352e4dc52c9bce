// Analysis and export passes: the options of an export, the decision on an
// analysis before it, the overwrite question, the export's own file and its
// commit, the export onto its own import and the end of every pass in the
// main dialog.
#include "ui/passes.h"

#include <sys/stat.h>

#include "engine/engine.h"
#include "front/messages.h"
#include "front/modopts.h"
#include "front/safeout.h"
#include "ui/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "ui/messages.h"
#include "ui/statdlg.h"

std::string TempPath;

namespace {
// The export of the running or finished export pass, until it is committed
// or discarded.
SafeOutput Output;
// Why the export failed before its pass began ("": the pass says).
std::string PassReason;

bool Checked(HWND hwnd, USHORT id) { return WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, 0, 0) != 0; }

int32_t SpinValue(HWND hwnd, USHORT id) {
  LONG v = 0;
  WinSendDlgItemMsg(hwnd, id, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
  return v;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool AskOverwrite(HWND hwnd) {
  return WinMessageBox(HWND_DESKTOP, hwnd, PmString(IDS_OVERWRITE), PmString(IDS_OVERWRITE_TITLE), 0,
                       MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE) == MBID_YES;
}

// The finished export takes its target's name. A file that appeared there
// during the pass is replaced only after the overwrite question. A failure
// leaves the target as it was; a complete replacement that could not be
// renamed stays beside it as "$SNR.nnn".
void CommitExport(HWND hwnd) {
  std::string reason;
  Commit done = CommitOutput(&Output, &reason);
  if (done == Commit::Exists) {
    if (AskOverwrite(hwnd)) {
      Output.replace = true;
      done = CommitOutput(&Output, &reason);
    } else {
      DiscardOutput(&Output);
    }
  }
  // Failed, or in place but what had to follow failed: the reason says so.
  if (done == Commit::Failed || done == Commit::DoneWithError) HandleError(RC_WRITE_FAILED, hwnd, reason);
  if (TempPath.empty()) return;
  // The export replaced the import: identified anew under its own name.
  OutPath = TempPath;
  TempPath.clear();
  ValidInFile = 0;
  LastModPar = ModParams{};
  WinPostMsg(hwnd, UM_IMPORT, 0, 0);
  WinPostMsg(hwnd, UM_DISABLE, 0, 0);
}
}  // namespace

const char* ExportTarget() { return Output.fd >= 0 ? Output.target.c_str() : OutPath.c_str(); }

SafeOutput* ExportOutput() { return &Output; }

ImportRoute* CommandImport() { return &InRoute; }

bool SameFile(const std::string& outPath, const std::string& inPath) {
  if (outPath == inPath) return true;
  struct stat a, b;
  return ::stat(outPath.c_str(), &a) == 0 && ::stat(inPath.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

namespace {
// The export the main dialog asks for: its type, the format of the list row
// chosen (the import's for the first row, or none), and freq. *row gets the
// row's index in ExportList, -1 for the import's format.
SampleSpec ChosenExport(HWND hwnd, int32_t freq, SHORT* row) {
  const HWND list = WinWindowFromID(hwnd, IDC_FORMAT_LIST);
  const LONG rows = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0));
  SHORT fmt =
      static_cast<SHORT>(static_cast<SHORT>(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)) - 1);
  if (fmt < -1 || fmt >= rows - 1 || fmt >= FMT_LIST_SIZE) fmt = -1;
  SampleSpec out{};
  out.Typ = static_cast<int16_t>(ExportTyp);
  out.Fmt = fmt == -1 ? InFileSpec.Fmt : static_cast<uint16_t>(ExportList[fmt].Code);
  out.Freq = freq;
  if (row) *row = fmt;
  return out;
}

// Shows why an export that its header cannot describe is refused; true when
// it is.
bool Refused(HWND hwnd, const SampleSpec& out) {
  const int16_t fits = CheckExport(InPath.c_str(), &InFileSpec, &ModPar, &out, {OpenImport, &InRoute});
  if (fits != 0) HandleError(fits, hwnd, FailureReason(fits, InRoute));
  return fits != 0;
}
}  // namespace

void ExScan(HWND hwnd) {
  char rate[32] = "";
  WinQueryDlgItemText(hwnd, IDC_FREQ_COMBO, sizeof rate, rate);
  ModRequest req;
  req.Norm = Checked(hwnd, IDC_NORM_CHK);
  req.Fade = Checked(hwnd, IDC_FADE_CHK);
  req.FadeIn = SpinValue(hwnd, IDC_FADEIN_SPIN);
  req.FadeOut = SpinValue(hwnd, IDC_FADEOUT_SPIN);
  req.LowPass = Checked(hwnd, IDC_LOWPASS_CHK);
  req.LowPassFreq = SpinValue(hwnd, IDC_LOWPASS_SPIN);
  req.FreqCnv = Checked(hwnd, IDC_FREQ_CHK);
  req.NewFreqText = rate;
  int32_t exportFreq = InFileSpec.Freq;
  if (MakeModParams(req, InFileSpec, &ModPar, &exportFreq) != 0) {
    HandleError(RC_WRONG_FREQ, hwnd);
    return;
  }
  // The analysis and the export pass of this command read the one file the
  // first of them opens, until the pass ends.
  HoldImport(&InRoute, InPath);
  ExportSmp.Freq = exportFreq;
  // What is not a regular file (a FIFO, a device, a folder) cannot take an
  // export: refused at once by sampleconv's rule, before an analysis and the
  // overwrite question (a FIFO nobody reads would hold the export forever).
  PassReason = ExportTargetRefusal(OutPath);
  if (!PassReason.empty()) {
    WinPostMsg(hwnd, UM_PASSFAILED, MPFROMSHORT(MODE_EXPORT), MPFROMSHORT(RC_NO_EXPORT));
    return;
  }
  // A rate the export header cannot hold is refused like the conversion's
  // own limits, before any pass.
  const SampleSpec chosen = ChosenExport(hwnd, exportFreq, nullptr);
  if (Refused(hwnd, chosen)) {
    ReleaseImport(&InRoute);
    return;
  }
  // A header that cannot hold the rate plays the sound at another pitch:
  // the user may go back and choose a rate it holds.
  const std::string stamp = StampWarning(chosen.Typ, chosen.Freq, EditionLang());
  if (!stamp.empty() && WinMessageBox(HWND_DESKTOP, hwnd, stamp.c_str(), PmString(IDS_OVERWRITE_TITLE), 0,
                                      MB_OKCANCEL | MB_WARNING | MB_MOVEABLE) != MBID_OK) {
    ReleaseImport(&InRoute);
    return;
  }
  if (NeedsAnalysis(ModPar, InFileSpec, LastModPar)) {
    ModPar.Mode = MODE_EXPORT_SCAN;
    RunPass(hwnd, &ModPar);
  } else {
    WinPostMsg(hwnd, UM_PASSDONE, MPFROMSHORT(MODE_EXPORT_SCAN), 0);
  }
}

void Export(HWND hwnd) {
  SHORT row = -1;
  ExportSmp = ChosenExport(hwnd, ExportSmp.Freq, &row);
  ExportFmt = row;
  // Checked again with the frames the analysis counted, before the question
  // and the pass, so that an existing file stays as it is.
  if (Refused(hwnd, ExportSmp)) {
    ReleaseImport(&InRoute);
    return;
  }
  const bool agreed = Exists(OutPath);
  if (agreed && !AskOverwrite(hwnd)) {
    ReleaseImport(&InRoute);
    return;
  }

  ModPar.Mode = MODE_EXPORT;
  TempPath.clear();
  // Every export goes to a file of its own beside the one the user chose, by
  // whatever name (a link: the file it names), and takes its place only
  // after the pass; an export that would not have a place fails at once.
  PassReason = PrepareOutput(InPath, OutPath, agreed, false, &Output, TempNaming::Numbered);
  if (!PassReason.empty()) {
    WinPostMsg(hwnd, UM_PASSFAILED, MPFROMSHORT(MODE_EXPORT), MPFROMSHORT(RC_NO_EXPORT));
    return;
  }
  if (Output.sameAsInput) TempPath = OutPath;
  RunPass(hwnd, &ModPar);
}

void RunPass(HWND owner, ModParams* modpar) { WinDlgBox(HWND_DESKTOP, owner, StatDlgProc, 0, IDD_STATUS, modpar); }

void PassDone(HWND hwnd, int16_t mode) {
  if (mode == MODE_INFO_SCAN) {
    ReleaseImport(&InRoute);
    WinPostMsg(hwnd, UM_SHOWINFO, 0, 0);
  } else if (mode == MODE_EXPORT_SCAN) {
    LastModPar = ModPar;
    Export(hwnd);
  } else if (mode == MODE_EXPORT) {
    ReleaseImport(&InRoute);
    CommitExport(hwnd);
  }
}

void PassEnded(HWND hwnd, ULONG msg, int16_t mode, int16_t code) {
  if (mode == MODE_INFO_SCAN || mode == MODE_EXPORT_SCAN) {
    // An analysis that did not finish measured part of the sound at most:
    // nothing of it may pass for a measurement, so the next pass analyses
    // again from the start.
    LastModPar = ModParams{};
    InFileSpec.Frames = 0;
    InFileSpec.Min = 0;
    InFileSpec.Max = 0;
  }
  // A pass that did not get as far as its commit leaves nothing behind.
  ReleaseImport(&InRoute);
  DiscardOutput(&Output);
  if (!TempPath.empty()) {
    OutPath = TempPath;
    TempPath.clear();
  }
  if (msg == UM_PASSFAILED) HandleError(code, hwnd, PassReason.empty() ? FailureReason(code, InRoute) : PassReason);
  PassReason.clear();
  if (msg == UM_NOTHREAD) HandleError(RC_NO_THREAD, hwnd);
}
