// Whole-file operations: snapshots, the integrity check with its problems placed on tables,
// and the salvage of readable rows into a new file. They work on raw connections because the
// file may be damaged, closed, or not yet a data directory of ours.
#include "platform/os/files.h"
#include "platform/sql/indexcheck.h"
#include "platform/sql/tablemaintenance.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <sqlite3.h>

#include <thread>

namespace zr::sql {
namespace {

QString quoteName(const QString &n) {
  return u'"' % QString(n).replace(u'"', QStringLiteral("\"\"")) % u'"';
}

QString errorOf(sqlite3 *db) {
  return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

struct Raw {
  sqlite3 *db = nullptr;
  Raw() = default;
  Raw(const Raw &) = delete;
  Raw &operator=(const Raw &) = delete;
  ~Raw() { sqlite3_close_v2(db); }
  bool open(const QString &path, int flags, QString &why) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_EXRESCODE, nullptr) !=
        SQLITE_OK) {
      why = errorOf(db) + u": " + path;
      return false;
    }
    Database::registerFunctions(db);
    sqlite3_busy_timeout(db, 5000);
    return true;
  }
  bool exec(const QString &sql, QString &why) const {
    char *err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) == SQLITE_OK)
      return true;
    why = QString::fromUtf8(err ? err : "error");
    sqlite3_free(err);
    return false;
  }
  // Every row, columns as text; false with why on an error partway.
  bool rows(const QString &sql, QList<QStringList> &out, QString &why) const {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
      why = errorOf(db);
      return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      QStringList row;
      for (int i = 0; i < sqlite3_column_count(st); ++i)
        row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
      out << row;
    }
    if (rc != SQLITE_DONE)
      why = errorOf(db);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
  }
  qint64 count(const QString &sql) const {
    QList<QStringList> r;
    QString why;
    return rows(sql, r, why) && !r.isEmpty() ? r.first().value(0).toLongLong() : -1;
  }
};

// A snapshot is a file of its own: no journal beside it, and on the disk before it is used.
QString finishSnapshot(Raw &dst, const QString &target) {
  QString why;
  if (!dst.exec(QStringLiteral("PRAGMA journal_mode = DELETE"), why))
    return why;
  sqlite3_close_v2(dst.db);
  dst.db = nullptr;
  zr::os::syncPath(target);
  return {};
}

QString copyPages(sqlite3 *src, const QString &target) {
  if (QFileInfo::exists(target))
    return u"file exists: " % target;
  Raw dst;
  QString why;
  if (!dst.open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why))
    return why;
  // One step holds one read transaction from the first page to the last: a consistent copy.
  sqlite3_backup *b = sqlite3_backup_init(dst.db, "main", src, "main");
  if (!b)
    return errorOf(dst.db);
  const int rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE)
    return QString::fromUtf8(sqlite3_errstr(rc));
  return finishSnapshot(dst, target);
}

// Tables and indexes of a schema, in the order they were created.
struct SchemaEntry {
  QString type, name, table, sql;
  qint64 rootPage = 0;
};

QList<SchemaEntry> schemaOf(const Raw &r, const QString &schema, QString &why) {
  QList<QStringList> rows;
  QList<SchemaEntry> out;
  if (!r.rows(u"SELECT type, name, tbl_name, rootpage, sql FROM " % schema %
                  u".sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid",
              rows, why))
    return out;
  for (const QStringList &row : rows)
    out << SchemaEntry{row[0], row[1], row[2], row[4], row[3].toLongLong()};
  return out;
}

constexpr char16_t kDictionary[] = u"zr_dictionary";

// Each table's own columns against the dictionary's, for tables and for the dictionary itself.
QStringList dictionaryProblems(const Raw &r, const QString &schema, const QList<SchemaEntry> &entries,
                               QSet<QString> &tables) {
  QStringList problems;
  QList<QStringList> dict;
  QString why;
  if (!r.rows(u"SELECT table_name, column_name FROM " % schema % u".zr_dictionary ORDER BY rowid", dict,
              why)) {
    problems << u"数据字典不能读取: " % why;
    tables << QString::fromUtf16(kDictionary);
    return problems;
  }
  QHash<QString, QStringList> described;
  for (const QStringList &row : dict)
    described[row[0].toUpper()] << row[1].toUpper();
  for (const SchemaEntry &e : entries) {
    if (e.type != u"table" || e.name == kDictionary)
      continue;
    QList<QStringList> info;
    QStringList own;
    if (r.rows(u"PRAGMA " % schema % u".table_info(" % quoteName(e.name) % u')', info, why))
      for (const QStringList &c : info)
        own << c.value(1).toUpper();
    const QStringList expected = described.value(e.name.toUpper());
    if (own != expected) {
      problems << e.name % u" 数据表结构与数据字典不符: (" % own.join(u", ") % u") / (" %
                      expected.join(u", ") % u')';
      tables << e.name;
    }
  }
  return problems;
}

// A connection that only reads a file which may be damaged: no trust in its schema, and its pages
// read through a mapping of the file. The check reads every page, most of them more than once;
// the mapping instead of a copy per read takes about a third off.
bool openForCheck(Raw &r, const QString &databaseFile, QString &why) {
  if (!QFileInfo::exists(databaseFile) || !r.open(databaseFile, SQLITE_OPEN_READONLY, why)) {
    if (why.isEmpty())
      why = u"数据库文件不存在: " % databaseFile;
    return false;
  }
  sqlite3_db_config(r.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(r.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  QString ignored; // a build without mappings reads as before
  r.exec(u"PRAGMA mmap_size = " % QString::number(QFileInfo(databaseFile).size()), ignored);
  return true;
}

} // namespace

bool indexesMatchTables(const QString &databaseFile) {
  Raw r;
  QString why;
  return openForCheck(r, databaseFile, why) && indexesMatchTables(r.db);
}

QString snapshotDatabase(Database &db, const QString &targetFile, bool compact) {
  if (!db.isOpen())
    return QStringLiteral("database not open");
  if (QFileInfo::exists(targetFile))
    return u"file exists: " % targetFile;
  if (!compact)
    return copyPages(db.handle(), targetFile);
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db.handle(), "VACUUM INTO ?1", -1, &st, nullptr) != SQLITE_OK)
    return errorOf(db.handle());
  const QByteArray path = targetFile.toUtf8();
  sqlite3_bind_text(st, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) {
    const QString why = errorOf(db.handle());
    QFile::remove(targetFile);
    return why;
  }
  Raw dst;
  QString why;
  if (!dst.open(targetFile, SQLITE_OPEN_READWRITE, why))
    return why;
  return finishSnapshot(dst, targetFile);
}

QString snapshotFile(const QString &databaseFile, const QString &targetFile) {
  Raw src;
  QString why;
  if (!QFileInfo::exists(databaseFile))
    return u"数据库文件不存在: " % databaseFile;
  if (!src.open(databaseFile, SQLITE_OPEN_READWRITE, why))
    return why;
  return copyPages(src.db, targetFile);
}

DatabaseCheck checkDatabase(const QString &databaseFile, bool quick) {
  DatabaseCheck c;
  Raw r;
  QString why;
  if (!openForCheck(r, databaseFile, why)) {
    c.problems << why;
    return c;
  }
  const QList<SchemaEntry> entries = schemaOf(r, QStringLiteral("main"), why);
  if (!why.isEmpty()) {
    c.problems << why;
    return c;
  }
  QHash<QString, QString> owner; // index or table name -> its table
  QHash<qint64, QString> roots;
  QStringList all;
  for (const SchemaEntry &e : entries) {
    owner.insert(e.name.toUpper(), e.table);
    if (e.rootPage > 0)
      roots.insert(e.rootPage, e.table);
    if (e.type == u"table")
      all << e.name;
  }
  QList<QStringList> lines;
  if (quick) {
    r.rows(QStringLiteral("PRAGMA quick_check"), lines, why);
  } else {
    // The full check searches every index for every row, and is single-threaded. Its two halves
    // run side by side instead: the quick check (every page, every row's own checks) here, and
    // the indexes read in order against their tables on a second connection. Only a sound file
    // is taken from them; on any finding the full check runs for the engine's own words.
    bool indexesSound = false;
    std::thread indexes([&] { indexesSound = indexesMatchTables(databaseFile); });
    r.rows(QStringLiteral("PRAGMA quick_check"), lines, why);
    indexes.join();
    const bool sound = why.isEmpty() && lines == QList<QStringList>{{QStringLiteral("ok")}} && indexesSound;
    if (!sound) {
      lines.clear();
      why.clear();
      r.rows(QStringLiteral("PRAGMA integrity_check"), lines, why);
    }
  }
  QSet<QString> tables;
  bool unplaced = !why.isEmpty();
  if (!why.isEmpty())
    c.problems << why;
  static const QRegularExpression inIndex(QStringLiteral("index (\\S+)"));
  static const QRegularExpression tree(
      QStringLiteral("^(?:\\*\\*\\* in database main \\*\\*\\*\\s*)?Tree (\\d+) "));
  static const QRegularExpression inTable(
      QStringLiteral("(?:NULL value in|CHECK constraint failed in) ([^.\\s]+)"));
  for (const QStringList &row : std::as_const(lines)) {
    const QString line = row.value(0);
    if (line == u"ok")
      continue;
    c.problems << line;
    QRegularExpressionMatch m;
    if ((m = inIndex.match(line)).hasMatch() && owner.contains(m.captured(1).toUpper()))
      tables << owner.value(m.captured(1).toUpper());
    else if ((m = tree.match(line)).hasMatch() && roots.contains(m.captured(1).toLongLong()))
      tables << roots.value(m.captured(1).toLongLong());
    else if ((m = inTable.match(line)).hasMatch() && owner.contains(m.captured(1).toUpper()))
      tables << owner.value(m.captured(1).toUpper());
    else
      unplaced = true;
  }
  c.problems << dictionaryProblems(r, QStringLiteral("main"), entries, tables);
  if (unplaced)
    for (const QString &t : std::as_const(all))
      tables << t;
  for (const QString &t : std::as_const(all))
    if (tables.contains(t))
      c.tables << t;
  c.ok = c.problems.isEmpty();
  return c;
}

QString salvageDatabase(const QString &sourceFile, const QString &targetFile, const QStringList &damaged,
                        QList<SalvageReport> &report) {
  report.clear();
  if (QFileInfo::exists(targetFile))
    return u"file exists: " % targetFile;
  Raw r;
  QString why;
  if (!r.open(targetFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why))
    return why;
  // The new file is private until it is checked and swapped in: no journal while it is built.
  if (!r.exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL; PRAGMA journal_mode = OFF; "
                             "PRAGMA synchronous = OFF"),
              why))
    return why;
  {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(r.db, "ATTACH ?1 AS old", -1, &st, nullptr);
    const QByteArray path = sourceFile.toUtf8();
    sqlite3_bind_text(st, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
      return errorOf(r.db);
  }
  const QList<SchemaEntry> entries = schemaOf(r, QStringLiteral("old"), why);
  if (!why.isEmpty())
    return why;
  QSet<QString> mismatched;
  const QStringList dictProblems = dictionaryProblems(r, QStringLiteral("old"), entries, mismatched);
  if (!dictProblems.isEmpty())
    return dictProblems.join(u'\n');

  if (!r.exec(QStringLiteral("BEGIN"), why))
    return why;
  for (const SchemaEntry &e : entries)
    if (e.type == u"table" && !r.exec(e.sql, why))
      return e.name % u": " % why;
  for (const SchemaEntry &e : entries) {
    if (e.type != u"table")
      continue;
    SalvageReport t;
    t.table = e.name;
    const QString from = u"old." % quoteName(e.name);
    const QString to = u"main." % quoteName(e.name);
    t.before = r.count(u"SELECT count(*) FROM " % from % u" NOT INDEXED");
    const bool whole = !damaged.contains(e.name, Qt::CaseInsensitive);
    bool copied = false;
    if (whole) {
      copied = r.exec(
          u"SAVEPOINT t; INSERT INTO " % to % u" SELECT * FROM " % from % u" NOT INDEXED; RELEASE t", why);
      if (!copied)
        r.exec(QStringLiteral("ROLLBACK TO t; RELEASE t"), why);
    }
    if (!copied) {
      // Row by row in rowid order; past a page that cannot be read, from the far end back.
      t.rowByRow = true;
      QList<QStringList> info;
      r.rows(u"PRAGMA old.table_info(" % quoteName(e.name) % u')', info, why);
      QStringList marks(info.size(), QStringLiteral("?"));
      sqlite3_stmt *ins = nullptr;
      sqlite3_prepare_v2(r.db,
                         (u"INSERT OR IGNORE INTO " % to % u" VALUES(" % marks.join(u',') % u')').toUtf8(),
                         -1, &ins, nullptr);
      qint64 last = std::numeric_limits<qint64>::min();
      for (const char16_t *order : {u"ASC", u"DESC"}) {
        sqlite3_stmt *sel = nullptr;
        const QString sql = u"SELECT rowid, * FROM " % from %
                            u" NOT INDEXED WHERE rowid > ?1 ORDER BY rowid " % QString::fromUtf16(order);
        if (sqlite3_prepare_v2(r.db, sql.toUtf8().constData(), -1, &sel, nullptr) != SQLITE_OK)
          break;
        sqlite3_bind_int64(sel, 1, last);
        int rc;
        bool firstDesc = true;
        qint64 top = 0;
        while ((rc = sqlite3_step(sel)) == SQLITE_ROW) {
          const qint64 id = sqlite3_column_int64(sel, 0);
          if (order[0] == u'A')
            last = id;
          else if (!firstDesc && id >= top)
            break;
          firstDesc = false;
          top = id;
          for (int i = 1; i < sqlite3_column_count(sel); ++i)
            sqlite3_bind_value(ins, i, sqlite3_column_value(sel, i));
          sqlite3_step(ins);
          sqlite3_reset(ins);
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
          t.message = QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_finalize(sel);
        if (rc == SQLITE_DONE && order[0] == u'A')
          break; // read to the end
      }
      sqlite3_finalize(ins);
    }
    t.after = r.count(u"SELECT count(*) FROM " % to);
    report << t;
  }
  // A table declared AUTOINCREMENT goes on counting where it stopped.
  if (r.count(QStringLiteral("SELECT count(*) FROM old.sqlite_schema WHERE name = 'sqlite_sequence'")) > 0)
    r.exec(QStringLiteral("INSERT INTO main.sqlite_sequence SELECT * FROM old.sqlite_sequence"), why);
  for (const SchemaEntry &e : entries)
    if (e.type != u"table" && !e.sql.isEmpty() && !r.exec(e.sql, why))
      return e.name % u": " % why;
  if (!r.exec(QStringLiteral("COMMIT"), why) || !r.exec(QStringLiteral("DETACH old"), why))
    return why;
  return finishSnapshot(r, targetFile);
}

} // namespace zr::sql
