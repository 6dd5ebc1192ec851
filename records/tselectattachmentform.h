#pragma once
// The lists of a volume's or an item's attached files and pictures: one design over four tables.
// The opener's query is the owner list: its current row owns the attachments shown, and the
// navigation buttons move it. Adding and editing go through the attachment editors.
#include "framework/forms/tzrapppopform.h"
#include "records/attachments.h"

class QLabel;

namespace zr::records {

class TSelectAttachmentForm : public zr::fw::TZRAppPopForm {
  Q_OBJECT
public:
  TSelectAttachmentForm(AttachmentKind kind, QWidget *owner = nullptr);

  // The owner list, its number and name captions, and the opener's add right (which governs
  // adding, editing and deleting). Without the right the list only browses and exports.
  void Setup(zr::fw::TZRQuery *owner, const QString &idCaption, const QString &nameCaption, bool addRight);
  const AttachmentTable &table() const { return m_table; }
  // Reopens the list for the owner's current row.
  void LoadList();

  QLabel *Label240;
  QWidget *PanelShow;
  QPushButton *button_first, *button_prior, *button_next, *button_last;

  void button_addClick() override;
  void button_editClick() override;
  void button_deleteClick() override;
  void button_findClick();

protected:
  void showEvent(QShowEvent *e) override;

private:
  void openEditor(bool adding);
  void moveOwner(int how);
  QString ownerValue(const QString &field) const;
  AttachmentTable m_table;
  QPointer<zr::fw::TZRQuery> m_owner;
  QString m_idCaption, m_nameCaption;
  bool m_addRight = true;
};

class TSelectArchivesMasterFileForm : public TSelectAttachmentForm {
  Q_OBJECT
public:
  explicit TSelectArchivesMasterFileForm(QWidget *owner = nullptr)
      : TSelectAttachmentForm(AttachmentKind::VolumeFiles, owner) {}
};
class TSelectArchiveMasterPictureForm : public TSelectAttachmentForm {
  Q_OBJECT
public:
  explicit TSelectArchiveMasterPictureForm(QWidget *owner = nullptr)
      : TSelectAttachmentForm(AttachmentKind::VolumePictures, owner) {}
};
class TSelectArchivesDetailFileForm : public TSelectAttachmentForm {
  Q_OBJECT
public:
  explicit TSelectArchivesDetailFileForm(QWidget *owner = nullptr)
      : TSelectAttachmentForm(AttachmentKind::ItemFiles, owner) {}
};
class TSelectArchiveDetailPictureForm : public TSelectAttachmentForm {
  Q_OBJECT
public:
  explicit TSelectArchiveDetailPictureForm(QWidget *owner = nullptr)
      : TSelectAttachmentForm(AttachmentKind::ItemPictures, owner) {}
};

} // namespace zr::records
