// Dialogs built from templates, their controls and the control messages, the
// default dialog procedure, the system menu and drag and drop on dialogs.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstring>

#include "ui/ids.h"
#include "ui/pm/internal.h"

namespace pm {

PDRAGINFO NewDragInfo(const QMimeData* mime, QPoint pos);
void FreeDragInfo(PDRAGINFO info);

class DlgWidget : public QDialog {
 public:
  DlgWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), hwnd_(hwnd) {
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
      WinPostMsg(hwnd_, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
      return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && e->modifiers() <= Qt::KeypadModifier) {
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
    if (key == Qt::Key_F1) {
      HelpKey(dlg);
      return;
    }
    if (key == Qt::Key_Space && (e->modifiers() & Qt::AltModifier) && dlg->sysMenu) {
      ShowSysMenu(dlg);
      return;
    }
    QWidget::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    // The frame's close is the system menu's Close; without one it cannot close.
    e->ignore();
    Win* dlg = Find(hwnd_);
    if (dlg && dlg->tmpl && (dlg->tmpl->frameFlags & FCF_SYSMENU))
      WinPostMsg(hwnd_, WM_SYSCOMMAND, MPFROMSHORT(static_cast<SHORT>(SC_CLOSE)), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  }
  void reject() override {}
  void contextMenuEvent(QContextMenuEvent* e) override {
    Win* dlg = Find(hwnd_);
    if (dlg && dlg->sysMenu && childAt(e->pos()) == nullptr) ShowSysMenu(dlg);
  }
  void dragEnterEvent(QDragEnterEvent* e) override { DragOver(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { DragOver(e); }
  void dropEvent(QDropEvent* e) override {
    PDRAGINFO info = NewDragInfo(e->mimeData(), e->position().toPoint());
    WinSendMsg(hwnd_, DM_DROP, MPFROMP(info), 0);
    FreeDragInfo(info);
    e->acceptProposedAction();
  }

 private:
  void DragOver(QDropEvent* e) {
    PDRAGINFO info = NewDragInfo(e->mimeData(), e->position().toPoint());
    const MRESULT r = WinSendMsg(hwnd_, DM_DRAGOVER, MPFROMP(info), 0);
    FreeDragInfo(info);
    if (SHORT1FROMMR(r) == DOR_DROP) {
      e->setDropAction(Qt::CopyAction);
      e->accept();
    } else {
      e->ignore();
    }
  }
  HWND hwnd_;
};

namespace {

QWidget* WidgetOf(HWND hwnd) {
  Win* w = Find(hwnd);
  return w ? w->widget.data() : nullptr;
}

void Notify(Win* ctl, USHORT code) {
  Win* dlg = Find(ctl->parent);
  if (!dlg || dlg->building || dlg->destroyed) return;
  WinSendMsg(ctl->owner, WM_CONTROL, MPFROM2SHORT(ctl->id, code), MPFROMHWND(ctl->hwnd));
}

void PostCommand(Win* ctl) {
  WinPostMsg(ctl->owner, WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(ctl->id)),
             MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

int AverageCharWidthX100(const QFontMetrics& fm) {
  static const QString kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return fm.horizontalAdvance(kAlphabet) * 100 / static_cast<int>(kAlphabet.size());
}

void SetColor(QWidget* w, QPalette::ColorRole role, LONG rgb) {
  QPalette pal = w->palette();
  pal.setColor(role, QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  w->setPalette(pal);
}

Qt::Alignment TextAlignment(ULONG style) {
  Qt::Alignment a = (style & DT_CENTER) ? Qt::AlignHCenter : (style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  return a | ((style & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop);
}

// How far a line edit's frame and margins reach in from its edges to where it
// draws text (the toolkit keeps 2 px on either side of the text itself).
QMargins LineEditInsets(const QLineEdit* le) {
  QStyleOptionFrame opt;
  opt.initFrom(le);
  opt.rect = QRect(0, 0, 200, 100);
  opt.lineWidth = le->hasFrame() ? le->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, le) : 0;
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  const QRect text = le->style()->subElementRect(QStyle::SE_LineEditContents, &opt, le).marginsRemoved(le->textMargins());
  return QMargins(text.left() + 2, text.top(), opt.rect.right() - text.right() + 2, opt.rect.bottom() - text.bottom());
}

// The spin buttons' arrows as narrow as the old platform draws them, so the
// value field keeps most of the control's width.
class NarrowSpinArrows : public QProxyStyle {
 public:
  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                       const QWidget* w) const override {
    const QRect base = QProxyStyle::subControlRect(cc, opt, sc, w);
    if (cc != CC_SpinBox || (sc != SC_SpinBoxUp && sc != SC_SpinBoxDown && sc != SC_SpinBoxEditField)) return base;
    const QRect up = QProxyStyle::subControlRect(cc, opt, SC_SpinBoxUp, w);
    const int cut = up.width() - kArrowWidth;
    if (cut <= 0) return base;
    return sc == SC_SpinBoxEditField ? base.adjusted(0, 0, cut, 0) : base.adjusted(cut, 0, 0, 0);
  }

 private:
  static constexpr int kArrowWidth = 11;
};

QStyle* SpinStyle() {
  static QPointer<QProxyStyle> style;
  if (!style) {
    style = new NarrowSpinArrows;
    style->setParent(qApp);
  }
  return style;
}

// A spin button is as wide as the widest value its limits allow needs (at
// least its template width), so no value shows cut at its front.
void FitSpinWidth(Win* w, QSpinBox* sb) {
  const QLineEdit* le = sb->findChild<QLineEdit*>();
  if (!le || w->templateWidth <= 0) return;
  const QFontMetrics fm(sb->font());
  int widestDigit = 0;
  for (char d = '0'; d <= '9'; ++d) widestDigit = std::max(widestDigit, fm.horizontalAdvance(QChar(d)));
  const long long widest = std::max(std::llabs(sb->minimum()), std::llabs(sb->maximum()));
  const int digits = static_cast<int>(std::to_string(widest).size());
  const int text = digits * widestDigit + (sb->minimum() < 0 ? fm.horizontalAdvance(QChar('-')) : 0);
  // The value field's share of the control, from the style (the field's own
  // geometry follows only once the box has been laid out).
  QStyleOptionSpinBox opt;
  opt.initFrom(sb);
  opt.rect = QRect(0, 0, w->templateWidth, sb->height());
  opt.frame = sb->hasFrame();
  opt.buttonSymbols = sb->buttonSymbols();
  opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  const QRect field = sb->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, sb);
  const QMargins in = LineEditInsets(le);
  const int around = w->templateWidth - field.width() + in.left() + in.right();
  sb->resize(std::max(w->templateWidth, text + around), sb->height());
}

// One control of a template as a widget, registered under its id.
Win* BuildControl(Win* dlg, const CtlTemplate& c, QWidget* parent) {
  Win* w = NewWin(Kind::Control);
  w->parent = dlg->hwnd;
  w->owner = dlg->hwnd;
  w->id = c.id;
  w->cls = c.cls;
  w->style = c.style;
  w->text = c.text ? c.text : "";
  w->increments = c.data > 0 ? c.data : 100;
  const HWND h = w->hwnd;
  QWidget* widget = nullptr;
  switch (c.cls) {
    case CtlClass::Button: {
      if ((c.style & BS_PRIMARYSTYLES) == BS_AUTOCHECKBOX || (c.style & BS_PRIMARYSTYLES) == BS_CHECKBOX) {
        auto* cb = new QCheckBox(Mnemonic(w->text), parent);
        QObject::connect(cb, &QCheckBox::clicked, [h] {
          if (Win* me = Find(h)) Notify(me, BN_CLICKED);
        });
        widget = cb;
      } else {
        auto* pb = new QPushButton(Mnemonic(w->text), parent);
        pb->setAutoDefault(false);
        pb->setDefault((c.style & BS_DEFAULT) != 0);
        QObject::connect(pb, &QPushButton::clicked, [h] {
          if (Win* me = Find(h)) PostCommand(me);
        });
        widget = pb;
      }
      widget->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
      break;
    }
    case CtlClass::Static: {
      const ULONG kind = c.style & SS_PRIMARYSTYLES;
      if (kind == SS_GROUPBOX) {
        auto* gb = new QGroupBox(Mnemonic(w->text), parent);
        widget = gb;
      } else if (kind == SS_ICON || kind == SS_BITMAP) {
        auto* lbl = new QLabel(parent);
        const ULONG id = w->text.size() > 1 && w->text[0] == '#' ? static_cast<ULONG>(std::atoi(w->text.c_str() + 1)) : 0;
        lbl->setPixmap(ImagePixmap(id, kind == SS_ICON));
        lbl->setAlignment(Qt::AlignCenter);
        widget = lbl;
      } else {
        auto* lbl = new QLabel(Plain(w->text), parent);
        lbl->setAlignment(TextAlignment(c.style));
        lbl->setTextFormat(Qt::PlainText);
        lbl->setWordWrap((c.style & DT_WORDBREAK) != 0);
        widget = lbl;
      }
      widget->setFocusPolicy(Qt::NoFocus);
      break;
    }
    case CtlClass::EntryField: {
      auto* le = new QLineEdit(QString::fromUtf8(w->text.c_str()), parent);
      le->setReadOnly((c.style & ES_READONLY) != 0);
      le->setFrame((c.style & ES_MARGIN) != 0);
      le->setAcceptDrops(false);
      le->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
      QObject::connect(le, &QLineEdit::textChanged, [h] {
        if (Win* me = Find(h)) Notify(me, EN_CHANGE);
      });
      widget = le;
      break;
    }
    case CtlClass::ComboBox: {
      auto* cb = new QComboBox(parent);
      const bool editable = (c.style & CBS_DROPDOWN) != 0;
      cb->setEditable(editable);
      cb->setInsertPolicy(QComboBox::NoInsert);
      cb->setMaxVisibleItems(16);
      if (editable) {
        cb->lineEdit()->setAcceptDrops(false);
        cb->setCompleter(nullptr);
        QObject::connect(cb, &QComboBox::editTextChanged, [h] {
          if (Win* me = Find(h)) Notify(me, CBN_EFCHANGE);
        });
        QObject::connect(cb, &QComboBox::currentIndexChanged, [h] {
          if (Win* me = Find(h)) Notify(me, CBN_LBSELECT);
        });
      } else {
        QObject::connect(cb, &QComboBox::currentIndexChanged, [h] {
          if (Win* me = Find(h)) {
            Notify(me, CBN_EFCHANGE);
            Notify(me, CBN_LBSELECT);
          }
        });
      }
      cb->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
      widget = cb;
      break;
    }
    case CtlClass::SpinButton: {
      auto* sb = new QSpinBox(parent);
      sb->setStyle(SpinStyle());
      sb->setRange(0, 0);
      sb->setAlignment((c.style & SPBS_JUSTCENTER) == SPBS_JUSTCENTER ? Qt::AlignCenter : Qt::AlignLeft);
      sb->setAcceptDrops(false);
      if (QLineEdit* le = sb->findChild<QLineEdit*>()) le->setAcceptDrops(false);
      QObject::connect(sb, &QSpinBox::valueChanged, [h] {
        if (Win* me = Find(h)) Notify(me, SPBN_CHANGE);
      });
      sb->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
      widget = sb;
      break;
    }
    case CtlClass::Slider: {
      auto* pb = new QProgressBar(parent);
      pb->setRange(0, std::max<LONG>(w->increments - 1, 1));
      pb->setValue(0);
      pb->setTextVisible(false);
      pb->setFocusPolicy(Qt::NoFocus);
      widget = pb;
      break;
    }
  }
  widget->setProperty("pmHwnd", QVariant::fromValue<qulonglong>(h));
  widget->setAcceptDrops(false);
  if (c.font) widget->setFont(FontFromName(c.font));
  if (c.fgColor >= 0) {
    SetColor(widget, QPalette::WindowText, c.fgColor);
    SetColor(widget, QPalette::Text, c.fgColor);
  }
  widget->setEnabled((c.style & WS_DISABLED) == 0);
  w->widget = widget;
  return w;
}

void PlaceControl(Win* dlg, Win* w, const CtlTemplate& c) {
  QWidget* widget = w->widget;
  const int left = static_cast<int>(std::lround(c.x * dlg->unitX));
  const int right = static_cast<int>(std::lround((c.x + c.cx) * dlg->unitX));
  const int top = static_cast<int>(std::lround((dlg->tmpl->cy - (c.y + c.cy)) * dlg->unitY));
  const int bottom = static_cast<int>(std::lround((dlg->tmpl->cy - c.y) * dlg->unitY));
  QRect r(left, top, right - left, bottom - top);
  w->templateWidth = r.width();
  if (c.cls == CtlClass::ComboBox) r.setHeight(std::min(r.height(), widget->sizeHint().height()));
  if (c.cls == CtlClass::Static && (c.style & SS_PRIMARYSTYLES) == SS_ICON) {
    // An icon control takes its icon's size, whatever the template says,
    // standing on the template's lower left corner.
    if (auto* lbl = qobject_cast<QLabel*>(widget); lbl && !lbl->pixmap().isNull()) {
      const QSize icon = lbl->pixmap().deviceIndependentSize().toSize();
      r = QRect(left, bottom - icon.height(), icon.width(), icon.height());
    }
  }
  if (c.cls == CtlClass::EntryField && (c.style & ES_MARGIN)) {
    // The margin is drawn outside the rectangle: the text gets all of it.
    if (auto* le = qobject_cast<QLineEdit*>(widget)) r = r.marginsAdded(LineEditInsets(le));
  }
  widget->setGeometry(r);
  if (auto* sb = qobject_cast<QSpinBox*>(widget)) FitSpinWidth(w, sb);
}

void BuildSysMenu(Win* dlg, DlgWidget* dw) {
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
  // A shortcut, not only the dialog's key handler: a focused push button
  // would take Alt+Space as its own Space and press itself.
  const HWND owner = dlg->hwnd;
  auto* key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), dw);
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, dw, [owner] {
    if (Win* d = Find(owner)) ShowSysMenu(d);
  });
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
  btn->setFocusPolicy(Qt::NoFocus);
  btn->setIconSize(QSize(10, 10));
  btn->setGeometry(0, 0, 12, 12);
  btn->setToolTip(dw->windowTitle());
  const HWND h = dlg->hwnd;
  QObject::connect(btn, &QToolButton::clicked, [h] {
    if (Win* d = Find(h)) ShowSysMenu(d);
  });
  dlg->sysButton = btn;
}

}  // namespace

void ShowSysMenu(Win* dlg) {
  Win* sub = Find(dlg->sysSubMenu);
  if (!sub || !sub->menu || !dlg->widget) return;
  const QPoint at = dlg->sysButton ? dlg->sysButton->mapToGlobal(QPoint(0, dlg->sysButton->height()))
                                   : dlg->widget->mapToGlobal(QPoint(0, 0));
  sub->menu->popup(at);
}

MRESULT MenuMsg(Win* w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case MM_QUERYITEM: {
      auto* mi = static_cast<MENUITEM*>(PVOIDFROMMP(mp2));
      const USHORT id = SHORT1FROMMP(mp1);
      if (w->subMenu && id == SC_SYSMENU) {
        if (mi) *mi = MENUITEM{0, MIS_TEXT | MIS_SUBMENU, 0, SC_SYSMENU, w->subMenu, 0};
        return TRUE;
      }
      Win* menu = w->menu ? w : Find(w->subMenu);
      if (!menu || !menu->menu) return FALSE;
      const QList<QAction*> actions = menu->menu->actions();
      for (int i = 0; i < actions.size(); ++i) {
        if (actions[i]->property("pmId").toUInt() == id && !actions[i]->isSeparator()) {
          if (mi) *mi = MENUITEM{static_cast<SHORT>(i), static_cast<USHORT>(actions[i]->property("pmStyle").toUInt()), 0, id, 0, 0};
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
      action->setProperty("pmId", mi->id);
      action->setProperty("pmStyle", mi->afStyle);
      const HWND owner = w->menuOwner;
      const USHORT id = mi->id;
      const bool sys = (mi->afStyle & MIS_SYSCOMMAND) != 0;
      QObject::connect(action, &QAction::triggered, [owner, id, sys] {
        WinPostMsg(owner, sys ? WM_SYSCOMMAND : WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(id)),
                   MPFROM2SHORT(CMDSRC_MENU, FALSE));
      });
      const QList<QAction*> actions = w->menu->actions();
      const int pos = mi->iPosition < 0 || mi->iPosition >= actions.size() ? static_cast<int>(actions.size()) : mi->iPosition;
      if (pos >= actions.size()) w->menu->addAction(action);
      else w->menu->insertAction(actions[pos], action);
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
  cb->setCurrentIndex(sel < 0 ? -1 : (sel >= index ? sel + 1 : sel));
  if (cb->isEditable()) cb->setEditText(edit);
  return index;
}

}  // namespace

MRESULT ControlMsg(Win* w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  QWidget* widget = w->widget;
  if (!widget) return 0;
  if (auto* check = qobject_cast<QCheckBox*>(widget)) {
    switch (msg) {
      case BM_QUERYCHECK: return check->isChecked() ? 1 : 0;
      case BM_SETCHECK: {
        const bool was = check->isChecked();
        const QSignalBlocker block(check);
        check->setChecked(SHORT1FROMMP(mp1) != 0);
        return was ? 1 : 0;
      }
      case BM_CLICK: check->click(); return 0;
    }
    return 0;
  }
  if (auto* push = qobject_cast<QPushButton*>(widget)) {
    if (msg == BM_CLICK) push->click();
    return 0;
  }
  if (auto* cb = qobject_cast<QComboBox*>(widget)) {
    switch (msg) {
      case LM_QUERYITEMCOUNT: return cb->count();
      case LM_INSERTITEM: {
        const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
        return InsertRow(cb, static_cast<SHORT>(SHORT1FROMMP(mp1)), QString::fromUtf8(text ? text : ""));
      }
      case LM_DELETEITEM: {
        const int i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (i < 0 || i >= cb->count()) return cb->count();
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
        cb->setCurrentIndex(LONGFROMMP(mp2) ? i : -1);
        return TRUE;
      }
      case LM_QUERYSELECTION: return cb->currentIndex() < 0 ? LIT_NONE : cb->currentIndex();
      case LM_QUERYITEMTEXTLENGTH: {
        const int i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        return i >= 0 && i < cb->count() ? cb->itemText(i).toUtf8().size() : 0;
      }
      case LM_QUERYITEMTEXT: {
        const int i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        const int size = SHORT2FROMMP(mp1);
        char* buf = static_cast<char*>(PVOIDFROMMP(mp2));
        if (!buf || size <= 0) return 0;
        buf[0] = '\0';
        if (i < 0 || i >= cb->count()) return 0;
        const QByteArray t = cb->itemText(i).toUtf8();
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
        const QSignalBlocker block(sb);
        sb->setRange(LONGFROMMP(mp2), LONGFROMMP(mp1));
        FitSpinWidth(w, sb);
        return TRUE;
      }
      case SPBM_SETTEXTLIMIT:
        if (QLineEdit* le = sb->findChild<QLineEdit*>()) le->setMaxLength(SHORT1FROMMP(mp1));
        return TRUE;
      case SPBM_SETCURRENTVALUE: sb->setValue(LONGFROMMP(mp1)); return TRUE;
      case SPBM_QUERYVALUE: {
        auto* out = static_cast<LONG*>(PVOIDFROMMP(mp1));
        bool ok = false;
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
      bar->setValue(std::clamp<LONG>(v, bar->minimum(), bar->maximum()));
      return TRUE;
    }
    if (msg == SLM_QUERYSLIDERINFO) return bar->value();
    return 0;
  }
  return 0;
}

// ---- Dialogs ----
namespace {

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
    if (auto* gb = qobject_cast<QGroupBox*>(built[static_cast<size_t>(i)]->widget.data())) gb->lower();
  }
  // A label's mnemonic moves to the next control that takes the focus.
  for (size_t i = 0; i < built.size(); ++i) {
    auto* lbl = qobject_cast<QLabel*>(built[i]->widget.data());
    if (!lbl || built[i]->text.find('~') == std::string::npos) continue;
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
  int y = base.bottom() + 1 - static_cast<int>(std::lround(t->y * dlg->unitY)) - height;
  x = std::clamp(x, avail.left(), std::max(avail.left(), avail.right() + 1 - width));
  y = std::clamp(y, avail.top(), std::max(avail.top(), avail.bottom() + 1 - height));
  dw->move(x, y);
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
  const MRESULT setFocus = WinSendMsg(h, WM_INITDLG, MPFROMHWND(focus), MPFROMP(createParams));
  Win* again = Find(h);
  if (!again) return 0;
  if (!again->dismissed) {
    dw->show();
    if (!setFocus && focus) {
      if (QWidget* fw = WidgetOf(focus); fw && fw->isEnabled()) fw->setFocus(Qt::OtherFocusReason);
    }
    dw->activateWindow();
    dw->raise();
  }
  if (Hooks().dialogUp) {
    const ULONG dlgId = id;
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

ULONG WinDlgBox(HWND parent, HWND owner, PFNWP proc, HMODULE, ULONG id, void* createParams) {
  const HWND h = BuildDialog(parent, owner, proc, id, createParams, true);
  Win* dlg = Find(h);
  if (!dlg) return DID_ERROR;
  QEventLoop loop;
  if (!dlg->dismissed) {
    dlg->loop = &loop;
    NestedLoop nested;
    loop.exec();
  }
  dlg = Find(h);
  if (!dlg) return DID_ERROR;
  dlg->loop = nullptr;
  const ULONG result = dlg->result;
  WinDestroyWindow(h);
  return result;
}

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
    case WM_COMMAND: WinDismissDlg(hwnd, SHORT1FROMMP(mp1)); return 0;
    case WM_CLOSE: WinDismissDlg(hwnd, DID_CANCEL); return 0;
    case WM_SYSCOMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE: WinPostMsg(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: if (dlg->widget) dlg->widget->showMinimized(); return 0;
        case SC_RESTORE: if (dlg->widget) dlg->widget->showNormal(); return 0;
      }
      return 0;
    case DM_DRAGOVER: return MRFROM2SHORT(DOR_NEVERDROP, 0);
    case WM_INITDLG: return FALSE;
  }
  return 0;
}

BOOL WinDestroyWindow(HWND hwnd) {
  Win* w = Find(hwnd);
  if (!w) return FALSE;
  if (w->kind == Kind::Dialog) {
    CallProc(w, WM_DESTROY, 0, 0);
    w = Find(hwnd);
    if (!w) return TRUE;
    w->destroyed = true;
    if (w->loop) w->loop->quit();
    for (HWND c : w->children) Forget(c);
    if (w->sysMenu) Forget(w->sysMenu);
    if (w->sysSubMenu) Forget(w->sysSubMenu);
    if (QWidget* widget = w->widget) {
      for (QObject* child : widget->findChildren<QObject*>()) child->blockSignals(true);
      widget->hide();
      widget->deleteLater();
    }
    // Dialogs it owns go with it.
    const std::vector<HWND> owned = OwnedDialogs(hwnd);
    Forget(hwnd);
    for (HWND o : owned) WinDestroyWindow(o);
    return TRUE;
  }
  if (w->kind == Kind::Help) {
    if (w->widget) w->widget->deleteLater();
    Forget(hwnd);
    return TRUE;
  }
  return FALSE;
}

// ---- Windows and controls ----
HWND WinWindowFromID(HWND parent, ULONG id) {
  Win* p = Find(parent);
  if (!p || p->kind != Kind::Dialog) return 0;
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
  return w && w->isVisible() ? TRUE : FALSE;
}

BOOL WinIsWindow(HAB, HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL WinSetFocus(HWND, HWND hwnd) {
  QWidget* w = WidgetOf(hwnd);
  if (!w) return FALSE;
  w->setFocus(Qt::OtherFocusReason);
  return TRUE;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ text) {
  Win* w = Find(hwnd);
  if (!w || !w->widget) return FALSE;
  w->text = text ? text : "";
  QWidget* widget = w->widget;
  if (w->kind == Kind::Dialog) {
    widget->setWindowTitle(QString::fromUtf8(w->text.c_str()));
  } else if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
    b->setText(Mnemonic(w->text));
  } else if (auto* l = qobject_cast<QLabel*>(widget)) {
    l->setText(w->buddy ? Mnemonic(w->text) : Plain(w->text));
  } else if (auto* g = qobject_cast<QGroupBox*>(widget)) {
    g->setTitle(Mnemonic(w->text));
  } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
    const QString t = QString::fromUtf8(w->text.c_str());
    e->setText(t);
    // A name longer than the field shows from its start, as it is read, and
    // whole in the tool tip.
    e->setCursorPosition(0);
    const QMargins in = LineEditInsets(e);
    const bool fits = QFontMetrics(e->font()).horizontalAdvance(t) <= e->width() - in.left() - in.right();
    e->setToolTip(fits ? QString() : t);
  } else if (auto* c = qobject_cast<QComboBox*>(widget)) {
    if (c->isEditable()) {
      c->setEditText(QString::fromUtf8(w->text.c_str()));
    } else {
      const int i = c->findText(QString::fromUtf8(w->text.c_str()));
      if (i >= 0) c->setCurrentIndex(i);
    }
  } else if (auto* s = qobject_cast<QSpinBox*>(widget)) {
    bool ok = false;
    const int v = QString::fromUtf8(w->text.c_str()).trimmed().toInt(&ok);
    if (ok) s->setValue(v);
  }
  return TRUE;
}

namespace {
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
    case PP_FONTNAMESIZE: w->setFont(FontFromName(static_cast<const char*>(value))); return TRUE;
    case PP_FOREGROUNDCOLOR:
    case PP_BACKGROUNDCOLOR: {
      if (size < sizeof(LONG)) return FALSE;
      LONG rgb;
      std::memcpy(&rgb, value, sizeof rgb);
      if (id == PP_FOREGROUNDCOLOR) {
        SetColor(w, QPalette::WindowText, rgb);
        SetColor(w, QPalette::Text, rgb);
      } else {
        SetColor(w, QPalette::Window, rgb);
        w->setAutoFillBackground(true);
      }
      return TRUE;
    }
  }
  return FALSE;
}
