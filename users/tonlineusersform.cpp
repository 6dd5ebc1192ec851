/*
 * Lists the users that hold a live session. Refresh asks onlineSessions for the holders, builds a
 * statement on the session table limited to them, and reopens the grid's query with it. The
 * constructor calls Refresh once; the button or F5 calls it again.
 */
#include "users/tonlineusersform.h"

#include "controls/tzrndbgrid.h"
#include "db/exceptionhandler.h"
#include "db/sessions.h"
#include "db/sqltext.h"
#include "framework/records.h"
#include "framework/zrquery.h"

#include <QtCore/QStringBuilder>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::users {

using zr::fw::column;

// Each holder goes through zr::db::quote before entering the statement text. With no holders the
// condition is "1 = 0", which gives an empty grid instead of an empty IN list. With two holders it
// reads "SESSION_HOLDER IN (x, y)", with x and y quoted.
QString onlineUsersSql(const QStringList &holders) {
  QStringList quoted;
  for (const QString &h : holders)
    quoted << zr::db::quote(h);
  const QString condition = quoted.isEmpty() ? QStringLiteral("1 = 0")
                                             : QString(u"SESSION_HOLDER IN (" % quoted.join(u", ") % u')');
  // Ties in LOGON_TIME are broken by holder, so the order stays the same from one refresh to the
  // next.
  return u"SELECT USE_NAME, WORKSTATION, LOGON_TIME FROM " % QString::fromUtf16(zr::db::kSessionTable) %
         u" WHERE " % condition % u" ORDER BY LOGON_TIME, SESSION_HOLDER";
}

TOnlineUsersForm::TOnlineUsersForm(zr::sql::Database &db, QWidget *parent) : QDialog(parent), m_db(db) {
  setObjectName(QStringLiteral("OnlineUsersForm"));
  setWindowTitle(QStringLiteral("在线用户"));
  resize(560, 360);
  Query = new zr::fw::TZRQuery(this);
  Query->setObjectName(QStringLiteral("Query"));
  Query->setDatabase(&db);
  auto *outer = new QVBoxLayout(this);
  DBGrid1 = new zr::controls::TZRNDBGrid(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->SetColumnList({column(u"USE_NAME"_qs).caption(u"用户"_qs).text().width(20),
                          column(u"WORKSTATION"_qs).caption(u"工作站"_qs).text().width(24),
                          column(u"LOGON_TIME"_qs).caption(u"登录时间"_qs).text().width(28)});
  DBGrid1->setDataSource(Query);
  outer->addWidget(DBGrid1, 1);
  auto *buttons = new QHBoxLayout;
  Button_Refresh = new QPushButton(QStringLiteral("刷新[F5]"), this);
  Button_Refresh->setObjectName(QStringLiteral("Button_Refresh"));
  Button_Refresh->setShortcut(Qt::Key_F5);
  Button_Close = new QPushButton(QStringLiteral("关闭[F4]"), this);
  Button_Close->setObjectName(QStringLiteral("Button_Close"));
  Button_Close->setShortcut(Qt::Key_F4);
  buttons->addStretch();
  buttons->addWidget(Button_Refresh);
  buttons->addWidget(Button_Close);
  outer->addLayout(buttons);
  connect(Button_Refresh, &QPushButton::clicked, this, &TOnlineUsersForm::Refresh);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::accept);
  Refresh();
}

void TOnlineUsersForm::Refresh() {
  try {
    QStringList holders;
    for (const zr::db::SessionInfo &s : zr::db::onlineSessions(m_db))
      holders << s.holder;
    // The query is closed before setSql because the statement is rebuilt on each refresh. Any
    // failure, from onlineSessions or from open, goes to HandleException and can leave the grid
    // closed.
    Query->close();
    Query->setSql(onlineUsersSql(holders));
    Query->open();
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
}

} // namespace zr::users
