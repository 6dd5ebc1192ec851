#pragma once
// The editors of one attachment row of a list: its title (whose button stores a new content
// while editing, and browses or exports outside editing), its note and its order number.
// A chosen file is copied beside its target under a temporary name and only takes its place
// when the row is saved; cancelling drops it, and the stored content stays as it was.
#include "framework/forms/tzrbasepopeditshowform.h"
#include "records/attachments.h"

class QLabel;

namespace zr::controls {
class TZRDBEdit;
class TZRDBComboEdit;
} // namespace zr::controls

namespace zr::records {

class TEditAttachmentForm : public zr::fw::TZRBasePopEditShowForm {
  Q_OBJECT
public:
  TEditAttachmentForm(AttachmentKind kind, QWidget *owner = nullptr);
  ~TEditAttachmentForm() override;

  enum class Mode { Add, Edit, None };
  Mode mode = Mode::None;

  zr::controls::TZRDBComboEdit *ZRDBComboEdit1;
  zr::controls::TZRDBEdit *ZRDBEdit1, *ZRDBEdit2;
  QLabel *Label1, *Label2, *Label3;

  void button_saveClick() override;
  void button_cancelClick() override;
  void ZRDBComboEdit1ButtonClick();
  // Whether a chosen content waits for the row's save.
  bool hasStagedContent() const { return !m_staged.isEmpty(); }

protected:
  void showEvent(QShowEvent *e) override;

private:
  void storeContent();
  QString fieldText(const QString &name) const;
  AttachmentTable m_table;
  StagedContent m_staged;
  bool m_stagedForNew = false;
  QString m_oldTitle;
};

class TEditArchivesFileForm : public TEditAttachmentForm {
  Q_OBJECT
public:
  TEditArchivesFileForm(AttachmentKind kind, QWidget *owner = nullptr) : TEditAttachmentForm(kind, owner) {}
};
class TEditArchivePictureForm : public TEditAttachmentForm {
  Q_OBJECT
public:
  TEditArchivePictureForm(AttachmentKind kind, QWidget *owner = nullptr) : TEditAttachmentForm(kind, owner) {}
};

} // namespace zr::records
