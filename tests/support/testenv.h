#pragma once
// Each test runs on its own temporary folder with its own settings file, so nothing touches the
// user's settings or data.
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

namespace zr::test {

// The first column of every row of a statement, NULL as "<NULL>".
QStringList column(zr::sql::Database &db, const QString &sql);
// Every row of a statement, its columns joined by '|'.
QStringList rows(zr::sql::Database &db, const QString &sql);

// Which of the texts the database file of the data directory, or its write-ahead log, holds as
// bytes anywhere (freed pages included): what `strings` would find there.
QStringList textsInDatabaseFiles(const QString &dataDir, const QStringList &texts);

// The server the tests run against when ZR_TEST_BACKEND=pg (a libpq connection string from
// ZR_PG_CONNINFO, which scripts/with-pg.sh sets); empty when they run on the embedded file.
QString testServer();

// A test about the embedded file itself (its bytes, its own SQL text, its repair) skips itself when
// the suite runs against the server; `why` says what ties it to the file.
#define ZR_SQLITE_ONLY(why)                                                                                  \
  do {                                                                                                       \
    if (!zr::test::testServer().isEmpty())                                                                   \
      QSKIP("about the embedded SQLite file: " why);                                                        \
  } while (false)

class TestEnv {
public:
  TestEnv();
  ~TestEnv();
  QString root() const { return m_dir.path(); }
  QString dataDir() const { return m_dir.path() + u"/data"; }
  // Where a start-up without an alias makes (or finds) its data directory.
  QString defaultDataDir() const { return m_dir.path() + u"/default-data"; }
  zr::os::SettingsStore &store() { return m_store; }
  // Installs a data directory and opens it.
  zr::sql::Database &installAndOpen();
  zr::sql::Database &db() { return *m_db; }
  // The connection string of this test's own server database; empty on the embedded file.
  QString server() const { return m_server; }

private:
  QTemporaryDir m_dir;
  zr::os::SettingsStore m_store;
  std::unique_ptr<zr::sql::Database> m_db;
  QString m_server;
  QByteArray m_serverDatabase;
};

} // namespace zr::test
