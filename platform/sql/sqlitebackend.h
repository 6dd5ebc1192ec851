#pragma once
// The embedded back end: one SQLite file per data directory, the default.
#include "platform/sql/backend.h"

struct sqlite3;

namespace zr::sql {

// Opens (or creates) the file; throws EngineError with the open-failure record when it cannot.
std::unique_ptr<Backend> openSqliteBackend(const QString &path, bool create);
// The connection of a SQLite back end; nullptr for any other.
sqlite3 *sqliteHandle(Backend *backend);
// The collation and column checks on a raw connection (tools that open a file directly).
void registerSqliteFunctions(sqlite3 *db);
// integrity_check of a file; empty when sound.
QString checkSqliteFile(const QString &path);

} // namespace zr::sql
