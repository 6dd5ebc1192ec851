// Work that needs everyone else off (restore, repair, deleting everything, changing a category's
// fields) is refused while another program is on, naming it, from the windows' rules and from
// zradmin alike; the program's own session never stands in its way.
#include "catalogue/fieldlayout.h"
#include "db/sessions.h"
#include "maintenance/datamaintenance.h"
#include "maintenance/purge.h"
#include "records/cascade.h"
#include "tests/support/otherprogram.h"
#include "tests/support/testenv.h"
#include "tests/support/zradminrun.h"

#include <QtTest/QTest>

using namespace zr::maintenance;
using zr::catalogue::LayoutLevel;
using zr::test::column;

namespace {
const QString kOthersOn = u"以下用户正在使用系统, 请他们退出后再进行此操作:\n"_qs;
}

class TestExclusiveWork : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  std::unique_ptr<zr::sql::Database> m_second;

  zr::sql::Database &db() { return m_env->db(); }
  zr::sql::Database &second() {
    if (!m_second) {
      m_second = std::make_unique<zr::sql::Database>();
      m_second->open(m_env->dataDir());
    }
    return *m_second;
  }
  std::unique_ptr<zr::db::Session> otherOn() {
    return zr::db::logon(second(), u"2"_qs, u"李四"_qs, u"PC-2"_qs,
                         QDateTime(QDate(2026, 12, 13), QTime(9, 12)));
  }
  int volumes() { return column(db(), u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs).value(0).toInt(); }
  int sessionRows() { return column(db(), u"SELECT COUNT(*) FROM SYS_SESSION_TABLE"_qs).value(0).toInt(); }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_env->installAndOpen();
    db().exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('A1','201','00001','卷一')"_qs);
  }
  void cleanup() {
    m_second.reset();
    m_env.reset();
  }

  void purgeAllWaitsForOthers() {
    auto mine = zr::db::logon(db(), u"1"_qs, u"张三"_qs, u"PC-1"_qs);
    auto theirs = otherOn();
    try {
      purgeAll(db());
      QFAIL("deleted everything while another workstation was on");
    } catch (const PurgeRefused &r) {
      QCOMPARE(r.message, kOthersOn + u"李四 (PC-2, 2026-12-13 09:12)");
    }
    QCOMPARE(volumes(), 1);
    theirs.reset();
    QCOMPARE(purgeAll(db()).volumes, 1); // its own session is no obstacle
    QCOMPARE(volumes(), 0);
    // and it is still on afterwards
    QCOMPARE(zr::db::onlineSessions(second()).size(), 1);
  }

  // zradmin logs on to nothing, yet is refused while anyone is on, and leaves no row behind.
  void zradminPurgeAllWaitsForOthers() {
    auto theirs = otherOn();
    const QStringList args{u"purge"_qs, u"all"_qs, u"--data"_qs, m_env->dataDir(), u"--yes"_qs};
    auto r = zr::test::zradmin(args);
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains(u"李四 (PC-2, 2026-12-13 09:12)"), qPrintable(r.err));
    QCOMPARE(volumes(), 1);
    theirs.reset();
    r = zr::test::zradmin(args);
    QCOMPARE(r.rc, 0);
    QCOMPARE(volumes(), 0);
    QCOMPARE(sessionRows(), 0);
  }

  // Another process that is on, then killed: refused while it lives, let through once it is dead.
  void killedProgramNoLongerBlocks() {
    zr::test::OtherProgram other(m_env->dataDir(), u"王五"_qs);
    QVERIFY(other.on());
    auto r = zr::test::zradmin({u"purge"_qs, u"all"_qs, u"--data"_qs, m_env->dataDir(), u"--yes"_qs});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains(u"王五 (PC-9, "), qPrintable(r.err));
    other.kill();
    QTRY_VERIFY_WITH_TIMEOUT(zr::db::onlineSessions(db()).isEmpty(), 10000);
    QCOMPARE(purgeAll(db()).volumes, 1);
  }

  void fieldLayoutWaitsForOthers() {
    zr::catalogue::LoadLayout(db(), LayoutLevel::Volume, u"201"_qs);
    const zr::catalogue::SlotChoice choice{u"卷号"_qs, u"TEXT_FIELD7"_qs, 0, false, false};
    auto mine = zr::db::logon(db(), u"1"_qs, u"张三"_qs, u"PC-1"_qs);
    auto theirs = otherOn();
    auto out = zr::catalogue::SaveSlot(db(), LayoutLevel::Volume, u"201"_qs, 9, {}, choice);
    QCOMPARE(out.message, kOthersOn + u"李四 (PC-2, 2026-12-13 09:12)");
    QVERIFY(!zr::catalogue::SlotRow(db(), LayoutLevel::Volume, u"201"_qs, 9));
    theirs.reset();
    out = zr::catalogue::SaveSlot(db(), LayoutLevel::Volume, u"201"_qs, 9, {}, choice);
    QVERIFY2(out.ok(), qPrintable(out.message));
    QCOMPARE(zr::catalogue::SlotRow(db(), LayoutLevel::Volume, u"201"_qs, 9)->caption, u"卷号"_qs);
  }

  // Restore and repair work on the directory with every connection closed; on a server both are
  // refused while another is on, and the program's own session (its connection still open) does
  // not stand in their way.
  void restoreAndRepairWaitForOthers() {
    const QString dir = m_env->dataDir();
    if (!m_env->server().isEmpty()) {
      auto mine = zr::db::logon(db(), u"1"_qs, u"张三"_qs, u"PC-1"_qs);
      auto theirs = otherOn();
      TZRBackupFile engine;
      // refused before the backup is read, naming the other and not the caller's own session
      QCOMPARE(restoreDataDirectory(m_env->root() + u"/none.zrbak", dir, engine, mine.get()),
               kOthersOn + u"李四 (PC-2, 2026-12-13 09:12)");
      RepairResult r = repairDataDirectory(dir, QDateTime::currentDateTime(), mine.get());
      QVERIFY(!r.ok);
      QCOMPARE(r.message, kOthersOn + u"李四 (PC-2, 2026-12-13 09:12)");
      // zradmin has no session: the program's own one stands in its way too
      auto admin = zr::test::zradmin({u"repair"_qs, u"--data"_qs, dir, u"--copy-to"_qs, m_env->root()});
      QCOMPARE(admin.rc, 1);
      QVERIFY2(admin.err.contains(u"李四 (PC-2, ") && admin.err.contains(u"张三 (PC-1, "),
               qPrintable(admin.err));
      theirs.reset();
      r = repairDataDirectory(dir, QDateTime::currentDateTime(), mine.get());
      QVERIFY2(r.ok, qPrintable(r.message));
      // still logged on, the data still there, and the others may come back
      QVERIFY(db().isOpen());
      QCOMPARE(zr::db::onlineSessions(db()).size(), 1);
      QCOMPARE(volumes(), 1);
      theirs = otherOn();
      QCOMPARE(zr::db::onlineSessions(db()).size(), 2);
      return;
    }
    const QString backup = m_env->root() + u"/b.zrbak";
    {
      TZRBackupFile engine;
      QCOMPARE(backupDataDirectory(db(), backup, engine), QString());
    }
    db().exec(u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE"_qs);
    auto mine = zr::db::logon(db(), u"1"_qs, u"张三"_qs, u"PC-1"_qs);
    auto theirs = otherOn();
    const zr::db::Session *own = zr::db::Session::of(db());
    QCOMPARE(own, mine.get());
    db().close();
    {
      TZRBackupFile engine;
      QCOMPARE(restoreDataDirectory(backup, dir, engine, own), kOthersOn + u"李四 (PC-2, 2026-12-13 09:12)");
      const RepairResult r = repairDataDirectory(dir, QDateTime::currentDateTime(), own);
      QVERIFY(!r.ok);
      QCOMPARE(r.message, kOthersOn + u"李四 (PC-2, 2026-12-13 09:12)");
      auto admin = zr::test::zradmin({u"restore"_qs, u"--data"_qs, dir, backup});
      QCOMPARE(admin.rc, 1);
      QVERIFY2(admin.err.contains(u"李四 (PC-2, ") && admin.err.contains(u"张三 (PC-1, "),
               qPrintable(admin.err));
    }
    theirs.reset();
    m_second.reset();
    {
      // zradmin has no session: the program's own one still stands in its way
      auto admin = zr::test::zradmin({u"restore"_qs, u"--data"_qs, dir, backup});
      QCOMPARE(admin.rc, 1);
      QVERIFY2(admin.err.contains(u"张三 (PC-1, "), qPrintable(admin.err));
      // the program itself goes ahead
      QVERIFY(repairDataDirectory(dir, QDateTime::currentDateTime(), own).ok);
      TZRBackupFile engine;
      QCOMPARE(restoreDataDirectory(backup, dir, engine, own), QString());
    }
    db().open(dir);
    QCOMPARE(volumes(), 1);
    mine.reset();
    QCOMPARE(sessionRows(), 0); // the restored data holds no session: the backup was made before
    auto admin = zr::test::zradmin({u"restore"_qs, u"--data"_qs, dir, backup});
    QCOMPARE(admin.rc, 0);
  }
};

QTEST_GUILESS_MAIN(TestExclusiveWork)
#include "tst_exclusivework.moc"
