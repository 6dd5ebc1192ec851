#pragma once
// "档案借阅录入编辑窗口": the loans of one volume, opened from the archive browser for its current
// volume; loans are added, returned and deleted here, each through the loan form.
#include "framework/forms/tzrapppopform.h"

#include <QtCore/QPointer>

namespace zr::controls {
class TZR3DLabel;
}

namespace zr::query {

class TSelectArchivesLendForm : public zr::fw::TZRAppPopForm {
  Q_OBJECT
public:
  explicit TSelectArchivesLendForm(QWidget *owner = nullptr);

  // Given by the browser: its volumes (the current one is shown), their captions, the top-level
  // category and the volume's print fields.
  QPointer<zr::data::Dataset> VolumeQuery;
  QString ArchiveIdCaption, ArchiveNameCaption, TopCategoryId;
  zr::fw::TPrintFieldsArray VolumeLinkedPrintFields;

  zr::controls::TZR3DLabel *Label240;
  QPushButton *button1_first, *button1_prior, *button1_next, *button1_last;
  // "归还[F3]": today's return of the current loan, asked first.
  QPushButton *button_return;
  zr::fw::TPrintFieldsArray PrintFields;
  bool AutoLendId = false;

  // The loans of the browser's current volume.
  void LoadVolume();
  QString VolumeKey() const;
  void button_addClick() override;
  void button_editClick() override;
  void Button_PrintClick();
  void button_returnClick();
  void DBGridDblClick();
  void button1_firstClick();
  void button1_priorClick();
  void button1_nextClick();
  void button1_lastClick();

protected:
  void showEvent(QShowEvent *e) override;

private:
  enum class Mode { None, Add, Edit };
  void openLoan(Mode mode);
};

} // namespace zr::query
