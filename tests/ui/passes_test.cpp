// The analysis and export passes driven from the main dialog as a user would,
// on Qt's offscreen platform: the Info analysis, exports against sampleconv
// byte for byte, the overwrite question, the export onto its own import, cancel
// and failures, the status dialog's titles and its progress bar.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "front/fmtnames.h"
#include "base/sample.h"
#include "tests/support/testutil.h"
#include "ui/ids.h"
#include "ui/lists.h"
#include "ui/maindlg.h"
#include "ui/messages.h"
#include "ui/passes.h"
#include "ui/statdlg.h"
#include "ui/pm/pm.h"
#include "ui/pm/pm_test.h"

namespace passes_test {

#ifndef SCREENSHOT_DIR
#define SCREENSHOT_DIR "screenshots"
#endif

using testutil::Bytes;
using testutil::TempDir;

namespace {

// A 16-bit stereo WAVE of two tones with a little noise, well below full scale
// so that the volume maximisation has work to do.
Bytes Signal(int frames, uint32_t rate = 44100) {
  std::vector<int16_t> s;
  s.reserve(static_cast<size_t>(frames) * 2);
  uint32_t noise = 12345;
  for (int i = 0; i < frames; ++i) {
    noise = noise * 1103515245u + 12345u;
    const int n = static_cast<int>((noise >> 16) % 801) - 400;
    const double t = static_cast<double>(i) / rate;
    s.push_back(static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440 * t) + n));
    s.push_back(static_cast<int16_t>(6000 * std::sin(2 * M_PI * 1250 * t) - n));
  }
  return testutil::MakeWav(2, 16, rate, testutil::Pcm16LE(s));
}

// Big enough that a pass is still running when the status dialog comes up.
// 12 million frames, 48 MB.
constexpr int64_t kLongFrames = 12000000;
Bytes LongSignal() { return testutil::MakeWav(2, 16, 44100, Bytes(static_cast<size_t>(kLongFrames) * 4, 0x11)); }

HWND Ctl(USHORT id) { return WinWindowFromID(hwndDlg, id); }

std::vector<std::string> TakeMessageTexts() {
  std::vector<std::string> texts;
  for (const auto& box : PmTestTakeMessageBoxes()) texts.push_back(box.text);
  return texts;
}

// The options of one export, set in the main dialog as a user would.
struct Options {
  int16_t typ = TYP_WAVE;
  int fmt = -1;  // list code, -1 keeps the import's format
  bool norm = false;
  int fadeIn = -1, fadeOut = -1;  // -1: no fade
  const char* rate = nullptr;     // target rate text, nullptr: no conversion
  int lowpass = 0;                // cut-off, 0: no filter; -1: as the dialog sets it
};

class Passes : public ::testing::Test {
 protected:
  void Start(const ResourceSet& res = ResEnglish) {
    PmTestInit(res);
    char arg0[] = "sample";
    char* argv[] = {arg0, nullptr};
    StartMainDialog(1, argv);
    ASSERT_NE(hwndDlg, NULLHANDLE);
    PmTestPump();
    PmTestTakeRecorded();
    PmTestRecord(true);
  }

  void TearDown() override {
    PmTestRecord(false);
    if (hwndDlg != NULLHANDLE) CloseMainDialog();
    PmTestPump();
    PmTestTakeMessageBoxes();
    PmTestTakeFileDlgs();
    PmTestTakeRecorded();
  }

  void Import(const std::string& path) {
    PmTestAnswerFileDlg(path);
    ASSERT_TRUE(PmTestClick(Ctl(IDC_IMPORT_BTN)));
    PmTestPump();
    ASSERT_EQ(ValidInFile, 1) << path;
  }

  void Set(const Options& o) {
    if (o.typ != ExportTyp) {
      ASSERT_TRUE(PmTestSelect(Ctl(IDC_TYPE_LIST), o.typ));
      PmTestPump();
    }
    int row = 0;
    if (o.fmt >= 0) {
      const int rows = static_cast<int>(PmTestItems(Ctl(IDC_FORMAT_LIST)).size());
      for (int i = 0; i + 1 < rows; ++i)
        if (SpecToList(static_cast<uint16_t>(ExportList[i].Code)) == o.fmt) row = i + 1;
      ASSERT_NE(row, 0) << "format " << o.fmt << " not offered";
    }
    ASSERT_TRUE(PmTestSelect(Ctl(IDC_FORMAT_LIST), row));
    auto check = [](USHORT id, bool on) {
      if (PmTestChecked(Ctl(id)) != on) {
        ASSERT_TRUE(PmTestClick(Ctl(id)));
      }
      PmTestPump();
    };
    check(IDC_NORM_CHK, o.norm);
    check(IDC_FADE_CHK, o.fadeIn >= 0);
    if (o.fadeIn >= 0) {
      ASSERT_TRUE(PmTestType(Ctl(IDC_FADEIN_SPIN), std::to_string(o.fadeIn).c_str()));
      ASSERT_TRUE(PmTestType(Ctl(IDC_FADEOUT_SPIN), std::to_string(o.fadeOut).c_str()));
    }
    check(IDC_FREQ_CHK, o.rate != nullptr);
    if (o.rate) {
      ASSERT_TRUE(PmTestType(Ctl(IDC_FREQ_COMBO), o.rate));
    }
    if (o.lowpass >= 0) check(IDC_LOWPASS_CHK, o.lowpass > 0);
    if (o.lowpass > 0 && !o.rate) {
      ASSERT_TRUE(PmTestType(Ctl(IDC_LOWPASS_SPIN), std::to_string(o.lowpass).c_str()));
    }
    PmTestPump();
  }

  // Export button and file dialog; the passes run inside the click.
  void ExportTo(const std::string& path) {
    PmTestAnswerFileDlg(path);
    ASSERT_TRUE(PmTestClick(Ctl(IDC_EXPORT_BTN)));
    PmTestPump();
    Absorb();
  }

  void Absorb() {
    for (const auto& m : PmTestTakeRecorded()) rec_.push_back(m);
  }
  // Outcome messages the main dialog received since the last call, as
  // {message, mode}.
  std::vector<std::pair<ULONG, int>> Outcomes() {
    Absorb();
    std::vector<std::pair<ULONG, int>> out;
    for (; outcomesSeen_ < rec_.size(); ++outcomesSeen_) {
      const PmTestMsg& m = rec_[outcomesSeen_];
      if (m.hwnd == hwndDlg &&
          (m.msg == UM_PASSDONE || m.msg == UM_PASSFAILED || m.msg == UM_CANCELLED || m.msg == UM_NOTHREAD))
        out.emplace_back(m.msg, SHORT1FROMMP(m.mp1));
    }
    return out;
  }
  // Status dialogs that came up since the last call.
  int StatusDialogs() {
    Absorb();
    int n = 0;
    for (; dialogsSeen_ < rec_.size(); ++dialogsSeen_)
      if (rec_[dialogsSeen_].msg == WM_INITDLG && rec_[dialogsSeen_].mp2 == MPFROMP(&ModPar)) ++n;
    return n;
  }

  TempDir dir_;
  std::vector<PmTestMsg> rec_;
  size_t outcomesSeen_ = 0;
  size_t dialogsSeen_ = 0;
};

// sampleconv convert with the same options.
Bytes Sampleconv(const std::string& in, const std::string& out, const Options& o) {
  std::string cmd = std::string(SAMPLECONV_PATH) + " convert -y -q -t " + std::to_string(o.typ);
  if (o.fmt >= 0) cmd += " -f " + std::to_string(o.fmt);
  if (o.norm) cmd += " -n";
  if (o.fadeIn >= 0) cmd += " --fade " + std::to_string(o.fadeIn) + ":" + std::to_string(o.fadeOut);
  if (o.rate) cmd += " -r " + std::string(o.rate);
  // With a conversion the cut-off is derived; any value asks for the filter,
  // and -r alone comes with it, as the check box does.
  if (o.lowpass > 0) cmd += " --lowpass " + std::to_string(o.lowpass);
  if (o.rate && o.lowpass == 0) cmd += " --no-lowpass";
  cmd.append(" ").append(testutil::Quote(in)).append(" ").append(testutil::Quote(out));
  EXPECT_EQ(testutil::Run(cmd), 0) << cmd;
  return testutil::ReadFile(out);
}

// ---- Export against sampleconv ----

TEST_F(Passes, ExportsTheSameBytesAsSampleconv) {
  struct Case {
    const char* name;
    Options o;
    int dialogs;       // status dialogs: an analysis when one is needed, the export
    int32_t rate = 0;  // the export rate, where it is checked
  } cases[] = {
      {"plain copy", {}, 1},
      {"all four to AIFF 8-bit mono", {TYP_AIFF, 12, true, 100, 250, "22050", 5512}, 2},
      {"volume and low pass to SND mu-law", {TYP_SND, 33, true, -1, -1, nullptr, 3000}, 2},
      {"fade and up-sampling with the filter after it", {TYP_WAVE, 5, false, 40, 0, " 48000", 5512}, 2},
      {"a rate below a thousandth", {TYP_AVR, -1, true, -1, -1, "20", 0}, 2, 44},
      {"Deltapack DVSM with volume", {TYP_DVSM, 34, true, -1, -1, nullptr, 0}, 2},
      {"Deltapack FORTUNE, filter before the conversion", {TYP_FORTUNE, 35, false, -1, -1, "11025", 100}, 1},
      // Convert frequency checked and the low-pass left as it comes with it:
      // sampleconv -r alone.
      {"Convert frequency down, its default low-pass", {TYP_WAVE, -1, false, -1, -1, "22050", -1}, 1, 22050},
      {"Convert frequency up, its default low-pass", {TYP_AIFF, 15, true, -1, -1, "48000", -1}, 2, 48000},
  };
  testutil::WriteFile(dir_.file("in.wav"), Signal(100000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Import(dir_.file("in.wav"));
    Set(c.o);
    if (c.o.lowpass < 0) {
      EXPECT_TRUE(PmTestChecked(Ctl(IDC_LOWPASS_CHK))) << "checked with Convert frequency";
    }
    const std::string ours = dir_.file("ours.out");
    std::filesystem::remove(ours);
    ExportTo(ours);
    // DVSM holds none of these rates: its warning, answered OK.
    EXPECT_EQ(TakeMessageTexts().size(), c.o.typ == TYP_DVSM ? 1u : 0u);
    EXPECT_EQ(StatusDialogs(), c.dialogs);
    if (c.rate) {
      EXPECT_EQ(ExportSmp.Freq, c.rate);
    }
    const Bytes got = testutil::ReadFile(ours);
    const Bytes want = Sampleconv(dir_.file("in.wav"), dir_.file("theirs.out"), c.o);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    CloseMainDialog();
  }
}

// An export whose header cannot hold its rate plays at another pitch: the
// dialog says so first, with sampleconv's figure, and Cancel goes back
// before any pass, leaving nothing written. A rate the header holds asks
// nothing.
TEST_F(Passes, AnExportThatChangesTheRateWarnsFirst) {
  testutil::WriteFile(dir_.file("in.wav"), Signal(20000));
  const struct {
    const ResourceSet* res;
    const char* warning;
  } editions[] = {
      {&ResEnglish, "DVSM holds eight rates only.\nThe 44100 Hz sound is stamped 49170 Hz and plays 11.5% fast!"},
      {&ResGerman,
       "DVSM kennt nur acht Frequenzen.\nDer Klang mit 44100 Hz wird als 49170 Hz gespeichert und spielt 11.5% zu "
       "schnell!"},
  };
  for (const auto& e : editions) {
    SCOPED_TRACE(e.res->name);
    Start(*e.res);
    Import(dir_.file("in.wav"));
    Set({TYP_DVSM, -1, false, -1, -1, nullptr, 0});
    const std::string ours = dir_.file("ours.dvs");
    std::filesystem::remove(ours);
    PmTestAnswerMessageBox(MBID_CANCEL);
    ExportTo(ours);
    auto boxes = PmTestTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, e.warning);
    EXPECT_EQ(boxes[0].buttons.size(), 2u);
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_WARNING);
    EXPECT_EQ(StatusDialogs(), 0);
    EXPECT_FALSE(std::filesystem::exists(ours));

    PmTestAnswerMessageBox(MBID_OK);
    ExportTo(ours);
    EXPECT_EQ(PmTestTakeMessageBoxes().size(), 1u);
    EXPECT_EQ(StatusDialogs(), 1);
    EXPECT_TRUE(testutil::ReadFile(ours) == Sampleconv(dir_.file("in.wav"), dir_.file("theirs.dvs"), {TYP_DVSM}));

    // 49170 Hz is one of DVSM's own.
    std::filesystem::remove(ours);
    Set({TYP_DVSM, -1, false, -1, -1, "49170", 0});
    ExportTo(ours);
    EXPECT_TRUE(PmTestTakeMessageBoxes().empty());
    EXPECT_TRUE(std::filesystem::exists(ours));
    EXPECT_EQ(StatusDialogs(), 1);
    CloseMainDialog();
  }
}

TEST_F(Passes, AnAnalysisIsReusedUntilItsOptionsChange) {
  testutil::WriteFile(dir_.file("in.wav"), Signal(50000));
  Start();
  Import(dir_.file("in.wav"));
  Options o;
  o.norm = true;
  o.fadeIn = 100;
  o.fadeOut = 100;
  Set(o);
  ExportTo(dir_.file("a.wav"));
  EXPECT_EQ(StatusDialogs(), 2);
  EXPECT_EQ(LastModPar.Norm, 1);
  EXPECT_EQ(LastModPar.FadeIn, 100);

  // The overwrite question answered No: the options are kept all the same.
  PmTestAnswerMessageBox(MBID_NO);
  ExportTo(dir_.file("a.wav"));
  EXPECT_EQ(StatusDialogs(), 0);
  PmTestAnswerMessageBox(MBID_YES);
  ExportTo(dir_.file("a.wav"));
  EXPECT_EQ(StatusDialogs(), 1);

  o.fadeIn = 120;  // a new fade length needs a new peak
  Set(o);
  PmTestAnswerMessageBox(MBID_YES);
  ExportTo(dir_.file("a.wav"));
  EXPECT_EQ(StatusDialogs(), 2);

  // Without volume maximisation the counted length is enough for the fade.
  o.norm = false;
  Set(o);
  PmTestAnswerMessageBox(MBID_YES);
  ExportTo(dir_.file("a.wav"));
  EXPECT_EQ(StatusDialogs(), 1);
  EXPECT_EQ(TakeMessageTexts(), std::vector<std::string>(4, "File already exists!\nOverwrite it?"));
  EXPECT_TRUE(testutil::ReadFile(dir_.file("a.wav")) == Sampleconv(dir_.file("in.wav"), dir_.file("b.wav"), o));
}

// An analysis cut short measured only part of the sound: nothing of it may
// stand in for a measurement later. Here the peak run before a fade export
// is cancelled after its first (quiet) block; the next export with volume
// maximisation alone must analyse again, not scale by the quiet part's peak.
int g_progressCalls = 0;
int16_t CancelAfterFirstPeakBlock(void* /*ctx*/, int32_t count) {
  static bool peakRun = false;
  if (g_progressCalls++ == 0) peakRun = false;
  if (count == -1) {
    peakRun = true;
    return 0;
  }
  return peakRun ? 1 : 0;
}

TEST_F(Passes, ACancelledAnalysisLeavesNoMeasurementBehind) {
  std::vector<int16_t> s;
  for (int i = 0; i < 120000; ++i) {
    const int16_t v = static_cast<int16_t>((i < 60000 ? 1000 : 30000) * std::sin(i * 0.05));
    s.push_back(v);
    s.push_back(v);
  }
  testutil::WriteFile(dir_.file("in.wav"), testutil::MakeWav(2, 16, 44100, testutil::Pcm16LE(s)));
  Start();
  Import(dir_.file("in.wav"));
  Options o;
  o.norm = true;
  Set(o);
  ExportTo(dir_.file("a.wav"));
  EXPECT_EQ(StatusDialogs(), 2);
  const Bytes want = Sampleconv(dir_.file("in.wav"), dir_.file("b.wav"), o);
  ASSERT_TRUE(testutil::ReadFile(dir_.file("a.wav")) == want);

  // The analysis for a faded export, cancelled as the status dialog does.
  ModParams fade = ModPar;
  fade.Mode = MODE_EXPORT_SCAN;
  fade.Fade = 1;
  fade.FadeIn = fade.FadeOut = 100;
  g_progressCalls = 0;
  ASSERT_EQ(Scan(InPath.c_str(), &InFileSpec, &fade, CancelAfterFirstPeakBlock), RC_SCAN_CANCELLED);
  CleanUp(&InFileSpec, RC_SCAN_CANCELLED);
  PassEnded(hwndDlg, UM_CANCELLED, MODE_EXPORT_SCAN, 0);

  PmTestAnswerMessageBox(MBID_YES);
  ExportTo(dir_.file("a.wav"));
  EXPECT_EQ(StatusDialogs(), 2);  // analysed again, then exported
  EXPECT_TRUE(testutil::ReadFile(dir_.file("a.wav")) == want);
}

// ---- The Info button ----

TEST_F(Passes, InfoAnalysesOnceThenShowsTheInformation) {
  testutil::WriteFile(dir_.file("in.wav"), Signal(30000));
  Start();
  Import(dir_.file("in.wav"));
  std::string title;
  PmTestOnDialog(IDD_STATUS, [&](HWND dlg) { title = PmTestText(dlg); });
  std::string length;
  PmTestOnDialog(IDD_INFO, [&](HWND dlg) {
    length = PmTestText(WinWindowFromID(dlg, IDC_INFO_DURATION));
    PmTestClick(WinWindowFromID(dlg, IDC_INFO_OK));
  });
  ASSERT_TRUE(PmTestClick(Ctl(IDC_INFO_BTN)));
  PmTestPump();
  EXPECT_EQ(title, "Analyzing sound data...");
  EXPECT_EQ(InFileSpec.Frames, 30000);
  EXPECT_GT(InFileSpec.Max, 8000);
  EXPECT_LT(InFileSpec.Min, -8000);
  EXPECT_FALSE(length.empty());
  EXPECT_EQ(StatusDialogs(), 1);
  EXPECT_EQ(Outcomes(), (std::vector<std::pair<ULONG, int>>{{UM_PASSDONE, 2}}));

  // Counted once: the information comes straight away.
  bool shown = false;
  PmTestOnDialog(IDD_INFO, [&](HWND dlg) {
    shown = true;
    PmTestClick(WinWindowFromID(dlg, IDC_INFO_OK));
  });
  ASSERT_TRUE(PmTestClick(Ctl(IDC_INFO_BTN)));
  PmTestPump();
  EXPECT_TRUE(shown);
  EXPECT_EQ(StatusDialogs(), 0);
  EXPECT_TRUE(TakeMessageTexts().empty());
}

// A 24-bit import: the information names its own encoding and size, and
// the kept format exports 16-bit samples, the sample rounded.
TEST_F(Passes, AWideImportIsShownAsItsOwnAndExportedAsSixteenBits) {
  // 0x123480 rounds up to 0x1235; -0x123480 (halfway) to -0x1234.
  Bytes data;
  for (int i = 0; i < 1000; ++i)
    for (int32_t v : {0x123480, -0x123480}) {
      const uint32_t u = static_cast<uint32_t>(v);
      data.insert(data.end(), {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16)});
    }
  testutil::WriteFile(dir_.file("in24.wav"), testutil::MakeWav(2, 24, 44100, data));
  Start();
  Import(dir_.file("in24.wav"));
  std::string format, length;
  PmTestOnDialog(IDD_INFO, [&](HWND dlg) {
    format = PmTestText(WinWindowFromID(dlg, IDC_INFO_FORMAT));
    length = PmTestText(WinWindowFromID(dlg, IDC_INFO_LENGTH));
    PmTestClick(WinWindowFromID(dlg, IDC_INFO_OK));
  });
  ASSERT_TRUE(PmTestClick(Ctl(IDC_INFO_BTN)));
  PmTestPump();
  EXPECT_EQ(format, "  Stereo-Signed-24 Bit-Intel, as 16 Bit");
  EXPECT_EQ(length, "  5 KB");  // 6000 bytes of the file's own
  Set({});
  ExportTo(dir_.file("out.wav"));
  const Bytes out = testutil::ReadFile(dir_.file("out.wav"));
  ASSERT_EQ(out.size(), 44u + 4000u);
  EXPECT_EQ(out[34], 16);  // bits per sample
  EXPECT_EQ(testutil::Samples16LE(Bytes(out.begin() + 44, out.begin() + 48)), (std::vector<int16_t>{0x1235, -0x1234}));
  EXPECT_TRUE(TakeMessageTexts().empty());
}

// ---- The status dialog ----

TEST_F(Passes, TheStatusDialogHasItsEditionsTitlesAndItsBarReachesTheEnd) {
  // A frame count that is a multiple of 100: the bar's scale is exact.
  testutil::WriteFile(dir_.file("in.wav"), LongSignal());
  const std::string shots = SCREENSHOT_DIR;
  std::filesystem::create_directories(shots);
  struct Case {
    const ResourceSet* res;
    const char* name;
    std::vector<std::string> titles;
    const char* cancel;
  } cases[] = {
      {&ResEnglish, "en", {"Converting sound data...", "Exporting sound data..."}, "~Cancel"},
      {&ResGerman, "de", {"Verarbeite Sounddaten...", "Exportiere Sounddaten..."}, "~Abbruch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(*c.res);
    Import(dir_.file("in.wav"));
    Options o;
    o.fadeIn = 10;
    o.fadeOut = 10;
    Set(o);
    std::vector<std::string> titles;
    std::vector<int> last;
    bool grabbed = false;
    for (int pass = 0; pass < 2; ++pass)
      PmTestOnDialog(IDD_STATUS, [&](HWND dlg) {
        titles.push_back(PmTestText(dlg));
        // The title is the only place that names the pass: whole beside a
        // window manager's icon and buttons.
        EXPECT_GE(PmTestTitleSpare(dlg), 0) << titles.back();
        EXPECT_EQ(PmTestText(WinWindowFromID(dlg, IDC_STAT_CANCEL)), c.cancel);
        EXPECT_TRUE(PmTestIsModal(dlg));
        EXPECT_EQ(WinQueryWindow(dlg, QW_OWNER), hwndDlg);
        const HWND bar = WinWindowFromID(dlg, IDC_STAT_BAR);
        int pos = 0;
        PmTestWaitFor(
            [&] {
              pos = std::max(pos, PmTestSliderPos(bar));
              if (!grabbed && pos >= 20) grabbed = PmTestGrab(dlg, shots + "/statdlg-" + c.name + ".png");
              return !PmTestVisible(dlg);
            },
            60000);
        last.push_back(pos);
      });
    std::filesystem::remove(dir_.file("out.wav"));
    ExportTo(dir_.file("out.wav"));
    EXPECT_EQ(titles, c.titles);
    // The bar's last increment (its 100 run from 0 to 99): full.
    EXPECT_EQ(last, (std::vector<int>{99, 99}));
    EXPECT_TRUE(grabbed);
    EXPECT_TRUE(TakeMessageTexts().empty());
    CloseMainDialog();
  }
}

// ---- The overwrite question ----

TEST_F(Passes, AnExistingExportIsOverwrittenOnlyAfterYes) {
  testutil::WriteFile(dir_.file("in.wav"), Signal(20000));
  const Bytes old = {'o', 'l', 'd'};
  struct Case {
    const ResourceSet* res;
    ULONG answer;
    const char* text;
  } cases[] = {
      {&ResEnglish, MBID_NO, "File already exists!\nOverwrite it?"},
      {&ResEnglish, MBID_YES, "File already exists!\nOverwrite it?"},
      {&ResGerman, MBID_NO, "Datei exisitiert bereits!\n\u00dcberschreiben?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    testutil::WriteFile(dir_.file("out.wav"), old);
    Start(*c.res);
    Import(dir_.file("in.wav"));
    PmTestAnswerMessageBox(c.answer);
    ExportTo(dir_.file("out.wav"));
    const auto boxes = PmTestTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].title, "Export");
    EXPECT_EQ(boxes[0].style & 0xF, MB_YESNO);
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ICONQUESTION);
    EXPECT_TRUE(boxes[0].moveable);
    EXPECT_EQ(boxes[0].owner, hwndDlg);
    if (c.answer == MBID_YES) {
      EXPECT_EQ(StatusDialogs(), 1);
      EXPECT_TRUE(testutil::ReadFile(dir_.file("out.wav")) ==
                  Sampleconv(dir_.file("in.wav"), dir_.file("want.wav"), {}));
    } else {
      EXPECT_EQ(StatusDialogs(), 0);
      EXPECT_TRUE(testutil::ReadFile(dir_.file("out.wav")) == old);
    }
    CloseMainDialog();
  }
}

// ---- The export onto its own import ----

TEST_F(Passes, AnExportOntoItsImportGoesThroughTheTemporaryFile) {
  const Bytes original = Signal(40000);
  Options o;
  o.fmt = 8;  // 8-bit mono unsigned
  o.norm = true;
  struct Case {
    const char* name;
    const char* outName;  // the export path as chosen, relative to the folder
  } cases[] = {
      {"the same name", "a.wav"},
      {"another name of the same file", "./a.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::WriteFile(dir_.file("a.wav"), original);
    testutil::WriteFile(dir_.file("$SNR.001"), Bytes{'t', 'a', 'k', 'e', 'n'});
    const Bytes want = Sampleconv(dir_.file("a.wav"), dir_.file("want.wav"), o);
    Start();
    Import(dir_.file("a.wav"));
    Set(o);
    std::string during;
    size_t namesDuring = 0;
    PmTestOnDialog(IDD_STATUS, [](HWND) {});  // the analysis
    PmTestOnDialog(IDD_STATUS, [&](HWND) {
      during = OutPath;
      namesDuring = static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_.path()), {}));
    });
    PmTestAnswerMessageBox(MBID_YES);
    ExportTo(dir_.file(c.outName));
    EXPECT_EQ(TakeMessageTexts(), std::vector<std::string>{"File already exists!\nOverwrite it?"});
    // The export has no name while it is written; "$SNR.002" is the name it
    // has for the moment of its rename.
    EXPECT_EQ(during, dir_.file(c.outName));
    EXPECT_EQ(namesDuring, 3u);  // a.wav, $SNR.001, want.wav
    EXPECT_TRUE(testutil::ReadFile(dir_.file("a.wav")) == want);
    EXPECT_FALSE(testutil::FileExists(dir_.file("$SNR.002")));
    EXPECT_TRUE(testutil::ReadFile(dir_.file("$SNR.001")) == (Bytes{'t', 'a', 'k', 'e', 'n'}));
    // Identified anew under its own name.
    EXPECT_EQ(InPath, dir_.file("a.wav"));
    EXPECT_EQ(ValidInFile, 1);
    EXPECT_EQ(PmTestText(Ctl(IDC_DESCRIPTION)), " WAVE 44100 Hz,  Mono8");
    EXPECT_TRUE(TempPath.empty());
    EXPECT_EQ(LastModPar.Norm, 0);
    EXPECT_TRUE(PmTestEnabled(Ctl(IDC_EXPORT_BTN)));
    CloseMainDialog();
  }
}

// Writes beyond `bytes` fail (EFBIG) while it lives, for root too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit old_{};
};

TEST_F(Passes, AFailedOrCancelledExportOntoItsImportLeavesItAlone) {
  const Bytes original = LongSignal();
  testutil::WriteFile(dir_.file("a.wav"), original);
  struct Case {
    const char* name;
    bool cancel;
    std::vector<std::string> messages;
  } cases[] = {
      {"cancelled", true, {"File already exists!\nOverwrite it?"}},
      {"failed", false, {"File already exists!\nOverwrite it?", "Unable to finish export file!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Import(dir_.file("a.wav"));
    if (c.cancel) PmTestOnDialog(IDD_STATUS, [](HWND dlg) { PmTestClick(WinWindowFromID(dlg, IDC_STAT_CANCEL)); });
    PmTestAnswerMessageBox(MBID_YES);
    {
      FileSizeLimit limit(c.cancel ? RLIM_INFINITY : 1 << 20);
      ExportTo(dir_.file("a.wav"));
    }
    EXPECT_EQ(TakeMessageTexts(), c.messages);
    EXPECT_EQ(Outcomes().back(), (std::pair<ULONG, int>{c.cancel ? UM_CANCELLED : UM_PASSFAILED, 1}));
    EXPECT_TRUE(testutil::ReadFile(dir_.file("a.wav")) == original);
    EXPECT_FALSE(testutil::FileExists(dir_.file("$SNR.001")));
    // The next export proposes the import's name again.
    EXPECT_EQ(OutPath, dir_.file("a.wav"));
    EXPECT_TRUE(TempPath.empty());
    EXPECT_EQ(ValidInFile, 1);
    CloseMainDialog();
  }
}

TEST_F(Passes, AReplacementThatCannotBeRenamedIsReportedAndKept) {
  testutil::WriteFile(dir_.file("a.wav"), LongSignal());
  Start();
  Import(dir_.file("a.wav"));
  // While the pass reads it, the import's name goes to a folder, which no file
  // can be renamed over.
  PmTestOnDialog(IDD_STATUS, [&](HWND dlg) {
    // Once the bar moves, the pass holds the import open.
    const HWND bar = WinWindowFromID(dlg, IDC_STAT_BAR);
    PmTestWaitFor([&] { return PmTestSliderPos(bar) >= 1 || !PmTestVisible(dlg); }, 60000);
    std::filesystem::rename(dir_.file("a.wav"), dir_.file("moved.wav"));
    std::filesystem::create_directory(dir_.file("a.wav"));
    testutil::WriteFile(dir_.file("a.wav/inside"), Bytes{1});
  });
  PmTestAnswerMessageBox(MBID_YES);
  ExportTo(dir_.file("a.wav"));
  EXPECT_EQ(TakeMessageTexts(),
            (std::vector<std::string>{"File already exists!\nOverwrite it?", "Unable to finish export file!",
                                      "Unable to open import file!"}));
  // The complete export stays beside it.
  EXPECT_TRUE(testutil::ReadFile(dir_.file("$SNR.001")) ==
              Sampleconv(dir_.file("moved.wav"), dir_.file("want.wav"), {}));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("a.wav")));
  EXPECT_TRUE(TempPath.empty());
}

// ---- Cancel ----

TEST_F(Passes, CancelDuringAnExportLeavesNoFile) {
  testutil::WriteFile(dir_.file("in.wav"), LongSignal());
  struct Case {
    const char* how;
  } cases[] = {{"button"}, {"Escape"}, {"Enter"}, {"close"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Start();
    Import(dir_.file("in.wav"));
    const std::string how = c.how;
    bool running = false;
    PmTestOnDialog(IDD_STATUS, [&](HWND dlg) {
      running = WinIsWindow(hab, dlg) && PmTestVisible(dlg);
      if (how == "button")
        PmTestClick(WinWindowFromID(dlg, IDC_STAT_CANCEL));
      else if (how == "close")
        WinSendMsg(dlg, WM_SYSCOMMAND, MPFROM2SHORT(SC_CLOSE, CMDSRC_OTHER), 0);  // the window's close
      else
        PmTestKey(dlg, how.c_str());  // Escape's cancel and the default button
    });
    ExportTo(dir_.file("out.wav"));
    EXPECT_TRUE(running);
    EXPECT_EQ(Outcomes(), (std::vector<std::pair<ULONG, int>>{{UM_PASSDONE, 3}, {UM_CANCELLED, 1}}));
    EXPECT_FALSE(testutil::FileExists(dir_.file("out.wav")));
    EXPECT_TRUE(TakeMessageTexts().empty());
    EXPECT_EQ(PmTestFindDialog(IDD_STATUS), NULLHANDLE);
    CloseMainDialog();
  }
}

TEST_F(Passes, CancelDuringTheInfoAnalysisForgetsTheCount) {
  // A sparse import of 1.6 GB: the analysis cannot end before the Cancel
  // arrives, however fast the machine reads.
  constexpr int64_t kSparseFrames = 400000000;
  {
    Bytes head = testutil::MakeWav(2, 16, 44100, {});
    const uint32_t len = static_cast<uint32_t>(kSparseFrames * 4);
    for (int i = 0; i < 4; ++i) head[40 + i] = static_cast<uint8_t>(len >> (8 * i));
    testutil::WriteFile(dir_.file("in.wav"), head);
    ASSERT_EQ(truncate(dir_.file("in.wav").c_str(), 44 + kSparseFrames * 4), 0);
  }
  Start();
  Import(dir_.file("in.wav"));
  bool counting = false;
  PmTestOnDialog(IDD_STATUS, [&](HWND dlg) {
    // Once the bar moves, the first block has been counted.
    const HWND bar = WinWindowFromID(dlg, IDC_STAT_BAR);
    counting =
        PmTestWaitFor([&] { return PmTestSliderPos(bar) >= 1 || !PmTestVisible(dlg); }, 60000) && PmTestVisible(dlg);
    PmTestClick(WinWindowFromID(dlg, IDC_STAT_CANCEL));
  });
  bool info = false;
  PmTestOnDialog(IDD_INFO, [&](HWND dlg) {
    info = true;
    PmTestClick(WinWindowFromID(dlg, IDC_INFO_OK));
  });
  ASSERT_TRUE(PmTestClick(Ctl(IDC_INFO_BTN)));
  PmTestPump();
  EXPECT_TRUE(counting);
  EXPECT_EQ(InFileSpec.Frames, 0);
  EXPECT_FALSE(info);
  EXPECT_EQ(Outcomes(), (std::vector<std::pair<ULONG, int>>{{UM_CANCELLED, 2}}));
  EXPECT_TRUE(TakeMessageTexts().empty());

  // The next Info counts anew and shows the information (its handler above).
  ASSERT_TRUE(PmTestClick(Ctl(IDC_INFO_BTN)));
  PmTestPump();
  EXPECT_TRUE(info);
  EXPECT_EQ(InFileSpec.Frames, kSparseFrames);
}

// ---- Failures ----

TEST_F(Passes, AFailedPassShowsItsMessageAndLeavesNoPartialFile) {
  testutil::WriteFile(dir_.file("in.wav"), Signal(30000));
  ASSERT_EQ(symlink("/dev/full", dir_.file("full").c_str()), 0);
  const Bytes kept = {'k', 'e', 'p', 't'};
  struct Case {
    const char* name;
    std::string out;
    bool removeImport;
    const char* message;
  } cases[] = {
      {"folder missing", dir_.file("no/such/folder/out.wav"), false, "Unable to open export file!!"},
      {"folder is a file", dir_.file("in.wav") + "/out.wav", false, "Unable to open export file!!"},
      {"a link to a device", dir_.file("full"), false, "Unable to open export file!!"},
      {"import gone", dir_.file("kept.wav"), true, "Unable to open import file!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::WriteFile(dir_.file("kept.wav"), kept);
    Start();
    Import(dir_.file("in.wav"));
    if (c.removeImport) std::filesystem::rename(dir_.file("in.wav"), dir_.file("in.away"));
    PmTestAnswerMessageBox(MBID_YES);  // the existing export file, where there is one
    ExportTo(c.out);
    if (c.removeImport) std::filesystem::rename(dir_.file("in.away"), dir_.file("in.wav"));
    auto texts = TakeMessageTexts();
    if (!texts.empty() && texts[0] == "File already exists!\nOverwrite it?") texts.erase(texts.begin());
    EXPECT_EQ(texts, std::vector<std::string>{c.message});
    EXPECT_EQ(Outcomes().back().first, UM_PASSFAILED);
    EXPECT_EQ(OutPath, c.out);
    // An export that has no place fails before any pass; without a count and
    // without the file, the bar is scaled for 100000 frames.
    EXPECT_EQ(StatusDialogs(), c.removeImport ? 1 : 0);
    if (c.removeImport) {
      EXPECT_EQ(BarSizeFac, 4000);
    }
    CloseMainDialog();
  }
  // The device behind the link is never removed, nor is a file the pass never
  // opened; nothing else was left behind.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("full")));
  EXPECT_TRUE(testutil::ReadFile(dir_.file("kept.wav")) == kept);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"full", "in.wav", "kept.wav"}));
}

TEST_F(Passes, ATargetRateThatReadsAsZeroStartsNothing) {
  testutil::WriteFile(dir_.file("in.wav"), Signal(1000));
  for (const char* rate : {"0", "  abc", "-22050"}) {
    SCOPED_TRACE(rate);
    Start();
    Import(dir_.file("in.wav"));
    Options o;
    o.rate = rate;
    Set(o);
    ExportTo(dir_.file("out.wav"));
    EXPECT_EQ(TakeMessageTexts(), std::vector<std::string>{"Wrong frequency!"});
    EXPECT_EQ(StatusDialogs(), 0);
    EXPECT_FALSE(testutil::FileExists(dir_.file("out.wav")));
    CloseMainDialog();
  }
}

// A rate the export header cannot hold is refused like the rate conversion's
// limits: the message of the edition, no question, no pass, and an existing
// file of that name left as it was.
TEST_F(Passes, ARateTheExportHeaderCannotHoldStartsNothing) {
  testutil::WriteFile(dir_.file("in.wav"), Signal(1000));
  const Bytes old = {'o', 'l', 'd'};
  testutil::WriteFile(dir_.file("out.hsn"), old);
  for (bool norm : {false, true}) {
    SCOPED_TRACE(norm);
    Start();
    Import(dir_.file("in.wav"));
    Options o;
    o.typ = TYP_HSN;
    o.norm = norm;
    o.rate = "1000000";
    Set(o);
    ExportTo(dir_.file("out.hsn"));
    EXPECT_EQ(TakeMessageTexts(), std::vector<std::string>{"Wrong frequency!"});
    EXPECT_EQ(StatusDialogs(), 0);
    EXPECT_TRUE(testutil::ReadFile(dir_.file("out.hsn")) == old);
    CloseMainDialog();
  }
}

}  // namespace

}  // namespace passes_test
