/*
 * Exercises the maintenance purge dialogs by clicking their widgets against a freshly installed
 * test database. Each test starts from init, which seeds five volumes: three in category 201 and
 * two in 202. Each volume gets one detail row, two attachment files on disk and one returned loan
 * dated 2000. Message boxes go through a scripted prompter whose queued answers and texts are used
 * in turn and whose shown texts the tests compare. Nested modal dialogs are handed to a
 * ModalHandlerGuard callback that fills them in and presses their buttons, after which tables are
 * read back through column and the attachment folder is checked.
 */
#include "db/globals.h"
#include "framework/zrquery.h"
#include "maintenance/tdeletearchivesform.h"
#include "maintenance/tdeletedataform.h"
#include "maintenance/tyearform.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/terrormsgform.h"
#include "platform/ui/tzrthread.h"
#include "records/cascade.h"
#include "tests/support/testenv.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <algorithm>

using namespace zr::maintenance;

// Test fixture; every slot runs between init and cleanup, so each test sees the same five seeded
// volumes and an empty prompter record.
class TestPurgeForms : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Owned by m_env; valid only between init and cleanup.
  zr::sql::Database *m_db = nullptr;
  // Keeps the scripted prompter installed for one test; texts() and queued answers are read
  // through it.
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  // Attachment folder under the test root; addVolume writes files here and deleteAll expects the
  // whole folder to go on success.
  QString m_folder;

  QStringList texts() { return m_prompts->get().texts(); }
  // Runs the query and returns its first column as strings, so results can be compared as
  // QStringList.
  QStringList column(const QString &sql) { return zr::test::column(*m_db, sql); }
  // Volume n of a category with one item; a file on each, one returned loan of 2000.
  void addVolume(const QString &category, int n) {
    // The key is the volume number padded to five digits; e.g. n = 3 gives A00003, and k.mid(1) =
    // 00003 names the file rows F00003/E00003, detail C00003 and loan L00003.
    const QString k = u"A%1"_qs.arg(n, 5, 10, QChar(u'0'));
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID) VALUES('" %
               k % u"','" % category % u"','" % k.mid(1) % u"')");
    m_db->exec(u"INSERT INTO ZR_MARCHIVE_MASTER_FILE_TABLE(FILE_RECORD_ID,ARCHIVE_RECORD_ID,FILE_TITLE_NAME) "
               u"VALUES('F" %
               k.mid(1) % u"','" % k % u"','x')");
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(DETAIL_RECORD_ID,ARCHIVE_RECORD_ID,DETAIL_ARCHIVE_ID) "
               u"VALUES('C" %
               k.mid(1) % u"','" % k % u"','1')");
    m_db->exec(u"INSERT INTO ZR_DARCHIVE_MASTER_FILE_TABLE(FILE_RECORD_ID,DETAIL_RECORD_ID,FILE_TITLE_NAME) "
               u"VALUES('E" %
               k.mid(1) % u"','C" % k.mid(1) % u"','x')");
    // The loan has a RETURN_DATE, so it counts as returned and as a loan of the year 2000.
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE,RETURN_DATE) "
        u"VALUES('" %
        k % u"','L" % k.mid(1) % u"','x','2000-05-01','2000-06-01')");
    // Creates an empty file on disk for each file row, named by its FILE_RECORD_ID, so deletions
    // can be checked with fileExists.
    for (const QString &f : QStringList{u"F" % k.mid(1), u"E" % k.mid(1)}) {
      QFile file(m_folder % u'/' % f);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
  }
  bool fileExists(const QString &key) { return QFile::exists(m_folder % u'/' % key); }
  // Option is the radio button id (0, 1 or 2, shown to users as options 1 to 3); any modal dialog
  // that OK opens is handled by the active ModalHandlerGuard during the click.
  void choose(TDeleteDataForm &f, int option) {
    f.RadioButtons->button(option)->click();
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
  }

  // The volume chooser's find: the category given, every volume of it.
  static std::function<void(TDeleteArchivesForm &)> wholeCategory(const QString &category) {
    // The category is captured by value, so the returned callback stays usable after this call
    // returns.
    return [category](TDeleteArchivesForm &a) {
      a.chooseCategory = [category](QString *id, QString *name) {
        *id = category;
        *name = category;
        return true;
      };
      a.findCondition = [](QString *c) {
        c->clear();
        return true;
      };
    };
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    // Registers the test database under the global name so forms that look the database up by that
    // name use it.
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    m_folder = zr::records::attachmentFolder(m_env->root());
    QDir().mkpath(m_folder);
    // Seeds A00000–A00002 in category 201 and A00003–A00004 in category 202.
    for (int i = 0; i < 3; ++i)
      addVolume(u"201"_qs, i);
    for (int i = 3; i < 5; ++i)
      addVolume(u"202"_qs, i);
  }
  // Tears down in reverse: the prompter guard first, then the name registration, before the
  // environment that owns the database is destroyed.
  void cleanup() {
    m_prompts.reset();
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_env.reset();
  }

  void yearForm_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << u"必须输入删除数据的年份"_qs;
    // Only blanks counts as no year at all, the same as an empty field.
    QTest::newRow("blanks") << u"  "_qs << u"必须输入删除数据的年份"_qs;
    // Three digits are rejected as a malformed year rather than as missing.
    QTest::newRow("three digits") << u"200"_qs << u"错误的年份,正确的年份如2000年是:\"2000\""_qs;
    QTest::newRow("four digits") << u"2000"_qs << QString();
  }
  void yearForm() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TYearForm f;
    QCOMPARE(f.windowTitle(), u"删除年份输入窗口"_qs);
    f.show();
    QTest::keyClicks(f.YearEdit, typed);
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    // A rejected year shows exactly one message; a valid year shows none.
    QCOMPARE(texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // The dialog is accepted only when no message was shown, and then year() gives the typed
    // number.
    QCOMPARE(f.result() == QDialog::Accepted, message.isEmpty());
    if (message.isEmpty())
      QCOMPARE(f.year(), 2000);
  }

  void noOptionChosen() {
    // Pressing OK with no radio button chosen must only warn.
    TDeleteDataForm f;
    QCOMPARE(f.windowTitle(), u"数据删除选择窗口"_qs);
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(texts(), QStringList{u"必须选择删除选项"_qs});
  }

  // Option 1: the year typed, the warning, then the count of what goes, asked with no as the
  // default; the loans of that year gone on yes. A year without returned loans says so.
  void loansOfAYear_data() {
    QTest::addColumn<QString>("year");
    QTest::addColumn<QList<zr::ui::Answer>>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("left");
    const QString warning = u"如果借出的档案未归还，该档案借阅纪录就不能删除"_qs;
    // All five seeded loans were returned and dated 2000-05-01, so the count is 5; the OUT loan
    // added in the test has no return date and is left out.
    const QString question = u"是否删除2000年的 5 条已归还的档案借阅纪录 ?"_qs;
    const QStringList all{u"L00000"_qs, u"L00001"_qs, u"L00002"_qs, u"L00003"_qs, u"L00004"_qs, u"OUT"_qs};
    // the warning takes the first answer
    QTest::newRow("yes") << u"2000"_qs << QList<zr::ui::Answer>{zr::ui::Answer::Ok, zr::ui::Answer::Yes}
                         << QStringList{warning, question, u"数据成功删除：删除了 5 条档案借阅纪录"_qs}
                         << QStringList{u"OUT"_qs};
    QTest::newRow("no") << u"2000"_qs << QList<zr::ui::Answer>{zr::ui::Answer::Ok, zr::ui::Answer::No}
                        << QStringList{warning, question} << all;
    // No answers are queued: with no returned loans in 1999, the test expects no confirmation
    // question, only the notice.
    QTest::newRow("nothing that year")
        << u"1999"_qs << QList<zr::ui::Answer>{}
        << QStringList{warning, u"1999年没有已归还的档案借阅纪录，没有删除数据"_qs} << all;
  }
  void loansOfAYear() {
    QFETCH(QString, year);
    QFETCH(QList<zr::ui::Answer>, answers);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, left);
    // An unreturned loan on A00000 that every row expects to survive.
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE) "
               u"VALUES('A00000','OUT','x','2000-07-01')"_qs);
    for (zr::ui::Answer a : answers)
      m_prompts->get().queueAnswer(a);
    // Only the year form is filled in: the row's year is typed and OK clicked, and the form's own
    // result is returned; any other dialog is rejected.
    zr::ui::ModalHandlerGuard modal([&](QDialog &d) {
      auto *y = qobject_cast<TYearForm *>(&d);
      if (!y)
        return int(QDialog::Rejected);
      QTest::keyClicks(y->YearEdit, year);
      QTest::mouseClick(y->Button_ok, Qt::LeftButton);
      return d.result();
    });
    TDeleteDataForm f;
    choose(f, 0);
    QCOMPARE(texts(), messages);
    if (!answers.isEmpty())
      QVERIFY(m_prompts->get().entries().value(1).defaultNo);
    QCOMPARE(column(u"SELECT LEND_ID FROM ZR_ARCHIVE_LEND_TABLE ORDER BY LEND_ID"_qs), left);
  }

  // Option 2: "确定" before any find deletes nothing; a category with a find condition deletes
  // its volumes with everything on them.
  void volumesByCondition_data() {
    QTest::addColumn<bool>("find");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("left");
    const QStringList all{u"A00000"_qs, u"A00001"_qs, u"A00002"_qs, u"A00003"_qs, u"A00004"_qs};
    // With no find, Query is inactive, nothing is listed and OK reports that there is nothing to
    // delete.
    QTest::newRow("ok before any find")
        << false << QString() << QString() << QStringList{u"没有要被删除的档案记录"_qs} << all;
    // The test expects this category to be refused with a prompt to choose a category, so the list
    // stays empty and OK deletes nothing.
    QTest::newRow("root category") << true << u"G001"_qs << QString()
                                   << QStringList{u"必须选择一个档案类别"_qs, u"没有要被删除的档案记录"_qs}
                                   << all;
    const QString tail =
        u"(包括档案电子文档资料、档案借阅资料,建议删除前先做个数据备份,在删除了不该删除的资料有用刚做的数据备份恢复) ?"_qs;
    // ARCHIVE_ID >= '00001' within category 201 selects A00001 and A00002: 2 volumes, 2 details, 4
    // files (one F and one E each) and 2 loans.
    QTest::newRow("category with a find condition")
        << true << u"201"_qs << u"ARCHIVE_ID >= '00001'"_qs
        << QStringList{u"共 2 个档案，连同它们的 2 个档案明细资料、4 个电子文档、0 个图片资料、2 "
                       u"个借阅记录将被删除\n"
                       u"是否要删除这些档案资料"_qs +
                           tail,
                       u"数据成功删除：删除了 2 个档案、2 个档案明细资料、4 个电子文档和图片资料、2 个借阅记录"_qs}
        << QStringList{u"A00000"_qs, u"A00003"_qs, u"A00004"_qs};
    // An empty condition selects all of 202, A00003 and A00004, with the same counts of 2, 2, 4
    // and 2.
    QTest::newRow("category alone")
        << true << u"202"_qs << QString()
        << QStringList{u"共 2 个档案，连同它们的 2 个档案明细资料、4 个电子文档、0 个图片资料、2 "
                       u"个借阅记录将被删除\n"
                       u"是否要删除全部档案资料"_qs +
                           tail,
                       u"数据成功删除：删除了 2 个档案、2 个档案明细资料、4 个电子文档和图片资料、2 个借阅记录"_qs}
        << QStringList{u"A00000"_qs, u"A00001"_qs, u"A00002"_qs};
  }
  void volumesByCondition() {
    QFETCH(bool, find);
    QFETCH(QString, category);
    QFETCH(QString, condition);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, left);
    const QStringList all{u"A00000"_qs, u"A00001"_qs, u"A00002"_qs, u"A00003"_qs, u"A00004"_qs};
    zr::ui::ModalHandlerGuard modal([&](QDialog &d) {
      auto *a = qobject_cast<TDeleteArchivesForm *>(&d);
      if (!a)
        return int(QDialog::Rejected);
      if (find)
        QTest::mouseClick(a->Button_find, Qt::LeftButton);
      // the list shows exactly the volumes OK would delete
      QStringList listed;
      // Query is only read when active, so a window with no find lists nothing.
      if (a->Query->isActive())
        for (a->Query->first(); !a->Query->eof(); a->Query->next())
          listed << a->Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
      // The volumes expected to go are the seeded ones missing from the row's left list.
      QStringList gone;
      for (const QString &k : all)
        if (!left.contains(k))
          gone << k;
      std::sort(listed.begin(), listed.end());
      // QCOMPARE returns from its enclosing function on failure, so it is wrapped in a void lambda
      // inside this int-returning handler.
      [&] { QCOMPARE(listed, gone); }();
      QTest::mouseClick(a->Button_ok, Qt::LeftButton);
      // When OK does not accept (nothing to delete), Close is pressed so the dialog ends and
      // returns its result.
      if (d.result() != QDialog::Accepted)
        QTest::mouseClick(a->Button_Close, Qt::LeftButton);
      return d.result();
    });
    TDeleteDataForm f;
    // Replaces the chooser's category picker and condition prompt, so pressing Find uses the row's
    // values without any dialog.
    f.prepareArchivesForm = [&](TDeleteArchivesForm &a) {
      a.chooseCategory = [&](QString *id, QString *name) {
        *id = category;
        *name = u"文书档案"_qs;
        return true;
      };
      a.findCondition = [&](QString *c) {
        *c = condition;
        return true;
      };
    };
    choose(f, 1);
    QCOMPARE(texts(), messages);
    QCOMPARE(column(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs),
             left);
    QCOMPARE(column(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_LEND_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs),
             left);
    // Every volume had one detail row and one detail file row, so both counts must equal the
    // number of volumes left.
    QCOMPARE(column(u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE"_qs),
             QStringList{QString::number(left.size())});
    QCOMPARE(column(u"SELECT COUNT(*) FROM ZR_DARCHIVE_MASTER_FILE_TABLE"_qs),
             QStringList{QString::number(left.size())});
    // Both attachment files of a volume must exist exactly when the volume was kept.
    for (int i = 0; i < 5; ++i) {
      const QString n = u"%1"_qs.arg(i, 5, 10, QChar(u'0'));
      const bool kept = left.contains(u"A" % n);
      QCOMPARE(fileExists(u"F" % n), kept);
      QCOMPARE(fileExists(u"E" % n), kept);
    }
  }

  // Option 3: asked with the count and the advice to back up, no the default; then the
  // organisation's name typed. Only the right name deletes every row and the documents folder.
  void deleteAll_data() {
    QTest::addColumn<QList<zr::ui::Answer>>("answers");
    QTest::addColumn<QStringList>("typed"); // empty: cancelled
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("deleted");
    using A = zr::ui::Answer;
    // The name is typed with blanks around it and still accepted; 10 files are the two per volume
    // across five volumes.
    QTest::newRow("yes and the name")
        << QList<A>{A::Yes} << QStringList{u" 某市档案馆 "_qs}
        << u"数据成功删除：删除了 5 个档案、5 个档案明细资料、10 个电子文档和图片资料、"
           u"5 个借阅记录"_qs
        << true;
    QTest::newRow("yes and another name")
        << QList<A>{A::Yes} << QStringList{u"某市"_qs} << u"输入的单位名称不对，没有删除数据"_qs << false;
    // No text is queued, so the name prompt finds nothing to return; the test expects it counted
    // as unexpected and nothing deleted.
    QTest::newRow("yes, the name cancelled") << QList<A>{A::Yes} << QStringList{} << QString() << false;
    QTest::newRow("no") << QList<A>{A::No} << QStringList{} << QString() << false;
  }
  void deleteAll() {
    QFETCH(QList<zr::ui::Answer>, answers);
    QFETCH(QStringList, typed);
    QFETCH(QString, result);
    QFETCH(bool, deleted);
    // Seeds the organisation name that the confirmation prompt asks for and compares against.
    m_db->exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('1','某市档案馆')"_qs);
    for (zr::ui::Answer a : answers)
      m_prompts->get().queueAnswer(a);
    for (const QString &t : typed)
      m_prompts->get().queueText(t);
    TDeleteDataForm f;
    choose(f, 2);
    QStringList expected{
        u"删除全部档案资料(包括档案电子文档资料、档案借阅资料)：共 5 个档案，连同它们的 5 个档案明细资料、"
        u"10 个电子文档、0 个图片资料、5 个借阅记录\n建议删除前先做个数据备份,在删除了不该删除的资料有用"
        u"刚做的数据备份恢复 ?"_qs};
    // Every row queues at least one answer, so first() is defined; the name prompt appears only
    // after Yes.
    if (answers.first() == zr::ui::Answer::Yes)
      expected << u"全部档案资料删除后不能恢复。请输入单位名称“某市档案馆”确认删除"_qs;
    if (!result.isEmpty())
      expected << result;
    QCOMPARE(texts(), expected);
    // The first question, with counts and the backup advice, must default to No.
    QVERIFY(m_prompts->get().entries().first().defaultNo);
    // Exactly one unexpected prompt occurs: when Yes was answered but no name was queued.
    QCOMPARE(m_prompts->get().unexpected(),
             typed.isEmpty() && answers.first() == zr::ui::Answer::Yes ? 1 : 0);
    QCOMPARE(column(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs),
             QStringList{deleted ? u"0"_qs : u"5"_qs});
    QCOMPARE(column(u"SELECT COUNT(*) FROM ZR_ARCHIVE_LEND_TABLE"_qs),
             QStringList{deleted ? u"0"_qs : u"5"_qs});
    // The attachment folder is removed only when everything was deleted.
    QCOMPARE(QFileInfo::exists(m_folder), !deleted);
  }

  // Nothing is deleted while a volume is out: delete-all is refused and lists the volumes out;
  // by condition, the volume out stays and is listed, the others go. An empty archive says so.
  void volumesOutStay() {
    // A00004, in category 202, is put on loan with no return date, so it counts as out.
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_NAME,LEND_DATE) "
               u"VALUES('A00004','OUT','王五','2000-07-01')"_qs);
    QStringList listed;
    // The error-list form's lines are captured and it is accepted; the chooser is given an
    // unconditioned find and OK.
    zr::ui::ModalHandlerGuard modal([&](QDialog &d) {
      if (auto *l = qobject_cast<zr::ui::TErrorMsgForm *>(&d)) {
        listed = l->lines();
        return int(QDialog::Accepted);
      }
      auto *a = qobject_cast<TDeleteArchivesForm *>(&d);
      if (!a)
        return int(QDialog::Rejected);
      QTest::mouseClick(a->Button_find, Qt::LeftButton);
      QTest::mouseClick(a->Button_ok, Qt::LeftButton);
      return d.result();
    });
    TDeleteDataForm f;
    // Delete-all is refused outright: one message, the list of volumes out, and all five volumes
    // left.
    choose(f, 2);
    QCOMPARE(texts(), QStringList{u"有 1 个档案已借出未归还，不能删除全部档案资料："_qs});
    QCOMPARE(listed, QStringList{u"档案编号 00004：借阅人员 王五，借阅编号 OUT，借阅日期 2000-07-01"_qs});
    QCOMPARE(column(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"5"_qs});

    // Clears the recorded prompts so texts() covers only the next run.
    m_prompts->get().clear();
    listed.clear();
    m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
    // Category 202 holds A00003 and A00004; only A00003 is counted and removed, and A00004 is
    // listed as kept.
    f.prepareArchivesForm = wholeCategory(u"202"_qs);
    choose(f, 1);
    QCOMPARE(
        texts(),
        (QStringList{
            u"共 1 个档案，连同它们的 1 个档案明细资料、2 个电子文档、0 个图片资料、1 个借阅记录将被删除\n"
            u"其中 1 个档案已借出未归还，不删除：00004\n是否要删除全部档案资料(包括档案电子文档资料、"
            u"档案借阅资料,建议删除前先做个数据备份,在删除了不该删除的资料有用刚做的数据备份恢复) ?"_qs,
            u"数据成功删除：删除了 1 个档案、1 个档案明细资料、2 个电子文档和图片资料、1 个借阅记录，"
            u"1 个档案没有删除"_qs}));
    QCOMPARE(listed, QStringList{u"档案编号 00004：该档案已借出未归还（借阅人员 王五，借阅编号 OUT，借阅日期 "
                                 u"2000-07-01），不能删除"_qs});
    QCOMPARE(column(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY 1"_qs),
             (QStringList{u"A00000"_qs, u"A00001"_qs, u"A00002"_qs, u"A00004"_qs}));

    // once back and deleted, an empty archive has nothing to delete
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_LEND_TABLE"_qs);
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_DETAIL_TABLE"_qs);
    m_db->exec(u"DELETE FROM ZR_DARCHIVE_MASTER_FILE_TABLE"_qs);
    m_db->exec(u"DELETE FROM ZR_MARCHIVE_MASTER_FILE_TABLE"_qs);
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE"_qs);
    m_prompts->get().clear();
    choose(f, 2);
    QCOMPARE(texts(), QStringList{u"没有档案资料，没有删除数据"_qs});
  }

  // A stopped run says how many went of how many; the rest are whole.
  void stoppedRunSaysHowMany() {
    // Answers Yes to the confirmation question so the run starts.
    m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
    // "停止" pressed as soon as the progress window is up: the run ends after the first volume
    QTimer stopper;
    // A zero interval fires on each pass of the event loop; it is started in the chooser handler,
    // so it first finds the progress window once that window is shown and running.
    stopper.setInterval(0);
    connect(&stopper, &QTimer::timeout, this, [&] {
      for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<zr::ui::TThreadForm *>(w); t && t->isVisible()) {
          // Presses stop on the visible progress window and stops the timer, so stop is pressed
          // only once.
          t->button_close->click();
          stopper.stop();
        }
    });
    zr::ui::ModalHandlerGuard modal([&](QDialog &d) {
      auto *a = qobject_cast<TDeleteArchivesForm *>(&d);
      if (!a)
        return int(QDialog::Rejected);
      QTest::mouseClick(a->Button_find, Qt::LeftButton);
      QTest::mouseClick(a->Button_ok, Qt::LeftButton);
      stopper.start();
      return d.result();
    });
    TDeleteDataForm f;
    f.prepareArchivesForm = wholeCategory(u"201"_qs);
    choose(f, 1);
    // Entry 0 is the confirmation question; entry 1 is the stopped summary, one volume out of
    // category 201's three.
    QCOMPARE(
        texts().value(1),
        u"删除已停止：删除了 1 个档案、1 个档案明细资料、2 个电子文档和图片资料、1 个借阅记录（共 3 个档案）"_qs);
    // Two of category 201's three volumes remain after the stop.
    QCOMPARE(column(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '201'"_qs),
             QStringList{u"2"_qs});
  }

  // A find cancelled after choosing another category leaves the window as it was: its caption,
  // its list and what OK deletes are still the first category's.
  void cancelledFindKeepsTheWindow() {
    // The chooser is driven directly; the captured variables let a second find see a different
    // category and a cancelled condition.
    TDeleteArchivesForm a;
    QString category = u"201"_qs, name = u"文书档案"_qs;
    bool confirm = true;
    a.chooseCategory = [&](QString *id, QString *n) {
      *id = category;
      *n = name;
      return true;
    };
    a.findCondition = [&](QString *c) {
      c->clear();
      return confirm;
    };
    QTest::mouseClick(a.Button_find, Qt::LeftButton);
    QCOMPARE(a.windowTitle(), u"文书档案档案删除窗口"_qs);
    // All three volumes of category 201 are listed after the first find.
    QCOMPARE(a.rowCount(), 3);
    const QString condition = a.condition();
    // The second find picks 202 but its condition prompt returns false, as a cancel.
    category = u"202"_qs;
    name = u"科技档案"_qs;
    confirm = false;
    QTest::mouseClick(a.Button_find, Qt::LeftButton);
    QCOMPARE(a.windowTitle(), u"文书档案档案删除窗口"_qs);
    QCOMPARE(a.condition(), condition);
    QCOMPARE(a.rowCount(), 3);
    // Query still holds category 201's three volumes, so OK would delete them and not 202's.
    QCOMPARE(a.Query->recordCount(), 3);
  }
};

QTEST_MAIN(TestPurgeForms)
#include "tst_purgeforms.moc"
