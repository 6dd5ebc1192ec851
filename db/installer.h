#pragma once
// Creates a data directory: every table with its keys, the delivered program groups and
// programs, the four default top-level categories, the seed report templates; and registers the alias that
// names it.
#include <QtCore/QString>
#include <functional>

namespace zr::os {
class SettingsStore;
}
namespace zr::sql {
class Database;
}

namespace zr::db {

struct InstallResult {
  bool ok = false;
  QString message; // why it was refused or failed
};

// Refuses a directory that exists and is not empty. The directory is built under a temporary
// name beside the target and renamed into place only when complete. seedDir: where the seed
// template files are found (empty: the program's own). seedRows: further delivered rows the
// layers above write (the value lists of the delivered layouts), in the same transaction.
// server: a libpq connection string; the tables go to that server's (empty) database and the
// directory names it, templates and attachments staying in the directory.
InstallResult install(const QString &directory, zr::os::SettingsStore &store, const QString &seedDir = {},
                      const std::function<void(zr::sql::Database &)> &seedRows = {},
                      const QString &server = {});

// Brings a database made by an earlier version up to the schema: missing tables are created, then
// missing columns added (empty) and the database opened again. True when anything was added.
bool upgradeSchema(zr::sql::Database &db);

// Where the program keeps its seed template files.
QString defaultSeedDirectory();
// Where a fresh data directory goes when none is registered yet: $ZR_DATA_DIR, else
// zrarchive/data under the user's data folder.
QString defaultDataDirectory();
// A user's first start: with no alias registered, names the data directory at the default place,
// creating it there first when nothing is there yet. ok when an alias is registered afterwards.
// seedRows as for install().
InstallResult ensureDefaultDataDirectory(zr::os::SettingsStore &store,
                                         const std::function<void(zr::sql::Database &)> &seedRows = {});

// The delivered groups and programs, for tests and the installer.
struct ProgramRow {
  int composeId;
  int programId;
  QString name;
  bool add, browse, print, verify, currency;
};
QList<std::pair<int, QString>> deliveredGroups();
QList<ProgramRow> deliveredPrograms();
// The top-level categories a new database starts with (identifier, name), in their order.
QList<std::pair<QString, QString>> deliveredCategories();

} // namespace zr::db
