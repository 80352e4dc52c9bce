// The layer's test interface.
#include "ui/pm/pm_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QTreeView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <thread>

#include "ui/pm/internal.h"

using namespace pm;

namespace {
// Drives the layer's windows from a test the way a user would: it finds the Qt widget behind an
// HWND, sends it mouse, key and drop events, and reads back what the widget shows. PmTestInit has
// to run first, since it installs the hooks that connect message boxes, file dialogs, new dialogs
// and recorded messages to the lists below. Answers and dialog actions are queued before the call
// that brings up the box, and are used in the order they were queued. What was shown is logged and
// fetched afterwards with the Take functions, which leave their list empty.
std::deque<ULONG> g_msgBoxAnswers;
std::vector<PmTestMsgBox> g_msgBoxes;
std::deque<std::string> g_fileAnswers;
std::vector<PmTestFileDlg> g_fileDlgs;
// Actions by dialog id, each used up by one dialog coming up. A dialog whose id has no action left
// is not touched.
std::map<ULONG, std::deque<std::function<void(HWND)>>> g_dialogActions;
bool g_recording = false;
std::vector<PmTestMsg> g_recorded;
// The thread that called PmTestInit; a recorded message is marked by whether it arrived on this
// thread.
std::thread::id g_main;

// Null both for a handle that Find does not know and for a window that has no widget, so callers
// have one pointer to test.
QWidget* W(HWND h) {
  Win* w = Find(h);
  return w ? w->widget.data() : nullptr;
}

// Keys go to whatever has the focus in the handle's top-level window, even if the handle names
// another control in it. With no focus widget, the window itself gets them.
QWidget* FocusTarget(HWND h) {
  QWidget* w = W(h);
  if (!w) return nullptr;
  QWidget* top = w->window();
  QWidget* f = top->focusWidget();
  return f ? f : top;
}
}  // namespace

void PmTestInit(const ResourceSet& res) {
  // Qt reads the platform name when its application object is built, so this comes ahead of the
  // other steps. A value already in the environment is kept, which lets a run choose a real
  // display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  PmUseResources(res);
  WinInitialize(0);
  g_main = std::this_thread::get_id();
  TestHooks& h = Hooks();
  h.active = true;
  h.record = [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (g_recording) g_recorded.push_back({hwnd, msg, mp1, mp2, std::this_thread::get_id() == g_main});
  };
  // The box is logged before an answer is looked up, so a box nobody prepared for still shows in
  // the list. With two answers queued, the first two boxes take them in turn and a third gets
  // MBID_ERROR.
  h.msgBox = [](const std::string& text, const std::string& title, ULONG style, HWND owner,
                const std::vector<std::string>& buttons) {
    g_msgBoxes.push_back({text, title, buttons, style, owner, (style & MB_MOVEABLE) != 0, Hooks().msgDetail});
    if (g_msgBoxAnswers.empty()) return MBID_ERROR;  // the first button
    const ULONG a = g_msgBoxAnswers.front();
    g_msgBoxAnswers.pop_front();
    return a;
  };
  // The log entry has to be made first: szFullFile still holds the program's proposed name here
  // and is overwritten by the answer below.
  h.fileDlg = [](FILEDLG* fd) {
    g_fileDlgs.push_back({fd->pszTitle ? fd->pszTitle : "", fd->pszOKButton ? fd->pszOKButton : "", fd->szFullFile,
                          (fd->fl & FDS_SAVEAS_DIALOG) != 0});
    std::string answer;
    if (!g_fileAnswers.empty()) {
      answer = g_fileAnswers.front();
      g_fileAnswers.pop_front();
    }
    // Cancel stands for three cases: nothing queued, an empty path queued, and a path that does
    // not fit. The copy includes the terminating zero, so a path exactly as long as the buffer is
    // already too long.
    if (answer.empty() || answer.size() >= sizeof fd->szFullFile) {
      fd->lReturn = DID_CANCEL;
    } else {
      std::memcpy(fd->szFullFile, answer.c_str(), answer.size() + 1);
      fd->lReturn = DID_OK;
    }
    return true;
  };
  h.dialogUp = [](HWND dlg, ULONG id) {
    auto it = g_dialogActions.find(id);
    if (it == g_dialogActions.end() || it->second.empty()) return;
    // Taken out of the queue before it runs, because the action may bring up another dialog with
    // the same id or queue a further action, and must then find the queue already moved on.
    auto action = std::move(it->second.front());
    it->second.pop_front();
    action(dlg);
  };
}

// Runs its loop at least once, so 0 ms still handles what is pending and returns without sleeping.
// For a longer time it repeats with 5 ms waits in between, and may overrun by the last wait and
// the work done in it.
void PmTestPump(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    // Handlers post further events, such as a layout or a repaint, so one pass is not enough to
    // settle a chain of them.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (t.elapsed() < ms) QTest::qWait(5);
  } while (t.elapsed() < ms);
}

// The condition is tested before the clock. One that already holds returns without handling any
// event, and one that comes true during the last wait still counts although the time is up.
bool PmTestWaitFor(const std::function<bool()>& cond, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(2);
  }
  return true;
}

// True says that the click was sent, not that the control reacted; only a missing or invisible
// widget is refused.
bool PmTestClick(HWND ctl) {
  QWidget* w = W(ctl);
  if (!w || !w->isVisible()) return false;
  QPoint at = w->rect().center();
  if (auto* cb = qobject_cast<QCheckBox*>(w)) {
    // A check box answers only on its box and text, which may end well before
    // the middle of the control.
    QStyleOptionButton opt;
    opt.initFrom(cb);
    at = cb->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, cb).center();
  }
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
  PmTestPump();
  return true;
}

namespace {
// Tries the whole string as a key name, then as Alt plus one character, and otherwise types it as
// text. So "Tab" presses the Tab key, "Tabs" types four letters, and a name not in the table, such
// as "F2", is typed as well.
bool SendKeys(QWidget* target, const char* keys) {
  const std::string k = keys;
  struct Named {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  };
  static const Named kNamed[] = {
      {"Enter", Qt::Key_Return, Qt::NoModifier},
      {"Escape", Qt::Key_Escape, Qt::NoModifier},
      {"Space", Qt::Key_Space, Qt::NoModifier},
      {"Tab", Qt::Key_Tab, Qt::NoModifier},
      {"F1", Qt::Key_F1, Qt::NoModifier},
      {"Alt+Space", Qt::Key_Space, Qt::AltModifier},
      {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
      {"Menu", Qt::Key_Menu, Qt::NoModifier},
  };
  for (const Named& n : kNamed) {
    if (k == n.name) {
      QTest::keyClick(target, n.key, n.mods);
      PmTestPump();
      return true;
    }
  }
  if (k.size() == 5 && k.compare(0, 4, "Alt+") == 0) {
    // Qt's codes for letter keys equal the capital letters in ASCII, so "Alt+o" has to become 'O'
    // to match Qt::Key_O.
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(k[4])));
    // A mnemonic presses its button with a short animation, and the click
    // comes as the button goes up again.
    QPointer<QWidget> top = target->window();
    QTest::keyClick(target, static_cast<Qt::Key>(c), Qt::AltModifier);
    // The button's click may close and delete the window, and then the guarded pointer turns null
    // and ends the wait. The buttons are looked up anew on every round because they too may go
    // away in between. Running out of time is not reported.
    PmTestWaitFor([&top] {
      if (!top) return true;
      const auto buttons = top->findChildren<QAbstractButton*>();
      return std::none_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isDown(); });
    });
    PmTestPump();
    return true;
  }
  QTest::keyClicks(target, QString::fromUtf8(keys));
  PmTestPump();
  return true;
}
}  // namespace

bool PmTestKey(HWND wnd, const char* keys) {
  QWidget* top = W(wnd);
  if (!top) return false;
  // Mnemonics and shortcuts belong to the active window, as the window a
  // user types into is: made active at once, not by a request that the
  // platform answers some time later (or, for a window just shown, not
  // before the next input).
  QWidget* window = top->window();
  if (QApplication::activeWindow() != window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    PmTestPump();
  }
  // The focus widget is looked up only now, since the activation above may have moved the focus.
  return SendKeys(FocusTarget(wnd), keys);
}

// Replaces the content instead of adding to it: "de" typed into a field holding "abc" leaves "de".
// The handle may also be a control that has its line edit as a child, as an editable combo box or
// a spin box does. True does not promise that the field accepted every character.
bool PmTestType(HWND ctl, const char* text) {
  QWidget* w = W(ctl);
  if (!w || !w->isEnabled()) return false;
  QLineEdit* le = qobject_cast<QLineEdit*>(w);
  if (!le) le = w->findChild<QLineEdit*>();
  if (!le || le->isReadOnly()) return false;
  w->window()->activateWindow();
  le->setFocus(Qt::OtherFocusReason);
  le->selectAll();
  // A key press of its own, so that an empty text still clears the field.
  QTest::keyClick(le, Qt::Key_Backspace);
  QTest::keyClicks(le, QString::fromUtf8(text));
  PmTestPump();
  return true;
}

bool PmTestSelect(HWND ctl, int index) {
  auto* cb = qobject_cast<QComboBox*>(W(ctl));
  if (!cb || !cb->isEnabled() || index < 0 || index >= cb->count()) return false;
  cb->setFocus(Qt::MouseFocusReason);
  cb->setCurrentIndex(index);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is sent by hand.
  // It also goes out when the row was already the current one, where setCurrentIndex changes
  // nothing.
  emit cb->activated(index);
  PmTestPump();
  return true;
}

// Finds the item by its pmId property and triggers it without opening the menu. True means that an
// item with this id was found.
bool PmTestChooseSysMenu(HWND dlg, USHORT id) {
  Win* d = Find(dlg);
  Win* sub = d ? Find(d->sysSubMenu) : nullptr;
  if (!sub || !sub->menu) return false;
  for (QAction* a : sub->menu->actions()) {
    if (!a->isSeparator() && a->property("pmId").toUInt() == id) {
      a->trigger();
      PmTestPump();
      return true;
    }
  }
  return false;
}

// Closes the menu it reports, so a second call returns false unless the menu was opened again.
bool PmTestTakeSysMenuOpen(HWND dlg) {
  Win* d = Find(dlg);
  Win* sub = d ? Find(d->sysSubMenu) : nullptr;
  if (!sub || !sub->menu || !sub->menu->isVisible()) return false;
  sub->menu->hide();
  PmTestPump();
  return true;
}

// The shorter side of the system menu button, or 0 if the dialog or its button does not exist.
int PmTestSysIconSize(HWND dlg) {
  Win* d = Find(dlg);
  return d && d->sysButton ? std::min(d->sysButton->width(), d->sysButton->height()) : 0;
}

// Separators come back as empty strings, which keeps the positions in line with the menu. The
// texts are given as the actions hold them, with any & mnemonic marks left in.
std::vector<std::string> PmTestSysMenuItems(HWND dlg) {
  std::vector<std::string> out;
  Win* d = Find(dlg);
  Win* sub = d ? Find(d->sysSubMenu) : nullptr;
  if (!sub || !sub->menu) return out;
  for (QAction* a : sub->menu->actions()) out.push_back(a->isSeparator() ? "" : a->text().toStdString());
  return out;
}

// Sends a drag-enter to the middle of the widget and goes on to the drop only if that was
// accepted, as in a real drag. False therefore means either no widget or a refused drag; whether
// the drop itself was accepted is not reported.
bool PmTestDropUrls(HWND wnd, const std::vector<std::string>& urls) {
  QWidget* w = W(wnd);
  if (!w) return false;
  // Both events keep only a pointer to this object, so it has to outlive them.
  QMimeData mime;
  QList<QUrl> list;
  for (const std::string& u : urls) list.push_back(QUrl(QString::fromStdString(u)));
  mime.setUrls(list);
  const QPointF pos(w->width() / 2.0, w->height() / 2.0);
  QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &drop);
  PmTestPump();
  return true;
}

void PmTestAnswerMessageBox(ULONG mbid) { g_msgBoxAnswers.push_back(mbid); }
std::vector<PmTestMsgBox> PmTestTakeMessageBoxes() { return std::exchange(g_msgBoxes, {}); }
// Holds a single action: a second call replaces the first, unlike the queued answers.
void PmTestInMessageBox(std::function<void()> action) { Hooks().inMsgBox = std::move(action); }

namespace {
QWidget* ActiveTop() {
  PmTestPump();  // the last activation arrives first
  QWidget* top = QApplication::activeWindow();
  return top ? top : QApplication::activeModalWidget();
}
}  // namespace

// Needs no handle, so it also reaches windows that a test has none for, such as a message box or
// the help window. Unlike PmTestKey it activates nothing and sends the keys to whichever window is
// active already.
bool PmTestKeyActive(const char* keys) {
  QWidget* top = ActiveTop();
  if (!top) return false;
  return SendKeys(top->focusWidget() ? top->focusWidget() : top, keys);
}

// The help window and Qt's own boxes are recognised first, and only then is the window looked up
// as one of the layer's dialogs. A dialog with id 12 gives "dialog 12"; an empty string means that
// nothing is active or that the active window is of some other kind.
std::string PmTestActiveWindow() {
  QWidget* top = ActiveTop();
  if (!top) return "";
  if (top->property("pmHelpWindow").isValid()) return "help";
  if (qobject_cast<QMessageBox*>(top)) return "message box";
  if (qobject_cast<QFileDialog*>(top)) return "file dialog";
  Win* w = Find(HwndOf(top));
  return w && w->kind == Kind::Dialog ? "dialog " + std::to_string(w->id) : "";
}

void PmTestAnswerFileDlg(const std::string& path) { g_fileAnswers.push_back(path); }
std::vector<PmTestFileDlg> PmTestTakeFileDlgs() { return std::exchange(g_fileDlgs, {}); }

namespace {
// Collects from all levels below the window. Labels without text are dropped, while a visible
// button without text stays in as an empty string.
std::vector<std::string> VisibleTexts(QWidget* top, bool labels) {
  std::vector<std::string> out;
  if (labels) {
    for (QLabel* l : top->findChildren<QLabel*>())
      if (l->isVisible() && !l->text().isEmpty()) out.push_back(l->text().toStdString());
  } else {
    for (QPushButton* b : top->findChildren<QPushButton*>())
      if (b->isVisible()) out.push_back(b->text().toStdString());
  }
  return out;
}
}  // namespace

// Only stores the steps; they run later, when the hook is called with the real dialog. The order
// then is: type the name, press Return if asked, await the listing, measure the columns, collect
// texts, save the picture, call seen, and reject the dialog.
void PmTestDriveFileDlg(const std::string& typed, std::function<void(const PmTestFileDlgView&)> seen,
                        const std::string& pngPath, std::function<void()> inOwnBox) {
  // Everything is captured by value, because the arguments are long gone when the dialog comes up.
  Hooks().realFileDlg = [typed, seen, pngPath, inOwnBox](QDialog* dlg) {
    auto view = std::make_shared<PmTestFileDlgView>();
    std::string text = typed;
    // A trailing line break asks for Return: "a.txt\n" types a.txt and presses the key, while
    // "a.txt" is only typed.
    const bool enter = !text.empty() && text.back() == '\n';
    if (enter) text.pop_back();
    auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
    if (name) {
      name->setFocus(Qt::OtherFocusReason);
      name->selectAll();
      QTest::keyClick(name, Qt::Key_Backspace);
      QTest::keyClicks(name, QString::fromStdString(text));
    }
    PmTestPump(100);
    if (enter && name) {
      // The box that Return may bring up is read and closed whenever it
      // comes, not at a moment that a busy machine may miss.
      QTimer closer;
      auto during = std::make_shared<std::function<void()>>(inOwnBox);
      QObject::connect(&closer, &QTimer::timeout, dlg, [view, during] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          // Emptied as it is called, so the action runs for the first box only; later ticks just
          // read and close what they find.
          if (*during) std::exchange(*during, nullptr)();
          view->boxText = box->text().toStdString();
          view->boxButtons = VisibleTexts(box, false);
          box->done(0);
        }
      });
      // Has to be running before the key is sent: a box with its own event loop keeps keyClick
      // from returning until this timer has closed it.
      closer.start(10);
      QTest::keyClick(name, Qt::Key_Return);
      PmTestPump(400);
      closer.stop();
    }
    if (auto* tree = dlg->findChild<QTreeView*>("treeView"); tree && tree->model()) {
      // The listing comes from a thread of its own: its rows are awaited.
      QAbstractItemModel* model = tree->model();
      QElapsedTimer waited;
      waited.start();
      auto* fd = qobject_cast<QFileDialog*>(dlg);
      // No rows can mean an empty folder or a listing still under way, so the folder itself is
      // asked. Only if it has entries are rows awaited, for 60 seconds at most.
      const bool any = fd && !QDir(fd->directory()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
      while (any && model->rowCount(tree->rootIndex()) == 0 && waited.elapsed() < 60000) PmTestPump(10);
      // Qt's file system model has the name in column 0, the size in 1 and the type in 2.
      for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r) {
        view->sizes.push_back(model->index(r, 1, tree->rootIndex()).data().toString().toStdString());
        view->types.push_back(model->index(r, 2, tree->rootIndex()).data().toString().toStdString());
      }
      QHeaderView* header = tree->header();
      PmTestPump(50);  // the dialog refits once the listing is in
      // The columns fit if all three hold: together they are no wider than the view, each header
      // has at least the width it asks for, and each cell's text fits its column.
      bool fit = header->length() <= tree->viewport()->width();
      for (int i = 0; i < header->count(); ++i) fit = fit && header->sectionSize(i) >= header->sectionSizeHint(i);
      const QFontMetrics fm(tree->font());
      // Column 0 is left out, so a long file name may be cut without counting as a misfit.
      // Elsewhere 6 px are added to the text: one of 55 px needs 61 and fails in a column of 60.
      for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r)
        for (int i = 1; i < header->count(); ++i)
          fit = fit && fm.horizontalAdvance(model->index(r, i, tree->rootIndex()).data().toString()) + 6 <=
                           header->sectionSize(i);
      view->columnsFit = fit;
    }
    view->labels = VisibleTexts(dlg, true);
    view->buttons = VisibleTexts(dlg, false);
    if (auto* types = dlg->findChild<QComboBox*>("fileTypeCombo"))
      for (int i = 0; i < types->count(); ++i) view->fileTypes.push_back(types->itemText(i).toStdString());
    if (auto* box = dlg->findChild<QDialogButtonBox*>("buttonBox")) {
      // Found by role and not by text or position, as the text is the thing to report. With
      // several accepting buttons the last one is kept.
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) view->accept = b->text().toStdString();
    }
    if (!pngPath.empty()) dlg->grab().save(QString::fromStdString(pngPath), "PNG");
    // Called while the dialog is still up; the reject that closes it must stay behind this.
    seen(*view);
    dlg->reject();
  };
}

void PmTestOnDialog(ULONG id, std::function<void(HWND)> action) { g_dialogActions[id].push_back(std::move(action)); }

// Asks through the API, whereas PmTestShownText reads the widget. The buffer leaves room for 1023
// bytes of text.
std::string PmTestText(HWND wnd) {
  Win* w = Find(wnd);
  if (!w) return "";
  char buf[1024];
  WinQueryWindowText(wnd, sizeof buf, buf);
  return buf;
}

// Buttons, labels and group boxes go on to have their mnemonic marks removed below. Edit fields,
// combo boxes and spin boxes return at once, since an & in their content is an ordinary character.
// A widget of another class gives an empty string.
std::string PmTestShownText(HWND wnd) {
  QWidget* w = W(wnd);
  if (!w) return "";
  QString t;
  if (Find(wnd)->kind == Kind::Dialog)
    t = w->windowTitle();
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    t = b->text();
  else if (auto* l = qobject_cast<QLabel*>(w))
    t = l->text();
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    t = g->title();
  else if (auto* e = qobject_cast<QLineEdit*>(w))
    return e->text().toStdString();
  else if (auto* c = qobject_cast<QComboBox*>(w))
    return c->currentText().toStdString();
  else if (auto* s = qobject_cast<QSpinBox*>(w))
    return s->text().toStdString();
  // Doubled marks are parked as a control character while the single ones are removed: "Save &&
  // &Exit" becomes "Save & Exit". Window titles have no mnemonics and keep every &.
  if (Find(wnd)->kind != Kind::Dialog) t.replace("&&", "\x01").remove('&').replace("\x01", "&");
  return t.toStdString();
}

bool PmTestChecked(HWND ctl) { return WinSendMsg(ctl, BM_QUERYCHECK, 0, 0) != 0; }
bool PmTestEnabled(HWND wnd) { return WinIsWindowEnabled(wnd) != 0; }
// For a control this asks whether it would show if its window did, so one in a dialog not yet on
// screen can count as visible, but one inside a hidden group box does not.
bool PmTestVisible(HWND wnd) {
  QWidget* w = W(wnd);
  return w && !w->isHidden() && (Find(wnd)->kind == Kind::Dialog || w->isVisibleTo(w->window()));
}
// Also true if the focus is in a child, such as the line edit of a spin box, or if the control is
// the one its window would give the focus to, which holds even while that window is inactive.
bool PmTestFocused(HWND ctl) {
  QWidget* w = W(ctl);
  return w && (w->hasFocus() || (w->focusProxy() && w->focusProxy()->hasFocus()) ||
               w->isAncestorOf(QApplication::focusWidget()) || w->window()->focusWidget() == w);
}
// The result is cut to 16 bits and read as signed, so that 0xFFFF, which stands for no selection,
// comes out as -1 and not as 65535.
int PmTestSelection(HWND ctl) { return static_cast<int>(static_cast<SHORT>(WinSendMsg(ctl, LM_QUERYSELECTION, 0, 0))); }

std::vector<std::string> PmTestItems(HWND ctl) {
  std::vector<std::string> out;
  auto* cb = qobject_cast<QComboBox*>(W(ctl));
  if (!cb) return out;
  for (int i = 0; i < cb->count(); ++i) out.push_back(cb->itemText(i).toStdString());
  return out;
}

int PmTestSliderPos(HWND ctl) {
  auto* pb = qobject_cast<QProgressBar*>(W(ctl));
  return pb ? pb->value() : -1;
}

// Returns a copy, so the caller can walk through it while the dialog's own list changes.
std::vector<HWND> PmTestControls(HWND dlg) {
  Win* d = Find(dlg);
  return d ? d->children : std::vector<HWND>{};
}

// Dismissed dialogs are passed over, as their widgets may still be among Qt's top-level ones. If
// two open dialogs share the id, whichever Qt lists first is returned.
HWND PmTestFindDialog(ULONG id) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    const HWND h = HwndOf(top);
    Win* w = Find(h);
    if (w && w->kind == Kind::Dialog && w->id == id && !w->dismissed) return h;
  }
  return NULLHANDLE;
}

bool PmTestIsModal(HWND dlg) {
  Win* d = Find(dlg);
  return d && d->modal;
}

// Qt's coordinates: y counts down from the top, and a control's position is relative to its parent
// widget. An unknown handle gives all zeros.
PmRect PmTestRect(HWND wnd) {
  QWidget* w = W(wnd);
  if (!w) return {0, 0, 0, 0};
  const QRect r = w->geometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

PmRect PmTestClientSize(HWND dlg) {
  QWidget* w = W(dlg);
  return w ? PmRect{0, 0, w->width(), w->height()} : PmRect{0, 0, 0, 0};
}

namespace {
// Where a line edit draws its text: inside its frame and text margins, less the
// toolkit's own horizontal margin of 2 px each side.
QRect LineEditTextRect(const QLineEdit* le) {
  // The option is filled in by hand because QLineEdit's own function for it is protected. The
  // frame width has to follow hasFrame, or a frameless field would seem to have less room than it
  // has.
  QStyleOptionFrame opt;
  opt.initFrom(le);
  opt.rect = le->rect();
  opt.lineWidth = le->hasFrame() ? le->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, le) : 0;
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  QRect r = le->style()->subElementRect(QStyle::SE_LineEditContents, &opt, le).marginsRemoved(le->textMargins());
  return r.adjusted(2, 0, -2, 0);
}
}  // namespace

// Measures the text in the control's font against the room that its kind of control leaves for it.
// The reason is written only if a measurement fails, so a handle without a widget gives false and
// leaves why as it was. Kinds without a branch of their own pass.
bool PmTestTextFits(HWND ctl, std::string* why) {
  QWidget* w = W(ctl);
  if (!w) return false;
  const QFontMetrics fm(w->font());
  auto fail = [&](int need, int have, const char* what) {
    if (why) *why = std::string(what) + " needs " + std::to_string(need) + " px, has " + std::to_string(have);
    return false;
  };
  const int textH = fm.height();
  if (auto* cb = qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(cb);
    const int ind = cb->style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, cb);
    const int gap = cb->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, cb);
    // The box and its gap take room from the text: an indicator of 16 px, a gap of 6 and a text of
    // 80 need 102.
    const int need = ind + gap + fm.horizontalAdvance(QString::fromStdString(PmTestShownText(ctl)));
    if (need > w->width()) return fail(need, w->width(), "width");
    if (textH > w->height()) return fail(textH, w->height(), "height");
    return true;
  }
  if (auto* pb = qobject_cast<QPushButton*>(w)) {
    const int margin = pb->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, pb);
    const int need = fm.horizontalAdvance(QString::fromStdString(PmTestShownText(ctl))) + margin;
    if (need > w->width()) return fail(need, w->width(), "width");
    if (textH + 4 > w->height()) return fail(textH + 4, w->height(), "height");
    return true;
  }
  if (auto* gb = qobject_cast<QGroupBox*>(w)) {
    const int need = fm.horizontalAdvance(QString::fromStdString(PmTestShownText(ctl))) + 16;
    return need <= gb->width() ? true : fail(need, gb->width(), "title");
  }
  if (auto* l = qobject_cast<QLabel*>(w)) {
    if (!l->pixmap().isNull()) {
      // Widget sizes are in device-independent pixels, so the image must be too: one 64 px wide
      // with a pixel ratio of 2 needs only 32.
      const QSize s = l->pixmap().deviceIndependentSize().toSize();
      if (s.width() > w->width()) return fail(s.width(), w->width(), "image width");
      if (s.height() > w->height()) return fail(s.height(), w->height(), "image height");
      return true;
    }
    const int need = fm.horizontalAdvance(QString::fromStdString(PmTestShownText(ctl)));
    const QRect cr = l->contentsRect();
    if (need > cr.width()) return fail(need, cr.width(), "width");
    if (textH > cr.height()) return fail(textH, cr.height(), "height");
    return true;
  }
  if (auto* cb = qobject_cast<QComboBox*>(w)) {
    // Every row must show whole in the closed box beside its arrow.
    const int arrow = cb->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, cb);
    for (int i = 0; i < cb->count(); ++i) {
      const int need = fm.horizontalAdvance(cb->itemText(i)) + arrow + 8;
      // The row's own text goes into the message, which tells which row is too wide.
      if (need > cb->width()) return fail(need, cb->width(), cb->itemText(i).toUtf8().constData());
    }
    if (textH + 4 > w->height()) return fail(textH + 4, w->height(), "height");
    return true;
  }
  if (auto* sb = qobject_cast<QSpinBox*>(w)) {
    // Whatever value the limits allow must show whole, not only the current one.
    const QLineEdit* le = sb->findChild<QLineEdit*>();
    if (!le) return fail(1, 0, "edit field");
    int widestDigit = 0;
    for (char d = '0'; d <= '9'; ++d) widestDigit = std::max(widestDigit, fm.horizontalAdvance(QChar(d)));
    // Takes the limit with more digits and adds room for a minus sign if the minimum is negative.
    // A range of -5 to 100 thus asks for a sign and three digits, slightly more than any of its
    // values needs. Widening to long long keeps the absolute value of the lowest int from
    // overflowing.
    const long long widest = std::max(std::llabs(sb->minimum()), std::llabs(sb->maximum()));
    const int digits = static_cast<int>(std::to_string(widest).size());
    const int need = digits * widestDigit + (sb->minimum() < 0 ? fm.horizontalAdvance('-') : 0);
    const QRect text = LineEditTextRect(le);
    if (need > text.width()) return fail(need, text.width(), "width of the widest value");
    if (textH > text.height()) return fail(textH, text.height(), "height");
    return true;
  }
  if (auto* le = qobject_cast<QLineEdit*>(w)) {
    const QRect text = LineEditTextRect(le);
    // Only the present text is measured, so an empty field passes on width.
    const int need = fm.horizontalAdvance(le->text());
    if (need > text.width()) return fail(need, text.width(), "width");
    if (textH > text.height()) return fail(textH, text.height(), "height");
    return true;
  }
  return true;
}

// Negative if the title's room exceeds the dialog's width. Since -1 is also the answer for a
// handle without a widget, the handle has to be known to be good.
int PmTestTitleSpare(HWND dlg) {
  QWidget* w = W(dlg);
  return w ? w->width() - TitleRoom(w->windowTitle(), w->font()) : -1;
}

std::string PmTestWindowClass() { return QCoreApplication::applicationName().toStdString(); }
std::string PmTestDesktopEntry() { return QGuiApplication::desktopFileName().toStdString(); }

std::string PmTestToolTip(HWND ctl) {
  QWidget* w = W(ctl);
  return w ? w->toolTip().toStdString() : "";
}

bool PmTestShowsTextStart(HWND ctl) {
  auto* le = qobject_cast<QLineEdit*>(W(ctl));
  if (!le) return false;
  // Where the text would be drawn unscrolled: its start is shown when the
  // cursor before the first character sits there.
  QLineEdit probe;
  probe.setFont(le->font());
  probe.setFrame(le->hasFrame());
  probe.setTextMargins(le->textMargins());
  probe.resize(le->size());
  probe.setText("x");
  probe.setCursorPosition(0);
  // Asked through the input method query, which is public, while QLineEdit's cursorRect is
  // protected.
  const auto cursorLeft = [](const QLineEdit& e) { return e.inputMethodQuery(Qt::ImCursorRectangle).toRect().left(); };
  // A cursor anywhere but at the start gives false, even if the beginning of the text is in view.
  return le->cursorPosition() == 0 && cursorLeft(*le) == cursorLeft(probe);
}

// Reads the layer's own text, where ~ marks the mnemonic, and not the widget's & form. "E~xit"
// gives 'x' with its case kept; no mark, or one at the very end, gives 0.
char PmTestMnemonic(HWND ctl) {
  Win* w = Find(ctl);
  if (!w) return 0;
  const size_t p = w->text.find('~');
  return p == std::string::npos || p + 1 >= w->text.size() ? 0 : w->text[p + 1];
}

int PmTestHelpPanel() { return LastHelpShown().panel; }
std::string PmTestHelpTitle() { return LastHelpShown().title; }
std::string PmTestHelpHeading() { return LastHelpShown().heading; }
std::vector<int> PmTestHelpLinks() { return LastHelpShown().links; }
bool PmTestHelpVisible() { return HelpWindowVisible(); }
std::string PmTestHelpLibraryPath(const std::string& name, const std::string& programDir) {
  return HelpLibraryPath(QString::fromStdString(name), QString::fromStdString(programDir)).toStdString();
}

// False if the handle has no widget or the file cannot be written.
bool PmTestGrab(HWND wnd, const std::string& pngPath) {
  QWidget* w = W(wnd);
  if (!w) return false;
  const QPixmap client = w->grab();
  // The window manager draws the real title bar; a plain one goes on top so
  // the picture shows the title too.
  const int bar = 22;
  // Leaves a 1 px border at the left, right and bottom, with the bar on top: a window of 300 by
  // 200 gives a picture of 302 by 223. The fill colour is what shows as border and bar.
  QImage img(client.width() + 2, client.height() + bar + 1, QImage::Format_RGB32);
  img.fill(QColor(60, 80, 120));
  QPainter p(&img);
  QFont f = DialogFont();
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(24, 0, img.width() - 28, bar), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
  p.drawPixmap(QRect(4, 3, 16, 16), ProgramIcon().pixmap(16, 16));
  p.drawPixmap(1, bar, client);
  p.end();
  return img.save(QString::fromStdString(pngPath), "PNG");
}

// Switching on starts with an empty list; switching off keeps what was recorded, so it can be
// taken afterwards.
void PmTestRecord(bool on) {
  g_recording = on;
  if (on) g_recorded.clear();
}

std::vector<PmTestMsg> PmTestTakeRecorded() { return std::exchange(g_recorded, {}); }
