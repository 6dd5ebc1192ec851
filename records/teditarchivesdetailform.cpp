/*
 * Edits one item of a volume over the item list's query. Setup takes the query, rights, mode and
 * the top category's item layout from the list, and ApplyLayout builds the inputs from that
 * layout. Before an add, save or copy, the query's duplicate checks and insert defaults are
 * rescoped to one volume, so item numbers are checked and counted within that volume only. Add and
 * copy use the volume the editor was opened for. Save uses the record's own ARCHIVE_RECORD_ID when
 * it has one.
 */
#include "records/teditarchivesdetailform.h"

#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/forms/recordactions.h"
#include "framework/messages.h"
#include "framework/zrquery.h"
#include "records/itemrules.h"

#include <QtWidgets/QPushButton>

namespace zr::records {

namespace actions = zr::fw::records;

TEditArchivesDetailForm::TEditArchivesDetailForm(QWidget *owner)
    : ArchiveEditorBase(zr::catalogue::LayoutLevel::Item, owner) {
  setWindowTitle(zr::db::ItemTitle + u"录入编辑窗口");
  Button_Copy->setText(zr::db::ItemTitle + u"复制");
  resize(807, 216);
  connect(Button_Copy, &QPushButton::clicked, this, &TEditArchivesDetailForm::Button_CopyClick);
}

void TEditArchivesDetailForm::Setup(const TEditArchivesDetailSetup &s) {
  DataSet = s.Query;
  m_handedRights = s.Rights;
  m_mode = s.Mode;
  TopCategoryId = s.TopCategoryId;
  VolumeKey = s.VolumeKey;
  ItemIdCaption = s.ItemIdCaption;
  AutoItemNumbering = s.AutoItemNumbering;
  // Value lists are looked up under the top category, not under the item's volume.
  m_valueListOwner = s.TopCategoryId;
  m_listCaptions = &zr::db::ItemFieldCaptions;
  ApplyLayout(s.Layout);
}

// The query's arrays are copied, adjusted by ScopeItemsToVolume and written back. Without a query,
// nothing is scoped.
void TEditArchivesDetailForm::scopeToVolume(const QString &volumeKey) {
  zr::fw::TZRQuery *q = query();
  if (!q)
    return;
  zr::fw::TCheckDataArray checks = q->DuplicateChecks();
  zr::fw::TInsertDataArray defaults = q->InsertDefaults();
  ScopeItemsToVolume(checks, defaults, volumeKey);
  q->SetDuplicateChecks(checks);
  q->SetInsertDefaults(defaults);
  focusNumberOnCheck(u"DETAIL_ARCHIVE_ID"_qs);
}

void TEditArchivesDetailForm::Button_addClick() {
  // The scope is set before the row is added, so the number check and counter already point at
  // this volume.
  scopeToVolume(VolumeKey);
  if (!actions::add(DataSet, true))
    return;
  // The new row is tied to its volume explicitly, after add has made the row.
  DataSet->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->setValue(VolumeKey);
  focusNumber();
}

void TEditArchivesDetailForm::button_editClick() {
  if (actions::edit(DataSet, true))
    focusNumber();
}

void TEditArchivesDetailForm::button_saveClick() {
  if (!DataSet || !DataSet->isEditing())
    return;
  // The item number is required; a blank or whitespace-only entry stops the save and puts the
  // focus back on the number.
  if (ZRDBEdit41->text().trimmed().isEmpty()) {
    zr::fw::warn(u"必须输入"_qs + ItemIdCaption);
    focusNumber();
    return;
  }
  // Checked within the item's own volume, whatever the list last pointed the checks at.
  const zr::data::Field *volume = DataSet->findField(u"ARCHIVE_RECORD_ID"_qs);
  // A missing or null volume field falls back to the volume the editor was opened for.
  scopeToVolume(volume && !volume->isNull() ? volume->asString() : VolumeKey);
  actions::save(DataSet, this, Panel2);
}

void TEditArchivesDetailForm::Button_CopyClick() {
  // A copy is a new item of the same volume: its key, number and stamps are its own.
  scopeToVolume(VolumeKey);
  // Focus moves to the number only when the copy was made.
  if (copyCurrentRecord({u"DETAIL_RECORD_ID"_qs, u"DETAIL_ARCHIVE_ID"_qs, u"CREATE_NAME"_qs,
                         u"CREATE_DATE"_qs, u"EDIT_NAME"_qs, u"EDIT_DATE"_qs}))
    focusNumber();
}

} // namespace zr::records
