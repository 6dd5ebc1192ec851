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
#include "bench/common/benchtime.h"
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
#include <QtWidgets/QApplication>
#include <cstdio>
#include <sqlite3.h>

#ifndef ZR_BENCH_DATA
#define ZR_BENCH_DATA "bench-data"
#endif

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
  Stmt(sqlite3 *h, const char *sql) {
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(h));
      std::exit(1);
    }
  }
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

void fill(sqlite3 *h, int volumes, int items) {
  exec(h, "BEGIN");
  for (int c = 1; c <= 10; ++c) {
    const QByteArray sql =
        "INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,PRIOR_ID,ORDER_ID) "
        "VALUES('201" +
        QByteArray::number(c).rightJustified(3, '0') + "','子类" + QByteArray::number(c) + "','201'," +
        QByteArray::number(c) + ")";
    exec(h, sql.constData());
  }
  Stmt vol(h, "INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
              "CREATE_NAME) VALUES(?,?,?,?,'李四')");
  Stmt item(h, "INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID,"
               "DETAIL_ARCHIVE_NAME,CREATE_NAME) VALUES(?,?,?,?,'张三')");
  quint32 seed = 12345;
  for (int v = 0; v < volumes; ++v) {
    const QByteArray vk = "A" + QByteArray::number(v).rightJustified(11, '0');
    vol.run({vk, "201" + QByteArray::number(v % 10 + 1).rightJustified(3, '0'), "V" + QByteArray::number(v),
             "卷" + QByteArray::number(v)});
    for (int i = 0; i < items; ++i) {
      const int n = v * items + i;
      seed = seed * 1103515245u + 12345u; // item numbers in no particular order of insertion
      const QByteArray number =
          QByteArray::number(seed % 100000000u).rightJustified(8, '0') + "-" + QByteArray::number(n % 100);
      const QByteArray name = (n % 997 == 7 ? "年度审计报告" : "会议纪要") + QByteArray::number(n);
      item.run({vk, "C" + QByteArray::number(n).rightJustified(11, '0'), number, name});
    }
    if (v % 20000 == 19999) {
      exec(h, "COMMIT");
      exec(h, "BEGIN");
    }
  }
  exec(h, "COMMIT");
}

// Plain SQLite: every column of the first n rows (or of all rows when n < 0); the count of rows.
int plainRows(sqlite3 *h, const QByteArray &sql) {
  Stmt s(h, sql.constData());
  int rows = 0;
  while (sqlite3_step(s.st) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(s.st); ++c)
      (void)sqlite3_column_text(s.st, c);
    ++rows;
  }
  return rows;
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int volumes = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int items = argc > 2 ? std::atoi(argv[2]) : 10;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  // The archive is made once and kept under the build folder (bench-data/query-V-I), so later
  // runs only measure.
  const QString home =
      QStringLiteral(ZR_BENCH_DATA) + u"/query-" + QString::number(volumes) + u"-" + QString::number(items);
  const QString ini = home + u"/ZRSOFTWARE.ini";
  qputenv("ZR_SETTINGS_FILE", ini.toLocal8Bit());
  zr::os::SettingsStore store(ini);
  zr::sql::Database db;
  QElapsedTimer t;
  t.start();
  if (!QFile::exists(home + u"/complete")) {
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    if (!zr::db::install(home + u"/data", store, home + u"/no-seeds").ok) {
      std::fprintf(stderr, "install failed\n");
      return 1;
    }
    db.open(home + u"/data");
    fill(db.handle(), volumes, items);
    const double filled = t.elapsed() / 1000.0;
    t.restart();
    zr::query::EnsureItemOrderIndex(db);
    exec(db.handle(), "ANALYZE");
    QFile(home + u"/complete").open(QIODevice::WriteOnly);
    std::printf("volumes %d, items %d made under %s (filled in %.1f s, item-number index %.1f s)\n", volumes,
                volumes * items, qPrintable(home), filled, t.elapsed() / 1000.0);
  } else {
    db.open(home + u"/data");
    std::printf("volumes %d, items %d reused from %s\n", volumes, volumes * items, qPrintable(home));
  }
  sqlite3 *h = db.handle();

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
  // the statement the engine runs, as plain SQLite reads it (the category as its index range)
  auto plain = [](const QByteArray &low, const QByteArray &high, const QByteArray &find,
                  const QByteArray &tail) -> QByteArray {
    return "SELECT A.*,(SELECT B.ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE B WHERE B.ARCHIVE_RECORD_ID = "
           "A.ARCHIVE_RECORD_ID) AS ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_DETAIL_TABLE A WHERE " +
           find +
           "EXISTS (SELECT B.ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE B WHERE B.ARCHIVE_RECORD_ID = "
           "A.ARCHIVE_RECORD_ID AND B.ARCHIVE_TYPE_ID >= '" +
           low + "' AND B.ARCHIVE_TYPE_ID < '" + high + "') ORDER BY A.DETAIL_ARCHIVE_ID" + tail;
  };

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
    plainRows(h, plain("201", "202", {}, " LIMIT " + QByteArray::number(screen)));
    pageT << t.nsecsElapsed() / 1e6;
  }
  const double open = zr::bench::median(openT), page = zr::bench::median(pageT);
  std::printf(
      "open 201 by item number, first screen (%d rows): %.2f ms; plain SQLite LIMIT %.2f ms; goal %.2f ms "
      "(1.2 x plain + 30 ms): %s\n",
      screen, open, page, 1.2 * page + 30, open <= 1.2 * page + 30 ? "met" : "MISSED");
  {
    // the join as first written sorts every item of the category before its first row
    t.restart();
    plainRows(
        h, "SELECT A.*,B.ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_DETAIL_TABLE A,ZR_ARCHIVE_MASTER_TABLE B WHERE "
           "A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID AND B.ARCHIVE_TYPE_ID >= '201' AND B.ARCHIVE_TYPE_ID "
           "< '202' ORDER BY DETAIL_ARCHIVE_ID LIMIT " +
               QByteArray::number(screen));
    std::printf("  (for comparison, the two-table join in plain SQLite, first screen once: %.1f ms)\n",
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
    plainRows(h, plain("201", "202", {}, " DESC LIMIT " + QByteArray::number(screen)));
    plainLastT << t.nsecsElapsed() / 1e6;
  }
  const double tail = zr::bench::median(tailT), last = zr::bench::median(lastT);
  std::printf(
      "last row of %d items, read from the end: %.2f ms (goal 100 ms: %s; %lld rows read, last item %s); "
      "in the grid after its totals: %.2f ms (%s); plain SQLite last screen %.2f ms; the totals row "
      "(count of the list) %.0f ms after opening\n",
      volumes * items, tail, tail <= 100 ? "met" : "MISSED", qlonglong(fetched), qPrintable(lastId), last,
      last <= 100 ? "met" : "MISSED", zr::bench::median(plainLastT), zr::bench::median(totalsT));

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
        "plain SQLite's last screen (goal 100 ms: %s; %s; window of %d rows from the end, %lld rows "
        "read from the start); the count came %.0f ms after 末条, and the cursor %s on row %d, "
        "numbered %s\n",
        shown, shown / plainLast, shown <= 100 && beforeCount ? "met" : "MISSED",
        beforeCount ? "the count had not come" : "THE COUNT HAD COME", window, qlonglong(between), counted,
        stayed ? "stayed" : "MOVED", row, qPrintable(number));
  }

  // 3. a find with LIKE '%text%' over one category's items: first screen, then the full count
  const QString word = u"(A.DETAIL_ARCHIVE_NAME LIKE '%审计%')"_qs;
  if (qEnvironmentVariableIsSet("ZR_BENCH_SHOW_SQL")) {
    const QByteArray base = plain("201003", "201004", "(A.DETAIL_ARCHIVE_NAME LIKE '%审计%') AND ", {});
    QByteArray fetch = base;
    fetch.replace("AS ARCHIVE_TYPE_ID FROM", "AS ARCHIVE_TYPE_ID, rowid AS ZR_ROWID FROM");
    fetch += ", rowid";
    for (const QByteArray &q : QList<QByteArray>{base + " LIMIT 28", fetch, fetch + " LIMIT 256"}) {
      Stmt s(h, QByteArray("EXPLAIN QUERY PLAN " + q).constData());
      std::printf("%s\n", q.constData());
      while (sqlite3_step(s.st) == SQLITE_ROW)
        std::printf("  %s\n", reinterpret_cast<const char *>(sqlite3_column_text(s.st, 3)));
      t.restart();
      plainRows(h, q);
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
    plainRows(h, plain("201003", "201004", "(A.DETAIL_ARCHIVE_NAME LIKE '%审计%') AND ",
                       " LIMIT " + QByteArray::number(screen)));
    plainFindT << t.nsecsElapsed() / 1e6;
    t.restart();
    {
      Stmt s(h,
             "SELECT COUNT(*) FROM ZR_ARCHIVE_DETAIL_TABLE A WHERE (A.DETAIL_ARCHIVE_NAME LIKE '%审计%') AND "
             "EXISTS (SELECT B.ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE B WHERE B.ARCHIVE_RECORD_ID = "
             "A.ARCHIVE_RECORD_ID AND B.ARCHIVE_TYPE_ID >= '201003' AND B.ARCHIVE_TYPE_ID < '201004')");
      sqlite3_step(s.st);
      plainFound = sqlite3_column_int(s.st, 0);
    }
    plainCountT << t.nsecsElapsed() / 1e6;
  }
  const double f = zr::bench::median(findT), pf = zr::bench::median(plainFindT);
  const double c = zr::bench::median(countT), pc = zr::bench::median(plainCountT);
  std::printf(
      "find LIKE '%%审计%%' in 201003: first screen %.2f ms vs plain %.2f ms, ratio %.2f (goal 1.2); count "
      "%lld in %.2f ms vs plain %d in %.2f ms, ratio %.2f (goal 1.2)\n",
      f, pf, f / pf, qlonglong(found), c, plainFound, pc, c / pc);
  return 0;
}
