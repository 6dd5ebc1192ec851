#pragma once
// "用户管理": the users on the first page; on the second, the rights of a chosen user on a
// chosen program, each box stored as it is clicked. Opened for system users only.
#include "framework/forms/tzrdform.h"
#include "users/userrules.h"

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QSpinBox;

namespace zr::controls {
class TZRDBEdit;
class TZRDBComboBox;
class TZRNDBGrid;
class TZRDBListBox;
class TZRDBCursorComboBox;
} // namespace zr::controls

namespace zr::ctl {
class TFindSimpleFormDialog;
}

namespace zr::fw {
class TZRPageControl;
}

namespace zr::users {

class TUserForm : public zr::fw::TZRDForm {
  Q_OBJECT
public:
  explicit TUserForm(QWidget *owner = nullptr);
  ~TUserForm() override;

  zr::fw::TZRPageControl *PageControl1;
  QWidget *SheetUser, *SheetUserRight;
  zr::controls::TZRDBEdit *ZRDBEdit1, *ZRDBEdit2, *ZRDBEdit3;
  zr::controls::TZRDBComboBox *ZRDBComboBox1;
  zr::controls::TZRNDBGrid *DBGrid1;
  zr::controls::TZRDBListBox *ZRDBListBoxUser, *ZRDBListBoxProgram;
  zr::controls::TZRDBCursorComboBox *ZRDBComboBoxCompose;
  QWidget *Panel6;
  QCheckBox *CB1, *CB2, *CB3, *CB4, *CB5;
  QPushButton *SpeedButton3, *SpeedButton4;
  // Under the user list: a new random password for the chosen user, the logons tried, and the
  // shortest password allowed.
  QPushButton *ButtonResetPassword, *ButtonLogons;
  QSpinBox *MinLengthBox;
  zr::fw::TZRQuery *SYS_COMPOSE_TABLEQuery, *SYS_PROGRAM_TABLEQuery;
  zr::ctl::TFindSimpleFormDialog *FindDialog;

  void button_addClick() override;
  void button_editClick() override;
  void button_deleteClick() override;
  void button_saveClick() override;
  void button_findClick() override;
  void button_printClick() override;
  // The users the list shows, in the print preview window.
  void PrintUserList();
  // The user list to an Excel workbook chosen in the save-file dialog; true when written.
  bool ExportUserList();
  // "重设口令": after a confirmation the chosen user gets a random password, shown once, which
  // must be changed at the next logon.
  void ResetPasswordClick();
  // "登录记录": the logons tried, newest first.
  void LogonsClick();

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

private:
  void refreshDefaults();
  void pageChanged();
  void composeChosen();
  void selectionCheck();
  void reloadRights();
  void clearRights();
  void showRights();
  void boxClicked(int index, bool checked);
  void changeRights(const std::function<void()> &change);
  QCheckBox *box(int index) const;

  UserRights m_rights;
  bool m_userClicked = false, m_programClicked = false;
  bool m_adding = false;
  QString m_newPassword; // the random password of the user being added, shown once saved
  QString m_newHash;
};

} // namespace zr::users
