#pragma once
// Verify, rebuild and compact, one table at a time, each reporting what it found.
#include "platform/sql/database.h"

namespace zr::sql {

struct TableReport {
  QString table;
  bool ok = false;
  QString message; // what was wrong, or why it could not be done
};

// Reads the table's b-trees and checks every row against its column checks.
TableReport verifyTable(Database &db, const QString &table);
// Copies the rows into a fresh table of the same shape and indexes, in one transaction; a
// failure leaves the table as it was.
TableReport rebuildTable(Database &db, const QString &table);
// Rebuilds the table and gives the freed pages back to the file system.
TableReport compactTable(Database &db, const QString &table);
// A consistent copy of the whole database as one file (which must not exist yet), holding what
// committed transactions wrote, never a journal beside it. compact: written afresh without
// free pages; otherwise copied page for page, which also works where an index is damaged.
// Empty when done, else why not.
QString snapshotDatabase(Database &db, const QString &targetFile, bool compact);
// The same for a database file no connection of ours holds open.
QString snapshotFile(const QString &databaseFile, const QString &targetFile);

struct DatabaseCheck {
  bool ok = false;
  QStringList problems; // as the engine states them
  QStringList tables;   // the tables they concern; every table when one cannot be placed
};
// The engine's integrity check over the whole file, and every table's columns against the
// engine's dictionary (a table the dictionary does not describe, or describes otherwise, is a
// problem). quick: pages and rows only, not each index against its table.
DatabaseCheck checkDatabase(const QString &databaseFile, bool quick = false);
// Whether every index of every table holds exactly its table's entries, in the index's order,
// with a UNIQUE index's keys distinct: what the full check adds to the quick one, read in one
// pass over each table and each index. false means not shown: a mismatch, an index of a kind
// it does not read (partial, on an expression, under another program's collation), an error.
bool indexesMatchTables(const QString &databaseFile);

struct SalvageReport {
  QString table;
  qint64 before = -1; // rows the damaged table still counts; -1 when it cannot count them
  qint64 after = 0;   // rows in the new database
  bool rowByRow = false;
  QString message;
};
// Builds a new database file from source: its dictionary, every table with the columns the
// table itself has, the readable rows, then the indexes made afresh from them. Tables in
// damaged are read row by row past unreadable pages; the others are copied whole. A table whose
// columns differ from the dictionary is refused. Empty when the new file is complete.
QString salvageDatabase(const QString &sourceFile, const QString &targetFile, const QStringList &damaged,
                        QList<SalvageReport> &report);

} // namespace zr::sql

namespace zr::sql {

// What giving back free pages did, in pages of the database file.
struct FreePagesReport {
  qint64 pagesBefore = 0;
  qint64 pagesAfter = 0;
  qint64 pagesWritten = 0; // pages the move wrote: only the ones it relocated, not the file
};

// Gives the pages that deletions freed back to the file system. Only the pages that sit beyond
// the new end of the file are moved into the freed places; the rest is not rewritten, so the
// cost follows what was deleted, not the size of the database.
FreePagesReport releaseFreePages(Database &db);

// Gives back the space deleted rows took, on either back end: on the file its free pages go back
// to the file system (releaseFreePages; the tables do not matter), on a server each of the tables
// is vacuumed (vacuumServerTables in servermaintenance.h). Throws the engine's errors.
void giveBackFreeSpace(Database &db, const QStringList &tables);

} // namespace zr::sql
