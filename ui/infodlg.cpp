// Sample information. The numbers and their texts come from GetSampleInfo, so
// the dialog and `sampleconv info` always agree.
#include "ui/infodlg.h"

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "front/fmtnames.h"
#include "front/sampleinfo.h"
#include "ui/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"

namespace {
// text with its "{}" replaced by piece.
std::string Fill(const char* text, const std::string& piece) {
  std::string out = text;
  if (const size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, piece);
  return out;
}

// The file's own encoding and that it is read as 16-bit data. The dialog
// program mixes no channels down, so the import has the channels it shows.
std::string WideFormatLine() {
  const char* channels = (InFileSpec.Fmt & FMT_STEREO) ? "Stereo-" : "Mono-";
  return "  " + std::string(channels) + WideEncodingName(InFileSpec.Wide) + Fill(PmString(IDS_READ_AS), "16 Bit");
}

void FillInfo(HWND hwnd) {
  SampleInfo info{};
  GetSampleInfo(InFileSpec, &info);
  char text[64];

  std::snprintf(text, sizeof text, "  %ld Hz", static_cast<long>(InFileSpec.Freq));
  WinSetDlgItemText(hwnd, IDC_INFO_FREQ, text);
  std::snprintf(text, sizeof text, "  %lld KB", static_cast<long long>(info.SizeKB));
  WinSetDlgItemText(hwnd, IDC_INFO_LENGTH, text);
  std::snprintf(text, sizeof text, "  %s", info.Duration);
  WinSetDlgItemText(hwnd, IDC_INFO_DURATION, text);
  std::snprintf(text, sizeof text, "  %s", info.PeakText);
  WinSetDlgItemText(hwnd, IDC_INFO_PEAK, text);

  const int typ = InFileSpec.Typ >= 0 && InFileSpec.Typ < TYP_COUNT ? InFileSpec.Typ : TYP_RAW;
  std::snprintf(text, sizeof text, "  %s", CnvFuncs[typ]->Name);
  WinSetDlgItemText(hwnd, IDC_INFO_TYPE, text);

  char longName[34];
  char shortName[16];
  FormatText(SpecToList(InFileSpec.Fmt), longName, shortName);
  WinSetDlgItemText(hwnd, IDC_INFO_FORMAT, InFileSpec.Wide.Kind == WIDE_NONE ? longName : WideFormatLine().c_str());
}
}  // namespace

MRESULT InfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      FillInfo(hwnd);
      // FALSE leaves the input focus to the dialog manager.
      return FALSE;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == IDC_INFO_OK) WinDismissDlg(hwnd, 1);
      return 0;  // Escape's cancel among the ignored commands
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}
