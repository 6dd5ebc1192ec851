// Verifying staged volumes into a large archive, beside the least any transfer must do: one
// INSERT ... SELECT of the same rows into the archive and one DELETE from staging, in one
// transaction. The transfer runs every check the layout asks for (the archive number under the
// numbering mode, a column marked not to repeat, the record key) for each record, and moves each
// chunk's accepted records in the chunk's own transaction.
// usage: bench_transfer [ARCHIVE [STAGED [RUNS]]] [--server CONNINFO]   (defaults 1000000, 100000 and 3)
// --server: the same on an empty PostgreSQL database; the least is then done by plain libpq on a
// connection of its own, the columns named (the server's own row number is left to it).
#include "bench/common/plain.h"
#include "catalogue/fieldlayout.h"
#include "db/installer.h"
#include "db/schema.h"
#include "excel/transfer.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const QString kInsert = u"(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,DATE_FIELD1,TEXT_FIELD1,"
                        u"TEXT_FIELD2,TEXT_NOTE,NUMBER_FIELD1) VALUES(:K,:C,:A,:N,:D,:T1,:T2,:NOTE,:NUM)"_qs;

// Rows in the shape of real volumes: a number, a title, a date, two short texts and a note.
void fill(zr::sql::Database &db, const QString &table, const QString &prefix, qint64 from, qint64 n) {
  const QString syll = QStringLiteral("档案资料目录卷宗文件归档保管期限密级机构年度类别张王李赵刘陈");
  zr::sql::Query q(db, u"INSERT INTO "_qs + table + kInsert);
  zr::sql::Transaction tx(db);
  for (qint64 i = from; i < from + n; ++i) {
    q.bind(u":K"_qs, QString(prefix + QString::number(i).rightJustified(10, u'0')));
    q.bind(u":C"_qs,
           i % 3 == 0 ? u"202"_qs : QString(u"201"_qs + QString::number(1 + i % 9).rightJustified(3, u'0')));
    q.bind(u":A"_qs, QString(prefix + u"-" + QString::number(i)));
    q.bind(u":N"_qs, QString(QString(syll[i % syll.size()]) + syll[(i / 7) % syll.size()] + u"关于" +
                             QString::number(i)));
    q.bind(u":D"_qs, QDate(2000, 1, 1).addDays(i % 9000).toString(Qt::ISODate));
    q.bind(u":T1"_qs, QString(prefix + u"X" + QString::number(i)));
    q.bind(u":T2"_qs, QString(QString(syll[(i * 3) % syll.size()]) + u"架"));
    q.bind(u":NOTE"_qs, QString(u"备注"_qs + QString::number(i % 100)));
    q.bind(u":NUM"_qs, double(i % 1000) / 4);
    q.exec();
    q.reset();
  }
  tx.commit();
}

void unstage(zr::sql::Database &db) {
  zr::sql::Transaction tx(db);
  db.exec(
      u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID >= 'S' AND ARCHIVE_RECORD_ID < 'T'"_qs);
  db.exec(u"DELETE FROM ZR_TARCHIVE_MASTER_TABLE"_qs);
  tx.commit();
}

double median(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  const QString server = zr::bench::takeServer(args);
  const qint64 archive = args.size() > 1 ? args[1].toLongLong() : 1000000;
  const qint64 staged = args.size() > 2 ? args[2].toLongLong() : 100000;
  const int runs = args.size() > 3 ? args[3].toInt() : 3;
  QTemporaryDir tmp;
  qputenv("ZR_SETTINGS_FILE", (tmp.path() + u"/ZRSOFTWARE.ini").toLocal8Bit());
  zr::os::SettingsStore store(tmp.path() + u"/ZRSOFTWARE.ini");
  const QString data = tmp.path() + u"/data";
  if (!zr::db::install(data, store, tmp.path() + u"/no-seeds", {}, server).ok) {
    std::fprintf(stderr, "install failed\n");
    return 1;
  }
  zr::sql::Database db;
  db.open(data);
  // The plain side on the server: a connection of its own and the same move written for it.
  std::unique_ptr<zr::bench::Plain> plain;
  QByteArray plainMove;
  if (!server.isEmpty()) {
    plain = std::make_unique<zr::bench::Plain>(nullptr, server);
    QStringList cols;
    for (const auto &c : zr::db::archiveTable(u"ZR_ARCHIVE_MASTER_TABLE"_qs)->columns)
      cols << u'"' + c.name + u'"';
    plainMove = (u"INSERT INTO \"ZR_ARCHIVE_MASTER_TABLE\"(" % cols.join(u',') % u") SELECT " %
                 cols.join(u',') % u" FROM \"ZR_TARCHIVE_MASTER_TABLE\"")
                    .toUtf8();
  }
  using zr::catalogue::LayoutLevel;
  for (const QString &top : {u"201"_qs, u"202"_qs}) {
    zr::catalogue::LoadLayout(db, LayoutLevel::Volume, top);
    // one text column the layout marks as not to repeat, indexed as the layout window makes it
    db.exec(u"UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_ITERATION = 1 WHERE FIELD_NAME = 'TEXT_FIELD1' "
            u"AND ARCHIVE_TYPE_ID = '"_qs +
            top + u"'");
    for (const auto &f : zr::catalogue::ReadLayout(db, LayoutLevel::Volume, top).repeatFields())
      zr::catalogue::EnsureLayoutIndex(db, LayoutLevel::Volume, f);
  }
  QElapsedTimer t;
  t.start();
  fill(db, u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"A"_qs, 0, archive);
  std::printf("archive of %lld volumes filled in %.1f s\n", archive, t.elapsed() / 1000.0);

  QList<double> tTransfer, tPlain;
  qint64 moved = 0, plainMoved = 0;
  for (int r = 0; r < runs; ++r) {
    for (int side = 0; side < 2; ++side) {
      unstage(db);
      fill(db, u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"S"_qs, 0, staged);
      t.start();
      if (side == 0) {
        zr::excel::TransferOptions o;
        o.numberingMode = 1;
        o.ask = [](const QString &) { return true; };
        moved = zr::excel::TransferVolumes(db, {}, o).transferred;
        tTransfer << t.nsecsElapsed() / 1e6;
      } else if (plain) {
        plain->exec("BEGIN");
        plainMoved = plain->exec(plainMove.constData());
        plain->exec("DELETE FROM \"ZR_TARCHIVE_MASTER_TABLE\"");
        plain->exec("COMMIT");
        tPlain << t.nsecsElapsed() / 1e6;
      } else {
        zr::sql::Transaction tx(db);
        plainMoved =
            db.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE SELECT * FROM ZR_TARCHIVE_MASTER_TABLE"_qs);
        db.exec(u"DELETE FROM ZR_TARCHIVE_MASTER_TABLE"_qs);
        tx.commit();
        tPlain << t.nsecsElapsed() / 1e6;
      }
    }
  }
  const double a = median(tTransfer), b = median(tPlain);
  if (plain)
    std::printf("on the server, the plain side by libpq\n");
  std::printf("%lld staged volumes into an archive of %lld, median of %d runs\n", staged, archive, runs);
  std::printf("transfer with checks  %9.1f ms  (%lld moved)%s\n", a, moved,
              moved == plainMoved
                  ? ""
                  : qPrintable(u"  ANSWERS DIFFER (plain moved " % QString::number(plainMoved) % u')'));
  std::printf("plain INSERT+DELETE   %9.1f ms\n", b);
  std::printf("ratio (plain / transfer) %6.2f  (at least 0.50 wanted)\n", b / a);
  return 0;
}
