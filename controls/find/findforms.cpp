/*
 * The find dialogs and their small chooser windows. FindInputs holds the column, relation and
 * value inputs shared by the multi-line TZRFindForm and the one-condition TZRFindSimpleForm, and
 * reshapes them whenever the chosen column changes. Both forms hand those inputs to FindConditions
 * to build SQL pieces. TFindFormDialog and TFindSimpleFormDialog create their form on first use
 * and keep the column list (and, for the multi-line one, the relations) to feed it. runFind sets
 * the caption, the pop-up and the preselections before each modal run. The choosers at the end
 * return a status text, a 1-based choice or an ORDER BY clause.
 */
#include "controls/find/findforms.h"

#include "db/globals.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/tdateform.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::ctl {

// ---- the shared inputs

FindInputs::FindInputs(QWidget *parent) : QDialog(parent) {
  ComboBoxField = new QComboBox(this);
  ComboBoxField->setObjectName(QStringLiteral("ComboBoxField"));
  ComboBoxRelation = new QComboBox(this);
  ComboBoxRelation->setObjectName(QStringLiteral("ComboBoxRelation"));
  EditValue = new QLineEdit(this);
  EditValue->setObjectName(QStringLiteral("EditValue"));
  ComboBoxValue = new QComboBox(this);
  ComboBoxValue->setObjectName(QStringLiteral("ComboBoxValue"));
  ButtonValue = new QToolButton(this);
  ButtonValue->setText(QStringLiteral("..."));
  ButtonOk = new QPushButton(QStringLiteral("确定[F3]"), this);
  ButtonAll = new QPushButton(QStringLiteral("全部数据"), this);
  ButtonClose = new QPushButton(QStringLiteral("关闭[F12]"), this);
  // The all-data button, the value combo and the pop-up button start hidden; runFind and
  // FieldChange show them when they apply.
  ButtonAll->hide();
  ComboBoxValue->hide();
  ButtonValue->hide();
  // Changing the column rebuilds the relations and the value input through FieldChange.
  connect(ComboBoxField, &QComboBox::currentIndexChanged, this, [this] { FieldChange(); });
  connect(ButtonValue, &QToolButton::clicked, this, [this] { valueButton(); });
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Column, relation and value in the first three rows of the window's grid.
void FindInputs::layInputs(QGridLayout *grid) {
  grid->addWidget(new QLabel(QStringLiteral("查找字段"), this), 0, 0);
  grid->addWidget(ComboBoxField, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("查找关系"), this), 1, 0);
  grid->addWidget(ComboBoxRelation, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("查找的值"), this), 2, 0);
  auto *valueRow = new QHBoxLayout;
  valueRow->addWidget(EditValue);
  valueRow->addWidget(ComboBoxValue);
  valueRow->addWidget(ButtonValue);
  grid->addLayout(valueRow, 2, 1);
}

// Returns a new layout for the caller's grid; the stretch pushes the buttons to the right.
QHBoxLayout *FindInputs::buttonRow() {
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonAll);
  buttons->addWidget(ButtonClose);
  return buttons;
}

void FindInputs::setColumns(const QList<FindColumn> &columns) {
  m_columns = columns;
  // Signals are blocked while the combo is refilled, so FieldChange runs once, explicitly, after
  // the index is set to -1 (no column).
  const QSignalBlocker block(ComboBoxField);
  ComboBoxField->clear();
  for (const FindColumn &c : columns)
    ComboBoxField->addItem(c.caption);
  ComboBoxField->setCurrentIndex(-1);
  FieldChange();
}

void FindInputs::setRelations(const QList<FindRelation> &relations) {
  m_relations = relations;
  FieldChange();
}

const FindColumn *FindInputs::column() const {
  const int i = ComboBoxField->currentIndex();
  // Points into m_columns, so the pointer is valid only until setColumns replaces the list.
  return i >= 0 && i < m_columns.size() ? &m_columns[i] : nullptr;
}

const FindRelation *FindInputs::relation() const {
  // Matches by the displayed word, because FieldChange can leave Like out of the combo, and combo
  // indices then no longer line up with m_relations. With no current item the result is null.
  const QString word = ComboBoxRelation->currentText();
  for (const FindRelation &r : m_relations)
    if (r.word == word && ComboBoxRelation->currentIndex() >= 0)
      return &r;
  return nullptr;
}

QString FindInputs::value() const {
  const FindColumn *c = column();
  // B columns pick from the combo; every other kind types into the edit.
  return c && c->findKind == u"B" ? ComboBoxValue->currentText() : EditValue->text();
}

// Choosing a column: its kind decides the input and which relations it offers.
void FindInputs::FieldChange() {
  // Clears everything an earlier column may have set: the value, the pop-up condition, the
  // read-only state, the validator and the colour.
  EditValue->clear();
  ComboBoxValue->clear();
  m_popupCondition.clear();
  ComboBoxRelation->setEnabled(true);
  EditValue->setReadOnly(false);
  EditValue->setValidator(nullptr);
  EditValue->setStyleSheet(QString());
  // The relation shown before stays chosen if the new list still offers it; otherwise findText
  // gives -1 and no relation is chosen.
  const QString keep = ComboBoxRelation->currentText();
  ComboBoxRelation->clear();
  const FindColumn *c = column();
  for (const FindRelation &r : m_relations)
    if (!(c && r.op.compare(u"Like", Qt::CaseInsensitive) == 0 && !c->offersLike()))
      ComboBoxRelation->addItem(r.word);
  ComboBoxRelation->setCurrentIndex(ComboBoxRelation->findText(keep));
  const QString kind = c ? c->findKind : QString();
  EditValue->setVisible(kind != u"B");
  ComboBoxValue->setVisible(kind == u"B");
  ButtonValue->setVisible(kind == u"DT" || kind == u"D" || kind == u"BS" || kind == u"BF");
  if (kind == u"B")
    ComboBoxValue->addItems(c->values);
  // Numeric typed columns accept an optional minus sign, digits and at most one point, such as
  // -12.5 or .5. FindConditions still checks that the text is a number when it builds the piece.
  if (c && c->numeric() && (kind == u"T" || kind == u"DT"))
    EditValue->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"-?[0-9]*\\.?[0-9]*"_qs), EditValue));
  // BS and BF values come only from the pop-up, so the edit is read-only and blue. The relation is
  // set to 等于, and the relation box stays enabled only for BF.
  if (kind == u"BS" || kind == u"BF") {
    ComboBoxRelation->setCurrentIndex(ComboBoxRelation->findText(QStringLiteral("等于")));
    ComboBoxRelation->setEnabled(kind == u"BF");
    EditValue->setReadOnly(true);
    EditValue->setStyleSheet(QStringLiteral("color: blue"));
  }
}

void FindInputs::valueButton() {
  const FindColumn *c = column();
  if (!c)
    return;
  if (c->findKind == u"D") {
    // D columns use the date picker; an empty result leaves the typed text as it was.
    const QString d = zr::ui::PickDate(EditValue->text(), zr::db::WorkingDate, true);
    if (!d.isEmpty())
      EditValue->setText(d);
    return;
  }
  if (!PopupWindow)
    return;
  QString display = EditValue->text(), condition, field = c->fieldName;
  // The pop-up gets the shown text, an empty condition and the column's field name. On success the
  // returned display text and condition are kept.
  if (PopupWindow(display, condition, field)) {
    EditValue->setText(display);
    m_popupCondition = condition;
    // A BF condition containing '@' is already a complete piece, so the relation is locked to 等于,
    // and piece then treats the line as fixed.
    if (c->findKind == u"BF" && condition.contains(u'@')) {
      ComboBoxRelation->setCurrentIndex(ComboBoxRelation->findText(QStringLiteral("等于")));
      ComboBoxRelation->setEnabled(false);
    }
  }
}

FindRefusal FindInputs::current(QString *piece, QString *line) {
  const FindColumn *c = column();
  if (!c)
    return {QStringLiteral("必须有一个查找字段"), FindFocus::Column};
  // A disabled relation box is passed as relationFixed, so the line reads 等于.
  return FindConditions::piece(*c, relation(), value(), m_popupCondition, !ComboBoxRelation->isEnabled(),
                               piece, line);
}

void FindInputs::focusOn(FindFocus f) {
  switch (f) {
  case FindFocus::Column: ComboBoxField->setFocus(); break;
  case FindFocus::Relation: ComboBoxRelation->setFocus(); break;
  case FindFocus::Value:
    if (ComboBoxValue->isVisible())
      ComboBoxValue->setFocus();
    else
      EditValue->setFocus();
    break;
  default: break;
  }
}

void FindInputs::keyPressEvent(QKeyEvent *e) {
  // F3 confirms only while OK is enabled, which TZRFindForm allows only once a line exists.
  if (e->key() == Qt::Key_F3 && ButtonOk->isEnabled())
    return ButtonOk->click();
  if (e->key() == Qt::Key_F12)
    return ButtonClose->click();
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    focusNextChild(); // Enter moves on, it never closes the window
    return;
  }
  QDialog::keyPressEvent(e);
}

// ---- TZRFindForm

TZRFindForm::TZRFindForm(QWidget *parent) : FindInputs(parent) {
  // Neither join button starts checked, so a second line is refused until And or Or is chosen.
  RadioAnd = new QRadioButton(QStringLiteral("并且"), this);
  RadioOr = new QRadioButton(QStringLiteral("或者"), this);
  ListBox = new QListWidget(this);
  ListBox->setObjectName(QStringLiteral("ListBox"));
  ButtonAdd = new QPushButton(QStringLiteral("增加"), this);
  ButtonDelete = new QPushButton(QStringLiteral("清除"), this);
  auto *grid = new QGridLayout(this);
  layInputs(grid);
  auto *joins = new QHBoxLayout;
  joins->addWidget(RadioAnd);
  joins->addWidget(RadioOr);
  joins->addStretch();
  joins->addWidget(ButtonAdd);
  joins->addWidget(ButtonDelete);
  grid->addLayout(joins, 3, 0, 1, 2);
  grid->addWidget(ListBox, 4, 0, 1, 2);
  auto *buttons = buttonRow();
  grid->addLayout(buttons, 5, 0, 1, 2);
  connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
  connect(ButtonDelete, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
  connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
  connect(ButtonAll, &QPushButton::clicked, this, [this] { ButtonAllClick(); });
  // Called here so that OK and clear start disabled on an empty list.
  refreshList();
  resize(460, 360);
}

// Refills the list from the conditions' lines; OK and clear are enabled only when at least one
// line exists.
void TZRFindForm::refreshList() {
  ListBox->clear();
  ListBox->addItems(conditions.lines());
  ButtonOk->setEnabled(!conditions.lines().isEmpty());
  ButtonDelete->setEnabled(!conditions.lines().isEmpty());
}

void TZRFindForm::ButtonAddClick() {
  const FindColumn *c = column();
  if (!c) {
    zr::ui::ShowWarning(QStringLiteral("必须有一个查找字段"));
    return focusOn(FindFocus::Column);
  }
  // With neither button checked the join is None, which add refuses for any line after the first.
  const Join join = RadioAnd->isChecked() ? Join::And : RadioOr->isChecked() ? Join::Or : Join::None;
  const FindRefusal r =
      conditions.add(*c, relation(), value(), join, m_popupCondition, !ComboBoxRelation->isEnabled());
  if (r.refused()) {
    zr::ui::ShowWarning(r.message);
    // FindInputs has no join input to focus, so focus goes to the And button here.
    if (r.focus == FindFocus::Join)
      RadioAnd->setFocus();
    else
      focusOn(r.focus);
    return;
  }
  refreshList();
}

void TZRFindForm::ButtonDeleteClick() {
  // With no row selected the last line is removed; on an empty list that index is -1, which remove
  // ignores.
  conditions.remove(ListBox->currentRow() < 0 ? int(conditions.lines().size()) - 1 : ListBox->currentRow());
  refreshList();
}

void TZRFindForm::ButtonOkClick() {
  // Strips the first piece's joining word before the dialog closes with allData false.
  const FindRefusal r = conditions.confirm();
  if (r.refused()) {
    zr::ui::ShowWarning(r.message);
    return focusOn(r.focus);
  }
  allData = false;
  accept();
}

void TZRFindForm::ButtonAllClick() {
  // All data clears the conditions, so Conditions() then returns an empty list and AllData()
  // returns true.
  conditions.reset();
  refreshList();
  allData = true;
  accept();
}

// ---- TZRFindSimpleForm

TZRFindSimpleForm::TZRFindSimpleForm(QWidget *parent) : FindInputs(parent) {
  // No list here: the single condition is built when OK is pressed.
  auto *grid = new QGridLayout(this);
  layInputs(grid);
  auto *buttons = buttonRow();
  grid->addLayout(buttons, 3, 0, 1, 2);
  connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
  // All data leaves an empty condition with allData true.
  connect(ButtonAll, &QPushButton::clicked, this, [this] {
    condition.clear();
    allData = true;
    accept();
  });
}

void TZRFindSimpleForm::ButtonOkClick() {
  QString piece, line;
  const FindRefusal r = current(&piece, &line);
  if (r.refused()) {
    zr::ui::ShowWarning(r.message);
    return focusOn(r.focus);
  }
  condition = piece;
  allData = false;
  accept();
}

// ---- the components

namespace {

// Both dialogs show their window the same way: caption, pop-up, the all-data button, the column
// and relation preselected at each showing.
bool runFind(FindInputs &f, const QString &caption, const PopupWindowFn &popup, bool showAll, int field,
             int relation) {
  // allData is cleared before each run so an earlier all-data result does not carry over.
  // Preselections apply only when they are not negative, and setting the column index triggers
  // FieldChange.
  f.setWindowTitle(caption + u"查找窗口");
  f.PopupWindow = popup;
  f.ButtonAll->setVisible(showAll);
  f.allData = false;
  if (field >= 0)
    f.ComboBoxField->setCurrentIndex(field);
  if (relation >= 0)
    f.ComboBoxRelation->setCurrentIndex(relation);
  return zr::ui::execModal(f) == QDialog::Accepted;
}

} // namespace

TFindFormDialog::TFindFormDialog(QWidget *owner) : QObject(owner), m_owner(owner) {}
TFindFormDialog::~TFindFormDialog() = default;

TZRFindForm *TFindFormDialog::form() {
  // Created on first use with the owner as parent and fed the stored columns and relations; later
  // changes reach it through SetColumnList and SetRelations.
  if (!m_form) {
    m_form = std::make_unique<TZRFindForm>(m_owner);
    m_form->setColumns(findColumns(m_columns));
    m_form->setRelations(m_relations);
  }
  return m_form.get();
}

void TFindFormDialog::SetColumnList(const zr::controls::TFieldsDataArray &columns) {
  m_columns = columns;
  if (m_form) { // a new list resets the dialog
    m_form->conditions.reset();
    m_form->setColumns(findColumns(columns));
    m_form->refreshList();
  }
}

void TFindFormDialog::SetRelations(const QList<FindRelation> &relations) {
  m_relations = relations;
  if (m_form)
    m_form->setRelations(relations);
}

bool TFindFormDialog::Execute() {
  // The all-data button is shown only when m_showAll is not empty.
  return runFind(*form(), Caption, PopupWindow, !m_showAll.isEmpty(), FieldIndex, ConnectionIndex);
}

QStringList TFindFormDialog::Conditions() const {
  // Before the form exists there are no conditions, no description and no all-data result.
  return m_form ? m_form->conditions.pieces() : QStringList();
}
QString TFindFormDialog::Description() const {
  return m_form ? m_form->conditions.description() : QString();
}
bool TFindFormDialog::AllData() const {
  return m_form && m_form->allData;
}

// Does nothing before the form exists. Otherwise it also clears the column choice, because
// setColumns sets the index to -1.
void TFindFormDialog::Reset() {
  if (!m_form)
    return;
  m_form->conditions.reset();
  m_form->allData = false;
  m_form->setColumns(findColumns(m_columns));
  m_form->refreshList();
}

TFindSimpleFormDialog::TFindSimpleFormDialog(QWidget *owner) : QObject(owner), m_owner(owner) {}
TFindSimpleFormDialog::~TFindSimpleFormDialog() = default;

TZRFindSimpleForm *TFindSimpleFormDialog::form() {
  if (!m_form) {
    m_form = std::make_unique<TZRFindSimpleForm>(m_owner);
    m_form->setColumns(findColumns(m_columns));
    // The simple form always uses the default relations.
    m_form->setRelations(defaultRelations());
  }
  return m_form.get();
}

void TFindSimpleFormDialog::SetColumnList(const zr::controls::TFieldsDataArray &columns) {
  m_columns = columns;
  // Only the columns are replaced; the stored condition stays until the next OK or all-data.
  if (m_form)
    m_form->setColumns(findColumns(columns));
}

bool TFindSimpleFormDialog::Execute() {
  return runFind(*form(), Caption, PopupWindow, !m_showAll.isEmpty(), FieldIndex, ConnectionIndex);
}

QString TFindSimpleFormDialog::Condition() const {
  return m_form ? m_form->condition : QString();
}
bool TFindSimpleFormDialog::AllData() const {
  return m_form && m_form->allData;
}

// ---- choosers

TFindStatusForm::TFindStatusForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("状态选择窗口"));
  ComboBox = new QComboBox(this);
  ComboBox->addItems({QStringLiteral("已归还"), QStringLiteral("未归还")});
  // No status is preselected, so OK warns until one is picked.
  ComboBox->setCurrentIndex(-1);
  ButtonOk = new QPushButton(QStringLiteral("确定"), this);
  ButtonClose = new QPushButton(QStringLiteral("关闭"), this);
  auto *v = new QVBoxLayout(this);
  v->addWidget(ComboBox);
  auto *h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(ButtonOk);
  h->addWidget(ButtonClose);
  v->addLayout(h);
  connect(ButtonOk, &QPushButton::clicked, this, [this] {
    if (ComboBox->currentIndex() < 0) {
      zr::ui::ShowWarning(QStringLiteral("必须选择状态"));
      ComboBox->setFocus();
      return;
    }
    accept();
  });
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFindStatusForm::status() const {
  // Empty unless the dialog was accepted.
  return result() == Accepted ? ComboBox->currentText() : QString();
}

TSelectItemForm::TSelectItemForm(const QString &caption, const QStringList &items, bool withClose,
                                 QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  RadioGroup = new QButtonGroup(this);
  auto *v = new QVBoxLayout(this);
  for (int i = 0; i < items.size(); ++i) {
    auto *r = new QRadioButton(items[i], this);
    // Ids start at 1, so 0 and -1 can stand for "nothing chosen" in choice() and SortChooser.
    RadioGroup->addButton(r, i + 1);
    v->addWidget(r);
  }
  if (!RadioGroup->buttons().isEmpty())
    RadioGroup->buttons().first()->setChecked(true); // the first item when none is chosen
  ButtonOk = new QPushButton(QStringLiteral("确定"), this);
  auto *h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(ButtonOk);
  if (withClose) {
    ButtonClose = new QPushButton(QStringLiteral("关闭"), this);
    h->addWidget(ButtonClose);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  }
  v->addLayout(h);
  // taller in steps as the list grows, as the callers expect
  setFixedHeight(qMax(150, 60 + 24 * int(items.size())));
  connect(ButtonOk, &QPushButton::clicked, this, [this] {
    if (RadioGroup->checkedId() < 0) {
      zr::ui::ShowWarning(QStringLiteral("必须选择一个选项"));
      return;
    }
    accept();
  });
}

int TSelectItemForm::choice() const {
  // 0 when the dialog was not accepted, otherwise the 1-based id of the checked item.
  return result() == Accepted ? RadioGroup->checkedId() : 0;
}

QString SortChooser(QWidget *parent, const QString &caption, const QList<std::pair<QString, QString>> &items,
                    bool withClose) {
  QStringList captions;
  for (const auto &i : items)
    captions << i.first;
  TSelectItemForm f(caption, captions, withClose, parent);
  // A cancelled dialog or no checked item gives an empty string, which adds no order to the
  // caller's SQL.
  if (zr::ui::execModal(f) != QDialog::Accepted || f.RadioGroup->checkedId() < 1)
    return {};
  // Ids are 1-based, so id 2 picks items[1]; the result is " ORDER BY " followed by that item's
  // field.
  return u" ORDER BY " + items[f.RadioGroup->checkedId() - 1].second;
}

QString ChooseListOrder(QWidget *parent, const QStringList &captions, const QStringList &fields) {
  // Fewer than two captions offer no choice and return an empty string. At most 12 items are
  // offered, and the list stops at the shorter of captions and fields.
  if (captions.size() < 2)
    return {};
  QList<std::pair<QString, QString>> items;
  for (qsizetype i = 0; i < captions.size() && i < fields.size() && i < 12; ++i)
    items.append({u"按" + captions[i] + u"排序", fields[i]});
  return SortChooser(parent, QStringLiteral("排序方式选择"), items);
}

TSelectReportForm::TSelectReportForm(const QString &caption, const QString &first, const QString &second,
                                     QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  RadioButton1 = new QRadioButton(first, this);
  RadioButton2 = new QRadioButton(second, this);
  RadioButton3 = new QRadioButton(this);
  RadioButton3->hide();
  ButtonOk = new QPushButton(QStringLiteral("确定"), this);
  ButtonClose = new QPushButton(QStringLiteral("关闭"), this);
  auto *v = new QVBoxLayout(this);
  v->addWidget(RadioButton1);
  v->addWidget(RadioButton2);
  auto *h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(ButtonOk);
  h->addWidget(ButtonClose);
  v->addLayout(h);
  connect(ButtonOk, &QPushButton::clicked, this, [this] {
    if (!RadioButton1->isChecked() && !RadioButton2->isChecked()) {
      zr::ui::ShowWarning(QStringLiteral("必须选择一个选项"));
      return;
    }
    accept();
  });
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

int OperationChooser(QWidget *parent, const QString &caption, const QString &first, const QString &second) {
  TSelectReportForm f(caption, first, second, parent);
  if (zr::ui::execModal(f) != QDialog::Accepted)
    return 0;
  // 1 or 2 for the checked button, and 0 when the dialog is cancelled.
  return f.RadioButton1->isChecked() ? 1 : f.RadioButton2->isChecked() ? 2 : 0;
}

} // namespace zr::ctl
