// The item query over a large archive: opening a top-level category in item-number order, the
// last row of the whole list ("末条"), and a find with LIKE '%text%' over one category's items,
// each beside plain SQLite running the same statement on the same connection, in the same process.
//   bench_query [volumes=1000000] [items per volume=10] [runs=5]
// The volumes are spread over ten sub-categories of 201 (so 201 lists every item); one item
// name in 997 holds the searched word. The first screen is the grid's first paint; its goal
// is 1.2 x plain + 30 ms, where plain reads the same rows with LIMIT. "末条" has a goal of
// 100 ms, after the list's count has come and right after opening (up to the grid's model
// having the last row at the cursor). The find is timed to its first screen and to its full count (the
// footer), each against plain SQLite doing the same. ZR_BENCH_SHOW_SQL=1 also prints the query plans of the
// find as plain SQLite and the engine run it.
//   --server CONNINFO: the same on an empty PostgreSQL database (made afresh each run, nothing
// kept), beside plain libpq on a connection of its own running the best statements by hand.
#include "bench/common/benchtime.h"
#include "bench/common/plain.h"
#include "controls/tzrndbgrid.h"
#include "db/installer.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/datasetmodel.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"
#include "query/itemquery.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <memory>

#ifndef ZR_BENCH_DATA
#define ZR_BENCH_DATA "bench-data"
#endif

namespace {

// The volumes spread over ten sub-categories of 201, their items, committed every 20000 volumes.
void fill(zr::bench::Plain &plain, int volumes, int items) {
  plain.exec("BEGIN");
  for (int c = 1; c <= 10; ++c) {
    const QByteArray values = "VALUES('201" + QByteArray::number(c).rightJustified(3, '0') + "','子类" +
                              QByteArray::number(c) + "','201'," + QByteArray::number(c) + ")";
    plain.exec(QByteArray(plain.pick("INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,"
                                     "PRIOR_ID,ORDER_ID) ",
                                     "INSERT INTO \"ZR_ARCHIVE_TYPE_TABLE\"(\"ARCHIVE_TYPE_ID\","
                                     "\"ARCHIVE_TYPE_NAME\",\"PRIOR_ID\",\"ORDER_ID\") ") +
                          values)
                   .constData());
  }
  const char *vol = plain.pick(
      "INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
      "CREATE_NAME) VALUES(?,?,?,?,'李四')",
      "INSERT INTO \"ZR_ARCHIVE_MASTER_TABLE\"(\"ARCHIVE_RECORD_ID\",\"ARCHIVE_TYPE_ID\",\"ARCHIVE_ID\","
      "\"ARCHIVE_NAME\",\"CREATE_NAME\") VALUES($1,$2,$3,$4,'李四')");
  const char *item =
      plain.pick("INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID,"
                 "DETAIL_ARCHIVE_NAME,CREATE_NAME) VALUES(?,?,?,?,'张三')",
                 "INSERT INTO \"ZR_ARCHIVE_DETAIL_TABLE\"(\"ARCHIVE_RECORD_ID\",\"DETAIL_RECORD_ID\","
                 "\"DETAIL_ARCHIVE_ID\",\"DETAIL_ARCHIVE_NAME\",\"CREATE_NAME\") VALUES($1,$2,$3,$4,'张三')");
  QList<QList<QVariant>> vols, its;
  quint32 seed = 12345;
  for (int v = 0; v < volumes; ++v) {
    const QString vk = u'A' + QString::number(v).rightJustified(11, u'0');
    vols << QList<QVariant>{vk, QString(u"201" + QString::number(v % 10 + 1).rightJustified(3, u'0')),
                            QString(u'V' + QString::number(v)), QString(u"卷" + QString::number(v))};
    for (int i = 0; i < items; ++i) {
      const int n = v * items + i;
      seed = seed * 1103515245u + 12345u; // item numbers in no particular order of insertion
      const QString number =
          QString::number(seed % 100000000u).rightJustified(8, u'0') + u'-' + QString::number(n % 100);
      const QString name = (n % 997 == 7 ? u"年度审计报告"_qs : u"会议纪要"_qs) + QString::number(n);
      its << QList<QVariant>{vk, QString(u'C' + QString::number(n).rightJustified(11, u'0')), number, name};
    }
    if (v % 20000 == 19999 || v + 1 == volumes) {
      plain.fill(vol, vols);
      plain.fill(item, its);
      vols.clear();
      its.clear();
      plain.exec("COMMIT");
      if (v + 1 < volumes)
        plain.exec("BEGIN");
    }
  }
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList args = app.arguments();
  const QString server = zr::bench::takeServer(args);
  const int volumes = args.size() > 1 ? args[1].toInt() : 1000000;
  const int items = args.size() > 2 ? args[2].toInt() : 10;
  const int runs = args.size() > 3 ? args[3].toInt() : 5;
  // The archive is made once and kept under the build folder (bench-data/query-V-I), so later
  // runs only measure. On the server it is made afresh, in a folder of its own.
  QTemporaryDir scratch;
  const QString home = server.isEmpty() ? QStringLiteral(ZR_BENCH_DATA) + u"/query-" +
                                              QString::number(volumes) + u"-" + QString::number(items)
                                        : scratch.path();
  const QString ini = home + u"/ZRSOFTWARE.ini";
  qputenv("ZR_SETTINGS_FILE", ini.toLocal8Bit());
  zr::os::SettingsStore store(ini);
  zr::sql::Database db;
  std::unique_ptr<zr::bench::Plain> plainSide;
  QElapsedTimer t;
  t.start();
  if (!server.isEmpty() || !QFile::exists(home + u"/complete")) {
    if (server.isEmpty())
      QDir(home).removeRecursively();
    QDir().mkpath(home);
    if (!zr::db::install(home + u"/data", store, home + u"/no-seeds", {}, server).ok) {
      std::fprintf(stderr, "install failed\n");
      return 1;
    }
    db.open(home + u"/data");
    plainSide = std::make_unique<zr::bench::Plain>(db.handle(), server);
    fill(*plainSide, volumes, items);
    const double filled = t.elapsed() / 1000.0;
    t.restart();
    zr::query::EnsureItemOrderIndex(db);
    plainSide->exec("ANALYZE");
    if (server.isEmpty())
      QFile(home + u"/complete").open(QIODevice::WriteOnly);
    std::printf("volumes %d, items %d made under %s (filled in %.1f s, item-number index %.1f s)\n", volumes,
                volumes * items, server.isEmpty() ? qPrintable(home) : "the server", filled,
                t.elapsed() / 1000.0);
  } else {
    db.open(home + u"/data");
    plainSide = std::make_unique<zr::bench::Plain>(db.handle(), server);
    std::printf("volumes %d, items %d reused from %s\n", volumes, volumes * items, qPrintable(home));
  }
  // On the file the engine's own connection, so that only the path through differs.
  zr::bench::Plain &plainDb = *plainSide;
  const char *plainName = server.isEmpty() ? "SQLite" : "libpq";
  const bool pg = !server.isEmpty();

  zr::data::Dataset ds;
  ds.setDatabase(&db);
  zr::controls::TZRNDBGrid grid;
  grid.SetColumnList(
      {zr::fw::column(u"DETAIL_ARCHIVE_ID"_qs).caption(u"资料编号"_qs).width(12).footer(u"合计"_qs),
       zr::fw::column(u"DETAIL_ARCHIVE_NAME"_qs).caption(u"资料名称"_qs).width(30).footer(u"@Count"_qs)});
  grid.setDataSource(&ds);
  grid.resize(900, 600);
  grid.show();
  app.processEvents();

  auto statement = [](const QString &category, const QString &find) -> QString {
    zr::query::ItemQuery q;
    q.categoryCondition = zr::query::ItemCategoryCondition(category);
    q.findCondition = find;
    q.order = QString::fromUtf16(zr::query::kItemDefaultOrder);
    return q.statement();
  };
  // the statement the engine runs, as plain SQLite reads it (the category as its index range);
  // on the server in its own words, text ordered by its GBK bytes with NULLs first (last when
  // descending)
  auto plain = [pg](const QByteArray &low, const QByteArray &high, const QByteArray &find,
                    const QByteArray &tail) -> QByteArray {
    if (!pg)
      return "SELECT A.*,(SELECT B.ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE B WHERE B.ARCHIVE_RECORD_ID "
             "= "
             "A.ARCHIVE_RECORD_ID) AS ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_DETAIL_TABLE A WHERE " +
             find +
             "EXISTS (SELECT B.ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE B WHERE B.ARCHIVE_RECORD_ID = "
             "A.ARCHIVE_RECORD_ID AND B.ARCHIVE_TYPE_ID >= '" +
             low + "' AND B.ARCHIVE_TYPE_ID < '" + high + "') ORDER BY A.DETAIL_ARCHIVE_ID" + tail;
    QByteArray order = " NULLS FIRST" + tail;
    if (tail.startsWith(" DESC"))
      order = " DESC NULLS LAST" + tail.mid(5);
    return "SELECT A.*,(SELECT B.\"ARCHIVE_TYPE_ID\" FROM \"ZR_ARCHIVE_MASTER_TABLE\" B WHERE "
           "B.\"ARCHIVE_RECORD_ID\" = A.\"ARCHIVE_RECORD_ID\") AS \"ARCHIVE_TYPE_ID\" FROM "
           "\"ZR_ARCHIVE_DETAIL_TABLE\" A WHERE " +
           find +
           "EXISTS (SELECT 1 FROM \"ZR_ARCHIVE_MASTER_TABLE\" B WHERE B.\"ARCHIVE_RECORD_ID\" = "
           "A.\"ARCHIVE_RECORD_ID\" AND B.\"ARCHIVE_TYPE_ID\" >= '" +
           low + "' AND B.\"ARCHIVE_TYPE_ID\" < '" + high + "') ORDER BY zr.gbk(A.\"DETAIL_ARCHIVE_ID\")" +
           order;
  };
  auto plainRows = [&](const QByteArray &sql) { return plainDb.walk(sql.constData()); };
  const QByteArray findWord =
      pg ? "(A.\"DETAIL_ARCHIVE_NAME\" LIKE '%审计%') AND " : "(A.DETAIL_ARCHIVE_NAME LIKE '%审计%') AND ";

  // 1. open the top-level category in item-number order: first paint
  QList<double> openT, pageT;
  int screen = 0;
  for (int r = 0; r < runs; ++r) {
    ds.close();
    app.processEvents();
    t.restart();
    ds.setSql(statement(u"201"_qs, {}));
    ds.open();
    grid.viewport()->repaint();
    openT << t.nsecsElapsed() / 1e6;
    screen = std::max(1, grid.rowAt(grid.viewport()->height() - 1) + 1);
    t.restart();
    if (const int read = plainRows(plain("201", "202", {}, " LIMIT " + QByteArray::number(screen)));
        read != screen)
      std::printf("run %d: plain read %d rows for a screen of %d: ANSWERS DIFFER\n", r, read, screen);
    pageT << t.nsecsElapsed() / 1e6;
  }
  const double open = zr::bench::median(openT), page = zr::bench::median(pageT);
  std::printf(
      "open 201 by item number, first screen (%d rows): %.2f ms; plain %s LIMIT %.2f ms; goal %.2f ms "
      "(1.2 x plain + 30 ms): %s\n",
      screen, open, plainName, page, 1.2 * page + 30, open <= 1.2 * page + 30 ? "met" : "MISSED");
  {
    // the join as first written sorts every item of the category before its first row
    t.restart();
    plainRows(
        QByteArray(
            pg ? "SELECT A.*,B.\"ARCHIVE_TYPE_ID\" FROM \"ZR_ARCHIVE_DETAIL_TABLE\" A,"
                 "\"ZR_ARCHIVE_MASTER_TABLE\" B WHERE A.\"ARCHIVE_RECORD_ID\" = B.\"ARCHIVE_RECORD_ID\" AND "
                 "B.\"ARCHIVE_TYPE_ID\" >= '201' AND B.\"ARCHIVE_TYPE_ID\" < '202' ORDER BY "
                 "zr.gbk(\"DETAIL_ARCHIVE_ID\") NULLS FIRST LIMIT "
               : "SELECT A.*,B.ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_DETAIL_TABLE A,ZR_ARCHIVE_MASTER_TABLE B "
                 "WHERE "
                 "A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID AND B.ARCHIVE_TYPE_ID >= '201' AND "
                 "B.ARCHIVE_TYPE_ID < '202' ORDER BY DETAIL_ARCHIVE_ID LIMIT ") +
        QByteArray::number(screen));
    std::printf("  (for comparison, the two-table join in plain %s, first screen once: %.1f ms)\n", plainName,
                t.nsecsElapsed() / 1e6);
  }

  // 2. "末条" on the whole list. The dataset reads the last rows from the end of the list
  //    (nothing in between is read or cached); the grid then places them by the row count, which
  //    its totals row has computed after the first screen. Timed both ways: the dataset alone, and
  //    the window's case, after the totals are shown.
  QList<double> tailT, lastT, totalsT, plainLastT;
  QString lastId;
  qint64 fetched = 0;
  for (int r = 0; r < runs; ++r) {
    zr::data::Dataset alone;
    alone.setDatabase(&db);
    alone.setSql(statement(u"201"_qs, {}));
    alone.open();
    t.restart();
    alone.last();
    tailT << t.nsecsElapsed() / 1e6;
    fetched = alone.fetchedCount();
    lastId = alone.fieldByName(u"DETAIL_ARCHIVE_ID"_qs)->asString();
    ds.close();
    ds.setSql(statement(u"201"_qs, {}));
    t.restart();
    ds.open();
    grid.viewport()->repaint();
    while (!grid.totalsKnown())
      app.processEvents();
    totalsT << t.nsecsElapsed() / 1e6;
    t.restart();
    ds.last();
    grid.viewport()->repaint();
    lastT << t.nsecsElapsed() / 1e6;
    t.restart();
    plainRows(plain("201", "202", {}, " DESC LIMIT " + QByteArray::number(screen)));
    plainLastT << t.nsecsElapsed() / 1e6;
  }
  const double tail = zr::bench::median(tailT), last = zr::bench::median(lastT);
  // the last item as plain SQL finds it, untimed
  const QByteArray lastSql = plain("201", "202", {}, " DESC LIMIT 1");
  const QString plainLastId = plainDb.text(
      QByteArray(QByteArray(pg ? "SELECT \"DETAIL_ARCHIVE_ID\" FROM (" : "SELECT DETAIL_ARCHIVE_ID FROM (") +
                 lastSql + (pg ? ") L" : ")"))
          .constData());
  std::printf(
      "last row of %d items, read from the end: %.2f ms (goal 100 ms: %s; %lld rows read, last item %s); "
      "in the grid after its totals: %.2f ms (%s); plain %s last screen %.2f ms; the totals row "
      "(count of the list) %.0f ms after opening%s\n",
      volumes * items, tail, tail <= 100 ? "met" : "MISSED", qlonglong(fetched), qPrintable(lastId), last,
      last <= 100 ? "met" : "MISSED", plainName, zr::bench::median(plainLastT), zr::bench::median(totalsT),
      plainLastId == lastId ? "" : qPrintable(u"  ANSWERS DIFFER (plain last item " + plainLastId + u')'));

  {
    // "末条" right after opening, before the count: timed up to the moment the grid's model has the
    // last row at the cursor (its rows read from the end, nothing in between). In the last run the
    // count running in the background then comes, and numbers the rows where they stand.
    QList<double> shownT;
    bool beforeCount = true, stayed = false;
    double counted = 0;
    int row = -1, window = 0;
    QString number;
    qint64 between = 0;
    zr::data::DatasetModel *model = grid.datasetModel();
    const int idColumn = grid.columnOf(u"DETAIL_ARCHIVE_ID"_qs);
    for (int r = 0; r < runs; ++r) {
      ds.close();
      ds.setSql(statement(u"201"_qs, {}));
      ds.open();
      grid.viewport()->repaint();
      t.restart();
      ds.last();
      while ((row = grid.currentIndex().row()) < 0 || row != model->rowCount() - 1 ||
             model->index(row, idColumn).data().toString() != lastId)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
      grid.viewport()->repaint();
      shownT << t.nsecsElapsed() / 1e6;
      beforeCount = beforeCount && !ds.positionKnown();
      between = ds.fetchedCount();
      window = model->rowCount();
    }
    while (!ds.positionKnown())
      app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    counted = t.nsecsElapsed() / 1e6;
    stayed = grid.currentIndex().row() == row && model->index(row, idColumn).data().toString() == lastId;
    number = model->headerData(row, Qt::Vertical).toString();
    const double shown = zr::bench::median(shownT), plainLast = zr::bench::median(plainLastT);
    std::printf(
        "last row right after opening, before the count: at the cursor in the grid in %.2f ms, %.1f x "
        "plain %s's last screen (goal 100 ms: %s; %s; window of %d rows from the end, %lld rows "
        "read from the start); the count came %.0f ms after 末条, and the cursor %s on row %d, "
        "numbered %s\n",
        shown, shown / plainLast, plainName, shown <= 100 && beforeCount ? "met" : "MISSED",
        beforeCount ? "the count had not come" : "THE COUNT HAD COME", window, qlonglong(between), counted,
        stayed ? "stayed" : "MOVED", row, qPrintable(number));
  }

  // 3. a find with LIKE '%text%' over one category's items: first screen, then the full count
  const QString word = u"(A.DETAIL_ARCHIVE_NAME LIKE '%审计%')"_qs;
  if (qEnvironmentVariableIsSet("ZR_BENCH_SHOW_SQL") && pg) {
    // the plans of the plain find and of the engine's, and of the engine's opening of 201, as the
    // server runs them
    const QByteArray base = plain("201003", "201004", findWord, " LIMIT 28");
    const QByteArray engine = db.translateStatement(statement(u"201003"_qs, word)).sql.toUtf8();
    const QByteArray opening = db.translateStatement(statement(u"201"_qs, {})).sql.toUtf8() + " LIMIT 28";
    for (const QByteArray &q : {base, engine, opening}) {
      std::printf("%s\n", q.constData());
      PGresult *r = PQexec(plainDb.pg(), QByteArray("EXPLAIN ANALYZE " + q).constData());
      for (int i = 0; i < PQntuples(r); ++i)
        std::printf("  %s\n", PQgetvalue(r, i, 0));
      PQclear(r);
    }
  } else if (qEnvironmentVariableIsSet("ZR_BENCH_SHOW_SQL")) {
    sqlite3 *h = db.handle();
    const QByteArray base = plain("201003", "201004", findWord, {});
    QByteArray fetch = base;
    fetch.replace("AS ARCHIVE_TYPE_ID FROM", "AS ARCHIVE_TYPE_ID, rowid AS ZR_ROWID FROM");
    fetch += ", rowid";
    for (const QByteArray &q : QList<QByteArray>{base + " LIMIT 28", fetch, fetch + " LIMIT 256"}) {
      sqlite3_stmt *st = nullptr;
      sqlite3_prepare_v2(h, QByteArray("EXPLAIN QUERY PLAN " + q).constData(), -1, &st, nullptr);
      std::printf("%s\n", q.constData());
      while (sqlite3_step(st) == SQLITE_ROW)
        std::printf("  %s\n", reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
      sqlite3_finalize(st);
      t.restart();
      plainRows(q);
      std::printf("  %.1f ms\n", t.nsecsElapsed() / 1e6);
      t.restart();
      int n = 0;
      {
        zr::sql::Query eq(db, QString::fromUtf8(q));
        while (eq.next())
          ++n;
      }
      std::printf("  engine Query: %d rows %.1f ms\n", n, t.nsecsElapsed() / 1e6);
      std::printf("  translated: %s\n", qPrintable(db.translateStatement(QString::fromUtf8(q)).sql));
    }
  }
  QList<double> findT, plainFindT, countT, plainCountT;
  qint64 found = 0;
  int plainFound = 0;
  for (int r = 0; r < runs; ++r) {
    ds.close();
    t.restart();
    ds.setSql(statement(u"201003"_qs, word));
    ds.open();
    const double opened = t.nsecsElapsed() / 1e6;
    grid.viewport()->repaint();
    findT << t.nsecsElapsed() / 1e6;
    if (qEnvironmentVariableIsSet("ZR_BENCH_SHOW_SQL"))
      std::printf("  (run %d: open %.1f ms, then the paint: %.1f ms; %lld rows read)\n", r, opened,
                  findT.last(), qlonglong(ds.fetchedCount()));
    t.restart();
    found = ds.recordCount();
    countT << t.nsecsElapsed() / 1e6;
    t.restart();
    plainRows(plain("201003", "201004", findWord, " LIMIT " + QByteArray::number(screen)));
    plainFindT << t.nsecsElapsed() / 1e6;
    t.restart();
    plainFound = int(plainDb.count(
        pg ? "SELECT COUNT(*) FROM \"ZR_ARCHIVE_DETAIL_TABLE\" A WHERE (A.\"DETAIL_ARCHIVE_NAME\" LIKE "
             "'%审计%') AND "
             "EXISTS (SELECT 1 FROM \"ZR_ARCHIVE_MASTER_TABLE\" B WHERE B.\"ARCHIVE_RECORD_ID\" = "
             "A.\"ARCHIVE_RECORD_ID\" AND B.\"ARCHIVE_TYPE_ID\" >= '201003' AND B.\"ARCHIVE_TYPE_ID\" < "
             "'201004')"
           : "SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE A WHERE (A.DETAIL_ARCHIVE_NAME LIKE '%审计%') AND "
             "EXISTS (SELECT B.ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE B WHERE B.ARCHIVE_RECORD_ID = "
             "A.ARCHIVE_RECORD_ID AND B.ARCHIVE_TYPE_ID >= '201003' AND B.ARCHIVE_TYPE_ID < '201004')"));
    plainCountT << t.nsecsElapsed() / 1e6;
  }
  const double f = zr::bench::median(findT), pf = zr::bench::median(plainFindT);
  const double c = zr::bench::median(countT), pc = zr::bench::median(plainCountT);
  std::printf(
      "find LIKE '%%审计%%' in 201003: first screen %.2f ms vs plain %.2f ms, ratio %.2f (goal 1.2); count "
      "%lld in %.2f ms vs plain %d in %.2f ms, ratio %.2f (goal 1.2)%s\n",
      f, pf, f / pf, qlonglong(found), c, plainFound, pc, c / pc,
      found == plainFound ? "" : "  ANSWERS DIFFER");
  return 0;
}
