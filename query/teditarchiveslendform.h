#pragma once
// "档案借阅录入编辑窗口": one loan of the loan list's query. Lending adds a loan; returning edits
// it and enters the return date.
#include "framework/forms/tzrbasepopeditshowform.h"

class QLabel;

namespace zr::controls {
class TZRDBEdit;
class TZRDBComboEdit;
} // namespace zr::controls

namespace zr::query {

class TEditArchivesLendForm : public zr::fw::TZRBasePopEditShowForm {
  Q_OBJECT
public:
  explicit TEditArchivesLendForm(QWidget *owner = nullptr);

  QString VolumeKey;
  bool AutoLendId = false;
  // The mode the list asked for: add, edit, or neither (a double-click shows the loan).
  bool StartAdd = false, StartEdit = false;

  zr::controls::TZRDBEdit *ZRDBEdit1, *ZRDBEdit2;
  zr::controls::TZRDBComboEdit *ZRDBComboEdit1, *ZRDBComboEdit2, *ZRDBComboEdit3, *ZRDBComboEdit4;
  QLabel *Label1;

  void Button_addClick() override;
  void button_editClick() override;
  void button_saveClick() override;
  void ZRDBComboEdit1ButtonClick();
  // A date editor's button: the picker opens on its text, the working date by default.
  void DateButtonClick(zr::controls::TZRDBComboEdit *editor, QWidget *next);

protected:
  void showEvent(QShowEvent *e) override;

private:
  bool editing() const;
  void focusStart();
};

} // namespace zr::query
