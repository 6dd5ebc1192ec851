// The dataset and the controller beside plain SQLite doing the same reads on one database.
//   bench_dataset [volumes=1000000] [--server CONNINFO]
// open + first screen: a LIMIT 256 page; last row: a keyset window at the end; record count:
// COUNT(*); save of one record: one UPDATE by key. Medians of alternating runs.
// --server: the same on an empty PostgreSQL database, beside plain libpq statements that read
// the same rows in the same order.
#include "bench/common/benchtime.h"
#include "bench/common/plain.h"
#include "db/installer.h"
#include "framework/zrquery.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>

using namespace zr::sql;

namespace {

using zr::bench::median;
using zr::bench::timeMs;
using zr::bench::timePair;

// The characters from which chinese() draws its text. Each is a CJK ideograph and takes three
// bytes in UTF-8, so a 40-character field is 120 bytes.
const QString kChinese = QStringLiteral(
    "档案资料管理系统文书科技会计人事基建设备声像照片实物荣誉证书合同协议通知报告请示批复决定会议纪要");

// Builds n characters, each picked by a uniform index into kChinese. The text depends only on the
// generator's state, so two generators with the same seed give the same text.
QString chinese(QRandomGenerator &rng, int n) {
  QString s;
  for (int i = 0; i < n; ++i)
    s += kChinese[rng.bounded(int(kChinese.size()))];
  return s;
}

// Names the plain side in report lines. It is "sqlite" until main sets it from plain.name(), which
// gives "libpq" when a server is used.
const char *gPlainName = "sqlite";

// Prints both times and the ratio e/r. With goal > 0 it also prints whether the ratio is at or
// under the goal: e=3.0, r=2.0, goal 1.2 gives ratio 1.50 and "(goal MISSED: 1.2)". A goal of 0
// prints the ratio alone.
void report(const char *what, double e, double r, double goal) {
  std::printf("%-28s dataset %9.3f ms   %-6s %9.3f ms   ratio %6.2f", what, e, gPlainName, r, e / r);
  if (goal > 0)
    std::printf("  %s %.1f", e / r <= goal ? "(goal met:" : "(goal MISSED:", goal), std::printf(")");
  std::printf("\n");
  // Each result line is flushed as soon as it is measured, so it appears at once even when stdout
  // is a fully buffered pipe.
  std::fflush(stdout);
}

// The text columns of volume i, in the order of the fill statements' first eleven columns.
QList<QByteArray> volumeTexts(QRandomGenerator &rng, int i) {
  // The record key is "A" plus i padded to twelve digits, so i=1 gives "A000000000001", the row
  // the save benchmark updates. The third value is "2024" plus six digits, so i=1 gives
  // "2024000001". rightJustified does not truncate, so larger i only lengthens the text.
  return {(u"A" + QString::number(i).rightJustified(12, u'0')).toUtf8(),
          QByteArrayLiteral("201003"),
          (u"2024" + QString::number(i).rightJustified(6, u'0')).toUtf8(),
          chinese(rng, 40).toUtf8(),
          chinese(rng, 20).toUtf8(),
          chinese(rng, 20).toUtf8(),
          chinese(rng, 20).toUtf8(),
          chinese(rng, 20).toUtf8(),
          chinese(rng, 70).toUtf8(),
          chinese(rng, 70).toUtf8(),
          chinese(rng, 110).toUtf8()};
}

// The volumes, written by the plain side in one transaction: one prepared insert on the file,
// COPY on the server (the fill is not measured).
void fill(zr::bench::Plain &plain, int volumes) {
  // A fixed seed makes every run write the same texts, so figures from different runs stay
  // comparable.
  QRandomGenerator rng(7);
  // The server form quotes every identifier because PostgreSQL folds unquoted names to lower case.
  // The parameter markers also differ: ? for SQLite, $n for libpq.
  const char *insert = plain.pick(
      "INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
      "TEXT_FIELD1,TEXT_FIELD2,TEXT_FIELD3,TEXT_FIELD4,TEXT_FIELD11,TEXT_FIELD12,TEXT_NOTE,NUMBER_FIELD1,"
      "DATE_FIELD1) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)",
      "INSERT INTO \"ZR_ARCHIVE_MASTER_TABLE\"(\"ARCHIVE_RECORD_ID\",\"ARCHIVE_TYPE_ID\",\"ARCHIVE_ID\","
      "\"ARCHIVE_NAME\",\"TEXT_FIELD1\",\"TEXT_FIELD2\",\"TEXT_FIELD3\",\"TEXT_FIELD4\",\"TEXT_FIELD11\","
      "\"TEXT_FIELD12\",\"TEXT_NOTE\",\"NUMBER_FIELD1\",\"DATE_FIELD1\") "
      "VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13)");
  // One transaction spans every batch, since neither insertRows nor copyRows opens one of its own.
  plain.exec("BEGIN");
  QList<QList<QVariant>> rows;
  for (int i = 0; i < volumes; ++i) {
    QList<QVariant> row;
    for (const QByteArray &t : volumeTexts(rng, i))
      row << QString::fromUtf8(t);
    // NUMBER_FIELD1 is a double (i=3 gives 0.75), which the file side binds as a real. DATE_FIELD1
    // goes as text.
    rows << (row << i * 0.25 << u"2024-03-05"_qs);
    // Rows are sent every 10000 and at the last volume, so memory stays bounded. With 25000
    // volumes the batches are 10000, 10000 and 5000.
    if (rows.size() == 10000 || i + 1 == volumes) {
      if (plain.onServer())
        plain.copyRows("COPY \"ZR_ARCHIVE_MASTER_TABLE\"(\"ARCHIVE_RECORD_ID\",\"ARCHIVE_TYPE_ID\",\"ARCHIVE_ID\","
                       "\"ARCHIVE_NAME\",\"TEXT_FIELD1\",\"TEXT_FIELD2\",\"TEXT_FIELD3\",\"TEXT_FIELD4\","
                       "\"TEXT_FIELD11\",\"TEXT_FIELD12\",\"TEXT_NOTE\",\"NUMBER_FIELD1\",\"DATE_FIELD1\") FROM STDIN",
                       rows);
      else
        plain.insertRows(insert, rows);
      rows.clear();
    }
  }
  plain.exec("COMMIT");
  // ANALYZE runs after the commit so the planner has statistics on the filled table before
  // anything is timed.
  plain.exec("ANALYZE");
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const QString server = zr::bench::takeServer(args);
  // The volume count is the first argument left once --server is removed. Text that is not a
  // number gives 0 volumes.
  const int volumes = args.isEmpty() ? 1000000 : args.first().toInt();
  QTemporaryDir tmp;
  zr::os::SettingsStore store(tmp.path() + u"/settings.ini");
  const auto installed = zr::db::install(tmp.path() + u"/data", store, tmp.path() + u"/none", {}, server);
  if (!installed.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(installed.message));
    return 1;
  }
  Database db;
  db.open(tmp.path() + u"/data");
  // On the file the plain side shares the engine's SQLite handle. With a server it opens a libpq
  // connection of its own.
  zr::bench::Plain plain(db.handle(), server);
  gPlainName = plain.name();
  fill(plain, volumes);
  if (server.isEmpty())
    std::printf("%d volumes, %.0f MB\n", volumes, QFileInfo(db.filePath()).size() / 1048576.0);
  else
    std::printf("%d volumes on the server\n", volumes);
  // The rows the dataset reads, as plain statements of each product: in GBK order, NULLs first.
  const char *firstPage =
      server.isEmpty() ? "SELECT *, rowid FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID, rowid LIMIT 256"
                       : "SELECT *, rowid FROM \"ZR_ARCHIVE_MASTER_TABLE\" ORDER BY zr.gbk(\"ARCHIVE_ID\") "
                         "NULLS FIRST, rowid "
                         "LIMIT 256";
  // The same order reversed, so its 256 rows are the last 256 of firstPage's order.
  const char *lastPage =
      server.isEmpty()
          ? "SELECT *, rowid FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID DESC, rowid DESC LIMIT 256"
          : "SELECT *, rowid FROM \"ZR_ARCHIVE_MASTER_TABLE\" ORDER BY zr.gbk(\"ARCHIVE_ID\") DESC NULLS "
            "LAST, "
            "rowid DESC LIMIT 256";
  const char *countAll = server.isEmpty() ? "SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"
                                          : "SELECT COUNT(*) FROM \"ZR_ARCHIVE_MASTER_TABLE\"";
  // The dataset's statement has no LIMIT: how much it reads is up to the dataset.
  const QString sql = u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs;
  const int runs = 9;
  {
    auto [e, r] = timePair(
        runs,
        [&] {
          zr::fw::TZRQuery q;
          q.setDatabase(&db);
          q.setSql(sql);
          q.OpenData();
          for (qint64 i = 0; i < 40; ++i) // a first screen of forty rows, every column
            for (int c = 0; c < q.fieldCount(); ++c)
              q.valueAt(i, c);
        },
        [&] { plain.rows(firstPage, 256); });
    // The ratio goal is 1.2. On the server an absolute allowance also applies: r=10 ms allows
    // 1.2·10+30 = 42 ms.
    report("open + first screen", e, r, 1.2);
    if (!server.isEmpty())
      std::printf("  (goal on the server: %.3f ms, 1.2 x + 30 ms: %s)\n", 1.2 * r + 30,
                  e <= 1.2 * r + 30 ? "met" : "MISSED");
  }
  {
    zr::fw::TZRQuery q;
    auto [e, r] = timePair(
        runs,
        [&] {
          // The query is closed before each reopen, so every run starts with nothing cached.
          q.close();
          q.setDatabase(&db);
          q.setSql(sql);
          q.OpenData();
          q.last();
        },
        [&] { plain.rows(lastPage, 256); });
    // the open is part of the dataset side: take its own cost off
    auto [open, none] = timePair(
        runs,
        [&] {
          q.close();
          q.OpenData();
        },
        [] {});
    // The open is timed on its own and subtracted: e=12 ms with open=4 ms reports 8 ms.
    report("last row", e - open, r, 2.0);
    std::printf("  (last row including the open: %.3f ms)\n", e);
  }
  {
    zr::fw::TZRQuery q;
    q.setDatabase(&db);
    q.setSql(sql);
    q.OpenData();
    auto [e, r] = timePair(
        runs,
        [&] {
          q.close();
          q.OpenData();
          // The count is taken right after a fresh open. The plain side reads COUNT(*) as a single
          // row.
          q.recordCount();
        },
        [&] { plain.rows(countAll, 1); });
    report("record count (with open)", e, r, 0);
  }
  {
    zr::fw::TZRQuery q;
    q.setDatabase(&db);
    q.setTableName(u"ZR_ARCHIVE_MASTER_TABLE"_qs, true);
    q.setSql(sql);
    // Only the update statement is given. The save writes ARCHIVE_NAME to the row found by the
    // record's old ARCHIVE_RECORD_ID.
    q.setUpdateObject(
        {{},
         u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = :ARCHIVE_NAME WHERE ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"_qs,
         {}});
    q.OpenData();
    // Both sides increment the same counter, so every save writes a name different from the
    // previous one.
    int n = 0;
    auto [e, r] = timePair(
        runs,
        [&] {
          q.EditRecord();
          q.fieldByName(u"ARCHIVE_NAME"_qs)->setValue(QString(u"改名" + QString::number(++n)));
          q.SaveRecord();
        },
        [&] {
          const QByteArray s =
              (server.isEmpty() ? "UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = 'x"
                                : "UPDATE \"ZR_ARCHIVE_MASTER_TABLE\" SET \"ARCHIVE_NAME\" = 'x") +
              QByteArray::number(++n) +
              (server.isEmpty() ? "' WHERE ARCHIVE_RECORD_ID = 'A000000000001'"
                                : "' WHERE \"ARCHIVE_RECORD_ID\" = 'A000000000001'");
          plain.exec(s.constData());
        });
    // The save goal is set only on the server. On the file the ratio is printed without one.
    report("save of one record", e, r, server.isEmpty() ? 0 : 1.2);
  }
  {
    zr::fw::TZRQuery q;
    q.setDatabase(&db);
    q.setSql(sql);
    q.OpenData();
    // Twenty fetches of 256 cache up to 5120 rows.
    for (int i = 0; i < 20; ++i)
      q.fetchMore(256);
    // Memory is compared with the bytes of the values themselves: 1500 KB for 1000 KB is 1.50 and
    // meets the goal.
    const double mem = double(q.cacheMemoryBytes()), values = double(q.cacheValueBytes());
    std::printf("cached rows: %lld, memory %.0f KB for %.0f KB of values: %.2f times %s\n", q.fetchedCount(),
                mem / 1024, values / 1024, mem / values,
                mem / values <= 1.5 ? "(goal 1.5 met)" : "(goal 1.5 MISSED)");
  }
  return 0;
}
