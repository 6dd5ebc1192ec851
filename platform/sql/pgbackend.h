#pragma once
// The server back end: a PostgreSQL database over libpq, shared by several workstations. A data
// directory names its server in a small file; without that file the directory's SQLite file is used.
#include "platform/sql/backend.h"

#include <QtCore/QByteArrayList>
#include <optional>

namespace zr::sql {

// The file of a data directory that names its server: one line, a libpq connection string or
// "service=NAME", never a password (~/.pgpass or the logon supplies that).
inline constexpr char16_t kServerFile[] = u"ZRRecordFolio.server";

// The connection string the data directory's server file holds; empty when it has none.
QString serverConninfo(const QString &directory);
// Writes the server file of a data directory (synced and renamed into place).
bool writeServerFile(const QString &directory, const QString &conninfo);

// Connects; create: give an empty database the engine's schema. Throws EngineError with the
// open-failure record when it cannot.
std::unique_ptr<Backend> openPgBackend(const QString &conninfo, bool create);

// Runs text of the server's own dialect on the main connection of a server back end (the engine's
// helpers that only the server has: its advisory locks, its checks, rebuilds and VACUUM); the rows,
// each column as text. A statement that changes or rebuilds a table first ends the lazy reader's
// transaction, whose locks it would wait for. nullopt for any other back end. Throws EngineError.
std::optional<QList<QByteArrayList>> serverRows(Backend *backend, const QByteArray &sql);

} // namespace zr::sql
