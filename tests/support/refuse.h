#pragma once
// Faults injected into the database itself, the same on either back end: a trigger that refuses
// a kind of write, as a full disk, a lock or another workstation's rule would. On the embedded
// file it is a SQLite trigger raising ABORT; on a server a PL/pgSQL trigger raising an exception.
#include "platform/sql/database.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zr::test {

enum class Write { Insert, Update, Delete };

// Makes the database of db refuse every `op` on `table`, with `message` as the database's own
// words. With a column, only rows whose column holds `value` are refused: the new row for an
// insert, the row as it was for an update or a delete. Empty when done, else why not.
QString refuseWrites(zr::sql::Database &db, Write op, const QString &table, const QString &column = {},
                     const QString &value = {}, const QString &message = QStringLiteral("refused"));
// Lets those writes through again (on the server the trigger stays and lets every row pass, so
// a later refusal of the same writes takes its place).
QString allowWrites(zr::sql::Database &db, Write op, const QString &table);

// Runs statements straight on the database of db, past the engine (and its translator): the
// SQLite text on the embedded file, the server's on a server. Empty when done, else why not.
QString rawExec(zr::sql::Database &db, const QString &sqliteSql, const QString &serverSql);

// The rows of a query run the same way, columns joined by '|', NULL as "<NULL>": on the server
// the rows of its last statement. What failed goes to *error (else to the log).
QStringList rawRows(zr::sql::Database &db, const QString &sqliteSql, const QString &serverSql,
                    QString *error = nullptr);

} // namespace zr::test
