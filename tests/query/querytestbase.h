#pragma once
// What the query and loan window tests share: a fresh data directory under the application's
// named connection, a scripted prompter, a logged-on user with every right on the archive
// programs, and a queue of steps that take the place of the user in each modal window.
#include "db/globals.h"
#include "platform/sql/database.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>

namespace zr::test {

class QueryFixture {
public:
  std::unique_ptr<TestEnv> env;
  zr::sql::Database *db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> prompts;
  std::unique_ptr<zr::ui::ModalHandlerGuard> modal;
  std::unique_ptr<QWidget> main;
  // One step per modal window expected, in order; each gets the window and returns its result.
  QList<std::function<int(QDialog &)>> steps;
  QStringList modalTitles; // every modal window shown, by caption

  void setUp() {
    env = std::make_unique<TestEnv>();
    db = &env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), db);
    prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    zr::db::CurrentUserId = u"U1"_qs;
    zr::db::CurrentUserName = u"管理员"_qs;
    zr::db::WorkingDate = zr::db::today();
    for (int program = 1; program <= 7; ++program)
      db->exec(u"INSERT INTO SYS_RIGHT_TABLE VALUES('U1',1," % QString::number(program) %
               u",'是','是','是','是','是','是','是')");
    steps.clear();
    modalTitles.clear();
    modal = std::make_unique<zr::ui::ModalHandlerGuard>([this](QDialog &d) {
      modalTitles << d.windowTitle();
      if (steps.isEmpty())
        return int(QDialog::Rejected);
      auto step = steps.takeFirst();
      d.show();
      return step(d);
    });
    main = std::make_unique<QWidget>();
    main->resize(1000, 700);
    main->show();
  }
  void tearDown() {
    main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    modal.reset();
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    prompts.reset();
    env.reset();
  }
  QStringList said() { return prompts->get().texts(); }
  QStringList rows(const QString &sql) { return zr::test::rows(*db, sql); }
  // A key pressed in the window that has the focus (F-keys click the window's buttons).
  static void press(QWidget *window, int key) {
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window() != window)
      target = window;
    QTest::keyClick(target, Qt::Key(key));
  }
  void volume(const QString &key, const QString &type, const QString &number, const QString &name) {
    db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
             u"CREATE_NAME) VALUES('" %
             key % u"','" % type % u"','" % number % u"','" % name % u"','李四')");
  }
  void loan(const QString &volume, const QString &id, const QString &limit, const QString &back = {},
            const QString &lent = u"2024-01-02"_qs) {
    auto lit = [](const QString &d) { return d.isEmpty() ? u"NULL"_qs : u'\'' % d % u'\''; };
    db->exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_DATE,LEND_NAME,"
             u"RETURN_LIMIT_DATE,RETURN_DATE) VALUES('" %
             volume % u"','" % id % u"'," % lit(lent) % u",'张三'," % lit(limit) % u',' % lit(back) % u')');
  }
};

} // namespace zr::test
