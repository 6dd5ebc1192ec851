// Every index against its table in one ordered pass over each: the part of the engine's full
// check that its quick check leaves out, without a search of every index for every row.
#include "platform/sql/indexcheck.h"
#include "platform/os/gbk.h"

#include <QtCore/QStringList>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace zr::sql {
namespace {

using TextCompare = int (*)(const char *, int, const char *, int);

int binaryCompare(const char *a, int na, const char *b, int nb) {
  const int c = std::memcmp(a, b, std::size_t(na < nb ? na : nb));
  return c != 0 ? c : na - nb;
}

// The collations this program declares; an index under any other is not read here.
TextCompare compareFor(const QString &collation) {
  if (collation.compare(u"BINARY", Qt::CaseInsensitive) == 0)
    return binaryCompare;
  if (collation.compare(u"GBK", Qt::CaseInsensitive) == 0)
    return zr::gbk::compareUtf8;
  return nullptr;
}

// One value of an index entry, kept until the next entry has been compared with it.
struct Cell {
  int type = SQLITE_NULL;
  sqlite3_int64 i = 0;
  double d = 0;
  std::string bytes;

  void read(sqlite3_stmt *st, int col) {
    type = sqlite3_column_type(st, col);
    if (type == SQLITE_INTEGER) {
      i = sqlite3_column_int64(st, col);
    } else if (type == SQLITE_FLOAT) {
      d = sqlite3_column_double(st, col);
    } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
      const void *p = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(st, col))
                                          : sqlite3_column_blob(st, col);
      bytes.assign(static_cast<const char *>(p), std::size_t(sqlite3_column_bytes(st, col)));
    }
  }
};

// The engine's order of values: NULL, then numbers by value, then text by the collation, then
// blobs by their bytes.
int compareCells(const Cell &a, const Cell &b, TextCompare text) {
  auto rank = [](int type) {
    return type == SQLITE_NULL ? 0 : type == SQLITE_TEXT ? 2 : type == SQLITE_BLOB ? 3 : 1;
  };
  const int ra = rank(a.type), rb = rank(b.type);
  if (ra != rb)
    return ra - rb;
  switch (ra) {
  case 0: return 0;
  case 1: {
    if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
      return (a.i > b.i) - (a.i < b.i);
    // A long double holds every 64-bit integer exactly.
    const long double x = a.type == SQLITE_INTEGER ? static_cast<long double>(a.i) : a.d;
    const long double y = b.type == SQLITE_INTEGER ? static_cast<long double>(b.i) : b.d;
    return (x > y) - (x < y);
  }
  case 2: return text(a.bytes.data(), int(a.bytes.size()), b.bytes.data(), int(b.bytes.size()));
  default: return binaryCompare(a.bytes.data(), int(a.bytes.size()), b.bytes.data(), int(b.bytes.size()));
  }
}

// A 128-bit hash of one entry (its rowid and values). Entries are summed, so the sums of two
// sides agree, whatever their order, only when they hold the same entries.
class EntryHash {
public:
  explicit EntryHash(sqlite3_int64 rowid) { word(quint64(rowid)); }

  void cell(const Cell &c) {
    if (c.type == SQLITE_INTEGER) {
      number(c.i);
    } else if (c.type == SQLITE_FLOAT) {
      // A whole number reads the same however the row stored it.
      if (c.d >= -9223372036854775808.0 && c.d < 9223372036854775808.0 && c.d == std::trunc(c.d)) {
        number(static_cast<sqlite3_int64>(c.d));
      } else {
        word(2);
        word(std::bit_cast<quint64>(c.d));
      }
    } else if (c.type == SQLITE_TEXT || c.type == SQLITE_BLOB) {
      bytes(c.type == SQLITE_TEXT ? 3 : 4, reinterpret_cast<const unsigned char *>(c.bytes.data()),
            int(c.bytes.size()));
    } else {
      word(0);
    }
  }

  quint64 first() const { return finish(m_a); }
  quint64 second() const { return finish(m_b); }

private:
  void number(sqlite3_int64 v) {
    word(1);
    word(quint64(v));
  }
  void bytes(quint64 tag, const unsigned char *p, int n) {
    word(tag << 32 | quint32(n));
    int at = 0;
    for (; at + 8 <= n; at += 8) {
      quint64 w;
      std::memcpy(&w, p + at, 8);
      word(w);
    }
    if (at < n) {
      quint64 w = 0;
      std::memcpy(&w, p + at, std::size_t(n - at));
      word(w);
    }
  }
  void word(quint64 w) {
    m_a = std::rotl((m_a ^ w) * 0x9E3779B97F4A7C15ull, 27);
    m_b = std::rotl((m_b ^ w) * 0xC2B2AE3D27D4EB4Full, 31) + 0x165667B19E3779F9ull;
  }
  static quint64 finish(quint64 h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }
  quint64 m_a = 0x243F6A8885A308D3ull, m_b = 0x13198A2E03707344ull;
};

struct EntrySum {
  quint64 count = 0, a = 0, b = 0;
  void add(const EntryHash &h) {
    ++count;
    a += h.first();
    b += h.second();
  }
  bool operator==(const EntrySum &) const = default;
};

struct IndexColumn {
  QString name;
  bool desc = false;
  TextCompare text = nullptr;
};

struct IndexShape {
  QString name;
  bool unique = false;
  std::vector<IndexColumn> columns;
};

QString quoted(const QString &n) {
  return u'"' + QString(n).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

class Statement {
public:
  Statement(sqlite3 *db, const QString &sql) {
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(m_st);
      m_st = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(m_st); }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;
  explicit operator bool() const { return m_st != nullptr; }
  sqlite3_stmt *get() const { return m_st; }
  bool next() { return sqlite3_step(m_st) == SQLITE_ROW; }
  QString text(int col) const {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_st, col)));
  }
  qint64 number(int col) const { return sqlite3_column_int64(m_st, col); }

private:
  sqlite3_stmt *m_st = nullptr;
};

// The table's indexes as this check reads them; false for one it does not: partial, on an
// expression, or under a collation of some other program.
bool indexShapes(sqlite3 *db, const QString &table, std::vector<IndexShape> &out) {
  Statement list(db, u"PRAGMA index_list(" + quoted(table) + u')');
  if (!list)
    return false;
  while (list.next()) {
    if (list.number(4) != 0) // partial
      return false;
    IndexShape shape;
    shape.name = list.text(1);
    shape.unique = list.number(2) != 0;
    Statement info(db, u"PRAGMA index_xinfo(" + quoted(shape.name) + u')');
    if (!info)
      return false;
    int rowids = 0;
    while (info.next()) {
      const qint64 cid = info.number(1);
      if (info.number(5) == 0) { // what follows the key: the rowid, in a table that has one
        if (cid != -1)
          return false;
        ++rowids;
        continue;
      }
      IndexColumn c{info.text(2), info.number(3) != 0, compareFor(info.text(4))};
      if (cid < 0 || !c.text)
        return false;
      shape.columns.push_back(std::move(c));
    }
    if (rowids != 1 || shape.columns.empty())
      return false;
    out.push_back(std::move(shape));
  }
  return true;
}

// A scan that reads the index alone, in its order, rather than the table.
bool readsIndexAlone(sqlite3 *db, const QString &select, const QString &index) {
  Statement plan(db, u"EXPLAIN QUERY PLAN " + select);
  if (!plan)
    return false;
  int steps = 0;
  bool covering = false;
  while (plan.next()) {
    ++steps;
    covering = plan.text(3).contains(u"USING COVERING INDEX " + index);
  }
  return steps == 1 && covering;
}

// Reads the index in its order: each entry must follow the one before it, a UNIQUE index's
// keys (when none of them is NULL) must differ, and the entries are summed.
bool readIndex(sqlite3 *db, const QString &table, const IndexShape &shape, EntrySum &sum) {
  QString select = QStringLiteral("SELECT rowid");
  for (const IndexColumn &c : shape.columns)
    select += u", " + quoted(c.name);
  select += u" FROM " + quoted(table) + u" INDEXED BY " + quoted(shape.name);
  if (!readsIndexAlone(db, select, shape.name))
    return false;
  Statement st(db, select);
  if (!st)
    return false;
  const int n = int(shape.columns.size());
  std::vector<Cell> prev(static_cast<std::size_t>(n)), cur(static_cast<std::size_t>(n));
  sqlite3_int64 prevRowid = 0;
  bool first = true;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const sqlite3_int64 rowid = sqlite3_column_int64(st.get(), 0);
    EntryHash h(rowid);
    bool anyNull = false;
    for (int c = 0; c < n; ++c) {
      Cell &cell = cur[std::size_t(c)];
      cell.read(st.get(), c + 1);
      anyNull = anyNull || cell.type == SQLITE_NULL;
      h.cell(cell);
    }
    sum.add(h);
    if (!first) {
      int cmp = 0;
      for (int c = 0; c < n && cmp == 0; ++c) {
        const IndexColumn &col = shape.columns[std::size_t(c)];
        cmp = compareCells(prev[std::size_t(c)], cur[std::size_t(c)], col.text);
        if (col.desc)
          cmp = -cmp;
      }
      if (cmp > 0 || (cmp == 0 && ((shape.unique && !anyNull) || prevRowid >= rowid)))
        return false;
    }
    first = false;
    prevRowid = rowid;
    std::swap(prev, cur);
  }
  return rc == SQLITE_DONE;
}

bool tableMatchesIndexes(sqlite3 *db, const QString &table) {
  std::vector<IndexShape> shapes;
  if (!indexShapes(db, table, shapes))
    return false;
  if (shapes.empty())
    return true;
  // One read of the table for all of its indexes.
  QStringList columns;
  std::vector<std::vector<int>> at; // each index's columns among those read, from 0
  for (const IndexShape &s : shapes) {
    std::vector<int> cols;
    for (const IndexColumn &c : s.columns) {
      qsizetype k = columns.indexOf(c.name);
      if (k < 0) {
        k = columns.size();
        columns << c.name;
      }
      cols.push_back(int(k));
    }
    at.push_back(std::move(cols));
  }
  for (const QString &c : std::as_const(columns))
    if (c.compare(u"rowid", Qt::CaseInsensitive) == 0)
      return false; // a column of that name would hide the row's own number
  QString select = QStringLiteral("SELECT rowid");
  for (const QString &c : std::as_const(columns))
    select += u", " + quoted(c);
  select += u" FROM " + quoted(table) + u" NOT INDEXED";
  Statement st(db, select);
  if (!st)
    return false; // a table without rowids
  std::vector<EntrySum> fromTable(shapes.size());
  std::vector<Cell> cells(static_cast<std::size_t>(columns.size()));
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const sqlite3_int64 rowid = sqlite3_column_int64(st.get(), 0);
    for (std::size_t c = 0; c < cells.size(); ++c)
      cells[c].read(st.get(), int(c) + 1);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      EntryHash h(rowid);
      for (int col : at[i])
        h.cell(cells[std::size_t(col)]);
      fromTable[i].add(h);
    }
  }
  if (rc != SQLITE_DONE)
    return false;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    EntrySum fromIndex;
    if (!readIndex(db, table, shapes[i], fromIndex) || !(fromIndex == fromTable[i]))
      return false;
  }
  return true;
}

} // namespace

bool indexesMatchTables(sqlite3 *db) {
  // One read transaction: every table and index as of the same moment.
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
    return false;
  QStringList tables;
  {
    Statement st(db, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND rootpage > 0"));
    if (!st)
      return false;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
      tables << st.text(0);
    if (rc != SQLITE_DONE)
      return false;
  }
  for (const QString &t : std::as_const(tables))
    if (!tableMatchesIndexes(db, t))
      return false;
  return true;
}

} // namespace zr::sql
