// Every dialog of both editions, built from its template: layout, texts that
// fit, working mnemonics, and a picture of each for a person to look at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "base/sample.h"
#include "engine/engine.h"
#include "tests/support/testutil.h"
#include "ui/dragdrop.h"
#include "ui/help.h"
#include "ui/ids.h"
#include "ui/infodlg.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "ui/messages.h"
#include "ui/pm/pm.h"
#include "ui/pm/pm_test.h"
#include "ui/rawdlg.h"

namespace dialogs_test {

namespace {

// Global because FillProc is a plain window procedure with no object to store into. Tests clear it
// before a key press, so what it holds afterwards came from that press.
std::vector<std::pair<ULONG, MPARAM>> g_events;  // WM_COMMAND / WM_CONTROL

// Fills the dialog the way the front end does, so texts, lists and the
// version line are in place; records commands and notifications.
MRESULT FillProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      switch (WinQueryWindowUShort(hwnd, QWS_ID)) {
        case IDD_MAIN:
          SetupTyp(TYP_WAVE, WinWindowFromID(hwnd, IDC_TYPE_LIST));
          SetupFmt(TYP_RAW, ExportList, WinWindowFromID(hwnd, IDC_FORMAT_LIST), -1, 1);
          FillFreqList(WinWindowFromID(hwnd, IDC_FREQ_COMBO), 11025);
          WinSetDlgItemText(hwnd, IDC_IMPORT_NAME, "drumloop.wav");
          WinSetDlgItemText(hwnd, IDC_DESCRIPTION, " WAVE 44100 Hz,  SterSign16Int");
          // The spin buttons' limits as the main dialog sets them: every value
          // they allow must show whole.
          for (USHORT id : {IDC_FADEIN_SPIN, IDC_FADEOUT_SPIN})
            WinSendDlgItemMsg(hwnd, id, SPBM_SETLIMITS, MPFROMLONG(9999), MPFROMLONG(0));
          WinSendDlgItemMsg(hwnd, IDC_LOWPASS_SPIN, SPBM_SETLIMITS, MPFROMLONG(99999), MPFROMLONG(100));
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
              {IDC_INFO_TYPE, "  AIFF-Cubase"},   {IDC_INFO_FORMAT, "  Stereo-Signed-16 Bit-Motorola"},
              {IDC_INFO_FREQ, "  44100 Hz"},      {IDC_INFO_LENGTH, "  1722656 KB"},
              {IDC_INFO_DURATION, "  166:40.00"}, {IDC_INFO_PEAK, "  -0.0dB (100.0%)"}};
          for (const auto& [id, text] : values) WinSetDlgItemText(hwnd, id, text);
          break;
        }
        case IDD_ABOUT:
          return AboutProc(hwnd, msg, mp1, mp2);
      }
      return FALSE;
    }
    case WM_COMMAND:
    case WM_CONTROL:
      g_events.emplace_back(msg, mp1);
      return 0;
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
    // Starting at i + 1 compares each pair once and keeps a control from being compared with
    // itself.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const USHORT idb = WinQueryWindowUShort(controls[j], QWS_ID);
      // Group boxes surround other controls, so an overlap with them is intended. They are still
      // held to the client area by the checks above.
      if (ida == IDC_IMPORT_GRP || ida == IDC_EXPORT_GRP || ida == IDC_ABOUT_GROUP || idb == IDC_IMPORT_GRP ||
          idb == IDC_EXPORT_GRP || idb == IDC_ABOUT_GROUP)
        continue;
      EXPECT_FALSE(Overlap(a, PmTestRect(controls[j]))) << ida << " overlaps " << idb;
    }
  }
}

TEST_P(DialogTest, EveryTextFitsItsControl) {
  for (HWND c : PmTestControls(dlg_)) {
    std::string why;
    EXPECT_TRUE(PmTestTextFits(c, &why)) << WinQueryWindowUShort(c, QWS_ID) << " \"" << PmTestShownText(c)
                                         << "\": " << why;
  }
}

TEST_P(DialogTest, MnemonicsAreDistinctAndWork) {
  std::set<char> seen;
  for (HWND c : PmTestControls(dlg_)) {
    // Lower case, because Alt with a letter is the same key in either case, so 'E' and 'e' would
    // clash. The cast to unsigned char is needed because tolower is undefined for negative values,
    // which a letter such as an umlaut can have as a plain char.
    const char m = static_cast<char>(std::tolower(static_cast<unsigned char>(PmTestMnemonic(c))));
    if (!m) continue;
    const USHORT id = WinQueryWindowUShort(c, QWS_ID);
    EXPECT_TRUE(seen.insert(m).second) << "mnemonic '" << m << "' twice, again on " << id;
    // A disabled control cannot answer its key, so it is not pressed, but its letter has been
    // entered in the set above: it must be unique for the time the control is enabled.
    if (!PmTestEnabled(c)) continue;
    g_events.clear();
    const bool wasChecked = PmTestChecked(c);
    const std::string key = std::string("Alt+") + m;
    PmTestKey(dlg_, key.c_str());
    ASSERT_FALSE(g_events.empty()) << key << " did nothing for " << id;
    // The low word of mp1 carries the control's id in both message kinds. The last event is the
    // one looked at, since one key may cause several.
    EXPECT_EQ(SHORT1FROMMP(g_events.back().second), id) << key;
    // Push buttons answer with WM_COMMAND and have no state to compare. A control that answers
    // with WM_CONTROL must have changed its check state, not just sent a message.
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
  // A picture of a whole dialog takes more than this; the limit catches a file that was created
  // but holds next to nothing.
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

const Case kCases[] = {
    {&ResEnglish, IDD_MAIN, "100_main"},     {&ResGerman, IDD_MAIN, "100_main"},
    {&ResEnglish, IDD_ABOUT, "300_about"},   {&ResGerman, IDD_ABOUT, "300_about"},
    {&ResEnglish, IDD_RAW, "400_format"},    {&ResGerman, IDD_RAW, "400_format"},
    {&ResEnglish, IDD_STATUS, "600_status"}, {&ResGerman, IDD_STATUS, "600_status"},
    {&ResEnglish, IDD_INFO, "700_info"},     {&ResGerman, IDD_INFO, "700_info"},
};
INSTANTIATE_TEST_SUITE_P(Editions, DialogTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           // Test names must be unique within the suite. The case names repeat for
                           // the two editions, so the edition's name goes in front.
                           return std::string(i.param.res->name) + "_" + i.param.name;
                         });

// The two editions share ids, titles of the untranslated dialogs and layouts
// but for the main dialog's and the format definition's positions.
TEST(Editions, ShareIdsAndDifferWhereTheyShould) {
  // The templates are compared by position, so both editions must list their controls in the same
  // order, not merely use the same ids. The English template is still read after the switch to the
  // German set, so switching must leave it in place.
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
  // Puts the shared resource set back to English for the tests that follow.
  PmUseResources(ResEnglish);
}

}  // namespace

// ---- The front end's own dialogs, drag and drop and help ----
// Driven through the main dialog as a user would, except where a dialog is run
// on its own with a prepared import description.
namespace {

using testutil::Bytes;

// Looks the control up in the current main dialog at each call, so it stays right after a test
// closes the dialog and starts another. It must not be used before Start.
HWND Ctl(USHORT id) { return WinWindowFromID(hwndDlg, id); }
HWND Item(HWND dlg, USHORT id) { return WinWindowFromID(dlg, id); }

// One second of silence: 22050 frames of 4 bytes are 88200 bytes of data.
Bytes StereoWav() { return testutil::MakeWav(2, 16, 22050, Bytes(22050 * 4, 0)); }

// 16-bit stereo Intel samples of a soft sine, one of them at -20000: the peak.
Bytes SinePcm(int frames, int rate) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(15000.0 * std::sin(2 * M_PI * 440.0 * i / rate));
    s.push_back(v);
    s.push_back(v);
  }
  // Samples are interleaved, so this is the right channel of frame 1000, and frames must be above
  // 1000. The sine stays within 15000, so this negative sample alone sets the peak: 20000 / 32768
  // is 61.0%.
  s[2 * 1000 + 1] = -20000;
  return testutil::Pcm16LE(s);
}

// An edition whose help library is another file than the one beside the program.
const ResourceSet& WithHelpLibrary(const ResourceSet& base, const std::string& library) {
  struct Custom {
    std::string library;
    std::vector<StringEntry> strings;
    ResourceSet set;
  };
  // The returned reference, and the text pointer inside it, must live as long as the program may
  // use the set, hence static. A list never moves its elements when it grows; in a vector the
  // short strings would move and leave e.text dangling.
  static std::list<Custom> kept;
  Custom& c = kept.emplace_back();
  c.library = library;
  // The entries are copied before one is changed, because the base set is shared with the other
  // tests. The copy has as many entries as the base, so the count taken over with c.set = base
  // remains right.
  c.strings.assign(base.strings, base.strings + base.stringCount);
  for (StringEntry& e : c.strings)
    if (e.id == IDS_HELP_LIBRARY) e.text = c.library.c_str();
  c.set = base;
  c.set.strings = c.strings.data();
  return c.set;
}

class FrontEnd : public ::testing::Test {
 protected:
  void Start(const ResourceSet& res = ResEnglish) {
    PmTestInit(res);
    char name[] = "sample";
    char* argv[] = {name, nullptr};
    StartMainDialog(1, argv);
    ASSERT_NE(hwndDlg, NULLHANDLE);
    PmTestPump();
  }
  void TearDown() override {
    if (hwndDlg != NULLHANDLE) CloseMainDialog();
    PmTestPump();
    PmTestTakeMessageBoxes();
    PmTestTakeFileDlgs();
    PmTestInit(ResEnglish);
  }
  void ImportByDialog(const std::string& path) {
    PmTestAnswerFileDlg(path);
    ASSERT_TRUE(PmTestClick(Ctl(IDC_IMPORT_BTN)));
    PmTestPump();
  }
  // The analysis the Info button would run, done directly: real length and peak.
  void Analyse() {
    ModParams mod{};
    mod.Mode = MODE_INFO_SCAN;
    const ProgressFn going = [](void*, int32_t) -> int16_t { return 0; };
    const int16_t rc = Scan(InPath.c_str(), &InFileSpec, &mod, going);
    CleanUp(&InFileSpec, rc);
    ASSERT_EQ(rc, 0);
  }
  static std::string Shot(const ResourceSet& res, const std::string& what) {
    std::filesystem::create_directories(SCREENSHOT_DIR);
    return std::string(SCREENSHOT_DIR) + "/" + res.name + "_" + what + ".png";
  }
  testutil::TempDir dir_;
};

// ---- Format definition ----

struct RawCase {
  const char* name;
  int formatRow;      // -1 keeps the preselected row
  int rateRow;        // -1 keeps the preset rate
  const char* typed;  // typed into the rate field, or nullptr
  uint16_t fmt;
  // In these rows it is 4, the bytes of a 16-bit stereo frame, divided by the bytes of a frame in
  // the file: 4 for 8-bit mono, 2 for 8-bit stereo and 16-bit mono, 1 for 16-bit stereo. The µ-law
  // rows follow the same rule.
  int16_t expFac;
  int32_t freq;  // 0: the rate is refused
};

// The last row types 2^32 + 8000. Cut to 32 bits that would come out as a plausible 8000, so the
// row demands the largest 32-bit value instead. Zero, a text without digits and a negative number
// must all be refused.
const RawCase kRawCases[] = {
    {"defaults", -1, -1, nullptr, 0x0C, 4, 8000},
    {"stereo_mulaw", 12, -1, nullptr, 0x26, 2, 8000},
    {"mono_mulaw", 13, -1, nullptr, 0x24, 4, 8000},
    {"stereo_16_intel", 3, -1, nullptr, 0x07, 1, 8000},
    {"mono_16_motorola", 9, -1, nullptr, 0x0D, 2, 8000},
    {"stereo_8_unsigned", 6, -1, nullptr, 0x0A, 2, 8000},
    {"typed_with_unit", -1, -1, "22050 Hz", 0x0C, 4, 22050},
    {"list_row_pc", -1, 3, nullptr, 0x0C, 4, 11025},
    {"list_row_cd", -1, 12, nullptr, 0x0C, 4, 44100},
    {"zero", -1, -1, "0", 0x0C, 4, 0},
    {"no_digits", -1, -1, "Hz", 0x0C, 4, 0},
    {"negative", -1, -1, "-8000", 0x0C, 4, 0},
    {"beyond_32_bits", -1, -1, "4294975296", 0x0C, 4, 2147483647},
};

// FrontEnd is already a gtest Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring a second Test base.
class RawDlg : public FrontEnd, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawDlg, CompletesTheRawImportOrGivesItUp) {
  const RawCase& c = GetParam();
  // Bytes that match no header, so that the import falls to Raw and the format definition comes
  // up.
  testutil::WriteFile(dir_.file("headerless"), Bytes(4000, 0x40));
  Start();
  HWND raw = NULLHANDLE;
  // Registered before the import, because the dialog is modal: it opens, is driven and closes
  // inside ImportByDialog. What is needed afterwards is kept in variables outside the lambda.
  PmTestOnDialog(IDD_RAW, [&](HWND dlg) {
    raw = dlg;
    EXPECT_TRUE(PmTestIsModal(dlg));
    EXPECT_EQ(WinQueryWindow(dlg, QW_OWNER), hwndDlg);
    const HWND format = Item(dlg, IDC_RAW_FORMAT);
    const HWND rate = Item(dlg, IDC_RAW_FREQ);
    EXPECT_EQ(PmTestItems(format).size(), 14u);
    // Row 8 is the signed 8-bit mono format, which is why the rows that leave the format alone
    // expect 0x0C with a factor of 4.
    EXPECT_EQ(PmTestSelection(format), 8);
    EXPECT_EQ(PmTestText(rate), "  8000");
    EXPECT_EQ(PmTestItems(rate).size(), 16u);
    if (c.formatRow >= 0) PmTestSelect(format, c.formatRow);
    if (c.rateRow >= 0) PmTestSelect(rate, c.rateRow);
    if (c.typed) PmTestType(rate, c.typed);
    PmTestClick(Item(dlg, IDC_RAW_OK));
  });
  ImportByDialog(dir_.file("headerless"));
  ASSERT_NE(raw, NULLHANDLE) << "no format definition dialog";
  EXPECT_EQ(PmTestFindDialog(IDD_RAW), NULLHANDLE);
  const auto boxes = PmTestTakeMessageBoxes();

  // Checked for refused rates too: the chosen format has been taken over by then, and it is
  // ValidInFile that tells whether the import counts.
  EXPECT_EQ(InFileSpec.Typ, TYP_RAW);
  EXPECT_EQ(InFileSpec.Fmt, c.fmt);
  EXPECT_EQ(InFileSpec.ExpFac, c.expFac);
  EXPECT_EQ(InFileSpec.DataPos, 0);
  if (c.freq == 0) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Wrong frequency!");
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_WARNING);
    // The handle is compared as a plain value here; the dialog itself has been closed by this
    // time.
    EXPECT_EQ(boxes[0].owner, raw);
    EXPECT_EQ(ValidInFile, 0);
    EXPECT_FALSE(PmTestEnabled(Ctl(IDC_EXPORT_BTN)));
    EXPECT_FALSE(PmTestEnabled(Ctl(IDC_INFO_BTN)));
    // Giving the import up removes the file name but keeps the folder with its slash.
    EXPECT_EQ(InPath, dir_.path() + "/");
    EXPECT_EQ(PmTestText(Ctl(IDC_DESCRIPTION)), "");
  } else {
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(InFileSpec.Freq, c.freq);
    EXPECT_EQ(ValidInFile, 1);
    EXPECT_TRUE(PmTestEnabled(Ctl(IDC_EXPORT_BTN)));
    EXPECT_TRUE(PmTestEnabled(Ctl(IDC_INFO_BTN)));
    EXPECT_EQ(PmTestText(Ctl(IDC_IMPORT_NAME)), "headerless");
    const std::string head = " Raw " + std::to_string(c.freq) + " Hz,  ";
    // With a start position of 0, rfind can match only at the very beginning, so this tests that
    // the description starts with head. The format's text after it depends on the row.
    EXPECT_EQ(PmTestText(Ctl(IDC_DESCRIPTION)).rfind(head, 0), 0u) << PmTestText(Ctl(IDC_DESCRIPTION));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RawDlg, ::testing::ValuesIn(kRawCases),
                         [](const ::testing::TestParamInfo<RawCase>& i) { return std::string(i.param.name); });

TEST_F(FrontEnd, FormatDefinitionDefaultsDescribeTheImport) {
  testutil::WriteFile(dir_.file("headerless"), Bytes(4000, 0x40));
  Start();
  // Enter must work as the OK button does, with the preset format and rate untouched.
  PmTestOnDialog(IDD_RAW, [](HWND dlg) { PmTestKey(dlg, "Enter"); });
  ImportByDialog(dir_.file("headerless"));
  EXPECT_EQ(ValidInFile, 1);
  EXPECT_EQ(PmTestText(Ctl(IDC_DESCRIPTION)), " Raw 8000 Hz,  MonoSign8");
}

TEST_F(FrontEnd, FormatDefinitionEndsOnlyByItsButtons) {
  testutil::WriteFile(dir_.file("headerless"), Bytes(4000, 0x40));
  Start();
  bool stayedOpen = false;
  PmTestOnDialog(IDD_RAW, [&](HWND dlg) {
    PmTestKey(dlg, "Escape");
    // Has to be observed while the dialog is being driven, since it is gone once the import
    // returns. The Cancel press that follows is then what ends it.
    stayedOpen = PmTestFindDialog(IDD_RAW) == dlg;
    PmTestClick(Item(dlg, IDC_RAW_CANCEL));
  });
  ImportByDialog(dir_.file("headerless"));
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(PmTestTakeMessageBoxes().empty());
  // Cancel leaves the same state as a refused rate, but without a message.
  EXPECT_EQ(ValidInFile, 0);
  EXPECT_FALSE(PmTestEnabled(Ctl(IDC_EXPORT_BTN)));
  EXPECT_EQ(InPath, dir_.path() + "/");
  EXPECT_EQ(PmTestText(Ctl(IDC_IMPORT_NAME)), "");
}

// ---- Sample information ----

struct InfoCase {
  const char* name;
  int16_t typ;
  uint16_t fmt;
  int32_t freq;
  int64_t frames;
  // The expected size follows from it: frames × 4 / expFac / 1024, rounded down. For ten_seconds
  // that is 441000 × 4 / 1 = 1764000 bytes, shown as 1722 KB.
  int16_t expFac;
  int16_t min, max;
  const char* texts[6];  // type, format, rate, size, duration, peak
};

// The peak is the larger magnitude of min and max over 32768, in dB as 10 × log10: 16384 gives
// 50.0% and -3.0dB. 32767 falls just short of full scale and shows -0.0dB, while -32768 reaches it
// and shows 0.0dB; silence gives -inf. Minutes are not carried into hours, so 100000000 frames at
// 11025 Hz show as 151:10.29.
const InfoCase kInfoCases[] = {
    {"ten_seconds",
     TYP_WAVE,
     0x07,
     44100,
     441000,
     1,
     -16384,
     100,
     {"  WAVE", "  Stereo-Signed-16 Bit-Intel", "  44100 Hz", "  1722 KB", "  00:10.00", "  -3.0dB ( 50.0%)"}},
    {"one_hour",
     TYP_AIFF,
     0x04,
     48000,
     172800000,
     4,
     -5,
     32767,
     {"  AIFF", "  Mono-Signed-8 Bit", "  48000 Hz", "  168750 KB", "  60:00.00", "  -0.0dB (100.0%)"}},
    {"mono16_two_seconds",
     TYP_SND,
     0x0D,
     44100,
     88200,
     2,
     -32768,
     0,
     {"  SND", "  Mono-Signed-16 Bit-Motorola", "  44100 Hz", "  172 KB", "  00:02.00", "   0.0dB (100.0%)"}},
    {"silent_mulaw",
     TYP_RAW,
     0x26,
     8000,
     12345,
     2,
     0,
     0,
     {"  Raw", "  Stereo-\u00b5-law", "  8000 Hz", "  24 KB", "  00:01.54", "  -infdB (  0.0%)"}},
    {"minutes_beyond_two_digits",
     TYP_DVSM,
     0x16,
     11025,
     100000000,
     2,
     -1,
     1,
     {"  DVSM", "  Stereo-Deltapack", "  11025 Hz", "  195312 KB", "  151:10.29", "  -45.2dB (  0.0%)"}},
};

class InfoDlg : public ::testing::TestWithParam<InfoCase> {
 protected:
  void TearDown() override { InFileSpec = SampleSpec{}; }
};

TEST_P(InfoDlg, ShowsTheAnalysedImport) {
  const InfoCase& c = GetParam();
  InFileSpec = SampleSpec{};
  InFileSpec.Typ = c.typ;
  InFileSpec.Fmt = c.fmt;
  InFileSpec.Freq = c.freq;
  InFileSpec.Frames = c.frames;
  InFileSpec.ExpFac = c.expFac;
  InFileSpec.Min = c.min;
  InFileSpec.Max = c.max;
  // In the same order as InfoCase::texts, since one index walks through both.
  const USHORT ids[6] = {IDC_INFO_TYPE,   IDC_INFO_FORMAT,   IDC_INFO_FREQ,
                         IDC_INFO_LENGTH, IDC_INFO_DURATION, IDC_INFO_PEAK};
  bool escapeIgnored = false;
  // WinDlgBox returns only when the dialog has ended, so the checks and the closing click are
  // registered beforehand.
  PmTestOnDialog(IDD_INFO, [&](HWND dlg) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PmTestText(Item(dlg, ids[i])), c.texts[i]) << ids[i];
    PmTestKey(dlg, "Escape");
    escapeIgnored = PmTestFindDialog(IDD_INFO) == dlg;
    PmTestClick(Item(dlg, IDC_INFO_OK));
  });
  // The result is the value the dialog was dismissed with; 1 shows that it was created and ended
  // through OK.
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, InfoDlgProc, 0, IDD_INFO, nullptr), 1u);
  EXPECT_TRUE(escapeIgnored);
  EXPECT_EQ(InFileSpec.Frames, c.frames);  // only read
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoDlg, ::testing::ValuesIn(kInfoCases),
                         [](const ::testing::TestParamInfo<InfoCase>& i) { return std::string(i.param.name); });

// An import read as 16-bit data: the format line names the file's own
// encoding and what it is read as, in the edition's words, whole.
TEST(InfoDlgWide, TheFormatLineSaysWhatTheFileHoldsAndHowItIsRead) {
  struct WideCase {
    WideCode wide;
    uint16_t fmt;
    const char* english;
    const char* german;
  } cases[] = {
      {{WIDE_INT, 3, 24, false, false, 2, 0}, 0x07, "  Stereo-Signed-24 Bit-Intel, as 16 Bit",
       "  Stereo-Signed-24 Bit-Intel, als 16 Bit"},
      {{WIDE_INT, 4, 20, true, false, 1, 0}, 0x05, "  Mono-Signed-20 Bit-Motorola, as 16 Bit",
       "  Mono-Signed-20 Bit-Motorola, als 16 Bit"},
      {{WIDE_INT, 4, 32, true, false, 2, 0}, 0x07, "  Stereo-Signed-32 Bit-Motorola, as 16 Bit",
       "  Stereo-Signed-32 Bit-Motorola, als 16 Bit"},
      {{WIDE_FLOAT, 8, 0, false, false, 2, 0}, 0x07, "  Stereo-Float-64 Bit-Intel, as 16 Bit",
       "  Stereo-Float-64 Bit-Intel, als 16 Bit"},
      {{WIDE_ALAW, 1, 0, false, false, 1, 0}, 0x05, "  Mono-G.711-A-law, as 16 Bit", "  Mono-G.711-A-law, als 16 Bit"},
      {{WIDE_ULAW, 1, 0, false, false, 2, 0}, 0x07, "  Stereo-G.711-\u00b5-law, as 16 Bit",
       "  Stereo-G.711-\u00b5-law, als 16 Bit"},
  };
  for (const ResourceSet* res : {&ResEnglish, &ResGerman}) {
    PmTestInit(*res);
    for (const WideCase& c : cases) {
      const char* want = res->german ? c.german : c.english;
      SCOPED_TRACE(want);
      InFileSpec = SampleSpec{};
      InFileSpec.Typ = TYP_WAVE;
      InFileSpec.Fmt = c.fmt;
      InFileSpec.Freq = 48000;
      InFileSpec.ExpFac = ExpFacOf(c.fmt);
      InFileSpec.Wide = c.wide;
      // A second of it: the size is of the file's own bytes.
      InFileSpec.Frames = 48000;
      const std::string size = "  " + std::to_string(48000 * c.wide.Bytes * c.wide.Channels / 1024) + " KB";
      PmTestOnDialog(IDD_INFO, [&](HWND dlg) {
        EXPECT_EQ(PmTestText(Item(dlg, IDC_INFO_FORMAT)), want);
        std::string why;
        EXPECT_TRUE(PmTestTextFits(Item(dlg, IDC_INFO_FORMAT), &why)) << why;
        EXPECT_EQ(PmTestText(Item(dlg, IDC_INFO_LENGTH)), size);
        PmTestClick(Item(dlg, IDC_INFO_OK));
      });
      EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, InfoDlgProc, 0, IDD_INFO, nullptr), 1u);
    }
  }
  InFileSpec = SampleSpec{};
  PmTestInit(ResEnglish);
}

// The whole road in each edition: a Raw import defined in the format
// definition, its analysis, the Info button, the general help; pictures of
// the two dialogs filled with real values and of the help window.
class Road : public FrontEnd, public ::testing::WithParamInterface<const ResourceSet*> {};

TEST_P(Road, RawImportAnalysedAndShownWithPictures) {
  const ResourceSet& res = *GetParam();
  // Three seconds of sound without a header, so the format has to come from the dialog below.
  testutil::WriteFile(dir_.file("voice.pcm"), SinePcm(3 * 22050, 22050));
  Start(res);
  EXPECT_EQ(HelpEnabled, 1);
  EXPECT_TRUE(PmTestTakeMessageBoxes().empty());

  PmTestOnDialog(IDD_RAW, [&](HWND dlg) {
    // Row and rate must match what SinePcm wrote. Another format would change the length and the
    // peak expected further down.
    PmTestSelect(Item(dlg, IDC_RAW_FORMAT), 3);  // Stereo-Signed-16 Bit-Intel
    PmTestType(Item(dlg, IDC_RAW_FREQ), "22050 Hz");
    EXPECT_TRUE(PmTestGrab(dlg, Shot(res, "400_format_filled")));
    PmTestClick(Item(dlg, IDC_RAW_OK));
  });
  ImportByDialog(dir_.file("voice.pcm"));
  ASSERT_EQ(ValidInFile, 1);
  EXPECT_EQ(PmTestText(Ctl(IDC_DESCRIPTION)), " Raw 22050 Hz,  SterSign16Int");
  // Fills in the real length and peak, which the information dialog then shows.
  Analyse();

  bool shown = false;
  PmTestOnDialog(IDD_INFO, [&](HWND dlg) {
    shown = true;
    EXPECT_TRUE(PmTestIsModal(dlg));
    EXPECT_EQ(WinQueryWindow(dlg, QW_OWNER), hwndDlg);
    EXPECT_EQ(PmTestText(Item(dlg, IDC_INFO_TYPE)), "  Raw");
    EXPECT_EQ(PmTestText(Item(dlg, IDC_INFO_FORMAT)), "  Stereo-Signed-16 Bit-Intel");
    EXPECT_EQ(PmTestText(Item(dlg, IDC_INFO_FREQ)), "  22050 Hz");
    // 66150 frames of 4 bytes are 264600 bytes, or 258.4 KB, rounded down.
    EXPECT_EQ(PmTestText(Item(dlg, IDC_INFO_LENGTH)), "  258 KB");
    EXPECT_EQ(PmTestText(Item(dlg, IDC_INFO_DURATION)), "  00:03.00");
    // The single sample of -20000 put in by SinePcm: 10 × log10(0.610) is -2.1.
    EXPECT_EQ(PmTestText(Item(dlg, IDC_INFO_PEAK)), "  -2.1dB ( 61.0%)");
    // Checks the fit again with computed values, where DialogTest used prepared texts.
    for (HWND c : PmTestControls(dlg)) EXPECT_TRUE(PmTestTextFits(c)) << WinQueryWindowUShort(c, QWS_ID);
    EXPECT_TRUE(PmTestGrab(dlg, Shot(res, "700_info_filled")));
    PmTestClick(Item(dlg, IDC_INFO_OK));
  });
  ASSERT_TRUE(PmTestClick(Ctl(IDC_INFO_BTN)));
  PmTestPump();
  EXPECT_TRUE(shown);
  EXPECT_EQ(PmTestFindDialog(IDD_INFO), NULLHANDLE);

  ASSERT_TRUE(PmTestChooseSysMenu(hwndDlg, IDM_HELP));
  PmTestPump();
  EXPECT_EQ(PmTestHelpPanel(), IDH_GENERAL);
  EXPECT_EQ(PmTestHelpTitle(), "Sonarel - Help");
  EXPECT_TRUE(PmTestVisible(hwndHelp));
  EXPECT_TRUE(PmTestGrab(hwndHelp, Shot(res, "help_general")));
  EXPECT_TRUE(PmTestTakeMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Editions, Road, ::testing::Values(&ResEnglish, &ResGerman),
                         [](const ::testing::TestParamInfo<const ResourceSet*>& i) {
                           return std::string(i.param->name);
                         });

// ---- Drag and drop ----

TEST_F(FrontEnd, ADroppedFileBecomesTheImportAndOnlyTheFirstCounts) {
  testutil::WriteFile(dir_.file("a.wav"), StereoWav());
  testutil::WriteFile(dir_.file("b.wav"), StereoWav());
  Start();
  ASSERT_TRUE(PmTestDropUrls(hwndDlg, {"file://" + dir_.file("a.wav"), "file://" + dir_.file("b.wav")}));
  // The drop only hands the file over; the import runs from the message queue, so the results are
  // read after the pump.
  PmTestPump();
  EXPECT_EQ(InPath, dir_.file("a.wav"));
  EXPECT_EQ(ValidInFile, 1);
  EXPECT_EQ(PmTestText(Ctl(IDC_IMPORT_NAME)), "a.wav");
  EXPECT_EQ(PmTestText(Ctl(IDC_DESCRIPTION)), " WAVE 22050 Hz,  SterSign16Int");
  EXPECT_TRUE(PmTestTakeMessageBoxes().empty());
}

TEST_F(FrontEnd, ADroppedFileGoesThroughTheFormatDefinitionLikeAnyImport) {
  testutil::WriteFile(dir_.file("notes.txt"), Bytes(3000, 'x'));  // "Plain Text", claimed by Raw only
  Start();
  bool asked = false;
  // A drop must lead to the same question as the Import button. The flag is needed because a
  // handler that is never called would otherwise go unnoticed.
  PmTestOnDialog(IDD_RAW, [&](HWND dlg) {
    asked = true;
    PmTestClick(Item(dlg, IDC_RAW_OK));
  });
  ASSERT_TRUE(PmTestDropUrls(hwndDlg, {"file://" + dir_.file("notes.txt")}));
  PmTestPump();
  EXPECT_TRUE(asked);
  EXPECT_EQ(ValidInFile, 1);
  EXPECT_EQ(InFileSpec.Typ, TYP_RAW);
}

TEST_F(FrontEnd, ALongPathIsDroppedWhole) {
  // Longer than a fixed 272-character path field: the name must not be cut.
  std::string deep = dir_.path();
  // Six folders of 50 characters with their slashes make 306 characters before the temporary
  // folder's own path is counted, while each name stays well below the usual limit of 255 for one
  // component.
  for (int i = 0; i < 6; ++i) deep += "/" + std::string(50, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  const std::string file = deep + "/long.wav";
  ASSERT_GT(file.size(), 300u);
  testutil::WriteFile(file, StereoWav());
  Start();
  ASSERT_TRUE(PmTestDropUrls(hwndDlg, {"file://" + file}));
  PmTestPump();
  EXPECT_EQ(InPath, file);
  EXPECT_EQ(ValidInFile, 1);
}

// The program's own Raw extension and the other names the toolkit takes for
// something else are dropped like any file: the import step decides by the
// content (here: a Raw import, through the format definition).
TEST_F(FrontEnd, AnyLocalRegularFileCanBeDroppedWhateverItsName) {
  for (const char* name : {"LOOP.RAW", "take.iff", "drum.sam", "picture.png"}) {
    SCOPED_TRACE(name);
    testutil::WriteFile(dir_.file(name), Bytes(4000, 0x40));
    Start();
    bool asked = false;
    PmTestOnDialog(IDD_RAW, [&](HWND dlg) {
      asked = true;
      PmTestClick(Item(dlg, IDC_RAW_OK));
    });
    ASSERT_TRUE(PmTestDropUrls(hwndDlg, {"file://" + dir_.file(name)}));
    PmTestPump();
    EXPECT_TRUE(asked);
    EXPECT_EQ(InPath, dir_.file(name));
    EXPECT_EQ(InFileSpec.Typ, TYP_RAW);
    // The next round starts its own main dialog, so this one is closed here. After the last round
    // TearDown finds no dialog and skips the closing.
    CloseMainDialog();
  }
}

TEST_F(FrontEnd, WhatIsNoLocalRegularFileCannotBeDropped) {
  std::filesystem::create_directories(dir_.file("folder"));
  // The name ends in .wav, so that only the kind of file can be the ground for refusing it.
  // Opening a FIFO that nobody writes to would block.
  ASSERT_EQ(::mkfifo(dir_.file("pipe.wav").c_str(), 0644), 0);
  Start();
  const std::vector<std::vector<std::string>> drops = {
      {"http://example.org/loop.wav"},
      {"file://" + dir_.file("folder")},
      {"file://" + dir_.file("pipe.wav")},
      {},
  };
  for (const auto& urls : drops) {
    // The drop must be refused during the drag already. The checks below then make sure that no
    // import was queued in spite of it.
    EXPECT_FALSE(PmTestDropUrls(hwndDlg, urls)) << (urls.empty() ? "no URL" : urls[0]);
    PmTestPump();
    EXPECT_EQ(InPath, "");
    EXPECT_EQ(ValidInFile, 0);
  }
  EXPECT_TRUE(PmTestTakeMessageBoxes().empty());

  // Drag information that cannot be accessed: no drop and nothing imported.
  DRAGINFO gone{};
  EXPECT_EQ(DragOver(&gone), MRFROM2SHORT(DOR_NODROPOP, 0));
  // Called directly although DragOver has refused, because the transfer must also stand up to drag
  // information it cannot access.
  DoDragTransfer(&gone);
  PmTestPump();
  EXPECT_EQ(InPath, "");
}

// ---- Help ----

// The user comes back from the help window to the dialog before the next help
// key (typing nothing only activates the window).
void BackTo(HWND dlg) { PmTestKey(dlg, ""); }

struct HelpEdition {
  const char* name;
  const ResourceSet* res;
  const char* library;
  const char* contentsKey;  // the help window's buttons
  const char* backKey;
  const char* contentsHeading;
  const char* mainHeading;  // panel 1011
};

// HELP_DIR_EN and HELP_DIR_DE are string literals, joined to the file name by the compiler. The
// button keys differ because the mnemonics follow the language.
const HelpEdition kHelpEditions[] = {
    {"en", &ResEnglish, HELP_DIR_EN "/SNR.hlp", "Alt+C", "Alt+B", "Contents", "Main Window"},
    {"de", &ResGerman, HELP_DIR_DE "/SNRger.hlp", "Alt+I", "Alt+Z", "Inhalt", "Hauptfenster"},
};

class HelpIn : public FrontEnd, public ::testing::WithParamInterface<HelpEdition> {
 protected:
  // Hides the base class's Start, so that a test here cannot begin in the wrong edition by leaving
  // out the argument.
  void Start() { FrontEnd::Start(*GetParam().res); }
};

// The panels of a library, in its order.
std::vector<int> PanelsOf(const std::string& library) {
  std::vector<int> panels;
  const testutil::Bytes bytes = testutil::ReadFile(library);
  const std::string text(bytes.begin(), bytes.end());
  // The searched text is 8 characters long with its newline, so the number begins at offset 8, and
  // atoi stops at the blank before the title. The newline ties the match to the start of a line; a
  // panel on the very first line would not be found.
  for (size_t at = text.find("\n:panel "); at != std::string::npos; at = text.find("\n:panel ", at + 1))
    panels.push_back(std::atoi(text.c_str() + at + 8));
  return panels;
}

TEST_P(HelpIn, TheHelpKeyShowsThePanelTheHelpTableNames) {
  testutil::WriteFile(dir_.file("a.wav"), StereoWav());
  Start();
  // Info and Export are disabled without a valid import, and a disabled control cannot be given
  // the focus for the help key.
  ImportByDialog(dir_.file("a.wav"));
  ASSERT_EQ(ValidInFile, 1);
  PmTestClick(Ctl(IDC_FADE_CHK));  // enables the fade lengths
  const std::pair<USHORT, int> mainPanels[] = {
      {IDC_IMPORT_BTN, 1013},  {IDC_INFO_BTN, 1023},     {IDC_NORM_CHK, 1024},    {IDC_FADE_CHK, 1024},
      {IDC_FADEIN_SPIN, 1024}, {IDC_FADEOUT_SPIN, 1024}, {IDC_TYPE_LIST, 1014},   {IDC_FORMAT_LIST, 1014},
      {IDC_EXPORT_BTN, 1027},  {IDC_FREQ_CHK, 1033},     {IDC_LOWPASS_CHK, 1034},
  };
  for (const auto& [id, panel] : mainPanels) {
    // The previous F1 left the help window active, so the main dialog has to be brought back
    // before the focus is set.
    BackTo(hwndDlg);
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, Ctl(id)));
    PmTestKey(hwndDlg, "F1");
    EXPECT_EQ(PmTestHelpPanel(), panel) << id;
  }
  // The rate and cut-off fields once their check boxes have enabled them.
  PmTestClick(Ctl(IDC_FREQ_CHK));
  BackTo(hwndDlg);
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, Ctl(IDC_FREQ_COMBO)));
  PmTestKey(hwndDlg, "F1");
  EXPECT_EQ(PmTestHelpPanel(), 1033);
  // Unchecked again, so that the cut-off field is reached through its own check box.
  PmTestClick(Ctl(IDC_FREQ_CHK));
  PmTestClick(Ctl(IDC_LOWPASS_CHK));
  ASSERT_TRUE(PmTestEnabled(Ctl(IDC_LOWPASS_SPIN)));
  BackTo(hwndDlg);
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, Ctl(IDC_LOWPASS_SPIN)));
  PmTestKey(hwndDlg, "F1");
  EXPECT_EQ(PmTestHelpPanel(), 1034);

  // The format definition's controls, and its extended panel on a button.
  testutil::WriteFile(dir_.file("headerless"), Bytes(4000, 0x40));
  std::vector<int> rawPanels;
  // The panels are collected inside the modal dialog and compared once it has closed. Rate and
  // format have panels of their own; OK has none and falls back to the dialog's extended panel,
  // 1018.
  PmTestOnDialog(IDD_RAW, [&](HWND dlg) {
    for (USHORT id : {IDC_RAW_FREQ, IDC_RAW_FORMAT, IDC_RAW_OK}) {
      BackTo(dlg);
      WinSetFocus(HWND_DESKTOP, Item(dlg, id));
      PmTestKey(dlg, "F1");
      rawPanels.push_back(PmTestHelpPanel());
    }
    PmTestClick(Item(dlg, IDC_RAW_OK));
  });
  ImportByDialog(dir_.file("headerless"));
  EXPECT_EQ(rawPanels, (std::vector<int>{1025, 1014, 1018}));

  // The sample information has only its extended panel, shared with Info.
  InFileSpec.Frames = 100;
  int infoPanel = 0;
  PmTestOnDialog(IDD_INFO, [&](HWND dlg) {
    BackTo(dlg);
    PmTestKey(dlg, "F1");
    infoPanel = PmTestHelpPanel();
    PmTestClick(Item(dlg, IDC_INFO_OK));
  });
  PmTestClick(Ctl(IDC_INFO_BTN));
  PmTestPump();
  EXPECT_EQ(infoPanel, 1023);

  // The product information, a modeless dialog, likewise.
  ASSERT_TRUE(PmTestChooseSysMenu(hwndDlg, IDM_ABOUT));
  // Being modeless, the dialog is still open when the menu call returns, so it is looked up and
  // driven from here without a registered handler.
  const HWND about = PmTestFindDialog(IDD_ABOUT);
  ASSERT_NE(about, NULLHANDLE);
  BackTo(about);
  PmTestKey(about, "F1");
  EXPECT_EQ(PmTestHelpPanel(), 1022);
  PmTestClick(Item(about, IDC_ABOUT_OK));
  EXPECT_TRUE(PmTestTakeMessageBoxes().empty());
}

// The contents page is one key away from every panel, in the edition's
// language, and leads to every panel of the library, the main window's among
// them; Back returns through what was shown, Escape closes the window.
TEST_P(HelpIn, ContentsAreReachedFromEveryPanelAndLeadToEveryPanel) {
  const HelpEdition& e = GetParam();
  Start();
  ASSERT_EQ(HelpEnabled, 1);
  const std::vector<int> panels = PanelsOf(e.library);
  ASSERT_FALSE(panels.empty());
  for (int panel : panels) {
    // A reply of 0 means the panel was found and shown. The ASSERT matters, since the contents key
    // would otherwise be tested from the wrong panel.
    ASSERT_EQ(WinSendMsg(hwndHelp, HM_DISPLAY_HELP, panel, HM_RESOURCEID), 0) << panel;
    PmTestKey(hwndHelp, e.contentsKey);
    ASSERT_EQ(PmTestHelpPanel(), PM_TEST_HELP_CONTENTS) << "from " << panel;
  }
  EXPECT_EQ(PmTestHelpHeading(), e.contentsHeading);
  const std::vector<int> links = PmTestHelpLinks();
  // Sorted copies are compared, because the contents may list panels in another order than the
  // library. A panel that is linked twice fails as well as one left out. The list links itself
  // stays unsorted for the Tab count below.
  std::vector<int> linked = links, all = panels;
  std::sort(linked.begin(), linked.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(linked, all);
  ASSERT_TRUE(PmTestGrab(hwndHelp, Shot(*e.res, "help_contents")));

  // To the main window's panel through its entry, by the keyboard.
  const auto at = std::find(links.begin(), links.end(), 1011);
  ASSERT_NE(at, links.end());
  // The first Tab lands on the first link, so the loop includes the target: the third link takes
  // three presses.
  for (auto i = links.begin(); i <= at; ++i) PmTestKey(hwndHelp, "Tab");
  PmTestKey(hwndHelp, "Enter");
  EXPECT_EQ(PmTestHelpPanel(), 1011);
  EXPECT_EQ(PmTestHelpHeading(), e.mainHeading);
  PmTestKey(hwndHelp, e.backKey);
  EXPECT_EQ(PmTestHelpPanel(), PM_TEST_HELP_CONTENTS);
  PmTestKey(hwndHelp, e.backKey);
  EXPECT_EQ(PmTestHelpPanel(), panels.back());  // the panel the contents were last opened from
  PmTestKey(hwndHelp, "Escape");
  EXPECT_FALSE(PmTestHelpVisible());
}

// F1 in a message box or a file dialog shows the help of the dialog that
// opened it, for the control the user was using there. The help window takes
// the keys then, while the box or file dialog stays open, and Escape closes
// it and gives the keys back to the window they came from, where Escape would
// have cancelled (a file dialog, the format definition).
TEST_P(HelpIn, TheHelpKeyWorksInEveryWindowAndEscapeLeadsBack) {
  testutil::WriteFile(dir_.file("a.wav"), StereoWav());
  testutil::WriteFile(dir_.file("a.aif"), {'x'});
  testutil::WriteFile(dir_.file("headerless"), Bytes(4000, 0x40));
  Start();
  struct Seen {
    std::string window;  // where the keys went
    int panel = 0;
    bool shown = false;
    bool closed = false;
    std::string backIn;
  };
  // The user presses F1 and then Escape, wherever the keys go.
  const auto helpKeyIn = [](Seen& seen) {
    seen.window = PmTestActiveWindow();
    PmTestKeyActive("F1");
    seen.panel = PmTestHelpPanel();
    seen.shown = PmTestHelpVisible() && PmTestActiveWindow() == "help";
    PmTestKeyActive("Escape");
    seen.closed = !PmTestHelpVisible();
    seen.backIn = PmTestActiveWindow();
  };
  const auto expect = [](const Seen& seen, const char* window, int panel) {
    SCOPED_TRACE(window);
    EXPECT_EQ(seen.window, window);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.panel, panel);
    EXPECT_TRUE(seen.closed);
    EXPECT_EQ(seen.backIn, window);
  };

  Seen importDlg;
  PmTestDriveFileDlg("", [&](const PmTestFileDlgView&) { helpKeyIn(importDlg); });
  PmTestClick(Ctl(IDC_IMPORT_BTN));
  PmTestPump();
  expect(importDlg, "file dialog", 1013);

  // The toolkit's own warning in the file dialog (a name that does not
  // exist, Enter) holds the whole program: the help still takes the keys,
  // above it, and Escape gives them back to the warning.
  Seen ownBox;
  PmTestDriveFileDlg(
      "nosuch.wav\n", [](const PmTestFileDlgView&) {}, "", [&] { helpKeyIn(ownBox); });
  PmTestClick(Ctl(IDC_IMPORT_BTN));
  PmTestPump();
  expect(ownBox, "message box", 1013);

  ImportByDialog(dir_.file("a.wav"));
  ASSERT_EQ(ValidInFile, 1);
  Seen exportDlg;
  PmTestDriveFileDlg("", [&](const PmTestFileDlgView&) { helpKeyIn(exportDlg); });
  PmTestClick(Ctl(IDC_EXPORT_BTN));
  PmTestPump();
  expect(exportDlg, "file dialog", 1027);

  // The question before an existing file is overwritten, owned by the main dialog.
  PmTestSelect(Ctl(IDC_TYPE_LIST), TYP_AIFF);
  Seen overwrite;
  PmTestInMessageBox([&] { helpKeyIn(overwrite); });
  PmTestAnswerFileDlg(dir_.file("a.aif"));
  PmTestAnswerMessageBox(MBID_NO);
  PmTestClick(Ctl(IDC_EXPORT_BTN));
  PmTestPump();
  ASSERT_EQ(PmTestTakeMessageBoxes().size(), 1u);
  expect(overwrite, "message box", 1027);

  // Opened from the keyboard, the help is still the command's, whatever has
  // the focus: a mnemonic with the focus on the volume check box, and Enter
  // (the default button) on the low-pass check box, each up to the
  // overwrite question.
  const struct {
    USHORT focus;
    const char* keys;
  } byKeyboard[] = {{IDC_NORM_CHK, "Alt+E"}, {IDC_LOWPASS_CHK, "Enter"}};
  for (const auto& k : byKeyboard) {
    SCOPED_TRACE(k.keys);
    WinSetFocus(HWND_DESKTOP, Ctl(k.focus));
    Seen seen;
    PmTestInMessageBox([&] { helpKeyIn(seen); });
    PmTestAnswerFileDlg(dir_.file("a.aif"));
    PmTestAnswerMessageBox(MBID_NO);
    PmTestKey(hwndDlg, k.keys);
    PmTestWaitFor([&] { return !seen.window.empty(); }, 60000);
    PmTestPump();
    ASSERT_EQ(PmTestTakeMessageBoxes().size(), 1u);
    expect(seen, "message box", 1027);
  }

  // The format definition itself, and a message it owns.
  Seen raw, rawAgain, wrongRate;
  PmTestOnDialog(IDD_RAW, [&](HWND dlg) {
    WinSetFocus(HWND_DESKTOP, Item(dlg, IDC_RAW_FREQ));
    helpKeyIn(raw);
    // Again, with the help window still open behind the dialog.
    PmTestKeyActive("F1");
    BackTo(dlg);
    helpKeyIn(rawAgain);
    PmTestType(Item(dlg, IDC_RAW_FREQ), "fast");
    PmTestInMessageBox([&] { helpKeyIn(wrongRate); });
    PmTestClick(Item(dlg, IDC_RAW_OK));
  });
  ImportByDialog(dir_.file("headerless"));
  ASSERT_EQ(PmTestTakeMessageBoxes().size(), 1u);
  expect(raw, "dialog 400", 1025);
  expect(rawAgain, "dialog 400", 1025);
  expect(wrongRate, "message box", 1018);
}

INSTANTIATE_TEST_SUITE_P(Editions, HelpIn, ::testing::ValuesIn(kHelpEditions),
                         [](const ::testing::TestParamInfo<HelpEdition>& i) { return std::string(i.param.name); });

// Every panel the help table names, and the general one, is in both libraries.
TEST(HelpLibraries, HoldEveryPanelTheProgramNames) {
  // A set, because several controls share a panel. The general panel is added by hand, as it is
  // reached from the system menu. The names come from the English edition's table and are then
  // looked for in both libraries.
  std::set<int> named = {IDH_GENERAL};
  for (const HelpTableEntry* e = ResEnglish.helpTable; e->window; ++e) {
    named.insert(e->extPanel);
    for (int i = 0; i < e->entryCount; ++i) named.insert(e->entries[i].panel);
  }
  for (const char* lib : {HELP_DIR_EN "/SNR.hlp", HELP_DIR_DE "/SNRger.hlp"}) {
    HELPINIT init{};
    init.cb = sizeof init;
    init.pszHelpWindowTitle = "Sonarel - Help";
    init.pszHelpLibraryName = lib;
    // The library is opened without a main dialog, so a missing panel shows up here as a failed
    // reply and not as a message box.
    const HWND help = WinCreateHelpInstance(1, &init);
    ASSERT_NE(help, NULLHANDLE) << lib;
    for (int panel : named)
      EXPECT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, panel, HM_RESOURCEID), 0) << lib << " " << panel;
    // And every panel a link leads to.
    const testutil::Bytes bytes = testutil::ReadFile(lib);
    const std::string text(bytes.begin(), bytes.end());
    int links = 0;
    // The search goes on 2 characters later, past both brackets, so that one pair is not counted
    // twice.
    for (size_t at = text.find("[["); at != std::string::npos; at = text.find("[[", at + 2)) {
      if (!std::isdigit(static_cast<unsigned char>(text[at + 2]))) continue;  // the format's comment
      ++links;
      const int panel = std::atoi(text.c_str() + at + 2);
      EXPECT_EQ(WinSendMsg(help, HM_DISPLAY_HELP, panel, HM_RESOURCEID), 0) << lib << " link to " << panel;
    }
    // Guards against a loop that found nothing and so tested nothing, for instance after a change
    // of the link notation.
    EXPECT_GT(links, 0) << lib;
    WinDestroyHelpInstance(help);
  }
}

// What the help says of the program must be what it does. Each row: the
// statements that would be wrong, and the facts that must stand there.
TEST(HelpLibraries, SayWhatTheProgramDoes) {
  const struct {
    const char* library;
    std::vector<const char*> wrong;
    std::vector<const char*> right;
  } cases[] = {
      {HELP_DIR_EN "/SNR.hlp",
       {"in 4 bits", "is always on", "dB below full scale", "at at:"},
       {"one signed code byte", "10 × log10", "-3.0 dB", "Uncheck Low pass filter",
        "the filter can still be unchecked"}},
      {HELP_DIR_DE "/SNRger.hlp",
       {"in 4 Bit", "immer eingeschaltet", "dB unter Vollaussteuerung", "wandelt dann das Importfile hinein"},
       {"ein Codebyte mit Vorzeichen", "10 × log10", "-3.0 dB", "ganz ohne Filter", "gar nicht gefiltert"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    // Lines join with a blank, as the help window joins them.
    std::string text;
    // A phrase may be broken across two lines of the library, and a plain search would miss it.
    // Characters such as × take several bytes, which are copied singly and still match the same
    // bytes in the literals.
    for (const uint8_t b : testutil::ReadFile(c.library)) text += b == '\n' ? ' ' : static_cast<char>(b);
    for (const char* w : c.wrong) EXPECT_EQ(text.find(w), std::string::npos) << w;
    for (const char* r : c.right) EXPECT_NE(text.find(r), std::string::npos) << r;
  }
}

// Help can fail at two moments: when the library is opened at start-up, or when the general panel
// is asked for. A row names the message for one of them and has nullptr for the other.
struct HelpFailure {
  const char* name;
  bool german;
  const char* library;   // written by the test unless it starts with "/"
  const char* content;   // of the written library
  const char* atStart;   // message at start-up, or nullptr
  const char* fromMenu;  // message from the system menu's Help, or nullptr
};

// The partial libraries are valid but lack the general panel, so they load without complaint and
// fail only at the menu. The missing and the invalid ones must be reported at start-up, and once
// only.
const HelpFailure kHelpFailures[] = {
    {"missing", false, "/nonexistent/SNR.hlp", nullptr, "No help available", nullptr},
    {"missing_de", true, "/nonexistent/SNRger.hlp", nullptr, "Keine Hilfe", nullptr},
    {"not_a_library", false, "junk.hlp", "hello\n", "No help available", nullptr},
    {"no_general_panel", false, "partial.hlp", "SNRHLP 1\n:panel 1011 Main\nText.\n", nullptr, "No help available"},
    {"no_general_panel_de", true, "partial.hlp", "SNRHLP 1\n:panel 1011 Haupt\nText.\n", nullptr, "Keine Hilfe"},
};

class HelpFails : public FrontEnd, public ::testing::WithParamInterface<HelpFailure> {};

TEST_P(HelpFails, IsShownAndLeavesTheProgramWorking) {
  const HelpFailure& c = GetParam();
  std::string library = c.library;
  // A leading slash marks a path to use as it stands, one that must not exist; such rows have no
  // content. Other names are written into the temporary folder.
  if (library[0] != '/') {
    library = dir_.file(library);
    std::FILE* f = std::fopen(library.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(c.content, f);
    std::fclose(f);
  }
  Start(WithHelpLibrary(c.german ? ResGerman : ResEnglish, library));
  auto boxes = PmTestTakeMessageBoxes();
  if (c.atStart) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.atStart);
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ERROR);
    EXPECT_EQ(boxes[0].owner, hwndDlg);
    // Help stays switched off, which is why these rows expect no second message from the menu
    // below.
    EXPECT_EQ(HelpEnabled, 0);
  } else {
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(HelpEnabled, 1);
  }

  const int panelBefore = PmTestHelpPanel();
  ASSERT_TRUE(PmTestChooseSysMenu(hwndDlg, IDM_HELP));
  PmTestPump();
  boxes = PmTestTakeMessageBoxes();
  if (c.fromMenu) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.fromMenu);  // message 16
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ERROR);
    EXPECT_EQ(boxes[0].owner, hwndDlg);
  } else {
    EXPECT_TRUE(boxes.empty());
  }
  // Help that fails must leave the displayed panel as it was, whether it was refused at start-up
  // or at the menu.
  EXPECT_EQ(PmTestHelpPanel(), panelBefore);

  // The program goes on without help.
  testutil::WriteFile(dir_.file("a.wav"), StereoWav());
  ImportByDialog(dir_.file("a.wav"));
  EXPECT_EQ(ValidInFile, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpFails, ::testing::ValuesIn(kHelpFailures),
                         [](const ::testing::TestParamInfo<HelpFailure>& i) { return std::string(i.param.name); });

TEST_F(FrontEnd, HelpThatCannotBeAssociatedStaysOffAndIsStillDestroyed) {
  Start();
  ASSERT_EQ(HelpEnabled, 1);
  const HWND mainDlg = hwndDlg;
  // Gives a handle that was once valid and no longer is. Creating the dialog and destroying it is
  // the sure way to get one.
  const HWND gone = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, IDD_STATUS, nullptr);
  WinDestroyWindow(gone);
  PmTestPump();
  hwndDlg = gone;  // the help would go to a window that is no more
  InitHelp();
  // Put back before the first assertion, because a failed ASSERT ends the test and TearDown would
  // then try to close the dead window in place of the main dialog.
  hwndDlg = mainDlg;
  const auto boxes = PmTestTakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No help association possible");
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ERROR);
  EXPECT_EQ(HelpEnabled, 0);
  const HWND instance = hwndHelp;
  // The instance exists even though it could not be associated, so the program still has to
  // destroy it. The handle is kept in a local variable because DestroyHelpInstance clears
  // hwndHelp.
  EXPECT_NE(instance, NULLHANDLE);
  // With HelpEnabled at 0 the request must pass silently: the user has had the message from
  // InitHelp.
  HelpGeneral();
  EXPECT_TRUE(PmTestTakeMessageBoxes().empty());
  DestroyHelpInstance();
  EXPECT_EQ(hwndHelp, NULLHANDLE);
  EXPECT_FALSE(WinDestroyHelpInstance(instance));  // already gone
}

}  // namespace

}  // namespace dialogs_test
