// Every dialog of both editions, built from its template: layout, texts that
// fit, working mnemonics, and a picture of each for a person to look at.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/sample.h"
#include "ui/ids.h"
#include "ui/lists.h"
#include "ui/messages.h"
#include "ui/pm/pm.h"
#include "ui/pm/pm_test.h"

namespace {

std::vector<std::pair<ULONG, MPARAM>> g_events;  // WM_COMMAND / WM_CONTROL

// Fills the dialog the way the front end does, so texts, lists and the
// version line are in place; records commands and notifications.
MRESULT FillProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      switch (WinQueryWindowUShort(hwnd, QWS_ID)) {
        case IDD_MAIN:
          SetupTyp(TYP_WAVE, TypList, WinWindowFromID(hwnd, IDC_TYPE_LIST));
          SetupFmt(TYP_RAW, ExportList, WinWindowFromID(hwnd, IDC_FORMAT_LIST), -1, 1);
          FillFreqList(WinWindowFromID(hwnd, IDC_FREQ_COMBO), 11025);
          WinSetDlgItemText(hwnd, IDC_IMPORT_NAME, "drumloop.wav");
          WinSetDlgItemText(hwnd, IDC_DESCRIPTION, " WAVE 44100 Hz,  SterSign16Int");
          break;
        case IDD_RAW:
          SetupFmt(TYP_RAW, RawList, WinWindowFromID(hwnd, IDC_RAW_FORMAT), 8, 0);
          FillFreqList(WinWindowFromID(hwnd, IDC_RAW_FREQ), 8000);
          break;
        case IDD_STATUS:
          WinSetWindowText(hwnd, PmString(IDS_STAT_SCAN));
          WinSendDlgItemMsg(hwnd, IDC_STAT_BAR, SLM_SETSLIDERINFO,
                            MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), 40);
          break;
        case IDD_INFO: {
          const std::pair<USHORT, const char*> values[] = {
              {IDC_INFO_TYPE, "  AIFF-Cubase"}, {IDC_INFO_FORMAT, "  Stereo-Signed-16 Bit-Motorola"},
              {IDC_INFO_FREQ, "  44100 Hz"},    {IDC_INFO_LENGTH, "  1722656 KB"},
              {IDC_INFO_DURATION, "  166:40.00"}, {IDC_INFO_PEAK, "  -0.0dB (100.0%)"}};
          for (const auto& [id, text] : values) WinSetDlgItemText(hwnd, id, text);
          break;
        }
        case IDD_ABOUT: return AboutProc(hwnd, msg, mp1, mp2);
      }
      return FALSE;
    }
    case WM_COMMAND:
    case WM_CONTROL: g_events.emplace_back(msg, mp1); return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

struct Case {
  const ResourceSet* res;
  ULONG id;
  const char* name;
};

class DialogTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    PmTestInit(*GetParam().res);
    FillTypList();
    dlg_ = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, FillProc, 0, GetParam().id, nullptr);
    ASSERT_NE(dlg_, NULLHANDLE);
    PmTestPump();
    g_events.clear();
  }
  void TearDown() override {
    WinDestroyWindow(dlg_);
    PmTestPump();
    PmTestInit(ResEnglish);
  }
  static bool Overlap(const PmRect& a, const PmRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  }
  HWND dlg_ = NULLHANDLE;
};

TEST_P(DialogTest, ControlsDoNotOverlapAndStayInside) {
  const std::vector<HWND> controls = PmTestControls(dlg_);
  ASSERT_FALSE(controls.empty());
  const PmRect client = PmTestClientSize(dlg_);
  for (size_t i = 0; i < controls.size(); ++i) {
    const PmRect a = PmTestRect(controls[i]);
    const USHORT ida = WinQueryWindowUShort(controls[i], QWS_ID);
    EXPECT_GE(a.x, 0) << ida;
    EXPECT_GE(a.y, 0) << ida;
    EXPECT_LE(a.x + a.w, client.w) << ida;
    EXPECT_LE(a.y + a.h, client.h) << ida;
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const USHORT idb = WinQueryWindowUShort(controls[j], QWS_ID);
      if (ida == IDC_IMPORT_GRP || ida == IDC_EXPORT_GRP || ida == IDC_ABOUT_GROUP ||
          idb == IDC_IMPORT_GRP || idb == IDC_EXPORT_GRP || idb == IDC_ABOUT_GROUP)
        continue;
      EXPECT_FALSE(Overlap(a, PmTestRect(controls[j]))) << ida << " overlaps " << idb;
    }
  }
}

TEST_P(DialogTest, EveryTextFitsItsControl) {
  for (HWND c : PmTestControls(dlg_)) {
    std::string why;
    EXPECT_TRUE(PmTestTextFits(c, &why))
        << WinQueryWindowUShort(c, QWS_ID) << " \"" << PmTestShownText(c) << "\": " << why;
  }
}

TEST_P(DialogTest, MnemonicsAreDistinctAndWork) {
  std::set<char> seen;
  for (HWND c : PmTestControls(dlg_)) {
    const char m = static_cast<char>(std::tolower(static_cast<unsigned char>(PmTestMnemonic(c))));
    if (!m) continue;
    const USHORT id = WinQueryWindowUShort(c, QWS_ID);
    EXPECT_TRUE(seen.insert(m).second) << "mnemonic '" << m << "' twice, again on " << id;
    if (!PmTestEnabled(c)) continue;
    g_events.clear();
    const bool wasChecked = PmTestChecked(c);
    const std::string key = std::string("Alt+") + m;
    PmTestKey(dlg_, key.c_str());
    ASSERT_FALSE(g_events.empty()) << key << " did nothing for " << id;
    EXPECT_EQ(SHORT1FROMMP(g_events.back().second), id) << key;
    if (g_events.back().first == WM_CONTROL) {
      EXPECT_NE(PmTestChecked(c), wasChecked) << key;
    }
  }
}

TEST_P(DialogTest, ScreenshotIsWritten) {
  const std::filesystem::path dir = SCREENSHOT_DIR;
  std::filesystem::create_directories(dir);
  const std::string file = (dir / (std::string(GetParam().res->name) + "_" + GetParam().name + ".png")).string();
  ASSERT_TRUE(PmTestGrab(dlg_, file));
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

const Case kCases[] = {
    {&ResEnglish, IDD_MAIN, "100_main"},   {&ResGerman, IDD_MAIN, "100_main"},
    {&ResEnglish, IDD_ABOUT, "300_about"}, {&ResGerman, IDD_ABOUT, "300_about"},
    {&ResEnglish, IDD_RAW, "400_format"},  {&ResGerman, IDD_RAW, "400_format"},
    {&ResEnglish, IDD_STATUS, "600_status"}, {&ResGerman, IDD_STATUS, "600_status"},
    {&ResEnglish, IDD_INFO, "700_info"},   {&ResGerman, IDD_INFO, "700_info"},
};
INSTANTIATE_TEST_SUITE_P(Editions, DialogTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.res->name) + "_" + i.param.name;
                         });

// The two editions share ids, titles of the untranslated dialogs and layouts
// but for the main dialog's and the format definition's positions.
TEST(Editions, ShareIdsAndDifferWhereTheyShould) {
  for (ULONG id : {IDD_MAIN, IDD_ABOUT, IDD_RAW, IDD_STATUS, IDD_INFO}) {
    PmUseResources(ResEnglish);
    const DlgTemplate* en = PmFindDialog(id);
    PmUseResources(ResGerman);
    const DlgTemplate* de = PmFindDialog(id);
    ASSERT_TRUE(en && de) << id;
    ASSERT_EQ(en->controlCount, de->controlCount) << id;
    for (int i = 0; i < en->controlCount; ++i) EXPECT_EQ(en->controls[i].id, de->controls[i].id);
    EXPECT_EQ(en->cx, de->cx);
    EXPECT_EQ(en->cy, de->cy);
  }
  PmUseResources(ResEnglish);
  EXPECT_STREQ(PmFindDialog(IDD_INFO)->title, "Sample Info");
  EXPECT_STREQ(PmString(IDS_HELP_LIBRARY), "SNR.hlp");
  EXPECT_STREQ(PmString(IDS_KEEP), "  Keep");
  PmUseResources(ResGerman);
  EXPECT_STREQ(PmFindDialog(IDD_ABOUT)->title, "Produktinformation");
  EXPECT_STREQ(PmString(IDS_HELP_LIBRARY), "SNRger.hlp");
  EXPECT_STREQ(PmString(IDS_OVERWRITE), "Datei exisitiert bereits!\n\u00dcberschreiben?");
  EXPECT_EQ(PmFindDialog(IDD_MAIN)->y, -44);
  PmUseResources(ResEnglish);
}

}  // namespace
