#pragma once
// Whole databases between a server and a SQLite file, for the backup and the restore of a data
// directory whose tables live on a server: a backup is the server's rows as one snapshot in a
// file like the one a PC's data directory holds, so every backup restores onto either back end.
#include "platform/sql/tabledef.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

namespace zr::sql {

class Database;

// Progress of a copy: the rows done so far; false stops it.
using RowProgress = std::function<bool(qint64 rows)>;

// Copies every row of the given tables of the server (conninfo) into target, an open SQLite
// database that holds the tables already (with their dictionary), each row under its rowid. The
// rows are read in one REPEATABLE READ transaction: what the file gets is one moment of the
// server, whatever the clerks write meanwhile. Empty when done, else why not.
QString copyServerToFile(const QString &conninfo, const QList<TableDef> &tables, Database &target,
                         const RowProgress &progress = {});

// The schema a restore loads into before it replaces the live one, and the name the live one
// has between the swap and its removal.
inline constexpr char16_t kRestoreSchemaPrefix[] = u"zr_restore_";
inline constexpr char16_t kReplacedSchemaPrefix[] = u"zr_replaced_";

// Loads every row of the tables of source (an open SQLite database) into a new schema of the
// server, made with the tables, checks and indexes of the given definitions, and checks that
// each table's rows all arrived. Blank text is stored as the server keeps it (NULL, without
// trailing blanks). *schema names the new schema; it is removed again on any failure. Empty when
// the schema is ready to be swapped in, else why not.
QString loadFileIntoServer(Database &source, const QList<TableDef> &tables, const QString &conninfo,
                           QString *schema, const RowProgress &progress = {});

// Puts schema in the place of the live tables in one transaction, then removes the replaced ones.
// Empty when done; on failure the live tables are as they were.
QString swapInServerSchema(const QString &conninfo, const QString &schema);

// Removes what a restore cut short left on the server (its schemas); the caller holds the data
// alone, so no restore is running. Returns the schemas removed.
QStringList sweepServerRestores(const QString &conninfo);

} // namespace zr::sql
