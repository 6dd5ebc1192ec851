/*
 * Checks and repairs a database kept on a PostgreSQL server. readLayout gathers the public
 * schema's tables, columns and indexes from the catalogs, along with the program's dictionary, and
 * expectedDef derives from these and the program's definitions what each table's key and indexes
 * ought to be. checkServerDatabase compares the two and checks key uniqueness in rows read past
 * the indexes. It then checks heaps and b-tree indexes, with amcheck where available or by reading
 * each index against its table, and lists the tables and indexes to rebuild. rebuildServerIndex
 * and rebuildServerTable repair them; the table rebuild copies into a new table inside one
 * transaction and swaps it in only after its indexes pass.
 */
#include "platform/sql/servermaintenance.h"

#include "platform/sql/pgbackend.h"
#include "platform/sql/pgschema.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace zr::sql {
namespace {

// The code carried in the record of every error raised in this file.
constexpr int kNativeError = 1;
constexpr char16_t kDictionary[] = u"zr_dictionary";
constexpr char16_t kRowid[] = u"rowid";
// Row addresses compared at a time when an index is read against its table.
constexpr int kFetch = 10000;

using Rows = QList<QStringList>;

// Every statement in this file goes through here. A backend that is not a server yields no result,
// which becomes an error. Each cell is text as the server wrote it, with booleans as t or f.
Rows onServer(Database &db, const QString &sql) {
  const std::optional<QList<QByteArrayList>> r = serverRows(db.backend(), sql.toUtf8());
  if (!r)
    throw EngineError(records::other(kNativeError, QStringLiteral("此数据库不在数据库服务器上")));
  Rows out;
  for (const QByteArrayList &row : *r) {
    QStringList cells;
    for (const QByteArray &c : row)
      cells << QString::fromUtf8(c);
    out << cells;
  }
  return out;
}

// Prefers the message of the program's own error types over what().
QString errorText(const std::exception &e) {
  if (const auto *engine = dynamic_cast<const EngineError *>(&e))
    return engine->message();
  if (const auto *conversion = dynamic_cast<const ConversionError *>(&e))
    return conversion->message();
  return QString::fromUtf8(e.what());
}

bool truth(const QString &s) {
  return s == u"t";
}

QString name(const QString &n) {
  return pg::quoteName(n);
}

QStringList upper(const QStringList &list) {
  QStringList out;
  for (const QString &s : list)
    out << s.toUpper();
  return out;
}

QString quotedList(const QStringList &columns) {
  QStringList out;
  for (const QString &c : columns)
    out << name(c);
  return out.join(u", ");
}

// Runs read inside settings of its own (SET LOCAL), in a unit of work or a savepoint of the one
// running, and takes them back afterwards whatever happened: it only reads.
template <typename F> auto withSettings(Database &db, const QString &settings, F read) -> decltype(read()) {
  // Inside a running transaction a savepoint is used, since BEGIN cannot start a new one there.
  // Either way the work ends in a rollback, which also discards every SET LOCAL.
  const bool nested = db.backend()->inTransaction();
  onServer(db, nested ? QStringLiteral("SAVEPOINT zr_read") : QStringLiteral("BEGIN"));
  // Errors while undoing are swallowed, so any error from read is the one that propagates.
  const auto undo = [&] {
    try {
      onServer(db,
               nested ? QStringLiteral("ROLLBACK TO zr_read; RELEASE zr_read") : QStringLiteral("ROLLBACK"));
    } catch (...) {
    }
  };
  try {
    if (!settings.isEmpty())
      onServer(db, settings);
    auto out = read();
    undo();
    return out;
  } catch (...) {
    undo();
    throw;
  }
}

// Planner settings under which a table is read past its indexes.
const QString kNoIndexes = QStringLiteral("SET LOCAL enable_indexscan = off; SET LOCAL enable_indexonlyscan "
                                          "= off; SET LOCAL enable_bitmapscan = off");

// One index as the catalogs describe it. usable means valid, ready and live; plain means no key is
// an expression.
struct IndexInfo {
  QString table, name, oid, method;
  bool usable = false, primary = false, unique = false, plain = false;
  QStringList keys; // column names, "?" for an expression
};

struct TableInfo {
  QString name, oid;
  QStringList columns; // hidden ones included, in their order
  bool hasRowid = false, rowidIdentity = false;
  QList<IndexInfo> indexes;

  // The index name must match exactly, case included.
  const IndexInfo *index(const QString &n) const {
    for (const IndexInfo &ix : indexes)
      if (ix.name == n)
        return &ix;
    return nullptr;
  }
};

// What the schema holds and what the dictionary says of it.
struct Layout {
  QList<TableInfo> tables;    // the schema's, in the order they were made
  QList<TableDef> dictionary; // the dictionary's tables, their columns with kinds and widths

  // Tables and dictionary entries are found by name ignoring case, so a dictionary name that
  // differs only in case still finds its table.
  const TableInfo *table(const QString &n) const {
    for (const TableInfo &t : tables)
      if (t.name.compare(n, Qt::CaseInsensitive) == 0)
        return &t;
    return nullptr;
  }
  const TableDef *described(const QString &n) const {
    for (const TableDef &t : dictionary)
      if (t.name.compare(n, Qt::CaseInsensitive) == 0)
        return &t;
    return nullptr;
  }
};

Layout readLayout(Database &db) {
  Layout l;
  QHash<QString, qsizetype> described;
  for (const QStringList &r : onServer(
           db,
           QStringLiteral("SELECT table_name, column_name, kind, width FROM zr_dictionary ORDER BY rowid"))) {
    // Dictionary rows are grouped by upper-cased table name and read in rowid order, so each
    // table's columns keep the order they were recorded in.
    const QString key = r[0].toUpper();
    if (!described.contains(key)) {
      described.insert(key, l.dictionary.size());
      TableDef t;
      t.name = r[0];
      l.dictionary << t;
    }
    l.dictionary[described.value(key)].columns << ColumnDef{r[1], kindFromName(r[2]), r[3].toInt()};
  }
  QHash<QString, qsizetype> at;
  for (const QStringList &r :
       onServer(db, QStringLiteral("SELECT c.oid, c.relname FROM pg_class c WHERE c.relnamespace = "
                                   "'public'::regnamespace AND c.relkind = 'r' ORDER BY c.oid"))) {
    // at maps each exact server name to its position in tables. The later queries match by that
    // name and skip anything else.
    at.insert(r[1], l.tables.size());
    TableInfo t;
    t.oid = r[0];
    t.name = r[1];
    l.tables << t;
  }
  // attnum > 0 leaves out system columns, and dropped columns are excluded, so columns lists what
  // SELECT * would show, hidden ones included.
  for (const QStringList &r : onServer(
           db, QStringLiteral(
                   "SELECT c.relname, a.attname, a.attidentity IN ('a', 'd') FROM pg_attribute a JOIN "
                   "pg_class c ON c.oid = a.attrelid WHERE c.relnamespace = 'public'::regnamespace AND "
                   "c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.oid, a.attnum"))) {
    if (!at.contains(r[0]))
      continue;
    TableInfo &t = l.tables[at.value(r[0])];
    t.columns << r[1];
    // attidentity 'a' or 'd' means GENERATED ALWAYS or BY DEFAULT AS IDENTITY.
    if (r[1] == QStringView(kRowid)) {
      t.hasRowid = true;
      t.rowidIdentity = truth(r[2]);
    }
  }
  // Each index row carries its key columns joined by the byte 1, in key order. An expression key
  // has attnum 0, finds no attribute, and shows as ?.
  for (const QStringList &r : onServer(
           db,
           QStringLiteral(
               "SELECT c.relname, i.relname, i.oid, x.indisvalid AND x.indisready AND x.indislive, "
               "x.indisprimary, x.indisunique, x.indexprs IS NULL, am.amname, (SELECT "
               "string_agg(coalesce(a.attname, '?'), chr(1) ORDER BY k.ord) FROM unnest(x.indkey) WITH "
               "ORDINALITY AS k(attnum, ord) LEFT JOIN pg_attribute a ON a.attrelid = x.indrelid AND "
               "a.attnum = k.attnum) FROM pg_index x JOIN pg_class c ON c.oid = x.indrelid JOIN pg_class i "
               "ON i.oid = x.indexrelid JOIN pg_am am ON am.oid = i.relam WHERE c.relnamespace = "
               "'public'::regnamespace AND c.relkind = 'r' ORDER BY c.oid, i.relname"))) {
    if (!at.contains(r[0]))
      continue;
    IndexInfo ix;
    ix.table = r[0];
    ix.name = r[1];
    ix.oid = r[2];
    ix.usable = truth(r[3]);
    ix.primary = truth(r[4]);
    ix.unique = truth(r[5]);
    ix.plain = truth(r[6]);
    ix.method = r[7];
    ix.keys = r[8].split(QChar(1));
    l.tables[at.value(r[0])].indexes << ix;
  }
  return l;
}

// The table as it ought to be: the dictionary's columns, and the key and indexes the program
// defines for it; a table the program does not define keeps its own primary key and the indexes
// numbered as the engine names them.
TableDef expectedDef(const Layout &l, const TableDef &described, const QList<TableDef> &defined) {
  TableDef def = described;
  for (const TableDef &d : defined)
    if (d.name.compare(def.name, Qt::CaseInsensitive) == 0) {
      def.key = d.key;
      def.indexes = d.indexes;
      return def;
    }
  const TableInfo *t = l.table(def.name);
  if (!t)
    return def;
  def.name = t->name;
  QMap<int, QStringList> numbered;
  const QString stem = t->name + u"_IX";
  for (const IndexInfo &ix : t->indexes) {
    // A primary key on rowid alone is not a key of the table's own. In that case def.key stays as
    // the dictionary gave it (empty), and the check falls back to rowid.
    if (ix.primary && ix.keys != QStringList{QString::fromUtf16(kRowid)})
      def.key = ix.keys;
    bool number = false;
    // With stem T_IX, the name T_IX2 gives n 2; T_IXA gives no number and is skipped.
    const int n = ix.name.startsWith(stem) ? ix.name.mid(stem.size()).toInt(&number) : 0;
    if (number && n > 0 && ix.plain)
      numbered.insert(n, ix.keys);
  }
  // Numbers are taken from 1 up to the first gap, so T_IX1, T_IX2 and T_IX4 give two indexes.
  for (int n = 1; numbered.contains(n); ++n)
    def.indexes << numbered.value(n);
  return def;
}

// The secondary indexes of the definition as the engine makes them on a table named asName.
QStringList indexStatements(const TableDef &def, const QString &asName) {
  // Only the CREATE INDEX statements are kept, which leaves out the CREATE TABLE and its trigger.
  QStringList out;
  for (const QString &s : pg::createTableStatements(def, asName))
    if (s.startsWith(u"CREATE INDEX "))
      out << s;
  return out;
}

QString createdName(const QString &statement) {
  // Takes the double-quoted name after CREATE INDEX and undoes doubled quotes. The result is empty
  // for a statement that does not begin that way.
  static const QRegularExpression made(QStringLiteral("^CREATE INDEX \"((?:[^\"]|\"\")*)\""));
  return made.match(statement).captured(1).replace(u"\"\""_qs, u"\""_qs);
}

// The server's own checks, where the extension is there (made by a role that may) and this role
// may run them.
struct Amcheck {
  QString schema;
  bool btree = false;
  bool heap = false;
};

Amcheck findAmcheck(Database &db) {
  Amcheck a;
  const auto schema = [&] {
    const Rows r =
        onServer(db, QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = "
                                    "e.extnamespace WHERE e.extname = 'amcheck'"));
    return r.isEmpty() ? QString() : r.first().value(0);
  };
  try {
    a.schema = schema();
    if (a.schema.isEmpty()) {
      try {
        onServer(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA zr"));
      } catch (const EngineError &) {
        // not installed on the server, or this role may not add it: the indexes are read in order
      }
      a.schema = schema();
    }
    if (a.schema.isEmpty())
      return a;
    const QString s = name(a.schema);
    // to_regprocedure gives NULL when no function has that signature, and coalesce turns that into
    // false instead of an error.
    const Rows r = onServer(
        db, u"SELECT coalesce(has_function_privilege(to_regprocedure(" %
                sqlQuote(QString(s + u".bt_index_parent_check(regclass, boolean)")) %
                u"), 'EXECUTE'), false), coalesce(has_function_privilege(to_regprocedure(" %
                sqlQuote(QString(s + u".verify_heapam(regclass, boolean, boolean, text, bigint, bigint)")) %
                u"), 'EXECUTE'), false)");
    a.btree = truth(r.value(0).value(0));
    a.heap = truth(r.value(0).value(1));
  } catch (const EngineError &) {
    a.btree = a.heap = false;
  }
  return a;
}

// The index read in its own order against the table read without it and sorted the same way (ties
// by row address, as the server's b-trees keep them): both must give the same rows in the same
// order. Empty when they do, or when the planner would not read the table through this index (an
// index whose order another one gives as well): that one is not shown here.
QString orderedFinding(Database &db, const IndexInfo &ix) {
  // Each key is written the way the index stores it: bit 1 of indoption means DESC and bit 2 means
  // NULLS FIRST. The ORDER BY therefore asks for exactly the index's order.
  QStringList order;
  for (const QStringList &k : onServer(
           db, u"SELECT pg_get_indexdef(x.indexrelid, k, true), (x.indoption[k - 1] & 1) <> 0, "
               u"(x.indoption[k - 1] & 2) <> 0 FROM pg_index x CROSS JOIN generate_series(1, x.indnkeyatts) "
               u"AS k WHERE x.indexrelid = " %
                   ix.oid % u" ORDER BY k"))
    order << k[0] + (truth(k[1]) ? QStringLiteral(" DESC") : QString()) +
                 (truth(k[2]) ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST"));
  if (order.isEmpty())
    return {};
  const QString from = u"SELECT ctid FROM " % name(ix.table) % u" ORDER BY " % order.join(u", ");
  return withSettings(
      db,
      QStringLiteral(
          "SET LOCAL enable_seqscan = off; SET LOCAL enable_bitmapscan = off; SET LOCAL enable_sort = "
          "off; SET LOCAL enable_indexonlyscan = off; SET LOCAL enable_indexscan = on"),
      [&]() -> QString {
        // With sequential scans, bitmaps and sorts off, the planner should choose an index scan.
        // The plan must be a forward scan of this very index, because another index giving the
        // same order could be chosen instead.
        const QJsonObject plan =
            QJsonDocument::fromJson(onServer(db, u"EXPLAIN (FORMAT JSON) " % from).value(0).value(0).toUtf8())
                .array()
                .at(0)
                .toObject()
                .value(u"Plan")
                .toObject();
        if (plan.value(u"Node Type").toString() != u"Index Scan" ||
            plan.value(u"Index Name").toString() != ix.name ||
            plan.value(u"Scan Direction").toString() != u"Forward")
          return {};
        // A cursor's plan is fixed when it is declared, so the settings changed next affect only
        // the second cursor. That cursor reads the table and sorts it, breaking ties by ctid.
        onServer(db, u"DECLARE zr_by_index NO SCROLL CURSOR FOR " % from);
        onServer(db, QStringLiteral("SET LOCAL enable_seqscan = on; SET LOCAL enable_sort = on; SET LOCAL "
                                    "enable_indexscan = off"));
        onServer(db, u"DECLARE zr_by_table NO SCROLL CURSOR FOR " % from % u", ctid");
        const QString fetch = u"FETCH " % QString::number(kFetch) % u" FROM ";
        // Both cursors are fetched kFetch rows at a time and compared as lists of row addresses.
        // The first difference is a finding, and two empty fetches mean every row matched.
        for (;;) {
          const Rows a = onServer(db, fetch % u"zr_by_index");
          const Rows b = onServer(db, fetch % u"zr_by_table");
          if (a != b)
            return u"按索引读出的行与数据表 " % ix.table % u" 的行不同";
          if (a.isEmpty())
            return {};
        }
      });
}

// What is wrong with one usable index, in the server's words; empty when it is sound.
QString indexFinding(Database &db, const IndexInfo &ix, const Amcheck &a) {
  // Only b-tree indexes are checked; any other method counts as sound.
  if (ix.method != u"btree")
    return {};
  try {
    if (a.btree) {
      // With true, bt_index_parent_check also checks that every heap row is in the index. It
      // raises an error on any fault, and that error's text becomes the finding.
      onServer(db, u"SELECT " % name(a.schema) % u".bt_index_parent_check(" % ix.oid % u"::regclass, true)");
      return {};
    }
    return orderedFinding(db, ix);
  } catch (const std::exception &e) {
    return errorText(e);
  }
}

// Whether rows of the table repeat the columns, read past any index that claims otherwise.
bool repeated(Database &db, const QString &table, const QStringList &columns) {
  // With index scans off, GROUP BY reads the rows themselves, so a damaged unique index cannot
  // hide a duplicate.
  return withSettings(db, kNoIndexes, [&] {
    return truth(onServer(db, u"SELECT EXISTS (SELECT 1 FROM " % name(table) % u" GROUP BY " %
                                  quotedList(columns) % u" HAVING count(*) > 1)")
                     .value(0)
                     .value(0));
  });
}

// The rows are counted past the indexes for the same reason.
qint64 countRows(Database &db, const QString &table) {
  return withSettings(db, kNoIndexes, [&] {
    return onServer(db, u"SELECT count(*) FROM " % name(table)).value(0).value(0).toLongLong();
  });
}

// The own columns of a table (without the hidden ones) against the dictionary's, in the words of
// the embedded file's check; empty when they agree.
QString columnsProblem(const TableInfo &t, const TableDef *described) {
  // Columns are compared upper-cased and in order. Without a dictionary entry the expected list is
  // empty.
  QStringList own, expected;
  for (const QString &c : t.columns)
    if (c != QStringView(kRowid) && c != QStringView(pg::kStampColumn))
      own << c.toUpper();
  if (described)
    for (const ColumnDef &c : described->columns)
      expected << c.name.toUpper();
  if (own == expected)
    return {};
  return t.name % u" 数据表结构与数据字典不符: (" % own.join(u", ") % u") / (" % expected.join(u", ") % u')';
}

} // namespace

ServerCheck checkServerDatabase(Database &db, const QList<TableDef> &defined) {
  ServerCheck c;
  Layout l;
  try {
    l = readLayout(db);
  } catch (const std::exception &e) {
    c.problems << u"数据字典不能读取: " % errorText(e);
    return c;
  }
  QHash<QString, QString> owner; // index -> its table
  // A table with problems is listed once for rebuilding, however many problems it has.
  const auto damagedTable = [&](const QString &table, const QString &problem) {
    c.problems << problem;
    if (!c.tables.contains(table))
      c.tables << table;
  };
  // owner remembers each damaged index's table, so that indexes of tables due for rebuilding can
  // be dropped from the list at the end.
  const auto damagedIndex = [&](const QString &table, const QString &index, const QString &problem) {
    c.problems << problem;
    owner.insert(index, table);
    if (!c.indexes.contains(index))
      c.indexes << index;
  };

  // A table in the dictionary that is missing on the server is listed so it can be made.
  for (const TableDef &d : l.dictionary)
    if (!l.table(d.name))
      damagedTable(d.name, d.name % u" 数据表不存在");
  for (const TableInfo &t : l.tables) {
    // The dictionary itself is not checked against the dictionary.
    if (t.name == QStringView(kDictionary))
      continue;
    const TableDef *described = l.described(t.name);
    // A table whose columns disagree with the dictionary is refused instead of rebuilt, because a
    // rebuild copies only the dictionary's columns.
    if (const QString p = columnsProblem(t, described); !p.isEmpty()) {
      c.problems << p;
      c.refused << t.name;
      continue;
    }
    const TableDef def = expectedDef(l, *described, defined);
    const QString rowid = QString::fromUtf16(kRowid);
    const auto primary =
        std::find_if(t.indexes.begin(), t.indexes.end(), [](const IndexInfo &ix) { return ix.primary; });
    const bool knownKey = std::any_of(defined.begin(), defined.end(), [&](const TableDef &d) {
      return d.name.compare(t.name, Qt::CaseInsensitive) == 0;
    });
    // a table the program does not define keeps its key only in its primary key: without one,
    // a new table could not be given the right key
    if (!knownKey && primary == t.indexes.end()) {
      c.problems << t.name % u" 数据表没有主关键字, 它的关键字无从得知, 不能重建";
      c.refused << t.name;
      continue;
    }
    if (!t.hasRowid) {
      damagedTable(t.name, t.name % u" 数据表缺少行号列 rowid");
    } else {
      if (!t.rowidIdentity)
        damagedTable(t.name, t.name % u" 数据表的行号列 rowid 不是自动编号");
      const bool unique = std::any_of(t.indexes.begin(), t.indexes.end(), [&](const IndexInfo &ix) {
        return ix.unique && ix.keys == QStringList{rowid};
      });
      if (!unique)
        damagedTable(t.name, t.name % u" 数据表的行号列 rowid 没有唯一索引");
    }
    // A table without a key of its own is keyed by rowid.
    const QStringList key = def.key.isEmpty() ? QStringList{rowid} : def.key;
    if (primary == t.indexes.end())
      damagedTable(t.name, t.name % u" 数据表没有主关键字 (" % key.join(u", ") % u')');
    else if (upper(primary->keys) != upper(key))
      damagedTable(t.name, t.name % u" 数据表的主关键字是 (" % primary->keys.join(u", ") % u"), 应为 (" %
                               key.join(u", ") % u')');
    // the key's uniqueness in the rows themselves, whatever an index says of it
    try {
      // Uniqueness is checked only when every key column exists (case ignored), since GROUP BY on
      // a missing column would fail. rowid is checked separately when it is not itself the key.
      if (std::all_of(key.begin(), key.end(),
                      [&](const QString &k) { return upper(t.columns).contains(k.toUpper()); }) &&
          repeated(db, t.name, key))
        damagedTable(t.name, t.name % u" 数据表的关键字 (" % key.join(u", ") % u") 有重复值");
      if (t.hasRowid && key != QStringList{rowid} && repeated(db, t.name, {rowid}))
        damagedTable(t.name, t.name % u" 数据表的行号 rowid 有重复值");
    } catch (const std::exception &e) {
      damagedTable(t.name, t.name % u": " % errorText(e));
    }
    // Each index the definition calls for must exist under the name it would be made with.
    for (const QString &s : indexStatements(def, t.name))
      if (const QString n = createdName(s); !t.index(n))
        damagedIndex(t.name, n, t.name % u" 数据表缺少索引 " % n);
  }

  // amcheck is looked up once here; its functions then serve every table.
  const Amcheck a = findAmcheck(db);
  c.method = a.btree ? IndexCheckMethod::Amcheck : IndexCheckMethod::Ordered;
  for (const TableInfo &t : l.tables) {
    // verify_heapam returns one row per damaged tuple, giving its block, offset and message.
    if (a.heap) {
      try {
        for (const QStringList &r :
             onServer(db, u"SELECT blkno, offnum, msg FROM " % name(a.schema) % u".verify_heapam(" % t.oid %
                              u"::regclass, check_toast => true)"))
          damagedTable(t.name, t.name % u" 数据表第 " % r[0] % u" 页第 " % r[1] % u" 行: " % r[2]);
      } catch (const std::exception &e) {
        damagedTable(t.name, t.name % u": " % errorText(e));
      }
    }
    for (const IndexInfo &ix : t.indexes) {
      // An index the server marks invalid, not ready or not live is reported without being read.
      if (!ix.usable) {
        damagedIndex(t.name, ix.name, u"索引 " % ix.name % u" 无效, 需要重建");
        continue;
      }
      if (const QString f = indexFinding(db, ix, a); !f.isEmpty())
        damagedIndex(t.name, ix.name, u"索引 " % ix.name % u": " % f);
    }
  }
  // a table made anew gets its indexes made anew with it; the dictionary itself is never made anew
  c.indexes.removeIf([&](const QString &ix) { return c.tables.contains(owner.value(ix)); });
  c.tables.removeIf([](const QString &t) { return t == QStringView(kDictionary); });
  // ok depends only on problems, so a refused table also makes it false.
  c.ok = c.problems.isEmpty();
  return c;
}

QString rebuildServerIndex(Database &db, const QString &index, const QList<TableDef> &defined) {
  try {
    Layout l = readLayout(db);
    // find searches l by reference, so after l is read again below, it searches the new layout.
    const auto find = [&]() -> const IndexInfo * {
      for (const TableInfo &t : l.tables)
        if (const IndexInfo *ix = t.index(index))
          return ix;
      return nullptr;
    };
    // An existing index is rebuilt in place. A missing one is made from the statement the expected
    // definition would issue under that name.
    if (find()) {
      onServer(db, u"REINDEX INDEX " % name(index));
    } else {
      bool made = false;
      for (const TableInfo &t : l.tables) {
        const TableDef *described = l.described(t.name);
        if (!described)
          continue;
        for (const QString &s : indexStatements(expectedDef(l, *described, defined), t.name))
          if (createdName(s) == index) {
            onServer(db, s);
            made = true;
          }
      }
      if (!made)
        return u"索引 " % index % u" 不存在";
    }
    // The layout is read again to prove the result: the index must be usable and free of findings.
    l = readLayout(db);
    const IndexInfo *ix = find();
    if (!ix || !ix->usable)
      return u"索引 " % index % u" 重建后仍然无效";
    if (const QString f = indexFinding(db, *ix, findAmcheck(db)); !f.isEmpty())
      return u"索引 " % index % u" 重建后仍有问题: " % f;
    return {};
  } catch (const std::exception &e) {
    return u"索引 " % index % u" 不能重建: " % errorText(e);
  }
}

SalvageReport rebuildServerTable(Database &db, const QString &table, const QList<TableDef> &defined) {
  SalvageReport rep;
  rep.table = table;
  try {
    const Layout l = readLayout(db);
    const TableDef *described = l.described(table);
    if (!described || table == QStringView(kDictionary)) {
      rep.message = table % u" 数据表不在数据字典里, 不能重建";
      return rep;
    }
    const TableDef def = expectedDef(l, *described, defined);
    const TableInfo *old = l.table(def.name);
    // The live table's own spelling is used when it exists, so the final rename ends on the same
    // name.
    const QString target = old ? old->name : def.name;
    rep.table = target;
    if (old)
      if (const QString p = columnsProblem(*old, described); !p.isEmpty()) {
        rep.message = p;
        return rep;
      }
    const Amcheck a = findAmcheck(db); // before the unit of work: it may add the extension
    // The new table is made under the target name plus _ZRNEW inside one transaction. The old
    // table stays until the copy is proven.
    const QString made = target + u"_ZRNEW";
    Transaction tx(db);
    for (const QString &s : pg::createTableStatements(def, made))
      onServer(db, s);
    if (old) {
      QStringList columns;
      for (const ColumnDef &col : def.columns)
        columns << col.name;
      if (old->hasRowid)
        columns << QString::fromUtf16(kRowid);
      if (old->columns.contains(QString::fromUtf16(pg::kStampColumn)))
        columns << QString::fromUtf16(pg::kStampColumn);
      // Both counts are read past the indexes. Any difference throws before the old table is
      // dropped.
      rep.before = countRows(db, target);
      onServer(db, u"INSERT INTO " % name(made) % u" (" % quotedList(columns) % u") SELECT " %
                       quotedList(columns) % u" FROM " % name(target));
      rep.after = countRows(db, made);
      if (rep.after != rep.before)
        throw EngineError(records::other(kNativeError, target % u" 数据表复制后的记录数与原表不同"));
      // new rows go on from where the old table's numbering stood, never reusing a bookmark
      const QString oldSequence =
          onServer(db, u"SELECT pg_get_serial_sequence(" % sqlQuote(name(target)) % u", 'rowid')")
              .value(0)
              .value(0);
      // The new numbering starts past both the largest copied rowid and the last value the old
      // sequence gave. With rows up to 100 and an old sequence that gave 120, top is 120 and the
      // next rowid is 121. When is_called is false, last_value has not been handed out yet, so one
      // less counts.
      qint64 top =
          onServer(db, u"SELECT coalesce(max(rowid), 0) FROM " % name(made)).value(0).value(0).toLongLong();
      if (!oldSequence.isEmpty())
        top = qMax(top,
                   onServer(db, u"SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END FROM " %
                                    oldSequence)
                       .value(0)
                       .value(0)
                       .toLongLong());
      // With top 0 nothing is set, and the new identity starts at 1.
      if (top > 0)
        onServer(db, u"SELECT setval(pg_get_serial_sequence(" % sqlQuote(name(made)) % u", 'rowid'), " %
                         QString::number(top) % u')');
    } else {
      rep.before = 0;
      rep.after = 0;
    }
    // the new table proven before the old one goes: every index of it sound
    const Layout now = readLayout(db);
    const TableInfo *fresh = now.table(made);
    if (!fresh)
      throw EngineError(records::other(kNativeError, made % u" 数据表没有建成"));
    for (const IndexInfo &ix : fresh->indexes)
      if (const QString f = indexFinding(db, ix, a); !f.isEmpty())
        throw EngineError(records::other(kNativeError, u"索引 " % ix.name % u": " % f));
    if (old)
      onServer(db, u"DROP TABLE " % name(target));
    onServer(db, u"ALTER TABLE " % name(made) % u" RENAME TO " % name(target));
    // Indexes named after the new table lose its suffix: T_ZRNEW_IX1 becomes T_IX1.
    for (const IndexInfo &ix : fresh->indexes)
      if (ix.name.startsWith(made))
        onServer(db,
                 u"ALTER INDEX " % name(ix.name) % u" RENAME TO " % name(target + ix.name.mid(made.size())));
    const QString sequence =
        onServer(db, u"SELECT pg_get_serial_sequence(" % sqlQuote(name(target)) % u", 'rowid')")
            .value(0)
            .value(0);
    // The identity's sequence, made under the _ZRNEW table, is renamed after the target as well.
    if (!sequence.isEmpty())
      onServer(db, u"ALTER SEQUENCE " % sequence % u" RENAME TO " % name(target + u"_rowid_seq"));
    tx.commit();
  } catch (const std::exception &e) {
    rep.message = errorText(e);
    return rep;
  }
  // The catalog is reloaded only after a committed rebuild. A failure returns earlier, with the
  // error as the message.
  db.reloadCatalog();
  return rep;
}

void vacuumServerTables(Database &db, const QStringList &tables) {
  // VACUUM cannot run inside a transaction block, so an open unit of work is refused at once with
  // a table-locked error.
  if (db.backend()->inTransaction())
    throw EngineError(records::tableLocked(QStringLiteral("压缩数据库不能在未完成的事务中进行")));
  for (const QString &t : tables)
    onServer(db, u"VACUUM (ANALYZE) " % name(t));
}

void giveBackFreeSpace(Database &db, const QStringList &tables) {
  // On a server the tables are vacuumed; a SQLite file releases its free pages instead.
  if (db.dialect() == Dialect::Postgres)
    vacuumServerTables(db, tables);
  else
    releaseFreePages(db);
}

} // namespace zr::sql
