#pragma once
// "登录记录": every logon tried, newest first: the user (the text typed when it named no user),
// the time, the workstation and the result. Read only; opened from the user window.
#include <QtWidgets/QDialog>

class QPushButton;

namespace zr::sql {
class Database;
}
namespace zr::controls {
class TZRNDBGrid;
}
namespace zr::fw {
class TZRQuery;
}

namespace zr::users {

class TLogonRecordForm : public QDialog {
  Q_OBJECT
public:
  explicit TLogonRecordForm(zr::sql::Database &db, QWidget *parent = nullptr);

  zr::fw::TZRQuery *Query;
  zr::controls::TZRNDBGrid *DBGrid1;
  QPushButton *Button_Close;
};

} // namespace zr::users
