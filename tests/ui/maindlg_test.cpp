// The main dialog driven as a user would, through the layer's test interface on
// Qt's offscreen platform: start-up, the import step, the option controls, the
// export name and both editions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/refusal.h"
#include "base/sample.h"
#include "tests/support/testutil.h"
#include "ui/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "ui/messages.h"
#include "ui/paths.h"
#include "ui/pm/pm.h"
#include "ui/pm/pm_test.h"

namespace maindlg_test {

#ifndef SCREENSHOT_DIR
// Used when the build names no folder. It is relative, so it depends on the working directory; a
// test that changes directory has to change back before another one saves its pictures here.
#define SCREENSHOT_DIR "screenshots"
#endif

using testutil::Bytes;
using testutil::TempDir;

namespace {

// One second of silence as 16-bit stereo WAVE at 22050 Hz.
Bytes StereoWav() { return testutil::MakeWav(2, 16, 22050, Bytes(22050 * 4, 0)); }

// Looks the control up in whatever dialog hwndDlg holds at the moment of the call, so it needs a
// started dialog, and a handle got from it must not be kept across CloseMainDialog and another
// Start.
HWND Ctl(USHORT id) { return WinWindowFromID(hwndDlg, id); }

// System menu items as shown, whichever mnemonic marker the layer reports.
std::vector<std::string> SysMenuShown(HWND dlg) {
  // Works on a copy of the items and turns each & into ~, so the tests can compare with one
  // spelling, "~Help", for either marker. Separators come as empty strings and pass through
  // unchanged.
  auto items = PmTestSysMenuItems(dlg);
  for (auto& item : items)
    for (char& ch : item)
      if (ch == '&') ch = '~';
  return items;
}

std::vector<std::string> TakeMessageTexts() {
  std::vector<std::string> texts;
  // A box's detail line (its reason) as it reads below the text.
  for (const auto& box : PmTestTakeMessageBoxes())
    texts.push_back(box.detail.empty() ? box.text : box.text + "\n(" + box.detail + ")");
  return texts;
}

// Starts the dialog as main does, with the given command line arguments.
class MainDlg : public ::testing::Test {
 protected:
  void Start(const ResourceSet& res, std::vector<std::string> args = {}) {
    PmTestInit(res);
    args.insert(args.begin(), "sample");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    StartMainDialog(static_cast<int>(args.size()), argv.data());
    ASSERT_NE(hwndDlg, NULLHANDLE);
    PmTestPump();
  }
  void Start(std::vector<std::string> args = {}) { Start(ResEnglish, std::move(args)); }

  // The dialog may be closed already or may never have come up, hence the check. The last two
  // calls throw away boxes and file dialogs that no test took, which would otherwise count in the
  // next test.
  void TearDown() override {
    if (hwndDlg != NULLHANDLE) CloseMainDialog();
    PmTestPump();
    PmTestTakeMessageBoxes();
    PmTestTakeFileDlgs();
  }

  // Imports path as if chosen in the import file dialog.
  void ImportByDialog(const std::string& path) {
    // The answer has to be waiting before the click, because the file dialog opens and is answered
    // while the click is being handled. The dialog's record stays with the layer until a test
    // takes it.
    PmTestAnswerFileDlg(path);
    ASSERT_TRUE(PmTestClick(Ctl(IDC_IMPORT_BTN)));
    PmTestPump();
  }

  // Clicks Export and cancels its file dialog; answers the name it proposed.
  std::string ExportCancelled() {
    // An empty answer stands for Cancel.
    PmTestAnswerFileDlg("");
    EXPECT_TRUE(PmTestClick(Ctl(IDC_EXPORT_BTN)));
    PmTestPump();
    const auto dlgs = PmTestTakeFileDlgs();
    // Records of earlier import dialogs may still be in the list, so the last one is the export
    // dialog. If none was recorded, the marker text makes the comparison fail readably instead of
    // reading from an empty list.
    return dlgs.empty() ? std::string("<no file dialog>") : dlgs.back().proposed;
  }

  // The state without a usable import, both at the start and after a failed one. InPath is left to
  // the caller, since it differs: empty at the start, but the folder of the file after a failure.
  void ExpectNoValidImport() {
    EXPECT_EQ(ValidInFile, 0);
    EXPECT_FALSE(PmTestEnabled(Ctl(IDC_INFO_BTN)));
    EXPECT_FALSE(PmTestEnabled(Ctl(IDC_EXPORT_BTN)));
    EXPECT_EQ(PmTestText(Ctl(IDC_IMPORT_NAME)), "");
    EXPECT_EQ(PmTestText(Ctl(IDC_DESCRIPTION)), "");
  }

  // The fixture is built anew for each test, so each test has a folder of its own and file names
  // can repeat between tests.
  TempDir dir_;
};

// ---- Start-up ----

TEST_F(MainDlg, StartsWithoutImportAndWithItsControlsPrepared) {
  Start();
  ExpectNoValidImport();
  EXPECT_EQ(InPath, "");
  EXPECT_EQ(OutPath, "");
  EXPECT_TRUE(TakeMessageTexts().empty());

  EXPECT_EQ(PmTestText(hwndDlg), "Sonarel");
  EXPECT_EQ(PmTestSelection(Ctl(IDC_TYPE_LIST)), TYP_WAVE);
  EXPECT_EQ(PmTestItems(Ctl(IDC_TYPE_LIST)).size(), 9u);
  const auto formats = PmTestItems(Ctl(IDC_FORMAT_LIST));
  ASSERT_EQ(formats.size(), 5u);  // keep row + WAVE's four formats
  EXPECT_EQ(formats[0], "  Keep");
  EXPECT_EQ(PmTestSelection(Ctl(IDC_FORMAT_LIST)), 0);
  // The leading blank belongs to the row's text in the list, as do the two before "Keep".
  EXPECT_EQ(PmTestText(Ctl(IDC_FREQ_COMBO)), " 11025");
  EXPECT_EQ(PmTestText(Ctl(IDC_FADEIN_SPIN)), "0");
  EXPECT_EQ(PmTestText(Ctl(IDC_LOWPASS_SPIN)), "5512");
  // These four depend on check boxes that start cleared, so they hold their default values but
  // cannot be changed yet.
  for (USHORT id : {IDC_FADEIN_SPIN, IDC_FADEOUT_SPIN, IDC_FREQ_COMBO, IDC_LOWPASS_SPIN})
    EXPECT_FALSE(PmTestEnabled(Ctl(id))) << id;

  // The system menu ends with a separator and the two items of the program.
  const auto items = SysMenuShown(hwndDlg);
  // Must stop the test when it fails: the sizes are unsigned, so with two items the index size() -
  // 3 below would wrap round to a huge number.
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[items.size() - 3], "");
  EXPECT_EQ(items[items.size() - 2], "~Product Information");
  EXPECT_EQ(items[items.size() - 1], "~Help");
  EXPECT_NE(hSwitch, 0u);
}

TEST_F(MainDlg, CommandLineImportFromTheCurrentDirectoryOrByFullPath) {
  testutil::WriteFile(dir_.file("SAMPLE.WAV"), StereoWav());
  const std::string full = dir_.file("SAMPLE.WAV");
  const std::string cwd = std::filesystem::current_path().string();
  // A bare name is completed with the current directory, a full path is taken as it is, and a
  // second argument has no effect.
  struct Case {
    std::vector<std::string> args;
    bool fromCwd;
  } cases[] = {
      {{"SAMPLE.WAV"}, true},
      {{full}, false},
      {{full, "IGNORED.WAV"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    if (c.fromCwd) {
      ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    Start(c.args);
    // Restored right after the start and before any check can end the test. A failed ASSERT inside
    // Start returns only from Start, so this line is reached then too.
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_TRUE(TakeMessageTexts().empty());
    // The current directory comes as the system reports it, links resolved.
    EXPECT_EQ(InPath, c.fromCwd ? std::filesystem::canonical(full).string() : full);
    EXPECT_EQ(NamePart(InPath), "SAMPLE.WAV");
    EXPECT_EQ(PmTestText(Ctl(IDC_IMPORT_NAME)), "SAMPLE.WAV");
    EXPECT_EQ(PmTestText(Ctl(IDC_DESCRIPTION)), " WAVE 22050 Hz,  SterSign16Int");
    EXPECT_EQ(ValidInFile, 1);
    EXPECT_TRUE(PmTestEnabled(Ctl(IDC_INFO_BTN)));
    EXPECT_TRUE(PmTestEnabled(Ctl(IDC_EXPORT_BTN)));
    // Before any export was chosen, the export path is simply the import path, extension included;
    // the type's extension comes in only when Export is pressed.
    EXPECT_EQ(OutPath, InPath);
    EXPECT_EQ(InFileSpec.Buf, Buffer);
    EXPECT_EQ(InFileSpec.BufSize, BUF_SIZE);
    EXPECT_EQ(InFileSpec.ReadSize, BUF_SIZE);
    EXPECT_EQ(InFileSpec.OutBlock, BUF_SIZE);
    // Each case needs a dialog of its own, and TearDown would close only the last.
    CloseMainDialog();
  }
}

TEST_F(MainDlg, TheWorkBufferHasItsHeadRoom) {
  Start();
  // Buffer points behind its head room, so the usable block starts BUF_HEADROOM bytes before it.
  // The cast to char makes the subtraction count bytes, and a null Buffer must end the test before
  // that address is formed.
  ASSERT_NE(Buffer, nullptr);
  // Both ends must be writable (ASan would catch a short block).
  std::memset(reinterpret_cast<char*>(Buffer) - BUF_HEADROOM, 0x55, BUF_HEADROOM);
  std::memset(Buffer, 0x55, BUF_SIZE);
}

// ---- The import step ----

TEST_F(MainDlg, AFailedImportShowsItsMessageAndKeepsTheDirectory) {
  testutil::WriteFile(dir_.file("good.wav"), StereoWav());
  Bytes notWave = StereoWav();
  std::memcpy(notWave.data() + 8, "WAVX", 4);
  testutil::WriteFile(dir_.file("variant.wav"), notWave);
  // Compressed data is no headerless sample: no format definition for it.
  Bytes flac = {'f', 'L', 'a', 'C', 0, 0, 0, 0x22};
  flac.resize(300, 0x5A);
  testutil::WriteFile(dir_.file("song.flac"), flac);
  // The dialog program mixes no channels down.
  testutil::WriteFile(dir_.file("surround.wav"), testutil::MakeWav(6, 16, 48000, Bytes(1200, 0)));
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      // The reason below the message, as sampleconv gives it.
      {"variant.wav", "Unsupported file format!\n(RIFF: form type 'WAVX', not WAVE)"},
      {"missing.wav", "Unable to open import file!\n(No such file or directory)"},
      {"song.flac", "Unsupported file type!\n(FLAC (compressed); no type here reads it)"},
      {"surround.wav", "Unsupported file format!\n(WAVE: 6 channels)"},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportByDialog(dir_.file("good.wav"));
    ASSERT_EQ(ValidInFile, 1);
    // A name that fits the field still has its folder in the tool tip.
    EXPECT_EQ(PmTestToolTip(Ctl(IDC_IMPORT_NAME)), dir_.file("good.wav"));
    ImportByDialog(dir_.file(c.name));
    EXPECT_EQ(TakeMessageTexts(), std::vector<std::string>{c.message});
    ExpectNoValidImport();
    EXPECT_EQ(PmTestToolTip(Ctl(IDC_IMPORT_NAME)), "");
    EXPECT_EQ(InPath, dir_.path() + "/");
  }
}

TEST_F(MainDlg, AnUnrecognisedFileIsReportedAsAnUnsupportedType) {
  // The engine's answer without a reason recorded, as an identification
  // that starts afresh leaves it.
  Start();
  InPath = dir_.file("strange.bin");
  ClearRefusal();
  Import(hwndDlg, RC_UNKNOWN_TYPE);
  PmTestPump();
  EXPECT_EQ(TakeMessageTexts(), std::vector<std::string>{"Unsupported file type!"});
  ExpectNoValidImport();
  EXPECT_EQ(InPath, dir_.path() + "/");

  // A name without any folder is cut back to the root.
  InPath = "strange.bin";
  Import(hwndDlg, RC_NO_IMPORT);
  PmTestPump();
  TakeMessageTexts();
  EXPECT_EQ(InPath, "/");
}

TEST_F(MainDlg, ARawImportLeftUndefinedFailsWithoutAMessage) {
  // A thousand equal bytes carry no header, so the file can only be taken as raw data, whose
  // format has to be defined by the user.
  testutil::WriteFile(dir_.file("headerless.dat"), Bytes(1000, 0x40));
  Start();
  // The format definition dialog, when it comes up, is given up.
  PmTestOnDialog(IDD_RAW, [](HWND dlg) { PmTestClick(WinWindowFromID(dlg, IDC_RAW_CANCEL)); });
  ImportByDialog(dir_.file("headerless.dat"));
  PmTestPump();
  EXPECT_TRUE(TakeMessageTexts().empty());
  ExpectNoValidImport();
  EXPECT_EQ(InPath, dir_.path() + "/");
  // With no earlier valid import there is nothing to propose, and the failed one must not leave
  // its name as an export path.
  EXPECT_EQ(OutPath, "");
}

TEST_F(MainDlg, ANewImportForgetsTheLastAnalysis) {
  testutil::WriteFile(dir_.file("a.wav"), StereoWav());
  Start();
  // Set by hand as if an analysis had been made. The results belong to the file they were measured
  // on, so a new import has to clear both.
  LastModPar.Norm = 1;
  LastModPar.Fade = 1;
  ImportByDialog(dir_.file("a.wav"));
  EXPECT_EQ(LastModPar.Norm, 0);
  EXPECT_EQ(LastModPar.Fade, 0);
}

// ---- Option controls ----

TEST_F(MainDlg, FadeEnablesItsLengths) {
  Start();
  // The box starts cleared, so the first click sets it and the second clears it again; the order
  // of the two values follows from that.
  for (bool on : {true, false}) {
    ASSERT_TRUE(PmTestClick(Ctl(IDC_FADE_CHK)));
    PmTestPump();
    EXPECT_EQ(PmTestChecked(Ctl(IDC_FADE_CHK)), on);
    EXPECT_EQ(PmTestEnabled(Ctl(IDC_FADEIN_SPIN)), on);
    EXPECT_EQ(PmTestEnabled(Ctl(IDC_FADEOUT_SPIN)), on);
  }
}

TEST_F(MainDlg, RateConversionTakesOverTheLowPassFilter) {
  Start();
  ASSERT_TRUE(PmTestClick(Ctl(IDC_LOWPASS_CHK)));
  PmTestPump();
  EXPECT_TRUE(PmTestEnabled(Ctl(IDC_LOWPASS_SPIN)));

  ASSERT_TRUE(PmTestClick(Ctl(IDC_FREQ_CHK)));
  PmTestPump();
  EXPECT_TRUE(PmTestEnabled(Ctl(IDC_FREQ_COMBO)));
  // Conversion needs the filter, so its box stays set while the cut-off controls disappear. The
  // spin button is hidden and disabled as well, each checked separately.
  EXPECT_TRUE(PmTestChecked(Ctl(IDC_LOWPASS_CHK)));
  for (USHORT id : {IDC_LOWPASS_SPIN, IDC_LOWPASS_LBL, IDC_LOWPASS_HZ}) EXPECT_FALSE(PmTestVisible(Ctl(id))) << id;
  EXPECT_FALSE(PmTestEnabled(Ctl(IDC_LOWPASS_SPIN)));

  // With the conversion on, the filter's own cut-off stays out of play.
  ASSERT_TRUE(PmTestClick(Ctl(IDC_LOWPASS_CHK)));
  // Two clicks clear the box and set it again. Setting it would normally enable the spin button,
  // as at the start of this test, but must not while the conversion is on.
  ASSERT_TRUE(PmTestClick(Ctl(IDC_LOWPASS_CHK)));
  PmTestPump();
  EXPECT_TRUE(PmTestChecked(Ctl(IDC_LOWPASS_CHK)));
  EXPECT_FALSE(PmTestEnabled(Ctl(IDC_LOWPASS_SPIN)));

  ASSERT_TRUE(PmTestClick(Ctl(IDC_FREQ_CHK)));
  PmTestPump();
  EXPECT_FALSE(PmTestEnabled(Ctl(IDC_FREQ_COMBO)));
  // Turning the conversion off also clears the filter's box, although it was set before the
  // conversion was turned on. The cut-off controls are visible again, but the spin button stays
  // disabled because its box is clear.
  EXPECT_FALSE(PmTestChecked(Ctl(IDC_LOWPASS_CHK)));
  for (USHORT id : {IDC_LOWPASS_SPIN, IDC_LOWPASS_LBL, IDC_LOWPASS_HZ}) EXPECT_TRUE(PmTestVisible(Ctl(id))) << id;
  EXPECT_FALSE(PmTestEnabled(Ctl(IDC_LOWPASS_SPIN)));
}

TEST_F(MainDlg, ANewExportTypeResetsTheFormatListTheSameTypeLeavesIt) {
  Start();
  ASSERT_TRUE(PmTestSelect(Ctl(IDC_FORMAT_LIST), 2));
  PmTestPump();
  ASSERT_TRUE(PmTestSelect(Ctl(IDC_TYPE_LIST), TYP_WAVE));
  PmTestPump();
  EXPECT_EQ(PmTestSelection(Ctl(IDC_FORMAT_LIST)), 2);
  EXPECT_EQ(ExportTyp, TYP_WAVE);

  ASSERT_TRUE(PmTestSelect(Ctl(IDC_TYPE_LIST), TYP_AIFF));
  PmTestPump();
  EXPECT_EQ(ExportTyp, TYP_AIFF);
  EXPECT_EQ(ExportFmt, -1);
  EXPECT_EQ(PmTestSelection(Ctl(IDC_FORMAT_LIST)), 0);
  const auto rows = PmTestItems(Ctl(IDC_FORMAT_LIST));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "  Keep");
  EXPECT_EQ(rows.size(), static_cast<size_t>(1 + __builtin_popcount(CnvFuncs[TYP_AIFF]->PcmMask) +
                                             __builtin_popcount(CnvFuncs[TYP_AIFF]->SpecialMask)));
}

// ---- The export name ----

TEST_F(MainDlg, TheExportFolderStaysAndTheImportNameIsTakenOver) {
  TempDir exportDir;
  testutil::WriteFile(dir_.file("a.wav"), StereoWav());
  testutil::WriteFile(dir_.file("b.wav"), StereoWav());
  Start();
  ImportByDialog(dir_.file("a.wav"));
  EXPECT_EQ(OutPath, dir_.file("a.wav"));
  PmTestTakeFileDlgs();

  PmTestAnswerFileDlg(exportDir.file("chosen.aif"));
  ASSERT_TRUE(PmTestClick(Ctl(IDC_EXPORT_BTN)));
  PmTestPump();
  EXPECT_EQ(OutPath, exportDir.file("chosen.aif"));
  const auto dlgs = PmTestTakeFileDlgs();
  ASSERT_EQ(dlgs.size(), 1u);
  EXPECT_EQ(dlgs[0].title, "Select Export File");
  EXPECT_EQ(dlgs[0].okButton, "Save");
  EXPECT_TRUE(dlgs[0].save);
  EXPECT_EQ(dlgs[0].proposed, dir_.file("a.wav"));
  TakeMessageTexts();  // whatever the pass reported

  ImportByDialog(dir_.file("b.wav"));
  EXPECT_EQ(OutPath, exportDir.file("b.wav"));
}

TEST_F(MainDlg, ExportGivesTheNameTheTypesExtension) {
  struct Case {
    const char* file;
    int typ;
    const char* proposed;
  } cases[] = {
      {"DRUM", TYP_WAVE, "DRUM.wav"},
      {"X.TAR.Z", TYP_WAVE, "X.wav"},
      {"song.wav", TYP_AIFF, "song.aif"},
      {"song.wav", TYP_FORTUNE, "song.cit"},
      // Onto the import itself, not a second file.
      {"self.wav", TYP_WAVE, "self.wav"},
      {"SELF.WAV", TYP_WAVE, "SELF.WAV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testutil::WriteFile(dir_.file(c.file), StereoWav());
    Start();
    ImportByDialog(dir_.file(c.file));
    ASSERT_EQ(ValidInFile, 1);
    ASSERT_TRUE(PmTestSelect(Ctl(IDC_TYPE_LIST), c.typ));
    PmTestPump();
    EXPECT_EQ(ExportCancelled(), dir_.file(c.proposed));
    // A cancelled dialog keeps the new extension and starts nothing.
    EXPECT_EQ(OutPath, dir_.file(c.proposed));
    EXPECT_TRUE(TakeMessageTexts().empty());
    CloseMainDialog();
  }
}

TEST_F(MainDlg, TheImportDialogOpensOnTheLastChosenFile) {
  testutil::WriteFile(dir_.file("a.wav"), StereoWav());
  Start();
  ImportByDialog(dir_.file("a.wav"));
  PmTestAnswerFileDlg("");
  ASSERT_TRUE(PmTestClick(Ctl(IDC_IMPORT_BTN)));
  PmTestPump();
  const auto dlgs = PmTestTakeFileDlgs();
  // One record from the import that succeeded and one from the cancelled dialog; the second shows
  // what was proposed after the first choice.
  ASSERT_EQ(dlgs.size(), 2u);
  EXPECT_EQ(dlgs[0].title, "Select Import File");
  EXPECT_EQ(dlgs[0].okButton, "Load");
  EXPECT_FALSE(dlgs[0].save);
  EXPECT_EQ(dlgs[1].proposed, dir_.file("a.wav"));
  // The cancelled dialog changed nothing.
  EXPECT_EQ(InPath, dir_.file("a.wav"));
  EXPECT_EQ(ValidInFile, 1);
}

TEST_F(MainDlg, InfoAndExportWithoutAValidImportShowMessage7) {
  for (const ResourceSet* res : {&ResEnglish, &ResGerman}) {
    Start(*res);
    for (USHORT id : {IDC_INFO_BTN, IDC_EXPORT_BTN}) {
      // The buttons are disabled, so the command comes as from a keyboard shortcut.
      WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(id)), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      PmTestPump();
      EXPECT_EQ(TakeMessageTexts(),
                std::vector<std::string>{res->german ? "Noch kein Import-File gewählt!" : "No import file selected!"})
          << id;
    }
    // The Export command must stop at the message and never get as far as asking for a name.
    EXPECT_TRUE(PmTestTakeFileDlgs().empty());
    CloseMainDialog();
  }
}

// ---- Commands and the system menu ----

TEST_F(MainDlg, EscapeAndUnknownCommandsLeaveTheDialogOpen) {
  Start();
  // The default dialog procedure would answer Escape by dismissing the dialog, so the main dialog
  // has to keep the key from having that effect.
  ASSERT_TRUE(PmTestKey(hwndDlg, "Escape"));
  WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(4711), 0);
  PmTestPump();
  // A dialog can be destroyed or merely hidden, so both are checked.
  EXPECT_TRUE(WinIsWindow(hab, hwndDlg));
  EXPECT_TRUE(PmTestVisible(hwndDlg));
}

TEST_F(MainDlg, SystemMenuOpensTheProductInformation) {
  Start();
  ASSERT_TRUE(PmTestChooseSysMenu(hwndDlg, IDM_ABOUT));
  PmTestPump();
  const HWND about = PmTestFindDialog(IDD_ABOUT);
  ASSERT_NE(about, NULLHANDLE);
  // The window is not modal, which is why choosing the item returns with it still open and the
  // test has to destroy it itself.
  EXPECT_FALSE(PmTestIsModal(about));
  EXPECT_EQ(WinQueryWindow(about, QW_OWNER), hwndDlg);
  WinDestroyWindow(about);
}

// ---- Both editions ----

TEST_F(MainDlg, BothEditionsShowTheirTexts) {
  testutil::WriteFile(dir_.file("demo.wav"), StereoWav());
  const std::string shots = std::string(SCREENSHOT_DIR);
  std::filesystem::create_directories(shots);
  struct Case {
    const ResourceSet* res;
    const char* name;
    const char* info;
    const char* norm;
    const char* lowpass;
    const char* aboutItem;
    const char* importTitle;
    const char* desktopEntry;
  } cases[] = {
      {&ResEnglish, "en", "I~nfo...", "~Maximize volume", "~Low pass filter", "~Product Information",
       "Select Import File", "org.example.sample"},
      {&ResGerman, "de", "~Analyse", "~Lautst\u00e4rke normieren", "~Tiefpa\u00df", "~Produktinformation",
       "Importfile w\u00e4hlen", "org.example.sample_de"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(*c.res, {dir_.file("demo.wav")});
    // Docks and task bars find the edition's entry by the window's class.
    EXPECT_EQ(PmTestDesktopEntry(), c.desktopEntry);
    std::ifstream entry(std::string(DATA_DIR) + "/" + c.desktopEntry + ".desktop");
    ASSERT_TRUE(entry) << c.desktopEntry;
    std::string line, wmClass;
    while (std::getline(entry, line))
      if (line.rfind("StartupWMClass=", 0) == 0) wmClass = line.substr(15);
    EXPECT_EQ(PmTestWindowClass(), wmClass);
    EXPECT_EQ(PmTestText(Ctl(IDC_INFO_BTN)), c.info);
    EXPECT_EQ(PmTestText(Ctl(IDC_NORM_CHK)), c.norm);
    EXPECT_EQ(PmTestText(Ctl(IDC_LOWPASS_CHK)), c.lowpass);
    const auto items = SysMenuShown(hwndDlg);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2], c.aboutItem);
    EXPECT_EQ(PmTestText(Ctl(IDC_DESCRIPTION)), " WAVE 22050 Hz,  SterSign16Int");
    for (HWND ctl : PmTestControls(hwndDlg)) {
      std::string why;
      EXPECT_TRUE(PmTestTextFits(ctl, &why)) << WinQueryWindowUShort(ctl, QWS_ID) << ": " << why;
    }
    EXPECT_TRUE(PmTestGrab(hwndDlg, shots + "/maindlg-" + c.name + ".png"));

    PmTestAnswerFileDlg("");
    ASSERT_TRUE(PmTestClick(Ctl(IDC_IMPORT_BTN)));
    PmTestPump();
    const auto dlgs = PmTestTakeFileDlgs();
    ASSERT_EQ(dlgs.size(), 1u);
    EXPECT_EQ(dlgs[0].title, c.importTitle);
    CloseMainDialog();
  }
}

// What a user types or imports shows whole: the longest values the spin
// buttons take, and a long import name from its start (the whole path in the
// tool tip).
TEST_F(MainDlg, LongValuesAndNamesShowWhole) {
  const std::string name = "a_long_name_of_a_drum_loop_sample_take_07_gjpqy.wav";
  testutil::WriteFile(dir_.file(name), StereoWav());
  const std::string shots = std::string(SCREENSHOT_DIR);
  std::filesystem::create_directories(shots);
  for (const ResourceSet* res : {&ResEnglish, &ResGerman}) {
    SCOPED_TRACE(res->name);
    Start(*res, {dir_.file(name)});
    const HWND field = Ctl(IDC_IMPORT_NAME);
    EXPECT_EQ(PmTestText(field), name);
    EXPECT_TRUE(PmTestShowsTextStart(field));
    EXPECT_EQ(PmTestToolTip(field), dir_.file(name));
    std::string why;
    EXPECT_FALSE(PmTestTextFits(field, &why));    // too long for the field ...
    EXPECT_EQ(why.rfind("width", 0), 0u) << why;  // ... but never cut in height
    ASSERT_TRUE(PmTestClick(Ctl(IDC_FADE_CHK)));
    ASSERT_TRUE(PmTestClick(Ctl(IDC_LOWPASS_CHK)));
    const std::pair<USHORT, const char*> values[] = {
        {IDC_FADEIN_SPIN, "9999"}, {IDC_FADEOUT_SPIN, "1234"}, {IDC_LOWPASS_SPIN, "99999"}};
    for (const auto& [id, value] : values) {
      ASSERT_TRUE(PmTestType(Ctl(id), value)) << id;
      PmTestKey(hwndDlg, "Tab");
      EXPECT_EQ(PmTestShownText(Ctl(id)), value) << id;
      EXPECT_TRUE(PmTestTextFits(Ctl(id), &why)) << id << ": " << why;
    }
    EXPECT_TRUE(PmTestGrab(hwndDlg, shots + "/maindlg-" + res->name + "-long.png"));
    CloseMainDialog();
  }
}

// ---- The path rules ----

TEST(Paths, DirectoryNameAndCommandLine) {
  EXPECT_EQ(DirPart("/s/x.wav"), "/s/");
  EXPECT_EQ(DirPart("/x.wav"), "/");
  // A path without a slash gives the root, not an empty string; a failed import of such a name
  // relies on this.
  EXPECT_EQ(DirPart("x.wav"), "/");
  EXPECT_EQ(DirPart("/s/"), "/s/");
  EXPECT_EQ(NamePart("/s/x.wav"), "x.wav");
  EXPECT_EQ(NamePart("x.wav"), "x.wav");
  EXPECT_EQ(NamePart("/s/"), "");
  EXPECT_EQ(CommandLinePath("SAMPLE.WAV", "/home/u"), "/home/u/SAMPLE.WAV");
  EXPECT_EQ(CommandLinePath("SAMPLE.WAV", "/"), "/SAMPLE.WAV");
  // Only a bare name is joined to the current directory. One slash anywhere is enough to leave the
  // path as it was given, even if it is relative. Joining to "/" adds no second slash.
  EXPECT_EQ(CommandLinePath("sub/SAMPLE.WAV", "/home/u"), "sub/SAMPLE.WAV");
  EXPECT_EQ(CommandLinePath("/abs/SAMPLE.WAV", "/home/u"), "/abs/SAMPLE.WAV");
}

TEST(Paths, ProposedExportPath) {
  EXPECT_EQ(ProposedExportPath("", "/in/a.wav"), "/in/a.wav");
  EXPECT_EQ(ProposedExportPath("/out/x.aif", "/in/b.wav"), "/out/b.wav");
  EXPECT_EQ(ProposedExportPath("/out/", "/in/b.wav"), "/out/b.wav");
  // An export path without a folder counts like an empty one: the whole import path is proposed,
  // not the root that DirPart would give.
  EXPECT_EQ(ProposedExportPath("x.aif", "/in/b.wav"), "/in/b.wav");
  EXPECT_EQ(ProposedExportPath("/out/x.aif", "b.wav"), "/out/b.wav");
  const std::string longName(600, 'n');
  // A name of 600 characters has to come through uncut.
  EXPECT_EQ(ProposedExportPath("/out/x", "/in/" + longName), "/out/" + longName);
}

TEST(Paths, WithExtension) {
  // The type's extension in the case of the import's own when they match
  // without regard to case, else in lower case: on a case-sensitive file
  // system "self.WAV" is another file than "self.wav".
  struct Case {
    const char* path;
    const char* ext;
    const char* import;
    const char* want;
  } cases[] = {
      {"/s/X.TAR.Z", "WAV", "/in/X.TAR.Z", "/s/X.wav"},
      {"/s/DRUM", "WAV", "/in/DRUM", "/s/DRUM.wav"},
      {"/s/song.wav", "AIF", "/in/song.wav", "/s/song.aif"},
      {"/s/self.wav", "WAV", "/s/self.wav", "/s/self.wav"},
      {"/s/SELF.WAV", "WAV", "/s/SELF.WAV", "/s/SELF.WAV"},
      {"/s/self.Wav", "WAV", "/s/self.Wav", "/s/self.Wav"},
      {"/s/demo.aif", "AIF", "/s/demo.aif", "/s/demo.aif"},
      {"/s/SELF.aif", "WAV", "/s/SELF.WAV", "/s/SELF.WAV"},  // after an AIFF proposal: the import's spelling
      {"/s/x.tar.wav", "WAV", "/in/x.tar.wav", "/s/x.wav"},
      {"/s/x.wave", "WAV", "/in/x.wave", "/s/x.wav"},
      {"/s.WAV/DRUM", "WAV", "/s.WAV/DRUM", "/s.WAV/DRUM.wav"},  // a dot in a folder is no extension
      {"/s/x.", "WAV", "/in/x.", "/s/x.wav"},
      {"/s/.hidden", "WAV", "/in/.wav", "/s/.hidden.wav"},  // a hidden name has no extension
      {"/s/.hidden.WAV", "AIF", "/in/.hidden.WAV", "/s/.hidden.aif"},
      {"X.TAR.Z", "WAV", "X.TAR.Z", "X.wav"},
      {"/s/", "WAV", "/s/", "/s/.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithExtension(c.path, c.ext, c.import), c.want) << c.path << " " << c.import;
}

}  // namespace

}  // namespace maindlg_test
