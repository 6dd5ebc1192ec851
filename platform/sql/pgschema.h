#pragma once
// The server's side of the schema: the functions the translated statements call (schema "zr"),
// the dictionary, and each table's DDL with the checks SQLite's tables carry (GBK width, blank
// text, real dates). Pure text; the server back end runs it.
#include "platform/sql/errors.h"
#include "platform/sql/tabledef.h"

#include <QtCore/QStringList>
#include <optional>

namespace zr::sql::pg {

// Run once on a new server database, in order. It makes public the database's search path (for
// sessions that start later; the running one is set too).
QStringList setupStatements();
// The dictionary of the tables' columns (kind and GBK width), in the first schema of the path.
QString dictionaryStatement();

// The channel every committed change of a table is told on (the payload names the table), and
// the statement-level trigger of each table that tells it.
inline constexpr char16_t kChangeChannel[] = u"zr_change";
inline constexpr char16_t kChangeTrigger[] = u"zr_changed";
QString changeTriggerStatement(const QString &table);
// The tables of a database made before its tables told of their changes: their names, one a row.
QString missingChangeTriggersQuery();
// What gives those tables their trigger (and the database the function the trigger calls).
QStringList upgradeStatements(const QStringList &tablesWithoutTrigger);

// Who changed a row last and when, "name (workstation)|YYYY-MM-DD hh:mm:ss", in a hidden column
// a row trigger keeps on every update from the session's setting zr.who (empty when unset): the
// words a save refused for another's change names them with.
inline constexpr char16_t kStampColumn[] = u"zr_stamp";
QString stampFunction();
// The column and trigger of a table made before rows were stamped.
QStringList stampStatements(const QString &table);
QString missingStampTriggersQuery();

// CREATE TABLE asName with the columns, key and checks of t, its change trigger, then its
// indexes, named asName + "_IX" + n. Every table has a hidden "rowid bigint" identity, as SQLite's rowid.
QStringList createTableStatements(const TableDef &t, const QString &asName);

// ALTER TABLE ADD COLUMN with the column's checks, as createTableStatements writes them.
QStringList addColumnStatements(const TableDef &t, const ColumnDef &c);

// The engine's record for a violated CHECK constraint of createTableStatements, by its name:
// the GBK width check is "data too big", the others a validity check; nothing for a name that
// is not ours. (Text GBK cannot encode raises 22P05, a date column's text that is no date 22007
// with "'x' is not a valid date", an integer out of range 22003.)
std::optional<ErrorRecord> constraintRecord(const QString &constraintName, const QString &message);

// A name quoted as the server reads it, in its own spelling.
QString quoteName(const QString &name);

} // namespace zr::sql::pg
