/*
 * Makes a table refuse writes for a test by installing a BEFORE trigger that aborts with a given
 * message, and lifts the refusal again. rawExec and rawRows choose the back end the same way: a
 * SQLite handle gets the SQL directly, and otherwise a separate libpq connection to the
 * directory's server database runs it. Failures come back as text, never as exceptions.
 * refuseWrites and allowWrites find their trigger through the same triggerName, so each table and
 * kind of write has one trigger. On the server a second refusal replaces the first, while on
 * SQLite the existing name makes it fail.
 */
#include "tests/support/refuse.h"

#include "platform/sql/pgbackend.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace zr::test {

namespace {

// Doubles embedded quotes, so O'Neil becomes 'O''Neil'.
QString literal(const QString &s) {
  return u'\'' + QString(s).replace(u'\'', u"''"_qs) + u'\'';
}

// Quotes an identifier as written, doubling any double quote, so mixed-case table names keep their
// case.
QString quoted(const QString &name) {
  return u'"' + QString(name).replace(u'"', u"\"\""_qs) + u'"';
}

const char *verb(Write op) {
  switch (op) {
  case Write::Insert: return "INSERT";
  case Write::Update: return "UPDATE";
  case Write::Delete: return "DELETE";
  }
  return "";
}

// One name per table and kind of write, valid unquoted on both back ends.
QString triggerName(Write op, const QString &table) {
  // For example, table ZR_ARCHIVE_LEND_TABLE with Update gives
  // zr_refuse_zr_archive_lend_table_update. Any character outside ASCII letters, digits and
  // underscore becomes '_'.
  QString name = u"zr_refuse_" + table.toLower() + u'_' + QString::fromLatin1(verb(op)).toLower();
  for (QChar &c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_')
      c = u'_';
  return name;
}

QString onFile(sqlite3 *handle, const QString &sql) {
  // sqlite3_exec runs every statement in the text. SQLite allocates the error text, so it is
  // released with sqlite3_free, and a missing text gets a fallback message.
  char *err = nullptr;
  if (sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &err) == SQLITE_OK)
    return {};
  const QString why = QString::fromUtf8(err ? err : "sqlite3_exec failed");
  sqlite3_free(err);
  return why;
}

// A connection of its own to the directory's server database; it waits for the engine's own
// connection no longer than a test would.
QString onServer(const QString &conninfo, const QString &sql) {
  // Each call opens and closes its own connection. The lock_timeout makes a statement fail after
  // ten seconds instead of hanging on a lock the engine holds, and search_path points unqualified
  // table names at public.
  PGconn *c = PQconnectdb(conninfo.toUtf8().constData());
  QString why;
  if (PQstatus(c) != CONNECTION_OK) {
    why = QString::fromUtf8(PQerrorMessage(c)).trimmed();
  } else {
    const QByteArray text = "SET client_min_messages = warning; SET lock_timeout = '10s'; "
                            "SET search_path TO public; " +
                            sql.toUtf8();
    PGresult *r = PQexec(c, text.constData());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
      why = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    PQclear(r);
  }
  PQfinish(c);
  // Appends the statement to a failure so the test output shows what was refused.
  return why.isEmpty() ? why : why + u" in: " + sql;
}

} // namespace

QString rawExec(zr::sql::Database &db, const QString &sqliteSql, const QString &serverSql) {
  if (!db.isOpen())
    return u"the database is not open"_qs;
  // A non-null SQLite handle decides the back end; only without one is the directory looked up as
  // a server database.
  if (sqlite3 *h = db.handle())
    return onFile(h, sqliteSql);
  const QString conninfo = zr::sql::serverConninfo(db.directory());
  if (conninfo.isEmpty())
    return u"neither a SQLite file nor a server: "_qs + db.directory();
  return onServer(conninfo, serverSql);
}

QString refuseWrites(zr::sql::Database &db, Write op, const QString &table, const QString &column,
                     const QString &value, const QString &message) {
  const QString name = triggerName(op, table);
  // An insert is tested on its new row and an update or delete on the existing one, so an update
  // refusal matches the value before the change. An empty column refuses every row.
  const QString row = op == Write::Insert ? u"NEW"_qs : u"OLD"_qs;
  // For example, a delete on column ARCHIVE_RECORD_ID with value A2 gives OLD."ARCHIVE_RECORD_ID"
  // = 'A2'.
  const QString when = column.isEmpty() ? QString() : row + u'.' + quoted(column) + u" = " + literal(value);
  const QString on = QString::fromLatin1(verb(op)) + u" ON " + quoted(table);
  // RAISE(ABORT) ends the statement with the message as its error text; SQLite triggers already
  // fire once per row.
  const QString file = u"CREATE TRIGGER " + name + u" BEFORE " + on +
                       (when.isEmpty() ? QString() : u" WHEN " + when) + u" BEGIN SELECT RAISE(ABORT, " +
                       literal(message) + u"); END";
  // The message goes in as a parameter so that a '%' in it stays as written.
  const QString server = u"CREATE OR REPLACE FUNCTION " + name +
                         u"() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RAISE EXCEPTION '%', " +
                         literal(message) + u"; END$f$; CREATE OR REPLACE TRIGGER " + name + u" BEFORE " +
                         on + u" FOR EACH ROW" + (when.isEmpty() ? QString() : u" WHEN (" + when + u')') +
                         u" EXECUTE FUNCTION " + name + u"()";
  // rawExec runs just one of the two texts, depending on the back end.
  return rawExec(db, file, server);
}

QString allowWrites(zr::sql::Database &db, Write op, const QString &table) {
  // On the server the trigger stays in place. A delete must get OLD back because NEW is null
  // there, and returning null from a BEFORE row trigger would silently skip the delete.
  const QString name = triggerName(op, table);
  // The server drops a trigger only under a lock that an open list's read keeps it from; its
  // function, replaced by one that lets the row through, takes no lock on the table.
  return rawExec(db, u"DROP TRIGGER " + name,
                 u"CREATE OR REPLACE FUNCTION " + name +
                     u"() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN IF TG_OP = 'DELETE' THEN RETURN OLD; "
                     u"END IF; RETURN NEW; END$f$");
}

// Rows come in the same form as PgDatabase::rows. The error goes to *error when it is given, and
// otherwise to qWarning.
QStringList rawRows(zr::sql::Database &db, const QString &sqliteSql, const QString &serverSql,
                    QString *error) {
  QStringList out;
  QString why;
  if (!db.isOpen()) {
    why = u"the database is not open"_qs;
  } else if (sqlite3 *h = db.handle()) {
    sqlite3_stmt *st = nullptr;
    // sqlite3_prepare_v2 compiles only the first statement of sqliteSql, and the rest is ignored,
    // unlike on the server side.
    if (sqlite3_prepare_v2(h, sqliteSql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
      why = QString::fromUtf8(sqlite3_errmsg(h));
    } else {
      int rc;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList cols;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
          cols << (sqlite3_column_type(st, i) == SQLITE_NULL
                       ? u"<NULL>"_qs
                       : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))));
        out << cols.join(u'|');
      }
      // Rows read before a failing step are still returned along with the error.
      if (rc != SQLITE_DONE)
        why = QString::fromUtf8(sqlite3_errmsg(h));
    }
    sqlite3_finalize(st);
  } else {
    // A fresh connection per call, without the lock timeout that onServer sets.
    PGconn *c = PQconnectdb(zr::sql::serverConninfo(db.directory()).toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
      why = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    } else {
      // Several statements: the rows of the last one.
      const QByteArray text = "SET search_path TO public; " + serverSql.toUtf8();
      PGresult *r = PQexec(c, text.constData());
      // PQexec returns only the last statement's result, so that statement must be a query or the
      // call fails.
      if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        why = QString::fromUtf8(PQerrorMessage(c)).trimmed();
      } else {
        for (int i = 0; i < PQntuples(r); ++i) {
          QStringList cols;
          for (int j = 0; j < PQnfields(r); ++j)
            cols << (PQgetisnull(r, i, j) ? u"<NULL>"_qs : QString::fromUtf8(PQgetvalue(r, i, j)));
          out << cols.join(u'|');
        }
      }
      PQclear(r);
    }
    PQfinish(c);
  }
  if (error)
    *error = why;
  else if (!why.isEmpty())
    qWarning("%s", qPrintable(why));
  return out;
}

} // namespace zr::test
