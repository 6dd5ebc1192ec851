// Other workstations' commits reach a program as the tables they changed: on the server every
// committed change tells its table, a program never hears of its own, and bulk work tells once
// per unit of work, not once per row. The embedded file has one workstation and tells nothing.
#include "platform/sql/database.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>
#include <libpq-fe.h>

using namespace zr::sql;

#define SERVER_ONLY()                                                                                        \
  do {                                                                                                       \
    if (zr::test::testServer().isEmpty())                                                                    \
      QSKIP("the embedded file has one workstation: no notices");                                            \
  } while (false)

class TestChangeNotices : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  Database *m_db = nullptr;
  QStringList m_heard;
  int m_handler = -1;

  void listen() {
    m_handler = m_db->addChangeHandler([this](const QString &t) { m_heard << t; });
    QVERIFY(m_handler > 0);
  }
  // A write of the other connection to a table nobody else writes: once it is heard, every
  // notice committed before it has been heard too.
  bool heardMarker(Database &other) {
    other.exec(u"INSERT INTO SYS_LOGON_TABLE(USE_ID, LOGON_TIME) VALUES('marker', '2024-05-06 08:00:00')"_qs);
    return QTest::qWaitFor([&] { return m_heard.contains(u"SYS_LOGON_TABLE"_qs); }, 10000);
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    m_heard.clear();
  }
  void cleanup() { m_env.reset(); }

  void fileTellsNothing() {
    ZR_SQLITE_ONLY("a file of one workstation has no one to hear from");
    QCOMPARE(m_db->addChangeHandler([](const QString &) {}), -1);
  }

  void othersCommitsHeardOwnNot() {
    SERVER_ONLY();
    listen();
    Database other;
    other.open(m_env->dataDir());
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID) VALUES('A1', '201')"_qs);
    other.exec(u"UPDATE SYS_USER_TABLE SET USE_NAME = USE_NAME"_qs);
    {
      // a unit of work rolled back tells nothing
      Transaction tx(other);
      other.exec(u"DELETE FROM SYS_PROGRAM_TABLE"_qs);
    }
    QVERIFY(heardMarker(other));
    QVERIFY(m_heard.contains(u"SYS_USER_TABLE"_qs));
    QVERIFY(!m_heard.contains(u"ZR_ARCHIVE_MASTER_TABLE"_qs));
    QVERIFY(!m_heard.contains(u"SYS_PROGRAM_TABLE"_qs));
    // no longer wanted: no longer heard
    m_db->removeChangeHandler(m_handler);
    m_heard.clear();
    other.exec(u"UPDATE SYS_USER_TABLE SET USE_NAME = USE_NAME"_qs);
    QTest::qWait(300);
    QVERIFY(m_heard.isEmpty());
  }

  // An import commits chunks of rows, each row under a savepoint of its own: one notice a chunk.
  void bulkWorkTellsOncePerUnitOfWork() {
    SERVER_ONLY();
    listen();
    Database other;
    other.open(m_env->dataDir());
    {
      Transaction tx(other);
      Query q(
          other,
          u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID) VALUES(:ID, '201')"_qs);
      for (int i = 0; i < 300; ++i) {
        Transaction row(other);
        q.bind(u"ID"_qs, QString(u"B"_qs + QString::number(i)));
        q.exec();
        q.reset();
        row.commit();
      }
      tx.commit();
    }
    QVERIFY(heardMarker(other));
    QCOMPARE(m_heard.count(u"ZR_ARCHIVE_MASTER_TABLE"_qs), 1);
  }

  // A server database made before tables told of their changes, or stamped who changed a row,
  // gets those triggers and the stamp's column when a program opens it.
  void olderDatabaseGetsItsTriggers() {
    SERVER_ONLY();
    PGconn *raw = PQconnectdb(m_env->server().toUtf8().constData());
    QCOMPARE(PQstatus(raw), CONNECTION_OK);
    auto run = [raw](const char *sql) {
      PGresult *r = PQexec(raw, sql);
      const QString v =
          PQresultStatus(r) == PGRES_TUPLES_OK ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
      PQclear(r);
      return v;
    };
    const char *count = "SELECT count(*) FROM pg_trigger WHERE tgname IN ('zr_changed', 'zr_stamp')";
    const char *stampColumns = "SELECT count(*) FROM information_schema.columns WHERE column_name = 'zr_stamp' "
                               "AND table_schema = current_schema()";
    const QString all = run(count);
    const QString stamped = run(stampColumns);
    QVERIFY(all.toInt() > 20);
    run("DROP TRIGGER zr_changed ON \"ZR_ARCHIVE_MASTER_TABLE\"; DROP TRIGGER zr_changed ON "
        "\"SYS_USER_TABLE\"; DROP TRIGGER zr_stamp ON \"ZR_ARCHIVE_MASTER_TABLE\"; "
        "ALTER TABLE \"ZR_ARCHIVE_MASTER_TABLE\" DROP COLUMN zr_stamp");
    QCOMPARE(run(count).toInt(), all.toInt() - 3);
    QCOMPARE(run(stampColumns).toInt(), stamped.toInt() - 1);
    m_db->close();
    m_db->open(m_env->dataDir());
    QCOMPARE(run(count), all);
    QCOMPARE(run(stampColumns), stamped);
    PQfinish(raw);
    listen();
    Database other;
    other.open(m_env->dataDir());
    other.exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID) VALUES('A2', '201')"_qs);
    QVERIFY(heardMarker(other));
    QVERIFY(m_heard.contains(u"ZR_ARCHIVE_MASTER_TABLE"_qs));
  }
};

QTEST_GUILESS_MAIN(TestChangeNotices)
#include "tst_changenotices.moc"
