#pragma once
// Changes to a database made by an earlier version, and the rewrite that leaves nothing deleted
// behind in the file.
#include "platform/sql/database.h"

namespace zr::sql {

// Adds each column, empty in every row, to its table with its check, and records it in the
// dictionary, all in one transaction; then opens the database again so that it knows them.
// The connection's open statements end with it.
void addColumns(Database &db, const QList<std::pair<QString, ColumnDef>> &columns);
// While on, what a statement deletes or overwrites is zeroed in the file rather than left in
// freed space.
void setSecureDelete(Database &db, bool on);
// Writes the whole file afresh without free pages and empties the write-ahead log, so that
// nothing deleted before survives in either.
void rewriteFile(Database &db);

} // namespace zr::sql
