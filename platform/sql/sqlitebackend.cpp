#include "platform/sql/sqlitebackend.h"

#include "platform/os/gbk.h"

#include <QtCore/QDate>
#include <QtCore/QFileInfo>
#include <QtCore/QStringBuilder>
#include <algorithm>

#include <sqlite3.h>

namespace zr::sql {

// Defined below, outside the anonymous namespace, so table maintenance can build a copy of a table
// under another name.
QString tableSql(const TableDef &t, const QString &asName); // used by maintenance
QString columnSqlOf(const TableDef &t, const ColumnDef &c); // used by schema changes

namespace {

QByteArray utf8(const QString &s) {
  return s.toUtf8();
}

// Doubles any inner quote, so a"b becomes "a""b". With DQS off in configure, a double-quoted token
// is always an identifier and never a string literal.
QString quoteName(const QString &n) {
  return u'"' % QString(n).replace(u'"', QStringLiteral("\"\"")) % u'"';
}

QString text(const unsigned char *p) {
  return QString::fromUtf8(reinterpret_cast<const char *>(p));
}

// SQLite passes two UTF-8 byte runs that are not NUL-terminated, so their lengths must be handed
// on with them.
int gbkCollate(void *, int na, const void *a, int nb, const void *b) {
  return zr::gbk::compareUtf8(static_cast<const char *>(a), na, static_cast<const char *>(b), nb);
}

// zr_text(value, width, 'TABLE.COLUMN'): the check every text column carries.
void zrText(sqlite3_context *ctx, int, sqlite3_value **argv) {
  // NULL always passes, because returning 1 satisfies the CHECK. Rejecting NULL is left to the NOT
  // NULL that key columns get in columnSql.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_int(ctx, 1);
    return;
  }
  const char *txt = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
  const int len = sqlite3_value_bytes(argv[0]);
  const int width = sqlite3_value_int(argv[1]);
  const char *name = reinterpret_cast<const char *>(sqlite3_value_text(argv[2]));
  // An unencodable character fails first. Its code point, in hex, is followed by the column label,
  // and failCode parses both back into a ConversionError.
  if (const char32_t bad = zr::gbk::firstUnencodableUtf8(txt, len)) {
    const QByteArray msg = "ZR:GBK:" + QByteArray::number(uint(bad), 16) + ':' + name;
    sqlite3_result_error(ctx, msg.constData(), -1);
    return;
  }
  // Width counts GBK bytes, not characters, and a width of 0 or less means no limit. SQLITE_TOOBIG
  // is set after the message so the error carries that code.
  if (width > 0 && zr::gbk::byteLengthUtf8(txt, len) > width) {
    const QByteArray msg = QByteArray("ZR:TOOBIG:") + name;
    sqlite3_result_error(ctx, msg.constData(), -1);
    sqlite3_result_error_code(ctx, SQLITE_TOOBIG);
    return;
  }
  // Blank text is NULL and trailing blanks are not stored; the translator sees to both, so
  // only an expression can bring them here.
  const bool blankEnd = len == 0 || txt[len - 1] == ' ';
  // Returning 0 fails the CHECK, which SQLite reports as a plain constraint violation rather than
  // a ZR: message.
  sqlite3_result_int(ctx, blankEnd ? 0 : 1);
}

// zr_substring(value, start [, length]): SUBSTRING of the dialect. A start below 1 counts
// positions before the first character (FROM 0 FOR 3 gives two characters) and a negative length
// is an error, where SQLite's substr counts from the end or backwards.
void zrSubstring(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  // Any NULL argument gives NULL before anything else is checked, so a negative length on a NULL
  // string is not an error.
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  const sqlite3_int64 start = sqlite3_value_int64(argv[1]);
  sqlite3_int64 end = INT64_MAX; // exclusive, in characters from 1
  if (argc > 2) {
    const sqlite3_int64 length = sqlite3_value_int64(argv[2]);
    if (length < 0) {
      sqlite3_result_error(ctx, "ZR:SUBSTRING", -1);
      return;
    }
    // The end is start + length, clamped to INT64_MAX instead of overflowing. Example: FROM 0 FOR
    // 3 gives end 3, so only positions 1 and 2 are taken.
    end = start > INT64_MAX - length ? INT64_MAX : start + length;
  }
  // This handles the case where nothing lies in [max(start,1), end). Example: start 5 with length
  // 0 gives end 5, and start -3 with length 2 gives end -1; both give the empty string.
  if (end <= qMax<sqlite3_int64>(start, 1)) {
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
    return;
  }
  const auto *txt = reinterpret_cast<const unsigned char *>(sqlite3_value_text(argv[0]));
  const int len = sqlite3_value_bytes(argv[0]);
  // walk UTF-8 characters: position 1 is the first
  int from = len, to = len;
  sqlite3_int64 pos = 1;
  // Each pass looks at position pos at byte i. The loop also visits i == len so that an end one
  // past the last character can still be matched.
  for (int i = 0; i <= len; ++pos) {
    if (pos == qMax<sqlite3_int64>(start, 1) && from == len)
      from = i;
    if (pos == end) {
      to = i;
      break;
    }
    if (i == len)
      break;
    ++i;
    // Skips UTF-8 continuation bytes (10xxxxxx) so that i lands on the next character's lead byte.
    while (i < len && (txt[i] & 0xC0) == 0x80)
      ++i;
  }
  if (to < from)
    to = from;
  // SQLITE_TRANSIENT makes SQLite copy the slice, because txt belongs to the argument value.
  sqlite3_result_text(ctx, reinterpret_cast<const char *>(txt) + from, to - from, SQLITE_TRANSIENT);
}

// zr_date(value, 'TABLE.COLUMN'): dates are stored as real dates in 'YYYY-MM-DD'.
void zrDate(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_int(ctx, 1);
    return;
  }
  const QString v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                                      sqlite3_value_bytes(argv[0]));
  // Requires exactly ten characters with dashes at indexes 4 and 7 before asking QDate. So a value
  // without leading zeros fails, and so does a month or day that QDate finds invalid.
  const bool ok =
      v.size() == 10 && v[4] == u'-' && v[7] == u'-' && QDate::fromString(v, u"yyyy-MM-dd").isValid();
  if (!ok) {
    // The rejected value follows the prefix, not the column label; failCode builds the
    // ConversionError text from it.
    const QByteArray msg = "ZR:DATE:" + v.toUtf8();
    sqlite3_result_error(ctx, msg.constData(), -1);
    return;
  }
  sqlite3_result_int(ctx, 1);
}

// Builds one column definition for CREATE TABLE or ALTER TABLE ADD COLUMN. The 'TABLE.COLUMN'
// label passed to zr_text and zr_date comes from t.name, so a copy made under another name still
// reports the original table. Key columns get NOT NULL because the checks alone let NULL through.
QString columnSql(const TableDef &t, const ColumnDef &c) {
  const QString q = quoteName(c.name);
  const QString where = sqlQuote(QString(t.name % u'.' % c.name));
  QString s = q;
  switch (c.kind) {
  case ColumnKind::Text:
    s += u" TEXT COLLATE GBK CHECK(zr_text(" % q % u", " % QString::number(c.width) % u", " % where % u"))";
    break;
  case ColumnKind::Date: s += u" TEXT CHECK(zr_date(" % q % u", " % where % u"))"; break;
  case ColumnKind::Float: s += u" REAL"; break;
  // Integers are held to the signed 32-bit range, although SQLite itself stores 64-bit values.
  case ColumnKind::Integer: s += u" INTEGER CHECK(" % q % u" BETWEEN -2147483648 AND 2147483647)"; break;
  case ColumnKind::Blob: s += u" BLOB"; break;
  }
  // Key membership ignores case, as name lookups in the catalog do.
  if (t.key.contains(c.name, Qt::CaseInsensitive))
    s += u" NOT NULL";
  return s;
}

// The engine's error for a result code of a connection, its own checks' messages first.
[[noreturn]] void failCode(sqlite3 *db, int rc, const QString &statement) {
  // After a failed step, sqlite3_errmsg holds the text a function set with sqlite3_result_error,
  // so the ZR: prefixes are recognised here. rc matters only for the generic EngineError at the
  // end.
  const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
  if (msg.startsWith(u"ZR:GBK:")) {
    bool ok = false;
    // Field 2 of 'ZR:GBK:<hex>:<label>' is the code point in hex.
    const char32_t cp = msg.section(u':', 2, 2).toUInt(&ok, 16);
    throw ConversionError(zr::gbk::unencodableMessage(cp));
  }
  // mid(8) drops the 8-character 'ZR:DATE:' prefix and leaves the rejected value. Likewise,
  // mid(10) below leaves the label after 'ZR:TOOBIG:'.
  if (msg.startsWith(u"ZR:DATE:"))
    throw ConversionError(u'\'' % msg.mid(8) % u"' is not a valid date");
  if (msg == u"ZR:SUBSTRING")
    throw EngineError(records::other(SQLITE_ERROR, QStringLiteral("SUBSTRING with a negative length")),
                      statement);
  if (msg.startsWith(u"ZR:TOOBIG:"))
    throw EngineError(records::valueTooBig(u"Field value too big: " % msg.mid(10)), statement);
  throw EngineError(fromSqlite(rc, msg), statement);
}

// sqlite3_exec runs every statement in sql. A failure is reported with the extended code, enabled
// in configure, together with the SQL text.
void run(sqlite3 *db, const QByteArray &sql) {
  if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
    failCode(db, sqlite3_extended_errcode(db), QString::fromUtf8(sql));
}

// Records one column in zr_dictionary. The key (table_name, column_name) makes a second row for
// the same column fail through failCode. The statement is finalized before failCode is called,
// because failCode never returns.
void insertDictionaryRow(sqlite3 *db, const QString &table, const ColumnDef &c) {
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO zr_dictionary(table_name, column_name, kind, width) VALUES(?,?,?,?)",
                     -1, &st, nullptr);
  const QByteArray tn = utf8(table), cn = utf8(c.name), kn = utf8(kindName(c.kind));
  sqlite3_bind_text(st, 1, tn.constData(), int(tn.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, cn.constData(), int(cn.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 3, kn.constData(), int(kn.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 4, c.width);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) {
    const int ext = sqlite3_extended_errcode(db);
    sqlite3_finalize(st);
    failCode(db, ext, u"dictionary of " % table);
  }
  sqlite3_finalize(st);
}

// Owns one prepared statement and finalizes it on destruction. m_db is borrowed from the
// SqliteBackend that prepared it. Indexes are passed to SQLite unchanged: parameters count from 1
// and columns from 0.
class SqliteStatement final : public BackendStatement {
public:
  SqliteStatement(sqlite3 *db, sqlite3_stmt *st) : m_db(db), m_st(st) {}
  ~SqliteStatement() override { sqlite3_finalize(m_st); }

  int parameterCount() const override { return sqlite3_bind_parameter_count(m_st); }
  QString parameterName(int i) const override {
    const char *p = sqlite3_bind_parameter_name(m_st, i);
    // Drops the prefix character (':', '@', '$' or '?') of a named parameter; a nameless ? gives
    // an empty string.
    return p ? QString::fromUtf8(p + 1) : QString();
  }
  void bindNull(int i) override { check(sqlite3_bind_null(m_st, i)); }
  void bindInteger(int i, qint64 v) override { check(sqlite3_bind_int64(m_st, i, v)); }
  void bindReal(int i, double v) override { check(sqlite3_bind_double(m_st, i, v)); }
  // With SQLITE_TRANSIENT, SQLite copies the bytes, so the view only needs to live until the call
  // returns.
  void bindText(int i, QByteArrayView t) override {
    check(sqlite3_bind_text64(m_st, i, t.data(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
  }
  void bindBlob(int i, QByteArrayView b) override {
    check(sqlite3_bind_blob64(m_st, i, b.data(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT));
  }
  // Clears the values only; the statement must still be reset before it runs again.
  void clearBindings() override { sqlite3_clear_bindings(m_st); }

  // Returns true while a row is available and false once the statement is done. On error the
  // statement is reset before the exception leaves, so it can be rebound and stepped again.
  // failCode never returns, so nothing follows the catch.
  bool step() override {
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
      return true;
    if (rc == SQLITE_DONE)
      return false;
    const int ext = sqlite3_extended_errcode(m_db);
    try {
      // Falls back to the primary code when no extended code is recorded.
      failCode(m_db, ext ? ext : rc, QString());
    } catch (...) {
      sqlite3_reset(m_st);
      throw;
    }
  }
  void reset() override { sqlite3_reset(m_st); }

  int columnCount() const override { return sqlite3_column_count(m_st); }
  QString columnName(int i) const override { return QString::fromUtf8(sqlite3_column_name(m_st, i)); }
  Storage storage(int i) const override {
    switch (sqlite3_column_type(m_st, i)) {
    case SQLITE_INTEGER: return Storage::Integer;
    case SQLITE_FLOAT: return Storage::Real;
    case SQLITE_TEXT: return Storage::Text;
    case SQLITE_BLOB: return Storage::Blob;
    default: return Storage::Null;
    }
  }
  QByteArrayView bytes(int i) const override {
    // text and blob keep their bytes as stored; asking for the blob never converts
    const void *p = sqlite3_column_blob(m_st, i);
    // By SQLite's rules, the view stays valid only until the next step, reset or type conversion
    // of this column.
    return QByteArrayView(static_cast<const char *>(p), sqlite3_column_bytes(m_st, i));
  }
  qint64 integer(int i) const override { return sqlite3_column_int64(m_st, i); }
  double real(int i) const override { return sqlite3_column_double(m_st, i); }
  // Table and column are filled only when the result column comes straight from a table column; an
  // expression leaves both empty.
  ColumnOrigin origin(int i) const override {
    ColumnOrigin o;
    const char *table = sqlite3_column_table_name(m_st, i);
    const char *column = sqlite3_column_origin_name(m_st, i);
    if (table && column) {
      o.table = QString::fromUtf8(table);
      o.column = QString::fromUtf8(column);
    }
    o.declaredType = QString::fromUtf8(sqlite3_column_decltype(m_st, i)).toUpper();
    // An expression has no declared type, so the type of the current row's value is used instead.
    // Text and NULL leave the type empty.
    if (o.declaredType.isEmpty())
      switch (sqlite3_column_type(m_st, i)) {
      case SQLITE_INTEGER: o.declaredType = QStringLiteral("INTEGER"); break;
      case SQLITE_FLOAT: o.declaredType = QStringLiteral("REAL"); break;
      case SQLITE_BLOB: o.declaredType = QStringLiteral("BLOB"); break;
      default: break;
      }
    return o;
  }

private:
  void check(int rc) {
    if (rc != SQLITE_OK)
      failCode(m_db, rc, QString());
  }
  sqlite3 *m_db;
  sqlite3_stmt *m_st;
};

// Owns the connection and closes it on destruction. configure runs once, right after opening.
// bulkBegin and bulkEnd form a pair: bulkEnd restores the synchronous level that bulkBegin saved.
class SqliteBackend final : public Backend {
public:
  explicit SqliteBackend(sqlite3 *db) : m_db(db) {}
  ~SqliteBackend() override { sqlite3_close_v2(m_db); }
  sqlite3 *handle() const { return m_db; }

  void configure(bool isNew) {
    // auto_vacuum takes effect only before the first table is created, so it is set on a new file
    // only; existing files keep their mode.
    if (isNew)
      run(m_db, "PRAGMA auto_vacuum = INCREMENTAL");
    registerSqliteFunctions(m_db);
    // Waits up to 5000 ms for another connection's lock before returning SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    sqlite3_extended_result_codes(m_db, 1);
    // Defensive mode and an untrusted schema limit what the schema may call.
    // registerSqliteFunctions marks the zr_ functions innocuous, so CHECK constraints can still
    // use them.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
    // LIKE tells capitals from small letters, as the local dialect does; a search that should not
    // compares UPPER() of both sides.
    sqlite3_exec(m_db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    // WAL where the file system allows it; a share that refuses it keeps the rollback journal.
    sqlite3_exec(m_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    // Reading the schema here turns "not a database" into an open failure.
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &err);
    const QString msg = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    if (rc != SQLITE_OK)
      throw EngineError(fromSqlite(rc, msg));
    // The composite key keeps at most one row per table and column. The result of this statement
    // is not checked.
    sqlite3_exec(
        m_db,
        "CREATE TABLE IF NOT EXISTS zr_dictionary (table_name TEXT NOT NULL, column_name TEXT "
        "NOT NULL, kind TEXT NOT NULL, width INTEGER NOT NULL, PRIMARY KEY(table_name, column_name)) "
        "STRICT",
        nullptr, nullptr, nullptr);
  }

  Dialect dialect() const override { return Dialect::Sqlite; }

  // Compiles exactly one statement. Any tail other than whitespace or a lone ';' is rejected, and
  // input holding only whitespace or comments gives a null statement, which is also rejected.
  // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused.
  std::unique_ptr<BackendStatement> prepare(const Translation &tr) override {
    sqlite3_stmt *st = nullptr;
    const QByteArray text = utf8(tr.sql);
    const char *tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, &tail);
    if (rc != SQLITE_OK)
      failCode(m_db, sqlite3_extended_errcode(m_db), tr.sql);
    if (tail && QByteArrayView(tail).trimmed().size() > 0 && QByteArrayView(tail).trimmed() != ";") {
      sqlite3_finalize(st);
      throw EngineError(records::other(SQLITE_ERROR, QStringLiteral("only one statement at a time")), tr.sql);
    }
    if (!st)
      throw EngineError(records::other(SQLITE_ERROR, QStringLiteral("empty statement")), tr.sql);
    return std::make_unique<SqliteStatement>(m_db, st);
  }

  int changes() const override { return sqlite3_changes(m_db); }
  qint64 lastInsertRowid() const override { return sqlite3_last_insert_rowid(m_db); }
  // Autocommit off means a transaction is open.
  bool inTransaction() const override { return !sqlite3_get_autocommit(m_db); }

  // IMMEDIATE takes the write lock at BEGIN, so a busy file fails here, after the busy timeout,
  // rather than at the first write.
  void begin() override { run(m_db, "BEGIN IMMEDIATE"); }
  void commit() override { run(m_db, "COMMIT"); }
  // Errors are ignored, so calling this with no open transaction does not throw.
  void rollback() noexcept override { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }
  void savepoint(const QByteArray &name) override { run(m_db, "SAVEPOINT " + name); }
  void release(const QByteArray &name) override { run(m_db, "RELEASE " + name); }
  void rollbackTo(const QByteArray &name) noexcept override {
    // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE follows to remove it.
    const QByteArray sql = "ROLLBACK TO " + name + "; RELEASE " + name;
    sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
  }

  // A statement running on this connection stops with SQLITE_INTERRUPT at its next check.
  void interrupt() override { sqlite3_interrupt(m_db); }
  // A unit of work begins IMMEDIATE: it holds the file's one write lock already.
  void lockScope(const QString &) override {}

  Catalog loadCatalog() override;

  // Creates the STRICT table first. Then it adds one index per entry of t.indexes, named
  // TABLE_IX1, TABLE_IX2 and so on in list order. Last comes one dictionary row per column in
  // column order, the order loadCatalog reads back by rowid.
  void createTable(const TableDef &t) override {
    run(m_db, utf8(tableSql(t, t.name)));
    int n = 0;
    for (const QStringList &ix : t.indexes) {
      QStringList cols;
      for (const QString &c : ix)
        cols << quoteName(c);
      run(m_db, utf8(u"CREATE INDEX " % quoteName(t.name % u"_IX" % QString::number(++n)) % u" ON " %
                     quoteName(t.name) % u" (" % cols.join(u", ") % u')'));
    }
    for (const ColumnDef &c : t.columns)
      insertDictionaryRow(m_db, t.name, c);
  }

  // Unlike createTable, an ALTER failure is reported with its raw code and message rather than
  // through failCode.
  void addColumn(const TableDef &t, const ColumnDef &c) override {
    const QString sql = u"ALTER TABLE " % quoteName(t.name) % u" ADD COLUMN " % columnSql(t, c);
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, utf8(sql).constData(), nullptr, nullptr, &err);
    const QString msg = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    if (rc != SQLITE_OK)
      throw EngineError(records::other(rc, msg), sql);
    insertDictionaryRow(m_db, t.name, c);
  }

  // Prefers the count that ANALYZE wrote to sqlite_stat1. Without one it uses MAX(rowid), which
  // does not subtract deleted rows, and 0 when the table is empty or the query fails.
  qint64 estimatedRows(const QString &table) override {
    // Gives nothing when the statement cannot be prepared, returns no row, or yields NULL.
    auto single = [this](const QByteArray &sql, const QByteArray &bind) -> std::optional<qint64> {
      sqlite3_stmt *st = nullptr;
      if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return std::nullopt; // no statistics table yet, or no such table
      }
      if (!bind.isEmpty())
        sqlite3_bind_text(st, 1, bind.constData(), int(bind.size()), SQLITE_TRANSIENT);
      std::optional<qint64> out;
      if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        out = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
      return out;
    };
    // The stat text starts with the row count, and CAST keeps only that leading integer: '1200 3
    // 1' gives 1200. The table name is matched without regard to case.
    const QByteArray name = utf8(table);
    // the first number of a statistics row is the table's row count when it was analysed
    if (auto n = single(
            "SELECT CAST(stat AS INTEGER) FROM sqlite_stat1 WHERE tbl = ?1 COLLATE NOCASE LIMIT 1", name))
      return *n;
    return single("SELECT MAX(rowid) FROM " + utf8(quoteName(table)), {}).value_or(0);
  }

  void checkpoint() override {
    // TRUNCATE copies the whole log into the file and then shrinks the log to zero bytes. The
    // result is ignored.
    sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  }

  // Saves the current synchronous level for bulkEnd. If it cannot be read, the member keeps its
  // default.
  void bulkBegin() override {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA synchronous", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      m_synchronous = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    // Each chunk's commit still reaches the log whole (a killed program loses nothing committed);
    // the log is synced once, when the work ends and its pages go into the file.
    sqlite3_exec(m_db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    // 0 turns automatic checkpoints off, so the log grows through the bulk work until bulkEnd.
    sqlite3_wal_autocheckpoint(m_db, 0);
  }
  void bulkEnd(bool inTransaction) override {
    sqlite3_wal_autocheckpoint(m_db, 1000); // SQLite's default, which every connection keeps
    // what the work committed goes into the file now (syncing the log first)
    if (!inTransaction)
      sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // Restores the level saved by bulkBegin, or the default if none was read.
    const QByteArray restore = "PRAGMA synchronous = " + QByteArray::number(m_synchronous);
    sqlite3_exec(m_db, restore.constData(), nullptr, nullptr, nullptr);
  }

private:
  sqlite3 *m_db;
  int m_synchronous = 2; // FULL
};

Catalog SqliteBackend::loadCatalog() {
  Catalog catalog;
  QHash<QString, TableDef> defs;
  QStringList order;
  {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT table_name, column_name, kind, width FROM zr_dictionary ORDER BY rowid",
                       -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      const QString t = text(sqlite3_column_text(st, 0));
      const QString c = text(sqlite3_column_text(st, 1));
      const QString k = text(sqlite3_column_text(st, 2));
      // Grouped by upper-case name, so rows differing only in case join one table; the first
      // spelling sets the table's place.
      auto &def = defs[t.toUpper()];
      if (def.name.isEmpty()) {
        def.name = t;
        order << t.toUpper();
      }
      def.columns.append(ColumnDef{c, kindFromName(k), sqlite3_column_int(st, 3)});
    }
    sqlite3_finalize(st);
  }
  // Every table of the file, the dictionary's with their kinds, any other by its declared types.
  sqlite3_stmt *st = nullptr;
  // ESCAPE makes '_' literal, so only names beginning 'sqlite_' are skipped. With
  // case_sensitive_like ON, a differently cased prefix is not skipped.
  sqlite3_prepare_v2(m_db,
                     "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                     "ESCAPE '\\' AND name <> 'zr_dictionary' ORDER BY rowid",
                     -1, &st, nullptr);
  QStringList present;
  while (st && sqlite3_step(st) == SQLITE_ROW)
    present << text(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  QStringList ordered;
  for (const QString &u : order)
    for (const QString &p : present)
      if (p.toUpper() == u)
        ordered << p;
  for (const QString &p : present)
    if (!ordered.contains(p))
      ordered << p;
  for (const QString &name : ordered) {
    // The schema's spelling of the name replaces the dictionary's.
    TableDef def = defs.value(name.toUpper());
    def.name = name;
    sqlite3_stmt *info = nullptr;
    sqlite3_prepare_v2(m_db, utf8(u"PRAGMA table_info(" % quoteName(name) % u')').constData(), -1, &info,
                       nullptr);
    QList<std::pair<int, QString>> key;
    // A table the dictionary knows keeps the dictionary's columns even if table_info lists others;
    // rebuildTable compares the two lists.
    const bool known = !def.columns.isEmpty();
    while (info && sqlite3_step(info) == SQLITE_ROW) {
      const QString col = text(sqlite3_column_text(info, 1));
      const QString type = text(sqlite3_column_text(info, 2)).toUpper();
      // Column 5 is the column's 1-based position in the primary key, or 0 when the column is not
      // in it. Sorting by it restores the declared order: PRIMARY KEY(B, A) yields B, then A.
      const int pk = sqlite3_column_int(info, 5);
      if (pk > 0)
        key.append({pk, col});
      if (!known)
        def.columns.append(ColumnDef{col, kindFromDeclaredType(type), 0});
    }
    sqlite3_finalize(info);
    std::sort(key.begin(), key.end());
    for (const auto &k : key)
      def.key << k.second;
    catalog.add(def);
  }
  return catalog;
}

} // namespace

// Gives code outside this file access to columnSql, which lives in the anonymous namespace.
QString columnSqlOf(const TableDef &t, const ColumnDef &c) {
  return columnSql(t, c);
}

// STRICT makes SQLite refuse a value whose type does not fit the column, such as text in an
// INTEGER column. All key columns go into one PRIMARY KEY clause.
QString tableSql(const TableDef &t, const QString &asName) {
  QStringList parts;
  for (const ColumnDef &c : t.columns)
    parts << columnSql(t, c);
  if (!t.key.isEmpty()) {
    QStringList k;
    for (const QString &c : t.key)
      k << quoteName(c);
    parts << u"PRIMARY KEY(" % k.join(u", ") % u')';
  }
  return u"CREATE TABLE " % quoteName(asName) % u" (" % parts.join(u", ") % u") STRICT";
}

// Needed on any connection that reads tables created here, because their schema names the GBK
// collation and the zr_ functions. DETERMINISTIC and INNOCUOUS let the functions appear in CHECK
// constraints while the schema is untrusted. zr_substring is registered for both two and three
// arguments.
void registerSqliteFunctions(sqlite3 *db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  sqlite3_create_collation(db, "GBK", SQLITE_UTF8, nullptr, gbkCollate);
  sqlite3_create_function(db, "zr_text", 3, flags, nullptr, zrText, nullptr, nullptr);
  sqlite3_create_function(db, "zr_date", 2, flags, nullptr, zrDate, nullptr, nullptr);
  sqlite3_create_function(db, "zr_substring", 2, flags, nullptr, zrSubstring, nullptr, nullptr);
  sqlite3_create_function(db, "zr_substring", 3, flags, nullptr, zrSubstring, nullptr, nullptr);
}

// isNew is decided before opening, because opening with SQLITE_OPEN_CREATE makes the file. On
// failure a handle may still exist, and it is closed. Errors from configure are reissued as open
// failures carrying the path, and the backend's destructor closes the connection as the exception
// leaves.
std::unique_ptr<Backend> openSqliteBackend(const QString &path, bool create) {
  sqlite3 *db = nullptr;
  const bool isNew = create && !QFileInfo::exists(path);
  // One connection used by one thread: no mutex around every call.
  const int flags =
      SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(utf8(path).constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // Without a handle, only the generic text for the result code is available.
    const QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    throw EngineError(records::openFailure(msg % u": " % path));
  }
  auto backend = std::make_unique<SqliteBackend>(db);
  try {
    backend->configure(isNew);
  } catch (const EngineError &e) {
    throw EngineError(records::openFailure(e.message() % u": " % path));
  }
  return backend;
}

// Gives nullptr for a null backend or a backend of another type.
sqlite3 *sqliteHandle(Backend *backend) {
  auto *s = dynamic_cast<SqliteBackend *>(backend);
  return s ? s->handle() : nullptr;
}

// Opens the file read-only and collects every integrity_check line other than 'ok', plus the error
// if the check cannot run. An open failure returns just its message. The functions are registered
// so the schema's collation and CHECK functions resolve during the check.
QString checkSqliteFile(const QString &path) {
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(utf8(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const QString m = QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close_v2(db);
    return m;
  }
  registerSqliteFunctions(db);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  QStringList problems;
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
    problems << QString::fromUtf8(sqlite3_errmsg(db));
  } else {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const QString line = text(sqlite3_column_text(st, 0));
      if (line != u"ok")
        problems << line;
    }
    if (rc != SQLITE_DONE)
      problems << QString::fromUtf8(sqlite3_errmsg(db));
  }
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  return problems.join(u'\n');
}

} // namespace zr::sql
