/*
 * Typed and data-bound editor controls. filterChar is the per-keystroke rule set that both TZREdit
 * and the combo box's line edit consult; FocusColorHelper changes the background colour and the
 * input-method setting as focus enters and leaves. FieldLink binds a control to a dataset field
 * through two callbacks, one reading the control's text and one showing a value. It refreshes on
 * dataset signals and checks and writes the text back when focus leaves. Each data-bound control
 * creates its FieldLink as a child QObject, which is how commitEditors finds the links of a
 * window, trying the focused one first and stopping at the first refusal.
 */
#include "controls/zredits.h"

#include "controls/tcolor.h"
#include "platform/dataset/dataset.h"
#include "platform/os/gbk.h"
#include "platform/ui/common.h"
#include "platform/ui/inputlimit.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <algorithm>

namespace zr::controls {

// One input-method name shared by all editors. A string editor losing focus stores its ImeName
// here, and the next string editor gaining focus receives it.
QString &imeMemory() {
  static QString name;
  return name;
}

namespace {

// QLineEdit's own default stands for "no maximum set".
constexpr int kNoMax = 32767;

bool isDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

// The property holds a colour as a TColor integer. When it is absent, the helper's own
// ColorOnFocus is used.
QColor focusColorOf(QWidget *w, const QColor &fallback) {
  // The data source hands editors the focus colour of the state (browse or edit).
  const QVariant v = w->property("FocusColor");
  return v.isValid() ? fromTColor(v.toInt()) : fallback;
}

void selectAllLater(QLineEdit *e) {
  // A zero-timeout timer runs after the focus change in progress, putting focus back on the
  // refused editor and selecting its text. Because e is the context object, nothing runs if e is
  // destroyed first.
  QTimer::singleShot(0, e, [e] {
    e->setFocus(Qt::OtherFocusReason);
    e->selectAll();
  });
}

// Characters a typed column itself takes, whatever the control's kind.
bool fieldAccepts(const zr::data::Field *f, QChar c) {
  // With no field (no link, an inactive dataset or an unknown name) every character passes.
  // Numeric fields take digits, signs, both separators and an exponent letter; date fields take
  // digits, '-' and '/'.
  if (!f)
    return true;
  const QString k = f->dataKind();
  if (k == u"N")
    return isDigit(c) || QStringView(u"+-.,eE").contains(c);
  if (k == u"D")
    return isDigit(c) || c == u'-' || c == u'/';
  return true;
}

} // namespace

CharVerdict filterChar(TEditTypes type, const QString &text, int selStart, int selLength, QChar typed,
                       int currentMaxLength, QChar decimalSeparator) {
  CharVerdict v;
  v.insert = QString(typed);
  // Delete, Esc and the other keys that carry a control character are the edit's own keys.
  if (typed.unicode() < 0x20 || typed.unicode() == 0x7f) {
    v.accepted = true;
    return v;
  }
  const bool control = typed == u'\b' || typed == u'\r' || typed == u'\n';
  const bool decimalMark = typed == u'.' || typed == u',';
  if (type == TEditTypes::etFloat && decimalMark)
    v.insert = QString(decimalSeparator);
  // Text selected from position 0 is replaced by any character, whatever the type. For example, an
  // integer editor with its first three characters selected accepts 'x'.
  if (selLength > 0 && selStart == 0) { // a selection from the start may be overwritten freely
    v.accepted = true;
    return v;
  }
  // A maximum of 0 or less, or QLineEdit's default, counts as no limit.
  const bool noMax = currentMaxLength <= 0 || currentMaxLength >= kNoMax;
  switch (type) {
  case TEditTypes::etString:
  case TEditTypes::etPhone: v.accepted = true; break;
  case TEditTypes::etInteger:
  case TEditTypes::etFloat:
    if (isDigit(typed) || control) {
      v.accepted = true;
    } else if (typed == u'-') {
      // At most one minus in the whole text.
      v.accepted = !text.contains(u'-');
    } else if (type == TEditTypes::etFloat && decimalMark) {
      // Only one decimal mark, counting '.', ',' and the locale's separator alike.
      v.accepted = !text.contains(u'.') && !text.contains(u',') && !text.contains(decimalSeparator);
    }
    // An integer editor without its own limit takes a maximum of 11 once a minus is typed or
    // present. For example, text "-12" with '3' typed returns maxLength 11.
    if (v.accepted && noMax && type == TEditTypes::etInteger && (typed == u'-' || text.contains(u'-')))
      v.maxLength = 11;
    break;
  case TEditTypes::etDate: v.accepted = isDigit(typed) || control || typed == u'-' || typed == u'/'; break;
  case TEditTypes::etTime: v.accepted = isDigit(typed) || control || typed == u':'; break;
  }
  return v;
}

// ---- focus colour and input method

void FocusColorHelper::enter(QWidget *w, TEditTypes type) {
  if (type == TEditTypes::etString) {
    // String editors get the shared input-method name. Every other type clears ImeName and
    // switches input methods off for the widget.
    w->setProperty("ImeName", imeMemory());
  } else {
    w->setProperty("ImeName", QString());
    w->setAttribute(Qt::WA_InputMethodEnabled, false);
  }
  // With FocusColorChange off, only the input-method handling above takes place.
  if (!FocusColorChange)
    return;
  QPalette p = w->palette();
  // The current Base colour is kept for leave. m_has makes leave restore only a colour that enter
  // actually saved.
  m_saved = p.color(QPalette::Base);
  m_has = true;
  p.setColor(QPalette::Base, focusColorOf(w, ColorOnFocus));
  w->setPalette(p);
}

void FocusColorHelper::leave(QWidget *w, TEditTypes type) {
  if (type == TEditTypes::etString)
    imeMemory() = w->property("ImeName").toString();
  if (!FocusColorChange || !m_has)
    return;
  QPalette p = w->palette();
  p.setColor(QPalette::Base, m_saved);
  w->setPalette(p);
  m_has = false;
}

// ---- data link

FieldLink::FieldLink(QWidget *control, std::function<QString()> read,
                     std::function<void(const QString &)> show)
    : QObject(control), m_control(control), m_read(std::move(read)), m_show(std::move(show)) {}

void FieldLink::setDataSource(zr::data::Dataset *ds, const QString &field) {
  // Drops every connection from the previous dataset, so a relinked control no longer refreshes
  // from it.
  if (m_ds)
    disconnect(m_ds, nullptr, this, nullptr);
  m_ds = ds;
  m_field = field;
  m_control->setProperty("DataField", field);
  // Tag is set to 0 only when the control does not already have one.
  if (!m_control->property("Tag").isValid())
    m_control->setProperty("Tag", 0);
  if (ds) {
    connect(ds, &zr::data::Dataset::scrolled, this, &FieldLink::refresh);
    connect(ds, &zr::data::Dataset::layoutReset, this, &FieldLink::refresh);
    connect(ds, &zr::data::Dataset::stateChanged, this, &FieldLink::refresh);
    connect(ds, &zr::data::Dataset::dataChanged, this, [this](int i) {
      const zr::data::Field *f = this->field();
      // An index below zero refreshes every linked control; otherwise only the control whose field
      // has that index refreshes.
      if (i < 0 || (f && f->index() == i))
        refresh();
    });
  }
  // Shows the current value straight away, or empty when there is no field.
  refresh();
}

zr::data::Field *FieldLink::field() const {
  // Null for an inactive dataset or an unknown field. refresh then shows an empty text, and
  // writeBack reports success.
  return m_ds && m_ds->isActive() ? m_ds->findField(m_field) : nullptr;
}

void FieldLink::refresh() {
  // While the dataset has its controls disabled, nothing is shown. m_loading stays true while
  // m_show runs, so writeKey ignores selection changes caused by showing a value.
  if (m_ds && m_ds->controlsDisabled())
    return;
  m_loading = true;
  const zr::data::Field *f = field();
  m_show(f && !m_ds->isEmpty() ? f->asString() : QString());
  m_loading = false;
}

bool FieldLink::writeBack() {
  zr::data::Field *f = field();
  // When there is no field, or the dataset is not editing, there is nothing to write, and the
  // result is success.
  if (!f || !m_ds->isEditing())
    return true;
  // While a refusal's warning is still showing, any nested writeBack fails at once, without a
  // second warning.
  if (m_refusing)
    return false;
  const auto refuse = [this](const QString &why) {
    const QScopedValueRollback guard(m_refusing, true);
    zr::ui::ShowWarning(why);
  };
  const QString text = m_read();
  // Text equal to the field's current string is not written, so leaving an untouched control never
  // sets the field.
  if (text == f->asString())
    return true;
  const QString label = f->displayLabel.isEmpty() ? f->name() : f->displayLabel;
  const QString kind = f->dataKind();
  const QString t = text.trimmed();
  bool ok = true;
  // Empty text skips both checks. For numbers, commas are removed before parsing: "1,234.5"
  // passes, while "12a" is refused.
  if (!t.isEmpty() && kind == u"N") {
    QString n = t;
    n.remove(u',');
    n.toDouble(&ok);
  } else if (!t.isEmpty() && kind == u"D") {
    // A date passes as a four-digit year, then month and day of one or two digits, separated by
    // '-' or '/'.
    ok = QDate::fromString(t, u"yyyy-M-d"_qs).isValid() || QDate::fromString(t, u"yyyy/M/d"_qs).isValid();
  }
  if (!ok) {
    refuse(label + u"是错误的数据");
    return false;
  }
  // Every character of a character field must encode in GBK, and the GBK byte length must fit the
  // field's size. For example, with size 4, two double-byte characters fit but a third is refused.
  if (kind == u"C") {
    const int bad = zr::gbk::firstUnencodable(text);
    if (bad >= 0) {
      refuse(zr::gbk::unencodableMessage(text.at(bad).unicode()));
      return false;
    }
    if (f->size() > 0 && zr::gbk::byteLength(text) > f->size()) {
      refuse(QStringLiteral("数据太大,不能保存数据"));
      return false;
    }
  }
  // Engine errors and other standard exceptions from the setter become a refusal showing their
  // message, and do not propagate.
  try {
    f->setAsString(text);
  } catch (const zr::sql::EngineError &e) {
    refuse(e.message());
    return false;
  } catch (const std::exception &e) {
    refuse(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

bool commitEditors(QWidget *window) {
  if (!window)
    return true;
  // The focused control first: its refusal is the one the user is looking at.
  QList<FieldLink *> links = window->findChildren<FieldLink *>();
  if (QWidget *focus = QApplication::focusWidget())
    std::stable_partition(links.begin(), links.end(), [focus](FieldLink *l) {
      return l->control() == focus || l->control()->isAncestorOf(focus);
    });
  for (FieldLink *link : std::as_const(links)) {
    // Stops at the first refusal, so each call reports only one refusal, and focus goes to that
    // control with its text selected.
    if (link->writeBack())
      continue;
    QWidget *c = link->control();
    c->setFocus(Qt::OtherFocusReason);
    if (auto *e = qobject_cast<QLineEdit *>(c))
      selectAllLater(e);
    return false;
  }
  return true;
}

void applyFieldLimit(QLineEdit *edit, zr::data::Field *f) {
  // The field's size counts GBK bytes, so the limit is a byte validator, not a character count.
  if (!f || f->dataKind() != u"C" || f->size() <= 0)
    return;
  // The limit counts GBK bytes, so maxLength is set to QLineEdit's default and the character count
  // does not cut the text short first.
  edit->setMaxLength(kNoMax);
  zr::ui::limitInput(edit, f->size());
}

// ---- TZREdit

TZREdit::TZREdit(QWidget *parent) : QLineEdit(parent) {}

bool TZREdit::filterKey(QKeyEvent *e) {
  const QString t = e->text();
  // Returning true lets QLineEdit handle the key. Keys whose text is not one character, such as
  // arrows, and Ctrl or Alt chords pass unfiltered.
  if (t.size() != 1 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return true;
  // With nothing selected, the caret position is passed with a length of 0, so the rule for a
  // selection from the start applies only to real selections.
  const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
  const int selLen = hasSelectedText() ? int(selectedText().size()) : 0;
  const CharVerdict v =
      filterChar(EditType, text(), selStart, selLen, t.at(0), maxLength(), QLocale().decimalPoint().at(0));
  if (!v.accepted) {
    refused();
    return false;
  }
  if (v.maxLength > 0)
    setMaxLength(v.maxLength);
  // When filterChar has substituted a character, the substitute is inserted directly and the
  // original key is swallowed.
  if (v.insert != t) { // the decimal mark the locale writes
    insert(v.insert);
    return false;
  }
  return true;
}

void TZREdit::keyPressEvent(QKeyEvent *e) {
  if (filterKey(e))
    QLineEdit::keyPressEvent(e);
}

void TZREdit::focusInEvent(QFocusEvent *e) {
  // A float editor without its own limit gets 16. A date editor gets 10 on every focus, whatever
  // limit it had.
  const bool noMax = maxLength() >= kNoMax;
  if (EditType == TEditTypes::etFloat && noMax)
    setMaxLength(16);
  else if (EditType == TEditTypes::etDate)
    setMaxLength(10);
  focus.enter(this, EditType);
  QLineEdit::focusInEvent(e);
}

void TZREdit::focusOutEvent(QFocusEvent *e) {
  focus.leave(this, EditType);
  QLineEdit::focusOutEvent(e);
}

// ---- TZRDBEdit

TZRDBEdit::TZRDBEdit(QWidget *parent) : TZREdit(parent) {
  // The link is a child of this edit, which is where commitEditors finds it. It reads with text()
  // and shows with setText.
  m_link = new FieldLink(
      this, [this] { return text(); }, [this](const QString &s) { setText(s); });
  setProperty("Tag", 0);
}

void TZRDBEdit::setDataSource(zr::data::Dataset *ds, const QString &field) {
  m_link->setDataSource(ds, field);
  // field() is looked up again after each layout reset, so the byte limit follows the field the
  // dataset now has.
  connect(ds, &zr::data::Dataset::layoutReset, this, [this] { applyFieldLimit(this, m_link->field()); });
  applyFieldLimit(this, m_link->field());
}

void TZRDBEdit::focusInEvent(QFocusEvent *e) {
  TZREdit::focusInEvent(e);
}

void TZRDBEdit::focusOutEvent(QFocusEvent *e) {
  TZREdit::focusOutEvent(e);
  // When the text is refused, focus is pulled back and the text selected once the focus change has
  // finished.
  if (!m_link->writeBack())
    selectAllLater(this);
}

void TZRDBEdit::keyPressEvent(QKeyEvent *e) {
  const QString t = e->text();
  // The field's own kind is checked first; characters that pass then go through the edit type's
  // rules in TZREdit.
  if (t.size() == 1 && t.at(0).isPrint() && !isReadOnly() && !fieldAccepts(m_link->field(), t.at(0))) {
    refused();
    return;
  }
  TZREdit::keyPressEvent(e);
}

void TZRDBEdit::refused() {
  QApplication::beep();
}

// ---- TZRMEdit

void TZRMEdit::focusInEvent(QFocusEvent *e) {
  focus.enter(this, TEditTypes::etString);
  QLineEdit::focusInEvent(e);
}
void TZRMEdit::focusOutEvent(QFocusEvent *e) {
  focus.leave(this, TEditTypes::etString);
  QLineEdit::focusOutEvent(e);
}

// ---- combo boxes

TZRComboBox::TZRComboBox(QWidget *parent) : QComboBox(parent) {
  // New combo boxes start editable.
  setComboStyle(TComboBoxStyle::csDropDown);
}

TComboBoxStyle TZRComboBox::ComboStyle() const {
  return isEditable() ? TComboBoxStyle::csDropDown : TComboBoxStyle::csDropDownList;
}

void TZRComboBox::setComboStyle(TComboBoxStyle s) {
  setEditable(s == TComboBoxStyle::csDropDown);
  // A line edit exists only for an editable combo, so only then is the keystroke filter installed.
  if (lineEdit())
    lineEdit()->installEventFilter(this);
}

bool TZRComboBox::eventFilter(QObject *o, QEvent *e) {
  // Applies the same rules as TZREdit to the combo's line edit; returning true swallows the key. A
  // refused key here gets no beep.
  if (e->type() == QEvent::KeyPress && lineEdit() && o == lineEdit()) {
    auto *k = static_cast<QKeyEvent *>(e);
    const QString t = k->text();
    if (t.size() == 1 && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      QLineEdit *le = lineEdit();
      const int selStart = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
      const int selLen = le->hasSelectedText() ? int(le->selectedText().size()) : 0;
      const CharVerdict v = filterChar(EditType, le->text(), selStart, selLen, t.at(0), le->maxLength(),
                                       QLocale().decimalPoint().at(0));
      if (!v.accepted)
        return true;
      if (v.maxLength > 0)
        le->setMaxLength(v.maxLength);
      if (v.insert != t) {
        le->insert(v.insert);
        return true;
      }
    }
  }
  return QComboBox::eventFilter(o, e);
}

void TZRComboBox::focusInEvent(QFocusEvent *e) {
  focus.enter(this, EditType);
  QComboBox::focusInEvent(e);
}
void TZRComboBox::focusOutEvent(QFocusEvent *e) {
  focus.leave(this, EditType);
  QComboBox::focusOutEvent(e);
}

TZRDBComboBox::TZRDBComboBox(QWidget *parent) : TZRComboBox(parent) {
  m_link = new FieldLink(
      this,
      [this]() -> QString {
        // An editable combo, or one with an item chosen, gives its text. With no item chosen, the
        // field's stored value is returned, so writeBack sees no change.
        if (isEditable() || currentIndex() >= 0)
          return currentText();
        // a stored value that is not in the list stays until the user picks one
        const zr::data::Field *f = m_link->field();
        return f ? f->asString() : QString();
      },
      [this](const QString &s) {
        if (isEditable())
          setEditText(s);
        else
          setCurrentIndex(findText(s));
      });
  setProperty("Tag", 0);
}

void TZRDBComboBox::setDataSource(zr::data::Dataset *ds, const QString &field) {
  m_link->setDataSource(ds, field);
  if (lineEdit())
    applyFieldLimit(lineEdit(), m_link->field());
}

void TZRDBComboBox::focusOutEvent(QFocusEvent *e) {
  TZRComboBox::focusOutEvent(e);
  if (!m_link->writeBack() && lineEdit())
    selectAllLater(lineEdit());
}

// ---- list boxes

void TZRListBox::focusInEvent(QFocusEvent *e) {
  focus.enter(this, TEditTypes::etString);
  QListWidget::focusInEvent(e);
}
void TZRListBox::focusOutEvent(QFocusEvent *e) {
  focus.leave(this, TEditTypes::etString);
  QListWidget::focusOutEvent(e);
}

namespace {
void writeKey(FieldLink *link, const QStringList &keys, int row) {
  zr::data::Field *f = link->field();
  // Writes only for a selection the user made: not during refresh, with a field, while the dataset
  // edits, and for a row that has a key. The -1 a cleared list emits is ignored.
  if (link->loading() || !f || !link->dataset()->isEditing() || row < 0 || row >= keys.size())
    return;
  f->setAsString(keys.at(row));
}
} // namespace

TZRDBLookupListBox::TZRDBLookupListBox(QWidget *parent) : TZRListBox(parent) {
  setProperty("IsLookup", true);
  setProperty("Tag", 0);
  m_link = new FieldLink(
      this,
      [this] {
        // m_keys runs parallel to the rows, so the key at the current row is the value read; no
        // row gives an empty key.
        return currentRow() >= 0 && currentRow() < m_keys.size() ? m_keys.at(currentRow()) : QString();
      },
      [this](const QString &key) { setCurrentRow(int(m_keys.indexOf(key))); });
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) { writeKey(m_link, m_keys, row); });
}

void TZRDBLookupListBox::setLookup(const QStringList &keys, const QStringList &texts) {
  m_keys = keys;
  clear();
  addItems(texts);
  // Reselects the field's key in the new list. m_loading stays set while it does, so the selection
  // is not written back.
  m_link->refresh();
}

void TZRDBLookupListBox::setDataSource(zr::data::Dataset *ds, const QString &field) {
  m_link->setDataSource(ds, field);
}

TZRDBLookupComboBox::TZRDBLookupComboBox(QWidget *parent) : QComboBox(parent) {
  setProperty("IsLookup", true);
  setProperty("Tag", 0);
  m_link = new FieldLink(
      this,
      [this] {
        return currentIndex() >= 0 && currentIndex() < m_keys.size() ? m_keys.at(currentIndex()) : QString();
      },
      [this](const QString &key) { setCurrentIndex(int(m_keys.indexOf(key))); });
  connect(this, &QComboBox::currentIndexChanged, this, [this](int row) { writeKey(m_link, m_keys, row); });
}

void TZRDBLookupComboBox::setLookup(const QStringList &keys, const QStringList &texts) {
  m_keys = keys;
  clear();
  addItems(texts);
  m_link->refresh();
}

void TZRDBLookupComboBox::setDataSource(zr::data::Dataset *ds, const QString &field) {
  m_link->setDataSource(ds, field);
}

void TZRDBLookupComboBox::focusInEvent(QFocusEvent *e) {
  focus.enter(this, TEditTypes::etString);
  QComboBox::focusInEvent(e);
}
void TZRDBLookupComboBox::focusOutEvent(QFocusEvent *e) {
  focus.leave(this, TEditTypes::etString);
  QComboBox::focusOutEvent(e);
}

// ---- combo edits

TZRComboEdit::TZRComboEdit(QWidget *parent) : TZREdit(parent) {
  // The button sits inside the edit and takes no focus, so clicking it leaves the focus in the
  // text.
  m_button = new QToolButton(this);
  m_button->setCursor(Qt::ArrowCursor);
  m_button->setFocusPolicy(Qt::NoFocus);
  connect(m_button, &QToolButton::clicked, this, [this] {
    emit buttonClicked();
    if (OnButtonClick)
      OnButtonClick();
  });
  setFixedHeight(21);
  placeButton();
}

QString TZRComboEdit::ButtonCaption() const {
  return m_button->text();
}
void TZRComboEdit::setButtonCaption(const QString &c) {
  m_button->setText(c);
}
void TZRComboEdit::setButtonHint(const QString &h) {
  m_button->setToolTip(h);
}
void TZRComboEdit::setButtonWidth(int w) {
  m_buttonWidth = qMax(0, w);
  placeButton();
}
bool TZRComboEdit::ButtonEnabled() const {
  return m_button->isEnabled();
}
void TZRComboEdit::setButtonEnabled(bool on) {
  m_button->setEnabled(on);
}
void TZRComboEdit::setButtonVisible(bool on) {
  m_buttonVisible = on;
  placeButton();
}

void TZRComboEdit::setGlyphKind(TGlyphKind k) {
  m_glyph = k;
  if (k == TGlyphKind::gkDropDown) {
    m_button->setArrowType(Qt::DownArrow);
    m_button->setText({});
  } else {
    m_button->setArrowType(Qt::NoArrow);
    if (k == TGlyphKind::gkEllipsis)
      m_button->setText(u"..."_qs);
  }
}

void TZRComboEdit::placeButton() {
  const bool shown = m_buttonVisible && m_buttonWidth > 0;
  m_button->setVisible(shown);
  // With a frame the button is inset by 2. For example, at width 120 and height 21 with a button
  // width of 18, the button lies at x 100, y 2, 18 wide and 17 high. The right text margin keeps
  // the text from running under it.
  const int inset = hasFrame() ? 2 : 0; // inside a 3-D border
  m_button->setGeometry(width() - m_buttonWidth - inset, inset, m_buttonWidth, height() - 2 * inset);
  setTextMargins(0, 0, shown ? m_buttonWidth : 0, 0);
}

void TZRComboEdit::resizeEvent(QResizeEvent *e) {
  TZREdit::resizeEvent(e);
  placeButton();
}

void TZRComboEdit::clickButton() {
  // Clicks only a button that is shown and enabled, so ClickKey does nothing on a hidden or
  // disabled button.
  if (m_buttonVisible && m_buttonWidth > 0 && m_button->isEnabled())
    m_button->click();
}

void TZRComboEdit::keyPressEvent(QKeyEvent *e) {
  if (!ClickKey.isEmpty() && QKeySequence(e->keyCombination()) == ClickKey) {
    // With a zero button width, ClickKey falls through to the normal key handling.
    if (m_buttonWidth > 0) {
      clickButton();
      e->accept();
      return;
    }
  }
  // Backspace, Delete and movement keys carry no printable text, so they still reach the edit.
  if (!DirectInput && !e->text().isEmpty() && e->text().at(0).isPrint())
    return; // the chooser is the only way in
  TZREdit::keyPressEvent(e);
}

TZRDBComboEdit::TZRDBComboEdit(QWidget *parent) : TZRComboEdit(parent) {
  m_link = new FieldLink(
      this, [this] { return text(); }, [this](const QString &s) { setText(s); });
  setProperty("Tag", 0);
  // The edit starts read-only, and the data source switches it for editing.
  setReadOnly(true); // until the data source switches it for editing
}

void TZRDBComboEdit::setDataSource(zr::data::Dataset *ds, const QString &field) {
  m_link->setDataSource(ds, field);
  connect(ds, &zr::data::Dataset::layoutReset, this, [this] { applyFieldLimit(this, m_link->field()); });
  applyFieldLimit(this, m_link->field());
}

void TZRDBComboEdit::keyPressEvent(QKeyEvent *e) {
  zr::data::Dataset *ds = m_link->dataset();
  const bool startsEdit =
      e->key() == Qt::Key_Delete || (e->key() == Qt::Key_Insert && (e->modifiers() & Qt::ShiftModifier));
  // Delete or Shift+Insert put an active, non-empty, browsing dataset into edit mode before the
  // key reaches the edit, unless the edit is read-only.
  if (startsEdit && ds && ds->isActive() && !ds->isEditing() && !isReadOnly() && !ds->isEmpty())
    ds->edit();
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && OnSelect) {
    bool handled = false;
    // Return or Enter goes to OnSelect first. When the handler sets handled, the key goes no
    // further.
    OnSelect(this, handled);
    if (handled) {
      e->accept();
      return;
    }
  }
  const QString t = e->text();
  if (t.size() == 1 && t.at(0).isPrint() && !isReadOnly() && !fieldAccepts(m_link->field(), t.at(0))) {
    refused();
    return;
  }
  TZRComboEdit::keyPressEvent(e);
}

void TZRDBComboEdit::focusInEvent(QFocusEvent *e) {
  TZRComboEdit::focusInEvent(e);
}

void TZRDBComboEdit::focusOutEvent(QFocusEvent *e) {
  TZRComboEdit::focusOutEvent(e);
  if (!m_link->writeBack())
    selectAllLater(this);
}

void TZRDBComboEdit::refused() {
  QApplication::beep();
}

} // namespace zr::controls
