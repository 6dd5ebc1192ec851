// Importing a large worksheet into the staging table, beside the least any import must do: read
// the same workbook and insert its rows with one prepared statement in transactions of the same
// size. Memory is sampled during the import to show it stays flat in the row count.
// usage: bench_import [ROWS [RUNS]] [--server CONNINFO]   (defaults 100000 and 3; 20 columns)
// --server: the same on an empty PostgreSQL database; the floor is then plain libpq, one prepared
// insert on a connection of its own, in the same batches.
#include "bench/common/benchtime.h"
#include "db/installer.h"
#include "excel/importer.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"
#include "platform/workbook/sheetreader.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <optional>
#include <xlsxwriter.h>

#include <libpq-fe.h>

namespace {

constexpr int kCols = 20;
constexpr int kBatch = 2000;

long rssKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

// Column c of the sheet feeds a staging column of its kind: numbers, dates or text.
QStringList targetColumns() {
  QStringList out;
  int number = 0, date = 0, text = 0;
  for (int c = 0; c < kCols; ++c) {
    if (c % 5 == 2)
      out << u"NUMBER_FIELD"_qs + QString::number(++number);
    else if (c % 5 == 3)
      out << u"DATE_FIELD"_qs + QString::number(++date);
    else if (c == 0)
      out << u"ARCHIVE_ID"_qs;
    else if (c == 1)
      out << u"ARCHIVE_NAME"_qs;
    else
      out << u"TEXT_FIELD"_qs + QString::number(++text);
  }
  return out;
}

// A workbook in the shape users bring: shared strings from a bounded vocabulary, numbers, real
// dates with a date format.
void makeInput(const QString &path, qint64 rows) {
  lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
  lxw_worksheet *ws = workbook_add_worksheet(wb, "数据");
  lxw_format *date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy-mm-dd");
  for (int c = 0; c < kCols; ++c)
    worksheet_write_string(ws, 0, lxw_col_t(c), (u"列" + QString::number(c + 1)).toUtf8().constData(),
                           nullptr);
  const QString syll = QStringLiteral("档案资料目录卷宗文件归档保管期限密级机构年度类别张王李赵刘陈");
  for (qint64 r = 1; r <= rows; ++r)
    for (int c = 0; c < kCols; ++c) {
      if (c == 0)
        worksheet_write_string(ws, lxw_row_t(r), 0, QByteArray("A" + QByteArray::number(r)).constData(),
                               nullptr);
      else if (c % 5 == 2)
        worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), double(r % 10000) / 4 + c, nullptr);
      else if (c % 5 == 3)
        worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), double(36526 + (r + c) % 9000), date);
      else {
        const qint64 i = (r * 7 + c) % 1000;
        const QString v = QString(syll[i % syll.size()]) + syll[(i / 7) % syll.size()] + QString::number(i);
        worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toUtf8().constData(), nullptr);
      }
    }
  workbook_close(wb);
}

// The floor: the same reader, one prepared statement, the same batches, nothing else.
qint64 bareImport(zr::sql::Database &db, const QString &path) {
  auto sheet = zr::workbook::SheetReader::open(path);
  const QStringList cols = targetColumns();
  QStringList params;
  for (int i = 0; i < cols.size() + 2; ++i)
    params << u":P"_qs + QString::number(i);
  zr::sql::Query ins(db, u"INSERT INTO ZR_TARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,"_qs +
                             cols.join(u',') + u") VALUES(" + params.join(u',') + u')');
  QStringList fields;
  qint64 n = 0;
  std::optional<zr::sql::Transaction> tx;
  while (sheet->next(fields)) {
    if (!tx)
      tx.emplace(db);
    ins.bindIndex(1, QString(u"B"_qs + QString::number(n)));
    ins.bindIndex(2, u"201"_qs);
    for (int i = 0; i < cols.size(); ++i)
      ins.bindIndex(3 + i, fields[i]);
    ins.exec();
    ins.reset();
    if (++n % kBatch == 0) {
      tx->commit();
      tx.reset();
    }
  }
  if (tx)
    tx->commit();
  return n;
}

// The floor on the server: the same reader, one libpq prepared insert, the same batches.
qint64 bareImportOnServer(PGconn *c, const QString &path) {
  auto sheet = zr::workbook::SheetReader::open(path);
  const QStringList cols = targetColumns();
  QStringList quoted, params;
  for (const QString &col : cols)
    quoted << u'"' + col + u'"';
  for (int i = 1; i <= cols.size() + 2; ++i)
    params << u'$' + QString::number(i);
  static bool prepared = false;
  if (!prepared) {
    const QByteArray sql = (u"INSERT INTO \"ZR_TARCHIVE_MASTER_TABLE\"(\"ARCHIVE_RECORD_ID\",\"ARCHIVE_TYPE_ID\","_qs +
                            quoted.join(u',') + u") VALUES(" + params.join(u',') + u')')
                               .toUtf8();
    PQclear(PQprepare(c, "ins", sql.constData(), 0, nullptr));
    prepared = true;
  }
  QStringList fields;
  qint64 n = 0;
  bool open = false;
  QList<QByteArray> v(cols.size() + 2);
  std::vector<const char *> values(cols.size() + 2);
  while (sheet->next(fields)) {
    if (!open) {
      PQclear(PQexec(c, "BEGIN"));
      open = true;
    }
    v[0] = "B" + QByteArray::number(n);
    v[1] = "201";
    for (int i = 0; i < cols.size(); ++i)
      v[2 + i] = fields[i].toUtf8();
    for (int i = 0; i < v.size(); ++i)
      values[i] = v[i].isEmpty() ? nullptr : v[i].constData();
    PGresult *r = PQexecPrepared(c, "ins", int(v.size()), values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
      std::fprintf(stderr, "insert: %s", PQerrorMessage(c));
    PQclear(r);
    if (++n % kBatch == 0) {
      PQclear(PQexec(c, "COMMIT"));
      open = false;
    }
  }
  if (open)
    PQclear(PQexec(c, "COMMIT"));
  return n;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString server;
  if (const qsizetype at = args.indexOf(u"--server"_qs); at >= 0 && at + 1 < args.size()) {
    server = args.at(at + 1);
    args.remove(at, 2);
  }
  const qint64 rows = args.size() > 0 ? args[0].toLongLong() : 100000;
  const int runs = args.size() > 1 ? args[1].toInt() : 3;
  QTemporaryDir tmp;
  qputenv("ZR_SETTINGS_FILE", (tmp.path() + u"/ZRSOFTWARE.ini").toLocal8Bit());
  zr::os::SettingsStore store(tmp.path() + u"/ZRSOFTWARE.ini");
  const QString data = tmp.path() + u"/data";
  if (!zr::db::install(data, store, tmp.path() + u"/no-seeds", {}, server).ok) {
    std::fprintf(stderr, "install failed\n");
    return 1;
  }
  const QString book = tmp.path() + u"/input.xlsx";
  makeInput(book, rows);
  zr::sql::Database db;
  db.open(data);
  PGconn *plain = server.isEmpty() ? nullptr : PQconnectdb(server.toUtf8().constData());
  zr::excel::Mapping mapping;
  const QStringList cols = targetColumns();
  for (int c = 0; c < kCols; ++c)
    mapping << zr::excel::MappingPair{u"列"_qs + QString::number(c + 1), cols[c]};

  long rssAtTenth = 0, rssPeak = 0;
  qint64 imported = 0;
  const auto [tImport, tBare] = zr::bench::timePair(
      runs,
      [&] {
        auto sheet = zr::workbook::SheetReader::open(book);
        zr::excel::Options o;
        o.userName = u"bench"_qs;
        o.workingDate = u"2026-01-01"_qs;
        o.batchRows = kBatch;
        o.progress = [&](qint64 read) {
          if (read % 1000 == 0) {
            const long kb = rssKb();
            rssPeak = std::max(rssPeak, kb);
            if (read <= rows / 10)
              rssAtTenth = std::max(rssAtTenth, kb);
          }
          return true;
        };
        imported = zr::excel::importVolumes(db, *sheet, u"201"_qs, mapping, o).imported;
      },
      [&] {
        // Both sides first remove the rows the other left, as the import does for its category.
        db.exec(u"DELETE FROM ZR_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '201'"_qs);
        if (plain)
          bareImportOnServer(plain, book);
        else
          bareImport(db, book);
      });
  PQfinish(plain);
  std::printf("%s\n", server.isEmpty() ? "on the embedded file" : "on the server");
  std::printf("rows %lld x %d columns, batches of %d, median of %d runs\n", rows, kCols, kBatch, runs);
  std::printf("import into staging   %9.1f ms  (%lld rows imported)\n", tImport, imported);
  std::printf("bare prepared insert  %9.1f ms  (%s)\n", tBare, plain ? "libpq" : "the engine's Query");
  std::printf("ratio (bare / import) %9.2f  (at least 0.70 wanted)\n", tBare / tImport);
  std::printf("RSS during import: %ld KB by the first tenth of the rows, %ld KB at most\n", rssAtTenth,
              rssPeak);
  return 0;
}
