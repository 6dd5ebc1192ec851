#pragma once
// The full check, the repair and the compaction of a database kept on a server, in the server's
// own terms: its index checks (the amcheck extension) where this role may use them, else every
// index read in order against its table; what the schema promises of each table; REINDEX of a
// damaged index; a damaged table copied into a new one and swapped in within one transaction;
// VACUUM (ANALYZE). The embedded file has its own in tablemaintenance.h.
#include "platform/sql/tablemaintenance.h"

namespace zr::sql {

// How the check read the indexes against their tables.
enum class IndexCheckMethod {
  Amcheck, // the server's own b-tree checks, every table row looked for in each index
  Ordered, // each index read in its order against the table read and sorted without it
};

struct ServerCheck {
  bool ok = false;
  QStringList problems; // in the server's words or the system's
  QStringList indexes;  // damaged or missing indexes: rebuilding the index alone puts each right
  QStringList tables;   // tables to be copied into new ones (or made again, when missing)
  // tables never rebuilt here: their columns differ from the dictionary, or the program does not
  // define them and their primary key is gone (their key cannot be known)
  QStringList refused;
  IndexCheckMethod method = IndexCheckMethod::Ordered;
};

// Checks every table of the database's schema: each table of the dictionary is there with the
// dictionary's columns, its hidden rowid (an identity, unique) and its key (the primary key,
// unique in fact), the indexes its definition names are there and usable, the rows are readable
// (where amcheck is at hand), and each index holds exactly its table's rows in its order.
// defined: the tables as the program defines them, for their keys and indexes; a table not among
// them is held to the key and the indexes it has. Throws nothing: a failure is a problem.
ServerCheck checkServerDatabase(Database &db, const QList<TableDef> &defined);

// REINDEX of a damaged index, or a missing one made as its table's definition names it; then
// checked as the full check does. Empty when it stands sound, else why not (a REINDEX that fails
// leaves the old index as it was).
QString rebuildServerIndex(Database &db, const QString &index, const QList<TableDef> &defined);

// Copies the table into a new one made from its definition (the dictionary's columns, the key
// and indexes of defined, its rowids kept), proves it (as many rows as the old one counts, its
// indexes sound), drops the old one and gives the new one its name, all in one transaction: any
// failure leaves the old table as it was. A table of the dictionary that is missing is made empty.
SalvageReport rebuildServerTable(Database &db, const QString &table, const QList<TableDef> &defined);

// VACUUM (ANALYZE) of each table, one at a time: the space of deleted rows becomes free for new
// ones and the planner's figures are fresh. Refused inside a unit of work (the server runs it
// only outside one). Throws the engine's errors.
void vacuumServerTables(Database &db, const QStringList &tables);

} // namespace zr::sql
