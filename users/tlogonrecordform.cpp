/*
 * A read-only dialog that shows SYS_LOGON_TABLE through logonRecordsSql in a four-column grid,
 * with a refresh button wired by TListRefresh and a close button on F4.
 */
#include "users/tlogonrecordform.h"

#include "controls/tzrndbgrid.h"
#include "db/exceptionhandler.h"
#include "framework/forms/listrefresh.h"
#include "framework/records.h"
#include "framework/zrquery.h"
#include "users/accounts.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::users {

using zr::fw::column;

TLogonRecordForm::TLogonRecordForm(zr::sql::Database &db, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LogonRecordForm"));
  setWindowTitle(QStringLiteral("登录记录"));
  resize(620, 420);
  Query = new zr::fw::TZRQuery(this);
  Query->setObjectName(QStringLiteral("Query"));
  Query->setDatabase(&db);
  // Taking the statement from accounts.cpp keeps the grid in the same newest-first order the
  // ledger is sorted by there.
  Query->setSql(logonRecordsSql());
  auto *outer = new QVBoxLayout(this);
  DBGrid1 = new zr::controls::TZRNDBGrid(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Widths are in characters; LOGON_TIME needs room for the full "yyyy-MM-dd hh:mm:ss" text.
  DBGrid1->SetColumnList({column(u"USE_ID"_qs).caption(u"用户"_qs).text().width(12),
                          column(u"LOGON_TIME"_qs).caption(u"登录时间"_qs).text().width(28),
                          column(u"WORKSTATION"_qs).caption(u"工作站"_qs).text().width(20),
                          column(u"LOGON_RESULT"_qs).caption(u"结果"_qs).text().width(6)});
  DBGrid1->setDataSource(Query);
  outer->addWidget(DBGrid1, 1);
  auto *buttons = new QHBoxLayout;
  Button_Close = new QPushButton(QStringLiteral("关闭[F4]"), this);
  Button_Close->setObjectName(QStringLiteral("Button_Close"));
  Button_Close->setShortcut(Qt::Key_F4);
  auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
  refresh->setObjectName(QStringLiteral("button_refresh"));
  refresh->setAutoDefault(false);
  buttons->addWidget(refresh);
  zr::fw::TListRefresh::attach(this, refresh);
  buttons->addStretch();
  buttons->addWidget(Button_Close);
  outer->addLayout(buttons);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::accept);
  try {
    // An open failure is reported through HandleException, and the dialog still appears, with an
    // empty grid.
    Query->open();
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
}

} // namespace zr::users
