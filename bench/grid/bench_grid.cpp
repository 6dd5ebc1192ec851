// The grid over a large result: opening it with its footers and showing the first screen, its
// totals row, and scrolling from the first to the last row, beside plain SQLite doing the same
// work on the same file.
//   bench_grid [rows=1000000] [steps=2000] [--server CONNINFO]
// The first screen is timed against a plain LIMIT page of the rows it shows (goal: 1.2 x that +
// 30 ms); the totals ratio is grid time / plain SQLite time (median of 5); the scroll figure is
// the longest single step against one screen refresh (16.7 ms). --server: the same on an empty
// PostgreSQL database, beside plain libpq on a connection of its own.
#include "bench/common/plain.h"
#include "controls/tzrndbgrid.h"
#include "db/installer.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/datasetmodel.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void fill(zr::bench::Plain &plain, int rows) {
  const char *insert = plain.pick(
      "INSERT INTO SYS_PRINT_TABLE(PRINT_NAME,TOP_MARGIN,BUTTOM_MARGIN) VALUES(?,?,?)",
      "INSERT INTO \"SYS_PRINT_TABLE\"(\"PRINT_NAME\",\"TOP_MARGIN\",\"BUTTOM_MARGIN\") VALUES($1,$2,$3)");
  plain.exec("BEGIN");
  QList<QList<QVariant>> batch;
  for (int i = 0; i < rows; ++i) {
    batch << QList<QVariant>{QString(u'R' + QString::number(i).rightJustified(8, u'0')), (i % 1000) / 100.0,
                             (i % 7) * 1.5};
    if (batch.size() == 10000 || i + 1 == rows) {
      plain.fill(insert, batch);
      batch.clear();
    }
  }
  plain.exec("COMMIT");
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList args = app.arguments();
  const QString server = zr::bench::takeServer(args);
  const int rows = args.size() > 1 ? args[1].toInt() : 1000000;
  const int steps = args.size() > 2 ? args[2].toInt() : 2000;
  QTemporaryDir tmp;
  qputenv("ZR_SETTINGS_FILE", (tmp.path() + u"/ZRSOFTWARE.ini").toLocal8Bit());
  zr::os::SettingsStore store(tmp.path() + u"/ZRSOFTWARE.ini");
  const auto r = zr::db::install(tmp.path() + u"/data", store, tmp.path() + u"/no-seeds", {}, server);
  if (!r.ok) {
    std::fprintf(stderr, "install failed\n");
    return 1;
  }
  zr::sql::Database db;
  db.open(tmp.path() + u"/data");
  // On the file the engine's own connection, so that only the path through differs.
  zr::bench::Plain plain(db.handle(), server);
  const char *plainName = server.isEmpty() ? "SQLite" : "libpq";
  QElapsedTimer t;
  t.start();
  fill(plain, rows);
  if (!server.isEmpty())
    std::printf("on the server\n");
  std::printf("rows: %d (filled in %.1f s)\n", rows, t.elapsed() / 1000.0);

  zr::data::Dataset ds;
  ds.setDatabase(&db);
  ds.setSql(u"SELECT PRINT_NAME,TOP_MARGIN,BUTTOM_MARGIN FROM SYS_PRINT_TABLE"_qs);
  zr::controls::TZRNDBGrid grid;
  zr::controls::TFieldsData name, top, bottom;
  name.FieldName = u"PRINT_NAME"_qs;
  name.Caption = u"名称"_qs;
  name.Width = 12;
  name.FooterKind = u"@Count"_qs;
  top.FieldName = u"TOP_MARGIN"_qs;
  top.Caption = u"上"_qs;
  top.Width = 10;
  top.DataKind = u"N"_qs;
  top.FooterKind = u"@Sum"_qs;
  top.RoundDecimals = u"2"_qs;
  bottom = top;
  bottom.FieldName = u"BUTTOM_MARGIN"_qs;
  bottom.Caption = u"下"_qs;
  grid.SetColumnList({name, top, bottom});
  grid.setDataSource(&ds);
  grid.resize(800, 600);
  grid.show();

  // open and first screen: from opening the query to the end of the grid's first paint, with
  // its footers declared (their totals are started by that paint and follow it); beside plain
  // SQLite reading the same rows with LIMIT, median of 5 each.
  std::vector<double> openTimes, limitTimes, totalsAfter;
  int screenRows = 0;
  for (int run = 0; run < 5; ++run) {
    ds.close();
    app.processEvents();
    t.restart();
    ds.open();
    grid.viewport()->repaint(); // the paint the event loop would deliver first
    const double firstScreen = t.nsecsElapsed() / 1e6;
    openTimes.push_back(firstScreen);
    if (grid.totalsKnown())
      std::printf("run %d: the totals did not wait for the first screen\n", run);
    while (!grid.totalsKnown())
      app.processEvents();
    totalsAfter.push_back(t.nsecsElapsed() / 1e6);
    screenRows = grid.rowAt(grid.viewport()->height() - 1) + 1;
    if (screenRows <= 0)
      screenRows = int(ds.fetchedCount());
    t.restart();
    const QByteArray limit =
        plain.pick("SELECT PRINT_NAME,TOP_MARGIN,BUTTOM_MARGIN FROM SYS_PRINT_TABLE LIMIT ",
                   "SELECT \"PRINT_NAME\",\"TOP_MARGIN\",\"BUTTOM_MARGIN\" FROM \"SYS_PRINT_TABLE\" LIMIT ") +
        QByteArray::number(screenRows);
    if (const int read = plain.walk(limit.constData()); read != screenRows)
      std::printf("run %d: the plain page read %d rows for a screen of %d: ANSWERS DIFFER\n", run, read,
                  screenRows);
    limitTimes.push_back(t.nsecsElapsed() / 1e6);
  }
  const double first = median(openTimes), page = median(limitTimes);
  std::printf("open and first screen with footers: %.2f ms; plain %s LIMIT %d page %.3f ms; goal %.2f ms "
              "(1.2 x page + 30 ms): %s; totals shown %.2f ms after opening\n",
              first, plainName, screenRows, page, 1.2 * page + 30,
              first <= 1.2 * page + 30 ? "met" : "MISSED", median(totalsAfter));

  // totals: the grid's aggregate statement beside the same aggregates in plain SQLite
  std::vector<double> gridTimes, plainTimes;
  QString gridSum;
  double plainSum = 0;
  for (int i = 0; i < 5; ++i) {
    t.restart();
    grid.RefreshFooter();
    gridTimes.push_back(t.nsecsElapsed() / 1e6);
    gridSum = grid.footerText(1);
    t.restart();
    plainSum =
        plain.real(plain.pick("SELECT SUM(TOP_MARGIN),SUM(BUTTOM_MARGIN),COUNT(*) FROM SYS_PRINT_TABLE",
                              "SELECT SUM(\"TOP_MARGIN\"),SUM(\"BUTTOM_MARGIN\"),COUNT(*) FROM "
                              "\"SYS_PRINT_TABLE\""));
    plainTimes.push_back(t.nsecsElapsed() / 1e6);
  }
  const double g = median(gridTimes), p = median(plainTimes);
  // The footer shows the sum rounded to two places (perhaps with group separators).
  const bool same = std::abs(QString(gridSum).remove(u',').toDouble() - plainSum) < 0.006 &&
                    QString(grid.footerText(0)).remove(u',').toLongLong() == rows;
  std::printf("totals: grid %.2f ms (sum %s, count %s, %d walks), plain %s %.2f ms (sum %.2f), ratio "
              "%.2f (goal 1.2)%s\n",
              g, qPrintable(gridSum), qPrintable(grid.footerText(0)), grid.footerWalks, plainName, p,
              plainSum, g / p, same ? "" : "  ANSWERS DIFFER");

  // scrolling: jump to the end once, then from the first row to the last in equal steps
  t.restart();
  ds.last();
  app.processEvents();
  const double toEnd = t.nsecsElapsed() / 1e6;
  QScrollBar *bar = grid.verticalScrollBar();
  double worst = 0, total = 0;
  for (int i = 0; i <= steps; ++i) {
    t.restart();
    bar->setValue(int(qint64(bar->maximum()) * i / steps));
    grid.viewport()->repaint();
    const double ms = t.nsecsElapsed() / 1e6;
    worst = std::max(worst, ms);
    total += ms;
  }
  std::printf("scroll: jump to last row %.2f ms; %d steps over %d model rows, mean %.3f ms, longest %.2f ms "
              "(screen refresh 16.7 ms, ratio %.2f)\n",
              toEnd, steps, grid.model()->rowCount(), total / (steps + 1), worst, worst / 16.7);
  return 0;
}
