// Analysis and export passes: the options of an export, the decision on an
// analysis before it, the overwrite question, the temporary file of an export
// onto its own import and the end of every pass in the main dialog.
#include "ui/passes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "front/modopts.h"
#include "ui/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "ui/messages.h"
#include "ui/statdlg.h"

std::string TempPath;

namespace {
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

// The export went to the temporary file OutPath; it now takes the import's
// place. rename() replaces the import in one step, so a failure leaves the
// import as it was, and the complete export beside it.
void ReplaceImport(HWND hwnd) {
  const std::string temp = OutPath;
  struct stat st;
  if (::stat(InPath.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
  const int fd = ::open(temp.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  const bool replaced = ::rename(temp.c_str(), InPath.c_str()) == 0;
  OutPath = TempPath;
  TempPath.clear();
  ValidInFile = 0;
  LastModPar = ModParams{};
  if (!replaced) HandleError(RC_WRITE_FAILED, hwnd);
  WinPostMsg(hwnd, UM_IMPORT, 0, 0);
  WinPostMsg(hwnd, UM_DISABLE, 0, 0);
}
}  // namespace

std::string TempExportPath(const std::string& inPath) {
  const size_t slash = inPath.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : inPath.substr(0, slash + 1);
  for (int n = 1; n < 100000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "$SNR.%03d", n);
    if (!Exists(dir + name)) return dir + name;
  }
  return std::string();
}

bool SameFile(const std::string& outPath, const std::string& inPath) {
  if (outPath == inPath) return true;
  struct stat a, b;
  return ::stat(outPath.c_str(), &a) == 0 && ::stat(inPath.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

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
  ExportSmp.Freq = exportFreq;
  if (NeedsAnalysis(ModPar, InFileSpec, LastModPar)) {
    ModPar.Mode = 3;
    RunPass(hwnd, &ModPar);
  } else {
    WinPostMsg(hwnd, UM_PASSDONE, MPFROMSHORT(3), 0);
  }
}

void Export(HWND hwnd) {
  if (Exists(OutPath) &&
      WinMessageBox(HWND_DESKTOP, hwnd, PmString(IDS_OVERWRITE), PmString(IDS_OVERWRITE_TITLE), 0,
                    MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE) != MBID_YES)
    return;

  const HWND list = WinWindowFromID(hwnd, IDC_FORMAT_LIST);
  const LONG rows = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0));
  ExportFmt = static_cast<SHORT>(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)) - 1;
  if (ExportFmt < -1 || ExportFmt >= rows - 1 || ExportFmt >= FMT_LIST_SIZE) ExportFmt = -1;
  const int32_t freq = ExportSmp.Freq;
  ExportSmp = SampleSpec{};
  ExportSmp.Typ = static_cast<int16_t>(ExportTyp);
  ExportSmp.Fmt = ExportFmt == -1 ? InFileSpec.Fmt : static_cast<uint16_t>(ExportList[ExportFmt].Code);
  ExportSmp.Freq = freq;

  ModPar.Mode = 1;
  TempPath.clear();
  if (SameFile(OutPath, InPath)) {
    const std::string temp = TempExportPath(InPath);
    if (temp.empty()) {
      HandleError(RC_NO_EXPORT, hwnd);
      return;
    }
    TempPath = OutPath;
    OutPath = temp;
  }
  RunPass(hwnd, &ModPar);
}

void RunPass(HWND owner, ModParams* modpar) {
  WinDlgBox(HWND_DESKTOP, owner, StatDlgProc, 0, IDD_STATUS, modpar);
}

void PassDone(HWND hwnd, int16_t mode) {
  if (mode == 2) {
    WinPostMsg(hwnd, UM_SHOWINFO, 0, 0);
  } else if (mode == 3) {
    LastModPar = ModPar;
    Export(hwnd);
  } else if (mode == 1 && !TempPath.empty()) {
    ReplaceImport(hwnd);
  }
}

void PassEnded(HWND hwnd, ULONG msg, int16_t /*mode*/, int16_t code) {
  if (!TempPath.empty()) {
    OutPath = TempPath;
    TempPath.clear();
  }
  if (msg == UM_PASSFAILED) HandleError(code, hwnd);
  if (msg == UM_NOTHREAD) HandleError(RC_NO_THREAD, hwnd);
}
