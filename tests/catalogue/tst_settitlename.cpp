/*
 * Tests the title editing form through its OK button: the form opens showing the current item
 * title, and OK either stores the typed title followed by "查询管理" as the name of program 3 in
 * compose 1, or shows one prompt and stays open. On success the global ItemTitle follows the
 * stored name and titleChanged fires once; on refusal the database row, the global and the signal
 * all stay as they were. Each data row gives the typed text, the expected prompt (empty for none)
 * and the program name expected afterwards.
 */
#include "catalogue/tsettitlenameform.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

using zr::catalogue::TSetTitleNameForm;

class TestSetTitleName : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;

  // Reads the name of the one program row the title feeds; every case expects a one-element list,
  // so a missing or duplicated row fails the comparison.
  QStringList program() {
    return zr::test::column(
        *m_db, u"SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 3"_qs);
  }

private slots:
  // The database is registered under kDatabaseName so code that looks it up by that name reaches
  // this test's copy, and ItemTitle is reset because save() changes that global.
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    zr::db::ItemTitle = u"档案明细资料"_qs;
  }
  // The name is unregistered before the environment is destroyed, so the registry never holds a
  // pointer to a database that no longer exists.
  void cleanup() {
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  void save_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");
    QTest::newRow("renamed") << u"卷内文件"_qs << u""_qs << u"卷内文件查询管理"_qs;
    // Two spaces count as no title at all, so the text is trimmed before the check.
    QTest::newRow("empty") << u"  "_qs << u"必须输入标题"_qs << u"档案明细资料查询管理"_qs;
    // The typed title plus the suffix equals an existing program's name, so it is refused and the
    // prompt names that program.
    QTest::newRow("another program's name")
        << u"档案借阅记录"_qs << u"程序名称档案借阅记录查询管理已经存在,不能使用这个标题"_qs
        << u"档案明细资料查询管理"_qs;
  }
  void save() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    TSetTitleNameForm f;
    QSignalSpy changed(&f, &TSetTitleNameForm::titleChanged);
    f.show();
    QCOMPARE(f.windowTitle(), u"标题编辑修改窗口"_qs);
    QCOMPARE(f.ZREdit1->text(), u"档案明细资料"_qs);
    f.ZREdit1->clear();
    f.ZREdit1->insert(typed);
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(m_prompts->get().texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(program(), QStringList{stored});
    QCOMPARE(f.isVisible(), !message.isEmpty());
    QCOMPARE(changed.count(), message.isEmpty() ? 1 : 0);
    // ItemTitle changes only on success: for "卷内文件" the stored name is "卷内文件查询管理", and on refusal
    // both stay "档案明细资料".
    QCOMPARE(zr::db::ItemTitle + u"查询管理", stored);
  }
};

QTEST_MAIN(TestSetTitleName)
#include "tst_settitlename.moc"
