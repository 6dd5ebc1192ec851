#pragma once
// "在线用户": the programs logged on now (user, workstation, since when), earliest first. Read
// only; 刷新 looks again, judging each by its lock (db/sessions.h) so that none that died is shown.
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

// The statement that lists the sessions of those holders, earliest first.
QString onlineUsersSql(const QStringList &holders);

class TOnlineUsersForm : public QDialog {
  Q_OBJECT
public:
  explicit TOnlineUsersForm(zr::sql::Database &db, QWidget *parent = nullptr);

  // Looks for the live sessions again and shows them.
  void Refresh();

  zr::fw::TZRQuery *Query;
  zr::controls::TZRNDBGrid *DBGrid1;
  QPushButton *Button_Refresh, *Button_Close;

private:
  zr::sql::Database &m_db;
};

} // namespace zr::users
