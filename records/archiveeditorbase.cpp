/*
 * Builds a fixed pool of input controls and slot labels once and parks the controls below the
 * panel, unfocused and hidden. ApplyLayout moves, binds and shows only those that ArrangeEditors
 * places, in placement order. A non-spontaneous show applies the opener's handed rights, runs
 * FormShow and then starts one add or edit as m_mode asks. Button edits send their button and
 * Enter, by the placed editor's kind, to a value list or the date chooser, which write into the
 * dataset field.
 */
#include "records/archiveeditorbase.h"

#include "catalogue/tselectvalueform.h"
#include "catalogue/valuelists.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/forms/recordactions.h"
#include "framework/forms/tzrbaseform.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/ui/modal.h"
#include "platform/ui/tdateform.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace zr::records {

using namespace zr::catalogue;
using zr::controls::TZRDBComboEdit;
using zr::controls::TZRDBEdit;

namespace {
// Unplaced editors wait below the visible panel, as the designed form kept them.
constexpr int kOutOfView = 1000;
} // namespace

ArchiveEditorBase::ArchiveEditorBase(LayoutLevel level, QWidget *owner)
    : TZRBasePopEditShowForm(owner), m_level(level) {
  Button_Print->hide();
  button_Ok->hide();
  Button_Copy = zr::fw::popButton(Panel2, "Button_Copy", QString());
  // Beside the record buttons rather than after the moves.
  auto *row = static_cast<QBoxLayout *>(Panel2->layout());
  row->removeWidget(Button_Copy);
  // If button_close were not in the row, indexOf gives -1 and Copy goes to the end.
  row->insertWidget(row->indexOf(button_close), Button_Copy);
  for (QPushButton *b : Panel2->findChildren<QPushButton *>())
    b->setMinimumWidth(0);

  auto *panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  EditPanel = new QWidget(Panel1);
  EditPanel->setObjectName(u"EditPanel"_qs);
  EditPanel->setMinimumSize(807, SlotEditorRect(kNoteSlot).bottom() + 8);
  panelLayout->addWidget(EditPanel, 1);

  // The level's prefix enters every pool name, so prefix X_ gives ZRDBEdit_X_TEXT_FIELD1;
  // ApplyLayout finds controls by these names.
  const QString p = layoutTable(level).prefix;
  auto plain = [this](const QString &name) {
    auto *e = new TZRDBEdit(EditPanel);
    e->setObjectName(name);
    m_editors.insert(name, e);
    return e;
  };
  auto button = [this](const QString &name) {
    auto *e = new TZRDBComboEdit(EditPanel);
    e->setObjectName(name);
    // Each handler captures its own edit, so one pair of functions serves every button edit.
    e->OnButtonClick = [this, e] { comboButtonClick(e); };
    e->OnSelect = [this, e](QObject *, bool &handled) { handled = comboSelect(e); };
    m_editors.insert(name, e);
    return e;
  };
  // The pool holds 37 controls: this number edit, the name, twelve plain and twelve button text
  // edits, four date buttons, six float edits and the note.
  ZRDBEdit41 = plain(u"ZRDBEdit41"_qs);
  plain(u"ZRDBEdit_"_qs + p + u"ARCHIVE_NAME");
  for (int n = 1; n <= 12; ++n) {
    plain(u"ZRDBEdit_"_qs + p + u"TEXT_FIELD" + QString::number(n));
    button(u"ZRDBComboEdit_"_qs + p + u"TEXT_FIELD" + QString::number(n))
        ->setGlyphKind(zr::controls::TGlyphKind::gkEllipsis);
  }
  for (int n = 1; n <= 4; ++n)
    button(u"ZRDBComboEdit_"_qs + p + u"DATE_FIELD" + QString::number(n))
        ->setGlyphKind(zr::controls::TGlyphKind::gkDropDown);
  for (int n = 1; n <= 6; ++n)
    plain(u"ZRDBEdit_"_qs + p + u"NUMBER_FIELD" + QString::number(n))->EditType =
        zr::controls::TEditTypes::etFloat;
  plain(u"ZRDBEdit_"_qs + p + u"TEXT_NOTE");
  int i = 0;
  // QHash order is unspecified, so only the parking spots, 1000 to 1720 for 37 controls, depend on
  // it.
  for (QWidget *w : std::as_const(m_editors)) {
    w->setGeometry(QRect(63, kOutOfView + 20 * i++, kEditorWidth, kEditorHeight));
    w->setFocusPolicy(Qt::NoFocus);
    w->hide();
  }
  // Labels are indexed from 1, leaving m_labels[0] unused; each shows the undefined text until
  // ApplyLayout captions it.
  for (int k = 1; k <= kSlotCount; ++k) {
    auto *l = new QLabel(QString::fromUtf16(kUndefinedSlot), EditPanel);
    l->setObjectName(u"Label"_qs + QString::number(k));
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    l->setGeometry(SlotLabelRect(SlotEditorRect(k)));
    m_labels[k] = l;
  }
  DS->onStateChange = [this] { DSStateChange(); };
}

ArchiveEditorBase::~ArchiveEditorBase() {
  // The checks are copied, cleared where they focus this window or a child of it, and written back
  // only when one changed.
  zr::fw::TZRQuery *q = query();
  if (!q)
    return;
  zr::fw::TCheckDataArray checks = q->DuplicateChecks();
  bool changed = false;
  for (zr::fw::TCheckData &c : checks)
    if (c.FocusControl && (c.FocusControl == this || isAncestorOf(c.FocusControl))) {
      c.FocusControl = nullptr;
      changed = true;
    }
  if (changed)
    q->SetDuplicateChecks(checks);
}

void ArchiveEditorBase::focusNumberOnCheck(const QString &numberField) {
  zr::fw::TZRQuery *q = query();
  if (!q)
    return;
  zr::fw::TCheckDataArray checks = q->DuplicateChecks();
  // Keys match without regard to case, and every matching check is pointed at ZRDBEdit41.
  for (zr::fw::TCheckData &c : checks)
    if (c.KeyField.compare(numberField, Qt::CaseInsensitive) == 0)
      c.FocusControl = ZRDBEdit41;
  q->SetDuplicateChecks(checks);
}

QLabel *ArchiveEditorBase::slotLabel(int slot) const {
  // Slot 0 or any slot past kSlotCount gives nullptr.
  return slot >= 1 && slot <= kSlotCount ? m_labels[slot] : nullptr;
}

QWidget *ArchiveEditorBase::placedEditor(const QString &field) const {
  // Only placed controls count here; editorNamed also returns pooled ones the layout left out.
  const SlotEditor *e = m_placement.editorOf(field);
  return e ? m_editors.value(e->name) : nullptr;
}

zr::fw::TZRQuery *ArchiveEditorBase::query() const {
  return qobject_cast<zr::fw::TZRQuery *>(DataSet.data());
}

void ArchiveEditorBase::ApplyLayout(const Layout &layout) {
  m_placement = ArrangeEditors(m_level, layout);
  QWidget *previous = nullptr;
  // Placement order is the tab order, each shown control chained after the one before; names
  // missing from the pool are skipped.
  for (const SlotEditor &e : m_placement.editors) {
    QWidget *w = m_editors.value(e.name);
    if (!w)
      continue;
    if (auto *edit = qobject_cast<TZRDBComboEdit *>(w))
      edit->setDataSource(DataSet, e.field);
    else if (auto *plain = qobject_cast<TZRDBEdit *>(w)) {
      plain->setDataSource(DataSet, e.field);
      if (e.kind == SlotEditorKind::Number)
        plain->setMaxLength(12);
    }
    w->setMinimumSize(0, 0); // the grid's 20 pixels, not the style's taller line
    w->setGeometry(e.rect);
    w->setFocusPolicy(Qt::StrongFocus);
    w->show();
    if (previous)
      QWidget::setTabOrder(previous, w);
    previous = w;
  }
  for (int k = 1; k <= kSlotCount; ++k) {
    const SlotLabel &l = m_placement.labels[size_t(k)];
    m_labels[k]->setText(l.caption);
    m_labels[k]->setGeometry(l.rect);
    m_labels[k]->setVisible(l.visible);
  }
}

void ArchiveEditorBase::showEvent(QShowEvent *e) {
  TZRBasePopEditShowForm::showEvent(e);
  if (e->spontaneous())
    return;
  // The opener's rights on its program decide the record buttons, not a program of this window.
  Rights = m_handedRights;
  zr::fw::records::applyRights(Rights, {Button_add, button_edit, button_delete, nullptr, nullptr});
  zr::fw::prepareDataSource(DS, Rights);
  DS->switchControls();
  FormShow();
  // std::exchange puts m_mode back to Show, so a later show starts no second add or edit.
  const EditorMode mode = std::exchange(m_mode, EditorMode::Show);
  if (mode == EditorMode::Add)
    Button_addClick();
  else if (mode == EditorMode::Edit)
    button_editClick();
  DSStateChange();
  // Focus goes to the number edit only when the start left the dataset editing.
  if (DataSet && DataSet->isEditing())
    focusNumber();
}

void ArchiveEditorBase::DSStateChange() {
  // Copying inserts a record, so Copy is allowed exactly when adding is.
  Button_Copy->setEnabled(Button_add->isEnabled());
}

void ArchiveEditorBase::focusNumber() {
  if (ZRDBEdit41->isVisible() && ZRDBEdit41->isEnabled())
    ZRDBEdit41->setFocus(Qt::OtherFocusReason);
}

bool ArchiveEditorBase::copyCurrentRecord(const QStringList &keep) {
  zr::fw::TZRQuery *q = query();
  if (!q || !q->isActive() || q->isEditing() || q->isEmpty())
    return false;
  // Values are taken before the insert moves to the new record; keep = {ID} leaves the inserted ID
  // and copies every other column the new record has.
  QList<std::pair<QString, QVariant>> values;
  for (int i = 0; i < q->fieldCount(); ++i)
    values.append({q->field(i)->name(), q->field(i)->value()});
  if (!zr::fw::records::add(q, true))
    return false;
  for (const auto &[name, value] : values)
    if (!keep.contains(name, Qt::CaseInsensitive))
      if (zr::data::Field *f = q->findField(name))
        f->setValue(value);
  return true;
}

void ArchiveEditorBase::writeField(const QString &field, const QString &value) {
  if (zr::data::Field *f = DataSet ? DataSet->findField(field) : nullptr)
    f->setAsString(value);
}

bool ArchiveEditorBase::pickValue(TZRDBComboEdit *edit, const QString &field) {
  // A column without a valid list returns false so Enter moves on; the caption is looked up by the
  // upper-cased column, empty without a caption table.
  const ValueList list = TextFieldValueList(field);
  if (!list.isValid())
    return false;
  zr::catalogue::TSelectNewEditForm form(this);
  form.Prepare(list, m_listCaptions ? m_listCaptions->value(field.toUpper()) : QString(), m_valueListOwner);
  form.Query->OpenData();
  if (zr::ui::execModal(form) != QDialog::Accepted)
    return false;
  writeField(field, form.SelectedValue());
  // The edit is refreshed from its link so it shows the written value.
  edit->link()->refresh();
  return true;
}

bool ArchiveEditorBase::pickDate(TZRDBComboEdit *edit, const QString &field) {
  // The chooser starts from the typed text and the working date; an empty answer counts as
  // cancelled.
  const QString d = zr::ui::PickDate(edit->text(), zr::db::WorkingDate);
  if (d.isEmpty())
    return false;
  writeField(field, d);
  edit->link()->refresh();
  return true;
}

void ArchiveEditorBase::comboButtonClick(TZRDBComboEdit *edit) {
  // Ignored unless the dataset is editing and the edit is bound; kinds other than list and date do
  // nothing.
  if (!DataSet || !DataSet->isEditing() || !edit->link()->field())
    return;
  const SlotEditor *e = m_placement.editorOf(edit->link()->field()->name());
  if (!e)
    return;
  if (e->kind == SlotEditorKind::ValueList)
    pickValue(edit, e->field);
  else if (e->kind == SlotEditorKind::Date)
    pickDate(edit, e->field);
}

bool ArchiveEditorBase::comboSelect(TZRDBComboEdit *edit) {
  if (!DataSet || !DataSet->isEditing() || !edit->link()->field())
    return false;
  const SlotEditor *e = m_placement.editorOf(edit->link()->field()->name());
  if (!e)
    return false;
  if (e->kind == SlotEditorKind::ValueList)
    return pickValue(edit, e->field);
  // A typed date is kept: Enter moves on; an empty one asks the chooser.
  if (e->kind == SlotEditorKind::Date && edit->text().trimmed().isEmpty())
    return pickDate(edit, e->field);
  return false;
}

} // namespace zr::records
