/*
 * Edits one volume over the volume list's query. A banner shows the category path of the current
 * record, and a button chooses the volume's category while editing. Before each add, edit, save
 * and auto-numbered copy, applyScope rewrites the query's duplicate checks and insert defaults for
 * the volume's category under the numbering mode. A refusal from ApplyNumberingScope stops that
 * action with a warning. The category is the record's ARCHIVE_TYPE_ID when it has one, otherwise
 * the list's category. Adding while on the root asks for a category first.
 */
#include "records/teditarchivesform.h"

#include "catalogue/archivetypes.h"
#include "catalogue/tselectarchivestypeeditform.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/forms/recordactions.h"
#include "framework/forms/tzrapppopform.h"
#include "framework/messages.h"
#include "framework/zrquery.h"
#include "platform/ui/modal.h"
#include "records/volumerules.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace zr::records {

using zr::catalogue::LayoutLevel;
namespace actions = zr::fw::records;

namespace {
const QString kTypeId = QStringLiteral("ARCHIVE_TYPE_ID");
const QString kTypeName = QStringLiteral("ARCHIVE_TYPE_NAME");
} // namespace

TEditArchivesForm::TEditArchivesForm(QWidget *owner) : ArchiveEditorBase(LayoutLevel::Volume, owner) {
  setWindowTitle(u"档案资料录入编辑窗口"_qs);
  Button_Copy->setText(u"档案资料复制"_qs);
  // The category button is moved within Panel2's row to sit just before the copy button.
  Button_Type = zr::fw::popButton(Panel2, "Button_Type", u"档案类别选择"_qs);
  auto *row = static_cast<QBoxLayout *>(Panel2->layout());
  row->removeWidget(Button_Type);
  row->insertWidget(row->indexOf(Button_Copy), Button_Type);
  fitButtons(Panel2);

  Panel3 = new QWidget(this);
  Panel3->setObjectName(u"Panel3"_qs);
  auto *top = new QHBoxLayout(Panel3);
  top->setContentsMargins(15, 2, 15, 2);
  Label24 = new QLabel(Panel3);
  Label24->setObjectName(u"Label24"_qs);
  Label24->setAlignment(Qt::AlignCenter);
  Label24->setFixedWidth(777);
  top->addWidget(Label24);
  // The banner panel goes at index 1 of the window's layout, right after its first entry.
  static_cast<QBoxLayout *>(layout())->insertWidget(1, Panel3);
  resize(807, 248);

  connect(Button_Type, &QPushButton::clicked, this, &TEditArchivesForm::Button_TypeClick);
  connect(Button_Copy, &QPushButton::clicked, this, &TEditArchivesForm::Button_CopyClick);
}

void TEditArchivesForm::Setup(const TEditArchivesSetup &s) {
  DataSet = s.Query;
  m_handedRights = s.Rights;
  m_mode = s.Mode;
  TopCategoryId = s.TopCategoryId;
  TopCategoryName = s.TopCategoryName;
  // An empty category from the list means the root, which makes an add ask for a category.
  CurrentCategoryId =
      s.CurrentCategoryId.isEmpty() ? QString::fromUtf16(zr::catalogue::kRootId) : s.CurrentCategoryId;
  CurrentCategoryName = s.CurrentCategoryName;
  ArchiveIdCaption = s.ArchiveIdCaption;
  ArchiveNameCaption = s.ArchiveNameCaption;
  AutoArchiveNumbering = s.AutoArchiveNumbering;
  m_numberingMode = s.NumberingMode;
  m_valueListOwner = s.TopCategoryId;
  m_listCaptions = &zr::db::VolumeFieldCaptions;
  ApplyLayout(s.Layout);
}

void TEditArchivesForm::FormShow() {
  // The window keeps its x position and is moved to y 50.
  move(x(), 50);
  showBanner();
}

void TEditArchivesForm::DSStateChange() {
  ArchiveEditorBase::DSStateChange();
  // The category button is enabled only while editing, the same condition Button_TypeClick checks.
  Button_Type->setEnabled(DataSet && DataSet->isEditing());
}

QString TEditArchivesForm::recordCategory() const {
  // An inactive or empty dataset, or a query without the type column, gives an empty category.
  const zr::data::Field *f =
      DataSet && DataSet->isActive() && !DataSet->isEmpty() ? DataSet->findField(kTypeId) : nullptr;
  return f ? f->asString().trimmed() : QString();
}

void TEditArchivesForm::showBanner() {
  QString id = recordCategory();
  // A record without a category, such as a fresh row, shows the list's category instead.
  if (id.isEmpty())
    id = CurrentCategoryId;
  zr::sql::Database *db = DataSet ? DataSet->database() : nullptr;
  Label24->setText(db ? zr::catalogue::ArchiveTypePathName(*db, id) : QString());
}

bool TEditArchivesForm::applyScope(const QString &categoryId, const QString &previousCategoryId) {
  zr::fw::TZRQuery *q = query();
  if (!q)
    return false;
  zr::fw::TCheckDataArray checks = q->DuplicateChecks();
  zr::fw::TInsertDataArray defaults = q->InsertDefaults();
  // A negative numbering mode from Setup means the global mode; for example, -1 uses
  // zr::db::ArchiveNumberingMode.
  const int mode = m_numberingMode >= 0 ? m_numberingMode : zr::db::ArchiveNumberingMode;
  const QString refusal = ApplyNumberingScope(checks, defaults, mode, categoryId, previousCategoryId);
  // On a refusal nothing is written back, so the query keeps its previous scope.
  if (!refusal.isEmpty()) {
    zr::fw::warn(refusal);
    return false;
  }
  q->SetDuplicateChecks(checks);
  q->SetInsertDefaults(defaults);
  focusNumberOnCheck(u"ARCHIVE_ID"_qs);
  return true;
}

bool TEditArchivesForm::chooseCategory(QString *id, QString *name) {
  zr::catalogue::TSelectArchivesTypeEditForm chooser(this);
  chooser.Prepare(TopCategoryId, TopCategoryName);
  // Cancelling or choosing nothing returns false and leaves id and name untouched.
  if (zr::ui::execModal(chooser) != QDialog::Accepted || chooser.SelectedId.isEmpty())
    return false;
  *id = chooser.SelectedId;
  *name = chooser.SelectedName;
  return true;
}

// The volume table keeps the category's id only; a query that carries its name gets it too.
void TEditArchivesForm::setCategory(const QString &id, const QString &name) {
  DataSet->fieldByName(kTypeId)->setValue(id);
  if (zr::data::Field *f = DataSet->findField(kTypeName))
    f->setValue(name);
  CurrentCategoryId = id;
  CurrentCategoryName = name;
  showBanner();
}

void TEditArchivesForm::Button_addClick() {
  // On the root a category must be chosen first. The choice also becomes the current category, so
  // later adds reuse it without asking.
  if (CurrentCategoryId == QStringView(zr::catalogue::kRootId)) {
    QString id, name;
    if (!chooseCategory(&id, &name)) {
      zr::fw::warn(u"必须选择一个档案类别"_qs);
      return;
    }
    CurrentCategoryId = id;
    CurrentCategoryName = name;
    showBanner();
  }
  if (!applyScope(CurrentCategoryId))
    return;
  if (!actions::add(DataSet, true))
    return;
  // The category is written into the row only after add has made it.
  setCategory(CurrentCategoryId, CurrentCategoryName);
  focusNumber();
}

void TEditArchivesForm::button_editClick() {
  if (!DataSet || !DataSet->isActive() || DataSet->isEmpty())
    return;
  // An edit is scoped to the record's own category, not the one the list is on.
  if (!applyScope(recordCategory()))
    return;
  if (actions::edit(DataSet, true))
    focusNumber();
}

void TEditArchivesForm::button_saveClick() {
  if (!DataSet || !DataSet->isEditing())
    return;
  auto required = [](QLineEdit *e, const QString &caption) {
    if (!e->text().trimmed().isEmpty())
      return true;
    zr::fw::warn(u"必须输入"_qs + caption);
    if (e->isVisible() && e->isEnabled())
      e->setFocus(Qt::OtherFocusReason);
    return false;
  };
  if (!required(ZRDBEdit41, ArchiveIdCaption))
    return;
  // A layout without the name column offers no way to enter one, so it cannot be required.
  if (auto *name = qobject_cast<QLineEdit *>(placedEditor(u"ARCHIVE_NAME"_qs)))
    if (!required(name, ArchiveNameCaption))
      return;
  // The scope follows the volume's own category at every save, whatever opened the editor.
  QString stored;
  // Only a stored record has an old category. For a new row the previous category stays empty.
  // Passing the old category lets the scope account for a volume that was moved to another
  // category.
  if (DataSet->state() == zr::data::State::Edit)
    if (const zr::data::Field *f = DataSet->findField(kTypeId))
      stored = f->oldValue().toString().trimmed();
  if (!applyScope(recordCategory(), stored))
    return;
  actions::save(DataSet, this, Panel2);
}

void TEditArchivesForm::button1_firstClick() {
  ArchiveEditorBase::button1_firstClick();
  showBanner();
}
void TEditArchivesForm::button1_priorClick() {
  ArchiveEditorBase::button1_priorClick();
  showBanner();
}
void TEditArchivesForm::button1_nextClick() {
  ArchiveEditorBase::button1_nextClick();
  showBanner();
}
void TEditArchivesForm::button1_lastClick() {
  ArchiveEditorBase::button1_lastClick();
  showBanner();
}

void TEditArchivesForm::Button_TypeClick() {
  if (!DataSet || !DataSet->isEditing())
    return;
  QString id, name;
  if (!chooseCategory(&id, &name))
    return;
  setCategory(id, name);
  // The category is written before the scope is applied. A refusal here only warns, and the save
  // applies the scope again.
  applyScope(id);
}

void TEditArchivesForm::Button_CopyClick() {
  // A copy is a new volume: its key and its stamps are its own. Its number is the original's
  // until the user changes it (the number check sees to that), unless the system fills numbers
  // in: then it gets the next number of its category's scope, as an added volume does.
  QStringList own{u"ARCHIVE_RECORD_ID"_qs, u"CREATE_NAME"_qs, u"CREATE_DATE"_qs, u"EDIT_NAME"_qs,
                  u"EDIT_DATE"_qs};
  // With automatic numbering the copy needs a stored current record to take its category's scope
  // from. Adding ARCHIVE_ID to the own fields gives the copy a fresh number instead of the
  // original's.
  if (AutoArchiveNumbering) {
    if (!DataSet || !DataSet->isActive() || DataSet->isEditing() || DataSet->isEmpty())
      return;
    if (!applyScope(recordCategory()))
      return;
    own << u"ARCHIVE_ID"_qs;
  }
  if (copyCurrentRecord(own))
    focusNumber();
}

} // namespace zr::records
