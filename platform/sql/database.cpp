#include "platform/sql/database.h"

#include "platform/os/gbk.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/values.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <sqlite3.h>

namespace zr::sql {
namespace {

constexpr char kDictionary[] = "zr_dictionary";
constexpr int kIdleLimit = 128;

QByteArray utf8(const QString &s) {
  return s.toUtf8();
}

QString quoteName(const QString &n) {
  return u'"' % QString(n).replace(u'"', QStringLiteral("\"\"")) % u'"';
}

int gbkCollate(void *, int na, const void *a, int nb, const void *b) {
  return zr::gbk::compareUtf8(static_cast<const char *>(a), na, static_cast<const char *>(b), nb);
}

// zr_text(value, width, 'TABLE.COLUMN'): the check every text column carries.
void zrText(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_int(ctx, 1);
    return;
  }
  const char *txt = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
  const int len = sqlite3_value_bytes(argv[0]);
  const int width = sqlite3_value_int(argv[1]);
  const char *name = reinterpret_cast<const char *>(sqlite3_value_text(argv[2]));
  if (const char32_t bad = zr::gbk::firstUnencodableUtf8(txt, len)) {
    const QByteArray msg = "ZR:GBK:" + QByteArray::number(uint(bad), 16) + ':' + name;
    sqlite3_result_error(ctx, msg.constData(), -1);
    return;
  }
  if (width > 0 && zr::gbk::byteLengthUtf8(txt, len) > width) {
    const QByteArray msg = QByteArray("ZR:TOOBIG:") + name;
    sqlite3_result_error(ctx, msg.constData(), -1);
    sqlite3_result_error_code(ctx, SQLITE_TOOBIG);
    return;
  }
  // Blank text is NULL and trailing blanks are not stored; the translator sees to both, so
  // only an expression can bring them here.
  const bool blankEnd = len == 0 || txt[len - 1] == ' ';
  sqlite3_result_int(ctx, blankEnd ? 0 : 1);
}

// zr_substring(value, start [, length]): SUBSTRING of the dialect. A start below 1 counts
// positions before the first character (FROM 0 FOR 3 gives two characters) and a negative length
// is an error, where SQLite's substr counts from the end or backwards.
void zrSubstring(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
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
    end = start > INT64_MAX - length ? INT64_MAX : start + length;
  }
  if (end <= qMax<sqlite3_int64>(start, 1)) {
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
    return;
  }
  const auto *txt = reinterpret_cast<const unsigned char *>(sqlite3_value_text(argv[0]));
  const int len = sqlite3_value_bytes(argv[0]);
  // walk UTF-8 characters: position 1 is the first
  int from = len, to = len;
  sqlite3_int64 pos = 1;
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
    while (i < len && (txt[i] & 0xC0) == 0x80)
      ++i;
  }
  if (to < from)
    to = from;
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
  const bool ok =
      v.size() == 10 && v[4] == u'-' && v[7] == u'-' && QDate::fromString(v, u"yyyy-MM-dd").isValid();
  if (!ok) {
    const QByteArray msg = "ZR:DATE:" + v.toUtf8();
    sqlite3_result_error(ctx, msg.constData(), -1);
    return;
  }
  sqlite3_result_int(ctx, 1);
}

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
  case ColumnKind::Integer: s += u" INTEGER CHECK(" % q % u" BETWEEN -2147483648 AND 2147483647)"; break;
  case ColumnKind::Blob: s += u" BLOB"; break;
  }
  if (t.key.contains(c.name, Qt::CaseInsensitive))
    s += u" NOT NULL";
  return s;
}

QHash<QString, Database *> &namedConnections() {
  static QHash<QString, Database *> m;
  return m;
}

} // namespace

QString tableSql(const TableDef &t, const QString &asName); // used by maintenance
QString columnSqlOf(const TableDef &t, const ColumnDef &c); // used by schema changes

QString columnSqlOf(const TableDef &t, const ColumnDef &c) {
  return columnSql(t, c);
}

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

namespace alias {
QString directory(const QString &aliasName, const zr::os::SettingsStore &store) {
  return store.read(aliasName).value_or(QString());
}
bool define(const QString &aliasName, const QString &dir, zr::os::SettingsStore &store) {
  return store.write(aliasName, QDir(dir).absolutePath());
}
} // namespace alias

Database::Database() = default;
Database::~Database() {
  close();
}

QString Database::filePath() const {
  return m_directory + u'/' + QString::fromUtf16(kDatabaseFile);
}

void Database::registerFunctions(sqlite3 *db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  sqlite3_create_collation(db, "GBK", SQLITE_UTF8, nullptr, gbkCollate);
  sqlite3_create_function(db, "zr_text", 3, flags, nullptr, zrText, nullptr, nullptr);
  sqlite3_create_function(db, "zr_date", 2, flags, nullptr, zrDate, nullptr, nullptr);
  sqlite3_create_function(db, "zr_substring", 2, flags, nullptr, zrSubstring, nullptr, nullptr);
  sqlite3_create_function(db, "zr_substring", 3, flags, nullptr, zrSubstring, nullptr, nullptr);
}

void Database::open(const QString &directory, bool create) {
  close();
  const QString dir = QDir(directory).absolutePath();
  const QString path = dir + u'/' + QString::fromUtf16(kDatabaseFile);
  if (!QFileInfo(dir).isDir())
    throw EngineError(records::openFailure(u"数据目录不存在: " % dir));
  const bool isNew = !QFileInfo::exists(path);
  if (isNew && !create)
    throw EngineError(records::openFailure(u"数据库文件不存在: " % path));
  sqlite3 *db = nullptr;
  // One connection used by one thread: no mutex around every call.
  const int flags =
      SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(utf8(path).constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    throw EngineError(records::openFailure(msg % u": " % path));
  }
  m_db = db;
  m_directory = dir;
  try {
    if (isNew)
      exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    configure();
    loadCatalog();
  } catch (const EngineError &e) {
    close();
    throw EngineError(records::openFailure(e.message() % u": " % path));
  }
}

void Database::openAlias(const QString &aliasName, const zr::os::SettingsStore &store) {
  const QString dir = alias::directory(aliasName, store);
  if (dir.isEmpty())
    throw EngineError(records::openFailure(u"Unknown database alias: " % aliasName));
  open(dir);
}

void Database::configure() {
  registerFunctions(m_db);
  sqlite3_busy_timeout(m_db, 5000);
  sqlite3_extended_result_codes(m_db, 1);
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
  sqlite3_exec(
      m_db,
      "CREATE TABLE IF NOT EXISTS zr_dictionary (table_name TEXT NOT NULL, column_name TEXT "
      "NOT NULL, kind TEXT NOT NULL, width INTEGER NOT NULL, PRIMARY KEY(table_name, column_name)) STRICT",
      nullptr, nullptr, nullptr);
}

void Database::close() {
  if (!m_db)
    return;
  ++m_generation; // statements still out belong to this connection: they never come back
  dropStatements();
  m_inUse.clear();
  sqlite3_close_v2(m_db);
  m_db = nullptr;
  m_catalog = Catalog();
}

void Database::loadCatalog() {
  m_catalog = Catalog();
  dropStatements(); // translations depend on the catalog
  QHash<QString, TableDef> defs;
  QStringList order;
  {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT table_name, column_name, kind, width FROM zr_dictionary ORDER BY rowid",
                       -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      const QString t = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
      const QString c = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
      const QString k = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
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
  sqlite3_prepare_v2(m_db,
                     "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                     "ESCAPE '\\' AND name <> 'zr_dictionary' ORDER BY rowid",
                     -1, &st, nullptr);
  QStringList present;
  while (st && sqlite3_step(st) == SQLITE_ROW)
    present << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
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
    TableDef def = defs.value(name.toUpper());
    def.name = name;
    sqlite3_stmt *info = nullptr;
    sqlite3_prepare_v2(m_db, utf8(u"PRAGMA table_info(" % quoteName(name) % u')').constData(), -1, &info,
                       nullptr);
    QList<std::pair<int, QString>> key;
    const bool known = !def.columns.isEmpty();
    while (info && sqlite3_step(info) == SQLITE_ROW) {
      const QString col = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
      const QString type =
          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 2))).toUpper();
      const int pk = sqlite3_column_int(info, 5);
      if (pk > 0)
        key.append({pk, col});
      if (!known) {
        ColumnKind k = ColumnKind::Text;
        if (type.contains(u"INT"))
          k = ColumnKind::Integer;
        else if (type.contains(u"REAL") || type.contains(u"FLOA") || type.contains(u"DOUB"))
          k = ColumnKind::Float;
        else if (type.contains(u"BLOB"))
          k = ColumnKind::Blob;
        else if (type.contains(u"DATE"))
          k = ColumnKind::Date;
        def.columns.append(ColumnDef{col, k, 0});
      }
    }
    sqlite3_finalize(info);
    std::sort(key.begin(), key.end());
    for (const auto &k : key)
      def.key << k.second;
    m_catalog.add(def);
  }
}

QStringList Database::tables() const {
  return m_catalog.tableNames();
}

void Database::createTable(const TableDef &t) {
  Transaction tx(*this);
  exec(tableSql(t, t.name));
  int n = 0;
  for (const QStringList &ix : t.indexes) {
    QStringList cols;
    for (const QString &c : ix)
      cols << quoteName(c);
    exec(u"CREATE INDEX " % quoteName(t.name % u"_IX" % QString::number(++n)) % u" ON " % quoteName(t.name) %
         u" (" % cols.join(u", ") % u')');
  }
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(m_db, "INSERT INTO zr_dictionary(table_name, column_name, kind, width) VALUES(?,?,?,?)",
                     -1, &st, nullptr);
  for (const ColumnDef &c : t.columns) {
    const QByteArray tn = utf8(t.name), cn = utf8(c.name), kn = utf8(kindName(c.kind));
    sqlite3_bind_text(st, 1, tn.constData(), tn.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, cn.constData(), cn.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, kn.constData(), kn.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, c.width);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
      sqlite3_finalize(st);
      fail(u"dictionary of " % t.name);
    }
  }
  sqlite3_finalize(st);
  tx.commit();
  loadCatalog();
}

void Database::fail(const QString &statement) const {
  failCode(sqlite3_extended_errcode(m_db), statement);
}

void Database::failCode(int rc, const QString &statement) const {
  const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
  if (msg.startsWith(u"ZR:GBK:")) {
    bool ok = false;
    const char32_t cp = msg.section(u':', 2, 2).toUInt(&ok, 16);
    throw ConversionError(zr::gbk::unencodableMessage(cp));
  }
  if (msg.startsWith(u"ZR:DATE:"))
    throw ConversionError(u'\'' % msg.mid(8) % u"' is not a valid date");
  if (msg == u"ZR:SUBSTRING")
    throw EngineError(records::other(SQLITE_ERROR, QStringLiteral("SUBSTRING with a negative length")),
                      statement);
  if (msg.startsWith(u"ZR:TOOBIG:"))
    throw EngineError(records::valueTooBig(u"Field value too big: " % msg.mid(10)), statement);
  throw EngineError(fromSqlite(rc, msg), statement);
}

Translation Database::translateStatement(const QString &sql) {
  return translate(sql, m_catalog);
}

std::shared_ptr<PreparedStatement> Database::prepared(const QString &sql) {
  if (auto it = m_statements.constFind(sql); it != m_statements.constEnd())
    return *it;
  auto p = std::make_shared<PreparedStatement>();
  p->tr = translate(sql, m_catalog);
  if (p->tr.readsRows)
    for (const QString &t : p->tr.tableKeys)
      p->inUse.push_back(&m_inUse[t]);
  if (m_statements.size() > 512)
    dropStatements();
  m_statements.insert(sql, p);
  return p;
}

void Database::dropStatements() {
  for (const auto &p : std::as_const(m_statements)) {
    for (sqlite3_stmt *st : std::as_const(p->idle))
      sqlite3_finalize(st);
    m_idleCount -= int(p->idle.size());
    p->idle.clear();
    p->cached = false;
  }
  m_statements.clear();
}

sqlite3_stmt *Database::acquire(PreparedStatement &p) {
  if (!p.idle.isEmpty()) {
    --m_idleCount;
    return p.idle.takeLast();
  }
  sqlite3_stmt *st = nullptr;
  const QByteArray text = utf8(p.tr.sql);
  const char *tail = nullptr;
  const int rc =
      sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, &tail);
  if (rc != SQLITE_OK)
    failCode(sqlite3_extended_errcode(m_db), p.tr.sql);
  if (tail && QByteArrayView(tail).trimmed().size() > 0 && QByteArrayView(tail).trimmed() != ";") {
    sqlite3_finalize(st);
    throw EngineError(records::other(SQLITE_ERROR, QStringLiteral("only one statement at a time")), p.tr.sql);
  }
  if (!st)
    throw EngineError(records::other(SQLITE_ERROR, QStringLiteral("empty statement")), p.tr.sql);
  return st;
}

void Database::release(PreparedStatement &p, sqlite3_stmt *st, bool bound) {
  if (!st)
    return;
  sqlite3_reset(st);
  if (bound)
    sqlite3_clear_bindings(st);
  if (!m_db || !p.cached || m_idleCount >= kIdleLimit) {
    sqlite3_finalize(st);
    return;
  }
  p.idle.append(st);
  ++m_idleCount;
}

QStringList Database::tablesInUse() const {
  QStringList out;
  for (const auto &[key, n] : m_inUse)
    if (n <= 0)
      continue;
    else if (const TableDef *t = m_catalog.table(key))
      out << t->name;
    else
      out << key;
  return out;
}

qint64 Database::lastInsertRowid() const {
  return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool Database::inTransaction() const {
  return m_db && !sqlite3_get_autocommit(m_db);
}

void Database::checkpoint() {
  if (m_db)
    sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

std::optional<qint64> Database::findRow(const QString &table, const QString &condition) {
  Query q(*this, u"SELECT rowid FROM " % table % u"  WHERE " % condition);
  if (!q.next())
    return std::nullopt;
  return q.integer(0);
}

void Database::interrupt() {
  if (m_db)
    sqlite3_interrupt(m_db);
}

qint64 Database::estimatedRows(const QString &table) {
  if (!m_db)
    return 0;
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
  const QByteArray name = utf8(table);
  // the first number of a statistics row is the table's row count when it was analysed
  if (auto n = single("SELECT CAST(stat AS INTEGER) FROM sqlite_stat1 WHERE tbl = ?1 COLLATE NOCASE LIMIT 1",
                      name))
    return *n;
  return single("SELECT MAX(rowid) FROM " + utf8(quoteName(table)), {}).value_or(0);
}

QString Database::digitsOnly(const QString &expr) {
  return u"NOT (" % expr % u" GLOB '*[^0-9]*') AND " % expr % u" <> ''";
}

int Database::exec(const QString &sql) {
  Query q(*this, sql);
  return q.exec();
}

QString Database::checkFile(const QString &path) {
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(utf8(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const QString m = QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close_v2(db);
    return m;
  }
  registerFunctions(db);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  QStringList problems;
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
    problems << QString::fromUtf8(sqlite3_errmsg(db));
  } else {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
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

void Database::registerNamed(const QString &name, Database *db) {
  namedConnections().insert(name.toUpper(), db);
}
void Database::unregisterNamed(const QString &name) {
  namedConnections().remove(name.toUpper());
}
Database *Database::named(const QString &name) {
  return namedConnections().value(name.toUpper());
}

// ---- Query

Query::Query(Database &db, const QString &sql) : m_db(db), m_generation(db.m_generation), m_original(sql) {
  if (!db.m_db)
    throw EngineError(records::openFailure(QStringLiteral("database is not open")), sql);
  m_prep = db.prepared(sql);
  m_st = db.acquire(*m_prep);
  for (int *n : m_prep->inUse)
    ++*n;
}

Query::~Query() {
  if (m_generation != m_db.m_generation) {
    sqlite3_finalize(m_st); // prepared on a connection closed since
    return;
  }
  for (int *n : m_prep->inUse)
    --*n;
  m_db.release(*m_prep, m_st, m_bound);
}

QStringList Query::parameterNames() const {
  QStringList out;
  const int n = sqlite3_bind_parameter_count(m_st);
  for (int i = 1; i <= n; ++i)
    if (const char *p = sqlite3_bind_parameter_name(m_st, i))
      out << QString::fromUtf8(p + 1);
  return out;
}

void Query::bindIndex(int idx, const QVariant &v) {
  m_bound = true;
  int rc = SQLITE_OK;
  if (!v.isValid() || v.isNull()) {
    rc = sqlite3_bind_null(m_st, idx);
  } else {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool: rc = sqlite3_bind_int64(m_st, idx, v.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: rc = sqlite3_bind_double(m_st, idx, v.toDouble()); break;
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      rc = sqlite3_bind_blob64(m_st, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
      break;
    }
    case QMetaType::QDate:
      rc = sqlite3_bind_text(m_st, idx, v.toDate().toString(u"yyyy-MM-dd").toUtf8().constData(), -1,
                             SQLITE_TRANSIENT);
      break;
    default: {
      const QByteArray t = v.toString().toUtf8();
      rc = sqlite3_bind_text64(m_st, idx, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
    }
    }
  }
  if (rc != SQLITE_OK)
    m_db.failCode(rc, m_original);
}

void Query::bindResolved(const Resolved &r, const QVariant &value) {
  QVariant v = value;
  if (const ParamTarget *t = r.target) {
    if (t->write)
      v = normaliseForColumn(t->column, value);
    else if (t->column.kind == ColumnKind::Date &&
             (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime))
      v = normaliseForColumn(t->column, value);
    else if (t->column.kind == ColumnKind::Date && !value.isNull()) {
      if (auto iso = parseDate(value.toString()))
        v = *iso;
    } else if (t->column.kind == ColumnKind::Text && value.typeId() == QMetaType::QString) {
      // compared as it is stored: trailing blanks are never stored
      const QString s = value.toString();
      const QString trimmed = rtrimBlanks(s);
      if (trimmed.size() != s.size())
        v = trimmed;
    }
  }
  for (int i : r.positions)
    bindIndex(i, v);
}

void Query::bind(const QString &name, const QVariant &value) {
  if (m_bindSeq < m_bindOrder.size() && m_bindOrder[m_bindSeq].name == name) {
    bindResolved(m_bindOrder[m_bindSeq++], value);
    return;
  }
  QString bare = name.startsWith(u':') ? name.mid(1) : name;
  // Names are mostly written in capitals already; only others pay for the conversion.
  for (QChar c : bare)
    if (c.isLower()) {
      bare = bare.toUpper();
      break;
    }
  if (m_paramIndex.isEmpty()) {
    const int n = sqlite3_bind_parameter_count(m_st);
    for (int i = 1; i <= n; ++i)
      if (const char *p = sqlite3_bind_parameter_name(m_st, i))
        m_paramIndex[QString::fromUtf8(p + 1).toUpper()].append(i);
  }
  const auto pos = m_paramIndex.constFind(bare);
  if (pos == m_paramIndex.constEnd())
    throw EngineError(records::other(SQLITE_RANGE, u"Parameter '" % bare % u"' not found"), m_original);
  const auto t = m_prep->tr.params.constFind(bare);
  Resolved r{name, *pos, t == m_prep->tr.params.constEnd() ? nullptr : &*t};
  bindResolved(r, value);
  if (m_bindSeq < m_bindOrder.size())
    m_bindOrder[m_bindSeq] = std::move(r);
  else
    m_bindOrder.push_back(std::move(r));
  ++m_bindSeq;
}

bool Query::next() {
  if (m_done)
    return false;
  const int rc = sqlite3_step(m_st);
  if (rc == SQLITE_ROW)
    return true;
  m_done = true;
  if (rc == SQLITE_DONE)
    return false;
  const int ext = sqlite3_extended_errcode(m_db.m_db);
  try {
    m_db.failCode(ext ? ext : rc, m_original);
  } catch (...) {
    sqlite3_reset(m_st);
    throw;
  }
}

int Query::exec() {
  while (next()) {
  }
  return sqlite3_changes(m_db.m_db);
}

void Query::reset() {
  sqlite3_reset(m_st);
  m_done = false;
  m_bindSeq = 0;
}

int Query::columnCount() const {
  return sqlite3_column_count(m_st);
}

QString Query::columnName(int i) const {
  return QString::fromUtf8(sqlite3_column_name(m_st, i));
}

ColumnDef Query::columnDef(int i) const {
  const char *table = sqlite3_column_table_name(m_st, i);
  const char *origin = sqlite3_column_origin_name(m_st, i);
  if (table && origin)
    if (const TableDef *t = m_db.m_catalog.table(QString::fromUtf8(table)))
      if (const ColumnDef *c = t->column(QString::fromUtf8(origin))) {
        ColumnDef d = *c;
        d.name = columnName(i);
        return d;
      }
  const QString decl = QString::fromUtf8(sqlite3_column_decltype(m_st, i)).toUpper();
  ColumnKind k = ColumnKind::Text;
  if (decl.contains(u"INT"))
    k = ColumnKind::Integer;
  else if (decl.contains(u"REAL"))
    k = ColumnKind::Float;
  else if (decl.contains(u"BLOB"))
    k = ColumnKind::Blob;
  else if (decl.isEmpty()) {
    const int t = sqlite3_column_type(m_st, i);
    k = t == SQLITE_INTEGER ? ColumnKind::Integer
        : t == SQLITE_FLOAT ? ColumnKind::Float
        : t == SQLITE_BLOB  ? ColumnKind::Blob
                            : ColumnKind::Text;
  }
  return ColumnDef{columnName(i), k, 0};
}

bool Query::isNull(int i) const {
  return sqlite3_column_type(m_st, i) == SQLITE_NULL;
}

Query::Storage Query::storage(int i) const {
  switch (sqlite3_column_type(m_st, i)) {
  case SQLITE_INTEGER: return Storage::Integer;
  case SQLITE_FLOAT: return Storage::Real;
  case SQLITE_TEXT: return Storage::Text;
  case SQLITE_BLOB: return Storage::Blob;
  default: return Storage::Null;
  }
}

QByteArrayView Query::bytes(int i) const {
  // text and blob keep their bytes as stored; asking for the blob never converts
  const void *p = sqlite3_column_blob(m_st, i);
  return QByteArrayView(static_cast<const char *>(p), sqlite3_column_bytes(m_st, i));
}

qint64 Query::integer(int i) const {
  return sqlite3_column_int64(m_st, i);
}
double Query::real(int i) const {
  return sqlite3_column_double(m_st, i);
}

QVariant Query::value(int i) const {
  switch (sqlite3_column_type(m_st, i)) {
  case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(m_st, i));
  case SQLITE_FLOAT: return sqlite3_column_double(m_st, i);
  case SQLITE_TEXT:
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_st, i)),
                             sqlite3_column_bytes(m_st, i));
  case SQLITE_BLOB:
    return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_st, i)), sqlite3_column_bytes(m_st, i));
  default: return {};
  }
}

QVariant Query::value(const QString &column) const {
  for (int i = 0; i < columnCount(); ++i)
    if (columnName(i).compare(column, Qt::CaseInsensitive) == 0)
      return value(i);
  throw EngineError(records::other(SQLITE_RANGE, u"Field '" % column % u"' not found"), m_original);
}

// ---- Transaction

BulkWrites::BulkWrites(Database &db) : m_db(db) {
  if (m_db.m_bulkDepth++ > 0 || !m_db.m_db)
    return;
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(m_db.m_db, "PRAGMA synchronous", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    m_synchronous = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  // Each chunk's commit still reaches the log whole (a killed program loses nothing committed);
  // the log is synced once, when the work ends and its pages go into the file.
  sqlite3_exec(m_db.m_db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  sqlite3_wal_autocheckpoint(m_db.m_db, 0);
}

BulkWrites::~BulkWrites() {
  if (--m_db.m_bulkDepth > 0 || !m_db.m_db)
    return;
  sqlite3_wal_autocheckpoint(m_db.m_db, 1000); // SQLite's default, which every connection keeps
  // what the work committed goes into the file now (syncing the log first)
  if (m_db.m_txDepth == 0)
    sqlite3_wal_checkpoint_v2(m_db.m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  const QByteArray restore = "PRAGMA synchronous = " + QByteArray::number(m_synchronous);
  sqlite3_exec(m_db.m_db, restore.constData(), nullptr, nullptr, nullptr);
}

Transaction::Transaction(Database &db) : m_db(db), m_level(db.m_txDepth) {
  if (m_level == 0)
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
  else
    db.exec(u"SAVEPOINT zr_" % QString::number(m_level));
  ++db.m_txDepth;
}

void Transaction::commit() {
  if (m_done)
    return;
  if (m_level == 0)
    m_db.exec(QStringLiteral("COMMIT"));
  else
    m_db.exec(u"RELEASE zr_" % QString::number(m_level));
  m_done = true;
  --m_db.m_txDepth;
}

Transaction::~Transaction() {
  if (m_done || !m_db.m_db)
    return;
  --m_db.m_txDepth;
  if (m_level == 0)
    sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  else {
    const QByteArray n = "zr_" + QByteArray::number(m_level);
    const QByteArray sql = "ROLLBACK TO " + n + "; RELEASE " + n;
    sqlite3_exec(m_db.m_db, sql.constData(), nullptr, nullptr, nullptr);
  }
}

} // namespace zr::sql
