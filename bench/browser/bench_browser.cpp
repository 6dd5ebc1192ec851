// Deleting volumes the way the browser, the deletion of outdated data and zradmin do: every
// volume with its items, attachments and loans, a unit per volume in chunks of whole volumes,
// beside plain set-based DELETEs of the same rows on an identical copy of the same file.
//   bench_browser [volumes=10000] [items per volume=10] [runs=3] [files=1]
// The deletion of outdated data is timed the same way, choosing its volumes by a condition and
// reading their keys a chunk at a time; its memory is sampled while it runs.
// The archive holds as many volumes again that are not deleted. The ratio is plain time /
// cascade time (1 = as fast as plain SQL). With files=1 the attachments also have their files in
// DataFile and a further run reports what removing them adds, timed apart.
//   --server CONNINFO: the same on an empty PostgreSQL database. Each run works on a copy of the
// filled database made by the server (CREATE DATABASE ... TEMPLATE), and the plain side is libpq
// on a connection of its own: the doomed keys sent as one array, then the same DELETEs.
#include "bench/common/benchtime.h"
#include "bench/common/plain.h"
#include "db/installer.h"
#include "maintenance/purge.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"
#include "platform/sql/pgbackend.h"
#include "records/cascade.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace {

void exec(sqlite3 *h, const char *sql) {
  char *err = nullptr;
  if (sqlite3_exec(h, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, err ? err : "?");
    std::exit(1);
  }
}

struct Stmt {
  sqlite3_stmt *st = nullptr;
  Stmt(sqlite3 *h, const char *sql) { sqlite3_prepare_v2(h, sql, -1, &st, nullptr); }
  ~Stmt() { sqlite3_finalize(st); }
  void run(std::initializer_list<QByteArray> values) {
    int i = 1;
    for (const QByteArray &v : values)
      sqlite3_bind_text(st, i++, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "fill: %s\n", sqlite3_errmsg(sqlite3_db_handle(st)));
      std::exit(1);
    }
    sqlite3_reset(st);
  }
};

QByteArray key(char letter, int volume, int item) {
  return letter + QByteArray::number(volume).rightJustified(7, '0') +
         QByteArray::number(item).rightJustified(4, '0');
}

// The statements of a fill, in the order the rows are written.
enum Fill { Vol, VFile, VPic, Item, IFile, IPic, Loan, One, Fills };
const char *const kFillLite[Fills] = {
    "INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
    "VALUES(?,'201',?,'某单位某年度文书档案卷')",
    "INSERT INTO ZR_MARCHIVE_MASTER_FILE_TABLE(FILE_RECORD_ID,ARCHIVE_RECORD_ID,FILE_TITLE_NAME) "
    "VALUES(?,?,'扫描件')",
    "INSERT INTO ZR_MARCHIVE_MASTER_PICTURE_TABLE(PICTURE_RECORD_ID,ARCHIVE_RECORD_ID,PICTURE_TITLE_NAME) "
    "VALUES(?,?,'照片')",
    "INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(DETAIL_RECORD_ID,ARCHIVE_RECORD_ID,DETAIL_ARCHIVE_ID,"
    "DETAIL_ARCHIVE_NAME) VALUES(?,?,?,'卷内文件标题')",
    "INSERT INTO ZR_DARCHIVE_MASTER_FILE_TABLE(FILE_RECORD_ID,DETAIL_RECORD_ID,FILE_TITLE_NAME) "
    "VALUES(?,?,'原文')",
    "INSERT INTO ZR_DARCHIVE_MASTER_PICTURE_TABLE(PICTURE_RECORD_ID,DETAIL_RECORD_ID,PICTURE_TITLE_NAME) "
    "VALUES(?,?,'照片')",
    // returned loans: a volume that is out is never deleted
    "INSERT INTO ZR_ARCHIVE_LEND_TABLE(LEND_ID,ARCHIVE_RECORD_ID,LEND_NAME,LEND_DATE,RETURN_DATE) "
    "VALUES(?,?,'张三','2024-01-02','2024-02-03')",
    "INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID) "
    "VALUES('V1','201','V1')",
};
const char *const kFillPg[Fills] = {
    "INSERT INTO \"ZR_ARCHIVE_MASTER_TABLE\"(\"ARCHIVE_RECORD_ID\",\"ARCHIVE_TYPE_ID\",\"ARCHIVE_ID\","
    "\"ARCHIVE_NAME\") VALUES($1,'201',$2,'某单位某年度文书档案卷')",
    "INSERT INTO \"ZR_MARCHIVE_MASTER_FILE_TABLE\"(\"FILE_RECORD_ID\",\"ARCHIVE_RECORD_ID\","
    "\"FILE_TITLE_NAME\") VALUES($1,$2,'扫描件')",
    "INSERT INTO \"ZR_MARCHIVE_MASTER_PICTURE_TABLE\"(\"PICTURE_RECORD_ID\",\"ARCHIVE_RECORD_ID\","
    "\"PICTURE_TITLE_NAME\") VALUES($1,$2,'照片')",
    "INSERT INTO "
    "\"ZR_ARCHIVE_DETAIL_TABLE\"(\"DETAIL_RECORD_ID\",\"ARCHIVE_RECORD_ID\",\"DETAIL_ARCHIVE_ID\","
    "\"DETAIL_ARCHIVE_NAME\") VALUES($1,$2,$3,'卷内文件标题')",
    "INSERT INTO \"ZR_DARCHIVE_MASTER_FILE_TABLE\"(\"FILE_RECORD_ID\",\"DETAIL_RECORD_ID\","
    "\"FILE_TITLE_NAME\") VALUES($1,$2,'原文')",
    "INSERT INTO \"ZR_DARCHIVE_MASTER_PICTURE_TABLE\"(\"PICTURE_RECORD_ID\",\"DETAIL_RECORD_ID\","
    "\"PICTURE_TITLE_NAME\") VALUES($1,$2,'照片')",
    "INSERT INTO \"ZR_ARCHIVE_LEND_TABLE\"(\"LEND_ID\",\"ARCHIVE_RECORD_ID\",\"LEND_NAME\",\"LEND_DATE\","
    "\"RETURN_DATE\") VALUES($1,$2,'张三','2024-01-02','2024-02-03')",
    "INSERT INTO \"ZR_ARCHIVE_MASTER_TABLE\"(\"ARCHIVE_RECORD_ID\",\"ARCHIVE_TYPE_ID\",\"ARCHIVE_ID\") "
    "VALUES('V1','201','V1')",
};

// Where a fill's rows go: one prepared statement each on the file, row by row as before; on the
// server gathered per statement and sent in pipelines.
class FillSink {
public:
  FillSink(sqlite3 *h, const QString &server) : m_plain(h, server) {
    if (!m_plain.onServer())
      for (int f = 0; f < Fills; ++f)
        m_stmts.push_back(std::make_unique<Stmt>(h, kFillLite[f]));
  }
  void begin() {
    if (m_plain.onServer())
      m_plain.exec("BEGIN");
    else
      exec(m_plain.lite(), "BEGIN");
  }
  void put(Fill f, std::initializer_list<QByteArray> values) {
    if (!m_plain.onServer()) {
      m_stmts[f]->run(values);
      return;
    }
    QList<QVariant> row;
    for (const QByteArray &v : values)
      row << QString::fromLatin1(v);
    m_rows[f] << row;
    if (++m_pending == 20000)
      flush();
  }
  void commit() {
    if (!m_plain.onServer()) {
      m_stmts.clear();
      exec(m_plain.lite(), "COMMIT");
      exec(m_plain.lite(), "PRAGMA wal_checkpoint(TRUNCATE)");
      return;
    }
    flush();
    m_plain.exec("COMMIT");
    m_plain.exec("ANALYZE");
  }

private:
  void flush() {
    for (int f = 0; f < Fills; ++f) {
      if (!m_rows[f].isEmpty())
        m_plain.fill(kFillPg[f], m_rows[f]);
      m_rows[f].clear();
    }
    m_pending = 0;
  }
  zr::bench::Plain m_plain;
  std::vector<std::unique_ptr<Stmt>> m_stmts;
  QList<QList<QVariant>> m_rows[Fills];
  int m_pending = 0;
};

// 2 x volumes volumes; the first half are the ones deleted.
void fill(FillSink &sink, int volumes, int items) {
  sink.begin();
  for (int v = 0; v < 2 * volumes; ++v) {
    const QByteArray k = key('A', v, 0);
    sink.put(Vol, {k, QByteArray::number(v)});
    sink.put(VFile, {key('F', v, 0), k});
    sink.put(VPic, {key('B', v, 0), k});
    sink.put(Loan, {key('L', v, 0), k});
    for (int i = 0; i < items; ++i) {
      const QByteArray d = key('C', v, i);
      sink.put(Item, {d, k, QByteArray::number(i + 1).rightJustified(4, '0')});
      sink.put(IFile, {key('E', v, i), d});
    }
  }
  sink.commit();
}

void makeFiles(const QString &folder, int volumes, int items) {
  QDir().mkpath(folder);
  auto touch = [&](const QByteArray &k) {
    QFile f(folder + u'/' + QString::fromLatin1(k));
    if (f.open(QIODevice::WriteOnly))
      f.write("0123456789abcdef");
  };
  for (int v = 0; v < volumes; ++v) {
    touch(key('F', v, 0));
    touch(key('B', v, 0));
    for (int i = 0; i < items; ++i)
      touch(key('E', v, i));
  }
}

// The same rows deleted by seven set-based statements in one transaction; returns the rows deleted.
int plainDelete(const QString &file, int volumes) {
  sqlite3 *h = nullptr;
  sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
  zr::sql::Database::registerFunctions(h);
  exec(h, "PRAGMA journal_mode=WAL");
  exec(h, "BEGIN IMMEDIATE");
  exec(h, "CREATE TEMP TABLE doomed(k TEXT PRIMARY KEY)");
  {
    Stmt ins(h, "INSERT INTO doomed VALUES(?)");
    for (int v = 0; v < volumes; ++v)
      ins.run({key('A', v, 0)});
  }
  exec(h, "DELETE FROM ZR_DARCHIVE_MASTER_FILE_TABLE WHERE DETAIL_RECORD_ID IN (SELECT DETAIL_RECORD_ID FROM "
          "ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID IN doomed)");
  exec(h,
       "DELETE FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE WHERE DETAIL_RECORD_ID IN (SELECT DETAIL_RECORD_ID FROM "
       "ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID IN doomed)");
  exec(h, "DELETE FROM ZR_MARCHIVE_MASTER_FILE_TABLE WHERE ARCHIVE_RECORD_ID IN doomed");
  exec(h, "DELETE FROM ZR_MARCHIVE_MASTER_PICTURE_TABLE WHERE ARCHIVE_RECORD_ID IN doomed");
  exec(h, "DELETE FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID IN doomed");
  exec(h, "DELETE FROM ZR_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID IN doomed");
  exec(h, "DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN doomed");
  exec(h, "COMMIT");
  const int deleted = sqlite3_total_changes(h) - volumes; // less the keys put into doomed
  sqlite3_close(h);
  return deleted;
}

// The same on the server: the keys go in as one array, the same DELETEs follow in one
// transaction; returns the rows deleted.
qint64 plainDeleteOnServer(const QString &conninfo, int volumes) {
  zr::bench::Plain plain(nullptr, conninfo);
  QByteArray keys = "{";
  for (int v = 0; v < volumes; ++v)
    keys += (v ? "," : "") + key('A', v, 0);
  keys += "}";
  plain.exec("BEGIN");
  plain.exec("CREATE TEMP TABLE doomed(k TEXT PRIMARY KEY) ON COMMIT DROP");
  const char *values[] = {keys.constData()};
  PQclear(PQexecParams(plain.pg(), "INSERT INTO doomed SELECT unnest($1::text[])", 1, nullptr, values,
                       nullptr, nullptr, 0));
  plain.exec("ANALYZE doomed");
  qint64 deleted = 0;
  for (const char *sql :
       {"DELETE FROM \"ZR_DARCHIVE_MASTER_FILE_TABLE\" WHERE \"DETAIL_RECORD_ID\" IN (SELECT "
        "\"DETAIL_RECORD_ID\" FROM \"ZR_ARCHIVE_DETAIL_TABLE\" WHERE \"ARCHIVE_RECORD_ID\" IN (SELECT k FROM "
        "doomed))",
        "DELETE FROM \"ZR_DARCHIVE_MASTER_PICTURE_TABLE\" WHERE \"DETAIL_RECORD_ID\" IN (SELECT "
        "\"DETAIL_RECORD_ID\" FROM \"ZR_ARCHIVE_DETAIL_TABLE\" WHERE \"ARCHIVE_RECORD_ID\" IN (SELECT k FROM "
        "doomed))",
        "DELETE FROM \"ZR_MARCHIVE_MASTER_FILE_TABLE\" WHERE \"ARCHIVE_RECORD_ID\" IN (SELECT k FROM doomed)",
        "DELETE FROM \"ZR_MARCHIVE_MASTER_PICTURE_TABLE\" WHERE \"ARCHIVE_RECORD_ID\" IN (SELECT k FROM "
        "doomed)",
        "DELETE FROM \"ZR_ARCHIVE_DETAIL_TABLE\" WHERE \"ARCHIVE_RECORD_ID\" IN (SELECT k FROM doomed)",
        "DELETE FROM \"ZR_ARCHIVE_LEND_TABLE\" WHERE \"ARCHIVE_RECORD_ID\" IN (SELECT k FROM doomed)",
        "DELETE FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE \"ARCHIVE_RECORD_ID\" IN (SELECT k FROM doomed)"})
    deleted += plain.exec(sql);
  plain.exec("COMMIT");
  return deleted;
}

// Returns the volumes deleted; removal adds the time spent removing files.
int cascadeDelete(const QString &dir, int volumes, double *removalMs = nullptr) {
  zr::sql::Database db;
  db.open(dir);
  QStringList keys;
  for (int v = 0; v < volumes; ++v)
    keys << QString::fromLatin1(key('A', v, 0));
  zr::records::Cascade c(db, u"档案明细资料"_qs);
  int deleted = 0;
  for (const auto &o : c.deleteVolumes(keys))
    deleted += o.deleted ? 1 : 0;
  if (removalMs)
    *removalMs += c.fileRemovalMs();
  return deleted;
}

// One volume with n items, each with a file and a picture.
void fillOneVolume(FillSink &sink, int n) {
  sink.begin();
  sink.put(One, {});
  for (int i = 0; i < n; ++i) {
    const QByteArray d = key('C', 9000000, i);
    sink.put(Item, {d, "V1", QByteArray::number(i + 1).rightJustified(4, '0')});
    sink.put(IFile, {key('E', 9000000, i), d});
    sink.put(IPic, {key('D', 9000000, i), d});
  }
  sink.commit();
}

// Returns the rows deleted.
int plainDeleteItems(const QString &file) {
  sqlite3 *h = nullptr;
  sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
  zr::sql::Database::registerFunctions(h);
  exec(h, "PRAGMA journal_mode=WAL");
  exec(h, "BEGIN IMMEDIATE");
  exec(h, "DELETE FROM ZR_DARCHIVE_MASTER_FILE_TABLE WHERE DETAIL_RECORD_ID IN (SELECT DETAIL_RECORD_ID FROM "
          "ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'V1')");
  exec(h,
       "DELETE FROM ZR_DARCHIVE_MASTER_PICTURE_TABLE WHERE DETAIL_RECORD_ID IN (SELECT DETAIL_RECORD_ID FROM "
       "ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'V1')");
  exec(h, "DELETE FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'V1'");
  exec(h, "COMMIT");
  const int deleted = sqlite3_total_changes(h);
  sqlite3_close(h);
  return deleted;
}

int plainDeleteItemsOnServer(const QString &conninfo) {
  zr::bench::Plain plain(nullptr, conninfo);
  plain.exec("BEGIN");
  qint64 deleted = 0;
  for (const char *sql :
       {"DELETE FROM \"ZR_DARCHIVE_MASTER_FILE_TABLE\" WHERE \"DETAIL_RECORD_ID\" IN (SELECT "
        "\"DETAIL_RECORD_ID\" FROM \"ZR_ARCHIVE_DETAIL_TABLE\" WHERE \"ARCHIVE_RECORD_ID\" = 'V1')",
        "DELETE FROM \"ZR_DARCHIVE_MASTER_PICTURE_TABLE\" WHERE \"DETAIL_RECORD_ID\" IN (SELECT "
        "\"DETAIL_RECORD_ID\" FROM \"ZR_ARCHIVE_DETAIL_TABLE\" WHERE \"ARCHIVE_RECORD_ID\" = 'V1')",
        "DELETE FROM \"ZR_ARCHIVE_DETAIL_TABLE\" WHERE \"ARCHIVE_RECORD_ID\" = 'V1'"})
    deleted += plain.exec(sql);
  plain.exec("COMMIT");
  return int(deleted);
}

// Resident memory now, in KiB.
long residentKiB() {
  QFile f(u"/proc/self/statm"_qs);
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The volumes of the first half chosen by a condition, as the deletion of outdated data does.
// Returns the volumes deleted; growth is the most resident memory grew while it ran.
qint64 purgeDelete(const QString &dir, int volumes, double *removalMs, long *growthKiB) {
  zr::sql::Database db;
  db.open(dir);
  zr::maintenance::VolumePurge purge(db, u"档案明细资料"_qs);
  const long start = residentKiB();
  long peak = start;
  purge.setProgress([&](qint64 done) {
    if (done % 500 == 0)
      peak = std::max(peak, residentKiB());
    return true;
  });
  const auto r = purge.run(u"ARCHIVE_TYPE_ID = '201' AND ARCHIVE_RECORD_ID < '"_qs %
                           QString::fromLatin1(key('A', volumes, 0)) % u"'");
  *removalMs += purge.cascade().fileRemovalMs();
  *growthKiB = std::max(*growthKiB, peak - start);
  return r.count.volumes;
}

// An identical copy: files the source lacks (a write-ahead log left by the last run) go too,
// or the next run would open the copy with the last run's changes replayed onto it. The copy is
// flushed to disk before anything is timed, so that neither side pays for writing it back.
bool copyDir(const QString &from, const QString &to) {
  QDir().mkpath(to);
  const QStringList wanted = QDir(from).entryList(QDir::Files);
  for (const QString &f : QDir(to).entryList(QDir::Files))
    if (!wanted.contains(f))
      QFile::remove(to + u'/' + f);
  for (const QString &f : wanted) {
    QFile::remove(to + u'/' + f);
    if (!QFile::copy(from + u'/' + f, to + u'/' + f))
      return false;
  }
  ::sync();
  return true;
}

// On the server the copy is a database the server makes from the filled one, named by the
// copied directory's server file. Nothing may be connected to either while it is made.
bool copyOnServer(const QString &from, const QString &to, const QString &server, const QString &masterDb) {
  if (!copyDir(from, to))
    return false;
  zr::bench::Plain admin(nullptr, zr::bench::withDatabase(server, u"template1"_qs));
  const QByteArray work = "\"" + masterDb.toUtf8() + "_work\"";
  admin.exec("SET client_min_messages TO warning"); // no notice that there was no copy to drop
  if (admin.exec(QByteArray("DROP DATABASE IF EXISTS " + work + " WITH (FORCE)").constData()) < 0 ||
      admin.exec(
          QByteArray("CREATE DATABASE " + work + " TEMPLATE \"" + masterDb.toUtf8() + "\"").constData()) < 0)
    return false;
  return zr::sql::writeServerFile(to, zr::bench::withDatabase(server, masterDb + u"_work"));
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  const QString server = zr::bench::takeServer(args);
  const int volumes = args.size() > 1 ? args[1].toInt() : 10000;
  const int items = args.size() > 2 ? args[2].toInt() : 10;
  const int runs = args.size() > 3 ? args[3].toInt() : 3;
  const bool files = args.size() > 4 ? args[4].toInt() != 0 : true;
  QTemporaryDir tmp;
  qputenv("ZR_SETTINGS_FILE", (tmp.path() + u"/ZRSOFTWARE.ini").toLocal8Bit());
  zr::os::SettingsStore store(tmp.path() + u"/ZRSOFTWARE.ini");
  const QString master = tmp.path() + u"/master/data";
  if (!zr::db::install(master, store, tmp.path() + u"/no-seeds", {}, server).ok) {
    std::fprintf(stderr, "install failed\n");
    return 1;
  }
  QString masterDb; // the filled database on the server, which every run's copy is made from
  if (!server.isEmpty())
    masterDb = zr::bench::Plain(nullptr, server).text("SELECT current_database()");
  QElapsedTimer t;
  t.start();
  {
    zr::sql::Database db;
    db.open(master);
    FillSink sink(db.handle(), server);
    fill(sink, volumes, items);
  }
  if (!server.isEmpty())
    std::printf("on the server\n");
  std::printf("archive: %d volumes, %d items (%d deleted with %d items, %d attachments, %d loans); filled in "
              "%.1f s\n",
              2 * volumes, 2 * volumes * items, volumes, volumes * items, volumes * (2 + items), volumes,
              t.elapsed() / 1000.0);

  const QString work = tmp.path() + u"/work/data";
  const QString program = tmp.path() + u"/work";
  const QString dbFile = work + u'/' + QString::fromUtf16(zr::sql::kDatabaseFile);
  auto copy = [&] {
    if (server.isEmpty() ? !copyDir(master, work) : !copyOnServer(master, work, server, masterDb)) {
      std::fprintf(stderr, "the copy of the filled database failed\n");
      std::exit(1);
    }
  };
  QList<double> tc, tp, tg;
  long growth = 0;
  for (int r = 0; r < runs; ++r) {
    copy();
    t.start();
    double removal = 0;
    const int deleted = cascadeDelete(work, volumes, &removal);
    tc << t.nsecsElapsed() / 1e6 - removal;
    if (deleted != volumes) {
      std::fprintf(stderr, "cascade deleted %d of %d\n", deleted, volumes);
      return 1;
    }
    copy();
    t.start();
    const qint64 plainRows = server.isEmpty() ? plainDelete(dbFile, volumes)
                                              : plainDeleteOnServer(zr::sql::serverConninfo(work), volumes);
    tp << t.nsecsElapsed() / 1e6;
    if (plainRows != volumes * (4 + 2 * items)) {
      std::fprintf(stderr, "plain delete took %lld rows of %d\n", qlonglong(plainRows),
                   volumes * (4 + 2 * items));
      return 1;
    }
    copy();
    t.start();
    removal = 0;
    const qint64 purged = purgeDelete(work, volumes, &removal, &growth);
    tg << t.nsecsElapsed() / 1e6 - removal;
    if (purged != volumes) {
      std::fprintf(stderr, "purge deleted %lld of %d\n", qlonglong(purged), volumes);
      return 1;
    }
  }
  const double c = zr::bench::median(tc), p = zr::bench::median(tp);
  std::printf(
      "delete %d volumes, file removal apart: cascade %.0f ms, plain set-based DELETEs %.0f ms, ratio %.2f "
      "(goal >= 0.5)\n",
      volumes, c, p, p / c);
  const double g = zr::bench::median(tg);
  std::printf(
      "purge of the same %d volumes chosen by a condition, file removal apart: %.0f ms, plain %.0f ms, "
      "ratio %.2f (goal >= 0.5); resident memory grew %ld KiB while it ran\n",
      volumes, g, p, p / g, growth);

  {
    // Every item of one volume: the item window's "delete all".
    const int n = 10000;
    {
      zr::sql::Database db;
      db.open(master);
      FillSink sink(db.handle(), server);
      fillOneVolume(sink, n);
    }
    QList<double> ti, tpi;
    for (int r = 0; r < runs; ++r) {
      copy();
      {
        zr::sql::Database db;
        db.open(work);
        // The cascade goes before the connection closes: a statement it still held would keep
        // the connection (and its log) alive past the next copy.
        zr::records::Cascade c(db, u"档案明细资料"_qs);
        t.start();
        const auto o = c.deleteAllItems(u"V1"_qs);
        ti << t.nsecsElapsed() / 1e6 - c.fileRemovalMs();
        if (!o.deleted || o.count.items != n || o.count.files != 2 * n) {
          std::fprintf(stderr, "delete all items failed\n");
          return 1;
        }
      }
      copy();
      t.start();
      const int plainRows = server.isEmpty() ? plainDeleteItems(dbFile)
                                             : plainDeleteItemsOnServer(zr::sql::serverConninfo(work));
      tpi << t.nsecsElapsed() / 1e6;
      if (plainRows != 3 * n) {
        std::fprintf(stderr, "plain delete took %d rows of %d\n", plainRows, 3 * n);
        return 1;
      }
    }
    const double a = zr::bench::median(ti), b = zr::bench::median(tpi);
    std::printf("delete all %d items of a volume with %d attachments: %.0f ms, plain %.0f ms, %.2f x plain "
                "(goal <= 2)\n",
                n, 2 * n, a, b, a / b);
  }

  if (files) {
    copy();
    makeFiles(zr::records::attachmentFolder(program), volumes, items);
    t.start();
    double removal = 0;
    cascadeDelete(work, volumes, &removal);
    const double withFiles = t.nsecsElapsed() / 1e6;
    const int leftOver = int(QDir(zr::records::attachmentFolder(program)).entryList(QDir::Files).size());
    std::printf(
        "with their %d files in DataFile: %.0f ms, of which removing the files %.0f ms; %d files left\n",
        volumes * (2 + items), withFiles, removal, leftOver);
  }
  return 0;
}
