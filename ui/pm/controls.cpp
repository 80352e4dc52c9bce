// The control factory: one template control as a widget (its class, style,
// font and colours), placed in pixels as the old platform places it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ui/ids.h"
#include "ui/pm/internal.h"

namespace pm {

namespace {

// Builds the Qt widget for one control of a dialog template and gives it its place in pixels.
// BuildControl comes first, as it creates the record and widget that PlaceControl then measures
// and moves; placing also stores the template width that FitSpinWidth starts from. What the user
// does goes back to the owner as messages: a push button posts WM_COMMAND, the other controls send
// WM_CONTROL through Notify. Signal handlers hold the window handle rather than the record and
// look it up each time, so a late signal for a vanished control does nothing.
void PostCommand(Win* ctl) {
  WinPostMsg(ctl->owner, WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(ctl->id)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

// Centre wins over right when both bits are set; with no bits the text sits at the top left.
Qt::Alignment TextAlignment(ULONG style) {
  Qt::Alignment a = (style & DT_CENTER) ? Qt::AlignHCenter : (style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  return a | ((style & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop);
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
    // What the arrows lose the field gains: with 16 px arrows cut is 5, so their left edge and the
    // field's right edge both move 5 px to the right. Arrows already 11 px or narrower stay as
    // they are.
    const int cut = up.width() - kArrowWidth;
    if (cut <= 0) return base;
    return sc == SC_SpinBoxEditField ? base.adjusted(0, 0, cut, 0) : base.adjusted(cut, 0, 0, 0);
  }

 private:
  static constexpr int kArrowWidth = 11;
};

QStyle* SpinStyle() {
  // All spin buttons share one style. A widget does not own the style it is given, so the
  // application does, and the QPointer turns null when the application deletes it, letting a later
  // call create a new one.
  static QPointer<QProxyStyle> style;
  if (!style) {
    style = new NarrowSpinArrows;
    style->setParent(qApp);
  }
  return style;
}

}  // namespace

// Sent, not posted: the dialog procedure has handled the change before the widget's signal
// returns. Nothing is sent while the dialog is being built or after it is destroyed, so initial
// values do not look like user input.
void Notify(Win* ctl, USHORT code) {
  Win* dlg = Find(ctl->parent);
  if (!dlg || dlg->building || dlg->destroyed) return;
  WinSendMsg(ctl->owner, WM_CONTROL, MPFROM2SHORT(ctl->id, code), MPFROMHWND(ctl->hwnd));
}

// rgb is 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. The other palette roles keep their
// colours.
void SetColor(QWidget* w, QPalette::ColorRole role, LONG rgb) {
  QPalette pal = w->palette();
  pal.setColor(role, QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  w->setPalette(pal);
}

// How far a line edit's frame and margins reach in from its edges to where it
// draws text (the toolkit keeps 2 px on either side of the text itself).
QMargins LineEditInsets(const QLineEdit* le) {
  QStyleOptionFrame opt;
  opt.initFrom(le);
  // Any rectangle large enough will do, since only the distances from its edges to the text are
  // used.
  opt.rect = QRect(0, 0, 200, 100);
  opt.lineWidth = le->hasFrame() ? le->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, le) : 0;
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  const QRect text =
      le->style()->subElementRect(QStyle::SE_LineEditContents, &opt, le).marginsRemoved(le->textMargins());
  return QMargins(text.left() + 2, text.top(), opt.rect.right() - text.right() + 2, opt.rect.bottom() - text.bottom());
}

// A spin button is as wide as the widest value its limits allow needs (at
// least its template width), so no value shows cut at its front.
void FitSpinWidth(Win* w, QSpinBox* sb) {
  const QLineEdit* le = sb->findChild<QLineEdit*>();
  // The template width is known only once PlaceControl has run; until then there is nothing to
  // fit.
  if (!le || w->templateWidth <= 0) return;
  const QFontMetrics fm(sb->font());
  int widestDigit = 0;
  for (char d = '0'; d <= '9'; ++d) widestDigit = std::max(widestDigit, fm.horizontalAdvance(QChar(d)));
  // Taken as long long, because the absolute value of the lowest int does not fit in an int.
  const long long widest = std::max(std::llabs(sb->minimum()), std::llabs(sb->maximum()));
  const int digits = static_cast<int>(std::to_string(widest).size());
  // Limits of -50 and 1000 reserve four of the widest digit plus a minus sign, enough for any
  // value between them.
  const int text = digits * widestDigit + (sb->minimum() < 0 ? fm.horizontalAdvance(QChar('-')) : 0);
  // The value field's share of the control, from the style (the field's own
  // geometry follows only once the box has been laid out).
  QStyleOptionSpinBox opt;
  opt.initFrom(sb);
  opt.rect = QRect(0, 0, w->templateWidth, sb->height());
  opt.frame = sb->hasFrame();
  opt.buttonSymbols = sb->buttonSymbols();
  opt.subControls =
      QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  const QRect field = sb->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, sb);
  const QMargins in = LineEditInsets(le);
  // Everything that is not text: a 60 px template with a 45 px field and insets of 3 and 3 gives
  // 21, so 50 px of text needs a 71 px control.
  const int around = w->templateWidth - field.width() + in.left() + in.right();
  // Starts from the template width, not the present one, so narrower limits set later let the
  // control shrink again.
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
  // A template without a count gets 100 steps; the Slider case below turns this into its range.
  w->increments = c.data > 0 ? c.data : 100;
  const HWND h = w->hwnd;
  QWidget* widget = nullptr;
  switch (c.cls) {
    case CtlClass::Button: {
      if ((c.style & BS_PRIMARYSTYLES) == BS_AUTOCHECKBOX || (c.style & BS_PRIMARYSTYLES) == BS_CHECKBOX) {
        auto* cb = new QCheckBox(Mnemonic(w->text), parent);
        // clicked() fires for the user and for click(), but not for setChecked(), so a state set
        // by the program is not reported.
        QObject::connect(cb, &QCheckBox::clicked, [h] {
          if (Win* me = Find(h)) Notify(me, BN_CLICKED);
        });
        widget = cb;
      } else {
        auto* pb = new QPushButton(Mnemonic(w->text), parent);
        // Otherwise a push button in a QDialog becomes the default as soon as it has the focus,
        // and Enter would no longer press the one marked BS_DEFAULT.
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
        // Image controls name their picture as "#" and a number: "#12" gives 12, while text
        // without the "#" gives 0.
        const ULONG id =
            w->text.size() > 1 && w->text[0] == '#' ? static_cast<ULONG>(std::atoi(w->text.c_str() + 1)) : 0;
        lbl->setPixmap(ImagePixmap(id, kind == SS_ICON));
        lbl->setAlignment(Qt::AlignCenter);
        widget = lbl;
      } else {
        auto* lbl = new QLabel(Plain(w->text), parent);
        lbl->setAlignment(TextAlignment(c.style));
        // Keeps text that looks like markup from being drawn as rich text.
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
      // textChanged() also fires for text the program sets, so WinSetWindowText leads to EN_CHANGE
      // as well.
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
        // An editable box brings a completer that would extend what the user types.
        cb->setCompleter(nullptr);
        QObject::connect(cb, &QComboBox::editTextChanged, [h] {
          if (Win* me = Find(h)) Notify(me, CBN_EFCHANGE);
        });
        QObject::connect(cb, &QComboBox::currentIndexChanged, [h] {
          if (Win* me = Find(h)) Notify(me, CBN_LBSELECT);
        });
      } else {
        // Without an entry field there is no text signal, so one change of row sends both codes,
        // the text change first.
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
      // Holds only 0 until SPBM_SETLIMITS sets the real limits.
      sb->setRange(0, 0);
      sb->setAlignment((c.style & SPBS_JUSTCENTER) == SPBS_JUSTCENTER ? Qt::AlignCenter : Qt::AlignLeft);
      sb->setAcceptDrops(false);
      // The line edit inside the box accepts drops by itself and has to be told separately.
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
      // 100 steps give positions 0 to 99. The upper end is at least 1, because a QProgressBar with
      // the range 0 to 0 shows a busy animation instead of a position.
      pb->setRange(0, std::max<LONG>(w->increments - 1, 1));
      pb->setValue(0);
      pb->setTextVisible(false);
      pb->setFocusPolicy(Qt::NoFocus);
      widget = pb;
      break;
    }
  }
  // Leads from a widget back to its window handle.
  widget->setProperty("pmHwnd", QVariant::fromValue<qulonglong>(h));
  widget->setAcceptDrops(false);
  if (c.font) widget->setFont(FontFromName(c.font));
  // A negative colour means the template sets none.
  if (c.fgColor >= 0) {
    SetColor(widget, QPalette::WindowText, c.fgColor);
    SetColor(widget, QPalette::Text, c.fgColor);
  }
  widget->setEnabled((c.style & WS_DISABLED) == 0);
  w->widget = widget;
  return w;
}

// Template coordinates count upwards from the dialog's lower edge, widget coordinates downwards
// from the top, so y is turned over: in a dialog 100 units high, a control at y 10 with height 20
// and 2 px per unit runs from 140 to 180.
void PlaceControl(Win* dlg, Win* w, const CtlTemplate& c) {
  QWidget* widget = w->widget;
  // Edges are rounded, not sizes, so neighbours meet without a gap or overlap: at 1.5 px per unit,
  // a control from 1 to 2 covers pixels 2 to 3 and the next one starts at 3.
  const int left = static_cast<int>(std::lround(c.x * dlg->unitX));
  const int right = static_cast<int>(std::lround((c.x + c.cx) * dlg->unitX));
  const int top = static_cast<int>(std::lround((dlg->tmpl->cy - (c.y + c.cy)) * dlg->unitY));
  const int bottom = static_cast<int>(std::lround((dlg->tmpl->cy - c.y) * dlg->unitY));
  QRect r(left, top, right - left, bottom - top);
  w->templateWidth = r.width();
  // A combo box's template height may include its dropped list, so the closed box is no higher
  // than it needs to be.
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
  // Comes after setGeometry(), as it uses the control's height and then changes only the width.
  if (auto* sb = qobject_cast<QSpinBox*>(widget)) FitSpinWidth(w, sb);
}

}  // namespace pm
