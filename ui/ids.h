// Resource ids, control ids and the front end's own window messages, shared by
// the front end and the resources of both editions.
#pragma once

#include "ui/pm/pm.h"

// Dialog templates.
constexpr ULONG IDD_MAIN = 100;
constexpr ULONG IDD_ABOUT = 300;
constexpr ULONG IDD_RAW = 400;
constexpr ULONG IDD_STATUS = 600;
constexpr ULONG IDD_INFO = 700;

// Pointer and bitmap resources (shared by both editions).
constexpr ULONG IDP_PROGRAM = 500;
constexpr ULONG IDB_PICTURE = 301;

// Main dialog 100.
constexpr USHORT IDC_IMPORT_BTN = 102;
constexpr USHORT IDC_IMPORT_GRP = 103;
constexpr USHORT IDC_IMPORT_NAME = 104;
constexpr USHORT IDC_FORMAT_LIST = 105;
constexpr USHORT IDC_FREQ_CHK = 106;
constexpr USHORT IDC_TYPE_LBL = 107;
constexpr USHORT IDC_EXPORT_GRP = 108;
constexpr USHORT IDC_LOWPASS_CHK = 109;
constexpr USHORT IDC_FORMAT_LBL = 110;
constexpr USHORT IDC_INFO_BTN = 111;
constexpr USHORT IDC_DESCRIPTION = 112;
constexpr USHORT IDC_NORM_CHK = 113;
constexpr USHORT IDC_FADE_CHK = 114;
constexpr USHORT IDC_FADEIN_SPIN = 115;
constexpr USHORT IDC_FADEOUT_SPIN = 116;
constexpr USHORT IDC_FADEIN_LBL = 117;
constexpr USHORT IDC_FADEOUT_LBL = 118;
constexpr USHORT IDC_LOWPASS_SPIN = 119;
constexpr USHORT IDC_MS_LBL = 120;
constexpr USHORT IDC_EXPORT_BTN = 121;
constexpr USHORT IDC_TYPE_LIST = 122;
constexpr USHORT IDC_FREQ_COMBO = 124;
constexpr USHORT IDC_FREQ_LBL = 125;
constexpr USHORT IDC_LOWPASS_LBL = 126;
constexpr USHORT IDC_FREQ_HZ = 128;
constexpr USHORT IDC_LOWPASS_HZ = 129;
constexpr USHORT IDC_ICON = 500;

// System menu items of the main dialog.
constexpr USHORT IDM_ABOUT = 999;
constexpr USHORT IDM_HELP = 998;

// Product information 300.
constexpr USHORT IDC_ABOUT_OK = 201;
constexpr USHORT IDC_ABOUT_PICTURE = 301;
constexpr USHORT IDC_ABOUT_VERSION = 303;
constexpr USHORT IDC_ABOUT_CREDITS = 304;
constexpr USHORT IDC_ABOUT_GROUP = 307;

// Format definition 400.
constexpr USHORT IDC_RAW_OK = 403;
constexpr USHORT IDC_RAW_CANCEL = 404;
constexpr USHORT IDC_RAW_FREQ = 405;
constexpr USHORT IDC_RAW_FORMAT = 406;
constexpr USHORT IDC_RAW_FORMAT_LBL = 407;
constexpr USHORT IDC_RAW_FREQ_LBL = 408;
constexpr USHORT IDC_RAW_HZ = 409;

// Status 600.
constexpr USHORT IDC_STAT_BAR = 601;
constexpr USHORT IDC_STAT_CANCEL = 602;

// Sample information 700: labels 701..706, values 713..708, button 707.
constexpr USHORT IDC_INFO_TYPE_LBL = 701;
constexpr USHORT IDC_INFO_FORMAT_LBL = 702;
constexpr USHORT IDC_INFO_FREQ_LBL = 703;
constexpr USHORT IDC_INFO_LENGTH_LBL = 704;
constexpr USHORT IDC_INFO_DURATION_LBL = 705;
constexpr USHORT IDC_INFO_PEAK_LBL = 706;
constexpr USHORT IDC_INFO_OK = 707;
constexpr USHORT IDC_INFO_PEAK = 708;
constexpr USHORT IDC_INFO_DURATION = 709;
constexpr USHORT IDC_INFO_LENGTH = 710;
constexpr USHORT IDC_INFO_FREQ = 711;
constexpr USHORT IDC_INFO_FORMAT = 712;
constexpr USHORT IDC_INFO_TYPE = 713;

// Help table and panels.
constexpr ULONG IDH_TABLE = 1010;
constexpr USHORT IDH_GENERAL = 1000;

// The front end's own window messages.
constexpr ULONG UM_ERROR = WM_USER + 1;       // 4097, mp1 result code
constexpr ULONG UM_IMPORT = WM_USER + 2;      // 4098
constexpr ULONG UM_PASSDONE = WM_USER + 3;    // 4099, mp1 pass mode
constexpr ULONG UM_NOTHREAD = WM_USER + 4;    // 4100, mp1 pass mode
constexpr ULONG UM_CANCELLED = WM_USER + 5;   // 4101, mp1 pass mode
constexpr ULONG UM_PASSFAILED = WM_USER + 6;  // 4102, mp1 pass mode, mp2 result code
constexpr ULONG UM_SHOWINFO = WM_USER + 7;    // 4103
constexpr ULONG UM_EXSCAN = WM_USER + 9;      // 4105
constexpr ULONG UM_ENABLE = WM_USER + 10;     // 4106
constexpr ULONG UM_DISABLE = WM_USER + 16;    // 4112
// The worker of a pass abandoned on Cancel has come back (from the layer).
constexpr ULONG UM_WORKERGONE = WM_USER + 17;  // 4113

// Edition strings (the string table of each edition, PmString / WinLoadString).
constexpr ULONG IDS_TITLE = 1;             // "Sonarel": main dialog, window list entry
constexpr ULONG IDS_SYSMENU_ABOUT = 2;     // "~Product Information"
constexpr ULONG IDS_SYSMENU_HELP = 3;      // "~Help"
constexpr ULONG IDS_IMPORT_TITLE = 4;      // "Select Import File"
constexpr ULONG IDS_IMPORT_OK = 5;         // "Load"
constexpr ULONG IDS_EXPORT_TITLE = 6;      // "Select Export File"
constexpr ULONG IDS_EXPORT_OK = 7;         // "Save"
constexpr ULONG IDS_KEEP = 8;              // "  Keep"
constexpr ULONG IDS_STAT_INFO = 9;         // "Analyzing sound data..."   (mode 2)
constexpr ULONG IDS_STAT_SCAN = 10;        // "Converting sound data..."  (mode 3)
constexpr ULONG IDS_STAT_EXPORT = 11;      // "Exporting sound data..."   (mode 1)
constexpr ULONG IDS_OVERWRITE = 12;        // "File already exists!\nOverwrite it?"
constexpr ULONG IDS_OVERWRITE_TITLE = 13;  // "Export"
constexpr ULONG IDS_NO_HELP = 14;          // "No help available"
constexpr ULONG IDS_NO_ASSOC = 15;         // "No help association possible"
constexpr ULONG IDS_HELP_TITLE = 16;       // "Sonarel - Help"
constexpr ULONG IDS_MSGBOX_CAPTION = 17;   // caption of message boxes without a title
constexpr ULONG IDS_SC_MINIMIZE = 18;      // built-in system menu items
constexpr ULONG IDS_SC_CLOSE = 19;
constexpr ULONG IDS_HELP_LIBRARY = 20;   // "SNR.hlp" / "SNRger.hlp"
constexpr ULONG IDS_HELP_CONTENTS = 21;  // the help window's buttons: "~Contents"
constexpr ULONG IDS_HELP_BACK = 22;      // "~Back"
// The sample information's format line of an import read as 16-bit data,
// behind the file's own encoding: "{}" stands for what it is read as.
constexpr ULONG IDS_READ_AS = 23;  // ", as {}"
