#pragma once
// The next number of a counted column: the largest number among the rows that share the prefix
// (and the date part) plus one. The list that adds a record and an import that writes rows in bulk
// count the same way.
#include "platform/sql/database.h"

#include <optional>

namespace zr::db {

struct Counter {
  QString table;
  QString column;
  QString prefix;
  QString datePart;  // "YYYY", "YYYYMM" or "YYYYMMDD" after the prefix; empty for a plain counter
  int digits = 0;    // the width of the number with its date part; 0: no fixed width
  QString condition; // of the dialect: the rows that count (a category, a volume); may be empty
};

// The next value, or nothing when the width leaves no room for another number. Engine errors
// pass on.
std::optional<QString> NextCounterValue(zr::sql::Database &db, const Counter &c);

// The lock scope (Database::lockScope) of a table's numbers and keys: a new record's save holds it
// while it takes them; work that must not meet a new row of the table meanwhile takes it too.
QString NumbersScope(const QString &table);

} // namespace zr::db
