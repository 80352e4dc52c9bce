// The help instance over the help library.
//
// Library format (text, UTF-8): the first line that is not a comment reads
// "SNRHLP 1"; lines starting with "#" are comments; ":panel <id> <title>"
// starts a panel, and the lines up to the next panel are its text, where an
// empty line starts a new paragraph and "[[<id>|<text>]]" is a link to
// another panel.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <map>

#include "ui/pm/internal.h"

namespace pm {
namespace {
struct Panel {
  QString title;
  QString text;
};
struct HelpData {
  std::map<int, Panel> panels;
  QString title;
  bool showIds = false;
  HWND associated = 0;
};
std::map<HWND, HelpData>& Instances() {
  static std::map<HWND, HelpData> instances;
  return instances;
}
HWND g_active = 0;  // the associated instance

bool ReadLibrary(const QString& path, std::map<int, Panel>& panels) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  bool header = false;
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
      if (!ok) return false;
      cur = &panels[id];
      cur->title = space < 0 ? QString() : rest.mid(space + 1);
      continue;
    }
    if (!cur) continue;
    if (line.trimmed().isEmpty()) cur->text += "\n\n";
    else cur->text += (cur->text.isEmpty() || cur->text.endsWith('\n') ? "" : " ") + line;
  }
  return header;
}

MRESULT Display(Win* w, int panelId) {
  HelpData& d = Instances()[w->hwnd];
  auto it = d.panels.find(panelId);
  if (it == d.panels.end()) return 1;
  auto* browser = w->widget ? w->widget->findChild<QTextBrowser*>() : nullptr;
  if (!browser) return 1;
  QString html = "<h3>" + it->second.title.toHtmlEscaped();
  if (d.showIds) html += QString(" (%1)").arg(panelId);
  html += "</h3>";
  static const QRegularExpression link(R"(\[\[(\d+)\|([^\]]+)\]\])");
  for (const QString& para : it->second.text.split("\n\n", Qt::SkipEmptyParts))
    html += "<p>" + para.toHtmlEscaped().replace(link, R"(<a href="panel:\1">\2</a>)") + "</p>";
  browser->setHtml(html);
  w->widget->show();
  w->widget->raise();
  Hooks().lastHelpPanel = panelId;
  Hooks().lastHelpTitle = w->widget->windowTitle().toStdString();
  return 0;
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
  return 0;
}

void HelpKey(Win* dlg) {
  Win* help = Find(g_active);
  if (!help) return;
  const HelpTableEntry* table = PmResources().helpTable;
  // The dialog's own focus: right after the help window opened, the
  // application's focus is in the help window, not in the dialog.
  QWidget* focus = dlg->widget ? dlg->widget->focusWidget() : nullptr;
  if (!focus) focus = QApplication::focusWidget();
  const HWND focusHwnd = focus ? HwndOf(focus) : 0;
  Win* fw = Find(focusHwnd);
  const USHORT control = fw && fw->kind == Kind::Control && fw->parent == dlg->hwnd ? fw->id : 0;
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
  std::map<int, Panel> panels;
  if (!ReadLibrary(path, panels)) {
    init->ulReturnCode = 1;
    return 0;
  }
  Win* w = NewWin(Kind::Help);
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setWindowTitle(QString::fromUtf8(init->pszHelpWindowTitle ? init->pszHelpWindowTitle : ""));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* browser = new QTextBrowser(window);
  // Links lead to other panels of the same library, shown in the same window.
  browser->setOpenLinks(false);
  const HWND hwnd = w->hwnd;
  QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [hwnd](const QUrl& url) {
    if (Win* help = Find(hwnd); help && url.scheme() == "panel") pm::Display(help, url.path().toInt());
  });
  layout->addWidget(browser);
  window->resize(420, 300);
  w->widget = window;
  HelpData& d = Instances()[w->hwnd];
  d.panels = std::move(panels);
  d.showIds = (init->fShowPanelId & CMIC_SHOW_PANEL_ID) != 0;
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
