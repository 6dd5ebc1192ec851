/*
 * Reads the environment variables that gate server tests and gives each test a throwaway
 * PostgreSQL database over libpq. The constructor connects with the admin conninfo, creates a
 * uniquely named database and keeps one connection to it. exec and rows run statements on that
 * connection and record the SQLSTATE of the last failure, and exec also records the violated
 * constraint. The destructor closes that connection and drops the database over a fresh admin
 * connection. Construction failures are kept in m_error rather than thrown, so a test checks
 * isOpen or error first.
 */
#include "tests/support/pgtest.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>

#include <libpq-fe.h>

namespace zr::test {

QString pgConninfo() {
  return qEnvironmentVariable("ZR_PG_CONNINFO");
}

bool pgRequired() {
  // Only the exact value "1" makes the server required; any other value leaves the test free to
  // skip.
  return qEnvironmentVariable("ZR_REQUIRE_PG") == u"1";
}

namespace {

// A null result or a field the server did not send both give an empty string.
QString fieldOf(const PGresult *r, int field) {
  const char *s = r ? PQresultErrorField(r, field) : nullptr;
  return s ? QString::fromUtf8(s) : QString();
}

QString stateOf(const PGresult *r) {
  return fieldOf(r, PG_DIAG_SQLSTATE);
}

// Runs one statement on a connection; empty on success.
QString run(PGconn *c, const QString &sql, QString *state = nullptr, QString *constraint = nullptr) {
  // Both a command result and a row set count as success. The SQLSTATE and constraint are filled
  // only on failure, so a success clears whatever an earlier failure left in them.
  PGresult *r = PQexec(c, sql.toUtf8().constData());
  const ExecStatusType st = PQresultStatus(r);
  QString err;
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
    err = QString::fromUtf8(PQerrorMessage(c)).trimmed();
  if (state)
    *state = err.isEmpty() ? QString() : stateOf(r);
  if (constraint)
    *constraint = err.isEmpty() ? QString() : fieldOf(r, PG_DIAG_CONSTRAINT_NAME);
  PQclear(r);
  return err;
}

} // namespace

PgDatabase::PgDatabase(const QString &adminConninfo) : m_admin(adminConninfo) {
  // The name is built from the process id, the milliseconds modulo 1e8 and a per-process counter,
  // so two instances made in the same millisecond still differ. It holds only digits and
  // underscores, so it goes unquoted into CREATE DATABASE, as in zrt_4321_12345678_0.
  static QAtomicInt counter;
  m_name = u"zrt_" % QString::number(QCoreApplication::applicationPid()) % u'_' %
           QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000) % u'_' %
           QString::number(counter.fetchAndAddRelaxed(1));
  PGconn *admin = PQconnectdb(m_admin.toUtf8().constData());
  if (PQstatus(admin) != CONNECTION_OK) {
    m_error = QString::fromUtf8(PQerrorMessage(admin)).trimmed();
    PQfinish(admin);
    return;
  }
  // Cloning template0 lets the encoding and the C locale be set here whatever template1 holds.
  m_error = run(admin, u"CREATE DATABASE " % m_name %
                           u" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
  PQfinish(admin);
  if (!m_error.isEmpty())
    return;
  // conninfo() appends dbname to the admin string, so this connection reaches the new database and
  // not the admin one.
  m_conn = PQconnectdb(conninfo().toUtf8().constData());
  if (PQstatus(m_conn) != CONNECTION_OK) {
    m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    PQfinish(m_conn);
    m_conn = nullptr;
    return;
  }
  // Keeps server notices below warning level out of the test output.
  run(m_conn, QStringLiteral("SET client_min_messages = warning"));
}

PgDatabase::~PgDatabase() {
  if (m_conn)
    PQfinish(m_conn);
  if (!m_error.isEmpty() && !m_conn && m_name.isEmpty())
    return;
  // The drop runs on a new admin connection, since a database cannot be dropped from inside
  // itself. WITH (FORCE) ends sessions that other connections still hold on it. If the admin
  // connection fails, the database is left in place without a report.
  if (PGconn *admin = PQconnectdb(m_admin.toUtf8().constData()); PQstatus(admin) == CONNECTION_OK) {
    run(admin, u"DROP DATABASE IF EXISTS " % m_name % u" WITH (FORCE)");
    PQfinish(admin);
  } else {
    PQfinish(admin);
  }
}

QString PgDatabase::conninfo() const {
  // a keyword given again overrides the earlier one
  return m_admin % u" dbname=" % m_name;
}

QString PgDatabase::exec(const QString &sql) {
  // With no connection, the constructor's own error is reported, and "not connected" only when
  // there was none.
  if (!m_conn)
    return m_error.isEmpty() ? QStringLiteral("not connected") : m_error;
  return run(m_conn, sql, &m_state, &m_constraint);
}

QStringList PgDatabase::rows(const QString &sql, QString *error) {
  QStringList out;
  if (!m_conn) {
    if (error)
      *error = QStringLiteral("not connected");
    return out;
  }
  PGresult *r = PQexec(m_conn, sql.toUtf8().constData());
  // Only a row set counts here, so a statement that returns no rows also takes this path, with an
  // empty message and state. m_constraint is left as it was.
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    m_state = stateOf(r);
    if (error)
      *error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    PQclear(r);
    return out;
  }
  m_state.clear();
  if (error)
    error->clear();
  // Each row becomes one string, with NULL written as <NULL> so it differs from empty text. For
  // example, (1, NULL, 'x') becomes "1|<NULL>|x".
  for (int i = 0; i < PQntuples(r); ++i) {
    QStringList cols;
    for (int j = 0; j < PQnfields(r); ++j)
      cols << (PQgetisnull(r, i, j) ? QStringLiteral("<NULL>") : QString::fromUtf8(PQgetvalue(r, i, j)));
    out << cols.join(u'|');
  }
  PQclear(r);
  return out;
}

} // namespace zr::test
