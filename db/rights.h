#pragma once
// One right of one user on one program, read and written by its column. The framework's rights
// look-ups and the user rules share these statements.
#include "platform/sql/database.h"

#include <QtCore/QString>

namespace zr::db {

// The stored value of a rights column, empty when the user has no row for the program. Errors
// pass on.
QString readRight(zr::sql::Database &db, const QString &userId, int groupId, int programId,
                  const QString &column);
// Writes one rights column, creating the user's row for the program when it has none (its other
// columns then stay empty). Errors pass on.
void writeRight(zr::sql::Database &db, const QString &userId, int groupId, int programId,
                const QString &column, const QString &value);

} // namespace zr::db
