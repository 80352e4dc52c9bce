// Dialogs built from templates: the dialog window, its loading (modeless and
// modal), dismissal, the default dialog procedure and destruction.
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/ids.h"
#include "ui/pm/internal.h"

namespace pm {
// Adds room for the frame's buttons to the width of the title in bold. With a bold font 16 pixels
// high that is 4 * (16 + 8) + 24 = 120 pixels on top of the text.
int TitleRoom(const QString& title, const QFont& dialogFont) {
  QFont bold = dialogFont;
  bold.setBold(true);
  const QFontMetrics fm(bold);
  // Icon, minimise, maximise and close: about a title bar's height each,
  // and a margin at both ends.
  return fm.horizontalAdvance(title) + 4 * (fm.height() + 8) + 24;
}

// Only ever widens, and keeps the contents centred: at width 300 with 400 needed, the controls
// move 50 to the right and the window 50 to the left. It works from the current size and
// positions, so BuildDialog calls it once the controls are placed. A repeat with the same title
// finds nothing to add.
void FitTitle(Win* dlg) {
  if (!dlg || dlg->kind != Kind::Dialog || !dlg->widget) return;
  QWidget* dw = dlg->widget;
  const int need = TitleRoom(dw->windowTitle(), dw->font());
  const int extra = need - dw->width();
  if (extra <= 0) return;
  const int left = extra / 2;
  // Owned dialogs are children of this widget too, but they are windows with screen positions of
  // their own, so they are left out of the shift.
  for (QObject* o : dw->children())
    if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) c->move(c->x() + left, c->y());
  dw->setFixedSize(need, dw->height());
  dw->move(std::max(0, dw->x() - left), dw->y());
}
}  // namespace pm

namespace pm {

PDRAGINFO NewDragInfo(const QMimeData* mime, QPoint pos);
void FreeDragInfo(PDRAGINFO info);

// Turns the toolkit's events into messages for the dialog procedure. It holds the handle rather
// than the Win, and looks it up on each use, because the widget outlives its record until
// deleteLater takes effect.
class DlgWidget : public QDialog {
 public:
  DlgWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), hwnd_(hwnd) {
    // HwndOf climbs the parent chain to this property, so a widget inside the dialog without a
    // handle of its own still leads to the dialog.
    setProperty("pmHwnd", QVariant::fromValue<qulonglong>(hwnd));
    setAcceptDrops(true);
  }
  HWND hwnd() const { return hwnd_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    Win* dlg = Find(hwnd_);
    if (!dlg) return;
    const int key = e->key();
    if (key == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
      // Posted, not sent, so the procedure runs from the queue after this key event has been
      // handled.
      WinPostMsg(hwnd_, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
      return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && e->modifiers() <= Qt::KeypadModifier) {
      // A focused push button takes Enter; otherwise the first child with BS_DEFAULT does. If that
      // button is disabled or hidden, the key is swallowed and nothing happens.
      QPushButton* target = qobject_cast<QPushButton*>(focusWidget());
      if (!target) {
        for (HWND c : dlg->children) {
          Win* cw = Find(c);
          if (cw && cw->cls == CtlClass::Button && (cw->style & BS_DEFAULT)) {
            target = qobject_cast<QPushButton*>(cw->widget.data());
            break;
          }
        }
      }
      if (target && target->isEnabled() && target->isVisible()) target->click();
      return;
    }
    if (key == Qt::Key_Space && (e->modifiers() & Qt::AltModifier) && dlg->sysMenu) {
      ShowSysMenu(dlg);
      return;
    }
    // Passes over QDialog's handler on purpose: it has its own treatment of Escape and Enter,
    // which would compete with the one above.
    QWidget::keyPressEvent(e);
  }
  // The widget never closes here. The posted SC_CLOSE reaches the procedure, and WinDefDlgProc
  // turns it into WM_CLOSE and then a dismissal with DID_CANCEL.
  void closeEvent(QCloseEvent* e) override {
    // The frame's close is the system menu's Close; without one it cannot close.
    e->ignore();
    Win* dlg = Find(hwnd_);
    if (dlg && dlg->tmpl && (dlg->tmpl->frameFlags & FCF_SYSMENU))
      WinPostMsg(hwnd_, WM_SYSCOMMAND, MPFROMSHORT(static_cast<SHORT>(SC_CLOSE)), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  }
  // QDialog would hide itself here without dismissed or result being set, so this does nothing and
  // dismissal is left to WinDismissDlg.
  void reject() override {}
  void contextMenuEvent(QContextMenuEvent* e) override {
    Win* dlg = Find(hwnd_);
    // No child at that point means the dialog's bare background; a click over a control does not
    // open the system menu.
    if (dlg && dlg->sysMenu && childAt(e->pos()) == nullptr) ShowSysMenu(dlg);
  }
  void dragEnterEvent(QDragEnterEvent* e) override { DragOver(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { DragOver(e); }
  void dropEvent(QDropEvent* e) override {
    // The drag info lives only for the duration of the send, so a procedure must copy what it
    // wants to keep.
    PDRAGINFO info = NewDragInfo(e->mimeData(), e->position().toPoint());
    WinSendMsg(hwnd_, DM_DROP, MPFROMP(info), 0);
    FreeDragInfo(info);
    e->acceptProposedAction();
  }

 private:
  // Asks the procedure on entry and on each move, so the answer may vary with the position.
  // Anything but DOR_DROP refuses, which is also what WinDefDlgProc's answer leads to.
  void DragOver(QDropEvent* e) {
    PDRAGINFO info = NewDragInfo(e->mimeData(), e->position().toPoint());
    const MRESULT r = WinSendMsg(hwnd_, DM_DRAGOVER, MPFROMP(info), 0);
    FreeDragInfo(info);
    if (SHORT1FROMMR(r) == DOR_DROP) {
      // Reports a copy whatever the source proposed, so that a source offering a move is not told
      // to remove its data.
      e->setDropAction(Qt::CopyAction);
      e->accept();
    } else {
      e->ignore();
    }
  }
  HWND hwnd_;
};

namespace {

// Scaled by 100 to keep two decimals in whole numbers: 364 pixels for the 52 letters give 700,
// that is 7.00 pixels each.
int AverageCharWidthX100(const QFontMetrics& fm) {
  static const QString kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return fm.horizontalAdvance(kAlphabet) * 100 / static_cast<int>(kAlphabet.size());
}

// Returns 0 if there is no such template or if the procedure destroys the dialog during
// WM_INITDLG. The handle returned may belong to a dialog that is already dismissed, which
// WinDlgBox has to check.
HWND BuildDialog(HWND parent, HWND owner, PFNWP proc, ULONG id, void* createParams, bool modal) {
  const DlgTemplate* t = PmFindDialog(id);
  if (!t) return 0;
  (void)parent;
  Win* dlg = NewWin(Kind::Dialog);
  dlg->owner = owner == HWND_DESKTOP ? 0 : owner;
  dlg->parent = HWND_DESKTOP;
  dlg->id = static_cast<USHORT>(id);
  dlg->proc = proc;
  dlg->tmpl = t;
  dlg->text = t->title ? t->title : "";
  dlg->modal = modal;
  dlg->building = true;
  const HWND h = dlg->hwnd;

  Win* ownerWin = Find(dlg->owner);
  // The owner may be given as a control; the widget's parent must be the dialog around it.
  Win* ownerDlg = ownerWin ? DialogOf(ownerWin) : nullptr;
  QWidget* ownerWidget = ownerDlg ? ownerDlg->widget.data() : nullptr;
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (t->frameFlags & FCF_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (t->frameFlags & FCF_MINBUTTON) flags |= Qt::WindowMinimizeButtonHint;
  auto* dw = new DlgWidget(h, ownerWidget, flags);
  dlg->widget = dw;
  dw->setWindowTitle(QString::fromUtf8(dlg->text.c_str()));
  dw->setFont(t->font ? FontFromName(t->font) : DialogFont());
  if (t->bgColor >= 0) {
    SetColor(dw, QPalette::Window, t->bgColor);
    SetColor(dw, QPalette::Button, t->bgColor);
    dw->setAutoFillBackground(true);
  }
  const QFontMetrics fm(dw->font());
  // Horizontal units are a quarter of the average character, vertical ones an eighth of the font's
  // height, so the font must be set first. An average of 700 gives 1.75 pixels a unit, and a
  // template width of 200 becomes 350 pixels.
  dlg->unitX = AverageCharWidthX100(fm) / 400.0;
  dlg->unitY = fm.height() / 8.0;
  const int width = static_cast<int>(std::lround(t->cx * dlg->unitX));
  const int height = static_cast<int>(std::lround(t->cy * dlg->unitY));
  dw->setFixedSize(width, height);

  std::vector<Win*> built;
  for (int i = 0; i < t->controlCount; ++i) {
    Win* c = BuildControl(dlg, t->controls[i], dw);
    dlg->children.push_back(c->hwnd);
    built.push_back(c);
  }
  for (int i = 0; i < t->controlCount; ++i) {
    PlaceControl(dlg, built[static_cast<size_t>(i)], t->controls[i]);
    // Group boxes go to the bottom of the stacking order so that they do not cover the controls
    // inside their frames.
    if (auto* gb = qobject_cast<QGroupBox*>(built[static_cast<size_t>(i)]->widget.data())) gb->lower();
  }
  // A label's mnemonic moves to the next control that takes the focus.
  for (size_t i = 0; i < built.size(); ++i) {
    auto* lbl = qobject_cast<QLabel*>(built[i]->widget.data());
    if (!lbl || built[i]->text.find('~') == std::string::npos) continue;
    // The search runs forward in template order; a label with no focusable control after it keeps
    // its text and gets no buddy.
    for (size_t j = i + 1; j < built.size(); ++j) {
      if (built[j]->widget && built[j]->widget->focusPolicy() != Qt::NoFocus) {
        lbl->setText(Mnemonic(built[i]->text));
        lbl->setBuddy(built[j]->widget);
        built[i]->buddy = built[j]->hwnd;
        break;
      }
    }
  }
  if (t->frameFlags & FCF_SYSMENU) BuildSysMenu(dlg, dw);

  // Position: lower left corner relative to the owner dialog, else the screen.
  QScreen* screen = ownerWidget ? ownerWidget->screen() : QApplication::primaryScreen();
  const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  const QRect base = ownerWidget ? ownerWidget->geometry() : (screen ? screen->geometry() : avail);
  int x = base.left() + static_cast<int>(std::lround(t->x * dlg->unitX));
  // Template positions count upwards from the bottom edge, the toolkit's downwards from the top.
  // With an owner from 100 to 500, an offset of 40 and a height of 200, y is 500 - 40 - 200 = 260.
  // The + 1 is there because QRect::bottom() is the last row inside.
  int y = base.bottom() + 1 - static_cast<int>(std::lround(t->y * dlg->unitY)) - height;
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
  // not allow. A dialog wider than the screen starts at the left edge.
  x = std::clamp(x, avail.left(), std::max(avail.left(), avail.right() + 1 - width));
  y = std::clamp(y, avail.top(), std::max(avail.top(), avail.bottom() + 1 - height));
  dw->move(x, y);
  FitTitle(dlg);
  if (modal) dw->setWindowModality(ownerWidget ? Qt::WindowModal : Qt::ApplicationModal);
  dlg->building = false;

  HWND focus = 0;
  for (HWND c : dlg->children) {
    Win* cw = Find(c);
    if (cw && (cw->style & WS_TABSTOP) && !(cw->style & WS_DISABLED)) {
      focus = c;
      break;
    }
  }
  // Sent before the dialog is shown, with all controls in place, so the procedure can fill them
  // unseen. The first enabled tab stop is offered as the focus.
  const MRESULT setFocus = WinSendMsg(h, WM_INITDLG, MPFROMHWND(focus), MPFROMP(createParams));
  // The procedure may have destroyed or dismissed the dialog, so the old pointer cannot be used
  // until the handle is looked up again.
  Win* again = Find(h);
  if (!again) return 0;
  if (!again->dismissed) {
    dw->show();
    // A nonzero answer to WM_INITDLG means the procedure has set the focus itself.
    if (!setFocus && focus) {
      if (QWidget* fw = WidgetOf(focus); fw && fw->isEnabled()) fw->setFocus(Qt::OtherFocusReason);
    }
    dw->activateWindow();
    dw->raise();
  }
  if (Hooks().dialogUp) {
    const ULONG dlgId = id;
    // The timer is tied to the widget and dies with it; Find covers the time when the dialog is
    // destroyed but its widget is not yet deleted.
    QTimer::singleShot(0, dw, [h, dlgId] {
      if (Find(h) && Hooks().dialogUp) Hooks().dialogUp(h, dlgId);
    });
  }
  return h;
}

}  // namespace

}  // namespace pm

using namespace pm;

HWND WinLoadDlg(HWND parent, HWND owner, PFNWP proc, HMODULE, ULONG id, void* createParams) {
  return BuildDialog(parent, owner, proc, id, createParams, false);
}

// Runs a nested loop until WinDismissDlg or WinDestroyWindow quits it. DID_ERROR means the dialog
// could not be built or was destroyed instead of dismissed.
ULONG WinDlgBox(HWND parent, HWND owner, PFNWP proc, HMODULE, ULONG id, void* createParams) {
  const HWND h = BuildDialog(parent, owner, proc, id, createParams, true);
  Win* dlg = Find(h);
  if (!dlg) return DID_ERROR;
  QEventLoop loop;
  // A dismissal during WM_INITDLG found no loop to quit, so entering one now would wait for a quit
  // that has already passed.
  if (!dlg->dismissed) {
    dlg->loop = &loop;
    NestedLoop nested;
    loop.exec();
  }
  dlg = Find(h);
  if (!dlg) return DID_ERROR;
  dlg->loop = nullptr;
  // Taken before WinDestroyWindow, which erases the record.
  const ULONG result = dlg->result;
  WinDestroyWindow(h);
  return result;
}

// Hides the dialog and stores the result, but keeps the record: a modal dialog is destroyed by
// WinDlgBox after it has read the result.
BOOL WinDismissDlg(HWND hwndDlg, ULONG result) {
  Win* dlg = Find(hwndDlg);
  if (!dlg || dlg->kind != Kind::Dialog) return FALSE;
  dlg->dismissed = true;
  dlg->result = result;
  if (dlg->widget) dlg->widget->hide();
  if (dlg->modal) {
    if (dlg->loop) dlg->loop->quit();
  } else {
    // Nothing shows a dismissed modeless dialog again, so it goes once the
    // current message has been handled.
    QTimer::singleShot(0, [hwndDlg] { WinDestroyWindow(hwndDlg); });
  }
  return TRUE;
}

MRESULT WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  (void)mp2;
  Win* dlg = Find(hwnd);
  if (!dlg) return 0;
  switch (msg) {
    case WM_COMMAND:
      // A command the procedure passes on ends the dialog with the control's id as the result.
      WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
      return 0;
    case WM_CLOSE:
      WinDismissDlg(hwnd, DID_CANCEL);
      return 0;
    case WM_SYSCOMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE:
          // Goes through WM_CLOSE so that the procedure can still intercept the closing.
          WinPostMsg(hwnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE:
          if (dlg->widget) dlg->widget->showMinimized();
          return 0;
        case SC_RESTORE:
          if (dlg->widget) dlg->widget->showNormal();
          return 0;
      }
      return 0;
    case DM_DRAGOVER:
      return MRFROM2SHORT(DOR_NEVERDROP, 0);
    case WM_INITDLG:
      return FALSE;
  }
  return 0;
}

BOOL WinDestroyWindow(HWND hwnd) {
  Win* w = Find(hwnd);
  if (!w) return FALSE;
  if (w->kind == Kind::Dialog) {
    // The procedure gets WM_DESTROY while the handle and the controls can still be found;
    // afterwards the record has to be looked up again.
    CallProc(w, WM_DESTROY, 0, 0);
    w = Find(hwnd);
    if (!w) return TRUE;
    // From here Find no longer returns this dialog, so messages still queued for it are ignored.
    w->destroyed = true;
    if (w->loop) w->loop->quit();
    for (HWND c : w->children) Forget(c);
    if (w->sysMenu) Forget(w->sysMenu);
    if (w->sysSubMenu) Forget(w->sysSubMenu);
    if (QWidget* widget = w->widget) {
      // The controls' records are already gone, so signals raised while hiding or deleting must
      // not reach their handlers.
      for (QObject* child : widget->findChildren<QObject*>()) child->blockSignals(true);
      widget->hide();
      // Deferred because the call may come from within one of this widget's own event handlers.
      widget->deleteLater();
    }
    // Dialogs it owns go with it.
    const std::vector<HWND> owned = OwnedDialogs(hwnd);
    Forget(hwnd);
    // Works on a copied list, since each call erases entries from the window registry.
    for (HWND o : owned) WinDestroyWindow(o);
    return TRUE;
  }
  if (w->kind == Kind::Help) {
    if (w->widget) w->widget->deleteLater();
    Forget(hwnd);
    return TRUE;
  }
  // Controls and menus are not destroyed singly; their records go with their dialog.
  return FALSE;
}
