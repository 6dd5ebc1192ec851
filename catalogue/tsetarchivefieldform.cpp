/*
 * Both layout dialogs are here. The layout window places one tool button per slot, plus a
 * read-only sample line for each column the stored layout assigns to a slot. Clicking a slot
 * button opens the slot dialog, which loads that slot's stored row, or else its preset, and hands
 * the user's caption, column, input mode and flags to SaveSlot. On acceptance, the slot dialog's
 * Result either clears the slot's button and sample, or moves the chosen column's sample into the
 * slot. Database failures are reported through HandleException and leave the dialogs on their
 * defaults.
 */
#include "catalogue/tsetarchivefieldform.h"

#include "catalogue/tsettitlenameform.h"
#include "controls/zredits.h"
#include "db/exceptionhandler.h"
#include "db/queries.h"
#include "platform/ui/common.h"
#include "platform/ui/inputlimit.h"
#include "platform/ui/modal.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::catalogue {
namespace {

zr::sql::Database &db() {
  return zr::db::namedDatabase(QString::fromUtf16(zr::sql::kDatabaseName));
}

bool isDate(const QString &type) {
  return type == u"Date";
}

} // namespace

// ---- the slot dialog

TSelectArchiveFieldForm::TSelectArchiveFieldForm(LayoutLevel level, const QString &category, int slot,
                                                 QWidget *parent)
    : QDialog(parent), m_level(level), m_category(category), m_slot(slot) {
  setObjectName(level == LayoutLevel::Volume ? u"SelectArchiveFieldForm"_qs
                                             : u"SelectArchiveDetailFieldForm"_qs);
  setWindowTitle(u"字段选择窗口"_qs);
  auto *form = new QFormLayout(this);
  ZREdit1 = new zr::controls::TZREdit(this);
  ZREdit1->setObjectName(u"ZREdit1"_qs);
  ZREdit1->setValidator(new zr::ui::GbkLimitValidator(12, false, ZREdit1));
  ZRComboBox1 = new QComboBox(this);
  ZRComboBox1->setObjectName(u"ZRComboBox1"_qs);
  for (const LayoutColumn &c : LayoutColumns(level))
    ZRComboBox1->addItem(c.item, c.field);
  ZRComboBox2 = new QComboBox(this);
  ZRComboBox2->setObjectName(u"ZRComboBox2"_qs);
  ZRComboBox2->addItems({u"直接输入"_qs, u"选择输入"_qs});
  CheckBox1 = new QCheckBox(u"是否排序字段"_qs, this);
  CheckBox1->setObjectName(u"CheckBox1"_qs);
  CheckBox2 = new QCheckBox(u"是否重复提示"_qs, this);
  CheckBox2->setObjectName(u"CheckBox2"_qs);
  form->addRow(u"字段名称"_qs, ZREdit1);
  form->addRow(u"字段选择"_qs, ZRComboBox1);
  form->addRow(u"输入方式选择"_qs, ZRComboBox2);
  form->addRow(CheckBox1);
  form->addRow(CheckBox2);
  auto *row = new QHBoxLayout;
  Button_ok = new QPushButton(u"确定"_qs, this);
  Button_ok->setObjectName(u"Button_ok"_qs);
  Button_Close = new QPushButton(u"关闭"_qs, this);
  Button_Close->setObjectName(u"Button_Close"_qs);
  row->addWidget(Button_ok);
  row->addWidget(Button_Close);
  form->addRow(row);

  // the slot's row, or the preset of an empty key slot
  std::optional<LayoutField> current;
  try {
    current = SlotRow(db(), level, category, slot);
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
  // m_current is set only for a slot with a stored row, and it goes to SaveSlot as the column the
  // slot held.
  if (current)
    m_current = current->field;
  else
    current = SlotPreset(level, slot);
  const LayoutField f = current.value_or(LayoutField{});
  ZREdit1->setText(f.caption);
  CheckBox1->setChecked(f.sortable());
  // The repeat warning is offered only for text columns, or when there is no column yet.
  CheckBox2->setVisible(f.type == u"String" || f.type.isEmpty());
  CheckBox2->setChecked(f.iteration == 1);
  ZRComboBox1->setCurrentIndex(LayoutColumnIndex(level, f.field));
  // Find types "DT" and "D" select "选择输入" (index 1); anything else selects "直接输入".
  ZRComboBox2->setCurrentIndex(f.findType == u"DT" || f.findType == u"D" ? 1 : 0);
  // A slot with a fixed field is a key slot: its column and input mode are locked, and its mode is
  // always direct.
  const bool key = !FixedFieldOfSlot(level, slot).isEmpty();
  ZRComboBox1->setEnabled(!key);
  ZRComboBox2->setEnabled(!key && !isDate(f.type));
  if (key)
    ZRComboBox2->setCurrentIndex(0);
  // The connection is made after the initial selection, so the constructor's own setCurrentIndex
  // doesn't run the handler.
  connect(ZRComboBox1, &QComboBox::currentIndexChanged, this, &TSelectArchiveFieldForm::ZRComboBox1Change);
  connect(Button_ok, &QPushButton::clicked, this, &TSelectArchiveFieldForm::Button_okClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
  ZREdit1->setFocus(Qt::OtherFocusReason);
}

void TSelectArchiveFieldForm::ZRComboBox1Change() {
  // An entry whose field is not a known column changes nothing. A date column forces "选择输入"; a
  // non-text column, or one tied to a fixed slot, forces "直接输入"; only a free text column leaves
  // the choice open.
  const auto c = LayoutColumnOf(m_level, ZRComboBox1->currentData().toString());
  if (!c)
    return;
  if (isDate(c->type)) {
    ZRComboBox2->setCurrentIndex(1);
    ZRComboBox2->setEnabled(false);
  } else if (c->type != u"String" || FixedSlotOf(m_level, c->field) != 0) {
    ZRComboBox2->setCurrentIndex(0);
    ZRComboBox2->setEnabled(false);
  } else {
    ZRComboBox2->setEnabled(true);
  }
  CheckBox2->setVisible(c->type == u"String");
}

void TSelectArchiveFieldForm::Button_okClick() {
  SlotChoice choice;
  choice.caption = ZREdit1->text();
  // With no entry selected, the field name is empty.
  choice.field = ZRComboBox1->currentIndex() < 0 ? QString() : ZRComboBox1->currentData().toString();
  choice.inputMode = ZRComboBox2->currentIndex();
  choice.sortable = CheckBox1->isChecked();
  // A hidden warning box never counts as checked.
  choice.repeatWarn = CheckBox2->isVisible() && CheckBox2->isChecked();
  SlotOutcome r;
  try {
    // SaveSlot asks its questions through this callback; when the answer is no, the outcome comes
    // back declined.
    r = SaveSlot(db(), m_level, m_category, m_slot, m_current, choice,
                 [](const QString &question) { return zr::ui::Confirm(question); });
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  if (r.declined)
    return; // the records keep their values and the slot its column
  if (!r.ok()) {
    zr::ui::ShowWarning(r.message);
    using F = SlotOutcome::Focus;
    // Focus goes to the control the outcome names, and to the caption for anything else.
    QWidget *w = r.focus == F::FieldList   ? static_cast<QWidget *>(ZRComboBox1)
                 : r.focus == F::InputMode ? static_cast<QWidget *>(ZRComboBox2)
                                           : static_cast<QWidget *>(ZREdit1);
    // A disabled control, such as a key slot's column list, can't take focus.
    if (w->isEnabled())
      w->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Result is set only on a successful save.
  Result = r.written;
  accept();
}

// ---- the layout window

TSetArchiveFieldForm::TSetArchiveFieldForm(LayoutLevel level, const QString &category, QWidget *parent)
    : QDialog(parent), m_level(level), m_category(category) {
  setObjectName(level == LayoutLevel::Volume ? u"SetArchiveFieldForm"_qs : u"SetArchiveDetailFieldForm"_qs);
  setWindowTitle(u"字段设置窗口"_qs);
  auto *layout = new QVBoxLayout(this);
  Panel3 = new QWidget(this);
  Panel3->setObjectName(u"Panel3"_qs);
  // Buttons and samples are placed by slotGeometry at fixed positions, not by a layout, so this
  // size must hold them.
  Panel3->setMinimumSize(810, 135);
  layout->addWidget(Panel3);
  // Slots run from 1 to kSlotCount; the button for slot s is SpeedButtons[s - 1].
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    auto *b = new QToolButton(Panel3);
    b->setObjectName(u"SpeedButton" % QString::number(slot));
    b->setText(QString::fromUtf16(kUndefinedSlot));
    b->setGeometry(slotGeometry(slot).caption);
    connect(b, &QToolButton::clicked, this, [this, slot] { SpeedButtonClick(slot); });
    SpeedButtons << b;
  }
  Label10 = new QLabel(
      u"备注字段、字符字段11 和字符字段12 可以输入160英文字符,其他字符字段可以输入50个英文字符"_qs, this);
  Label10->setObjectName(u"Label10"_qs);
  layout->addWidget(Label10);
  auto *row = new QHBoxLayout;
  if (level == LayoutLevel::Item) {
    BitBtn1 = new QPushButton(u"修改标题"_qs, this);
    BitBtn1->setObjectName(u"BitBtn1"_qs);
    row->addWidget(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &TSetArchiveFieldForm::BitBtn1Click);
  }
  row->addStretch(1);
  Button_Close = new QPushButton(u"关闭"_qs, this);
  Button_Close->setObjectName(u"Button_Close"_qs);
  row->addWidget(Button_Close);
  layout->addLayout(row);
  // "关闭" accepts the dialog rather than rejecting it.
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::accept);
  try {
    // If the read fails, every slot stays undefined.
    for (const LayoutField &f : ReadLayout(db(), level, category).fields)
      placeSample(f);
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
}

// The sample control of the column, made on first use, shows where and how it will be entered.
void TSetArchiveFieldForm::placeSample(const LayoutField &f) {
  // Orders outside 1..kSlotCount get no button or sample.
  if (f.order < 1 || f.order > kSlotCount)
    return;
  SpeedButtons[f.order - 1]->setText(f.caption);
  // The sample's name joins its kind and field, so the same column gets one sample as a direct
  // input and another as a choice input; for example field X gives "ZRDBEdit_X" or
  // "ZRDBComboEdit_X".
  const QString kind = f.findType == u"DT" || f.findType == u"D" ? u"ZRDBComboEdit_"_qs : u"ZRDBEdit_"_qs;
  const QString name = kind + f.field;
  // An existing sample is moved instead of being duplicated. Its "slot" property records where it
  // sits, and 0 or no value means nowhere.
  QWidget *w = m_samples.value(name);
  if (!w) {
    auto *e = new QLineEdit(Panel3);
    e->setObjectName(name);
    e->setReadOnly(true);
    m_samples.insert(name, e);
    w = e;
  }
  // another column's sample that sat in this slot leaves it
  for (QWidget *other : std::as_const(m_samples))
    if (other != w && other->property("slot").toInt() == f.order)
      other->hide();
  w->setProperty("slot", f.order);
  w->setGeometry(slotGeometry(f.order).control);
  w->show();
  w->raise();
}

void TSetArchiveFieldForm::SpeedButtonClick(int slot) {
  Changed = true; // even a cancelled dialog makes the opener reload
  TSelectArchiveFieldForm dialog(m_level, m_category, slot, this);
  if (zr::ui::execModal(dialog) != QDialog::Accepted)
    return;
  const LayoutField &r = dialog.Result;
  // An empty field means the slot was cleared. The button takes the returned caption, and each
  // sample in the slot is hidden and given slot 0, so later placements don't count it as being in
  // the slot.
  if (r.field.isEmpty()) {
    SpeedButtons[slot - 1]->setText(r.caption);
    for (QWidget *w : std::as_const(m_samples))
      if (w->property("slot").toInt() == slot) {
        w->hide();
        w->setProperty("slot", 0);
      }
    return;
  }
  placeSample(r);
}

void TSetArchiveFieldForm::BitBtn1Click() {
  // The button stays disabled while the title dialog is open.
  BitBtn1->setEnabled(false);
  TSetTitleNameForm f(this);
  zr::ui::execModal(f);
  BitBtn1->setEnabled(true);
}

} // namespace zr::catalogue
