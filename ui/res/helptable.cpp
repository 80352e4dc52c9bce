// Help table 1010 with its subtables, the same in both editions.
#include "ui/ids.h"
#include "ui/res/shared.h"

namespace {
// A check box and the fields that go with it share a panel, so help is the same on either:
// IDC_LOWPASS_CHK and IDC_LOWPASS_SPIN both lead to 1034.
constexpr HelpSubEntry kMainSub[] = {
    {IDC_IMPORT_BTN, 1013},   {IDC_INFO_BTN, 1023},     {IDC_NORM_CHK, 1024},   {IDC_FADE_CHK, 1024},
    {IDC_FADEIN_SPIN, 1024},  {IDC_FADEOUT_SPIN, 1024}, {IDC_TYPE_LIST, 1014},  {IDC_FORMAT_LIST, 1014},
    {IDC_EXPORT_BTN, 1027},   {IDC_FREQ_CHK, 1033},     {IDC_FREQ_COMBO, 1033}, {IDC_LOWPASS_CHK, 1034},
    {IDC_LOWPASS_SPIN, 1034},
};
constexpr HelpSubEntry kRawSub[] = {{IDC_RAW_FREQ, 1025}, {IDC_RAW_FORMAT, 1014}};
}  // namespace

// No count goes with this table, so the zero entry must stay last and new dialogs go before it.
const HelpTableEntry SharedHelpTable[] = {
    {IDD_MAIN, 1012, 1011, kMainSub, static_cast<int>(sizeof kMainSub / sizeof kMainSub[0])},
    {IDD_ABOUT, 1020, 1022, nullptr, 0},
    {IDD_INFO, 1021, 1023, nullptr, 0},
    {IDD_RAW, 1019, 1018, kRawSub, static_cast<int>(sizeof kRawSub / sizeof kRawSub[0])},
    {IDD_STATUS, 1031, 1030, nullptr, 0},
    {0, 0, 0, nullptr, 0},
};
