// English edition: dialog templates, strings and help table.
#include "ui/ids.h"
#include "ui/pm/template.h"
#include "ui/res/shared.h"

namespace {
using C = CtlClass;
// Controls the user can operate take this set, so Tab stops at them; captions and frames take VIS
// alone and are passed over.
constexpr ULONG TAB = WS_VISIBLE | WS_TABSTOP;
constexpr ULONG VIS = WS_VISIBLE;
constexpr ULONG LBL = VIS | SS_TEXT | DT_LEFT | DT_VCENTER;
// Right-aligned captions end exactly where their field begins: "in:" spans 160 to 172 and its spin
// button starts at 172. Move or widen one and the other has to follow.
constexpr ULONG LBLR = VIS | SS_TEXT | DT_RIGHT | DT_VCENTER;
// Spin buttons come up disabled. The template holds no link between a check box and the fields
// beside it, so enabling them is left to code at run time.
constexpr ULONG SPIN = TAB | WS_DISABLED | SPBS_MASTER | SPBS_NUMERICONLY | SPBS_JUSTCENTER;

// A drop-down's y and cy fix its entry only together: the type list has y 8 and cy 84, so its
// entry hangs from 92, right under the caption standing at 92. To lengthen the open list, lower y
// by what cy gains, or the entry moves. The open lists reach over the check boxes below, so that
// overlap is intended. The seven mnemonics I, N, E, M, F, C and L are all different; a new control
// needs a free letter.
constexpr CtlTemplate kMain[] = {
    {C::Static, IDC_IMPORT_GRP, "Import", VIS | SS_GROUPBOX, 4, 112, 284, 42, nullptr, -1, 0},
    {C::Button, IDC_IMPORT_BTN, "~Import...", TAB | WS_GROUP | BS_PUSHBUTTON, 12, 128, 40, 14, nullptr, -1, 0},
    {C::EntryField, IDC_IMPORT_NAME, "", VIS | ES_READONLY | ES_AUTOSCROLL | ES_MARGIN, 58, 130, 101, 8, nullptr, -1,
     0},
    {C::Button, IDC_INFO_BTN, "I~nfo...", TAB | BS_PUSHBUTTON, 200, 128, 40, 14, nullptr, -1, 0},
    {C::Static, IDC_ICON, "#500", VIS | SS_ICON, 256, 126, 20, 16, nullptr, -1, 0},
    {C::Static, IDC_DESCRIPTION, "", LBL, 56, 116, 190, 8, "8.Helvetica", 0x000000, 0},
    {C::Static, IDC_EXPORT_GRP, "Export", VIS | SS_GROUPBOX, 4, 8, 284, 101, nullptr, -1, 0},
    {C::Button, IDC_EXPORT_BTN, "~Export...", TAB | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 12, 80, 40, 14, nullptr, -1,
     0},
    {C::Static, IDC_TYPE_LBL, "Type:", LBL, 56, 92, 40, 8, nullptr, -1, 0},
    {C::ComboBox, IDC_TYPE_LIST, "", TAB | CBS_DROPDOWNLIST, 56, 8, 72, 84, nullptr, -1, 0},
    {C::Static, IDC_FORMAT_LBL, "Format:", LBL, 132, 92, 35, 8, nullptr, -1, 0},
    {C::ComboBox, IDC_FORMAT_LIST, "", TAB | CBS_DROPDOWNLIST, 132, 8, 152, 84, nullptr, -1, 0},
    {C::Button, IDC_NORM_CHK, "~Maximize volume", TAB | BS_AUTOCHECKBOX, 64, 64, 84, 10, nullptr, -1, 0},
    {C::Button, IDC_FADE_CHK, "~Fade in/out", TAB | BS_AUTOCHECKBOX, 64, 48, 85, 10, nullptr, -1, 0},
    {C::Static, IDC_FADEIN_LBL, "in:", LBLR, 160, 49, 12, 8, nullptr, -1, 0},
    {C::SpinButton, IDC_FADEIN_SPIN, "", SPIN, 172, 48, 25, 12, nullptr, -1, 0},
    {C::Static, IDC_FADEOUT_LBL, "out:", LBLR, 208, 49, 20, 8, nullptr, -1, 0},
    {C::SpinButton, IDC_FADEOUT_SPIN, "", SPIN, 228, 48, 25, 12, nullptr, -1, 0},
    {C::Static, IDC_MS_LBL, "ms", LBL, 256, 49, 15, 8, nullptr, -1, 0},
    {C::Button, IDC_FREQ_CHK, "~Convert frequency", TAB | BS_AUTOCHECKBOX, 64, 32, 88, 10, nullptr, -1, 0},
    {C::Static, IDC_FREQ_LBL, "to:", LBLR, 160, 33, 12, 8, nullptr, -1, 0},
    {C::ComboBox, IDC_FREQ_COMBO, "", TAB | WS_DISABLED | CBS_DROPDOWN, 172, 0, 80, 43, "10.System Monospaced", -1, 0},
    {C::Static, IDC_FREQ_HZ, "Hz", LBL, 256, 33, 15, 8, nullptr, -1, 0},
    {C::Button, IDC_LOWPASS_CHK, "~Low pass filter", TAB | BS_AUTOCHECKBOX, 64, 16, 85, 10, nullptr, -1, 0},
    {C::Static, IDC_LOWPASS_LBL, "at:", LBLR, 160, 17, 12, 8, nullptr, -1, 0},
    {C::SpinButton, IDC_LOWPASS_SPIN, "", SPIN, 172, 16, 28, 12, nullptr, -1, 0},
    {C::Static, IDC_LOWPASS_HZ, "Hz", LBL, 204, 17, 15, 8, nullptr, -1, 0},
};

// The picture, at x 4 to 24 and y 80 to 96, deliberately laps over the upper left corner of the
// frame, which starts at x 12 and ends at y 88.
constexpr CtlTemplate kAbout[] = {
    {C::Static, IDC_ABOUT_PICTURE, "#301", VIS | SS_BITMAP, 4, 80, 20, 16, nullptr, -1, 0},
    {C::Static, IDC_ABOUT_GROUP, "", VIS | SS_GROUPBOX, 12, 56, 176, 32, nullptr, -1, 0},
    {C::Static, IDC_ABOUT_VERSION, "", VIS | SS_TEXT | DT_CENTER | DT_VCENTER, 40, 72, 124, 8, "9.Helvetica", 0x000000,
     0},
    {C::Static, IDC_ABOUT_CREDITS, "A sound sample converter, built on Qt", VIS | SS_TEXT | DT_CENTER | DT_VCENTER, 28,
     60, 150, 9, "9.Roman", 0x000000, 0},
    {C::Button, IDC_ABOUT_OK, "~OK", TAB | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 140, 4, 50, 14, nullptr, -1, 0},
};

// The rate box is CBS_DROPDOWN, so a rate can be typed, and OnOk has to cope with text that is no
// positive number. The format box only offers rows, and OnOk uses the chosen row as an index into
// RawList, so its rows must stay in that array's order.
constexpr CtlTemplate kRaw[] = {
    {C::Static, IDC_RAW_FORMAT_LBL, "Format:", LBL, 10, 77, 35, 8, nullptr, -1, 0},
    {C::ComboBox, IDC_RAW_FORMAT, "", TAB | WS_GROUP | CBS_DROPDOWNLIST, 12, 0, 140, 76, nullptr, -1, 0},
    {C::Static, IDC_RAW_FREQ_LBL, "Frequency:", LBL, 10, 50, 46, 8, nullptr, -1, 0},
    {C::ComboBox, IDC_RAW_FREQ, "", TAB | CBS_DROPDOWN, 58, 0, 80, 60, "10.System Monospaced", -1, 0},
    {C::Static, IDC_RAW_HZ, "Hz", LBL, 140, 50, 10, 8, nullptr, -1, 0},
    {C::Button, IDC_RAW_OK, "~Ok", TAB | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 10, 10, 50, 14, nullptr, -1, 0},
    {C::Button, IDC_RAW_CANCEL, "~Cancel", TAB | BS_PUSHBUTTON, 70, 10, 50, 14, nullptr, -1, 0},
};

// The slider's 100 increments belong to the arithmetic in statdlg.cpp: InitStatDlg sizes a step
// for a hundred of them and DrawBar clamps to 0..100. With 250 frames a step is 4 * 3 = 12 bytes,
// so the full 1000 bytes end at 83; 44100 frames give 1764 bytes a step and end at 100. Cancel is
// the default button here, as there is nothing to confirm.
constexpr CtlTemplate kStatus[] = {
    {C::Slider, IDC_STAT_BAR, "", VIS | WS_DISABLED | SLS_READONLY | SLS_RIBBONSTRIP, 5, 20, 115, 16, nullptr, -1, 100},
    {C::Button, IDC_STAT_CANCEL, "~Cancel", TAB | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 5, 5, 50, 14, nullptr, -1, 0},
};

// Captions and values are separate controls paired only by equal y, in rows 10 units apart. The
// widest caption runs from 10 to 70, just where the values start, so a longer one needs the value
// column moved.
constexpr CtlTemplate kInfo[] = {
    {C::Static, IDC_INFO_TYPE_LBL, "Type:", LBL, 10, 75, 20, 8, nullptr, -1, 0},
    {C::Static, IDC_INFO_FORMAT_LBL, "Format:", LBL, 10, 65, 35, 8, nullptr, -1, 0},
    {C::Static, IDC_INFO_FREQ_LBL, "Frequency:", LBL, 10, 55, 45, 8, nullptr, -1, 0},
    {C::Static, IDC_INFO_LENGTH_LBL, "Length:", LBL, 10, 45, 30, 8, nullptr, -1, 0},
    {C::Static, IDC_INFO_DURATION_LBL, "Duration:", LBL, 10, 35, 42, 8, nullptr, -1, 0},
    {C::Static, IDC_INFO_PEAK_LBL, "Peak Level:", LBL, 10, 25, 60, 8, nullptr, -1, 0},
    {C::Static, IDC_INFO_TYPE, "", LBL, 70, 75, 145, 8, nullptr, 0x000000, 0},
    {C::Static, IDC_INFO_FORMAT, "", LBL, 70, 65, 145, 8, nullptr, 0x000000, 0},
    {C::Static, IDC_INFO_FREQ, "", LBL, 70, 55, 145, 8, nullptr, 0x000000, 0},
    {C::Static, IDC_INFO_LENGTH, "", LBL, 70, 45, 145, 8, nullptr, 0x000000, 0},
    {C::Static, IDC_INFO_DURATION, "", LBL, 70, 35, 145, 8, nullptr, 0x000000, 0},
    {C::Static, IDC_INFO_PEAK, "", LBL, 70, 25, 145, 8, nullptr, 0x000000, 0},
    {C::Button, IDC_INFO_OK, "~Ok", TAB | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 10, 5, 40, 14, nullptr, -1, 0},
};

// Works on true arrays only; given a pointer it would compile and yield a wrong count. The cast
// matches the int count fields.
#define N(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))
// Each row must take its pointer and its count from the same array. About's background 0xCACACA is
// 202 per channel, the grey DrawPicture in makeart.cpp fills its canvas with, so change both
// together.
constexpr DlgTemplate kDialogs[] = {
    {IDD_MAIN, "Sonarel", FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER, 44, 16, 292, 160, nullptr, -1,
     kMain, N(kMain)},
    {IDD_ABOUT, "Product Information", FCF_TITLEBAR | FCF_DLGBORDER, 72, 4, 204, 132, nullptr, 0xCACACA, kAbout,
     N(kAbout)},
    {IDD_RAW, "Format Definition", FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, 105, 40, 160, 90, nullptr, -1, kRaw,
     N(kRaw)},
    {IDD_STATUS, "Status", FCF_TITLEBAR | FCF_DLGBORDER, 75, 70, 125, 40, nullptr, -1, kStatus, N(kStatus)},
    {IDD_INFO, "Sample Info", FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, 35, 35, 225, 94, nullptr, -1, kInfo,
     N(kInfo)},
};

// InitStatDlg replaces the status dialog's template title with one of the three IDS_STAT_ texts,
// by the mode of the pass, so these must fit that narrow title bar. IDS_HELP_LIBRARY is a file
// name, not wording to translate.
constexpr StringEntry kStrings[] = {
    {IDS_TITLE, "Sonarel"},
    {IDS_SYSMENU_ABOUT, "~Product Information"},
    {IDS_SYSMENU_HELP, "~Help"},
    {IDS_IMPORT_TITLE, "Select Import File"},
    {IDS_IMPORT_OK, "Load"},
    {IDS_EXPORT_TITLE, "Select Export File"},
    {IDS_EXPORT_OK, "Save"},
    {IDS_KEEP, "  Keep"},
    {IDS_STAT_INFO, "Analyzing sound data..."},
    {IDS_STAT_SCAN, "Converting sound data..."},
    {IDS_STAT_EXPORT, "Exporting sound data..."},
    {IDS_OVERWRITE, "File already exists!\nOverwrite it?"},
    {IDS_OVERWRITE_TITLE, "Export"},
    {IDS_NO_HELP, "No help available"},
    {IDS_NO_ASSOC, "No help association possible"},
    {IDS_HELP_TITLE, "Sonarel - Help"},
    {IDS_MSGBOX_CAPTION, "Sonarel"},
    {IDS_SC_MINIMIZE, "Mi~nimize"},
    {IDS_SC_CLOSE, "~Close"},
    {IDS_HELP_LIBRARY, "SNR.hlp"},
    {IDS_HELP_CONTENTS, "~Contents"},
    {IDS_HELP_BACK, "~Back"},
    {IDS_READ_AS, ", as {}"},
};
}  // namespace

const ResourceSet ResEnglish = {"en", FALSE, kDialogs, N(kDialogs), kStrings, N(kStrings), SharedHelpTable};
