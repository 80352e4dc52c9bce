// What controls and menus answer: the control messages, the system menu
// and its messages, and the window functions that act on controls by handle.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <string>

#include "ui/ids.h"
#include "ui/pm/internal.h"

namespace pm {

// Null for an unknown handle as well as for a record without a widget, so callers need a single
// check.
QWidget* WidgetOf(HWND hwnd) {
  Win* w = Find(hwnd);
  return w ? w->widget.data() : nullptr;
}

// Builds two records: the bar, which has no QMenu and only points to its submenu, and the submenu,
// which holds the real one. WinWindowFromID hands out the bar for FID_SYSMENU, and MenuMsg passes
// queries on from there to the submenu.
void BuildSysMenu(Win* dlg, QDialog* dw) {
  Win* bar = NewWin(Kind::Menu);
  bar->parent = dlg->hwnd;
  bar->owner = dlg->hwnd;
  bar->id = FID_SYSMENU;
  bar->menuOwner = dlg->hwnd;
  Win* sub = NewWin(Kind::Menu);
  sub->parent = bar->hwnd;
  sub->owner = dlg->hwnd;
  sub->id = SC_SYSMENU;
  sub->menuOwner = dlg->hwnd;
  sub->menu = new QMenu(dw);
  bar->subMenu = sub->hwnd;
  dlg->sysMenu = bar->hwnd;
  dlg->sysSubMenu = sub->hwnd;
  // Shortcuts, not only the dialog's key handler: a focused push button
  // would take Alt+Space as its own Space and press itself. Window managers
  // keep Alt+Space for their own menu, so Shift+F10 and the menu key open it
  // too.
  const HWND owner = dlg->hwnd;
  for (const QKeySequence& seq :
       {QKeySequence(Qt::ALT | Qt::Key_Space), QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
    auto* key = new QShortcut(seq, dw);
    key->setContext(Qt::WindowShortcut);
    // Captures the handle, not the Win pointer, and looks it up at each use, so a shortcut that
    // fires after the record has gone does nothing.
    QObject::connect(key, &QShortcut::activated, dw, [owner] {
      if (Win* d = Find(owner)) ShowSysMenu(d);
    });
  }
  // One item serves both insertions with only its id changed, since MenuMsg copies what it needs.
  // MIS_SYSCOMMAND makes the chosen item arrive as WM_SYSCOMMAND instead of WM_COMMAND.
  MENUITEM mi{MIT_END, MIS_TEXT | MIS_SYSCOMMAND, 0, 0, 0, 0};
  if (dlg->tmpl->frameFlags & FCF_MINBUTTON) {
    mi.id = SC_MINIMIZE;
    MenuMsg(sub, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(PmString(IDS_SC_MINIMIZE)));
  }
  mi.id = SC_CLOSE;
  MenuMsg(sub, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(PmString(IDS_SC_CLOSE)));
  // The window manager owns the title bar, so the menu opens from the
  // dialog's icon in the top left corner of its client area.
  auto* btn = new QToolButton(dw);
  btn->setIcon(ProgramIcon());
  btn->setAutoRaise(true);
  // A click on the icon must not take the focus away from the control being edited.
  btn->setFocusPolicy(Qt::NoFocus);
  // Big enough to hit; it overlaps only the frame's corner of a group box.
  btn->setIconSize(QSize(16, 16));
  btn->setGeometry(0, 0, 18, 18);
  btn->setToolTip(dw->windowTitle());
  const HWND h = dlg->hwnd;
  QObject::connect(btn, &QToolButton::clicked, [h] {
    if (Win* d = Find(h)) ShowSysMenu(d);
  });
  dlg->sysButton = btn;
}

void ShowSysMenu(Win* dlg) {
  Win* sub = Find(dlg->sysSubMenu);
  if (!sub || !sub->menu || !dlg->widget) return;
  // Opens below the icon button, or at the top left of the client area when there is no button.
  const QPoint at = dlg->sysButton ? dlg->sysButton->mapToGlobal(QPoint(0, dlg->sysButton->height()))
                                   : dlg->widget->mapToGlobal(QPoint(0, 0));
  sub->menu->popup(at);
}

MRESULT MenuMsg(Win* w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case MM_QUERYITEM: {
      auto* mi = static_cast<MENUITEM*>(PVOIDFROMMP(mp2));
      const USHORT id = SHORT1FROMMP(mp1);
      // The bar answers for its single entry with the submenu's handle, which is how a caller gets
      // from the bar to the items.
      if (w->subMenu && id == SC_SYSMENU) {
        if (mi) *mi = MENUITEM{0, MIS_TEXT | MIS_SUBMENU, 0, SC_SYSMENU, w->subMenu, 0};
        return TRUE;
      }
      // A record without a QMenu of its own is taken as a bar, and the search goes on in its
      // submenu.
      Win* menu = w->menu ? w : Find(w->subMenu);
      if (!menu || !menu->menu) return FALSE;
      const QList<QAction*> actions = menu->menu->actions();
      for (int i = 0; i < actions.size(); ++i) {
        // Separators never match by id, yet they count in the position i that is reported.
        if (actions[i]->property("pmId").toUInt() == id && !actions[i]->isSeparator()) {
          if (mi)
            *mi = MENUITEM{
                static_cast<SHORT>(i), static_cast<USHORT>(actions[i]->property("pmStyle").toUInt()), 0, id, 0, 0};
          return TRUE;
        }
      }
      return FALSE;
    }
    case MM_INSERTITEM: {
      const auto* mi = static_cast<const MENUITEM*>(PVOIDFROMMP(mp1));
      if (!mi || !w->menu) return MIT_ERROR;
      auto* action = new QAction(w->menu);
      if (mi->afStyle & MIS_SEPARATOR) {
        action->setSeparator(true);
      } else {
        const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
        action->setText(Mnemonic(text ? text : ""));
      }
      // The action carries id and style as properties because MM_QUERYITEM reads them back from
      // there.
      action->setProperty("pmId", mi->id);
      action->setProperty("pmStyle", mi->afStyle);
      const HWND owner = w->menuOwner;
      const USHORT id = mi->id;
      const bool sys = (mi->afStyle & MIS_SYSCOMMAND) != 0;
      // The command is posted, so it is handled from the message queue after the menu's own
      // handler has returned.
      QObject::connect(action, &QAction::triggered, [owner, id, sys] {
        WinPostMsg(owner, sys ? WM_SYSCOMMAND : WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(id)),
                   MPFROM2SHORT(CMDSRC_MENU, FALSE));
      });
      const QList<QAction*> actions = w->menu->actions();
      // A negative position or one past the end appends. With three items, position 1 inserts
      // before the second and returns 1, while 7 appends and returns 3. The new action is not in
      // the list yet, so it does not count.
      const int pos =
          mi->iPosition < 0 || mi->iPosition >= actions.size() ? static_cast<int>(actions.size()) : mi->iPosition;
      if (pos >= actions.size())
        w->menu->addAction(action);
      else
        w->menu->insertAction(actions[pos], action);
      return pos;
    }
    case MM_QUERYITEMCOUNT: {
      Win* menu = w->menu ? w : Find(w->subMenu);
      return menu && menu->menu ? static_cast<MRESULT>(menu->menu->actions().size()) : 0;
    }
  }
  return 0;
}

namespace {

// Inserts a row without the toolkit's habit of selecting the first row added,
// and keeps the entry text of an editable combo box.
LONG InsertRow(QComboBox* cb, SHORT where, const QString& text) {
  int index;
  // Inserts before the first row that sorts after the new text, so equal texts keep their order of
  // arrival; the rows must already be sorted. The comparison goes by UTF-8 bytes and heeds case:
  // in "B", "a" an ascending "C" lands at index 1, before "a".
  if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING) {
    const QByteArray key = text.toUtf8();
    index = cb->count();
    for (int i = 0; i < cb->count(); ++i) {
      const int cmp = std::strcmp(cb->itemText(i).toUtf8().constData(), key.constData());
      if (where == LIT_SORTASCENDING ? cmp > 0 : cmp < 0) {
        index = i;
        break;
      }
    }
  } else if (where < 0 || where > cb->count()) {
    index = cb->count();
  } else {
    index = where;
  }
  const int sel = cb->currentIndex();
  const QString edit = cb->isEditable() ? cb->currentText() : QString();
  const QSignalBlocker block(cb);
  cb->insertItem(index, text);
  // The same row stays selected although its index may move: with row 2 selected, an insertion at
  // 1 makes it 3, and one at 4 leaves it 2.
  cb->setCurrentIndex(sel < 0 ? -1 : (sel >= index ? sel + 1 : sel));
  if (cb->isEditable()) cb->setEditText(edit);
  return index;
}

}  // namespace

// Picks the branch by the widget's class and then by the message. Each branch returns on its own,
// so a message that a control does not know answers 0.
MRESULT ControlMsg(Win* w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  QWidget* widget = w->widget;
  if (!widget) return 0;
  if (auto* check = qobject_cast<QCheckBox*>(widget)) {
    switch (msg) {
      case BM_QUERYCHECK:
        return check->isChecked() ? 1 : 0;
      case BM_SETCHECK: {
        const bool was = check->isChecked();
        // A state set by the program stays silent, whereas BM_CLICK below emits the signals a
        // user's click would. The answer is the state before the change.
        const QSignalBlocker block(check);
        check->setChecked(SHORT1FROMMP(mp1) != 0);
        return was ? 1 : 0;
      }
      case BM_CLICK:
        check->click();
        return 0;
    }
    return 0;
  }
  if (auto* push = qobject_cast<QPushButton*>(widget)) {
    if (msg == BM_CLICK) push->click();
    return 0;
  }
  if (auto* cb = qobject_cast<QComboBox*>(widget)) {
    switch (msg) {
      case LM_QUERYITEMCOUNT:
        return cb->count();
      case LM_INSERTITEM: {
        const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
        return InsertRow(cb, static_cast<SHORT>(SHORT1FROMMP(mp1)), QString::fromUtf8(text ? text : ""));
      }
      case LM_DELETEITEM: {
        const int i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        // A bad index removes nothing, and the answer is the unchanged count.
        if (i < 0 || i >= cb->count()) return cb->count();
        // Removing the selected row would change the entry text of an editable box, so the text is
        // saved here and put back afterwards.
        const QString edit = cb->currentText();
        const QSignalBlocker block(cb);
        cb->removeItem(i);
        if (cb->isEditable()) cb->setEditText(edit);
        return cb->count();
      }
      case LM_DELETEALL: {
        const QString edit = cb->currentText();
        const QSignalBlocker block(cb);
        cb->clear();
        if (cb->isEditable()) cb->setEditText(edit);
        return TRUE;
      }
      case LM_SELECTITEM: {
        const int i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (i >= cb->count()) return FALSE;
        // A zero mp2 clears the selection whatever row is named, and so does a negative index.
        // Signals are not blocked here, unlike in the insertions and deletions.
        cb->setCurrentIndex(LONGFROMMP(mp2) ? i : -1);
        return TRUE;
      }
      case LM_QUERYSELECTION:
        return cb->currentIndex() < 0 ? LIT_NONE : cb->currentIndex();
      case LM_QUERYITEMTEXTLENGTH: {
        const int i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        // Counts UTF-8 bytes without the terminator, so a buffer for LM_QUERYITEMTEXT needs one
        // more.
        return i >= 0 && i < cb->count() ? cb->itemText(i).toUtf8().size() : 0;
      }
      case LM_QUERYITEMTEXT: {
        const int i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        const int size = SHORT2FROMMP(mp1);
        char* buf = static_cast<char*>(PVOIDFROMMP(mp2));
        if (!buf || size <= 0) return 0;
        // Emptied before the index is checked, so a bad index leaves an empty string and not old
        // contents.
        buf[0] = '\0';
        if (i < 0 || i >= cb->count()) return 0;
        const QByteArray t = cb->itemText(i).toUtf8();
        // The size includes the terminator: with size 5 at most 4 bytes are copied.
        const int n = std::min(static_cast<int>(t.size()), size - 1);
        std::memcpy(buf, t.constData(), static_cast<size_t>(n));
        buf[n] = '\0';
        return n;
      }
    }
    return 0;
  }
  if (auto* sb = qobject_cast<QSpinBox*>(widget)) {
    switch (msg) {
      case SPBM_SETLIMITS: {
        // The upper limit comes in mp1 and the lower in mp2. A narrower range can pull the current
        // value in, which would be signalled as a change if the signals were not blocked.
        const QSignalBlocker block(sb);
        sb->setRange(LONGFROMMP(mp2), LONGFROMMP(mp1));
        FitSpinWidth(w, sb);
        return TRUE;
      }
      case SPBM_SETTEXTLIMIT:
        if (QLineEdit* le = sb->findChild<QLineEdit*>()) le->setMaxLength(SHORT1FROMMP(mp1));
        return TRUE;
      case SPBM_SETCURRENTVALUE:
        sb->setValue(LONGFROMMP(mp1));
        return TRUE;
      case SPBM_QUERYVALUE: {
        auto* out = static_cast<LONG*>(PVOIDFROMMP(mp1));
        bool ok = false;
        // Reads the text as it stands in the field, which may not be a valid number yet. With
        // limits 1 to 100 and a value of 40, an emptied field answers FALSE and stores 40 in out.
        const LONG v = sb->cleanText().trimmed().toInt(&ok);
        const bool valid = ok && v >= sb->minimum() && v <= sb->maximum();
        if (SHORT2FROMMP(mp2) != SPBQ_DONOTUPDATE && valid) sb->setValue(v);
        if (out) *out = valid ? v : sb->value();
        return valid ? TRUE : FALSE;
      }
    }
    return 0;
  }
  if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    if (SHORT1FROMMP(mp1) != SMA_SLIDERARMPOSITION) return 0;
    if (msg == SLM_SETSLIDERINFO) {
      const LONG v = static_cast<SHORT>(SHORT1FROMMP(mp2));
      // QProgressBar ignores a value outside its range, so an overshoot is clamped to move the bar
      // to its end: 130 on a 0 to 100 bar shows 100.
      bar->setValue(std::clamp<LONG>(v, bar->minimum(), bar->maximum()));
      return TRUE;
    }
    if (msg == SLM_QUERYSLIDERINFO) return bar->value();
    return 0;
  }
  return 0;
}

}  // namespace pm

using namespace pm;

// ---- Windows and controls ----
HWND WinWindowFromID(HWND parent, ULONG id) {
  Win* p = Find(parent);
  if (!p || p->kind != Kind::Dialog) return 0;
  // The system menu is kept in a field of its own and must be answered before the children are
  // searched by id.
  if (id == FID_SYSMENU) return p->sysMenu;
  for (HWND c : p->children) {
    Win* w = Find(c);
    if (w && w->id == id) return c;
  }
  return 0;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
  Win* w = Find(hwnd);
  if (!w) return 0;
  // A dialog without an owner reports the desktop; any other window without one reports 0.
  if (cmd == QW_OWNER) return w->owner ? w->owner : (w->kind == Kind::Dialog ? HWND_DESKTOP : 0);
  if (cmd == QW_PARENT) return w->parent;
  return 0;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
  Win* w = Find(hwnd);
  return w && index == QWS_ID ? w->id : 0;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
  Win* w = Find(hwnd);
  return w && index == QWL_USER ? w->user : 0;
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value) {
  Win* w = Find(hwnd);
  if (!w || index != QWL_USER) return FALSE;
  w->user = value;
  return TRUE;
}

BOOL WinEnableWindow(HWND hwnd, BOOL enable) {
  QWidget* w = WidgetOf(hwnd);
  if (!w) return FALSE;
  w->setEnabled(enable != 0);
  return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd) {
  QWidget* w = WidgetOf(hwnd);
  // Qt reports a control as disabled while a widget above it is disabled, even if the control
  // itself was enabled.
  return w && w->isEnabled() ? TRUE : FALSE;
}

BOOL WinShowWindow(HWND hwnd, BOOL show) {
  QWidget* w = WidgetOf(hwnd);
  if (!w) return FALSE;
  w->setVisible(show != 0);
  return TRUE;
}

BOOL WinIsWindowVisible(HWND hwnd) {
  QWidget* w = WidgetOf(hwnd);
  // Likewise false for a control whose dialog is not shown yet, whatever WinShowWindow set on it.
  return w && w->isVisible() ? TRUE : FALSE;
}

BOOL WinIsWindow(HAB, HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL WinSetFocus(HWND, HWND hwnd) {
  QWidget* w = WidgetOf(hwnd);
  if (!w) return FALSE;
  w->setFocus(Qt::OtherFocusReason);
  return TRUE;
}

BOOL PmSetToolTip(HWND hwnd, PCSZ text) {
  Win* w = Find(hwnd);
  if (!w || !w->widget || w->kind != Kind::Control) return FALSE;
  w->toolTip = QString::fromUtf8(text ? text : "");
  // The tip is fixed from here on and outranks the one WinSetWindowText derives. Only an entry
  // field given an empty tip goes on to that function, which then chooses the tip by the text's
  // width.
  if (!w->toolTip.isEmpty() || !qobject_cast<QLineEdit*>(w->widget.data())) {
    w->widget->setToolTip(w->toolTip);
    return TRUE;
  }
  return WinSetWindowText(hwnd, w->text.c_str());
}

BOOL WinSetWindowText(HWND hwnd, PCSZ text) {
  Win* w = Find(hwnd);
  if (!w || !w->widget) return FALSE;
  // Recorded for every kind of window, because CurrentText falls back on it for those the user
  // cannot edit.
  w->text = text ? text : "";
  QWidget* widget = w->widget;
  if (w->kind == Kind::Dialog) {
    widget->setWindowTitle(QString::fromUtf8(w->text.c_str()));
    FitTitle(w);
  } else if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
    b->setText(Mnemonic(w->text));
  } else if (auto* l = qobject_cast<QLabel*>(widget)) {
    // Only a label with a buddy has a control to pass a shortcut to, so the others take the plain
    // text.
    l->setText(w->buddy ? Mnemonic(w->text) : Plain(w->text));
  } else if (auto* g = qobject_cast<QGroupBox*>(widget)) {
    g->setTitle(Mnemonic(w->text));
  } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
    const QString t = QString::fromUtf8(w->text.c_str());
    e->setText(t);
    // A name longer than the field shows from its start, as it is read, and
    // whole in the tool tip.
    e->setCursorPosition(0);
    // The insets take away from the usable width: a 200 pixel field with 4 on each side holds a
    // text of 192, and one of 193 gets the whole name as its tip unless a fixed tip is set.
    const QMargins in = LineEditInsets(e);
    const bool fits = QFontMetrics(e->font()).horizontalAdvance(t) <= e->width() - in.left() - in.right();
    e->setToolTip(!w->toolTip.isEmpty() ? w->toolTip : fits ? QString() : t);
  } else if (auto* c = qobject_cast<QComboBox*>(widget)) {
    if (c->isEditable()) {
      c->setEditText(QString::fromUtf8(w->text.c_str()));
    } else {
      // A list without an entry field can only show one of its rows, so the text selects the
      // matching row, and an unknown text leaves the selection alone.
      const int i = c->findText(QString::fromUtf8(w->text.c_str()));
      if (i >= 0) c->setCurrentIndex(i);
    }
  } else if (auto* s = qobject_cast<QSpinBox*>(widget)) {
    bool ok = false;
    const int v = QString::fromUtf8(w->text.c_str()).trimmed().toInt(&ok);
    // Text that is not a number leaves the value as it was, and the function still returns TRUE.
    if (ok) s->setValue(v);
  }
  return TRUE;
}

namespace {
// Controls the user can type into or choose from are read live. The rest give the recorded text,
// since what they display has been through Mnemonic or Plain.
std::string CurrentText(Win* w) {
  QWidget* widget = w->widget;
  if (auto* e = qobject_cast<QLineEdit*>(widget)) return e->text().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(widget)) return c->currentText().toStdString();
  if (auto* s = qobject_cast<QSpinBox*>(widget)) return s->text().toStdString();
  return w->text;
}
}  // namespace

LONG WinQueryWindowText(HWND hwnd, LONG bufSize, char* buf) {
  Win* w = Find(hwnd);
  if (!buf || bufSize <= 0) return 0;
  // Done before the handle is checked, so that the caller gets an empty string even for an unknown
  // window.
  buf[0] = '\0';
  if (!w || !w->widget) return 0;
  const std::string t = CurrentText(w);
  const size_t n = std::min(t.size(), static_cast<size_t>(bufSize - 1));
  std::memcpy(buf, t.data(), n);
  buf[n] = '\0';
  return static_cast<LONG>(n);
}

LONG WinQueryWindowTextLength(HWND hwnd) {
  Win* w = Find(hwnd);
  // In bytes and without the terminator; the buffer for WinQueryWindowText must be one larger to
  // hold the whole text.
  return w && w->widget ? static_cast<LONG>(CurrentText(w).size()) : 0;
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG id, PCSZ text) {
  return WinSetWindowText(WinWindowFromID(hwndDlg, id), text);
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG id, LONG bufSize, char* buf) {
  return static_cast<ULONG>(WinQueryWindowText(WinWindowFromID(hwndDlg, id), bufSize, buf));
}

BOOL WinEnableControl(HWND hwndDlg, ULONG id, BOOL enable) {
  return WinEnableWindow(WinWindowFromID(hwndDlg, id), enable);
}

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG size, const void* value) {
  QWidget* w = WidgetOf(hwnd);
  if (!w || !value) return FALSE;
  switch (id) {
    case PP_FONTNAMESIZE:
      w->setFont(FontFromName(static_cast<const char*>(value)));
      return TRUE;
    case PP_FOREGROUNDCOLOR:
    case PP_BACKGROUNDCOLOR: {
      // A value shorter than a LONG is refused, as the copy below reads that many bytes. The font
      // name above is read up to its terminator instead, without regard to size.
      if (size < sizeof(LONG)) return FALSE;
      LONG rgb;
      std::memcpy(&rgb, value, sizeof rgb);
      if (id == PP_FOREGROUNDCOLOR) {
        // Both roles are set because Qt draws labels with WindowText and entry fields with Text.
        SetColor(w, QPalette::WindowText, rgb);
        SetColor(w, QPalette::Text, rgb);
      } else {
        SetColor(w, QPalette::Window, rgb);
        // A child widget does not paint its Window colour unless it fills its own background.
        w->setAutoFillBackground(true);
      }
      return TRUE;
    }
  }
  return FALSE;
}
