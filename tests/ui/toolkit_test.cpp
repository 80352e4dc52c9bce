// What the toolkit itself puts on the screen: the dialog fonts it resolves,
// its own texts in the German edition, and file dialogs that stay responsive
// next to special files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testutil.h"
#include "ui/pm/pm.h"
#include "ui/pm/pm_test.h"

namespace toolkit_test {

#ifndef SCREENSHOT_DIR
#define SCREENSHOT_DIR "screenshots"
#endif

namespace {

// Every size in a dialog is measured in units of its font, so each
// presentation font must resolve to the family that setup installs.
TEST(Fonts, EveryPresentationFontResolvesToTheInstalledFamily) {
  PmTestInit(ResEnglish);
  const struct {
    const char* name;
    const char* family;
  } cases[] = {
      {nullptr, "DejaVu Sans"},
      {"8.Helvetica", "DejaVu Sans"},
      {"10.System Proportional", "DejaVu Sans"},
      {"10.System Monospaced", "DejaVu Sans Mono"},
      {"9.Roman", "DejaVu Serif"},
  };
  for (const auto& c : cases) EXPECT_EQ(PmResolvedFontFamily(c.name), c.family) << (c.name ? c.name : "dialog font");
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& x : v)
    if (x == s) return true;
  return false;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& x : v) out += "[" + x + "]";
  return out;
}

// Runs the real file dialog on `dir` with `typed` going into its name field.
PmTestFileDlgView RunFileDlg(bool save, const char* ok, const std::string& dir, const std::string& typed,
                             const std::string& png = "") {
  PmTestFileDlgView seen;
  PmTestDriveFileDlg(
      typed, [&seen](const PmTestFileDlgView& v) { seen = v; }, png);
  FILEDLG fd{};
  fd.cbSize = sizeof fd;
  fd.fl = save ? FDS_SAVEAS_DIALOG : FDS_OPEN_DIALOG;
  fd.pszTitle = "Title";
  fd.pszOKButton = ok;
  std::snprintf(fd.szFullFile, sizeof fd.szFullFile, "%s/", dir.c_str());
  WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd);
  EXPECT_NE(fd.lReturn, DID_OK);
  return seen;
}

// The texts that come from the toolkit, not from the edition's resources: the
// German edition shows them in German, and the file dialogs keep the OK
// button text the front end gives them, also on a folder.
TEST(ToolkitTexts, EachEditionShowsTheToolkitsTextsInItsLanguage) {
  testutil::TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  testutil::WriteFile(dir.file("demo.aif"), testutil::Bytes(75, 0));
  const struct {
    const ResourceSet* res;
    const char* ok;
    std::vector<std::string> yesNo;
    std::vector<std::string> labels;
    std::string allFiles;
    std::string cancel;
    std::string notFound;  // the start of the dialog's own message
    std::string boxOk;
    std::string aifType;
    std::string size;
  } cases[] = {
      {&ResEnglish,
       "Load",
       {"&Yes", "&No"},
       {"Look in:", "File &name:", "Files of type:"},
       "All Files (*)",
       "Cancel",
       "nosuch.wav\nFile not found.",
       "OK",
       "aif File",
       "75 bytes"},
      {&ResGerman,
       "Laden",
       {"&Ja", "&Nein"},
       {"Suchen in:", "Datei&name:", "Dateien des Typs:"},
       "Alle Dateien (*)",
       "Abbrechen",
       "nosuch.wav\nDie Datei konnte nicht gefunden werden.",
       "OK",
       "aif-Datei",
       "75 Bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.res->name);
    PmTestInit(*c.res);
    PmTestTakeMessageBoxes();
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "?", "Export", 0, MB_YESNO | MB_QUERY | MB_MOVEABLE);
    const auto boxes = PmTestTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].buttons, c.yesNo);

    std::filesystem::create_directories(SCREENSHOT_DIR);
    const std::string shot = std::string(SCREENSHOT_DIR) + "/" + c.res->name + "_filedlg.png";
    const PmTestFileDlgView view = RunFileDlg(false, c.ok, dir.path(), "", shot);
    for (const auto& label : c.labels)
      EXPECT_TRUE(Contains(view.labels, label)) << label << " in " << Joined(view.labels);
    EXPECT_TRUE(Contains(view.fileTypes, c.allFiles)) << Joined(view.fileTypes);
    EXPECT_TRUE(Contains(view.buttons, c.cancel)) << Joined(view.buttons);
    EXPECT_EQ(view.accept, c.ok);
    // The detail view in the edition's language, every column whole.
    EXPECT_TRUE(Contains(view.types, c.aifType)) << Joined(view.types);
    EXPECT_TRUE(Contains(view.sizes, c.size)) << Joined(view.sizes);
    EXPECT_TRUE(view.columnsFit);

    // A folder's name and Enter open the folder; the button keeps its text.
    EXPECT_EQ(RunFileDlg(false, c.ok, dir.path(), "folder\n").accept, c.ok);
    EXPECT_EQ(RunFileDlg(true, "Save", dir.path(), "folder\n").accept, "Save");

    // The dialog's own message for a name that does not exist.
    const PmTestFileDlgView missing = RunFileDlg(false, c.ok, dir.path(), "nosuch.wav\n");
    EXPECT_EQ(missing.boxText.rfind(c.notFound, 0), 0u) << missing.boxText;
    EXPECT_TRUE(Contains(missing.boxButtons, c.boxOk)) << Joined(missing.boxButtons);
  }
  PmTestInit(ResEnglish);
}

// A FIFO without a writer blocks whoever opens it, and devices read forever:
// the dialog must show them without looking inside. A watchdog turns a freeze
// into a failure instead of a hung suite.
TEST(FileDialogs, SpecialFilesNeitherFreezeNorAreRead) {
  PmTestInit(ResEnglish);
  testutil::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe.wav").c_str(), 0644), 0);
  testutil::WriteFile(dir.file("take.wav"), testutil::Bytes(64, 0));
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, std::chrono::milliseconds(testutil::kPatienceMs), [&done] { return done; })) {
      std::fprintf(stderr, "the file dialog froze on a special file\n");
      std::_Exit(1);
    }
  });
  for (const char* typed : {"pi", "pipe.wav", "/dev/full", "/dev/", "/proc/"}) {
    SCOPED_TRACE(typed);
    for (bool save : {false, true}) RunFileDlg(save, "OK", dir.path(), typed);
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
}

}  // namespace

}  // namespace toolkit_test
