// The engine beside plain SQLite on a volume table of realistic width.
//   bench_engine [volumes=1000000] [inserts=100000] [dir] [--server CONNINFO]
// Each figure is the median of several runs; the ratio is engine time / plain SQLite time for
// the same answer, measured in this process on the same database file. --server: the same on an
// empty PostgreSQL database, beside plain libpq on a connection of its own.
#include "bench/common/benchtime.h"
#include "bench/common/plain.h"
#include "catalogue/archivetypes.h"
#include "db/installer.h"
#include "db/schema.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace zr::sql;

namespace {

using zr::bench::median;
using zr::bench::timeMs;
using zr::bench::timePair;

const QString kChinese =
    QStringLiteral("档案资料管理系统文书科技会计人事基建设备声像照片实物荣誉证书合同协议通知报告请示批复决定"
                   "会议纪要年度计划总结"
                   "统计报表财务凭证账簿工程图纸产品说明书专利标准规范制度办法条例章程简报信息调研论文");

QString chinese(QRandomGenerator &rng, int n) {
  QString s;
  s.reserve(n);
  for (int i = 0; i < n; ++i)
    s += kChinese[rng.bounded(int(kChinese.size()))];
  return s;
}

QString ascii(QRandomGenerator &rng, int n) {
  QString s;
  s.reserve(n);
  for (int i = 0; i < n; ++i)
    s += QChar(u'A' + rng.bounded(26));
  return s;
}

// One volume row: about 1.5 KB of values in GBK.
QList<QVariant> volumeRow(QRandomGenerator &rng, const QString &prefix, int i) {
  // Category identifiers, built once on the first call. Each of the top codes 201 to 204 adds
  // itself, nine middle codes of six characters and three leaves of nine characters under each
  // middle code, so the list holds 4 × (1 + 9 × 4) = 148 entries. For example, top 201, sub 3 and
  // leaf 2 give 201003 and 201003002, which are the identifiers the case list below queries.
  static const QStringList cats = [] {
    QStringList c;
    for (int top = 201; top <= 204; ++top) {
      c << QString::number(top);
      for (int sub = 1; sub <= 9; ++sub) {
        const QString mid = QString::number(top) + QStringLiteral("00") + QString::number(sub);
        c << mid;
        for (int leaf = 1; leaf <= 3; ++leaf) // a third level, for the nine-character condition
          c << mid + QStringLiteral("00") + QString::number(leaf);
      }
    }
    return c;
  }();
  QList<QVariant> v;
  // The record identifier is the prefix plus the index padded to twelve digits (prefix A, i 7
  // gives A000000000007), so identifiers stay distinct within one prefix. Next come a random
  // category, then 2024 plus the index padded to six digits, then a name of 30 to 69 characters,
  // since bounded excludes its upper limit.
  v << QString(prefix + QString::number(i).rightJustified(12, u'0')) << cats[rng.bounded(int(cats.size()))]
    << QString(QStringLiteral("2024") + QString::number(i).rightJustified(6, u'0'))
    << chinese(rng, 30 + rng.bounded(40));
  // Day is capped at 28 so every month gives a valid date; years run from 1990 to 2024.
  for (int d = 0; d < 4; ++d)
    v << QDate(1990 + rng.bounded(35), 1 + rng.bounded(12), 1 + rng.bounded(28)).toString(u"yyyy-MM-dd");
  // The ten text columns alternate: even t gets 20 to 47 Latin letters, odd t gets 10 to 23
  // characters from kChinese.
  for (int t = 0; t < 10; ++t)
    v << (t % 2 ? chinese(rng, 10 + rng.bounded(14)) : ascii(rng, 20 + rng.bounded(28)));
  v << chinese(rng, 60 + rng.bounded(19)) << chinese(rng, 60 + rng.bounded(19))
    << chinese(rng, 100 + rng.bounded(27));
  // Quarters of an integer below 100000 give values from 0 to 24999.75.
  for (int n = 0; n < 6; ++n)
    v << double(rng.bounded(100000)) / 4;
  // The row must end up as long as volumeColumns(), because the plain insert binds by position and
  // the engine insert binds row[k] for each column index.
  v << QStringLiteral("管理员") << QStringLiteral("2026-12-11") << QVariant() << QVariant();
  return v;
}

// Column names come from the schema description in its order; both insert statements and the
// positional row layout depend on that order.
QStringList volumeColumns() {
  QStringList c;
  for (const auto &col : zr::db::archiveTable(u"ZR_ARCHIVE_MASTER_TABLE")->columns)
    c << col.name;
  return c;
}

// Steps once and reads the first column, so it suits single-row answers such as COUNT(*).
qint64 engineCount(Database &db, const QString &sql) {
  Query q(db, sql);
  q.next();
  return q.value(0).toLongLong();
}

const char *gPlainName = "sqlite";

// The plain time is the divisor. A ratio above 1.2 is marked as missed, and different counts on
// the two sides are flagged.
void report(const char *what, double engineMs, double rawMs, qint64 engineAnswer, qint64 rawAnswer) {
  const double ratio = engineMs / rawMs;
  std::printf("%-34s engine %9.2f ms   %-6s %9.2f ms   ratio %5.2f  %s%s\n", what, engineMs, gPlainName, rawMs, ratio,
              ratio <= 1.2 ? "(goal 1.2 met)" : "(goal 1.2 MISSED)",
              engineAnswer == rawAnswer ? "" : "  ANSWERS DIFFER");
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  const QString server = zr::bench::takeServer(args);
  // After takeServer has removed the server option, the positions are volumes, inserts and
  // directory. toInt gives 0 for text that is not a number.
  const int volumes = args.size() > 1 ? args[1].toInt() : 1000000;
  const int inserts = args.size() > 2 ? args[2].toInt() : 100000;
  // QTemporaryDir removes the directory and the database in it when it goes out of scope.
  QTemporaryDir tmp(args.size() > 3 ? args[3] + u"/bench-XXXXXX" : QDir::tempPath() + u"/bench-XXXXXX");
  zr::os::SettingsStore store(tmp.path() + u"/settings.ini");
  const auto inst = zr::db::install(tmp.path() + u"/data", store, tmp.path() + u"/none", {}, server);
  if (!inst.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(inst.message));
    return 1;
  }
  Database db;
  db.open(tmp.path() + u"/data");
  // On the file the same connection, so that only the path through differs.
  auto plain = std::make_unique<zr::bench::Plain>(db.handle(), server);
  gPlainName = plain->name();

  const QStringList cols = volumeColumns();
  QStringList marks, quoted;
  for (int i = 0; i < cols.size(); ++i) {
    // SQLite takes ? markers and bare names. PostgreSQL takes numbered $n markers and quoted
    // names, so the upper-case names keep their case.
    marks << (server.isEmpty() ? u"?"_qs : u'$' + QString::number(i + 1));
    quoted << (server.isEmpty() ? cols[i] : u'"' + cols[i] + u'"');
  }
  const QByteArray rawInsert = (u"INSERT INTO " % QString(server.isEmpty() ? u"ZR_ARCHIVE_MASTER_TABLE"_qs
                                                                            : u"\"ZR_ARCHIVE_MASTER_TABLE\""_qs) %
                                u'(' % quoted.join(u',') % u") VALUES(" % marks.join(u',') % u')')
                                   .toUtf8();
  const QByteArray rawCopy =
      (u"COPY \"ZR_ARCHIVE_MASTER_TABLE\"(" % quoted.join(u',') % u") FROM STDIN").toUtf8();
  // The fixed seed makes the generated rows the same on every run.
  QRandomGenerator rng(20261211);
  {
    QElapsedTimer t;
    t.start();
    // The whole fill is one transaction, sent in batches of 10000 plus a final partial batch; for
    // example, 25000 volumes go as 10000, 10000 and 5000.
    plain->exec("BEGIN");
    QList<QList<QVariant>> rows;
    for (int i = 0; i < volumes; ++i) {
      rows << volumeRow(rng, u"A"_qs, i);
      if (rows.size() == 10000 || i + 1 == volumes) {
        if (plain->onServer()) // the fill is not measured: the quickest way in
          plain->copyRows(rawCopy.constData(), rows);
        else
          plain->insertRows(rawInsert.constData(), rows);
        rows.clear();
      }
    }
    plain->exec("COMMIT");
    // Gives the planner statistics before any timed query runs.
    plain->exec("ANALYZE");
    if (server.isEmpty())
      std::printf("filled %d volumes in %.1f s, file %.0f MB\n", volumes, t.elapsed() / 1000.0,
                  QFileInfo(db.filePath()).size() / 1048576.0);
    else
      std::printf("filled %d volumes on the server in %.1f s\n", volumes, t.elapsed() / 1000.0);
  }
  // Plain was built on this connection's handle, so it is destroyed before the close and rebuilt
  // on the reopened handle.
  plain.reset();
  db.close();
  db.open(tmp.path() + u"/data");
  plain = std::make_unique<zr::bench::Plain>(db.handle(), server);
  // Returns the SQLite or the PostgreSQL text, depending on which side Plain serves.
  auto pick = [&](const char *lite, const char *pg) { return plain->pick(lite, pg); };

  // The base count is scaled per test: three times for the count tests, four times for the page
  // and once for the LIKE scan.
  const int runs = 5;
  // 1. category prefix: the dialect's SUBSTRING against the best range on the index
  {
    // Every identifier beginning with 201 sorts at or above 201 and below 202, so the range
    // statement gives the same count as the SUBSTRING condition.
    const QString sql =
        u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '201'"_qs;
    const char *best = pick("SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID >= '201' AND "
                            "ARCHIVE_TYPE_ID < '202'",
                            "SELECT COUNT(*) FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE \"ARCHIVE_TYPE_ID\" >= '201' "
                            "AND \"ARCHIVE_TYPE_ID\" < '202'");
    qint64 a = 0, b = 0;
    const auto [e, r] = timePair(
        runs * 3, [&] { a = engineCount(db, sql); }, [&] { b = plain->count(best); });
    report("category prefix count", e, r, a, b);
    qint64 c = 0;
    // A single timed run, printed as a multiple of the plain range time r.
    const double scan = timeMs(1, [&] {
      c = plain->count(
          pick("SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE substr(ARCHIVE_TYPE_ID, 1, 3) = '201'",
               "SELECT COUNT(*) FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE substr(\"ARCHIVE_TYPE_ID\", 1, 3) = '201'"));
    });
    std::printf("  (a literal substr() scan takes %.2f ms, %.0f times the range)\n", scan, scan / r);
  }
  // 1b. the category condition the windows build, for identifiers of three levels, with and
  // without a table alias, against the tightest range written by hand
  {
    // upper is the next identifier of the same length, so the range from id up to upper covers id
    // and every longer identifier that begins with it; for example, 201003 up to 201004 covers
    // 201003 and 201003001 to 201003003.
    struct Case {
      const char16_t *id, *alias, *upper;
    };
    for (const Case &k : {Case{u"201", u"", u"202"}, Case{u"201003", u"", u"201004"},
                          Case{u"201003002", u"", u"201003003"}, Case{u"201003", u"A", u"201004"}}) {
      const QString id = QString::fromUtf16(k.id), alias = QString::fromUtf16(k.alias);
      const QString sql = u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE" %
                          (alias.isEmpty() ? QString() : u' ' + alias) %
                          zr::catalogue::ArchiveTypeClause(u"WHERE"_qs, id, alias);
      // q is a double quote only on the server, where names must be quoted.
      const QString q = server.isEmpty() ? QString() : u"\""_qs;
      const QByteArray best = (u"SELECT COUNT(*) FROM " % q % u"ZR_ARCHIVE_MASTER_TABLE" % q % u" WHERE " % q %
                               u"ARCHIVE_TYPE_ID" % q % u" >= '" % id % u"' AND " % q % u"ARCHIVE_TYPE_ID" % q %
                               u" < '" % QString::fromUtf16(k.upper) % u"'")
                                  .toUtf8();
      qint64 a = 0, b = 0;
      const auto [e, r] = timePair(
          runs * 3, [&] { a = engineCount(db, sql); }, [&] { b = plain->count(best.constData()); });
      // Held in a named QByteArray so that its pointer stays valid through report.
      const QByteArray label =
          (u"ArchiveTypeCondition " % id % (alias.isEmpty() ? QString() : u" alias"_qs)).toUtf8();
      report(label.constData(), e, r, a, b);
    }
  }
  // 2. LIKE '%text%'
  {
    const QString sql =
        u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME LIKE '%会议纪要%'"_qs;
    qint64 a = 0, b = 0;
    // The leading wildcard rules out an index range, which is why this test uses the smallest
    // number of runs.
    const char *rawSql =
        pick("SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME LIKE '%会议纪要%'",
             "SELECT COUNT(*) FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE \"ARCHIVE_NAME\" LIKE '%会议纪要%'");
    const auto [e, r] = timePair(
        runs, [&] { a = engineCount(db, sql); }, [&] { b = plain->count(rawSql); });
    report("LIKE '%text%' count", e, r, a, b);
  }
  // 3. first page of 256 rows by title within a category, every column read
  {
    const QString sql =
        u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '201003' ORDER BY ARCHIVE_NAME"_qs;
    qint64 a = 0, b = 0;
    const auto [e, r] = timePair(
        runs * 4,
        [&] {
          // The engine statement has no LIMIT. The loop stops after 256 rows and reads every
          // column value, so both sides do the same reading; a counts the rows read.
          Query q(db, sql);
          a = 0;
          while (a < 256 && q.next()) {
            for (int c = 0; c < q.columnCount(); ++c)
              q.value(c);
            ++a;
          }
        },
        [&] {
          b = plain->rows(pick("SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '201003' ORDER BY "
                               "ARCHIVE_NAME LIMIT 256",
                               "SELECT * FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE \"ARCHIVE_TYPE_ID\" = '201003' "
                               "ORDER BY zr.gbk(\"ARCHIVE_NAME\") NULLS FIRST LIMIT 256"),
                          256);
        });
    report("first 256 rows by title", e, r, a, b);
  }
  // 4. inserts, one transaction each side, the engine through its named parameters
  {
    // The rows are generated before timing with prefix X, so generation is not measured.
    QList<QList<QVariant>> rows;
    for (int i = 0; i < inserts; ++i)
      rows << volumeRow(rng, u"X"_qs, i);
    QStringList named;
    for (const QString &c : cols)
      named << u':' + c;
    const QString engineSql =
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(" % cols.join(u',') % u") VALUES(" % named.join(u',') % u')';
    // row is a copy, so rows keeps its X identifiers for every later run. The prefix makes
    // X000000000005 into R1X000000000005 in round 1, which keeps identifiers distinct between
    // sides and rounds.
    auto rawRun = [&](const QString &prefix) {
      QList<QList<QVariant>> raws;
      for (auto row : rows) {
        row[0] = QString(prefix + row[0].toString());
        raws << row;
      }
      plain->exec("BEGIN");
      plain->insertRows(rawInsert.constData(), raws);
      plain->exec("COMMIT");
    };
    auto engineRun = [&](const QString &prefix) {
      Transaction tx(db);
      Query q(db, engineSql);
      // Each column is bound by name, and the statement is reset after each execution so it can
      // run again with the next row's values.
      for (auto row : rows) {
        row[0] = QString(prefix + row[0].toString());
        for (int k = 0; k < cols.size(); ++k)
          q.bind(named[k], row[k]);
        q.exec();
        q.reset();
      }
      tx.commit();
    };
    QList<double> e, r;
    // The two rounds swap which side goes first, and the minimum for each side is reported.
    for (int round = 0; round < 2; ++round) {
      QElapsedTimer t;
      const QString tag = QString::number(round);
      if (round == 0) {
        t.start();
        rawRun(u"R" + tag);
        r << t.nsecsElapsed() / 1e6;
        t.start();
        engineRun(u"E" + tag);
        e << t.nsecsElapsed() / 1e6;
      } else {
        t.start();
        engineRun(u"E" + tag);
        e << t.nsecsElapsed() / 1e6;
        t.start();
        rawRun(u"R" + tag);
        r << t.nsecsElapsed() / 1e6;
      }
    }
    // Both rounds inserted identifiers beginning with E on the engine side and with R on the plain
    // side, so both counts should equal twice the insert count.
    const qint64 a = engineCount(
        db,
        u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE SUBSTRING(ARCHIVE_RECORD_ID FROM 1 FOR 1) = 'E'"_qs);
    const qint64 b = plain->count(
        pick("SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE substr(ARCHIVE_RECORD_ID,1,1) = 'R'",
             "SELECT COUNT(*) FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE substr(\"ARCHIVE_RECORD_ID\",1,1) = 'R'"));
    // The temporary string behind qPrintable lives until the end of the full expression, which
    // includes the report call.
    report(qPrintable(QString::number(inserts) + u" inserts, one transaction"),
           *std::min_element(e.begin(), e.end()), *std::min_element(r.begin(), r.end()), a, b);
  }
  return 0;
}
