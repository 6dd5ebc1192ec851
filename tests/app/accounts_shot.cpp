// Saves pictures of the windows a logon goes through and of the user window's account tools
// into the folder given: the logon window, the password change an administrator's password
// forces, the user list with 重设口令 / 登录记录 / 口令最短长度, and the logon records. Not a test.
#include "app/tlogonform.h"
#include "app/tpasswordchangeform.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "tests/support/testenv.h"
#include "users/accounts.h"
#include "users/tlogonrecordform.h"
#include "users/tuserform.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

// Seeds a freshly installed database with three users, a stored password for U01 and a run of
// logon attempts, then opens the windows in turn and saves a grab of each as a PNG in the folder
// named by the first argument, or in the current folder when none is given. The logon and
// password-change windows sit in their own blocks, so each is destroyed before the next one opens.
int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  zr::test::TestEnv env;
  zr::sql::Database &db = env.installAndOpen();
  zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db);
  zr::db::CurrentUserName = u"管理员"_qs;
  db.exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT,NOTE,CREATE_NAME,"
          u"CREATE_DATE) VALUES ('S','管理员','admin1','是','有效','','管理员','2026-12-01'),"
          u"('U01','张三','zhang3','否','有效','档案室','管理员','2026-12-02'),"
          u"('U02','王五','wang55','否','停用','借阅','管理员','2026-12-03')"_qs);
  zr::users::prepareAccounts(db);
  zr::users::storePassword(db, u"U01"_qs, u"Kp7mQx2a"_qs, true);
  const QDateTime t(QDate(2026, 12, 13), QTime(8, 58));
  // The attempts are stamped from 08:58: the administrator's first, then three for 王五 with a
  // password other than the inserted one at 08:58:30, 08:59:00 and 08:59:30, then an unknown name
  // at 09:00:30 (150 s on).
  zr::users::tryLogon(db, u"S"_qs, u"admin1"_qs, u"档案室-01"_qs, t);
  for (int i = 1; i <= 3; ++i)
    zr::users::tryLogon(db, u"王五"_qs, u"guess"_qs, u"借阅台-02"_qs, t.addSecs(30 * i));
  zr::users::tryLogon(db, u"nobody"_qs, u"x"_qs, u"借阅台-02"_qs, t.addSecs(150));

  {
    zr::app::TLogonForm logon;
    logon.show();
    logon.UserIDBox->setEditText(u"U01"_qs);
    logon.PasswordEdit->setText(u"Kp7mQx2a"_qs);
    // The wait gives the event loop time to lay out and paint the window before it is grabbed.
    QTest::qWait(200);
    logon.grab().save(out + u"/logon.png");
  }
  {
    zr::app::TPasswordChangeForm change;
    change.forceChange(u"U01"_qs, u"Kp7mQx2a"_qs);
    change.show();
    change.adjustSize();
    change.ZREdit1->setText(u"zhang-new"_qs);
    QTest::qWait(200);
    change.grab().save(out + u"/forced-change.png");
  }
  zr::users::TUserForm form;
  form.resize(800, 460);
  form.show();
  QTest::qWait(200);
  form.grab().save(out + u"/userform-accounts.png");
  zr::users::TLogonRecordForm records(db);
  records.show();
  QTest::qWait(200);
  records.grab().save(out + u"/logon-records.png");
  return 0;
}
