/*
 * Provides table upkeep on a Database. verifyTable runs integrity_check on one table, rebuildTable
 * copies a table into a fresh one and swaps it in, and compactTable rebuilds and then frees pages.
 * Each of the three returns a TableReport whose message holds the problem instead of throwing.
 * releaseFreePages works on the raw SQLite handle to shrink the whole file and reports page counts
 * before and after.
 */
#include "platform/sql/tablemaintenance.h"

#include <sqlite3.h>

namespace zr::sql {

QString tableSql(const TableDef &t, const QString &asName);

namespace {

QString quoteName(const QString &n) {
  return u'"' % QString(n).replace(u'"', QStringLiteral("\"\"")) % u'"';
}

// Maintenance needs the table to itself.
bool refuseInUse(Database &db, const QString &table, TableReport &r) {
  if (db.tablesInUse().contains(table, Qt::CaseInsensitive)) {
    r.message = u"有未关闭的数据表: " % table;
    return true;
  }
  return false;
}

// Sets r.table to the catalog's spelling, so later SQL uses the stored name.
const TableDef *known(Database &db, const QString &table, TableReport &r) {
  const TableDef *t = db.catalog().table(table);
  if (!t)
    r.message = u"no such table: " % table;
  else
    r.table = t->name;
  return t;
}

} // namespace

TableReport verifyTable(Database &db, const QString &table) {
  TableReport r{table, false, {}};
  if (!known(db, table, r))
    return r;
  try {
    QStringList problems;
    // Given a table argument, integrity_check limits itself to that table and its indexes.
    Query q(db, u"PRAGMA integrity_check(" % quoteName(r.table) % u')');
    while (q.next()) {
      const QString line = q.value(0).toString();
      if (line != u"ok")
        problems << line;
    }
    r.ok = problems.isEmpty();
    r.message = problems.join(u'\n');
  } catch (const std::exception &e) {
    r.message = QString::fromUtf8(e.what());
  }
  return r;
}

// Works inside one transaction. It saves the index definitions, creates NAME_REBUILD from the
// catalog definition and copies the rows by column name. Then it drops the original, renames the
// copy and recreates the indexes. Every copied row passes the column checks again, so a row they
// refuse aborts the rebuild and its error becomes the message.
TableReport rebuildTable(Database &db, const QString &table) {
  TableReport r{table, false, {}};
  const TableDef *t = known(db, table, r);
  if (!t || refuseInUse(db, r.table, r))
    return r;
  const TableDef def = *t;
  const QString tmp = def.name + u"_REBUILD";
  try {
    // The rows are copied by the table's own columns; where the dictionary says otherwise the
    // new table would lose or misplace a column, so nothing is rebuilt.
    QStringList own, described;
    {
      Query q(db, u"PRAGMA table_info(" % quoteName(def.name) % u')');
      while (q.next())
        own << q.value(1).toString().toUpper();
    }
    for (const ColumnDef &c : def.columns)
      described << c.name.toUpper();
    // The comparison is by position as well as name, so the same columns in another order are also
    // refused.
    if (own != described) {
      r.message = def.name % u" 数据表结构与数据字典不符: (" % own.join(u", ") % u") / (" %
                  described.join(u", ") % u')';
      return r;
    }
    Transaction tx(db);
    QStringList indexSql;
    {
      // The index SQL is read before DROP TABLE removes the indexes. sql IS NOT NULL leaves out
      // the automatic key indexes, which the new table creates itself.
      Query q(db, u"SELECT sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = " % sqlQuote(def.name) %
                      u" AND sql IS NOT NULL");
      while (q.next())
        indexSql << q.value(0).toString();
    }
    QStringList cols;
    for (const ColumnDef &c : def.columns)
      cols << quoteName(c.name);
    // Removes a copy left behind by an earlier attempt.
    db.exec(u"DROP TABLE IF EXISTS " % quoteName(tmp));
    db.exec(tableSql(def, tmp));
    db.exec(u"INSERT INTO " % quoteName(tmp) % u" (" % cols.join(u", ") % u") SELECT " % cols.join(u", ") %
            u" FROM " % quoteName(def.name));
    db.exec(u"DROP TABLE " % quoteName(def.name));
    db.exec(u"ALTER TABLE " % quoteName(tmp) % u" RENAME TO " % quoteName(def.name));
    for (const QString &s : indexSql)
      db.exec(s);
    tx.commit();
    r.ok = true;
  } catch (const EngineError &e) {
    r.message = e.message();
  } catch (const ConversionError &e) {
    r.message = e.message();
  }
  return r;
}

TableReport compactTable(Database &db, const QString &table) {
  TableReport r = rebuildTable(db, table);
  if (!r.ok)
    return r;
  try {
    // Hands the pages freed by the rebuild back to the file system when the file uses incremental
    // auto_vacuum.
    Query q(db, QStringLiteral("PRAGMA incremental_vacuum"));
    q.exec();
  } catch (const EngineError &e) {
    r.ok = false;
    r.message = e.message();
  }
  return r;
}

} // namespace zr::sql

namespace zr::sql {

namespace {

qint64 pragmaNumber(sqlite3 *h, const char *sql) {
  sqlite3_stmt *st = nullptr;
  qint64 n = 0;
  if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return n;
}

} // namespace

// Returns an empty report when the database has no SQLite handle.
FreePagesReport releaseFreePages(Database &db) {
  FreePagesReport r;
  sqlite3 *h = db.handle();
  if (!h)
    return r;
  // Empty the log first, so what it holds afterwards is the move alone.
  sqlite3_wal_checkpoint_v2(h, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  r.pagesBefore = pragmaNumber(h, "PRAGMA page_count");
  if (pragmaNumber(h, "PRAGMA freelist_count") > 0) {
    // A database made without incremental vacuum keeps its free pages for reuse instead.
    if (sqlite3_exec(h, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr) != SQLITE_OK)
      db.exec(QStringLiteral("PRAGMA incremental_vacuum")); // raises the engine's error
    int logFrames = 0, done = 0;
    // The log was emptied first, so the frames in it now are the pages the vacuum moved. A failed
    // checkpoint leaves pagesWritten unset.
    if (sqlite3_wal_checkpoint_v2(h, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &done) == SQLITE_OK)
      r.pagesWritten = logFrames > 0 ? logFrames : 0;
    sqlite3_wal_checkpoint_v2(h, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  r.pagesAfter = pragmaNumber(h, "PRAGMA page_count");
  return r;
}

} // namespace zr::sql
