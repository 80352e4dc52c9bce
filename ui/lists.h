// File type and format names in lists, and the offered sample rates.
#pragma once

#include <cstdint>

#include "front/fmtnames.h"
#include "ui/pm/pm.h"

struct FmtEntry {
  char ShortName[16];
  uint32_t Code;
};

constexpr int FMT_LIST_SIZE = 32;

extern FmtEntry ExportList[FMT_LIST_SIZE];
extern FmtEntry RawList[FMT_LIST_SIZE];
// Rates in Hz; 0 closes a group, -1 ends the table.
extern const int32_t Frequenzen[];
// The label of each group of Frequenzen, in order.
extern const char* const FreqLabels[];

// Deletes all rows, appends "  " + Name of the nine types' rows (CnvFuncs),
// selects `sel`.
void SetupTyp(int16_t sel, HWND hwndList);
// Fills a format list for type `typ` and its FmtEntry array (with the keep row
// as row 0 if withKeep is 1), selecting `sel` (-1: row 0).
void SetupFmt(int16_t typ, FmtEntry* entries, HWND hwndList, int16_t sel, int16_t withKeep);
// Fills a sample-rate combo box from Frequenzen (sorted) and sets its entry
// text to " %5ld" of defaultRate.
void FillFreqList(HWND hwndCombo, int32_t defaultRate);
