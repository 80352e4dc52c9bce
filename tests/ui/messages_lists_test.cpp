// Message boxes of the result codes in both editions, the product information
// line, the type and format lists and the sample-rate list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/sample.h"
#include "front/messages.h"
#include "ui/ids.h"
#include "ui/lists.h"
#include "ui/messages.h"
#include "ui/pm/pm.h"
#include "ui/pm/pm_test.h"

namespace messages_lists_test {

namespace {

// The layer's resource set and its record of message boxes outlive a single test, so the fixture
// puts both back after each one. Tests may therefore leave German switched on, and may rely on
// English without asking for it.
class MessagesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    PmTestInit(ResEnglish);
    // Boxes a test did not collect are dropped here; the next test counts its boxes from zero.
    PmTestTakeMessageBoxes();
  }
};

// Drives HandleError with a code and an owner window, then reads back the box it recorded. Codes
// 1, 10 and -3 have no text of their own here: they must come out as the unknown error with the
// error icon, whether they lie between known codes, above them or below zero.
TEST_F(MessagesTest, TableInBothEditionsWithIconsAndUnknownCodes) {
  struct Row {
    int16_t code;
    ULONG icon;
    const char* german;
    const char* english;
  };
  const Row rows[] = {
      {0, MB_ERROR, "Dieser Filetyp wird nicht unterst\u00fctzt!", "Unsupported file type!"},
      {4, MB_ERROR, "Export-File konnte nicht ge\u00f6ffnet werden!", "Unable to open export file!!"},
      {5, MB_WARNING, "Export-File konnte nicht komplett geschrieben werden!", "Unable to finish export file!"},
      {8, MB_WARNING, "Falsche Frequenzangabe!", "Wrong frequency!"},
      {9, MB_ERROR, "Subprozess kann nicht gestartet werden!", "Unable to start sub-process!"},
      {1, MB_ERROR, "Unbekannter Fehler!", "Unknown error!"},
      {10, MB_ERROR, "Unbekannter Fehler!", "Unknown error!"},
      {-3, MB_ERROR, "Unbekannter Fehler!", "Unknown error!"},
  };
  const HWND owner = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, IDD_INFO, nullptr);
  for (const ResourceSet* res : {&ResGerman, &ResEnglish}) {
    PmTestInit(*res);
    PmTestTakeMessageBoxes();
    for (const Row& r : rows) {
      HandleError(r.code, owner);
      // Taking the boxes also empties the record, which is why exactly one is expected on each
      // pass. The ASSERT that follows guards the indexing of boxes[0].
      const std::vector<PmTestMsgBox> boxes = PmTestTakeMessageBoxes();
      ASSERT_EQ(boxes.size(), 1u) << r.code;
      EXPECT_EQ(boxes[0].text, res->german ? r.german : r.english) << r.code;
      // The style word carries more than the icon, so the icon bits are masked out before the
      // comparison.
      EXPECT_EQ(boxes[0].style & MB_ICONMASK, r.icon) << r.code;
      EXPECT_EQ(boxes[0].owner, owner);
      EXPECT_TRUE(boxes[0].moveable);
      EXPECT_EQ(boxes[0].title, "Sonarel");
    }
  }
  WinDestroyWindow(owner);
}

// A refusal's reason goes below the unchanged text, as the box's detail line,
// in the edition's words; numbers and names stay as they are, and what has
// no German (a rare system text) stays English.
TEST_F(MessagesTest, TheReasonIsTheDetailLineInTheEditionsWords) {
  // The reason is both the input and the expected English detail; the german column holds what the
  // same input must turn into. Where a row has a path, number or quoted name, that part must come
  // through unchanged even if the sentence around it is reordered, as with "/tmp/a b".
  const struct {
    int16_t code;
    const char* reason;
    const char* german;
  } rows[] = {
      {RC_UNSUPPORTED, "WAVE: 24 bits per sample", "WAVE: 24 Bits pro Sample"},
      {RC_UNSUPPORTED, "RIFF: form type 'WAVX', not WAVE", "RIFF: Formtyp 'WAVX', nicht WAVE"},
      {RC_UNSUPPORTED, "AIFC: compression 'ima4'", "AIFC: Kompression 'ima4'"},
      {RC_UNKNOWN_TYPE, "Ogg Vorbis (compressed); no type here reads it",
       "Ogg Vorbis (komprimiert); keiner der Typen hier liest es"},
      {RC_UNKNOWN_TYPE, "Wave64; no type here reads it", "Wave64; keiner der Typen hier liest es"},
      {RC_UNSUPPORTED, "WAVE: 6 channels", "WAVE: 6 Kan\u00e4le"},
      {RC_UNSUPPORTED, "AIFC: compression 'ima4' (IMA 4:1)", "AIFC: Kompression 'ima4' (IMA 4:1)"},
      {RC_UNSUPPORTED, "AIFF: no SSND chunk", "AIFF: kein SSND-Chunk"},
      {RC_UNSUPPORTED, "WAVE: extensible sub-format 2 (ADPCM)", "WAVE: Extensible-Subformat 2 (ADPCM)"},
      {RC_UNSUPPORTED, "WAVE: extensible fmt chunk of 18 bytes", "WAVE: Extensible-fmt-Chunk von 18 Bytes"},
      {RC_UNSUPPORTED, "WAVE: 20 valid bits in 16-bit samples", "WAVE: 20 g\u00fcltige Bits in 16-Bit-Samples"},
      {RC_UNSUPPORTED, "WAVE: IEEE float of 16 bits", "WAVE: IEEE float mit 16 Bits"},
      {RC_UNSUPPORTED, "WAVE: A-law of 16 bits", "WAVE: A-law mit 16 Bits"},
      {RC_UNSUPPORTED, "WAVE: block align 5, not 6 bytes per frame", "WAVE: Blockausrichtung 5, nicht 6 Bytes pro Frame"},
      {RC_UNSUPPORTED, "RF64: no ds64 chunk, or a short one", "RF64: kein oder ein zu kurzer ds64-Chunk"},
      {RC_UNSUPPORTED, "RF64: ds64 chunk that cannot be skipped",
       "RF64: ds64-Chunk, der sich nicht \u00fcberspringen l\u00e4sst"},
      {RC_UNSUPPORTED, "WAVE: fmt chunk that cannot be skipped",
       "WAVE: fmt-Chunk, der sich nicht \u00fcberspringen l\u00e4sst"},
      {RC_NO_IMPORT, "is a FIFO, not a regular file", "ist ein FIFO, keine regul\u00e4re Datei"},
      {RC_NO_IMPORT, "Permission denied", "Keine Berechtigung"},
      {RC_WRONG_FREQ, "an HSN header holds rates up to 655359 Hz, not 1000000 Hz",
       "der HSN-Header fasst Frequenzen bis 655359 Hz, nicht 1000000 Hz"},
      {RC_NO_EXPORT, "cannot create a file in /tmp/a b: Permission denied",
       "in /tmp/a b kann keine Datei angelegt werden: Keine Berechtigung"},
      {RC_WRITE_FAILED, "could not sync the folder: Input/output error; the export itself is in place",
       "Verzeichnis konnte nicht gesichert werden: Ein-/Ausgabefehler; das Export-File selbst ist vollst\u00e4ndig"},
      {RC_NO_IMPORT, "Stale file handle", "Stale file handle"},
  };
  for (const ResourceSet* res : {&ResGerman, &ResEnglish}) {
    PmTestInit(*res);
    for (const auto& r : rows) {
      HandleError(r.code, HWND_DESKTOP, r.reason);
      const std::vector<PmTestMsgBox> boxes = PmTestTakeMessageBoxes();
      ASSERT_EQ(boxes.size(), 1u) << r.reason;
      // The main text is compared with MessageFor, the shared table, not with literals: adding a
      // reason must leave it exactly as it is without one.
      EXPECT_EQ(boxes[0].text, MessageFor(r.code, res->german ? Lang::German : Lang::English).text);
      EXPECT_EQ(boxes[0].detail, res->german ? r.german : r.reason);
    }
  }
}

// For RC_NO_HELP the box belongs to the window in hwndDlg, whatever owner the caller passes. The
// test passes a different dialog to tell the two apart.
TEST_F(MessagesTest, MessageSixteenBelongsToTheMainDialog) {
  const HWND mainDlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, IDD_MAIN, nullptr);
  // The second argument makes mainDlg the owner of this dialog, which the check after the
  // destruction at the end depends on.
  const HWND other = WinLoadDlg(HWND_DESKTOP, mainDlg, WinDefDlgProc, 0, IDD_INFO, nullptr);
  const HWND saved = hwndDlg;
  // HandleError takes the owner for this code from the global, so the global must name a live
  // dialog before the call.
  hwndDlg = mainDlg;
  for (const ResourceSet* res : {&ResGerman, &ResEnglish}) {
    PmTestInit(*res);
    HandleError(RC_NO_HELP, other);
    const std::vector<PmTestMsgBox> boxes = PmTestTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, mainDlg);
    EXPECT_EQ(boxes[0].text, res->german ? "Keine Hilfe" : "No help available");
  }
  // The global goes back to its former value before the dialog it names is destroyed.
  hwndDlg = saved;
  WinDestroyWindow(mainDlg);  // takes the dialog it owns along
  EXPECT_FALSE(WinIsWindow(0, other));
}

// The answer has to be set before the box is opened, since WinMessageBox returns the pressed
// button to its caller. Each answer serves the next box: first Yes, then No.
TEST_F(MessagesTest, QuestionBoxAnswersTheButtonPressed) {
  PmTestAnswerMessageBox(MBID_YES);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, PmString(IDS_OVERWRITE), "Export", 0,
                          MB_YESNO | MB_QUERY | MB_MOVEABLE),
            MBID_YES);
  PmTestAnswerMessageBox(MBID_NO);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "x", "Export", 0, MB_YESNO | MB_QUERY), MBID_NO);
  // Answered boxes are still recorded, oldest first, so boxes[0] is the overwrite question.
  const std::vector<PmTestMsgBox> boxes = PmTestTakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, "Export");
  EXPECT_EQ(boxes[0].text, "File already exists!\nOverwrite it?");
}

// Loads the dialog with its real procedure, AboutProc, and follows it from its texts to its
// closing by keyboard.
TEST_F(MessagesTest, ProductInformationShowsVersionAndClosesWithOk) {
  PmTestInit(ResGerman);
  const HWND about = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, AboutProc, 0, IDD_ABOUT, nullptr);
  ASSERT_NE(about, NULLHANDLE);
  PmTestPump();
  EXPECT_EQ(PmTestText(WinWindowFromID(about, IDC_ABOUT_VERSION)), " Version 02.11, Jul 16 1995");
  EXPECT_EQ(PmTestText(about), "Produktinformation");
  PmTestKey(about, "Escape");  // other commands are ignored
  EXPECT_TRUE(PmTestVisible(about));
  PmTestKey(about, "Enter");
  // The handle is already dead at this point, so the test has no WinDestroyWindow call of its own.
  EXPECT_FALSE(WinIsWindow(0, about)) << "OK closes the modeless dialog";
}

// ---- Lists ----
class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PmTestInit(ResEnglish);
    // The main dialog's template is loaded with the default procedure and not through
    // StartMainDialog, so each test calls the fill function it checks.
    dlg_ = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, IDD_MAIN, nullptr);
  }
  void TearDown() override { WinDestroyWindow(dlg_); }
  HWND Ctl(USHORT id) { return WinWindowFromID(dlg_, id); }
  HWND dlg_ = NULLHANDLE;
};

// A row's position serves as the type number without any mapping: the selection is compared
// directly with TYP_WAVE.
TEST_F(ListsTest, TypeListShowsTheRowsInIndexOrder) {
  const char* names[] = {"AIFF", "AIFF-Cubase", "AVR", "DVSM", "FORTUNE", "HSN", "SND", "WAVE", "Raw"};
  SetupTyp(TYP_WAVE, Ctl(IDC_TYPE_LIST));
  const std::vector<std::string> rows = PmTestItems(Ctl(IDC_TYPE_LIST));
  ASSERT_EQ(rows.size(), 9u);
  for (size_t t = 0; t < rows.size(); ++t) EXPECT_EQ(rows[t], std::string("  ") + names[t]);
  EXPECT_EQ(PmTestSelection(Ctl(IDC_TYPE_LIST)), TYP_WAVE);
}

// The last argument of SetupFmt asks for the keep row, and a selection of -1 lands on it. That row
// has no entry in ExportList, so list entry i stands at row i + 1: ExportList[0], code 5, is row
// 1.
TEST_F(ListsTest, WaveExportListHasKeepRowAndFourCodes) {
  for (const ResourceSet* res : {&ResEnglish, &ResGerman}) {
    // Changes the wording while the dialog from SetUp stays loaded, so the same list control is
    // refilled in each edition.
    PmUseResources(*res);
    SetupFmt(TYP_WAVE, ExportList, Ctl(IDC_FORMAT_LIST), -1, 1);
    const std::vector<std::string> expect = {res->german ? "  Beibehalten" : "  Keep", "  Mono-Signed-16 Bit-Intel",
                                             "  Stereo-Signed-16 Bit-Intel", "  Mono-Unsigned-8 Bit",
                                             "  Stereo-Unsigned-8 Bit"};
    EXPECT_EQ(PmTestItems(Ctl(IDC_FORMAT_LIST)), expect);
    EXPECT_EQ(PmTestSelection(Ctl(IDC_FORMAT_LIST)), 0);
    // In these codes 1 means 16 bits, 2 stereo, 4 signed and 8 Motorola order. Code 7 is 4 + 2 +
    // 1, stereo signed 16 bit Intel; code 10 is 8 + 2, stereo unsigned 8 bit, where the byte order
    // drops out of the name.
    const uint32_t codes[] = {5, 7, 8, 10};
    const char* shortNames[] = {" MonoSign16Int", " SterSign16Int", " Mono8", " Ster8"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ExportList[i].Code, codes[i]);
      EXPECT_STREQ(ExportList[i].ShortName, shortNames[i]);
    }
  }
  PmUseResources(ResEnglish);
  // Refilling with a selection keeps no old rows.
  SetupFmt(TYP_WAVE, ExportList, Ctl(IDC_FORMAT_LIST), 3, 1);
  EXPECT_EQ(PmTestItems(Ctl(IDC_FORMAT_LIST)).size(), 5u);
  // The selection counts rows, the keep row included: 3 is the row of ExportList[2], not of
  // ExportList[3].
  EXPECT_EQ(PmTestSelection(Ctl(IDC_FORMAT_LIST)), 3);
}

// Without a keep row the positions agree, so row i describes RawList[i].
TEST_F(ListsTest, RawListHasFourteenRowsAndRowEightIsMonoSigned8) {
  SetupFmt(TYP_RAW, RawList, Ctl(IDC_FORMAT_LIST), 8, 0);
  const std::vector<std::string> rows = PmTestItems(Ctl(IDC_FORMAT_LIST));
  ASSERT_EQ(rows.size(), 14u);
  // The 8-bit formats appear once, under 8, 10, 12 and 14; codes 0, 2, 4 and 6 would give the same
  // names again. Row 8 thus holds code 12, which is 8 + 4, mono signed 8 bit.
  const uint32_t codes[] = {1, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x26, 0x24};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(RawList[i].Code, codes[i]) << i;
  EXPECT_EQ(rows[8], "  Mono-Signed-8 Bit");
  EXPECT_EQ(PmTestSelection(Ctl(IDC_FORMAT_LIST)), 8);
  EXPECT_EQ(rows[12], "  Stereo-\u00b5-law");
  EXPECT_EQ(rows[13], "  Mono-\u00b5-law");
}

TEST_F(ListsTest, SampleRateListIsSortedAndReadsBackThroughAtoi) {
  const HWND combo = Ctl(IDC_FREQ_COMBO);
  FillFreqList(combo, 11025);
  // Rates are right-aligned with blanks, which makes text order agree with numeric order: "  8000"
  // comes before " 11025", whereas "8000" would sort after "49170". A rate with two sources, such
  // as 44100, keeps both rows.
  const std::vector<std::string> expect = {"  8000 ",      "  8195 (Atari)", "  9834 (Atari)", " 11025 (PC)",
                                           " 11127 (MAC)", " 12292 (Atari)", " 16390 (Atari)", " 19668 (Atari)",
                                           " 22050 (PC)",  " 22254 (MAC)",   " 24585 (Atari)", " 32778 (Atari)",
                                           " 44100 (CD)",  " 44100 (PC)",    " 48000 (DAT)",   " 49170 (Atari)"};
  const std::vector<std::string> rows = PmTestItems(combo);
  ASSERT_EQ(rows, expect);
  const int rates[] = {8000,  8195,  9834,  11025, 11127, 12292, 16390, 19668,
                       22050, 22254, 24585, 32778, 44100, 44100, 48000, 49170};
  // atoi skips the leading blanks and stops at the first character after the digits, so " 11127
  // (MAC)" gives 11127.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(std::atoi(rows[i].c_str()), rates[i]);
  // The given rate goes into the entry field as text and is not looked up as a row.
  EXPECT_EQ(PmTestText(combo), " 11025");
  EXPECT_EQ(PmTestSelection(combo), LIT_NONE) << "filling selects no row";
  // A row picked by the user reads back through the entry text.
  WinEnableWindow(combo, TRUE);
  ASSERT_TRUE(PmTestSelect(combo, 3));
  char buf[32];
  WinQueryWindowText(combo, sizeof buf, buf);
  EXPECT_EQ(std::atoi(buf), 11025);
  // Typed text takes the same route as a picked row, so a trailing unit does no harm: the reading
  // stops at the blank after 22050.
  ASSERT_TRUE(PmTestType(combo, "22050 Hz"));
  WinQueryWindowText(combo, sizeof buf, buf);
  EXPECT_EQ(std::atoi(buf), 22050);
}

// FormatText fills two caller-supplied buffers and returns a format code. Inputs 0 to 15 return
// themselves, while 32 to 35 are translated, for example 32 to 0x26. An unknown input such as 36
// returns 0, as the valid code 0 does, so the empty names are what tells them apart.
TEST(FormatText, NamesEveryListCode) {
  struct Row {
    int16_t code;
    const char* longName;
    const char* shortName;
    uint16_t result;
  };
  const Row rows[] = {
      {0, "  Mono-Unsigned-8 Bit", " Mono8", 0},
      {1, "  Mono-Unsigned-16 Bit-Intel", " Mono16Int", 1},
      {2, "  Stereo-Unsigned-8 Bit", " Ster8", 2},
      {3, "  Stereo-Unsigned-16 Bit-Intel", " Ster16Int", 3},
      {4, "  Mono-Signed-8 Bit", " MonoSign8", 4},
      {5, "  Mono-Signed-16 Bit-Intel", " MonoSign16Int", 5},
      {6, "  Stereo-Signed-8 Bit", " SterSign8", 6},
      {7, "  Stereo-Signed-16 Bit-Intel", " SterSign16Int", 7},
      {8, "  Mono-Unsigned-8 Bit", " Mono8", 8},
      {9, "  Mono-Unsigned-16 Bit-Motorola", " Mono16Mot", 9},
      {10, "  Stereo-Unsigned-8 Bit", " Ster8", 10},
      {11, "  Stereo-Unsigned-16 Bit-Motorola", " Ster16Mot", 11},
      {12, "  Mono-Signed-8 Bit", " MonoSign8", 12},
      {13, "  Mono-Signed-16 Bit-Motorola", " MonoSign16Mot", 13},
      {14, "  Stereo-Signed-8 Bit", " SterSign8", 14},
      {15, "  Stereo-Signed-16 Bit-Motorola", " SterSign16Mot", 15},
      {32, "  Stereo-\u00b5-law", " Stereo-\u00b5-law", 0x26},
      {33, "  Mono-\u00b5-law", " Mono-\u00b5-law", 0x24},
      {34, "  Stereo-Deltapack", " Stereo-Delta", 0x16},
      {35, "  Mono-Deltapack", " Mono-Delta", 0x14},
      {36, "", "", 0},
      {200, "", "", 0},
  };
  for (const Row& r : rows) {
    // Both buffers start with junk in each round, so an unknown code passes only if the function
    // really empties them.
    char longName[34] = "junk";
    char shortName[16] = "junk";
    EXPECT_EQ(FormatText(r.code, longName, shortName), r.result) << r.code;
    EXPECT_STREQ(longName, r.longName) << r.code;
    EXPECT_STREQ(shortName, r.shortName) << r.code;
    // The function is given no buffer sizes, so the lengths are held here. "  Stereo-Unsigned-16
    // Bit-Motorola" has exactly 33 characters and fills longName[34] with its terminator; a longer
    // name needs larger buffers at the callers too.
    EXPECT_LE(std::strlen(longName), 33u);
    EXPECT_LE(std::strlen(shortName), 14u);
  }
}

}  // namespace

}  // namespace messages_lists_test
