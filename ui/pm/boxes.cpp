// Message boxes, the file dialog, pointers and the window-list entry.
#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QHeaderView>
#include <QLayout>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <map>

#include "ui/ids.h"
#include "ui/pm/internal.h"

using namespace pm;

namespace {
QWidget* OwnerWidget(HWND owner) {
  Win* w = Find(owner);
  Win* dlg = w ? DialogOf(w) : nullptr;
  return dlg ? dlg->widget.data() : nullptr;
}

std::map<HPOINTER, QIcon>& Pointers() {
  static std::map<HPOINTER, QIcon> pointers;
  return pointers;
}
}  // namespace

namespace {

// The toolkit writes sizes and dates in the system's language; the German
// edition writes them in German whatever the system's language is.
class EditionColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files || role != Qt::DisplayRole || (index.column() != 1 && index.column() != 3))
      return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    const QLocale german(QLocale::German, QLocale::Germany);
    if (index.column() == 1)
      return info.isDir() ? QIdentityProxyModel::data(index, role) : QVariant(german.formattedDataSize(info.size()));
    return german.toString(info.lastModified(), QLocale::ShortFormat);
  }
};

// Icons and type names from what the directory listing already knows. The
// toolkit's own provider reads into every regular file to guess its type,
// and some that look regular block the reader for ever (/proc/kmsg, files
// on a stalled share): the dialog would freeze when it closes.
class ListingIcons : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
  QIcon icon(const QFileInfo& info) const override {
    if (info.isRoot()) return QFileIconProvider::icon(Drive);
    return QFileIconProvider::icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isRoot()) return QCoreApplication::translate("QAbstractFileIconProvider", "Drive");
    if (info.isDir()) return QCoreApplication::translate("QAbstractFileIconProvider", "Folder");
    if (info.isFile() && !info.suffix().isEmpty())
      return QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg(info.suffix());
    return QCoreApplication::translate("QAbstractFileIconProvider", "File");
  }
};

int ColumnTextWidth(const QTreeView* tree, int column) {
  const QAbstractItemModel* model = tree->model();
  if (!model) return 0;
  const QFontMetrics fm(tree->font());
  int widest = 0;
  for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r)
    widest = std::max(widest, fm.horizontalAdvance(model->index(r, column, tree->rootIndex()).data().toString()));
  return widest;
}

// The detail view's columns each as wide as their heading and what they show
// (once the listing is in), and the dialog
// wide enough to show them all beside the side bar.
void FitColumns(QFileDialog* dlg) {
  auto* tree = dlg->findChild<QTreeView*>("treeView");
  if (!tree) return;
  QHeaderView* header = tree->header();
  // The name column gives room to long names; the others show whole.
  for (int i = 0; i < header->count(); ++i) {
    const int need = std::max(header->sectionSizeHint(i), i == 0 ? 0 : ColumnTextWidth(tree, i) + 12);
    if (header->sectionSize(i) < need) header->resizeSection(i, need);
  }
  // The view's width beside the side bar, as the shown dialog has it.
  const int scrollBar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
  const int wanted = header->length() + scrollBar + 2;
  if (tree->viewport()->width() < wanted) dlg->resize(dlg->width() + wanted - tree->viewport()->width(), dlg->height());
}

}  // namespace

ULONG WinMessageBox(HWND, HWND owner, PCSZ text, PCSZ title, ULONG, ULONG style, PCSZ detail) {
  const QString caption = QString::fromUtf8(title ? title : PmString(IDS_MSGBOX_CAPTION));
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (style & MB_ICONMASK) {
    case MB_ERROR:
      icon = QMessageBox::Critical;
      break;
    case MB_WARNING:
      icon = QMessageBox::Warning;
      break;
    case MB_INFORMATION:
      icon = QMessageBox::Information;
      break;
    case MB_QUERY:
      icon = QMessageBox::Question;
      break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    ULONG mbid;
  };
  std::vector<Choice> choices;
  switch (style & 0x000F) {
    case MB_OKCANCEL:
      choices = {{QMessageBox::Ok, MBID_OK}, {QMessageBox::Cancel, MBID_CANCEL}};
      break;
    case MB_YESNO:
      choices = {{QMessageBox::Yes, MBID_YES}, {QMessageBox::No, MBID_NO}};
      break;
    case MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, MBID_YES}, {QMessageBox::No, MBID_NO}, {QMessageBox::Cancel, MBID_CANCEL}};
      break;
    default:
      choices = {{QMessageBox::Ok, MBID_OK}};
      break;
  }
  QMessageBox box(icon, caption, QString::fromUtf8(text ? text : ""), QMessageBox::NoButton, OwnerWidget(owner));
  if (detail && *detail) box.setInformativeText(QString::fromUtf8(detail));
  for (const Choice& c : choices) box.addButton(c.button);
  box.setDefaultButton(choices.front().button);
  box.setWindowModality(OwnerWidget(owner) ? Qt::WindowModal : Qt::ApplicationModal);
  if (Hooks().msgBox) {
    // Tests answer at once, from inside the box's own loop.
    std::vector<std::string> shown;
    for (const Choice& c : choices) shown.push_back(box.button(c.button)->text().toStdString());
    Hooks().msgDetail = detail ? detail : "";
    const ULONG answer = Hooks().msgBox(text ? text : "", caption.toStdString(), style, owner, shown);
    QTimer::singleShot(0, &box, [&box, &choices, answer] {
      if (auto during = std::exchange(Hooks().inMsgBox, nullptr)) during();
      QMessageBox::StandardButton b = choices.front().button;
      for (const Choice& c : choices)
        if (c.mbid == answer) b = c.button;
      if (QAbstractButton* btn = box.button(b)) btn->click();
    });
  }
  NestedLoop nested;
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const Choice& c : choices)
    if (clicked && box.button(c.button) == clicked) return c.mbid;
  // Closed by the window manager or Escape: the last button (Cancel or No), else OK.
  return choices.size() > 1 ? choices.back().mbid : MBID_OK;
}

HWND WinFileDlg(HWND, HWND owner, FILEDLG* fd) {
  if (!fd) return 0;
  fd->lReturn = DID_CANCEL;
  const std::function<void(QDialog*)> drive = std::exchange(Hooks().realFileDlg, nullptr);
  if (!drive && Hooks().fileDlg && Hooks().fileDlg(fd)) return 1;
  const bool save = (fd->fl & FDS_SAVEAS_DIALOG) != 0;
  ListingIcons icons;  // outlives the dialog and its listing thread
  QFileDialog dlg(OwnerWidget(owner), QString::fromUtf8(fd->pszTitle ? fd->pszTitle : ""));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setIconProvider(&icons);
  if (PmGermanEdition()) dlg.setProxyModel(new EditionColumns(&dlg));
  // The front end asks before it overwrites a file itself.
  dlg.setOption(QFileDialog::DontConfirmOverwrite);
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Modal to its owner only, as the message boxes: the help window that F1
  // opens from the dialog stays usable while it is up.
  dlg.setWindowModality(OwnerWidget(owner) ? Qt::WindowModal : Qt::ApplicationModal);
  if (fd->pszOKButton) dlg.setLabelText(QFileDialog::Accept, QString::fromUtf8(fd->pszOKButton));
  const FileDlgAcceptText keepOk(fd->pszOKButton ? fd->pszOKButton : "");
  const QString proposed = QString::fromUtf8(fd->szFullFile);
  if (!proposed.isEmpty()) {
    const QFileInfo fi(proposed);
    dlg.setDirectory(fi.absolutePath());
    if (!proposed.endsWith('/')) dlg.selectFile(fi.fileName());
  } else {
    dlg.setDirectory(QString::fromStdString(PmCurrentDir()));
  }
  // Once it shows, when its layout has placed the view.
  QTimer::singleShot(0, &dlg, [&dlg] { FitColumns(&dlg); });
  if (auto* listing = dlg.findChild<QFileSystemModel*>())
    QObject::connect(
        listing, &QFileSystemModel::directoryLoaded, &dlg, [&dlg] { FitColumns(&dlg); }, Qt::QueuedConnection);
  if (drive) QTimer::singleShot(0, &dlg, [&dlg, drive] { drive(&dlg); });
  NestedLoop nested;
  if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
    const QByteArray path = dlg.selectedFiles().front().toUtf8();
    if (static_cast<size_t>(path.size()) < sizeof fd->szFullFile) {
      std::memcpy(fd->szFullFile, path.constData(), static_cast<size_t>(path.size()) + 1);
      fd->lReturn = DID_OK;
    }
  }
  return 1;
}

MRESULT WinDefFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefDlgProc(hwnd, msg, mp1, mp2); }

HPOINTER WinLoadPointer(HWND, HMODULE, ULONG id) {
  const QPixmap pm = ImagePixmap(id, true);
  if (pm.isNull()) return 0;
  const HPOINTER h = id;
  Pointers()[h] = QIcon(pm);
  return h;
}

HSWITCH WinAddSwitchEntry(const SWCNTRL* entry) {
  if (!entry) return 0;
  Win* w = Find(entry->hwnd);
  if (!w || !w->widget) return 0;
  if (entry->szSwtitle[0]) w->widget->setWindowTitle(QString::fromUtf8(entry->szSwtitle));
  auto it = Pointers().find(entry->hwndIcon);
  if (it != Pointers().end()) w->widget->setWindowIcon(it->second);
  return entry->hwnd;
}

ULONG WinRemoveSwitchEntry(HSWITCH hswitch) { return hswitch ? 0 : 1; }
