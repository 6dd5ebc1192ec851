#pragma once
// The plain side of a benchmark: SQLite's C API on the engine's own connection, or libpq on a
// connection of its own to the same server database when the bench runs with --server CONNINFO.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zr::bench {

// Takes "--server CONNINFO" out of the arguments: the connection string, or empty.
inline QString takeServer(QStringList &args) {
  const qsizetype at = args.indexOf(QStringLiteral("--server"));
  if (at < 0 || at + 1 >= args.size())
    return {};
  const QString server = args.at(at + 1);
  args.remove(at, 2);
  return server;
}

// The same server with another database named: a connection string for libpq.
inline QString withDatabase(const QString &conninfo, const QString &dbname) {
  char *err = nullptr;
  PQconninfoOption *opts = PQconninfoParse(conninfo.toUtf8().constData(), &err);
  if (!opts) {
    std::fprintf(stderr, "libpq: %s\n", err ? err : "bad connection string");
    PQfreemem(err);
    return {};
  }
  QStringList parts;
  for (PQconninfoOption *o = opts; o->keyword; ++o) {
    const bool db = qstrcmp(o->keyword, "dbname") == 0;
    if (!db && (!o->val || !*o->val))
      continue;
    QString v = db ? dbname : QString::fromUtf8(o->val);
    v.replace(u'\\', u"\\\\"_qs).replace(u'\'', u"\\'"_qs);
    parts << QString::fromUtf8(o->keyword) + u"='" + v + u'\'';
  }
  PQconninfoFree(opts);
  return parts.join(u' ');
}

class Plain {
public:
  // On the file: the engine's own connection. On the server: a connection of its own.
  Plain(sqlite3 *lite, const QString &server) : m_lite(lite) {
    if (server.isEmpty())
      return;
    m_pg = PQconnectdb(server.toUtf8().constData());
    if (PQstatus(m_pg) != CONNECTION_OK)
      std::fprintf(stderr, "libpq: %s", PQerrorMessage(m_pg));
  }
  ~Plain() {
    for (sqlite3_stmt *st : std::as_const(m_kept))
      sqlite3_finalize(st);
    PQfinish(m_pg);
  }
  Plain(const Plain &) = delete;
  Plain &operator=(const Plain &) = delete;

  bool onServer() const { return m_pg != nullptr; }
  const char *name() const { return m_pg ? "libpq" : "sqlite"; }
  // The statement of this product: SQLite's text or the server's.
  const char *pick(const char *lite, const char *pg) const { return m_pg ? pg : lite; }
  PGconn *pg() const { return m_pg; }
  sqlite3 *lite() const { return m_lite; }

  // Reads up to n rows into text, as a grid would show them.
  int rows(const char *sql, int n) {
    int got = 0;
    if (m_pg) {
      PGresult *r = checked(PQexec(m_pg, sql), sql);
      for (; got < n && got < PQntuples(r); ++got)
        for (int c = 0; c < PQnfields(r); ++c)
          if (!PQgetisnull(r, got, c))
            QString::fromUtf8(PQgetvalue(r, got, c), PQgetlength(r, got, c));
      PQclear(r);
      return got;
    }
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(m_lite, sql, -1, &st, nullptr);
    while (got < n && sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c)
        if (sqlite3_column_type(st, c) == SQLITE_TEXT)
          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                            sqlite3_column_bytes(st, c));
      ++got;
    }
    sqlite3_finalize(st);
    return got;
  }

  // Every column of every row read as text (numbers converted by the product), as a plain page of
  // a grid is read; the rows read.
  int walk(const char *sql) {
    int got = 0;
    if (m_pg) {
      PGresult *r = checked(PQexec(m_pg, sql), sql);
      for (; got < PQntuples(r); ++got)
        for (int c = 0; c < PQnfields(r); ++c)
          (void)PQgetvalue(r, got, c);
      PQclear(r);
      return got;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_lite, sql, -1, &st, nullptr) != SQLITE_OK)
      std::fprintf(stderr, "sqlite: %s  in: %.200s\n", sqlite3_errmsg(m_lite), sql);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c)
        (void)sqlite3_column_text(st, c);
      ++got;
    }
    sqlite3_finalize(st);
    return got;
  }

  // The first column of the first row as text, null as empty; the statement is prepared once and
  // kept, as the engine pools its own.
  QString text(const char *sql) {
    QString v;
    if (m_pg) {
      QByteArray &name = m_named[QByteArray(sql)];
      if (name.isEmpty()) {
        name = "plain_kept_" + QByteArray::number(m_named.size());
        PQclear(checked(PQprepare(m_pg, name.constData(), sql, 0, nullptr), sql));
      }
      PGresult *r = checked(PQexecPrepared(m_pg, name.constData(), 0, nullptr, nullptr, nullptr, 0), sql);
      if (PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
        v = QString::fromUtf8(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
      PQclear(r);
      return v;
    }
    sqlite3_stmt *&st = m_kept[QByteArray(sql)];
    if (!st)
      sqlite3_prepare_v2(m_lite, sql, -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
      v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_reset(st);
    return v;
  }

  // The first column of the first row as a number, -1 when there is none.
  qint64 count(const char *sql) {
    qint64 n = -1;
    if (m_pg) {
      PGresult *r = checked(PQexec(m_pg, sql), sql);
      if (PQntuples(r) > 0)
        n = QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
      PQclear(r);
      return n;
    }
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(m_lite, sql, -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
  }

  // The first column of the first row as a real number, 0 when there is none.
  double real(const char *sql) {
    double v = 0;
    if (m_pg) {
      PGresult *r = checked(PQexec(m_pg, sql), sql);
      if (PQntuples(r) > 0)
        v = QByteArray(PQgetvalue(r, 0, 0)).toDouble();
      PQclear(r);
      return v;
    }
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(m_lite, sql, -1, &st, nullptr);
    sqlite3_step(st);
    v = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    return v;
  }

  // Runs a statement; the rows it changed (-1 when it failed).
  qint64 exec(const char *sql) {
    if (m_pg) {
      PGresult *r = checked(PQexec(m_pg, sql), sql);
      const auto s = PQresultStatus(r);
      const qint64 n =
          s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK ? QByteArray(PQcmdTuples(r)).toLongLong() : -1;
      PQclear(r);
      return n;
    }
    if (char *err = nullptr; sqlite3_exec(m_lite, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", err, sql);
      sqlite3_free(err);
      return -1;
    }
    return sqlite3_changes64(m_lite);
  }

  // One statement (parameters ? on the file, $n on the server) run once per row of values, as
  // an application would bind them: NULL, numbers, text. No transaction of its own.
  void insertRows(const char *sql, const QList<QList<QVariant>> &rows) {
    if (m_pg) {
      PQclear(checked(PQprepare(m_pg, "plain_rows", sql, 0, nullptr), sql));
      std::vector<const char *> values;
      QList<QByteArray> texts;
      for (const auto &row : rows) {
        textValues(row, texts, values);
        PQclear(checked(
            PQexecPrepared(m_pg, "plain_rows", int(values.size()), values.data(), nullptr, nullptr, 0), sql));
      }
      PQclear(PQexec(m_pg, "DEALLOCATE plain_rows"));
      return;
    }
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(m_lite, sql, -1, &st, nullptr);
    for (const auto &row : rows) {
      for (qsizetype k = 0; k < row.size(); ++k) {
        const QVariant &v = row[k];
        const int i = int(k) + 1;
        if (v.isNull())
          sqlite3_bind_null(st, i);
        else if (v.typeId() == QMetaType::Double)
          sqlite3_bind_double(st, i, v.toDouble());
        else {
          const QByteArray u = v.toString().toUtf8();
          sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
      }
      if (sqlite3_step(st) != SQLITE_DONE)
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(m_lite));
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }

  // On the server: rows loaded with COPY (copySql is "COPY table(columns) FROM STDIN"), the
  // quickest way to fill a table before measuring; no transaction of its own.
  void copyRows(const char *copySql, const QList<QList<QVariant>> &rows) {
    PQclear(checked(PQexec(m_pg, copySql), copySql));
    QByteArray line;
    for (const auto &row : rows) {
      line.clear();
      for (qsizetype k = 0; k < row.size(); ++k) {
        if (k)
          line += '\t';
        if (row[k].isNull()) {
          line += "\\N";
          continue;
        }
        for (const char ch : row[k].toString().toUtf8())
          switch (ch) {
          case '\\': line += "\\\\"; break;
          case '\t': line += "\\t"; break;
          case '\n': line += "\\n"; break;
          case '\r': line += "\\r"; break;
          default: line += ch;
          }
      }
      line += '\n';
      PQputCopyData(m_pg, line.constData(), int(line.size()));
    }
    PQputCopyEnd(m_pg, nullptr);
    PQclear(checked(PQgetResult(m_pg), copySql));
    while (PGresult *r = PQgetResult(m_pg))
      PQclear(r);
  }

  // Rows written before anything is measured: as insertRows on the file; on the server sent in
  // pipelines of a thousand, so that a fill does not wait for one exchange per row.
  void fill(const char *sql, const QList<QList<QVariant>> &rows) {
    if (!m_pg) {
      insertRows(sql, rows);
      return;
    }
    PQclear(checked(PQprepare(m_pg, "plain_fill", sql, 0, nullptr), sql));
    std::vector<const char *> values;
    QList<QByteArray> texts;
    PQenterPipelineMode(m_pg);
    for (qsizetype from = 0; from < rows.size(); from += 1000) {
      // a batch small enough that its results never fill the socket while rows are still sent
      const qsizetype to = std::min<qsizetype>(rows.size(), from + 1000);
      for (qsizetype i = from; i < to; ++i) {
        textValues(rows[i], texts, values);
        PQsendQueryPrepared(m_pg, "plain_fill", int(values.size()), values.data(), nullptr, nullptr, 0);
      }
      PQpipelineSync(m_pg);
      for (qsizetype i = from; i < to; ++i) {
        PQclear(checked(PQgetResult(m_pg), sql));
        while (PGresult *more = PQgetResult(m_pg))
          PQclear(more);
      }
      PQclear(PQgetResult(m_pg)); // the sync
    }
    PQexitPipelineMode(m_pg);
    PQclear(PQexec(m_pg, "DEALLOCATE plain_fill"));
  }

private:
  // A row as libpq's text parameters: values points into texts, NULL as a null pointer.
  static void textValues(const QList<QVariant> &row, QList<QByteArray> &texts,
                         std::vector<const char *> &values) {
    texts.clear();
    values.assign(row.size(), nullptr);
    for (const QVariant &v : row)
      texts << (v.isNull() ? QByteArray() : v.toString().toUtf8());
    for (qsizetype k = 0; k < row.size(); ++k)
      values[k] = row[k].isNull() ? nullptr : texts[k].constData();
  }

  // A failed statement would make every figure after it meaningless: say so at once.
  PGresult *checked(PGresult *r, const char *sql) {
    const auto s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_COPY_IN)
      std::fprintf(stderr, "libpq: %s  in: %.200s\n", PQerrorMessage(m_pg), sql);
    return r;
  }

  sqlite3 *m_lite = nullptr;
  PGconn *m_pg = nullptr;
  QHash<QByteArray, sqlite3_stmt *> m_kept; // text(): prepared once on the file
  QHash<QByteArray, QByteArray> m_named;    // text(): the server's names of its prepared statements
};

} // namespace zr::bench
