// Type and format lists and the sample-rate list.
#include "ui/lists.h"

#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "ui/ids.h"

// Fills the type, format and sample-rate lists from the CnvFuncs rows and the rate table. SetupFmt
// stores the code of each format row it adds in the caller's FmtEntry array, so that a chosen row
// can be turned back into a format later. With a keep row in front, list row 1 belongs to entry 0.
FmtEntry ExportList[FMT_LIST_SIZE];
FmtEntry RawList[FMT_LIST_SIZE];

// 44100 stands twice, once as (PC) and once as (CD); the empty label belongs to 8000.
const int32_t Frequenzen[] = {8195,  9834, 12292, 16390, 19668, 24585, 32778, 49170, 0, 11025, 22050,
                              44100, 0,    11127, 22254, 0,     8000,  0,     44100, 0, 48000, -1};
const char* const FreqLabels[] = {"(Atari)", "(PC)", "(MAC)", "", "(CD)", "(DAT)"};

void SetupTyp(int16_t sel, HWND hwndList) {
  WinSendMsg(hwndList, LM_DELETEALL, 0, 0);
  for (int t = 0; t < TYP_COUNT; ++t) {
    char row[20];
    std::snprintf(row, sizeof row, "  %s", CnvFuncs[t]->Name);
    WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(row));
  }
  WinSendMsg(hwndList, LM_SELECTITEM, MPFROMSHORT(sel), MPFROMLONG(TRUE));
}

namespace {
void AddRow(FmtEntry* entries, int& n, HWND hwndList, int16_t listCode) {
  // A full table drops the row from the list as well, so rows and entries stay in step.
  if (n >= FMT_LIST_SIZE) return;
  char longName[34];
  entries[n].Code = FormatText(listCode, longName, entries[n].ShortName);
  WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(longName));
  ++n;
}
}  // namespace

void SetupFmt(int16_t typ, FmtEntry* entries, HWND hwndList, int16_t sel, int16_t withKeep) {
  WinSendMsg(hwndList, LM_DELETEALL, 0, 0);
  if (withKeep == 1) WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(PmString(IDS_KEEP)));
  // An unknown type leaves at most the keep row, with nothing selected.
  if (typ < 0 || typ >= TYP_COUNT) return;
  int n = 0;
  for (int16_t code : OfferedCodes(CnvFuncs[typ]->PcmMask, CnvFuncs[typ]->SpecialMask))
    AddRow(entries, n, hwndList, code);
  WinSendMsg(hwndList, LM_SELECTITEM, MPFROMSHORT(sel == -1 ? 0 : sel), MPFROMLONG(TRUE));
}

void FillFreqList(HWND hwndCombo, int32_t defaultRate) {
  int label = 0;
  for (const int32_t* f = Frequenzen; *f != -1; ++f) {
    if (*f == 0) {
      ++label;
      continue;
    }
    char row[32];
    // Padding to five places lets a text sort put 8000 before 11025.
    std::snprintf(row, sizeof row, " %5ld %s", static_cast<long>(*f), FreqLabels[label]);
    WinSendMsg(hwndCombo, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(row));
  }
  char text[16];
  std::snprintf(text, sizeof text, " %5ld", static_cast<long>(defaultRate));
  WinSetWindowText(hwndCombo, text);
}
