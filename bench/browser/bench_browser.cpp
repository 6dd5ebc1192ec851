// Deleting volumes the way the browser, the deletion of outdated data and zradmin do: every
// volume with its items, attachments and loans, a unit per volume in chunks of whole volumes,
// beside plain set-based DELETEs of the same rows on an identical copy of the same file.
//   bench_browser [volumes=10000] [items per volume=10] [runs=3] [files=1]
// The deletion of outdated data is timed the same way, choosing its volumes by a condition and
// reading their keys a chunk at a time; its memory is sampled while it runs.
// The archive holds as many volumes again that are not deleted. The ratio is plain time /
// cascade time (1 = as fast as plain SQL). With files=1 the attachments also have their files in
// DataFile and a further run reports what removing them adds, timed apart.
#include "bench/common/benchtime.h"
#include "db/installer.h"
#include "maintenance/purge.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"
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

// 2 x volumes volumes; the first half are the ones deleted.
void fill(sqlite3 *h, int volumes, int items) {
  exec(h, "BEGIN");
  Stmt vol(h,
           "INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
           "VALUES(?,'201',?,'某单位某年度文书档案卷')");
  Stmt vfile(h, "INSERT INTO ZR_MARCHIVE_MASTER_FILE_TABLE(FILE_RECORD_ID,ARCHIVE_RECORD_ID,FILE_TITLE_NAME) "
                "VALUES(?,?,'扫描件')");
  Stmt vpic(
      h,
      "INSERT INTO ZR_MARCHIVE_MASTER_PICTURE_TABLE(PICTURE_RECORD_ID,ARCHIVE_RECORD_ID,PICTURE_TITLE_NAME) "
      "VALUES(?,?,'照片')");
  Stmt item(h, "INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(DETAIL_RECORD_ID,ARCHIVE_RECORD_ID,DETAIL_ARCHIVE_ID,"
               "DETAIL_ARCHIVE_NAME) VALUES(?,?,?,'卷内文件标题')");
  Stmt ifile(h, "INSERT INTO ZR_DARCHIVE_MASTER_FILE_TABLE(FILE_RECORD_ID,DETAIL_RECORD_ID,FILE_TITLE_NAME) "
                "VALUES(?,?,'原文')");
  // returned loans: a volume that is out is never deleted
  Stmt loan(h, "INSERT INTO ZR_ARCHIVE_LEND_TABLE(LEND_ID,ARCHIVE_RECORD_ID,LEND_NAME,LEND_DATE,RETURN_DATE) "
               "VALUES(?,?,'张三','2024-01-02','2024-02-03')");
  for (int v = 0; v < 2 * volumes; ++v) {
    const QByteArray k = key('A', v, 0);
    vol.run({k, QByteArray::number(v)});
    vfile.run({key('F', v, 0), k});
    vpic.run({key('B', v, 0), k});
    loan.run({key('L', v, 0), k});
    for (int i = 0; i < items; ++i) {
      const QByteArray d = key('C', v, i);
      item.run({d, k, QByteArray::number(i + 1).rightJustified(4, '0')});
      ifile.run({key('E', v, i), d});
    }
  }
  exec(h, "COMMIT");
  exec(h, "PRAGMA wal_checkpoint(TRUNCATE)");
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

// Returns the volumes deleted; removal adds the time spent removing files.
int cascadeDelete(const QString &dir, const QString &program, int volumes, double *removalMs = nullptr) {
  zr::sql::Database db;
  db.open(dir);
  QStringList keys;
  for (int v = 0; v < volumes; ++v)
    keys << QString::fromLatin1(key('A', v, 0));
  zr::records::Cascade c(db, program, u"档案明细资料"_qs);
  int deleted = 0;
  for (const auto &o : c.deleteVolumes(keys))
    deleted += o.deleted ? 1 : 0;
  if (removalMs)
    *removalMs += c.fileRemovalMs();
  return deleted;
}

// One volume with n items, each with a file and a picture.
void fillOneVolume(sqlite3 *h, int n) {
  exec(h, "BEGIN");
  Stmt vol(h, "INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID) "
              "VALUES('V1','201','V1')");
  vol.run({});
  Stmt item(h, "INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(DETAIL_RECORD_ID,ARCHIVE_RECORD_ID,DETAIL_ARCHIVE_ID) "
               "VALUES(?,'V1',?)");
  Stmt ifile(h, "INSERT INTO ZR_DARCHIVE_MASTER_FILE_TABLE(FILE_RECORD_ID,DETAIL_RECORD_ID,FILE_TITLE_NAME) "
                "VALUES(?,?,'原文')");
  Stmt ipic(
      h,
      "INSERT INTO ZR_DARCHIVE_MASTER_PICTURE_TABLE(PICTURE_RECORD_ID,DETAIL_RECORD_ID,PICTURE_TITLE_NAME) "
      "VALUES(?,?,'照片')");
  for (int i = 0; i < n; ++i) {
    const QByteArray d = key('C', 9000000, i);
    item.run({d, QByteArray::number(i + 1).rightJustified(4, '0')});
    ifile.run({key('E', 9000000, i), d});
    ipic.run({key('D', 9000000, i), d});
  }
  exec(h, "COMMIT");
  exec(h, "PRAGMA wal_checkpoint(TRUNCATE)");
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
qint64 purgeDelete(const QString &dir, const QString &program, int volumes, double *removalMs,
                   long *growthKiB) {
  zr::sql::Database db;
  db.open(dir);
  zr::maintenance::VolumePurge purge(db, program, u"档案明细资料"_qs);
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

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const int volumes = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int items = argc > 2 ? std::atoi(argv[2]) : 10;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  const bool files = argc > 4 ? std::atoi(argv[4]) != 0 : true;
  QTemporaryDir tmp;
  qputenv("ZR_SETTINGS_FILE", (tmp.path() + u"/ZRSOFTWARE.ini").toLocal8Bit());
  zr::os::SettingsStore store(tmp.path() + u"/ZRSOFTWARE.ini");
  const QString master = tmp.path() + u"/master/data";
  if (!zr::db::install(master, store, tmp.path() + u"/no-seeds").ok) {
    std::fprintf(stderr, "install failed\n");
    return 1;
  }
  QElapsedTimer t;
  t.start();
  {
    zr::sql::Database db;
    db.open(master);
    fill(db.handle(), volumes, items);
  }
  std::printf("archive: %d volumes, %d items (%d deleted with %d items, %d attachments, %d loans); filled in "
              "%.1f s\n",
              2 * volumes, 2 * volumes * items, volumes, volumes * items, volumes * (2 + items), volumes,
              t.elapsed() / 1000.0);

  const QString work = tmp.path() + u"/work/data";
  const QString program = tmp.path() + u"/work";
  const QString dbFile = work + u'/' + QString::fromUtf16(zr::sql::kDatabaseFile);
  QList<double> tc, tp, tg;
  long growth = 0;
  for (int r = 0; r < runs; ++r) {
    copyDir(master, work);
    t.start();
    double removal = 0;
    const int deleted = cascadeDelete(work, program, volumes, &removal);
    tc << t.nsecsElapsed() / 1e6 - removal;
    if (deleted != volumes) {
      std::fprintf(stderr, "cascade deleted %d of %d\n", deleted, volumes);
      return 1;
    }
    copyDir(master, work);
    t.start();
    const int plainRows = plainDelete(dbFile, volumes);
    tp << t.nsecsElapsed() / 1e6;
    if (plainRows != volumes * (4 + 2 * items)) {
      std::fprintf(stderr, "plain delete took %d rows of %d\n", plainRows, volumes * (4 + 2 * items));
      return 1;
    }
    copyDir(master, work);
    t.start();
    removal = 0;
    const qint64 purged = purgeDelete(work, program, volumes, &removal, &growth);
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
      fillOneVolume(db.handle(), n);
    }
    QList<double> ti, tpi;
    for (int r = 0; r < runs; ++r) {
      copyDir(master, work);
      {
        zr::sql::Database db;
        db.open(work);
        // The cascade goes before the connection closes: a statement it still held would keep
        // the connection (and its log) alive past the next copy.
        zr::records::Cascade c(db, program, u"档案明细资料"_qs);
        t.start();
        const auto o = c.deleteAllItems(u"V1"_qs);
        ti << t.nsecsElapsed() / 1e6 - c.fileRemovalMs();
        if (!o.deleted || o.count.items != n || o.count.files != 2 * n) {
          std::fprintf(stderr, "delete all items failed\n");
          return 1;
        }
      }
      copyDir(master, work);
      t.start();
      const int plainRows = plainDeleteItems(dbFile);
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
    copyDir(master, work);
    makeFiles(zr::records::attachmentFolder(program), volumes, items);
    t.start();
    double removal = 0;
    cascadeDelete(work, program, volumes, &removal);
    const double withFiles = t.nsecsElapsed() / 1e6;
    const int leftOver = int(QDir(zr::records::attachmentFolder(program)).entryList(QDir::Files).size());
    std::printf(
        "with their %d files in DataFile: %.0f ms, of which removing the files %.0f ms; %d files left\n",
        volumes * (2 + items), withFiles, removal, leftOver);
  }
  return 0;
}
