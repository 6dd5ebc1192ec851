/*
 * Moves whole tables between a PostgreSQL server and a SQLite file, in both directions, through
 * COPY's text form. A backup opens its own connection (Raw), takes one read-only REPEATABLE READ
 * snapshot, and streams each table's COPY TO STDOUT lines into a prepared SQLite INSERT, all
 * inside one SQLite transaction. A restore builds the tables in a fresh schema, writes each SQLite
 * row as a COPY FROM STDIN line, checks the counts and moves each rowid identity on.
 * swapInServerSchema then renames that schema to public, and sweepServerRestores drops any schemas
 * an interrupted restore left behind. Every column list ends with rowid, so the field after a
 * table's own columns is the row's rowid.
 */
#include "platform/sql/pgtransfer.h"

#include "platform/sql/database.h"
#include "platform/sql/pgschema.h"

#include <QtCore/QDateTime>
#include <QtCore/QStringBuilder>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>

namespace zr::sql {
namespace {

// A null from libpq becomes empty, and the trim drops the line end that libpq puts after its
// messages.
QString text(const char *s) {
  return QString::fromUtf8(s ? s : "").trimmed();
}

// A connection of its own, set up as the program's are (UTF-8, ISO dates), with floats written
// exactly so that a number goes through text unchanged.
class Raw {
public:
  // The connection object exists even when connecting fails, and the destructor's PQfinish frees
  // it either way. A failed status sets m_error, so every later exec and column call does nothing.
  explicit Raw(const QString &conninfo) : m_conn(PQconnectdb(conninfo.toUtf8().constData())) {
    if (PQstatus(m_conn) != CONNECTION_OK)
      m_error = u"无法连接数据库服务器: " % text(PQerrorMessage(m_conn));
    else {
      // Notices, such as the ones a DROP ... CASCADE sends for each object it drops, are swallowed
      // instead of being printed.
      PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr); // the drops' cascades
      PQsetClientEncoding(m_conn, "UTF8");
      // lock_timeout makes a statement that waits on another session's lock fail after five
      // seconds instead of waiting. extra_float_digits 3 makes floats come back as the same
      // double. The session starts in public until loadFileIntoServer points it elsewhere.
      exec("SET lock_timeout = '5s'; SET standard_conforming_strings = on; SET DateStyle = 'ISO'; "
           "SET extra_float_digits = 3; SET search_path TO public; SET jit = off");
    }
  }
  ~Raw() { PQfinish(m_conn); }
  Raw(const Raw &) = delete;
  Raw &operator=(const Raw &) = delete;

  PGconn *conn() const { return m_conn; }
  // The first error since the connection was made; later commands do not overwrite it.
  const QString &error() const { return m_error; }
  bool ok() const { return m_error.isEmpty(); }

  // Only the first failure is kept. Once m_error is set, later calls return false without sending
  // anything, so a chain of exec calls joined with && stops at the first error.
  bool exec(const QByteArray &sql) {
    if (!ok())
      return false;
    PGresult *r = PQexec(m_conn, sql.constData());
    const auto st = PQresultStatus(r);
    // COPY answers that the data may flow now
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_COPY_IN && st != PGRES_COPY_OUT)
      m_error = text(PQresultErrorMessage(r));
    PQclear(r);
    return ok();
  }
  // The first column of each row.
  QStringList column(const QByteArray &sql) {
    QStringList out;
    if (!ok())
      return out;
    PGresult *r = PQexec(m_conn, sql.constData());
    // Only a row-returning result counts as success here, unlike exec. On failure the list is
    // empty and error() gives the reason.
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
      m_error = text(PQresultErrorMessage(r));
    else
      for (int i = 0; i < PQntuples(r); ++i)
        out << QString::fromUtf8(PQgetvalue(r, i, 0));
    PQclear(r);
    return out;
  }
  // Records an error found outside exec, such as a COPY that ended badly, without replacing an
  // earlier one.
  void fail(const QString &why) {
    if (m_error.isEmpty())
      m_error = why;
  }

private:
  PGconn *m_conn;
  QString m_error;
};

QByteArray quoted(const QString &name) {
  return pg::quoteName(name).toUtf8();
}

// rowid goes last, after the table's own columns in definition order. Both copy directions and the
// INSERT's placeholders rely on that position.
QByteArray columnList(const TableDef &t) {
  QByteArrayList cols;
  for (const ColumnDef &c : t.columns)
    cols << quoted(c.name);
  cols << "rowid";
  return cols.join(',');
}

// One field of COPY's text form, its escapes undone.
QByteArray unescape(QByteArrayView f) {
  QByteArray out;
  out.reserve(f.size());
  for (qsizetype i = 0; i < f.size(); ++i) {
    const char c = f[i];
    // A backslash that is the field's last byte is kept as it is. An escape not in the list yields
    // the character after the backslash, so a doubled backslash gives one.
    if (c != '\\' || i + 1 == f.size()) {
      out += c;
      continue;
    }
    switch (const char e = f[++i]) {
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'v': out += '\v'; break;
    default: out += e; break;
    }
  }
  return out;
}

// A value in COPY's text form: backslash, tab and line ends escaped.
void escapeInto(QByteArray &line, QByteArrayView v) {
  // These four are escaped because a raw tab would split the field, a line end would end the row,
  // and a lone backslash would be read as an escape.
  for (const char c : v) {
    switch (c) {
    case '\\': line += "\\\\"; break;
    case '\t': line += "\\t"; break;
    case '\n': line += "\\n"; break;
    case '\r': line += "\\r"; break;
    default: line += c; break;
    }
  }
}

// Returns the value of one hex digit of either case, or -1 for any other byte.
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Binds one COPY field to the SQLite statement as its column's kind stores it.
bool bindField(sqlite3_stmt *st, int at, ColumnKind kind, QByteArrayView raw) {
  // An unescaped \N field is NULL. A text value made of a backslash and N arrives with its
  // backslash doubled, so it does not match.
  if (raw == "\\N")
    return sqlite3_bind_null(st, at) == SQLITE_OK;
  const QByteArray v = raw.contains('\\') ? unescape(raw) : raw.toByteArray();
  switch (kind) {
  case ColumnKind::Integer: {
    bool ok = false;
    // A value the column's kind cannot parse fails the whole row instead of being stored as text.
    const qint64 n = v.toLongLong(&ok);
    return ok && sqlite3_bind_int64(st, at, n) == SQLITE_OK;
  }
  case ColumnKind::Float: {
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && sqlite3_bind_double(st, at, d) == SQLITE_OK;
  }
  case ColumnKind::Blob: {
    // bytea in hex: "\x" and two digits a byte
    if (!v.startsWith("\\x") || v.size() % 2 != 0)
      return false;
    QByteArray bytes((v.size() - 2) / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
      const int hi = hexDigit(v[2 + 2 * i]), lo = hexDigit(v[3 + 2 * i]);
      if (hi < 0 || lo < 0)
        return false;
      bytes[i] = char(hi * 16 + lo);
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since both bytes and v go out of scope once
    // this call returns.
    return sqlite3_bind_blob64(st, at, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
  }
  // Dates travel as the text the server writes under DateStyle ISO, which Raw sets.
  case ColumnKind::Text:
  case ColumnKind::Date:
    return sqlite3_bind_text64(st, at, v.constData(), sqlite3_uint64(v.size()), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
  }
  return false;
}

QString sqliteError(sqlite3 *db, const QString &where) {
  return where % u": " % QString::fromUtf8(sqlite3_errmsg(db));
}

// Copies one table's rows from the server's COPY into the file's table.
QString copyTableOut(Raw &from, const TableDef &t, sqlite3 *to, qint64 &rows, const RowProgress &progress) {
  // There is one placeholder more than the columns, for rowid. With three columns the statement
  // reads (a,b,c,rowid) VALUES(?,?,?,?).
  QByteArrayList marks;
  for (qsizetype i = 0; i <= t.columns.size(); ++i)
    marks << "?";
  sqlite3_stmt *raw = nullptr;
  const QByteArray insert =
      "INSERT INTO " + quoted(t.name) + '(' + columnList(t) + ") VALUES(" + marks.join(',') + ')';
  if (sqlite3_prepare_v2(to, insert.constData(), -1, &raw, nullptr) != SQLITE_OK)
    return sqliteError(to, t.name);
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(raw, sqlite3_finalize);
  // After this COPY starts, the connection takes no other command until PQgetCopyData reports the
  // end of the data.
  if (!from.exec("COPY (SELECT " + columnList(t) + " FROM " + quoted(t.name) + ") TO STDOUT"))
    return from.error();
  QString why;
  for (;;) {
    char *buf = nullptr;
    // With async 0 the call blocks until a row arrives. It returns -1 at the end of the data and
    // -2 on an error; both end the loop, and PQgetResult below gives the final status.
    const int n = PQgetCopyData(from.conn(), &buf, 0);
    if (n < 0)
      break;
    // After the first bad row, the remaining data is still read and freed, because the COPY must
    // be drained before the connection can be used again.
    if (why.isEmpty()) {
      QByteArrayView line(buf, n);
      if (line.endsWith('\n'))
        line.chop(1);
      // Fields are split on tabs and bound from parameter 1, and the index one past the line's end
      // closes the last field. For three columns, the line a\tb\tc\t7 binds four fields and leaves
      // at at 5, which is columns + 2; any other count fails the row.
      int at = 1;
      qsizetype start = 0;
      bool bound = true;
      for (qsizetype i = 0; i <= line.size() && bound; ++i) {
        if (i < line.size() && line[i] != '\t')
          continue;
        const QByteArrayView field = line.sliced(start, i - start);
        // The field after the table's own columns is rowid, bound as an integer.
        const ColumnKind kind = at <= t.columns.size() ? t.columns[at - 1].kind : ColumnKind::Integer;
        bound = at <= t.columns.size() + 1 && bindField(st.get(), at, kind, field);
        ++at;
        start = i + 1;
      }
      if (!bound || at != t.columns.size() + 2)
        why = t.name % u": 服务器送来的数据行不能读取";
      else if (sqlite3_step(st.get()) != SQLITE_DONE)
        why = sqliteError(to, t.name);
      sqlite3_reset(st.get());
      ++rows;
      // The progress callback is asked every 4096 rows, counted over all tables, so a copy can
      // stop partway through a table. A false answer becomes the abort message.
      if (why.isEmpty() && progress && rows % 4096 == 0 && !progress(rows))
        why = QStringLiteral("备份被中止");
    }
    PQfreemem(buf);
  }
  // The end of the COPY leaves a result saying whether the server finished the command. Its error
  // is kept only when no earlier one was recorded.
  PGresult *r = PQgetResult(from.conn());
  if (PQresultStatus(r) != PGRES_COMMAND_OK)
    from.fail(text(PQresultErrorMessage(r)));
  PQclear(r);
  // The remaining results are drained so the connection is idle again for the next table.
  while ((r = PQgetResult(from.conn())))
    PQclear(r);
  // A row that could not be stored takes precedence over a server error.
  return why.isEmpty() ? from.error() : why;
}

// One SQLite value as COPY's text form of the column's kind; false when the column's kind cannot
// hold it (text where a number belongs, written by an old program).
bool copyField(QByteArray &line, sqlite3_stmt *st, int i, ColumnKind kind) {
  const int type = sqlite3_column_type(st, i);
  if (type == SQLITE_NULL) {
    line += "\\N";
    return true;
  }
  switch (kind) {
  case ColumnKind::Integer:
  case ColumnKind::Float: {
    // An integer is accepted by both numeric kinds, but a float only by a Float column. The float
    // is written with 17 significant digits so it reads back as the same double.
    if (type == SQLITE_INTEGER) {
      line += QByteArray::number(sqlite3_column_int64(st, i));
      return true;
    }
    if (type == SQLITE_FLOAT && kind == ColumnKind::Float) {
      line += QByteArray::number(sqlite3_column_double(st, i), 'g', 17);
      return true;
    }
    // a number kept as text: taken when it is one
    const QByteArray v = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, i))).trimmed();
    bool ok = false;
    if (kind == ColumnKind::Integer)
      v.toLongLong(&ok);
    else
      v.toDouble(&ok);
    // Blank text in a numeric column becomes NULL; this is checked before the parse result.
    if (v.isEmpty()) {
      line += "\\N";
      return true;
    }
    if (ok)
      line += v;
    return ok;
  }
  case ColumnKind::Blob: {
    const auto *b = static_cast<const char *>(sqlite3_column_blob(st, i));
    // The four backslashes in the literal are two in the line, which COPY reads as one, so the
    // server gets bytea's \x hex form. An empty or null blob becomes just \x.
    line += "\\\\x";
    line += QByteArray::fromRawData(b ? b : "", sqlite3_column_bytes(st, i)).toHex();
    return true;
  }
  case ColumnKind::Text:
  case ColumnKind::Date: {
    // the server keeps blank text as NULL and no trailing blanks, as the program writes text
    QByteArrayView v(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    // Only spaces are trimmed, and only from the end: "ab  " is sent as ab and "   " as NULL.
    while (!v.isEmpty() && v.back() == ' ')
      v.chop(1);
    if (v.isEmpty())
      line += "\\N";
    else
      escapeInto(line, v);
    return true;
  }
  }
  return false;
}

// Streams one SQLite table into the server table of the same name, resolved in the connection's
// current schema. It then checks the row count and moves the rowid identity past the loaded rows.
QString copyTableIn(sqlite3 *from, const TableDef &t, Raw &to, qint64 &rows, const RowProgress &progress) {
  sqlite3_stmt *raw = nullptr;
  const QByteArray select = "SELECT " + columnList(t) + " FROM " + quoted(t.name);
  if (sqlite3_prepare_v2(from, select.constData(), -1, &raw, nullptr) != SQLITE_OK)
    return sqliteError(from, t.name);
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(raw, sqlite3_finalize);
  // The column list names rowid, so rows keep their rowids instead of drawing new ones from the
  // identity.
  if (!to.exec("COPY " + quoted(t.name) + '(' + columnList(t) + ") FROM STDIN"))
    return to.error();
  QString why;
  QByteArray chunk;
  // mine counts this table's rows for the final count check, while rows keeps the total over all
  // tables for progress.
  qint64 mine = 0;
  const int n = int(t.columns.size());
  // Sends what is buffered as one COPY data message. A failed send records libpq's connection
  // error.
  auto send = [&] {
    if (!chunk.isEmpty() && PQputCopyData(to.conn(), chunk.constData(), int(chunk.size())) != 1)
      why = text(PQerrorMessage(to.conn()));
    chunk.clear();
  };
  int rc;
  while (why.isEmpty() && (rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) {
      // A value the column's kind cannot hold stops the copy. The message names the table, the
      // column, the row's rowid (result column n) and the offending text.
      if (!copyField(chunk, st.get(), i, t.columns[i].kind)) {
        why = t.name % u"." % t.columns[i].name % u" 的第 " % QString::number(sqlite3_column_int64(st.get(), n)) %
              u" 行不是数值: " % QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), i)));
        break;
      }
      chunk += '\t';
    }
    chunk += QByteArray::number(sqlite3_column_int64(st.get(), n));
    chunk += '\n';
    ++mine;
    ++rows;
    // Lines are gathered into a chunk, which is sent once it grows past 1 MiB (1 << 20 bytes).
    if (chunk.size() > (1 << 20))
      send();
    if (why.isEmpty() && progress && rows % 4096 == 0 && !progress(rows))
      why = QStringLiteral("恢复被中止");
  }
  // The loop also ends when sqlite3_step returns neither a row nor SQLITE_DONE, which is a read
  // error of the file.
  if (why.isEmpty() && rc != SQLITE_DONE)
    why = sqliteError(from, t.name);
  // The last partial chunk is sent only when nothing failed; after a failure it is dropped.
  if (why.isEmpty())
    send();
  // A non-null message ends the COPY as failed, so the server keeps none of this COPY's rows. A
  // null message ends it normally.
  PQputCopyEnd(to.conn(), why.isEmpty() ? nullptr : why.toUtf8().constData());
  PGresult *r = PQgetResult(to.conn());
  if (PQresultStatus(r) != PGRES_COMMAND_OK && why.isEmpty())
    why = t.name % u": " % text(PQresultErrorMessage(r));
  PQclear(r);
  while ((r = PQgetResult(to.conn())))
    PQclear(r);
  if (!why.isEmpty())
    return why;
  // every row arrived: the server's count is the file's
  const QStringList count = to.column("SELECT count(*) FROM " + quoted(t.name));
  if (!to.ok())
    return to.error();
  if (count.value(0).toLongLong() != mine)
    return t.name % u": 数据行数不符 (" % QString::number(mine) % u" / " % count.value(0) % u')';
  // the rowid identity goes on past the rows brought in
  to.exec("SELECT setval(pg_get_serial_sequence('" + quoted(t.name).replace('\'', "''") +
          "', 'rowid'), coalesce(max(rowid), 0) + 1, false) FROM " + quoted(t.name));
  return to.error();
}

} // namespace

QString copyServerToFile(const QString &conninfo, const QList<TableDef> &tables, Database &target,
                         const RowProgress &progress) {
  Raw from(conninfo);
  if (!from.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))
    return from.error();
  sqlite3 *to = target.handle();
  if (!to)
    return QStringLiteral("备份的数据库文件没有打开");
  // a file made for this copy alone: no journal to keep while it fills
  sqlite3_exec(to, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  // Everything goes into one SQLite transaction, so a failure or abort rolls back every table
  // copied so far.
  if (sqlite3_exec(to, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
    return sqliteError(to, target.filePath());
  qint64 rows = 0;
  QString why;
  for (const TableDef &t : tables) {
    why = copyTableOut(from, t, to, rows, progress);
    if (!why.isEmpty())
      break;
  }
  if (why.isEmpty() && sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    why = sqliteError(to, target.filePath());
  // The rollback runs for any failure, including a failed COMMIT.
  if (!why.isEmpty())
    sqlite3_exec(to, "ROLLBACK", nullptr, nullptr, nullptr);
  // The file's normal journaling is restored whether the copy succeeded or not.
  sqlite3_exec(to, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
  // Ends the read-only snapshot. It changed nothing, so its outcome is not checked.
  from.exec("COMMIT");
  return why;
}

QString loadFileIntoServer(Database &source, const QList<TableDef> &tables, const QString &conninfo,
                           QString *schema, const RowProgress &progress) {
  sqlite3 *from = source.handle();
  if (!from)
    return QStringLiteral("备份的数据库文件没有打开");
  Raw to(conninfo);
  if (!to.ok())
    return to.error();
  *schema = QString::fromUtf16(kRestoreSchemaPrefix) % QDateTime::currentDateTimeUtc().toString(u"yyyyMMddhhmmsszzz");
  const QByteArray s = quoted(*schema);
  // tables, their checks and triggers made as a new database's are, in the new schema
  QByteArrayList ddl{"CREATE SCHEMA " + s, "SET search_path TO " + s, pg::dictionaryStatement().toUtf8()};
  for (const TableDef &t : tables) {
    for (const QString &sql : pg::createTableStatements(t, t.name))
      ddl << sql.toUtf8();
    for (const ColumnDef &c : t.columns)
      ddl << "INSERT INTO zr_dictionary(table_name, column_name, kind, width) VALUES('" +
                 QString(t.name).replace(QStringLiteral("'"), QStringLiteral("''")).toUtf8() + "', '" +
                 QString(c.name).replace(QStringLiteral("'"), QStringLiteral("''")).toUtf8() + "', '" + kindName(c.kind).toUtf8() + "', " +
                 QByteArray::number(c.width) + ')';
  }
  QString why;
  // Each DDL statement commits on its own. The first failure stops the rest, and its error is the
  // one kept.
  for (const QByteArray &sql : std::as_const(ddl))
    if (!to.exec(sql))
      break;
  why = to.error();
  qint64 rows = 0;
  // The rows load in one transaction. The DDL before it is already committed, so a failure has to
  // drop the whole schema.
  if (why.isEmpty() && to.exec("BEGIN")) {
    for (const TableDef &t : tables) {
      why = copyTableIn(from, t, to, rows, progress);
      if (!why.isEmpty())
        break;
    }
    if (why.isEmpty() && !to.exec("COMMIT"))
      why = to.error();
  }
  if (!why.isEmpty()) {
    // On failure, the open transaction is rolled back first, because a DROP inside an aborted
    // transaction would fail. The schema then goes with everything made in it, and *schema is
    // emptied so there is nothing to swap in.
    PQexec(to.conn(), "ROLLBACK");
    const QByteArray drop = "DROP SCHEMA IF EXISTS " + s + " CASCADE";
    PGresult *r = PQexec(to.conn(), drop.constData());
    PQclear(r);
    schema->clear();
  }
  return why;
}

QString swapInServerSchema(const QString &conninfo, const QString &schema) {
  Raw c(conninfo);
  // The replaced name keeps the restore's suffix: zr_restore_X becomes zr_replaced_X.
  const QByteArray replaced = quoted(QString::fromUtf16(kReplacedSchemaPrefix) % schema.mid(
                                         QStringView(kRestoreSchemaPrefix).size()));
  // Both renames commit together. Either public holds the restored tables and the old ones sit
  // under the replaced name, or nothing changed.
  if (c.exec("BEGIN") && c.exec("ALTER SCHEMA public RENAME TO " + replaced) &&
      c.exec("ALTER SCHEMA " + quoted(schema) + " RENAME TO public") && c.exec("COMMIT")) {
    // the replaced tables go once the new ones are in place; left for the next sweep if they cannot
    c.exec("DROP SCHEMA " + replaced + " CASCADE");
    return {};
  }
  const QString why = c.error();
  // The rollback ends a transaction left open by a failed step. It is sent directly because Raw's
  // exec does nothing once an error is recorded.
  PGresult *r = PQexec(c.conn(), "ROLLBACK");
  PQclear(r);
  return why;
}

QStringList sweepServerRestores(const QString &conninfo) {
  Raw c(conninfo);
  // The LIKE patterns escape the underscores, which would otherwise match any character, so only
  // names that begin with the two prefixes match.
  const QStringList left = c.column("SELECT nspname FROM pg_namespace WHERE nspname LIKE 'zr\\_restore\\_%' OR "
                                    "nspname LIKE 'zr\\_replaced\\_%'");
  QStringList removed;
  // A schema whose drop fails is left out of the result. After the first failure Raw stops
  // sending, so every later schema stays as well.
  for (const QString &s : left)
    if (c.exec("DROP SCHEMA " + quoted(s) + " CASCADE"))
      removed << s;
  return removed;
}

} // namespace zr::sql
