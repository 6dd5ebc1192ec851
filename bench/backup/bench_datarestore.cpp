// Restoring and repairing a whole data directory beside what they cannot do without.
//   bench_datarestore [volumes=100000] [dir]
// restore: the checked, swapped restore of a backup / the engine's plain inflate of the same
// backup into a folder plus one rename. repair of a sound database: check and dictionary /
// SQLite's integrity_check of the same file. Medians of alternating runs in this process.
#include "bench/common/benchtime.h"
#include "db/installer.h"
#include "maintenance/datamaintenance.h"
#include "platform/os/files.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>

using namespace zr::maintenance;

namespace {

const QString kChinese =
    QStringLiteral("档案资料管理系统文书科技会计人事基建设备声像照片实物荣誉证书合同协议通知报告请示批复决定"
                   "会议纪要年度计划总结统计报表财务凭证账簿工程图纸产品说明书专利标准规范制度");

QString chinese(QRandomGenerator &rng, int n) {
  QString s;
  for (int i = 0; i < n; ++i)
    s += kChinese[rng.bounded(int(kChinese.size()))];
  return s;
}

// Volumes of about 2 KB: a key, a category, a title, and longer remarks, with two indexes.
void fill(zr::sql::Database &db, int volumes) {
  zr::sql::TableDef t;
  t.name = QStringLiteral("BENCH_VOLUME");
  t.columns = {zr::sql::ColumnDef::text(QStringLiteral("ID"), 20),
               zr::sql::ColumnDef::text(QStringLiteral("CAT"), 20),
               zr::sql::ColumnDef::text(QStringLiteral("TITLE"), 200)};
  for (int i = 1; i <= 6; ++i)
    t.columns << zr::sql::ColumnDef::text(QStringLiteral("REMARK%1").arg(i), 400);
  t.key = {QStringLiteral("ID")};
  t.indexes = {{QStringLiteral("CAT"), QStringLiteral("TITLE")}};
  db.createTable(t);
  QRandomGenerator rng(11);
  sqlite3 *h = db.handle();
  sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(h, "INSERT INTO BENCH_VOLUME VALUES(?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  for (int i = 0; i < volumes; ++i) {
    const QByteArray id = QByteArray::number(i), cat = QByteArray::number(201 + i % 40);
    const QByteArray title = chinese(rng, 30).toUtf8();
    QList<QByteArray> remarks;
    for (int r = 0; r < 6; ++r)
      remarks << chinese(rng, 90).toUtf8();
    sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, cat.constData(), int(cat.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, title.constData(), int(title.size()), SQLITE_TRANSIENT);
    for (int r = 0; r < 6; ++r)
      sqlite3_bind_text(st, 4 + r, remarks[r].constData(), int(remarks[r].size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
    if (i % 20000 == 19999) {
      sqlite3_exec(h, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
    }
  }
  sqlite3_finalize(st);
  sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
}

void integrityCheck(const QString &file) {
  sqlite3 *db = nullptr;
  sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  zr::sql::Database::registerFunctions(db);
  sqlite3_exec(db, "PRAGMA integrity_check", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const int volumes = argc > 1 ? std::atoi(argv[1]) : 100000;
  QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + u"/zrbench-XXXXXX" : QString());
  const QString root = tmp.path();
  qputenv("ZR_SETTINGS_FILE", QFile::encodeName(root + u"/settings.ini"));
  zr::os::SettingsStore store(root + u"/settings.ini");
  const QString live = root + u"/data";
  if (!zr::db::install(live, store, root + u"/no-seeds").ok) {
    std::fprintf(stderr, "install failed\n");
    return 1;
  }
  const QString backup = root + u"/b.bak";
  {
    zr::sql::Database db;
    db.open(live);
    fill(db, volumes);
    TZRBackupFile engine;
    const QString why = backupDataDirectory(db, backup, engine);
    if (!why.isEmpty()) {
      std::fprintf(stderr, "backup failed: %s\n", qPrintable(why));
      return 1;
    }
  }
  const QString dbFile = live + u'/' + QString::fromUtf16(zr::sql::kDatabaseFile);
  std::printf("volumes %d, database %.1f MB, backup %.1f MB\n", volumes, QFileInfo(dbFile).size() / 1e6,
              QFileInfo(backup).size() / 1e6);

  const QString plain = root + u"/plain", renamed = root + u"/plain-renamed";
  // Alternating runs, each side starting with nothing left to write back from the run before
  // (the sync is not timed), so that neither pays for the other's writes.
  QList<double> restores, inflates;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer t;
    ::sync();
    t.start();
    {
      TZRBackupFile engine;
      const QString why = restoreDataDirectory(backup, live, engine);
      if (!why.isEmpty())
        std::fprintf(stderr, "restore failed: %s\n", qPrintable(why));
    }
    restores << t.nsecsElapsed() / 1e6;
    ::sync();
    t.start();
    {
      TZRBackupFile engine;
      engine.restore(backup, plain);
      // Synced as the restore's swap is, or a crash could leave neither name in place.
      zr::os::renameDurably(plain, renamed);
      QDir(renamed).removeRecursively(); // the restore's old directory goes too
    }
    inflates << t.nsecsElapsed() / 1e6;
  }
  // Each round too: on a shared machine one slow round shows here rather than in the median.
  std::printf("rounds (restore / inflate + rename, ms):");
  for (qsizetype i = 0; i < restores.size(); ++i)
    std::printf(" %.0f/%.0f", restores[i], inflates[i]);
  std::printf("\n");
  const double restoreMs = zr::bench::median(restores), inflateMs = zr::bench::median(inflates);
  std::printf("restore %.0f ms, inflate + rename %.0f ms, ratio %.2f (goal 1.2)\n", restoreMs, inflateMs,
              restoreMs / inflateMs);

  const auto [repairMs, checkMs] = zr::bench::timePair(
      5,
      [&] {
        const RepairResult r = repairDataDirectory(live, QDateTime::currentDateTime());
        if (!r.ok || !r.keptOld.isEmpty())
          std::fprintf(stderr, "repair of a sound database did more than check: %s\n", qPrintable(r.message));
      },
      [&] { integrityCheck(dbFile); });
  std::printf("repair of a sound database %.0f ms, integrity_check %.0f ms, ratio %.2f (goal 1.2)\n",
              repairMs, checkMs, repairMs / checkMs);
  return 0;
}
