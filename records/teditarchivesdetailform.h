#pragma once
// TEditArchivesDetailForm: ItemTitle + "录入编辑窗口", the modal editor of one item over the item
// list's query. Its inputs come from the top-level category's item layout ("DETAIL_" columns);
// item numbers are unique and counted within the item's volume.
#include "records/archiveeditorbase.h"

namespace zr::records {

// What the item list hands over before showing the editor.
struct TEditArchivesDetailSetup {
  zr::fw::TZRQuery *Query = nullptr; // the item list's query on ZR_ARCHIVE_DETAIL_TABLE
  zr::catalogue::Layout Layout;      // the top category's item layout, in slot order
  QString TopCategoryId;
  QString VolumeKey; // ARCHIVE_RECORD_ID of the items' volume
  zr::fw::TRights Rights = zr::fw::TRights::all();
  bool AutoItemNumbering = false;
  QString ItemIdCaption;
  EditorMode Mode = EditorMode::Show;
};

class TEditArchivesDetailForm : public ArchiveEditorBase {
  Q_OBJECT
public:
  explicit TEditArchivesDetailForm(QWidget *owner = nullptr);
  void Setup(const TEditArchivesDetailSetup &setup);

  QString TopCategoryId, VolumeKey, ItemIdCaption;
  bool AutoItemNumbering = false;

  void Button_addClick() override;
  void button_editClick() override;
  void button_saveClick() override;
  void Button_CopyClick();

private:
  // The number check and the counter of the query scoped to the item's own volume.
  void scopeToVolume(const QString &volumeKey);
};

} // namespace zr::records
