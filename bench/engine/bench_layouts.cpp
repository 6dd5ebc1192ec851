// What the layouts and the numbering scope ask of the engine, beside plain SQLite:
//   bench_layouts [volumes=1000000] [dir] [--server CONNINFO]
// Every volume sits in one category (the worst case for a per-category counter). Figures are
// medians of alternating runs on the same connection and file; the ratio is engine / SQLite.
// --server: the same on an empty PostgreSQL database, beside plain libpq on a connection of its
// own running the server's best statements, prepared once.
#include "bench/common/benchtime.h"
#include "bench/common/plain.h"
#include "catalogue/fieldlayout.h"
#include "catalogue/numbering.h"
#include "db/installer.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <cstdio>

using namespace zr::sql;
using zr::bench::timePair;

namespace {

QString engineText(Database &db, const QString &sql) {
  Query q(db, sql);
  return q.next() ? q.value(0).toString() : QString();
}

const char *gPlainName = "sqlite";

void report(const char *what, double e, double r, const QString &a, const QString &b) {
  const double ratio = e / r;
  std::printf("%-40s engine %8.3f ms   %-6s %8.3f ms   ratio %5.2f  %s %s%s\n", what, e, gPlainName, r, ratio,
              ratio <= 1.2 ? "(goal 1.2 met)" : "(goal 1.2 MISSED)", e < 2.0 ? "(under 2 ms)" : "(OVER 2 ms)",
              a == b ? "" : "  ANSWERS DIFFER");
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  const QString server = zr::bench::takeServer(args);
  const int volumes = args.size() > 1 ? args[1].toInt() : 1000000;
  QTemporaryDir tmp(args.size() > 2 ? args[2] + u"/bench-XXXXXX" : QDir::tempPath() + u"/bench-XXXXXX");
  zr::os::SettingsStore store(tmp.path() + u"/settings.ini");
  const auto inst = zr::db::install(tmp.path() + u"/data", store, tmp.path() + u"/none", {}, server);
  if (!inst.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(inst.message));
    return 1;
  }
  Database db;
  db.open(tmp.path() + u"/data");
  // On the file the engine's own connection, so that only the path through differs.
  zr::bench::Plain plain(db.handle(), server);
  gPlainName = plain.name();
  auto pick = [&](const char *lite, const char *pg) { return plain.pick(lite, pg); };
  const QString category = u"201001"_qs;
  {
    QElapsedTimer t;
    t.start();
    QRandomGenerator rng(20261212);
    plain.exec("BEGIN");
    const char *insert =
        pick("INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
             "ARCHIVE_NAME, TEXT_FIELD3) VALUES(?,?,?,?,?)",
             "INSERT INTO \"ZR_ARCHIVE_MASTER_TABLE\"(\"ARCHIVE_RECORD_ID\", \"ARCHIVE_TYPE_ID\", "
             "\"ARCHIVE_ID\", \"ARCHIVE_NAME\", \"TEXT_FIELD3\") VALUES($1,$2,$3,$4,$5)");
    const int perYear = qMax(1, volumes / 10);
    QList<QList<QVariant>> rows;
    for (int i = 0; i < volumes; ++i) {
      // ten years of numbers; every 97th typed by hand with letters, which never count
      const int year = 2015 + qMin(9, i / perYear);
      QString number = QString::number(year) + QString::number(i % perYear + 1).rightJustified(6, u'0');
      if (i % 97 == 0)
        number = QString::number(year) + u"-X" + QString::number(i);
      rows << QList<QVariant>{QString(u'A' + QString::number(i).rightJustified(12, u'0')), category, number,
                              QString(u"档案名称" + QString::number(i)),
                              QString(u"库房" + QString::number(rng.bounded(volumes / 4 + 1)))};
      if (rows.size() == 10000 || i + 1 == volumes) {
        plain.fill(insert, rows);
        rows.clear();
      }
    }
    plain.exec("COMMIT");
    // the layout marks the column for repeat warnings, which makes its index
    zr::catalogue::LayoutField f;
    f.field = u"TEXT_FIELD3"_qs;
    f.type = u"String"_qs;
    f.iteration = 1;
    zr::catalogue::EnsureLayoutIndex(db, zr::catalogue::LayoutLevel::Volume, f);
    plain.exec("ANALYZE");
    if (server.isEmpty())
      std::printf("filled %d volumes in one category in %.1f s, file %.0f MB\n", volumes,
                  t.elapsed() / 1000.0, QFileInfo(db.filePath()).size() / 1048576.0);
    else
      std::printf("filled %d volumes in one category on the server in %.1f s\n", volumes,
                  t.elapsed() / 1000.0);
  }
  const int runs = 201;
  // 1. the year counter of the volume editor in "按档案类别编号": the statement the record
  // controller builds for kind "Y" with the scope's condition
  {
    const auto scope = zr::catalogue::ArchiveNumberingScope(zr::catalogue::PerCategory, category);
    const QString piece = u"SubString(ARCHIVE_ID FROM 5 FOR 6)"_qs;
    const QString sql =
        u"SELECT MAX(ARCHIVE_ID) From ZR_ARCHIVE_MASTER_TABLE WHERE SubString(ARCHIVE_ID FROM 1 "
        u"FOR 4) = '2024' AND " %
        Database::digitsOnly(piece) % u" AND" % scope.counterCondition;
    const char *best =
        pick("SELECT MAX(ARCHIVE_ID) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '201001' "
             "AND ARCHIVE_ID >= '2024' AND ARCHIVE_ID < '2025' AND NOT (substr(ARCHIVE_ID,5,6) GLOB "
             "'*[^0-9]*') AND substr(ARCHIVE_ID,5,6) <> ''",
             "SELECT MAX(\"ARCHIVE_ID\") FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE \"ARCHIVE_TYPE_ID\" = "
             "'201001' AND \"ARCHIVE_ID\" >= '2024' AND \"ARCHIVE_ID\" < '2025' AND "
             "substr(\"ARCHIVE_ID\",5,6) ~ '^[0-9]+$'");
    QString a, b;
    const auto [e, r] = timePair(
        runs, [&] { a = engineText(db, sql); }, [&] { b = plain.text(best); });
    report("year counter, one category", e, r, a, b);
    // the same with the engine's statement kept open and rerun, as a bulk run keeps it; reset
    // after its row as the plain side is, so neither leaves the other a read transaction open
    Query kept(db, sql);
    const auto [e2, r2] = timePair(
        runs,
        [&] {
          a = kept.next() ? kept.value(0).toString() : QString();
          kept.reset();
        },
        [&] { b = plain.text(best); });
    report("  the statement kept and rerun", e2, r2, a, b);
    const char *old =
        pick("SELECT MAX(substr(ARCHIVE_ID,5,6)) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = "
             "'201001' AND ARCHIVE_ID >= '2024' AND ARCHIVE_ID < '2025' AND NOT (substr(ARCHIVE_ID,5,6) "
             "GLOB '*[^0-9]*') AND substr(ARCHIVE_ID,5,6) <> ''",
             "SELECT MAX(substr(\"ARCHIVE_ID\",5,6)) FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE "
             "\"ARCHIVE_TYPE_ID\" = '201001' AND \"ARCHIVE_ID\" >= '2024' AND \"ARCHIVE_ID\" < '2025' AND "
             "substr(\"ARCHIVE_ID\",5,6) ~ '^[0-9]+$'");
    QString c;
    const double scan = zr::bench::timeMs(3, [&] { c = plain.text(old); });
    std::printf("  (MAX over the number pieces reads the whole year: %.2f ms, answer %s of %s)\n", scan,
                qPrintable(c), qPrintable(a));
  }
  // 2. a repeat warning on save: another volume of the scope with the same text value
  {
    const QString value = u"库房"_qs + QString::number(volumes / 8);
    const QString sql = u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE TEXT_FIELD3 = '" % value %
                        u"' AND ARCHIVE_RECORD_ID <> 'A000000000001' AND ARCHIVE_TYPE_ID = '201001'";
    const QByteArray best =
        server.isEmpty()
            ? sql.toUtf8()
            : (u"SELECT \"ARCHIVE_ID\" FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE \"TEXT_FIELD3\" = '" % value %
               u"' AND \"ARCHIVE_RECORD_ID\" <> 'A000000000001' AND \"ARCHIVE_TYPE_ID\" = '201001'")
                  .toUtf8();
    QString a, b;
    const auto [e, r] = timePair(
        runs, [&] { a = engineText(db, sql); }, [&] { b = plain.text(best.constData()); });
    report("repeat warning on a text column", e, r, a, b);
    Query kept(db, sql);
    const auto [e2, r2] = timePair(
        runs,
        [&] {
          a = kept.next() ? kept.value(0).toString() : QString();
          kept.reset();
        },
        [&] { b = plain.text(best.constData()); });
    report("  the statement kept and rerun", e2, r2, a, b);
  }
  return 0;
}
