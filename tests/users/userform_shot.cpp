// Saves pictures of the user window's two pages (list, and rights of one user on one program)
// into the folder given, so the layout and the Chinese captions can be looked at. Not a test.
#include "controls/tzrdblistbox.h"
#include "db/globals.h"
#include "framework/forms/tzrpagecontrol.h"
#include "tests/support/testenv.h"
#include "users/tuserform.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  zr::test::TestEnv env;
  zr::sql::Database &db = env.installAndOpen();
  zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db);
  zr::db::CurrentUserName = u"管理员"_qs;
  db.exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT,NOTE,CREATE_NAME,"
          u"CREATE_DATE) VALUES ('S','管理员','pw','是','有效','','管理员','2026-12-01'),"
          u"('U01','张三','947','否','有效','档案室','管理员','2026-12-02'),"
          u"('U02','王五','947','否','停用','借阅','管理员','2026-12-03')"_qs);
  db.exec(u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT,PRINT_RIGHT) "
          u"VALUES ('U01',1,2,'是','是','否')"_qs);
  zr::users::TUserForm form;
  form.resize(800, 460);
  form.show();
  QTest::qWait(200);
  form.grab().save(out + u"/userform-list.png");
  form.PageControl1->setCurrentIndex(1);
  auto click = [](zr::controls::TZRDBListBox *list, int row) {
    const QModelIndex at = list->model()->index(row, list->modelColumn());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
  };
  click(form.ZRDBListBoxUser, 1);
  click(form.ZRDBListBoxProgram, 1);
  QTest::qWait(200);
  form.grab().save(out + u"/userform-rights.png");
  return 0;
}
