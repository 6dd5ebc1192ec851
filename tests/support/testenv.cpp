/*
 * Gives each test a private temporary environment and text views of query results. The TestEnv
 * constructor points the settings file and the default data directory, through environment
 * variables, into its own temporary folder. When the suite targets the server, it also creates a
 * fresh UTF-8 server database per TestEnv, named from the process id and a counter. installAndOpen
 * installs the data directory, onto that server database when there is one, and keeps the opened
 * Database until the destructor closes it and then drops the server database. column and rows turn
 * results into strings, with doubles in their shortest form.
 */
#include "tests/support/testenv.h"

#include "db/installer.h"
#include "platform/os/numbertext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <libpq-fe.h>

namespace zr::test {

namespace {
// Numbers as the system writes them everywhere (100000, not 1e+05).
QString text(const QVariant &v) {
  // Only doubles are rewritten; integers, strings and every other type keep QVariant's own text.
  return v.typeId() == QMetaType::Double ? zr::os::shortestNumber(v.toDouble()) : v.toString();
}
} // namespace

QStringList column(zr::sql::Database &db, const QString &sql) {
  QStringList out;
  zr::sql::Query q(db, sql);
  while (q.next())
    out << (q.isNull(0) ? QStringLiteral("<NULL>") : text(q.value(0)));
  return out;
}

QStringList rows(zr::sql::Database &db, const QString &sql) {
  QStringList out;
  zr::sql::Query q(db, sql);
  while (q.next()) {
    QStringList r;
    for (int i = 0; i < q.columnCount(); ++i)
      r << text(q.value(i));
    out << r.join(u'|');
  }
  return out;
}

QStringList textsInDatabaseFiles(const QString &dataDir, const QStringList &texts) {
  QByteArray bytes;
  // The main file plus its write-ahead log and rollback journal, since recently written text may
  // still sit in either; a file that does not exist fails to open and is simply skipped.
  for (const char16_t *suffix : {u"", u"-wal", u"-journal"}) {
    QFile f(dataDir + u'/' + QString::fromUtf16(zr::sql::kDatabaseFile) + QString::fromUtf16(suffix));
    if (f.open(QIODevice::ReadOnly))
      bytes += f.readAll();
  }
  QStringList found;
  for (const QString &t : texts)
    if (bytes.contains(t.toUtf8()))
      found << t;
  return found;
}

QString testServer() {
  // Only the exact value "pg" selects the server; unset or any other value means the embedded
  // file.
  if (qgetenv("ZR_TEST_BACKEND") != "pg")
    return {};
  const QString base = qEnvironmentVariable("ZR_PG_CONNINFO");
  if (base.isEmpty()) {
    // With ZR_REQUIRE_PG=1 a missing connection string aborts the run, instead of letting it pass
    // as a skip.
    if (qgetenv("ZR_REQUIRE_PG") == "1")
      qFatal("ZR_TEST_BACKEND=pg needs ZR_PG_CONNINFO (run the tests through scripts/with-pg.sh)");
    fprintf(stderr, "no PostgreSQL server (ZR_PG_CONNINFO): skipped\n");
    // Ends the whole process with 77, reported on stderr as a skip, rather than running the tests
    // on the embedded file.
    std::exit(77);
  }
  return base;
}

namespace {
// Runs one statement on the server's maintenance database; the test stops when it fails.
void onServer(const QString &base, const QByteArray &sql) {
  PGconn *c = PQconnectdb(base.toUtf8().constData());
  PGresult *r = PQexec(c, sql.constData());
  const bool ok = PQstatus(c) == CONNECTION_OK && PQresultStatus(r) == PGRES_COMMAND_OK;
  // Copied before PQfinish, which frees the connection that owns the message text.
  const QByteArray why = PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
  if (!ok)
    qFatal("%s: %s", sql.constData(), why.constData());
}
} // namespace

// m_store can use m_dir.path() here because m_dir is declared before it and so is constructed
// first.
TestEnv::TestEnv() : m_store(m_dir.path() + u"/settings/ZRSOFTWARE.ini") {
  qputenv("ZR_SETTINGS_FILE", m_store.location().toLocal8Bit());
  // A start-up without an alias makes its default data directory here, never in the user's home.
  qputenv("ZR_DATA_DIR", QFile::encodeName(defaultDataDir()));
  if (const QString base = testServer(); !base.isEmpty()) {
    // The static counter keeps names unique among several TestEnvs in one process, and the pid
    // keeps them unique between processes, e.g. the second env in process 4321 gets zrt_4321_2.
    static std::atomic<int> count{0};
    m_serverDatabase =
        "zrt_" + QByteArray::number(QCoreApplication::applicationPid()) + '_' + QByteArray::number(++count);
    onServer(base, "CREATE DATABASE " + m_serverDatabase +
                       " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    // The dbname keyword is appended last, so it decides which database this test's connections
    // use.
    m_server = base + u" dbname=" + QString::fromLatin1(m_serverDatabase);
  }
}

TestEnv::~TestEnv() {
  // The Database is closed first, so its connection is gone before the drop; WITH (FORCE) also
  // ends any connection still open.
  m_db.reset();
  if (!m_serverDatabase.isEmpty())
    onServer(testServer(), "DROP DATABASE IF EXISTS " + m_serverDatabase + " WITH (FORCE)");
}

zr::sql::Database &TestEnv::installAndOpen() {
  // An empty m_server installs onto the embedded file; a failed install stops the whole test run.
  const auto r = zr::db::install(dataDir(), m_store, m_dir.path() + u"/no-seeds", {}, m_server);
  if (!r.ok)
    qFatal("install failed: %s", qPrintable(r.message));
  // Replaces, and so closes, any Database opened earlier through this TestEnv.
  m_db = std::make_unique<zr::sql::Database>();
  m_db->open(dataDir());
  return *m_db;
}

} // namespace zr::test
