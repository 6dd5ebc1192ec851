#pragma once
// Tests that need the PostgreSQL server: scripts/with-pg.sh names a throwaway cluster in
// ZR_PG_CONNINFO. Without it such a test is skipped, or fails when ZR_REQUIRE_PG=1 says the
// server must be there.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtTest/QTest>

#include <memory>

struct pg_conn;

namespace zr::test {

// ZR_PG_CONNINFO, or empty.
QString pgConninfo();
bool pgRequired();

// A database of its own for one test (UTF8, C collation, from template0), dropped at the end.
class PgDatabase {
public:
  explicit PgDatabase(const QString &adminConninfo);
  ~PgDatabase();
  PgDatabase(const PgDatabase &) = delete;
  PgDatabase &operator=(const PgDatabase &) = delete;

  QString name() const { return m_name; }
  QString conninfo() const;
  pg_conn *conn() const { return m_conn; }
  bool isOpen() const { return m_conn != nullptr; }
  QString error() const { return m_error; }

  // Runs a statement; empty when it succeeded, else the server's message.
  QString exec(const QString &sql);
  // The rows of a query, columns joined by '|', NULL as "<NULL>"; the error in *error.
  QStringList rows(const QString &sql, QString *error = nullptr);
  // The server's SQLSTATE of the last failed exec or rows, empty after success.
  QString lastState() const { return m_state; }
  // The constraint the last failure violated, if the server named one.
  QString lastConstraint() const { return m_constraint; }

private:
  QString m_admin;
  QString m_name;
  QString m_error;
  QString m_state;
  QString m_constraint;
  pg_conn *m_conn = nullptr;
};

// A connection to the server, or the test is skipped (failed when ZR_REQUIRE_PG=1).
#define ZR_PG_OR_SKIP(var)                                                                                   \
  const QString var = zr::test::pgConninfo();                                                                \
  do {                                                                                                       \
    if (var.isEmpty()) {                                                                                     \
      if (zr::test::pgRequired())                                                                            \
        QFAIL("ZR_REQUIRE_PG=1 but ZR_PG_CONNINFO is not set");                                              \
      QSKIP("no PostgreSQL server: ZR_PG_CONNINFO is not set (run the test under scripts/with-pg.sh)");      \
    }                                                                                                        \
  } while (false)

} // namespace zr::test
