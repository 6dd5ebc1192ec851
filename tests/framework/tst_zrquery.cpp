#include "catalogue/numbering.h"
#include "db/globals.h"
#include "db/sqltext.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/ui/prompter.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <atomic>
#include <thread>

using namespace zr::fw;
using zr::sql::Query;

namespace {

// Records whether the database was held by a write when each message was shown.
class TransactionWatch final : public zr::ui::Prompter {
public:
  explicit TransactionWatch(zr::sql::Database *db) : m_db(db) {}
  zr::ui::Answer message(const zr::ui::MessageRequest &r) override {
    texts << r.text;
    heldWhileShown = heldWhileShown || m_db->inTransaction();
    return zr::ui::Answer::Ok;
  }
  QString file(const zr::ui::FileRequest &) override { return {}; }
  QStringList texts;
  bool heldWhileShown = false;

private:
  zr::sql::Database *m_db;
};

} // namespace

class TestZRQuery : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  QStringList said() { return m_prompts->get().texts(); }

  // The user window's declarations.
  std::unique_ptr<TZRQuery> users() {
    auto q = std::make_unique<TZRQuery>();
    q->setDatabase(m_db);
    q->setTableName(u"SYS_USER_TABLE"_qs);
    q->setSql(u"SELECT  *  FROM  SYS_USER_TABLE ORDER BY USE_ID"_qs);
    q->setUpdateObject({{},
                        u"UPDATE SYS_USER_TABLE SET USE_NAME = :USE_NAME WHERE USE_ID = :OLD_USE_ID"_qs,
                        u"DELETE FROM SYS_USER_TABLE WHERE USE_ID = :OLD_USE_ID"_qs});
    q->SetColumnList({column(u"USE_ID"_qs).caption(u"用户编号"_qs).text().required(),
                      column(u"USE_NAME"_qs).caption(u"用户姓名"_qs).text().required(),
                      column(u"CREATE_DATE"_qs).caption(u"建档日期"_qs).date()});
    q->SetDuplicateChecks({TCheckData::unique(u"SYS_USER_TABLE"_qs, u"USE_ID"_qs, u"用户编号重复"_qs),
                           TCheckData::unique(u"SYS_USER_TABLE"_qs, u"USE_NAME"_qs, u"用户名称重复"_qs)});
    q->SetInsertDefaults({TInsertData::value(u"USE_PASSWORD"_qs, u"用户口令"_qs, u"947"_qs)});
    q->SetEditStamps({TEditData::value(u"EDIT_NAME"_qs, u"管理员"_qs)});
    return q;
  }

  // The user table with no statements of the window's own: those of its key.
  std::unique_ptr<TZRQuery> plainUsers() {
    auto q = std::make_unique<TZRQuery>();
    q->setDatabase(m_db);
    q->setTableName(u"SYS_USER_TABLE"_qs);
    q->setSql(u"SELECT  *  FROM  SYS_USER_TABLE ORDER BY USE_ID"_qs);
    q->SetColumnList({column(u"USE_ID"_qs).caption(u"用户编号"_qs).required()});
    return q;
  }

  std::unique_ptr<TZRQuery> volumes(const TInsertDataArray &defaults) {
    auto q = std::make_unique<TZRQuery>();
    q->setDatabase(m_db);
    q->setTableName(u"ZR_ARCHIVE_MASTER_TABLE"_qs);
    q->setUpdateObject(
        {{},
         u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = :ARCHIVE_NAME WHERE ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"_qs,
         {}});
    q->SetInsertDefaults(defaults);
    q->NumberMonth = u"202612"_qs;
    q->NumberDate = u"20261211"_qs;
    return q;
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    m_db->exec(
        u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,SYS_USER,STOP_RIGHT) VALUES('001','张三','是','有效')"_qs);
  }
  void cleanup() {
    m_prompts.reset();
    m_env.reset();
  }

  void duplicateNumberRefused() {
    auto q = users();
    QVERIFY(q->OpenData());
    QVERIFY(q->AddRecord());
    QCOMPARE(q->fieldByName(u"USE_PASSWORD"_qs)->asString(), u"947"_qs);
    q->fieldByName(u"USE_ID"_qs)->setValue(u"001"_qs);
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"李四"_qs);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), QStringList{u"用户编号重复"_qs});
    QCOMPARE(q->state(), zr::data::State::Insert);
    q->fieldByName(u"USE_ID"_qs)->setValue(u"002"_qs);
    q->fieldByName(u"CREATE_DATE"_qs)->setValue(u"2024/3/5"_qs);
    QVERIFY(q->SaveRecord());
    QCOMPARE(rows(u"SELECT USE_NAME, USE_PASSWORD, CREATE_DATE FROM SYS_USER_TABLE WHERE USE_ID = '002'"_qs),
             QStringList{u"李四|947|2024-03-05"_qs});
    // renaming without touching the number runs only the name check
    m_prompts->get().clear();
    q->first();
    QVERIFY(q->EditRecord());
    QCOMPARE(q->fieldByName(u"EDIT_NAME"_qs)->asString(), u"管理员"_qs);
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"李四"_qs);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), QStringList{u"用户名称重复"_qs});
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"张三丰"_qs);
    QVERIFY(q->SaveRecord());
    QCOMPARE(rows(u"SELECT USE_NAME FROM SYS_USER_TABLE WHERE USE_ID = '001'"_qs), QStringList{u"张三丰"_qs});
  }

  void columnChecks_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("message");
    QTest::newRow("required") << u"003"_qs << QString() << QString() << u"用户姓名必须有一个值"_qs;
    QTest::newRow("blank is empty") << u"003"_qs << u"   "_qs << QString() << u"用户姓名必须有一个值"_qs;
    QTest::newRow("not a date") << u"003"_qs << u"王"_qs << u"2024-13-01"_qs << u"建档日期是错误的数据"_qs;
    QTest::newRow("no such day") << u"003"_qs << u"王"_qs << u"2024年2月30日"_qs
                                 << u"建档日期是错误的数据"_qs;
  }
  void columnChecks() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, date);
    QFETCH(QString, message);
    auto q = users();
    q->OpenData();
    q->AddRecord();
    q->fieldByName(u"USE_ID"_qs)->setValue(id);
    q->fieldByName(u"USE_NAME"_qs)->setValue(name);
    q->fieldByName(u"CREATE_DATE"_qs)->setValue(date);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), QStringList{message});
    QVERIFY(q->isEditing());
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_USER_TABLE"_qs), QStringList{u"1"_qs});
  }

  // A date column takes a date as people type it and stores it as YYYY-MM-DD; the workbook import
  // reads its dates with the same routine.
  void typedDates_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("slashes") << u"2026/04/01"_qs << u"2026-04-01"_qs;
    QTest::newRow("year, month, day") << u"2024年5月6日"_qs << u"2024-05-06"_qs;
    QTest::newRow("digits run together") << u"20240607"_qs << u"2024-06-07"_qs;
    QTest::newRow("points") << u"2024.5.6"_qs << u"2024-05-06"_qs;
  }
  void typedDates() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    auto q = users();
    q->OpenData();
    q->AddRecord();
    q->fieldByName(u"USE_ID"_qs)->setValue(u"003"_qs);
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"王"_qs);
    q->fieldByName(u"CREATE_DATE"_qs)->setValue(typed);
    QVERIFY(q->SaveRecord());
    QCOMPARE(said(), QStringList());
    QCOMPARE(rows(u"SELECT CREATE_DATE FROM SYS_USER_TABLE WHERE USE_ID = '003'"_qs), QStringList{stored});
  }

  void counters_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty table") << QStringList() << u"C"_qs << u"A"_qs << 4 << u"A0001"_qs;
    QTest::newRow("after A0099") << QStringList{u"A0099"_qs, u"A0012"_qs} << u"C"_qs << u"A"_qs << 4
                                 << u"A0100"_qs;
    QTest::newRow("other prefixes do not count")
        << QStringList{u"B0500"_qs, u"A0007"_qs} << u"c"_qs << u"A"_qs << 4 << u"A0008"_qs;
    QTest::newRow("letters do not stop numbering")
        << QStringList{u"A00X1"_qs, u"A0003"_qs} << u"C"_qs << u"A"_qs << 4 << u"A0004"_qs;
    QTest::newRow("shorter number padded on the right")
        << QStringList{u"A12"_qs} << u"C"_qs << u"A"_qs << 4 << u"A1201"_qs;
    QTest::newRow("year") << QStringList{u"20250009"_qs, u"20260041"_qs} << u"Y"_qs << QString() << 8
                          << u"20260042"_qs;
    QTest::newRow("month") << QStringList{u"L2026110007"_qs} << u"M"_qs << u"L"_qs << 10 << u"L2026120001"_qs;
    QTest::newRow("day") << QStringList{u"2026121100001"_qs} << u"D"_qs << QString() << 13
                         << u"2026121100002"_qs;
    QTest::newRow("no digits: max plus one")
        << QStringList{u"41"_qs, u"7"_qs} << u"C"_qs << QString() << 0 << u"8"_qs;
  }
  void counters() {
    QFETCH(QStringList, existing);
    QFETCH(QString, kind);
    QFETCH(QString, prefix);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    int n = 0;
    for (const QString &e : existing)
      m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_ID) VALUES('R" %
                 QString::number(++n) % u"','" % e % u"')");
    auto q = volumes({TInsertData::counter(u"ARCHIVE_ID"_qs, u"档案编号"_qs, prefix, digits, kind)});
    q->OpenData();
    QVERIFY(q->AddRecord());
    QCOMPARE(q->fieldByName(u"ARCHIVE_ID"_qs)->asString(), expected);
    QVERIFY(said().isEmpty());
  }

  void counterPastItsLargestRefused() {
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_ID) VALUES('R1','A99')"_qs);
    auto q = volumes({TInsertData::counter(u"ARCHIVE_ID"_qs, u"档案编号"_qs, u"A"_qs, 2)});
    q->OpenData();
    QVERIFY(!q->AddRecord());
    QCOMPARE(said(), QStringList{u"数据插入错误"_qs});
    QVERIFY(!q->isEditing());
  }

  void timeKeysAndKeyViolation() {
    auto q = volumes({TInsertData::timeKey(u"ARCHIVE_RECORD_ID"_qs, u"A"_qs)});
    q->OpenData();
    QVERIFY(q->AddRecord());
    const QString first = q->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
    // the moment, then three letters or digits of this program run: another's keys of the same
    // second differ (the key column holds 16)
    QVERIFY2(QRegularExpression(u"^A\\d{12}[0-9A-Z]{3}$"_qs).match(first).hasMatch(), qPrintable(first));
    QVERIFY(q->SaveRecord());
    QVERIFY(q->AddRecord());
    QVERIFY(q->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString() > first); // never the same second twice
    // a key that exists already is a key violation, never an edit of that row
    m_db->exec(u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '原有' WHERE ARCHIVE_RECORD_ID = '" %
               first % u"'");
    q->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->setValue(first);
    q->fieldByName(u"ARCHIVE_NAME"_qs)->setValue(u"新的"_qs);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), QStringList{u"数据库主键重复"_qs});
    QVERIFY(q->isEditing());
    QCOMPARE(rows(u"SELECT ARCHIVE_NAME FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"原有"_qs});
  }

  // A bulk run with a running suffix keeps its keys apart by the suffix: fifty rows in a second
  // or two never push the clock fifty seconds ahead.
  void suffixedTimeKeysKeepTheClock() {
    auto q = volumes({TInsertData::timeKey(u"ARCHIVE_RECORD_ID"_qs, u"A"_qs)});
    q->OpenData();
    QStringList keys;
    for (int s = 0; s < 50; ++s) {
      q->TimeKeySuffix = QString::number(s);
      QVERIFY(q->AddRecord());
      keys << q->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
      QVERIFY(q->SaveRecord());
    }
    const QString latest = QDateTime::currentDateTime().toString(u"yyMMddHHmmss"_qs);
    for (int s = 0; s < 50; ++s) {
      QVERIFY(keys[s].endsWith(QString::number(s)));
      QVERIFY2(keys[s].mid(1, 12) <= latest, qPrintable(keys[s]));
    }
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"50"_qs});
    q->TimeKeySuffix.clear(); // back to one key per second
    QVERIFY(q->AddRecord());
    QVERIFY(q->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString().mid(1) > keys.last().mid(1, 12));
  }

  void generatedKeyRegeneratedOnlyWhileAdding() {
    auto q = volumes({TInsertData::counter(u"ARCHIVE_ID"_qs, u"档案编号"_qs, u"A"_qs, 4),
                      TInsertData::timeKey(u"ARCHIVE_RECORD_ID"_qs, u"A"_qs)});
    q->SetDuplicateChecks(
        {TCheckData::unique(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"ARCHIVE_ID"_qs, u"档案编号重复"_qs)});
    q->OpenData();
    QVERIFY(q->AddRecord());
    QCOMPARE(q->fieldByName(u"ARCHIVE_ID"_qs)->asString(), u"A0001"_qs);
    // another window takes A0001 meanwhile
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_ID) VALUES('X1','A0001')"_qs);
    QVERIFY(q->SaveRecord());
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = 'A0002'"_qs),
             QStringList{u"1"_qs});
    // an edited record whose number now repeats is refused, not renumbered
    QVERIFY(q->EditRecord());
    q->fieldByName(u"ARCHIVE_ID"_qs)->setValue(u"A0001"_qs);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), (QStringList{u"档案编号 A0001 已被其它用户使用, 本记录保存为 A0002"_qs, u"档案编号重复"_qs}));
  }

  // Another connection saves the number and the key proposed at 增加 before this save: the save
  // takes the next free ones under the table's lock and tells the clerk of the number, which is
  // theirs to see (the key is not).
  void numbersTakenMeanwhile() {
    auto q = volumes({TInsertData::counter(u"ARCHIVE_ID"_qs, u"档案编号"_qs, u"A"_qs, 4),
                      TInsertData::timeKey(u"ARCHIVE_RECORD_ID"_qs, u"A"_qs)});
    q->OpenData();
    QVERIFY(q->AddRecord());
    const QString key = q->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
    QCOMPARE(q->fieldByName(u"ARCHIVE_ID"_qs)->asString(), u"A0001"_qs);
    zr::sql::Database other;
    other.open(m_env->dataDir());
    other.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_ID) VALUES('"_qs + key + u"','A0001')");
    QVERIFY(q->SaveRecord());
    QCOMPARE(said(), QStringList{u"档案编号 A0001 已被其它用户使用, 本记录保存为 A0002"_qs});
    QCOMPARE(rows(u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID <> '"_qs + key + u"'"),
             QStringList{u"A0002"_qs});
    // a number the clerk typed is never replaced: it is theirs, the checks judge it
    QVERIFY(q->AddRecord());
    q->fieldByName(u"ARCHIVE_ID"_qs)->setValue(u"A0009"_qs);
    QVERIFY(q->SaveRecord());
    QCOMPARE(said().size(), 1);
  }

  // A number the clerk typed passes its check, then another workstation saves the same number
  // before this save gets the numbering lock: the check runs again under the lock and refuses in
  // its own words; nothing is written and the record stays in the window. The same holds for an
  // edit that changes the number, and for a writer that takes no lock (on a server the number's
  // unique index refuses this save then, said in the check's words).
  void typedNumberTakenMeanwhile_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<bool>("otherLocks");
    QTest::newRow("adding") << true << true;
    QTest::newRow("editing") << false << true;
    QTest::newRow("adding, the other takes no lock") << true << false;
  }
  void typedNumberTakenMeanwhile() {
    QFETCH(bool, adding);
    QFETCH(bool, otherLocks);
    zr::catalogue::EnsureNumberIndexes(*m_db, 0);
    auto q = volumes({TInsertData::timeKey(u"ARCHIVE_RECORD_ID"_qs, u"A"_qs)});
    q->SetDuplicateChecks({TCheckData::unique(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"ARCHIVE_ID"_qs, u"档案编号重复"_qs)});
    q->OpenData();
    if (!adding) {
      QVERIFY(q->AddRecord());
      q->fieldByName(u"ARCHIVE_ID"_qs)->setValue(u"B0001"_qs);
      QVERIFY(q->SaveRecord());
      QVERIFY(q->EditRecord());
    } else {
      QVERIFY(q->AddRecord());
    }
    q->fieldByName(u"ARCHIVE_ID"_qs)->setValue(u"B0007"_qs);
    // the other workstation holds the numbering lock with B0007 written, and commits a moment after
    // this save has checked and begun to wait
    std::atomic<bool> holding{false};
    std::thread otherWorkstation([&] {
      zr::sql::Database other;
      other.open(m_env->dataDir());
      zr::sql::Transaction tx(other);
      if (otherLocks)
        other.lockScope(u"numbers:ZR_ARCHIVE_MASTER_TABLE"_qs);
      other.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_ID) VALUES('X1','B0007')"_qs);
      holding = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      tx.commit();
    });
    while (!holding)
      std::this_thread::yield();
    const bool saved = q->SaveRecord();
    otherWorkstation.join();
    QVERIFY(!saved);
    QCOMPARE(said(), QStringList{u"档案编号重复"_qs});
    QVERIFY(q->isEditing());
    QCOMPARE(rows(u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs),
             adding ? QStringList{u"B0007"_qs} : QStringList({u"B0001"_qs, u"B0007"_qs}));
    // another number goes through
    q->fieldByName(u"ARCHIVE_ID"_qs)->setValue(u"B0008"_qs);
    QVERIFY(q->SaveRecord());
  }

  // On a server the database refuses a second number of the mode's scope itself, leaving blanks
  // alone; a mode's index gives way to the next mode's, and one the stored numbers do not allow is
  // not made (the checks under the lock remain the rule).
  void numberIndexesFollowTheMode() {
    if (m_env->server().isEmpty())
      QSKIP("the embedded file has one writer and no number index");
    auto insert = [&](const QString &key, const QString &type, const QString &number) {
      m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID) VALUES(" %
                 zr::db::quote(key) % u',' % zr::db::quote(type) % u',' % zr::db::quote(number) % u')');
    };
    auto refused = [&](const QString &key, const QString &type, const QString &number) {
      try {
        insert(key, type, number);
      } catch (const zr::sql::EngineError &e) {
        return e.first().is(9729, 38, 1);
      }
      m_db->exec(u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = " % zr::db::quote(key));
      return false;
    };
    insert(u"K1"_qs, u"001001"_qs, u"N1"_qs);
    insert(u"K2"_qs, u"001001"_qs, QString());
    insert(u"K3"_qs, u"001001"_qs, QString());
    QCOMPARE(zr::catalogue::EnsureNumberIndexes(*m_db, 0), QStringList());
    QVERIFY(refused(u"K4"_qs, u"002001"_qs, u"N1"_qs));
    QVERIFY(!refused(u"K4"_qs, u"002001"_qs, QString())); // blanks are not numbers
    QCOMPARE(zr::catalogue::EnsureNumberIndexes(*m_db, 1), QStringList());
    QVERIFY(!refused(u"K4"_qs, u"002001"_qs, u"N1"_qs)); // another top category
    QVERIFY(refused(u"K4"_qs, u"001002"_qs, u"N1"_qs));
    QCOMPARE(zr::catalogue::EnsureNumberIndexes(*m_db, 2), QStringList());
    QVERIFY(!refused(u"K4"_qs, u"001002"_qs, u"N1"_qs)); // another category
    QVERIFY(refused(u"K4"_qs, u"001001"_qs, u"N1"_qs));
    QCOMPARE(zr::catalogue::EnsureNumberIndexes(*m_db, 3), QStringList());
    QVERIFY(!refused(u"K4"_qs, u"001001"_qs, u"N1"_qs)); // no check in mode 3
    insert(u"K5"_qs, u"001001"_qs, u"N1"_qs);
    QCOMPARE(zr::catalogue::EnsureNumberIndexes(*m_db, 0), QStringList{u"zr_unique_archive_id_0"_qs});
    QVERIFY(!refused(u"K6"_qs, u"001001"_qs, u"N1"_qs));
  }

  // A save that waits for another connection's unit of work more than 5 s is refused with words
  // naming what it waited for; nothing is written, the record stays in the window, and the save
  // goes through once the other has finished.
  void lockWaitIsBoundedAndSaid() {
    auto q = volumes({TInsertData::timeKey(u"ARCHIVE_RECORD_ID"_qs, u"A"_qs)});
    q->OpenData();
    QVERIFY(q->AddRecord());
    q->fieldByName(u"ARCHIVE_NAME"_qs)->setValue(u"等待"_qs);
    zr::sql::Database other;
    other.open(m_env->dataDir());
    {
      zr::sql::Transaction tx(other);
      other.lockScope(u"numbers:ZR_ARCHIVE_MASTER_TABLE"_qs);
      other.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID) VALUES('X1')"_qs);
      QElapsedTimer t;
      t.start();
      QVERIFY(!q->SaveRecord());
      QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
      QCOMPARE(said(), QStringList{u"数据表 ZR_ARCHIVE_MASTER_TABLE 正被其它用户使用, 等待超时, 本次保存没有进行, 请稍后再试"_qs});
      QVERIFY(q->isEditing());
      QVERIFY(!m_db->inTransaction());
    }
    QVERIFY(q->SaveRecord());
    QCOMPARE(rows(u"SELECT ARCHIVE_NAME FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"等待"_qs});
  }

  // The server ends the program's connections (a restart, a network break): the save says so and
  // the record stays in the window, unsaved; the next save connects again and goes through.
  void connectionLostAndMadeAgain() {
    if (m_env->server().isEmpty())
      QSKIP("a server's connection");
    auto q = volumes({TInsertData::timeKey(u"ARCHIVE_RECORD_ID"_qs, u"A"_qs)});
    q->OpenData();
    QVERIFY(q->AddRecord());
    q->fieldByName(u"ARCHIVE_NAME"_qs)->setValue(u"断线"_qs);
    zr::sql::Database other;
    other.open(m_env->dataDir());
    QVERIFY(zr::test::rawExec(other, {},
                              u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                              u"current_database() AND pid <> pg_backend_pid()"_qs)
                .isEmpty());
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), QStringList{u"与数据库服务器的连接已断开, 本次操作没有完成; 下次操作时将重新连接"_qs});
    QVERIFY(q->isEditing());
    QCOMPARE(zr::test::rows(other, u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"0"_qs});
    QVERIFY(q->SaveRecord());
    QCOMPARE(zr::test::rows(other, u"SELECT ARCHIVE_NAME FROM ZR_ARCHIVE_MASTER_TABLE"_qs),
             QStringList{u"断线"_qs});
    q->CloseData();
    QVERIFY(q->OpenData()); // the lists read on a connection made again too
    QCOMPARE(q->recordCount(), 1);
  }

  // Two programs saving new volumes at once, each with its generated number and time key: every
  // save is written, none takes a number or a key the other took.
  void concurrentSavesNeverRepeat() {
    const int each = 500; // 1,000 saves in all
    QList<QProcess *> savers;
    for (int i = 0; i < 2; ++i) {
      auto *p = new QProcess(this);
      p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      p->start(QCoreApplication::applicationFilePath(),
               {u"--save-volumes"_qs, m_env->dataDir(), QString::number(each)});
      savers << p;
    }
    for (QProcess *p : savers) {
      QVERIFY(p->waitForFinished(600000));
      QCOMPARE(p->exitStatus(), QProcess::NormalExit);
      QCOMPARE(p->exitCode(), 0);
    }
    QCOMPARE(rows(u"SELECT COUNT(*), COUNT(DISTINCT ARCHIVE_ID), COUNT(DISTINCT ARCHIVE_RECORD_ID) FROM "
                  u"ZR_ARCHIVE_MASTER_TABLE"_qs),
             QStringList{QString(u"%1|%1|%1"_qs).arg(2 * each)});
  }

  void lookupFillsAndAskOnlyAsksOnce() {
    auto q = users();
    TCheckData look;
    look.Items[0] = {.FieldName = u"NOTE"_qs, .ColumnName = u"COMPANY_ID"_qs, .DataKind = u"C"_qs};
    look.SelectSql = u"SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE WHERE "_qs;
    look.Unique = false;
    look.FillFields = u"USE_NAME"_qs;
    look.Message = u"单位不存在"_qs;
    TCheckData ask =
        TCheckData::unique(u"SYS_USER_TABLE"_qs, u"USE_PASSWORD"_qs, u"口令与其他用户相同,是否保存"_qs);
    ask.AskOnly = true;
    q->SetDuplicateChecks({look, ask});
    m_db->exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','档案馆')"_qs);
    m_db->exec(u"UPDATE SYS_USER_TABLE SET USE_PASSWORD = '947'"_qs);
    q->OpenData();
    q->AddRecord();
    q->fieldByName(u"USE_ID"_qs)->setValue(u"009"_qs);
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"x"_qs);
    q->fieldByName(u"NOTE"_qs)->setValue(u"000002"_qs);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), QStringList{u"单位不存在"_qs});
    q->fieldByName(u"NOTE"_qs)->setValue(u"000001"_qs);
    m_prompts->get().queueAnswer(zr::ui::Answer::No);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(q->fieldByName(u"USE_NAME"_qs)->asString(), u"档案馆"_qs); // filled from the found row
    QCOMPARE(said().last(), u"口令与其他用户相同,是否保存 ?"_qs);
    m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
    m_db->exec(u"DELETE FROM SYS_COMPANY_TABLE"_qs); // make the lookup fail next time
    m_db->exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','档案馆')"_qs);
    QVERIFY(q->SaveRecord());
    QCOMPARE(said().size(), 3);
  }

  void recordDeletedElsewhere() {
    auto q = users();
    q->OpenData();
    QVERIFY(q->EditRecord());
    m_db->exec(u"DELETE FROM SYS_USER_TABLE"_qs);
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"王五"_qs);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), QStringList{u"该记录已被其它用户删除或在其它窗口被删除"_qs});
    QVERIFY(q->isEditing());
  }

  // Another connection (another workstation on a server) changes or deletes the record while this
  // one edits it: the save and the delete are refused and never write over the other's change; the
  // window shows the stored row with the clerk's own changes kept, and a second save writes them.
  void changedMeanwhile_data() {
    QTest::addColumn<QString>("theirs");   // what the other connection writes meanwhile
    QTest::addColumn<QString>("mine");     // USE_NAME typed here; empty: delete the record
    QTest::addColumn<QStringList>("told"); // what the first attempt says; empty: it goes through
    QTest::addColumn<QString>("stored");   // USE_NAME|NOTE|CREATE_DATE in the end
    const QString refused = u"数据已被其它用户修改,本次保存没有进行。\n窗口中已换上其它用户保存的数据,"
                            u"您修改的内容仍然保留,请核对后再保存。"_qs;
    QTest::newRow("another column") << u"NOTE = '别处保存', CREATE_DATE = '2020-02-02'"_qs << u"王五"_qs
                                    << QStringList{refused} << u"王五|别处保存|2020-02-02"_qs;
    QTest::newRow("the same column") << u"USE_NAME = '赵六'"_qs << u"王五"_qs
                                     << QStringList{refused + u"\n双方都修改了: 用户姓名"_qs} << u"王五||"_qs;
    QTest::newRow("delete") << u"NOTE = '别处保存'"_qs << QString()
                            << QStringList{u"数据已被其它用户修改,本次删除没有进行。\n窗口中已换上其它用户保存的数据,"
                                           u"请核对后再删除。"_qs}
                            << QString();
  }
  void changedMeanwhile() {
    QFETCH(QString, theirs);
    QFETCH(QString, mine);
    QFETCH(QStringList, told);
    QFETCH(QString, stored);
    auto q = users();
    q->OpenData();
    const QString id = q->fieldByName(u"USE_ID"_qs)->asString();
    const QString where = u" WHERE USE_ID = '"_qs + id + u"'";
    zr::sql::Database other;
    other.open(m_env->dataDir());
    other.setIdentity(u"李四 (PC-2)"_qs);
    // the server names who changed the record and when; the file (one workstation) cannot
    if (!m_env->server().isEmpty())
      for (QString &t : told)
        t.replace(u"数据已被其它用户修改"_qs, u"数据已被其它用户(李四 (PC-2))于 T 修改"_qs);
    const auto saidNow = [this] {
      QStringList out = said();
      for (QString &t : out)
        t.replace(QRegularExpression(u"\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}"_qs), u"T"_qs);
      return out;
    };
    if (!mine.isEmpty())
      QVERIFY(q->EditRecord());
    other.exec(u"UPDATE SYS_USER_TABLE SET "_qs + theirs + where);
    if (mine.isEmpty()) {
      q->SkipDeleteConfirm = true;
      QVERIFY(!q->DeleteRecord());
      QCOMPARE(saidNow(), told);
      QCOMPARE(q->fieldByName(u"NOTE"_qs)->asString(), u"别处保存"_qs); // shown as it is stored now
      q->SkipDeleteConfirm = true;
      QVERIFY(q->DeleteRecord());
      QCOMPARE(zr::test::rows(other, u"SELECT USE_ID FROM SYS_USER_TABLE"_qs + where), QStringList());
      return;
    }
    q->fieldByName(u"USE_NAME"_qs)->setValue(mine);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(saidNow(), told);
    QVERIFY(q->isEditing());
    QCOMPARE(q->fieldByName(u"USE_NAME"_qs)->asString(), mine); // the clerk's edit stays
    QVERIFY(!m_db->inTransaction());
    QVERIFY(q->SaveRecord());
    QCOMPARE(said().size(), told.size());
    QCOMPARE(zr::test::rows(other, u"SELECT USE_NAME, NOTE, CREATE_DATE FROM SYS_USER_TABLE"_qs + where),
             QStringList{stored});
  }

  // A record gone meanwhile is not deleted again: the delete says so and the list stops showing it.
  void deletedMeanwhile() {
    auto q = users();
    q->OpenData();
    const QString id = q->fieldByName(u"USE_ID"_qs)->asString();
    const qint64 before = q->recordCount();
    zr::sql::Database other;
    other.open(m_env->dataDir());
    other.exec(u"DELETE FROM SYS_USER_TABLE WHERE USE_ID = '"_qs + id + u"'");
    q->SkipDeleteConfirm = true;
    QVERIFY(!q->DeleteRecord());
    QCOMPARE(said(), QStringList{u"该记录已被其它用户删除或在其它窗口被删除"_qs});
    QCOMPARE(q->recordCount(), before - 1);
  }

  void masterDetailDelete() {
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID) VALUES('A1'),('A2')"_qs);
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID) VALUES('A1','C1'),('A1','C2'),('A2','C3')"_qs);
    auto q = volumes({});
    q->setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    q->DetailTable = u"ZR_ARCHIVE_DETAIL_TABLE"_qs;
    q->KeyValue = u"ARCHIVE_RECORD_ID"_qs;
    q->OpenData();
    m_prompts->get().queueAnswer(zr::ui::Answer::No);
    QVERIFY(!q->DeleteRecord());
    QCOMPARE(said(), QStringList{u"请确认是否删除 ?"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE"_qs), QStringList{u"3"_qs});
    m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
    QVERIFY(q->DeleteRecord());
    QCOMPARE(rows(u"SELECT DETAIL_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE"_qs), QStringList{u"C3"_qs});
    QCOMPARE(rows(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"A2"_qs});
    QCOMPARE(q->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), u"A2"_qs);
    // one delete without the question, the next asks again
    m_prompts->get().clear();
    q->SkipDeleteConfirm = true;
    QVERIFY(q->DeleteRecord());
    QVERIFY(said().isEmpty());
    QVERIFY(!q->SkipDeleteConfirm);
  }

  void failedDetailDeleteKeepsTheRecord() {
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID) VALUES('A1')"_qs);
    auto q = volumes({});
    q->DetailTable = u"NO_SUCH_TABLE"_qs;
    q->KeyValue = u"ARCHIVE_RECORD_ID"_qs;
    q->DetailDError = u"档案明细"_qs;
    q->SkipDeleteConfirm = true;
    q->OpenData();
    QVERIFY(!q->DeleteRecord());
    QCOMPARE(said(), QStringList{u"档案明细删除过程发生错误"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"1"_qs});
    QVERIFY(!q->isEmpty());
  }

  void blankKeyPartIsNull() {
    auto q = std::make_unique<TZRQuery>();
    q->setDatabase(m_db);
    q->setTableName(u"ZR_ARCHIVE_DETAIL_TABLE"_qs);
    q->setUpdateObject(
        {{},
         u"UPDATE ZR_ARCHIVE_DETAIL_TABLE SET DETAIL_ARCHIVE_NAME = :DETAIL_ARCHIVE_NAME WHERE ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID AND DETAIL_ARCHIVE_ID = :OLD_DETAIL_ARCHIVE_ID AND DETAIL_RECORD_ID = :OLD_DETAIL_RECORD_ID"_qs,
         {}});
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID) VALUES('A''1','C1')"_qs);
    q->OpenData();
    QCOMPARE(q->KeyCondition(),
             u"ARCHIVE_RECORD_ID = 'A''1' AND DETAIL_ARCHIVE_ID IS NULL AND DETAIL_RECORD_ID = 'C1'"_qs);
    QVERIFY(q->EditRecord());
    q->fieldByName(u"DETAIL_ARCHIVE_NAME"_qs)->setValue(u"文件"_qs);
    QVERIFY(q->SaveRecord());
    QCOMPARE(rows(u"SELECT DETAIL_ARCHIVE_NAME FROM ZR_ARCHIVE_DETAIL_TABLE"_qs), QStringList{u"文件"_qs});
  }

  void statusRules_data() {
    QTest::addColumn<bool>("forbiddenList");
    QTest::addColumn<QString>("editMessage");
    QTest::addColumn<QString>("deleteMessage");
    QTest::newRow("forbidden list") << true << u"状态为： “已审核 ”  的记录不能编辑"_qs
                                    << u"状态为：  “ 已审核 ”   的记录不能删除"_qs;
    QTest::newRow("allowed list") << false << u"状态为： “ 已审核 ”  的记录不能编辑"_qs
                                  << u"状态为： “ 已审核 ”   的记录不能删除"_qs;
  }
  void statusRules() {
    QFETCH(bool, forbiddenList);
    QFETCH(QString, editMessage);
    QFETCH(QString, deleteMessage);
    m_db->createTable({u"T_STATUS"_qs,
                       {zr::sql::ColumnDef::text(u"ID"_qs, 6), zr::sql::ColumnDef::text(u"STATUS"_qs, 10)},
                       {u"ID"_qs},
                       {}});
    m_db->exec(u"INSERT INTO T_STATUS(ID,STATUS) VALUES('1','已审核'),('2','未审核')"_qs);
    TZRQuery master;
    master.setDatabase(m_db);
    master.setTableName(u"T_STATUS"_qs);
    master.setSql(u"SELECT * FROM T_STATUS ORDER BY ID"_qs);
    master.ActiveStatus = true;
    if (forbiddenList)
      master.setStatusEditEndValue(u"已审核"_qs);
    else
      master.setStatusEditValue(u"未审核"_qs);
    master.OpenData();
    QVERIFY(!master.EditRecord());
    master.SkipDeleteConfirm = true;
    QVERIFY(!master.DeleteRecord());
    QCOMPARE(said(), (QStringList{editMessage, deleteMessage}));
    // a detail of a closed master takes no new rows
    m_prompts->get().clear();
    TZRQuery detail;
    detail.setDatabase(m_db);
    detail.setTableName(u"SYS_ID_TABLE"_qs);
    detail.QyMaster = &master;
    detail.StatusMsg = u"入库单"_qs;
    detail.OpenData();
    QVERIFY(!detail.AddRecord());
    QCOMPARE(said(), QStringList{u"入库单的状态是 “已审核 ” , 不能增加新的记录"_qs});
    master.next();
    QVERIFY(master.EditRecord());
  }

  // Text is kept and compared as its column stores it: without trailing blanks.
  void trailingBlanksSavedAndCompared() {
    auto q = users();
    q->OpenData();
    QVERIFY(q->AddRecord());
    q->fieldByName(u"USE_ID"_qs)->setValue(u"009 "_qs);
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"王五 "_qs);
    QVERIFY(q->SaveRecord()); // the re-read after the insert finds the row
    QVERIFY(said().isEmpty());
    QCOMPARE(q->fieldByName(u"USE_NAME"_qs)->asString(), u"王五"_qs);
    QCOMPARE(rows(u"SELECT USE_ID, USE_NAME FROM SYS_USER_TABLE WHERE USE_ID = '009'"_qs),
             QStringList{u"009|王五"_qs});
    // a second "王五  " is the same name
    QVERIFY(q->AddRecord());
    q->fieldByName(u"USE_ID"_qs)->setValue(u"010"_qs);
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"王五  "_qs);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), QStringList{u"用户名称重复"_qs});
    QVERIFY(q->CancelRecord());
    // and the saved record can be edited and saved again
    QVERIFY(q->locate({u"USE_ID"_qs}, {u"009"_qs}));
    QVERIFY(q->EditRecord());
    q->fieldByName(u"CREATE_DATE"_qs)->setValue(u"2024-03-05"_qs);
    QVERIFY(q->SaveRecord());
    QCOMPARE(said().size(), 1);
  }

  // Through the update object: a change that touches no row shows the row-changed message, a
  // failed change leaves nothing pending and the record as the user had it; Cancel then leaves
  // no unsaved row behind.
  void applyThroughCacheFailures() {
    auto q = plainUsers();
    q->ApplyThroughCache = true;
    q->OpenData();
    QCOMPARE(q->recordCount(), 1);
    QVERIFY(q->AddRecord());
    q->fieldByName(u"USE_ID"_qs)->setValue(u"001"_qs); // exists: key violation on apply
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), QStringList{u"数据库主键重复"_qs});
    QCOMPARE(q->state(), zr::data::State::Insert);
    QCOMPARE(q->pendingUpdates(), 0);
    QCOMPARE(q->fieldByName(u"USE_ID"_qs)->asString(), u"001"_qs);
    QVERIFY(q->CancelRecord());
    QCOMPARE(q->recordCount(), 1);
    // a later save does not replay the failed insert
    QVERIFY(q->AddRecord());
    q->fieldByName(u"USE_ID"_qs)->setValue(u"002"_qs);
    QVERIFY(q->SaveRecord());
    QCOMPARE(rows(u"SELECT USE_ID FROM SYS_USER_TABLE ORDER BY USE_ID"_qs),
             (QStringList{u"001"_qs, u"002"_qs}));
    // the row was deleted elsewhere: the modify finds nothing
    m_prompts->get().clear();
    m_db->exec(u"DELETE FROM SYS_USER_TABLE WHERE USE_ID = '002'"_qs);
    QVERIFY(q->EditRecord());
    q->fieldByName(u"NOTE"_qs)->setValue(u"n"_qs);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), QStringList{u"数据已被其它用户修改,请重新查找刷新该记录,查看其它用户修改后的数据"_qs});
    QCOMPARE(q->state(), zr::data::State::Edit);
    QVERIFY(q->CancelRecord());
    QCOMPARE(q->pendingUpdates(), 0);
    // so does the delete, and the row stays in view
    m_prompts->get().clear();
    q->SkipDeleteConfirm = true;
    QVERIFY(!q->DeleteRecord());
    QCOMPARE(said().size(), 1);
    QCOMPARE(q->fieldByName(u"USE_ID"_qs)->asString(), u"002"_qs);
    QCOMPARE(q->recordCount(), 2);
  }

  // A table whose key the catalogue knows needs no statements from the window.
  void statementsFromTheTableKey() {
    auto q = plainUsers();
    q->ApplyThroughCache = true;
    q->OpenData();
    QVERIFY(q->AddRecord());
    q->fieldByName(u"USE_ID"_qs)->setValue(u"002"_qs);
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"李四"_qs);
    QVERIFY(q->SaveRecord());
    QVERIFY(q->EditRecord());
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"李四光"_qs);
    QVERIFY(q->SaveRecord());
    QCOMPARE(rows(u"SELECT USE_ID, USE_NAME FROM SYS_USER_TABLE ORDER BY USE_ID"_qs),
             (QStringList{u"001|张三"_qs, u"002|李四光"_qs}));
    QCOMPARE(q->KeyCondition(), u"USE_ID = '002'"_qs);
    q->SkipDeleteConfirm = true;
    QVERIFY(q->DeleteRecord());
    QCOMPARE(rows(u"SELECT USE_ID FROM SYS_USER_TABLE"_qs), QStringList{u"001"_qs});
    QVERIFY(said().isEmpty());
  }

  // UpDateTable puts the table into the statements that are applied, not only into the key.
  void upDateTableRewritesTheStatements() {
    auto q = users();
    q->setUpdateObject({u"INSERT INTO OTHER_TABLE (USE_ID, USE_NAME) VALUES (:USE_ID, :USE_NAME)"_qs,
                        u"UPDATE OTHER_TABLE SET USE_NAME = :USE_NAME WHERE USE_ID = :OLD_USE_ID"_qs,
                        u"DELETE FROM OTHER_TABLE WHERE USE_ID = :OLD_USE_ID"_qs});
    q->UpDateTable = true;
    q->ApplyThroughCache = true;
    q->SetDuplicateChecks({});
    q->OpenData();
    QVERIFY(q->EditRecord());
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"张三丰"_qs);
    QVERIFY(q->SaveRecord());
    QCOMPARE(rows(u"SELECT USE_NAME FROM SYS_USER_TABLE"_qs), QStringList{u"张三丰"_qs});
    QVERIFY(said().isEmpty());
  }

  // A key part that is not selected would widen the write to every row sharing the other parts.
  void missingKeyPartRefused() {
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('002','张三')"_qs);
    TZRQuery q;
    q.setDatabase(m_db);
    q.setTableName(u"SYS_USER_TABLE"_qs);
    q.setSql(u"SELECT USE_NAME, NOTE FROM SYS_USER_TABLE"_qs);
    q.setUpdateObject(
        {{},
         u"UPDATE SYS_USER_TABLE SET NOTE = :NOTE WHERE USE_NAME = :OLD_USE_NAME AND USE_ID = :OLD_USE_ID"_qs,
         {}});
    q.OpenData();
    QVERIFY(q.EditRecord());
    q.fieldByName(u"NOTE"_qs)->setValue(u"n"_qs);
    QVERIFY(!q.SaveRecord());
    QCOMPARE(said(), QStringList{u"数据保存过程发生错误"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_USER_TABLE WHERE NOTE = 'n'"_qs), QStringList{u"0"_qs});
    QVERIFY(q.CancelRecord());
    q.SkipDeleteConfirm = true;
    QVERIFY(!q.DeleteRecord());
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_USER_TABLE"_qs), QStringList{u"2"_qs});
  }

  // A check item with a fixed value does not make the check due: only the record's values do.
  void fixedValueCheckRunsOnlyWhenDue() {
    auto q = users();
    // a check that cannot run: running it at all shows the failure message
    TCheckData c = TCheckData::unique(u"SYS_USER_TABLE"_qs, u"USE_ID"_qs, u"普通用户编号重复"_qs);
    c.Items[1] = TCheckFieldsData::fixed(u"SYS_USER"_qs, u"否"_qs);
    c.ExtraCondition = u" AND NO_SUCH_COLUMN = 1"_qs;
    q->SetDuplicateChecks({c});
    q->OpenData();
    QVERIFY(q->EditRecord());
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"张三丰"_qs);
    QVERIFY(q->SaveRecord()); // the number did not change: the check is not due
    QVERIFY(said().isEmpty());
    QVERIFY(q->EditRecord());
    q->fieldByName(u"USE_ID"_qs)->setValue(u"003"_qs);
    QVERIFY(!q->SaveRecord());
    QCOMPARE(said(), QStringList{u"数据库操作过程发生错误"_qs});
  }

  // Delete with details is all or nothing on every path, and a deferred delete deletes the
  // details only when the window writes its changes.
  void deleteWithDetailsAllOrNothing_data() {
    QTest::addColumn<bool>("defer");
    QTest::newRow("apply through the cache") << false;
    QTest::newRow("deferred write") << true;
  }
  void deleteWithDetailsAllOrNothing() {
    QFETCH(bool, defer);
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID) VALUES('A1')"_qs);
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID) VALUES('A1','C1'),('A1','C2')"_qs);
    auto q = volumes({});
    q->setUpdateObject(
        {{}, {}, u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE NO_SUCH_COLUMN = :OLD_ARCHIVE_RECORD_ID"_qs});
    q->DetailTable = u"ZR_ARCHIVE_DETAIL_TABLE"_qs;
    q->KeyValue = u"ARCHIVE_RECORD_ID"_qs;
    q->SkipDeleteConfirm = true;
    q->ApplyThroughCache = !defer;
    q->DeferWrite = defer;
    q->OpenData();
    const bool deleted = q->DeleteRecord();
    QCOMPARE(deleted, defer); // the deferred delete waits for the window
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE"_qs), QStringList{u"2"_qs});
    if (defer)
      QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError, q->applyUpdates());
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE"_qs), QStringList{u"2"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"1"_qs});
    // with a statement that works, both go together
    q->cancelUpdates();
    q->setUpdateObject(
        {{}, {}, u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"_qs});
    q->SkipDeleteConfirm = true;
    q->DeferWrite = defer;
    QVERIFY(q->DeleteRecord());
    if (defer)
      q->applyUpdates();
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE"_qs), QStringList{u"0"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"0"_qs});
  }

  // "1,234" in a number column is the number 1234.
  void groupedNumberTakenAsTheNumber() {
    auto q = volumes({});
    q->SetColumnList({column(u"NUMBER_FIELD1"_qs).caption(u"数量"_qs).kind(u"N"_qs)});
    q->OpenData();
    QVERIFY(q->AddRecord());
    q->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->setValue(u"A1"_qs);
    q->fieldByName(u"NUMBER_FIELD1"_qs)->setValue(u"1,234.5"_qs);
    QVERIFY(q->SaveRecord());
    QVERIFY(said().isEmpty());
    QCOMPARE(rows(u"SELECT NUMBER_FIELD1 FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"1234.5"_qs});
  }

  // No message is shown while a write holds the database: the user may take minutes to answer.
  void messagesAfterTheRollback() {
    auto watch = std::make_unique<TransactionWatch>(m_db);
    TransactionWatch *w = watch.get();
    auto previous = zr::ui::setPrompter(std::move(watch));
    {
      auto q = users();
      q->OpenData();
      QVERIFY(q->EditRecord());
      m_db->exec(u"DELETE FROM SYS_USER_TABLE"_qs);
      q->fieldByName(u"USE_NAME"_qs)->setValue(u"王五"_qs);
      QVERIFY(!q->SaveRecord());
      QVERIFY(q->CancelRecord());
    }
    {
      m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID) VALUES('A1')"_qs);
      auto q = volumes({});
      q->DetailTable = u"NO_SUCH_TABLE"_qs;
      q->KeyValue = u"ARCHIVE_RECORD_ID"_qs;
      q->DetailDError = u"档案明细"_qs;
      q->SkipDeleteConfirm = true;
      q->OpenData();
      QVERIFY(!q->DeleteRecord());
    }
    const QStringList texts = w->texts;
    const bool held = w->heldWhileShown;
    zr::ui::setPrompter(std::move(previous));
    QCOMPARE(texts,
             (QStringList{u"该记录已被其它用户删除或在其它窗口被删除"_qs, u"档案明细删除过程发生错误"_qs}));
    QVERIFY(!held);
  }

  // Moving off a record being edited saves it with its checks, or stays on it.
  void movingWhileEditingSaves() {
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('002','李四')"_qs);
    auto q = users();
    q->OpenData();
    QVERIFY(q->EditRecord());
    q->fieldByName(u"USE_NAME"_qs)->setValue(QVariant());
    q->next();
    QVERIFY(!q->locate({u"USE_ID"_qs}, {u"002"_qs})); // a jump is a move too
    QCOMPARE(said(), (QStringList{u"用户姓名必须有一个值"_qs, u"用户姓名必须有一个值"_qs}));
    QVERIFY(q->isEditing());
    QCOMPARE(q->recNo(), 0);
    QCOMPARE(q->pendingUpdates(), 0);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_NAME IS NULL"_qs), QStringList{u"0"_qs});
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"张三丰"_qs);
    q->next();
    QVERIFY(!q->isEditing());
    QCOMPARE(q->fieldByName(u"USE_ID"_qs)->asString(), u"002"_qs);
    QCOMPARE(rows(u"SELECT USE_NAME FROM SYS_USER_TABLE WHERE USE_ID = '001'"_qs), QStringList{u"张三丰"_qs});
  }

  // After an update error reopened the record, NotEdit ends with that edit: the next edit is
  // stamped again.
  void notEditEndsWithTheReopenedEdit() {
    auto q = users();
    q->DeferWrite = true;
    q->OpenData();
    QVERIFY(q->EditRecord());
    q->fieldByName(u"USE_NAME"_qs)->setValue(u"张三丰"_qs);
    QVERIFY(q->SaveRecord());
    m_db->exec(u"DELETE FROM SYS_USER_TABLE"_qs);
    QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError, q->applyUpdates()); // the window writes its changes
    QVERIFY(q->isEditing() && q->NotEdit);
    QVERIFY(q->CancelRecord());
    QVERIFY(!q->NotEdit);
    q->SetEditStamps({TEditData::value(u"EDIT_NAME"_qs, u"复核员"_qs)});
    QVERIFY(q->EditRecord());
    QCOMPARE(q->fieldByName(u"EDIT_NAME"_qs)->asString(), u"复核员"_qs);
  }

  // The current user and the working date are read when a record is added or edited.
  void liveValuesResolvedWhenUsed() {
    const QString user = zr::db::CurrentUserName, date = zr::db::WorkingDate;
    zr::db::CurrentUserName = u"甲"_qs;
    zr::db::WorkingDate = u"2026-01-01"_qs;
    auto q = users();
    q->SetInsertDefaults({TInsertData::currentUser(u"CREATE_NAME"_qs, u"建档人员"_qs),
                          TInsertData::workingDate(u"CREATE_DATE"_qs, u"建档日期"_qs)});
    q->SetEditStamps({TEditData::currentUser(u"EDIT_NAME"_qs), TEditData::workingDate(u"EDIT_DATE"_qs)});
    q->OpenData();
    zr::db::CurrentUserName = u"乙"_qs;
    zr::db::WorkingDate = u"2026-02-02"_qs;
    QVERIFY(q->AddRecord());
    const QString created =
        q->fieldByName(u"CREATE_NAME"_qs)->asString() + u'|' + q->fieldByName(u"CREATE_DATE"_qs)->asString();
    QVERIFY(q->CancelRecord());
    zr::db::CurrentUserName = u"丙"_qs;
    QVERIFY(q->EditRecord());
    const QString edited =
        q->fieldByName(u"EDIT_NAME"_qs)->asString() + u'|' + q->fieldByName(u"EDIT_DATE"_qs)->asString();
    zr::db::CurrentUserName = user;
    zr::db::WorkingDate = date;
    QCOMPARE(created, u"乙|2026-02-02"_qs);
    QCOMPARE(edited, u"丙|2026-02-02"_qs);
  }

  void buttonsByStateAndRights() {
    QWidget window;
    auto *add = new QPushButton(&window), *edit = new QPushButton(&window), *del = new QPushButton(&window),
         *save = new QPushButton(&window), *cancel = new QPushButton(&window),
         *print = new QPushButton(&window);
    auto *editor = new QLineEdit(&window);
    editor->setProperty("DataField", u"USE_NAME"_qs);
    auto q = users();
    TZRDataSource ds;
    ds.Window = &window;
    ds.setDataSet(q.get());
    ds.Button_Add = add;
    ds.Button_Edit = edit;
    ds.Button_Delete = del;
    ds.Button_Save = save;
    ds.Button_Cancel = cancel;
    ds.Button_Print = print;
    ds.Attach();
    q->ZRDS = &ds;
    q->Window = &window;
    q->OpenData();
    ds.switchControls();
    QVERIFY(add->isEnabled() && edit->isEnabled() && !save->isEnabled() && editor->isReadOnly());
    q->EditRecord();
    QVERIFY(!add->isEnabled() && save->isEnabled() && cancel->isEnabled() && !editor->isReadOnly());
    QCOMPARE(editor->palette().color(QPalette::Base), fromTColor(ds.EditColor));
    q->CancelRecord();
    QVERIFY(add->isEnabled() && !save->isEnabled() && editor->isReadOnly());
    // without the add right, add, edit and delete stay off in every state
    ds.RightAdd = ds.RightEdit = ds.RightDelete = false;
    for (int round = 0; round < 2; ++round) {
      ds.switchControls();
      QVERIFY(!add->isEnabled() && !edit->isEnabled() && !del->isEnabled());
      QVERIFY(print->isEnabled() == !q->isEditing());
      q->EditRecord();
    }
  }
};

// A second program saving new volumes, as another workstation would: `--save-volumes DIR N`.
// Exits with the number of saves that failed.
static int saveVolumes(const QString &dir, int n) {
  zr::sql::Database db;
  db.open(dir);
  zr::ui::ScriptedPrompterGuard prompts;
  TZRQuery q;
  q.setDatabase(&db);
  q.setTableName(u"ZR_ARCHIVE_MASTER_TABLE"_qs);
  q.SetInsertDefaults({TInsertData::counter(u"ARCHIVE_ID"_qs, u"档案编号"_qs, u"A"_qs, 6),
                       TInsertData::timeKey(u"ARCHIVE_RECORD_ID"_qs, u"A"_qs)});
  q.OpenData();
  int failed = 0;
  for (int i = 0; i < n; ++i) {
    if (!q.AddRecord()) {
      ++failed;
      continue;
    }
    q.fieldByName(u"ARCHIVE_NAME"_qs)->setValue(QString::number(i));
    if (!q.SaveRecord()) {
      ++failed;
      q.CancelRecord();
    }
  }
  for (const QString &t : prompts.get().texts())
    if (!t.contains(u"已被其它用户使用"))
      qWarning("%s", qPrintable(t));
  return failed;
}

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc == 4 && qstrcmp(argv[1], "--save-volumes") == 0)
    return saveVolumes(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
  TestZRQuery t;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&t, argc, argv);
}
#include "tst_zrquery.moc"
