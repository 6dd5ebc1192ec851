#include "db/sessions.h"
#include "platform/sql/database.h"
#include "tests/support/otherprogram.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>

using namespace zr::db;
using zr::test::column;

namespace {

QStringList described(const QList<SessionInfo> &list) {
  QStringList out;
  for (const SessionInfo &s : list)
    out << s.userId + u'|' + s.userName + u'|' + s.workstation;
  return out;
}

const QDateTime kMorning(QDate(2026, 12, 13), QTime(9, 12, 30));

} // namespace

class TestSessions : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  std::unique_ptr<zr::sql::Database> m_second; // another workstation's connection

  zr::sql::Database &db() { return m_env->db(); }
  zr::sql::Database &second() {
    if (!m_second) {
      m_second = std::make_unique<zr::sql::Database>();
      m_second->open(m_env->dataDir());
    }
    return *m_second;
  }
  int rowCount() { return column(db(), u"SELECT COUNT(*) FROM SYS_SESSION_TABLE"_qs).value(0).toInt(); }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_env->installAndOpen();
  }
  void cleanup() {
    m_second.reset();
    m_env.reset();
  }

  void listedWhileOnGoneAfterLogoff() {
    QVERIFY(onlineSessions(db()).isEmpty());
    auto mine = logon(db(), u"1"_qs, u"张三"_qs, u"PC-1"_qs, kMorning);
    auto theirs = logon(second(), u"2"_qs, u"李四"_qs, u"PC-2"_qs, kMorning.addSecs(60));
    const QStringList both{u"1|张三|PC-1"_qs, u"2|李四|PC-2"_qs};
    QCOMPARE(described(onlineSessions(db())), both);
    QCOMPARE(described(onlineSessions(second())), both);
    QCOMPARE(onlineSessions(db()).value(1).describe(), u"李四 (PC-2, 2026-12-13 09:13)"_qs);
    theirs.reset();
    QCOMPARE(described(onlineSessions(db())), QStringList{u"1|张三|PC-1"_qs});
    mine.reset();
    QVERIFY(onlineSessions(db()).isEmpty());
    QCOMPARE(rowCount(), 0);
  }

  // A program that dies keeps no session: its row stays behind until the next look, which
  // judges it by the lock its process no longer holds and sweeps it.
  void killedProgramNotListed() {
    const QString dir = m_env->dataDir();
    zr::test::OtherProgram other(dir, u"王五"_qs);
    QVERIFY(other.on());
    QCOMPARE(described(onlineSessions(db())), QStringList{u"9|王五|PC-9"_qs});
    QVERIFY(!tryExclusive(db()));
    other.kill();
    QList<SessionInfo> now;
    // the server lets a dead connection's locks go once it notices the connection closed
    QTRY_VERIFY_WITH_TIMEOUT((now = onlineSessions(db())).isEmpty(), 10000);
    QCOMPARE(rowCount(), 0);
    QVERIFY(tryExclusive(db()));
  }

  // Exclusive work is refused while anyone else is on, naming them; the caller's own session
  // never counts against it, and it ends holding its shared lock again.
  void exclusiveRefusedWhileOthersOn() {
    auto theirs = logon(second(), u"2"_qs, u"李四"_qs, u"PC-2"_qs, kMorning);
    {
      ExclusiveUse u = tryExclusive(db()); // no session of its own, as zradmin
      QVERIFY(!u);
      QCOMPARE(described(u.others()), QStringList{u"2|李四|PC-2"_qs});
      QCOMPARE(u.refusal(),
               u"以下用户正在使用系统, 请他们退出后再进行此操作:\n李四 (PC-2, 2026-12-13 09:12)"_qs);
    }
    auto mine = logon(db(), u"1"_qs, u"张三"_qs, u"PC-1"_qs, kMorning.addSecs(3600));
    {
      ExclusiveUse u = tryExclusive(db());
      QVERIFY(!u);
      QCOMPARE(described(u.others()), QStringList{u"2|李四|PC-2"_qs}); // never the caller itself
    }
    theirs.reset();
    {
      ExclusiveUse u = tryExclusive(db());
      QVERIFY(u);
      QVERIFY(u.refusal().isEmpty());
      // nested work of the same program is let through and leaves the outer hold in place
      { QVERIFY(tryExclusive(db())); }
      // nobody logs on meanwhile, and nobody else gets the data
      try {
        logon(second(), u"2"_qs, u"李四"_qs, u"PC-2"_qs);
        QFAIL("logged on during exclusive work");
      } catch (const SessionRefused &r) {
        QVERIFY(r.message.contains(u"请稍后再登录"));
      }
      ExclusiveUse other = tryExclusive(second());
      QVERIFY(!other);
      QCOMPARE(described(other.others()), QStringList{u"1|张三|PC-1"_qs});
    }
    // back to shared: the session is still on, so the other workstation is refused, naming it
    ExclusiveUse u = tryExclusive(second());
    QVERIFY(!u);
    QCOMPARE(described(u.others()), QStringList{u"1|张三|PC-1"_qs});
    QCOMPARE(described(onlineSessions(second())), QStringList{u"1|张三|PC-1"_qs});
    // and another logon is welcome again
    auto again = logon(second(), u"2"_qs, u"李四"_qs, u"PC-2"_qs);
    QCOMPARE(onlineSessions(db()).size(), 2);
  }

  // zradmin's way: exclusive work without a session leaves no row and lets the lock go.
  void exclusiveWithoutSessionLeavesNothing() {
    { QVERIFY(tryExclusive(db())); }
    QCOMPARE(rowCount(), 0);
    auto theirs = logon(second(), u"2"_qs, u"李四"_qs, u"PC-2"_qs);
    QCOMPARE(onlineSessions(db()).size(), 1);
  }

  // The data directory form (a restore or repair, with every connection closed).
  void exclusiveOnClosedDirectory() {
    ZR_SQLITE_ONLY("the lock of a data directory whose database is the embedded file");
    auto theirs = logon(second(), u"2"_qs, u"李四"_qs, u"PC-2"_qs, kMorning);
    auto mine = logon(db(), u"1"_qs, u"张三"_qs, u"PC-1"_qs, kMorning);
    {
      ExclusiveUse u = tryExclusive(m_env->dataDir(), mine.get());
      QVERIFY(!u);
      QCOMPARE(described(u.others()), QStringList{u"2|李四|PC-2"_qs});
    }
    theirs.reset();
    {
      ExclusiveUse u = tryExclusive(m_env->dataDir(), nullptr);
      QVERIFY(!u); // the own session counts as anyone's without being named as the caller's
      QCOMPARE(described(u.others()), QStringList{u"1|张三|PC-1"_qs});
    }
    ExclusiveUse u = tryExclusive(m_env->dataDir(), mine.get());
    QVERIFY(u);
  }

  // A database from before the table: it is made at the first logon, and a look finds nobody.
  void olderDatabaseGetsTheTable() {
    db().exec(u"DROP TABLE SYS_SESSION_TABLE"_qs);
    db().exec(u"DELETE FROM zr_dictionary WHERE table_name = 'SYS_SESSION_TABLE'"_qs);
    db().close();
    db().open(m_env->dataDir());
    QVERIFY(!db().catalog().table(u"SYS_SESSION_TABLE"));
    QVERIFY(onlineSessions(db()).isEmpty());
    QVERIFY(tryExclusive(db()));
    auto mine = logon(db(), u"1"_qs, u"张三"_qs, u"PC-1"_qs);
    QVERIFY(db().catalog().table(u"SYS_SESSION_TABLE"));
    QCOMPARE(onlineSessions(db()).size(), 1);
  }
};

QTEST_GUILESS_MAIN(TestSessions)
#include "tst_sessions.moc"
