#pragma once
// The ordered read of every index against its table, on a connection the caller opened for it.
#include <sqlite3.h>

namespace zr::sql {

// See indexesMatchTables(const QString &) in tablemaintenance.h.
bool indexesMatchTables(sqlite3 *db);

} // namespace zr::sql
