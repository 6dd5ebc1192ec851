// Backup, restore and repair of a whole data directory, and what a killed restore leaves for the
// next start to put right.
#include "db/installer.h"
#include "db/sessions.h"
#include "db/schema.h"
#include "maintenance/datadirectory.h"
#include "maintenance/datamaintenance.h"
#include "platform/sql/pgbackend.h"
#include "platform/sql/pgschema.h"
#include "platform/sql/servermaintenance.h"
#include "platform/sql/sessionlock.h"
#include "platform/sql/tablemaintenance.h"
#include "tests/support/testenv.h"
#include "tests/support/zradminrun.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStringBuilder>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <sqlite3.h>

#include <atomic>
#include <thread>

using namespace zr::maintenance;
using zr::sql::Database;

namespace {

const QString kDb = QString::fromUtf16(zr::sql::kDatabaseFile);

// A table of our own with a secondary index, so the tests know its pages.
void addNotes(Database &db, int rows) {
  zr::sql::TableDef t;
  t.name = QStringLiteral("T_NOTE");
  t.columns = {zr::sql::ColumnDef::text(QStringLiteral("ID"), 10),
               zr::sql::ColumnDef::text(QStringLiteral("NOTE"), 40)};
  t.key = {QStringLiteral("ID")};
  t.indexes = {{QStringLiteral("NOTE")}};
  db.createTable(t);
  zr::sql::Transaction tx(db);
  for (int i = 1; i <= rows; ++i)
    db.exec(QStringLiteral("INSERT INTO T_NOTE(ID, NOTE) VALUES('%1', 'IDXKEY%2')")
                .arg(i)
                .arg(i, 4, 10, QLatin1Char('0')));
  tx.commit();
}

qint64 count(const QString &dir, const QString &sql) {
  Database db;
  db.open(dir);
  zr::sql::Query q(db, sql);
  return q.next() ? q.value(0).toLongLong() : -1;
}

// What lies beside the data directory, our leftovers included.
QStringList besideData(const QString &root) {
  return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Our own folders and files beside it: none once an operation is over.
QStringList leftovers(const QString &root) {
  return QDir(root).entryList({QStringLiteral(".data.*")},
                              QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QString backupOf(Database &db, const QString &root) {
  const QString file = root + u"/b.bak";
  TZRBackupFile engine;
  const QString why = backupDataDirectory(db, file, engine);
  if (!why.isEmpty())
    qWarning("%s", qPrintable(why));
  return why.isEmpty() ? file : QString();
}

// zradmin restores the backup, waits at the step of the swap, and is killed there (SIGKILL:
// nothing of the tool runs after it).
void restoreKilledAt(const QString &dataDir, const QString &file, const QString &step) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert(QStringLiteral("ZR_TEST_SWAP_PAUSE"), step);
  p.setProcessEnvironment(e);
  p.start(QStringLiteral(ZRADMIN_PATH), {QStringLiteral("restore"), QStringLiteral("--data"), dataDir, file});
  QVERIFY(p.waitForStarted());
  QByteArray said;
  QTRY_VERIFY2_WITH_TIMEOUT((said += p.readAllStandardError()).contains("paused"), said.constData(), 20000);
  p.kill();
  QVERIFY(p.waitForFinished());
}

bool rawExec(const QString &file, const char *sql, bool keepWalAs = false, const QString &walCopy = {}) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
    return false;
  Database::registerFunctions(db);
  const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  if (keepWalAs)
    QFile::copy(file + u"-wal", walCopy);
  sqlite3_close(db);
  return ok;
}

// Changes one key in the index of T_NOTE (a few short keys fit in its root page): the table stays
// sound, the index no longer matches it, and only the full check notices.
bool damageIndexKey(const QString &file, const QByteArray &key) {
  qint64 root = 0, pageSize = 0;
  {
    sqlite3 *raw = nullptr;
    sqlite3_open(file.toUtf8().constData(), &raw);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(
        raw,
        "SELECT rootpage FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'T_NOTE' AND sql IS NOT NULL",
        -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW)
      root = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_prepare_v2(raw, "PRAGMA page_size", -1, &st, nullptr);
    sqlite3_step(st);
    pageSize = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(raw);
  }
  QFile f(file);
  if (root <= 0 || !f.open(QIODevice::ReadWrite) || !f.seek((root - 1) * pageSize))
    return false;
  QByteArray page = f.read(pageSize);
  const qsizetype at = page.indexOf(key);
  if (at <= 0)
    return false;
  page[at + key.size() - 4] = '9'; // IDXKEY0005 becomes IDXKEY9005
  return f.seek((root - 1) * pageSize) && f.write(page) == pageSize;
}

// Text of the server's own dialect on the test's connection (a superuser of the test cluster);
// several statements may go in one text. The first column of the last statement's rows.
QStringList onServer(Database &db, const QByteArray &sql) {
  QStringList out;
  const auto rows = zr::sql::serverRows(db.backend(), sql);
  for (const QByteArrayList &row : *rows)
    out << QString::fromUtf8(row.value(0));
  return out;
}

// The rows of T_NOTE a lookup of one note finds through the index alone.
int foundThroughIndex(Database &db, const QByteArray &note) {
  const QStringList n =
      onServer(db, "BEGIN; SET LOCAL enable_seqscan = off; SET LOCAL enable_bitmapscan = off; "
                   "SELECT count(*) FROM \"T_NOTE\" WHERE \"NOTE\" = '" +
                       note + "'");
  onServer(db, "ROLLBACK");
  return n.value(0).toInt();
}

// An index the server no longer keeps while rows are written (as a crash in the middle of its
// build leaves one), then taken for whole again: the rows written meanwhile are not in it.
void rowsMissingFromIndex(Database &db, const QByteArray &index) {
  onServer(db, "UPDATE pg_index SET indisready = false WHERE indexrelid = '\"" + index + "\"'::regclass");
  onServer(db,
           "INSERT INTO \"T_NOTE\"(\"ID\", \"NOTE\") SELECT g::text, 'IDXKEY' || lpad(g::text, 4, '0') FROM "
           "generate_series(21, 25) AS g");
  onServer(db, "UPDATE pg_index SET indisready = true WHERE indexrelid = '\"" + index + "\"'::regclass");
}

} // namespace

class TstDataMaintenance : public QObject {
  Q_OBJECT
private slots:
  void backupHoldsSnapshotNotJournals();
  void restoreIgnoresStaleWal();
  void restoreRefusesBadBackup_data();
  void restoreRefusesBadBackup();
  void restoreChecksTheFileItPlaces_data();
  void restoreChecksTheFileItPlaces();
  void killDuringSwap_data();
  void killDuringSwap();
  void recoverStates_data();
  void recoverStates();
  void repairRebuildsDamagedIndex();
  void indexesAgainstTables_data();
  void indexesAgainstTables();
  void repairLeavesSoundDatabase();
  void columnsDifferingFromDictionary();
  void safetyCopyPlace_data();
  void safetyCopyPlace();
  void safetyCopyIsSnapshot();
  void fileNames();
  void freeNamesInTheSameMinute_data();
  void freeNamesInTheSameMinute();
  void packAllSkipsBackTable();
  void serverDirectoryRepairedInPlace();
  void movingBetweenBackEnds();
  void backupWhileAnotherWrites();
  void serverRepair_data();
  void serverRepair();
  void serverIndexesReadInOrder();
};

void TstDataMaintenance::backupHoldsSnapshotNotJournals() {
  ZR_SQLITE_ONLY("the backup packs the database file and not its write-ahead log");
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 3);
  QFile tpl(env.dataDir() + u"/200700000007");
  QVERIFY(tpl.open(QIODevice::WriteOnly));
  tpl.write("template");
  tpl.close();
  QVERIFY(QFileInfo::exists(env.dataDir() + u'/' + kDb + u"-wal")); // rows still in the journal
  const QString file = backupOf(db, env.root());
  QVERIFY(!file.isEmpty());
  QStringList names;
  TZRBackupFile engine;
  QVERIFY(engine.examine(file, [&](const BackupEntryInfo &e) { names << QFileInfo(e.name).fileName(); }));
  names.sort();
  QCOMPARE(names, QStringList({QStringLiteral("200700000007"), kDb}));
  // The snapshot holds the rows the journal held, and no leftovers stay beside the directory.
  QVERIFY(!QFileInfo::exists(snapshotPath(env.dataDir())));
  const QString out = env.root() + u"/out";
  QVERIFY(engine.restore(file, out));
  QCOMPARE(count(out, QStringLiteral("SELECT count(*) FROM T_NOTE")), 3);
}

void TstDataMaintenance::restoreIgnoresStaleWal() {
  ZR_SQLITE_ONLY("a stale write-ahead log of the file");
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 3);
  const QString file = backupOf(db, env.root());
  db.exec(QStringLiteral("INSERT INTO T_NOTE(ID, NOTE) VALUES('4', 'after')"));
  db.close();
  // A killed session's journal: it holds a table the backup never had.
  const QString live = env.dataDir() + u'/' + kDb;
  const QString stash = env.root() + u"/stale-wal";
  QVERIFY(rawExec(live, "PRAGMA wal_autocheckpoint = 0; CREATE TABLE KILLED(x); INSERT INTO KILLED VALUES(1)",
                  true, stash));
  QVERIFY(QFile::copy(stash, live + u"-wal"));

  TZRBackupFile engine;
  QCOMPARE(restoreDataDirectory(file, env.dataDir(), engine), QString());
  QCOMPARE(count(env.dataDir(), QStringLiteral("SELECT count(*) FROM T_NOTE")), 3);
  Database check;
  check.open(env.dataDir());
  QVERIFY(!check.tables().contains(QStringLiteral("KILLED"), Qt::CaseInsensitive));
  check.close();
  QCOMPARE(leftovers(env.root()), QStringList());
}

void TstDataMaintenance::restoreRefusesBadBackup_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("message");
  QTest::newRow("truncated") << QStringLiteral("truncated") << QStringLiteral("不能读备份的文件");
  QTest::newRow("no database") << QStringLiteral("nodb") << QStringLiteral("没有数据库文件");
  QTest::newRow("not a database") << QStringLiteral("garbage") << QStringLiteral("数据库文件检查错误");
  QTest::newRow("missing file") << QStringLiteral("missing") << QStringLiteral("备份文件不存在");
}

void TstDataMaintenance::restoreRefusesBadBackup() {
  ZR_SQLITE_ONLY("restores a backup of the database file over it");
  QFETCH(QString, kind);
  QFETCH(QString, message);
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 4);
  QString file = backupOf(db, env.root());
  db.close();
  if (kind == u"truncated") {
    QFile f(file);
    QVERIFY(f.resize(f.size() / 2));
  } else if (kind == u"nodb" || kind == u"garbage") {
    const QString src = env.root() + u"/src";
    QDir().mkpath(src);
    QFile t(src + (kind == u"nodb" ? QStringLiteral("/200700000007") : QString(u"/" + kDb)));
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write(QByteArray(8192, 'x'));
    t.close();
    QFile::remove(file);
    TZRBackupFile b;
    QVERIFY(b.backup(src + u'/', file, true));
    QDir(src).removeRecursively();
  } else {
    file = env.root() + u"/none.bak";
  }
  const QStringList before = besideData(env.root());
  const QStringList filesBefore = QDir(env.dataDir()).entryList(QDir::Files);
  TZRBackupFile engine;
  const QString why = restoreDataDirectory(file, env.dataDir(), engine);
  QVERIFY2(why.contains(message), qPrintable(why));
  QCOMPARE(besideData(env.root()), before);
  QCOMPARE(QDir(env.dataDir()).entryList(QDir::Files), filesBefore);
  QCOMPARE(count(env.dataDir(), QStringLiteral("SELECT count(*) FROM T_NOTE")), 4);
}

void TstDataMaintenance::restoreChecksTheFileItPlaces_data() {
  QTest::addColumn<QStringList>("databases"); // the backup's database files, one name, in this order
  QTest::addColumn<bool>("cut");              // the backup ends before its trailer
  QTest::addColumn<QString>("message");       // empty: restored
  const QString failsCheck = QStringLiteral("数据库文件检查错误");
  QTest::newRow("damaged index") << QStringList{QStringLiteral("damaged")} << false << failsCheck;
  QTest::newRow("damaged, then a sound one")
      << QStringList{QStringLiteral("damaged"), QStringLiteral("sound")} << false << QString();
  QTest::newRow("sound, then a damaged one")
      << QStringList{QStringLiteral("sound"), QStringLiteral("damaged")} << false << failsCheck;
  QTest::newRow("kept in WAL mode") << QStringList{QStringLiteral("wal")} << false << QString();
  QTest::newRow("sound, the backup cut short after it")
      << QStringList{QStringLiteral("sound")} << true << QStringLiteral("不能读备份的文件");
}

// The restored database is checked while the engine still finishes the backup, on the file
// under a name of its own: the verdict must be the one on the file put in place, a refused
// restore changes nothing, and nothing of the check stays behind.
void TstDataMaintenance::restoreChecksTheFileItPlaces() {
  ZR_SQLITE_ONLY("checks the database file a restore puts in place");
  QFETCH(QStringList, databases);
  QFETCH(bool, cut);
  QFETCH(QString, message);
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 3);
  const QString sound = env.root() + u"/sound.db", damaged = env.root() + u"/damaged.db",
                wal = env.root() + u"/wal.db";
  QCOMPARE(zr::sql::snapshotDatabase(db, sound, true), QString());
  QVERIFY(QFile::copy(sound, damaged));
  QVERIFY(damageIndexKey(damaged, "IDXKEY0002"));
  QVERIFY(QFile::copy(sound, wal));
  QVERIFY(rawExec(wal, "PRAGMA journal_mode = WAL"));
  db.exec(QStringLiteral("INSERT INTO T_NOTE(ID, NOTE) VALUES('4', 'a')"));
  db.exec(QStringLiteral("INSERT INTO T_NOTE(ID, NOTE) VALUES('5', 'b')"));
  db.close();

  // Entries in the order of their folders, then the template beside them.
  const QString src = env.root() + u"/src";
  for (int i = 0; i < databases.size(); ++i) {
    QVERIFY(QDir().mkpath(src + u'/' + QString::number(i + 1)));
    QVERIFY(QFile::copy(env.root() + u'/' + databases[i] + u".db",
                        src + u'/' + QString::number(i + 1) + u'/' + kDb));
  }
  QFile tpl(src + u"/200700000007");
  QVERIFY(tpl.open(QIODevice::WriteOnly));
  tpl.write(QByteArray(4096, 't'));
  tpl.close();
  const QString file = env.root() + u"/b.bak";
  TZRBackupFile writer;
  QVERIFY(writer.backup(src + u"/* /s", file, false));
  if (cut) {
    QFile f(file);
    QVERIFY(f.resize(f.size() - 4)); // the trailer: the database entry is complete, the backup is not
  }

  const QStringList before = besideData(env.root());
  const QStringList filesBefore = QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden);
  TZRBackupFile engine;
  int told = 0; // the caller's own handler still hears of every file, and has it back afterwards
  engine.onFileRestored = [&](QString &, QFileDevice &) { ++told; };
  const QString why = restoreDataDirectory(file, env.dataDir(), engine);
  QCOMPARE(told, databases.size() + (cut ? 0 : 1));
  QString name;
  QFile none;
  engine.onFileRestored(name, none);
  QCOMPARE(told, databases.size() + (cut ? 1 : 2));
  if (message.isEmpty()) {
    QCOMPARE(why, QString());
    QCOMPARE(count(env.dataDir(), QStringLiteral("SELECT count(*) FROM T_NOTE")), 3);
    QCOMPARE(QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({QStringLiteral("200700000007"), kDb}));
  } else {
    QVERIFY2(why.contains(message), qPrintable(why));
    QCOMPARE(besideData(env.root()), before);
    // the programs' lock file is the one file a refused restore may leave: the live directory's own
    QStringList filesAfter = QDir(env.dataDir()).entryList(QDir::Files | QDir::Hidden);
    filesAfter.removeAll(QString::fromUtf16(zr::sql::kSessionLockFile));
    QCOMPARE(filesAfter, filesBefore);
    QCOMPARE(count(env.dataDir(), QStringLiteral("SELECT count(*) FROM T_NOTE")), 5);
  }
  QCOMPARE(leftovers(env.root()), QStringList());
}

void TstDataMaintenance::killDuringSwap_data() {
  QTest::addColumn<bool>("onServer");
  QTest::addColumn<QString>("step");
  QTest::addColumn<int>("rows"); // what the next start finds: 5 the old data, 3 the restored
  QTest::newRow("journal written") << false << QStringLiteral("journal") << 5;
  QTest::newRow("directories swapped") << false << QStringLiteral("swapped") << 3;
  // onto a server the live tables stay as they were until the one transaction that swaps them
  QTest::newRow("server: rows loaded beside the live tables") << true << QStringLiteral("server loaded") << 5;
  QTest::newRow("server: tables swapped, directories not yet") << true << QStringLiteral("journal") << 3;
}

// A restore killed part way: the next start finds the old data or the restored, whole, and nothing
// of the restore is left beside the directory, nor (on a server) after the next logon.
void TstDataMaintenance::killDuringSwap() {
  QFETCH(bool, onServer);
  QFETCH(QString, step);
  QFETCH(int, rows);
  zr::test::TestEnv env;
  if (onServer != !env.server().isEmpty())
    QSKIP(onServer ? "a restore onto a server" : "a restore of the database file");
  Database &db = env.installAndOpen();
  addNotes(db, 3);
  const QString file = backupOf(db, env.root());
  db.exec(QStringLiteral("INSERT INTO T_NOTE(ID, NOTE) VALUES('4', 'a')"));
  db.exec(QStringLiteral("INSERT INTO T_NOTE(ID, NOTE) VALUES('5', 'b')"));
  db.close();

  restoreKilledAt(env.dataDir(), file, step);
  if (QTest::currentTestFailed())
    return;

  // The next start: zradmin opens the directory and puts it right first.
  QProcess next;
  next.start(QStringLiteral(ZRADMIN_PATH), {QStringLiteral("sql"), QStringLiteral("--data"), env.dataDir(),
                                            QStringLiteral("SELECT count(*) AS N FROM T_NOTE")});
  QVERIFY(next.waitForFinished(20000));
  QCOMPARE(QString::fromUtf8(next.readAllStandardOutput()).split(u'\n').value(1), QString::number(rows));
  QCOMPARE(leftovers(env.root()), QStringList());
  QVERIFY(QFileInfo(env.dataDir()).isDir());
  if (!onServer) {
    QCOMPARE(zr::sql::checkDatabase(env.dataDir() + u'/' + kDb).problems, QStringList());
    return;
  }
  db.open(env.dataDir());
  const auto session = zr::db::logon(db, u"001"_qs, u"管理员"_qs, u"PC-1"_qs);
  QCOMPARE(zr::test::column(db, u"SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'zr\\_re%'"_qs),
           QStringList{u"0"_qs});
}

void TstDataMaintenance::recoverStates_data() {
  // Where the system cannot exchange two directories, the swap is two renames; a kill between
  // or around them leaves these.
  QTest::addColumn<bool>("liveThere");
  QTest::addColumn<bool>("asideThere");
  QTest::addColumn<bool>("stagingThere");
  QTest::addColumn<bool>("journal");
  QTest::addColumn<QString>("expected"); // the content of the live directory afterwards
  QTest::newRow("between the renames") << false << true << true << true << QStringLiteral("new");
  QTest::newRow("after the renames") << true << true << false << true << QStringLiteral("new");
  QTest::newRow("live moved aside, nothing staged")
      << false << true << false << true << QStringLiteral("old");
  QTest::newRow("killed while unpacking") << true << false << true << false << QStringLiteral("old");
  QTest::newRow("before the first rename") << true << false << true << true << QStringLiteral("old");
}

void TstDataMaintenance::recoverStates() {
  QFETCH(bool, liveThere);
  QFETCH(bool, asideThere);
  QFETCH(bool, stagingThere);
  QFETCH(bool, journal);
  QFETCH(QString, expected);
  QTemporaryDir root;
  const QString live = root.path() + u"/data";
  const QString aside = root.path() + u"/.data.zr-old";
  const auto fill = [](const QString &dir, const char *what) {
    QDir().mkpath(dir);
    QFile f(dir + u"/content");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(what);
  };
  QString staging;
  if (stagingThere || (liveThere && asideThere)) {
    QCOMPARE(createStaging(live, staging), QString());
    fill(staging, "new");
  }
  if (liveThere && asideThere) {
    QVERIFY(QDir().rename(staging, live)); // the new one is in place, its mark still in it
    fill(aside, "old");
  } else {
    if (liveThere)
      fill(live, "old");
    if (asideThere)
      fill(aside, "old");
  }
  if (journal) {
    QFile j(root.path() + u"/.data.zr-swap");
    QVERIFY(j.open(QIODevice::WriteOnly));
  }
  QVERIFY(!recoverDataDirectory(live).isEmpty());
  QFile f(live + u"/content");
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromLatin1(f.readAll()), expected);
  QCOMPARE(besideData(root.path()), QStringList({QStringLiteral("data")}));
  QCOMPARE(QDir(live).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("content")}));
}

void TstDataMaintenance::repairRebuildsDamagedIndex() {
  ZR_SQLITE_ONLY("damages an index page of the file");
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 20);
  const qint64 totalBefore = count(env.dataDir(), QStringLiteral("SELECT count(*) FROM SYS_PROGRAM_TABLE"));
  db.close();
  const QString file = env.dataDir() + u'/' + kDb;
  QVERIFY(zr::sql::indexesMatchTables(file));
  QVERIFY(damageIndexKey(file, "IDXKEY0005"));
  QVERIFY(!zr::sql::indexesMatchTables(file));
  const zr::sql::DatabaseCheck damaged = zr::sql::checkDatabase(file);
  QVERIFY(!damaged.ok);
  QCOMPARE(damaged.tables, QStringList({QStringLiteral("T_NOTE")}));

  const QDateTime when(QDate(2026, 12, 12), QTime(10, 30));
  QString copied;
  QDir().mkpath(env.root() + u"/safe");
  QCOMPARE(repairSafetyCopy(env.dataDir(), env.root() + u"/safe", when, copied), QString());
  const RepairResult r = repairDataDirectory(env.dataDir(), when);
  QVERIFY2(r.ok, qPrintable(r.message));
  QCOMPARE(r.tables, QStringList({QStringLiteral("T_NOTE")}));
  for (const zr::sql::SalvageReport &s : r.salvage)
    QVERIFY2(s.before == s.after, qPrintable(s.table));
  QVERIFY(QFileInfo(r.keptOld).isDir());
  QVERIFY(zr::sql::checkDatabase(file).ok);
  QCOMPARE(count(env.dataDir(), QStringLiteral("SELECT count(*) FROM T_NOTE")), 20);
  QCOMPARE(count(env.dataDir(), QStringLiteral("SELECT count(*) FROM SYS_PROGRAM_TABLE")), totalBefore);
  QCOMPARE(count(env.dataDir(), QStringLiteral("SELECT count(*) FROM T_NOTE WHERE NOTE = 'IDXKEY0005'")), 1);
}

// The ordered read of every index against its table: it must show sound indexes of every value
// kind sound, and never show a damaged one sound; where it cannot say, the full check decides.
void TstDataMaintenance::indexesAgainstTables_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<bool>("shown");
  QTest::addColumn<bool>("sound");
  // Values of every kind, equal numbers stored as integer and real, NULL keys that a UNIQUE
  // index may hold twice, descending and GBK-ordered columns.
  const QString values = QStringLiteral(
      "CREATE TABLE m(a, b TEXT COLLATE GBK, c REAL, d BLOB);"
      "INSERT INTO m VALUES(2, '档案', 2.0, x'00ff'), (2.0, 'abc', NULL, NULL), ('2', '档案', 1.5, x'00'),"
      "  (NULL, NULL, NULL, NULL), (NULL, NULL, NULL, NULL), (x'01', '', -0.0, ''), (-7, 'Abc', 1e300, "
      "x'ff'),"
      "  (9223372036854775807, '案卷', 2, NULL), (1.5, '文书', 3, NULL);");
  const QString indexes = QStringLiteral("CREATE INDEX m_a ON m(a DESC, b); CREATE UNIQUE INDEX m_bc ON m(b, "
                                         "c); CREATE INDEX m_d ON m(d, c DESC);");
  QTest::newRow("every kind of value") << values + indexes << true << true;
  QTest::newRow("an empty table") << QStringLiteral("CREATE TABLE e(a TEXT COLLATE GBK PRIMARY KEY, b);"
                                                    "CREATE INDEX e_b ON e(b);")
                                  << true << true;
  // Damage made by telling the file an index is something other than what was built.
  const QString rewrite = QStringLiteral("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = ");
  QTest::newRow("index read in the wrong order") << values + u"CREATE INDEX m_a ON m(c DESC);" + rewrite +
                                                        u"'CREATE INDEX m_a ON m(c)' WHERE name = 'm_a';"
                                                 << false << false;
  QTest::newRow("index of another column")
      << values + u"CREATE INDEX m_a ON m(c);" + rewrite + u"'CREATE INDEX m_a ON m(a)' WHERE name = 'm_a';"
      << false << false;
  QTest::newRow("repeated keys in a UNIQUE index")
      << values + u"CREATE INDEX m_b ON m(b);" + rewrite +
             u"'CREATE UNIQUE INDEX m_b ON m(b)' WHERE name = 'm_b';"
      << false << false;
  QTest::newRow("an entry missing") << values + u"CREATE INDEX m_c ON m(c) WHERE c > 2;" + rewrite +
                                           u"'CREATE INDEX m_c ON m(c)' WHERE name = 'm_c';"
                                    << false << false;
  // Not read here, and sound: the full check says so.
  QTest::newRow("index on an expression") << values + u"CREATE INDEX m_x ON m(c + 1);" << false << true;
  QTest::newRow("partial index") << values + u"CREATE INDEX m_p ON m(c) WHERE c > 2;" << false << true;
  QTest::newRow("another collation") << values + u"CREATE INDEX m_n ON m(b COLLATE NOCASE);" << false << true;
}

void TstDataMaintenance::indexesAgainstTables() {
  QFETCH(QString, sql);
  QFETCH(bool, shown);
  QFETCH(bool, sound);
  QTemporaryDir dir;
  const QString file = dir.path() + u"/t.db";
  QVERIFY(rawExec(file, sql.toUtf8().constData()));
  QCOMPARE(zr::sql::indexesMatchTables(file), shown);
  const zr::sql::DatabaseCheck c = zr::sql::checkDatabase(file);
  // The file is not a data directory's: only the engine's own findings count here.
  QStringList engine;
  for (const QString &p : c.problems)
    if (!p.contains(u"数据字典"))
      engine << p;
  QVERIFY2(engine.isEmpty() == sound, qPrintable(engine.join(u'\n')));
}

void TstDataMaintenance::repairLeavesSoundDatabase() {
  ZR_SQLITE_ONLY("repairs the database file");
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 5);
  db.close();
  const QStringList before = besideData(env.root());
  const RepairResult r = repairDataDirectory(env.dataDir(), QDateTime::currentDateTime());
  QVERIFY(r.ok);
  QVERIFY(r.problems.isEmpty());
  QVERIFY(r.keptOld.isEmpty());
  QCOMPARE(besideData(env.root()), before);
}

void TstDataMaintenance::columnsDifferingFromDictionary() {
  ZR_SQLITE_ONLY("alters the file past the engine and checks it");
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 2);
  db.close();
  const QString file = env.dataDir() + u'/' + kDb;
  QVERIFY(rawExec(file, "ALTER TABLE T_NOTE ADD COLUMN EXTRA TEXT"));
  const zr::sql::DatabaseCheck c = zr::sql::checkDatabase(file);
  QVERIFY(!c.ok);
  QVERIFY(c.tables.contains(QStringLiteral("T_NOTE")));
  db.open(env.dataDir());
  const zr::sql::TableReport t = zr::sql::rebuildTable(db, QStringLiteral("T_NOTE"));
  QVERIFY(!t.ok);
  QVERIFY2(t.message.contains(u"数据字典"), qPrintable(t.message));
  QCOMPARE(count(env.dataDir(), QStringLiteral("SELECT count(*) FROM T_NOTE")), 2);
  db.close();
  // The repair refuses too, and changes nothing.
  const RepairResult r = repairDataDirectory(env.dataDir(), QDateTime::currentDateTime());
  QVERIFY(!r.ok);
  QVERIFY2(r.message.contains(u"数据字典"), qPrintable(r.message));
  QVERIFY(!QFileInfo::exists(stagingPath(env.dataDir())));
}

void TstDataMaintenance::safetyCopyPlace_data() {
  QTest::addColumn<QString>("where"); // relative to the test's root; "@" the data directory
  QTest::addColumn<bool>("refused");
  QTest::newRow("the data directory") << QStringLiteral("data") << true;
  QTest::newRow("a folder inside it") << QStringLiteral("data/sub") << true;
  QTest::newRow("a link to it") << QStringLiteral("link") << true;
  QTest::newRow("a link to it, then a folder") << QStringLiteral("link/x") << true;
  QTest::newRow("its parent") << QString() << false;
  QTest::newRow("a sibling with the same start") << QStringLiteral("data2") << false;
}

void TstDataMaintenance::safetyCopyPlace() {
  ZR_SQLITE_ONLY("copies the database file before a repair");
  QFETCH(QString, where);
  QFETCH(bool, refused);
  zr::test::TestEnv env;
  env.installAndOpen().close();
  QVERIFY(QFile::link(env.dataDir(), env.root() + u"/link"));
  QDir().mkpath(env.root() + u"/data2");
  const QString target = where.isEmpty() ? env.root() : env.root() + u'/' + where;
  const QStringList inside = QDir(env.dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  QString copied;
  const QString why = repairSafetyCopy(env.dataDir(), target, QDateTime::currentDateTime(), copied);
  QCOMPARE(!why.isEmpty(), refused);
  if (refused) {
    QVERIFY(why.contains(u"不能保存在数据目录里"));
    QCOMPARE(QDir(env.dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), inside);
  } else {
    QVERIFY(QFileInfo::exists(copied + u'/' + kDb));
  }
}

void TstDataMaintenance::safetyCopyIsSnapshot() {
  ZR_SQLITE_ONLY("copies the database file before a repair");
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 7); // committed, still in the live journal while db stays open
  QString copied;
  QCOMPARE(repairSafetyCopy(env.dataDir(), env.root(), QDateTime::currentDateTime(), copied), QString());
  QCOMPARE(QDir(copied).entryList({kDb + u"*"}, QDir::Files), QStringList({kDb}));
  QVERIFY(zr::sql::checkDatabase(copied + u'/' + kDb).ok);
  QCOMPARE(count(copied, QStringLiteral("SELECT count(*) FROM T_NOTE")), 7);
}

void TstDataMaintenance::fileNames() {
  const QDateTime when(QDate(2026, 3, 5), QTime(8, 7));
  QCOMPARE(backupFileName(QStringLiteral("/b/"), QStringLiteral("某单位"), when),
           QStringLiteral("/b/某单位典藏库房单机版2026-03-05 08.07备份文件.zrbak"));
  QCOMPARE(backupFileName(QStringLiteral("/b/"), QStringLiteral("某单位"), when, 3),
           QStringLiteral("/b/某单位典藏库房单机版2026-03-05 08.07备份文件(3).zrbak"));
  // continuation volumes take the place of the extension, not of the minutes
  QCOMPARE(changeFileExt(backupFileName(QStringLiteral("/b/"), QStringLiteral("某单位"), when), u".002"_qs),
           QStringLiteral("/b/某单位典藏库房单机版2026-03-05 08.07备份文件.002"));
  QCOMPARE(documentsCopyName(QStringLiteral("/b/"), QStringLiteral("某单位"), when, false),
           QStringLiteral("/b/某单位典藏库房单机版2026-03-05 08.07电子文档备份文件"));
  QCOMPARE(documentsCopyName(QStringLiteral("/b/"), QStringLiteral("某单位"), when, true),
           QStringLiteral("/b/某单位典藏库房2026-03-05 08.07电子文档备份文件"));
  QCOMPARE(repairCopyName(QStringLiteral("/c/"), when),
           QStringLiteral("/c/档案管理系统数据修复前2026-03-05 08.07备份文件"));
  QCOMPARE(backupLocationOutside(QStringLiteral("/z/data/"), QStringLiteral("/z/data")),
           QStringLiteral("/z/"));
  QCOMPARE(backupLocationOutside(QStringLiteral("/z/b/"), QStringLiteral("/z/data")),
           QStringLiteral("/z/b/"));
}

// A backup made in the same minute as an earlier one takes the next free sequence: neither the
// file, nor its first continuation volume, nor the documents copy of the earlier one is reused.
void TstDataMaintenance::freeNamesInTheSameMinute_data() {
  QTest::addColumn<QStringList>("existing");
  QTest::addColumn<int>("sequence");
  const QString stem = QStringLiteral("甲典藏库房单机版2026-03-05 08.07");
  QTest::newRow("none") << QStringList() << 1;
  QTest::newRow("file") << QStringList{stem + u"备份文件.zrbak"} << 2;
  QTest::newRow("continuation volume") << QStringList{stem + u"备份文件.002"} << 2;
  QTest::newRow("documents copy") << QStringList{stem + u"电子文档备份文件"} << 2;
  QTest::newRow("two before") << QStringList{stem + u"备份文件.zrbak", stem + u"备份文件(2).zrbak"} << 3;
  // an old backup of the minute without extension is another file
  QTest::newRow("old name") << QStringList{stem + u"备份文件"} << 1;
}
void TstDataMaintenance::freeNamesInTheSameMinute() {
  QFETCH(QStringList, existing);
  QFETCH(int, sequence);
  QTemporaryDir dir;
  const QString at = dir.path() + u'/';
  for (const QString &name : existing) {
    QFile f(at + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  const QDateTime when(QDate(2026, 3, 5), QTime(8, 7));
  const BackupNames n = freeBackupNames(at, QStringLiteral("甲"), when, false);
  QCOMPARE(n.file, backupFileName(at, QStringLiteral("甲"), when, sequence));
  QCOMPARE(n.documents, documentsCopyName(at, QStringLiteral("甲"), when, false, sequence));
}

void TstDataMaintenance::packAllSkipsBackTable() {
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  TZRPackTable pack(&db);
  const QStringList tables = pack.packedTables();
  QVERIFY(!tables.isEmpty());
  QVERIFY(!tables.contains(QStringLiteral("SYS_BACK_TABLE"), Qt::CaseInsensitive));
  QVERIFY(db.tables().contains(QStringLiteral("SYS_BACK_TABLE"), Qt::CaseInsensitive));
  addNotes(db, 50);
  db.exec(QStringLiteral("DELETE FROM T_NOTE"));
  pack.PackAll();
  QCOMPARE(count(env.dataDir(), QStringLiteral("SELECT count(*) FROM T_NOTE")), 0);
  if (!env.server().isEmpty()) {
    // on a server each table is vacuumed with its figures gathered, SYS_BACK_TABLE left alone
    QCOMPARE(onServer(db,
                      "SELECT last_vacuum IS NOT NULL AND last_analyze IS NOT NULL FROM pg_stat_user_tables "
                      "WHERE relname = 'T_NOTE'"),
             QStringList{u"t"_qs});
    QCOMPARE(
        onServer(db, "SELECT last_vacuum IS NULL FROM pg_stat_user_tables WHERE relname = 'SYS_BACK_TABLE'"),
        QStringList{u"t"_qs});
    // the server vacuums only outside a unit of work
    zr::sql::Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO T_NOTE(ID, NOTE) VALUES('1', 'x')"));
    QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError, pack.PackAll());
  }
  {
    zr::sql::Query open(db, QStringLiteral("SELECT * FROM T_NOTE"));
    open.next();
    QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError, pack.PackAll());
  }
}

// A data directory whose tables live on a server holds none of its data in its files: no copy of
// it is made before a repair, which works on the server in place. On the embedded file a
// directory naming an unreachable server stands in for one (the repair says it cannot reach it);
// on the server the test's own directory is one, and its rows stay as they were.
void TstDataMaintenance::serverDirectoryRepairedInPlace() {
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 2);
  QString dir;
  if (env.server().isEmpty()) {
    db.close();
    dir = env.root() + u"/server-data";
    QDir().mkpath(dir);
    QVERIFY(zr::sql::writeServerFile(dir, u"host=/nowhere dbname=archive"_qs));
  } else {
    dir = env.dataDir();
    db.close();
  }
  const QStringList before = QDir(dir).entryList(QDir::Files);
  const QStringList beside = besideData(env.root());
  QString copied;
  QString why = repairSafetyCopy(dir, env.root() + u"/copy", QDateTime::currentDateTime(), copied);
  QVERIFY2(why.contains(u"数据库服务器"), qPrintable(why));
  const RepairResult r = repairDataDirectory(dir, QDateTime::currentDateTime());
  if (env.server().isEmpty()) {
    QVERIFY(!r.ok);
    QVERIFY2(r.message.contains(u"数据库服务器"), qPrintable(r.message));
  } else {
    QVERIFY2(r.ok, qPrintable(r.message)); // in place: nothing kept beside
    QVERIFY(r.keptOld.isEmpty());
  }
  QCOMPARE(QDir(dir).entryList(QDir::Files), before);
  QCOMPARE(besideData(env.root()), beside);
  QVERIFY(!QFileInfo::exists(env.root() + u"/copy"));
  if (!env.server().isEmpty())
    QCOMPARE(count(dir, QStringLiteral("SELECT count(*) FROM T_NOTE")), 2);
}

namespace {
// Every row of every table, each table's rows sorted: what two databases hold alike after a copy
// from one back end to the other (the sessions table names the programs logged on, not data).
QStringList dumpAll(Database &db) {
  QStringList out;
  QStringList names = db.catalog().tableNames();
  names.sort();
  for (const QString &name : std::as_const(names)) {
    if (name == u"SYS_SESSION_TABLE")
      continue;
    QStringList cols;
    for (const zr::sql::ColumnDef &c : db.catalog().table(name)->columns)
      cols << c.name;
    QStringList r = zr::test::rows(db, u"SELECT " % cols.join(u',') % u" FROM " % name);
    r.sort();
    out << name % u": " % QString::number(r.size());
    out << r;
  }
  return out;
}

QString backupInto(Database &db, const QString &dir) {
  QDir().mkpath(dir);
  return backupOf(db, dir);
}
} // namespace

// An office moves from a PC onto a server and back without retyping anything: a backup of the
// PC's file restored with --server makes its directory one on the server with every row equal;
// a backup of the server restored onto a PC's directory gives the same rows back; and restoring
// the first backup over the server's tables puts them back as they were.
void TstDataMaintenance::movingBetweenBackEnds() {
  zr::test::TestEnv env;
  if (env.server().isEmpty())
    QSKIP("needs a server to move onto");
  env.installAndOpen().close();
  const QString pc = env.root() + u"/pc";
  QVERIFY(zr::db::install(pc, env.store()).message.isEmpty());
  Database file;
  file.open(pc);
  QCOMPARE(file.dialect(), zr::sql::Dialect::Sqlite);
  addNotes(file, 30);
  // text that COPY escapes, numbers, dates, blanks
  file.exec(u"INSERT INTO T_NOTE(ID, NOTE) VALUES('esc', 'a\tb\\c' || char(10) || 'd')"_qs);
  file.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, "
            u"DATE_FIELD1, NUMBER_FIELD1) VALUES('A1', '001001', 'W0001', '会议纪要', '2026-03-01', 1234.5678)"_qs);
  file.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, NUMBER_FIELD1) "
            u"VALUES('A2', '001001', -0.1)"_qs);
  const QStringList before = dumpAll(file);
  QVERIFY(before.contains(u"A1|001001|W0001"_qs) || before.join(u'\n').contains(u"会议纪要"));
  const QString first = backupInto(file, env.root() + u"/1");
  QVERIFY(!first.isEmpty());
  file.close();

  TZRBackupFile engine;
  QCOMPARE(restoreDataDirectory(first, pc, engine, nullptr, env.server()), QString());
  QCOMPARE(zr::sql::serverConninfo(pc), env.server());
  QVERIFY(!QFileInfo::exists(pc + u'/' + kDb));
  Database server;
  server.open(pc);
  QCOMPARE(server.dialect(), zr::sql::Dialect::Postgres);
  QCOMPARE(dumpAll(server), before);
  // the rows brought in keep their rowids; new ones come after them
  server.exec(u"INSERT INTO T_NOTE(ID, NOTE) VALUES('new', 'x')"_qs);
  const QStringList withNew = dumpAll(server);
  const QString second = backupInto(server, env.root() + u"/2");
  QVERIFY(!second.isEmpty());
  server.close();

  const QString back = env.root() + u"/back";
  QVERIFY(zr::db::install(back, env.store()).message.isEmpty());
  QCOMPARE(restoreDataDirectory(second, back, engine), QString());
  Database again;
  again.open(back);
  QCOMPARE(again.dialect(), zr::sql::Dialect::Sqlite);
  QCOMPARE(dumpAll(again), withNew);
  again.close();

  QCOMPARE(restoreDataDirectory(first, pc, engine), QString());
  server.open(pc);
  QCOMPARE(dumpAll(server), before);
  QCOMPARE(zr::test::column(server, u"SELECT nspname FROM pg_namespace WHERE nspname LIKE 'zr\\_re%'"_qs),
           QStringList());
}

// A backup taken while another program writes holds one moment of the data: the writer adds rows
// two at a time in one unit of work, and the backup never holds one of a pair without the other.
void TstDataMaintenance::backupWhileAnotherWrites() {
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 0);
  std::atomic<int> pairs{0};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    Database w;
    w.open(env.dataDir());
    for (int i = 0; !stop; ++i) {
      zr::sql::Transaction tx(w);
      w.exec(QStringLiteral("INSERT INTO T_NOTE(ID, NOTE) VALUES('a%1', 'x')").arg(i));
      w.exec(QStringLiteral("INSERT INTO T_NOTE(ID, NOTE) VALUES('b%1', 'x')").arg(i));
      tx.commit();
      ++pairs;
    }
  });
  while (pairs < 20)
    QThread::msleep(5);
  const QString file = backupOf(db, env.root());
  const int during = pairs;
  while (pairs < during + 20)
    QThread::msleep(5);
  stop = true;
  writer.join();
  QVERIFY(!file.isEmpty());
  const QString check = env.root() + u"/check";
  QVERIFY(zr::db::install(check, env.store()).message.isEmpty());
  TZRBackupFile engine;
  QCOMPARE(restoreDataDirectory(file, check, engine), QString());
  const qint64 a = count(check, QStringLiteral("SELECT count(*) FROM T_NOTE WHERE ID LIKE 'a%'"));
  const qint64 b = count(check, QStringLiteral("SELECT count(*) FROM T_NOTE WHERE ID LIKE 'b%'"));
  QCOMPARE(a, b);
  QVERIFY(a >= 20);
  QVERIFY(a < count(env.dataDir(), QStringLiteral("SELECT count(*) FROM T_NOTE WHERE ID LIKE 'a%'")));
}

// The server's own check finds what is wrong, zradmin repairs it in place (a damaged index
// rebuilt, a damaged table copied into a new one and swapped in), and a repair that cannot be
// made leaves everything as it was. The damage is made for real where the test cluster's
// superuser can: rows written past an index, an index marked invalid, a key or rowid made
// non-unique or dropped, an index or a whole table gone.
void TstDataMaintenance::serverRepair_data() {
  QTest::addColumn<QByteArray>("leftBehind"); // an index that misses rows written past it
  QTest::addColumn<QByteArray>("damage");
  QTest::addColumn<QString>("table");       // counted before and after
  QTest::addColumn<int>("added");           // rows the damage added
  QTest::addColumn<bool>("emptied");        // the table goes, and comes back empty
  QTest::addColumn<QStringList>("indexes"); // what the check names to rebuild
  QTest::addColumn<QStringList>("tables");
  QTest::addColumn<QStringList>("refused");
  QTest::addColumn<bool>("repaired");
  const QString note = QStringLiteral("T_NOTE");
  const QString programs = QStringLiteral("SYS_PROGRAM_TABLE");
  QTest::newRow("rows missing from an index")
      << QByteArray("T_NOTE_IX1") << QByteArray() << note << 5 << false << QStringList{u"T_NOTE_IX1"_qs}
      << QStringList() << QStringList() << true;
  QTest::newRow("index marked invalid")
      << QByteArray()
      << QByteArray("UPDATE pg_index SET indisvalid = false WHERE indexrelid = '\"T_NOTE_IX1G\"'::regclass")
      << note << 0 << false << QStringList{u"T_NOTE_IX1G"_qs} << QStringList() << QStringList() << true;
  QTest::newRow("an index of the program's missing")
      << QByteArray() << QByteArray("DROP INDEX \"ZR_ARCHIVE_MASTER_TABLE_IX2\"")
      << u"ZR_ARCHIVE_MASTER_TABLE"_qs << 0 << false << QStringList{u"ZR_ARCHIVE_MASTER_TABLE_IX2"_qs}
      << QStringList() << QStringList() << true;
  QTest::newRow("primary key dropped")
      << QByteArray()
      << QByteArray("ALTER TABLE \"SYS_PROGRAM_TABLE\" DROP CONSTRAINT \"SYS_PROGRAM_TABLE_pkey\"")
      << programs << 0 << false << QStringList() << QStringList{programs} << QStringList() << true;
  QTest::newRow("rowid no longer unique")
      << QByteArray()
      << QByteArray("ALTER TABLE \"SYS_PROGRAM_TABLE\" DROP CONSTRAINT \"SYS_PROGRAM_TABLE_rowid_key\"")
      << programs << 0 << false << QStringList() << QStringList{programs} << QStringList() << true;
  QTest::newRow("rowid no longer numbered")
      << QByteArray() << QByteArray("ALTER TABLE \"SYS_PROGRAM_TABLE\" ALTER COLUMN rowid DROP IDENTITY")
      << programs << 0 << false << QStringList() << QStringList{programs} << QStringList() << true;
  QTest::newRow("table missing") << QByteArray() << QByteArray("DROP TABLE \"ZR_ARCHIVE_LEND_TABLE\"")
                                 << u"ZR_ARCHIVE_LEND_TABLE"_qs << 0 << true << QStringList()
                                 << QStringList{u"ZR_ARCHIVE_LEND_TABLE"_qs} << QStringList() << true;
  // The copy cannot keep the key: the old table stays, damaged as it was, and the repair says so.
  QTest::newRow("repeated keys")
      << QByteArray()
      << QByteArray(
             "ALTER TABLE \"SYS_PROGRAM_TABLE\" DROP CONSTRAINT \"SYS_PROGRAM_TABLE_pkey\"; INSERT INTO "
             "\"SYS_PROGRAM_TABLE\"(\"COMPOSE_ID\", \"PROGRAM_ID\", \"PROGRAM_NAME\") SELECT \"COMPOSE_ID\", "
             "\"PROGRAM_ID\", 'again' FROM \"SYS_PROGRAM_TABLE\" LIMIT 1")
      << programs << 1 << false << QStringList() << QStringList{programs} << QStringList() << false;
  // As on the file: a table the dictionary describes otherwise is not rebuilt at all, nor one whose
  // key nothing tells any more.
  QTest::newRow("a column the dictionary does not know")
      << QByteArray() << QByteArray("ALTER TABLE \"T_NOTE\" ADD COLUMN \"EXTRA\" text") << note << 0 << false
      << QStringList() << QStringList() << QStringList{note} << false;
  QTest::newRow("key of a table the program does not define dropped")
      << QByteArray() << QByteArray("ALTER TABLE \"T_NOTE\" DROP CONSTRAINT \"T_NOTE_pkey\"") << note << 0
      << false << QStringList() << QStringList() << QStringList{note} << false;
}

void TstDataMaintenance::serverRepair() {
  QFETCH(QByteArray, leftBehind);
  QFETCH(QByteArray, damage);
  QFETCH(QString, table);
  QFETCH(int, added);
  QFETCH(bool, emptied);
  QFETCH(QStringList, indexes);
  QFETCH(QStringList, tables);
  QFETCH(QStringList, refused);
  QFETCH(bool, repaired);
  if (zr::test::testServer().isEmpty())
    QSKIP("the server's own check and repair; the file's are tested above");
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 20);
  const QList<zr::sql::TableDef> &defined = zr::db::archiveSchema();
  const zr::sql::ServerCheck sound = zr::sql::checkServerDatabase(db, defined);
  QVERIFY2(sound.ok, qPrintable(sound.problems.join(u'\n')));
  QCOMPARE(sound.method, zr::sql::IndexCheckMethod::Amcheck);
  const QByteArray quoted = zr::sql::pg::quoteName(table).toUtf8();
  const QByteArray rowids = "SELECT string_agg(rowid::text, ',' ORDER BY rowid) FROM " + quoted;
  const QStringList rowidsBefore = onServer(db, rowids);
  const qint64 rowsBefore = count(env.dataDir(), u"SELECT count(*) FROM " % table);

  if (!leftBehind.isEmpty()) {
    rowsMissingFromIndex(db, leftBehind);
    QCOMPARE(foundThroughIndex(db, "IDXKEY0023"), 0);
  }
  if (!damage.isEmpty())
    onServer(db, damage);
  const zr::sql::ServerCheck found = zr::sql::checkServerDatabase(db, defined);
  QVERIFY(!found.ok);
  QCOMPARE(found.indexes, indexes);
  QCOMPARE(found.tables, tables);
  QCOMPARE(found.refused, refused);

  const auto r =
      zr::test::zradmin({u"repair"_qs, u"--data"_qs, env.dataDir(), u"--copy-to"_qs, env.root() + u"/copy"});
  const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
  QVERIFY2(lines.value(0).startsWith(u"nocopy\t") && lines.value(0).contains(u"数据库服务器"),
           qPrintable(r.out));
  QVERIFY(!QFileInfo::exists(env.root() + u"/copy"));
  QStringList problems;
  for (const QString &l : lines)
    if (l.startsWith(u"problem\t"))
      problems << l.mid(8);
  QCOMPARE(problems, found.problems);
  QVERIFY2(r.rc == (repaired ? 0 : 1), qPrintable(r.out + r.err));
  for (const QString &t : tables)
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [&](const QString &l) { return l.startsWith(u"table\t" % t % u'\t'); }),
             qPrintable(r.out));
  if (repaired) {
    for (const QString &ix : indexes)
      QVERIFY2(lines.contains(u"index\t" % ix), qPrintable(r.out));
    QCOMPARE(lines.last(), u"数据库文件修复完成"_qs);
  } else {
    QVERIFY2(r.err.contains(table), qPrintable(r.err));
  }

  db.reloadCatalog();
  QCOMPARE(count(env.dataDir(), u"SELECT count(*) FROM " % table), emptied ? 0 : rowsBefore + added);
  QCOMPARE(onServer(db, "SELECT count(*) FROM pg_class WHERE relname LIKE '%\\_ZRNEW%'"),
           QStringList{u"0"_qs});
  const zr::sql::ServerCheck after = zr::sql::checkServerDatabase(db, defined);
  if (!repaired) {
    QCOMPARE(after.problems, found.problems); // as it was
    return;
  }
  QVERIFY2(after.ok, qPrintable(after.problems.join(u'\n')));
  if (!leftBehind.isEmpty())
    QCOMPARE(foundThroughIndex(db, "IDXKEY0023"), 1);
  if (tables.contains(table) && !emptied) {
    // the rows keep their bookmarks, new ones are numbered past them, and the table still tells
    // of its changes and stamps them
    QCOMPARE(onServer(db, rowids), rowidsBefore);
    QVERIFY(onServer(db, "SELECT nextval(pg_get_serial_sequence('" + quoted + "', 'rowid'))")
                .value(0)
                .toLongLong() > rowidsBefore.value(0).section(u',', -1).toLongLong());
    QCOMPARE(onServer(db, "SELECT count(*) FROM pg_trigger WHERE tgrelid = '" + quoted +
                              "'::regclass AND tgname IN ('zr_changed', 'zr_stamp')"),
             QStringList{u"2"_qs});
  }
}

// Where this role may not use the server's own index checks, each index is read in its order
// against its table read without it: sound indexes of every table of the program pass, and the
// rows written past an index are found missing from it.
void TstDataMaintenance::serverIndexesReadInOrder() {
  if (zr::test::testServer().isEmpty())
    QSKIP("the server's indexes read against their tables");
  zr::test::TestEnv env;
  Database &db = env.installAndOpen();
  addNotes(db, 20);
  const QList<zr::sql::TableDef> &defined = zr::db::archiveSchema();
  const QByteArray role = "clerk_" + onServer(db, "SELECT current_database()").value(0).toUtf8();
  onServer(db, "CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA zr; CREATE ROLE " + role +
                   " LOGIN; GRANT USAGE ON "
                   "SCHEMA zr TO " +
                   role + "; GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role);
  const auto dropRole = qScopeGuard([&] { onServer(db, "DROP OWNED BY " + role + "; DROP ROLE " + role); });
  const QString dir = env.root() + u"/clerk";
  QVERIFY(QDir().mkpath(dir));
  QVERIFY(zr::sql::writeServerFile(dir, env.server() + u" user=" + QString::fromLatin1(role)));
  Database clerk;
  clerk.open(dir);
  const zr::sql::ServerCheck sound = zr::sql::checkServerDatabase(clerk, defined);
  QCOMPARE(sound.method, zr::sql::IndexCheckMethod::Ordered);
  QVERIFY2(sound.ok, qPrintable(sound.problems.join(u'\n')));

  rowsMissingFromIndex(db, "T_NOTE_IX1");
  const zr::sql::ServerCheck found = zr::sql::checkServerDatabase(clerk, defined);
  QCOMPARE(found.indexes, QStringList{u"T_NOTE_IX1"_qs});
  QVERIFY2(found.problems.join(u'\n').contains(u"T_NOTE_IX1"), qPrintable(found.problems.join(u'\n')));
  QVERIFY(found.tables.isEmpty());
  QCOMPARE(zr::sql::rebuildServerIndex(db, u"T_NOTE_IX1"_qs, defined), QString());
  const zr::sql::ServerCheck after = zr::sql::checkServerDatabase(clerk, defined);
  QVERIFY2(after.ok, qPrintable(after.problems.join(u'\n')));
  clerk.close();
}

QTEST_GUILESS_MAIN(TstDataMaintenance)
#include "tst_datamaintenance.moc"
