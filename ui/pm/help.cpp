// The help instance over the help library, and its help window.
//
// Library format (text, UTF-8): the first line that is not a comment reads
// "SNRHLP 1"; lines starting with "#" are comments; ":panel <id> <title>"
// starts a panel, and the lines up to the next panel are its text, where an
// empty line starts a new paragraph and "[[<id>|<text>]]" is a link to
// another panel. ":contents <title>" starts the contents page: each of the
// lines up to the next panel names a panel by its id, indented by two blanks
// per level below the top. Without it, the contents list every panel in the
// library's order.
//
// The help window shows one page at a time: a panel or the contents. Its
// Contents button reaches the contents from every panel, Back returns
// through the pages shown since the window opened, and Escape closes it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <map>
#include <vector>

#include "ui/ids.h"
#include "ui/pm/internal.h"

namespace pm {
namespace {
constexpr int kContents = -1;  // the page id of the contents

struct Panel {
  QString title;
  QString text;
};
struct ContentsEntry {
  int level;
  int panel;
};
struct Page {
  int id;
  int scroll;
};
struct HelpData {
  std::map<int, Panel> panels;
  std::vector<int> order;  // panel ids as the library lists them
  QString contentsTitle;
  std::vector<ContentsEntry> contents;
  bool hasContents = false;
  bool showIds = false;
  HWND associated = 0;
  int current = 0;             // the page shown, 0 before the first
  std::vector<Page> back;      // pages shown before it since the window opened
  QPointer<QWidget> returnTo;  // the window the keys came from
  QPointer<QTextBrowser> browser;
  QPointer<QPushButton> backButton;
};
std::map<HWND, HelpData>& Instances() {
  static std::map<HWND, HelpData> instances;
  return instances;
}
HWND g_active = 0;     // the associated instance
HWND g_lastShown = 0;  // the instance that showed a page last

bool ReadLibrary(const QString& path, HelpData& d) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  bool header = false;
  bool inContents = false;
  Panel* cur = nullptr;
  while (!f.atEnd()) {
    QString line = QString::fromUtf8(f.readLine());
    if (line.endsWith('\n')) line.chop(1);
    if (line.startsWith('#')) continue;
    if (!header) {
      if (line.trimmed() != "SNRHLP 1") return false;
      header = true;
      continue;
    }
    if (line.startsWith(":panel ")) {
      const QString rest = line.mid(7).trimmed();
      const int space = static_cast<int>(rest.indexOf(' '));
      bool ok = false;
      const int id = (space < 0 ? rest : rest.left(space)).toInt(&ok);
      if (!ok || id <= 0) return false;
      if (!d.panels.count(id)) d.order.push_back(id);
      cur = &d.panels[id];
      cur->title = space < 0 ? QString() : rest.mid(space + 1);
      inContents = false;
      continue;
    }
    if (line == ":contents" || line.startsWith(":contents ")) {
      d.contentsTitle = line.mid(9).trimmed();
      d.hasContents = true;
      d.contents.clear();
      inContents = true;
      cur = nullptr;
      continue;
    }
    if (inContents) {
      const QString entry = line.trimmed();
      if (entry.isEmpty()) continue;
      int indent = 0;
      while (indent < line.size() && line[indent] == ' ') ++indent;
      bool ok = false;
      const int id = entry.toInt(&ok);
      if (!ok) return false;
      d.contents.push_back({indent / 2, id});
      continue;
    }
    if (!cur) continue;
    if (line.trimmed().isEmpty())
      cur->text += "\n\n";
    else
      cur->text += (cur->text.isEmpty() || cur->text.endsWith('\n') ? "" : " ") + line;
  }
  if (!header) return false;
  if (!d.hasContents)
    for (int id : d.order) d.contents.push_back({0, id});
  return true;
}

QString Link(int id, const QString& text) { return QString(R"(<a href="panel:%1">%2</a>)").arg(id).arg(text); }

// The page as HTML, its heading and the panels it links to, in order.
QString PageHtml(const HelpData& d, int id, QString* heading, std::vector<int>* links) {
  QString html;
  if (id == kContents) {
    *heading = d.contentsTitle;
    html = "<h3>" + heading->toHtmlEscaped() + "</h3>";
    int depth = 0;
    for (const ContentsEntry& e : d.contents) {
      auto it = d.panels.find(e.panel);
      if (it == d.panels.end()) continue;
      for (; depth <= e.level; ++depth) html += "<ul>";
      for (; depth > e.level + 1; --depth) html += "</ul>";
      html += "<li>" + Link(e.panel, it->second.title.toHtmlEscaped()) + "</li>";
      links->push_back(e.panel);
    }
    for (; depth > 0; --depth) html += "</ul>";
    return html;
  }
  const Panel& p = d.panels.at(id);
  *heading = p.title;
  html = "<h3>" + p.title.toHtmlEscaped();
  if (d.showIds) html += QString(" (%1)").arg(id);
  html += "</h3>";
  static const QRegularExpression link(R"(\[\[(\d+)\|([^\]]+)\]\])");
  for (const QString& para : p.text.split("\n\n", Qt::SkipEmptyParts)) {
    const QString escaped = para.toHtmlEscaped();
    for (auto m = link.globalMatch(escaped); m.hasNext();) links->push_back(m.next().captured(1).toInt());
    html += "<p>" + QString(escaped).replace(link, R"(<a href="panel:\1">\2</a>)") + "</p>";
  }
  return html;
}

// Shows a page; `remember` keeps the page shown now for Back. A window that
// was closed opens with nothing to go back to.
MRESULT Show(Win* w, int id, bool remember, int scroll = 0) {
  HelpData& d = Instances()[w->hwnd];
  if (id != kContents && !d.panels.count(id)) return 1;
  if (!w->widget || !d.browser) return 1;
  if (!w->widget->isVisible())
    d.back.clear();
  else if (remember && d.current != 0 && d.current != id)
    d.back.push_back({d.current, d.browser->verticalScrollBar()->value()});
  if (QWidget* active = QApplication::activeWindow(); active && active != w->widget) d.returnTo = active;
  QString heading;
  std::vector<int> links;
  d.browser->setHtml(PageHtml(d, id, &heading, &links));
  d.browser->verticalScrollBar()->setValue(scroll);
  d.current = id;
  g_lastShown = w->hwnd;
  if (d.backButton) d.backButton->setEnabled(!d.back.empty());
  // A box that holds the whole application (the toolkit's own warnings in
  // a file dialog) would keep the keys from the help window and cover it:
  // the help window belongs to that box while it is up.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != w->widget && modal->windowModality() == Qt::ApplicationModal) {
    w->widget->winId();
    QWindow* own = w->widget->windowHandle();
    QWindow* box = modal->windowHandle();
    if (own && box && own->transientParent() != box) {
      w->widget->hide();
      own->setTransientParent(box);
    }
  }
  w->widget->show();
  w->widget->raise();
  // The keys go to the help window now: Escape closes it instead of
  // cancelling the dialog the user asked from.
  w->widget->activateWindow();
  return 0;
}

void GoBack(HWND hwnd) {
  Win* w = Find(hwnd);
  if (!w) return;
  HelpData& d = Instances()[hwnd];
  if (d.back.empty()) return;
  const Page p = d.back.back();
  d.back.pop_back();
  Show(w, p.id, false, p.scroll);
}

MRESULT Display(Win* w, int panelId) { return Show(w, panelId, true); }

// Escape: the window closes, and the one the user came from takes the keys again.
void Close(HWND hwnd) {
  Win* w = Find(hwnd);
  if (!w || !w->widget) return;
  w->widget->hide();
  QWidget* back = Instances()[hwnd].returnTo;
  if (back && back->isVisible()) back->activateWindow();
}

// The help key in any window of the program: in a dialog and in what it
// opened (a message box, a file dialog, a list's drop-down), the dialog's
// help; elsewhere the associated window's.
class HelpKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || !obj->isWidgetType()) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    if (ke->key() != Qt::Key_F1 || ke->modifiers() != Qt::NoModifier) return false;
    auto* widget = static_cast<QWidget*>(obj);
    if (widget->window()->property("pmHelpWindow").isValid()) return false;
    Win* dlg = DialogOf(Find(HwndOf(widget)));
    if (!dlg) {
      auto it = Instances().find(g_active);
      dlg = it == Instances().end() ? nullptr : Find(it->second.associated);
      if (dlg && dlg->kind != Kind::Dialog) dlg = nullptr;
    }
    if (dlg) HelpKey(dlg, widget->window() != dlg->widget);
    return true;
  }
};

void InstallHelpKey() {
  static QPointer<HelpKeyFilter> filter;
  if (filter || !qApp) return;
  filter = new HelpKeyFilter(qApp);
  qApp->installEventFilter(filter);
  // The user moving the focus inside a dialog ends the help of the command
  // that was carried out there.
  QObject::connect(qApp, &QApplication::focusChanged, filter, [](QWidget* old, QWidget* now) {
    if (!old || !now || old->window() != now->window()) return;
    Win* d = DialogOf(Find(HwndOf(now)));
    if (d && d->widget == now->window()) d->helpFrom = 0;
  });
}
}  // namespace

QString HelpLibraryPath(const QString& name, const QString& programDir) {
  if (name.contains('/')) return name;
  // Beside the program in the build folder; installed, in the data folder
  // that lies at the same place relative to the program in every prefix.
  const QString beside = programDir + "/" + name;
#ifdef SAMPLE_HELP_DIR_FROM_BIN
  const QString installed = programDir + "/" SAMPLE_HELP_DIR_FROM_BIN "/" + name;
  if (!QFileInfo::exists(beside) && QFileInfo::exists(installed)) return QDir::cleanPath(installed);
#endif
  return beside;
}

MRESULT HelpMsg(Win* w, ULONG msg, MPARAM mp1, MPARAM) {
  if (msg == HM_DISPLAY_HELP) return Display(w, static_cast<int>(LONGFROMMP(mp1)));
  if (msg == HM_HELP_CONTENTS) return Display(w, kContents);
  return 0;
}

HelpShown LastHelpShown() {
  HelpShown shown;
  Win* w = Find(g_lastShown);
  const auto it = Instances().find(g_lastShown);
  if (!w || it == Instances().end() || it->second.current == 0) return shown;
  QString heading;
  PageHtml(it->second, it->second.current, &heading, &shown.links);
  shown.panel = it->second.current;
  shown.title = w->widget->windowTitle().toStdString();
  shown.heading = heading.toStdString();
  return shown;
}

bool HelpWindowVisible() {
  Win* help = Find(g_lastShown);
  return help && help->widget && help->widget->isVisible();
}

void HelpKey(Win* dlg, bool opened) {
  Win* help = Find(g_active);
  if (!help) return;
  const HelpTableEntry* table = PmResources().helpTable;
  // The dialog's own focus: right after the help window opened, the
  // application's focus is in the help window, not in the dialog; while a
  // message box or file dialog is open, the focus that opened it.
  QWidget* focus = dlg->widget ? dlg->widget->focusWidget() : nullptr;
  if (!focus) focus = QApplication::focusWidget();
  const HWND focusHwnd = focus ? HwndOf(focus) : 0;
  Win* fw = Find(focusHwnd);
  USHORT control = fw && fw->kind == Kind::Control && fw->parent == dlg->hwnd ? fw->id : 0;
  if (opened && dlg->helpFrom) control = dlg->helpFrom;
  // The active dialog's entry, else its owner's.
  for (Win* d = dlg; d; d = Find(d->owner)) {
    for (const HelpTableEntry* e = table; e && e->window; ++e) {
      if (e->window != d->id) continue;
      for (int i = 0; i < e->entryCount && d == dlg; ++i)
        if (e->entries[i].control == control) {
          Display(help, e->entries[i].panel);
          return;
        }
      Display(help, e->extPanel);
      return;
    }
  }
}

}  // namespace pm

using namespace pm;

HWND WinCreateHelpInstance(HAB, HELPINIT* init) {
  if (!init) return 0;
  init->ulReturnCode = 0;
  const QString path = HelpLibraryPath(QString::fromUtf8(init->pszHelpLibraryName ? init->pszHelpLibraryName : ""),
                                       QCoreApplication::applicationDirPath());
  HelpData data;
  if (!ReadLibrary(path, data)) {
    init->ulReturnCode = 1;
    return 0;
  }
  InstallHelpKey();
  Win* w = NewWin(Kind::Help);
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setProperty("pmHelpWindow", true);
  window->setWindowTitle(QString::fromUtf8(init->pszHelpWindowTitle ? init->pszHelpWindowTitle : ""));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 6);
  auto* browser = new QTextBrowser(window);
  // Links lead to other panels of the same library, shown in the same window.
  browser->setOpenLinks(false);
  const HWND hwnd = w->hwnd;
  QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [hwnd](const QUrl& url) {
    if (Win* help = Find(hwnd); help && url.scheme() == "panel") pm::Display(help, url.path().toInt());
  });
  layout->addWidget(browser);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(6, 0, 6, 0);
  auto* contents = new QPushButton(Mnemonic(PmString(IDS_HELP_CONTENTS)), window);
  auto* back = new QPushButton(Mnemonic(PmString(IDS_HELP_BACK)), window);
  back->setEnabled(false);
  // The focus goes back to the text after a button, so Tab goes on through
  // the new page's links.
  QObject::connect(contents, &QPushButton::clicked, window, [hwnd, browser] {
    if (Win* help = Find(hwnd)) pm::Display(help, kContents);
    browser->setFocus(Qt::OtherFocusReason);
  });
  QObject::connect(back, &QPushButton::clicked, window, [hwnd, browser] {
    GoBack(hwnd);
    browser->setFocus(Qt::OtherFocusReason);
  });
  buttons->addWidget(contents);
  buttons->addWidget(back);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  QObject::connect(escape, &QShortcut::activated, window, [hwnd] { Close(hwnd); });
  auto* backKey = new QShortcut(QKeySequence::Back, window);
  QObject::connect(backKey, &QShortcut::activated, window, [hwnd] { GoBack(hwnd); });
  window->resize(440, 320);
  w->widget = window;
  HelpData& d = Instances()[w->hwnd];
  d = std::move(data);
  if (d.contentsTitle.isEmpty()) d.contentsTitle = Plain(PmString(IDS_HELP_CONTENTS));
  d.showIds = (init->fShowPanelId & CMIC_SHOW_PANEL_ID) != 0;
  d.browser = browser;
  d.backButton = back;
  return w->hwnd;
}

BOOL WinAssociateHelpInstance(HWND hwndHelp, HWND hwndApp) {
  Win* help = Find(hwndHelp);
  if (!help || help->kind != Kind::Help) return FALSE;
  if (hwndApp && !Find(hwndApp)) return FALSE;
  Instances()[hwndHelp].associated = hwndApp;
  g_active = hwndApp ? hwndHelp : 0;
  return TRUE;
}

BOOL WinDestroyHelpInstance(HWND hwndHelp) {
  Win* help = Find(hwndHelp);
  if (!help || help->kind != Kind::Help) return FALSE;
  Instances().erase(hwndHelp);
  if (g_active == hwndHelp) g_active = 0;
  return WinDestroyWindow(hwndHelp);
}
