// Backup and restore of a data directory whose tables live on a server, against the plain work
// they cannot do without, in the same process on the same server:
//   backup:  COPY out of every table (libpq, rows read and dropped) + the backup engine packing
//            the very database file the backup made;
//   restore: COPY of the same rows into a fresh schema with the same tables, then one rename.
//
//   bench_serverbackup [volumes=100000] --server CONNINFO     (an empty server database)
//
// Goals: backup and restore each at most 1.3 x its plain work.
#include "db/installer.h"
#include "maintenance/datamaintenance.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"
#include "platform/sql/pgbackend.h"
#include "platform/sql/pgschema.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <libpq-fe.h>

#include <cstdio>

namespace {

using zr::maintenance::TZRBackupFile;

// Treats the COPY states as success, since a COPY started through PQexec answers with them and
// leaves the transfer to the caller; a failure prints the first 80 bytes of the statement and the
// server's message.
bool run(PGconn *c, const QByteArray &sql) {
  PGresult *r = PQexec(c, sql.constData());
  const auto st = PQresultStatus(r);
  const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_COPY_IN || st == PGRES_COPY_OUT;
  if (!ok)
    std::fprintf(stderr, "%s: %s", sql.left(80).constData(), PQresultErrorMessage(r));
  PQclear(r);
  return ok;
}

// COPY out of one table; its rows in COPY's text form.
QByteArray copyOut(PGconn *c, const QByteArray &select) {
  QByteArray all;
  if (!run(c, "COPY (" + select + ") TO STDOUT"))
    return all;
  char *buf = nullptr;
  int n;
  // PQgetCopyData blocks here (async 0) and gives a byte count per row; the loop ends on -1 at the
  // end of the data or -2 on an error.
  while ((n = PQgetCopyData(c, &buf, 0)) > 0) {
    all.append(buf, n);
    PQfreemem(buf);
  }
  PGresult *r;
  // The remaining results are drained so the connection is free for the next command.
  while ((r = PQgetResult(c)))
    PQclear(r);
  return all;
}

bool copyIn(PGconn *c, const QByteArray &into, const QByteArray &rows) {
  if (!run(c, "COPY " + into + " FROM STDIN"))
    return false;
  // The rows go in 1 MiB (1,048,576-byte) pieces; 2.5 MB of rows takes three calls, the last
  // carrying the rest.
  for (qsizetype at = 0; at < rows.size(); at += 1 << 20)
    PQputCopyData(c, rows.constData() + at, int(std::min<qsizetype>(1 << 20, rows.size() - at)));
  PQputCopyEnd(c, nullptr);
  bool ok = true;
  PGresult *r;
  // Success needs every result of the finished COPY to be COMMAND_OK; each failure is printed.
  while ((r = PQgetResult(c))) {
    ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
      std::fprintf(stderr, "COPY %s: %s", into.constData(), PQresultErrorMessage(r));
    PQclear(r);
  }
  return ok;
}

// The same list serves COPY out and COPY in, so the columns line up, and rowid travels with the
// table's own columns.
QByteArray columnsOf(const zr::sql::TableDef &t) {
  QByteArrayList cols;
  for (const zr::sql::ColumnDef &c : t.columns)
    cols << zr::sql::pg::quoteName(c.name).toUtf8();
  cols << "rowid";
  return cols.join(',');
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const qsizetype at = args.indexOf(QStringLiteral("--server"));
  // --server and its value are removed, so the first argument left is the volume count; with no
  // value after --server the program exits with 2.
  if (at < 0 || at + 1 >= args.size()) {
    std::fprintf(stderr, "usage: bench_serverbackup [volumes] --server CONNINFO\n");
    return 2;
  }
  const QString server = args[at + 1];
  args.remove(at, 2);
  const int volumes = args.isEmpty() ? 100000 : args[0].toInt();

  QTemporaryDir tmp;
  zr::os::SettingsStore store(tmp.path() + u"/settings.ini");
  const QString dir = tmp.path() + u"/data";
  const auto installed = zr::db::install(dir, store, tmp.path() + u"/none", {}, server);
  if (!installed.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(installed.message));
    return 1;
  }
  PGconn *c = PQconnectdb(server.toUtf8().constData());
  if (PQstatus(c) != CONNECTION_OK) {
    std::fprintf(stderr, "%s", PQerrorMessage(c));
    return 1;
  }
  // UTF-8 so the Chinese text in the rows below reaches the server as written, ISO dates, and
  // floats written out with full precision in COPY out.
  run(c, "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO'; SET extra_float_digits = 3");
  {
    // One tab-separated line per volume for the six columns named below: for i = 7, A000000000007,
    // 001001, W00000007, 会议纪要第7号, a fixed date, and 8.75.
    QByteArray rows;
    for (int i = 1; i <= volumes; ++i)
      rows += "A" + QByteArray::number(i).rightJustified(12, '0') + "\t001001\tW" +
              QByteArray::number(i).rightJustified(8, '0') + "\t会议纪要第" + QByteArray::number(i) +
              "号\t2026-03-01\t" + QByteArray::number(i * 1.25) + '\n';
    if (!copyIn(c,
                "\"ZR_ARCHIVE_MASTER_TABLE\"(\"ARCHIVE_RECORD_ID\",\"ARCHIVE_TYPE_ID\",\"ARCHIVE_ID\","
                "\"ARCHIVE_NAME\",\"DATE_FIELD1\",\"NUMBER_FIELD1\")",
                rows))
      return 1;
    // Runs after the load and outside any transaction, so the timed work starts on a vacuumed,
    // analyzed table.
    run(c, "VACUUM ANALYZE");
  }
  zr::sql::Database db;
  db.open(dir);
  QList<zr::sql::TableDef> defs;
  // The table definitions are taken while the data directory is open; they are still used after it
  // is closed below.
  for (const QString &name : db.catalog().tableNames())
    defs << *db.catalog().table(name);

  // backup
  const QString file = tmp.path() + u"/b.zrbak";
  QElapsedTimer t;
  t.start();
  TZRBackupFile engine;
  const QString why = zr::maintenance::backupDataDirectory(db, file, engine);
  const double backup = t.nsecsElapsed() / 1e9;
  if (!why.isEmpty()) {
    std::fprintf(stderr, "backup: %s\n", qPrintable(why));
    return 1;
  }
  db.close();
  t.restart();
  QHash<QString, QByteArray> copied;
  // One REPEATABLE READ, read-only transaction reads all tables from a single snapshot.
  run(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  for (const zr::sql::TableDef &d : std::as_const(defs))
    copied[d.name] = copyOut(c, "SELECT " + columnsOf(d) + " FROM " + zr::sql::pg::quoteName(d.name).toUtf8());
  run(c, "COMMIT");
  const double copyOutTime = t.nsecsElapsed() / 1e9;
  // the engine packing the database file the backup made, unpacked again for it
  const QString unpacked = tmp.path() + u"/unpacked";
  QDir().mkpath(unpacked);
  // The untimed unpack gives the engine the very database file the backup made; only packing it
  // again is timed.
  if (!TZRBackupFile().restore(file, unpacked))
    return 1;
  t.restart();
  if (!TZRBackupFile().backup(unpacked + u'/', tmp.path() + u"/plain.zrbak", true))
    return 1;
  const double pack = t.nsecsElapsed() / 1e9;
  qint64 bytes = 0;
  for (const QByteArray &b : std::as_const(copied))
    bytes += b.size();
  std::printf("server: %d volumes, %lld bytes of rows\n", volumes, bytes);
  // A 3.9 s backup against 2.0 s of COPY out and 1.0 s of packing gives 1.30, just at the goal.
  std::printf("  backup:   %7.2f s   plain COPY out %.2f s + packing %.2f s: %.2f x (goal <= 1.3)\n", backup,
              copyOutTime, pack, backup / (copyOutTime + pack));

  // restore onto the server
  t.restart();
  const QString rwhy = zr::maintenance::restoreDataDirectory(file, dir, engine);
  const double restore = t.nsecsElapsed() / 1e9;
  if (!rwhy.isEmpty()) {
    std::fprintf(stderr, "restore: %s\n", qPrintable(rwhy));
    return 1;
  }
  t.restart();
  // A fresh schema first in the search path keeps the plain restore's tables apart from the data
  // directory's own tables.
  run(c, "CREATE SCHEMA plain_restore; SET search_path TO plain_restore");
  run(c, zr::sql::pg::dictionaryStatement().toUtf8());
  for (const zr::sql::TableDef &d : std::as_const(defs))
    for (const QString &sql : zr::sql::pg::createTableStatements(d, d.name))
      run(c, sql.toUtf8());
  // All rows go in within one transaction; its commit and the schema rename share one call, and
  // both fall inside the timing.
  run(c, "BEGIN");
  for (const zr::sql::TableDef &d : std::as_const(defs))
    copyIn(c, zr::sql::pg::quoteName(d.name).toUtf8() + '(' + columnsOf(d) + ')', copied.value(d.name));
  run(c, "COMMIT; ALTER SCHEMA plain_restore RENAME TO plain_restored");
  const double plainRestore = t.nsecsElapsed() / 1e9;
  // The plain copy is dropped untimed, CASCADE taking its tables along, and the search path goes
  // back to public.
  run(c, "SET search_path TO public; DROP SCHEMA plain_restored CASCADE");
  std::printf("  restore:  %7.2f s   plain COPY into a fresh schema + rename %.2f s: %.2f x (goal <= 1.3)\n",
              restore, plainRestore, restore / plainRestore);
  PQfinish(c);
  return 0;
}
