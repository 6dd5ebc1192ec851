/*
 * Database owns one back-end connection, chosen by the directory (its own SQLite file, or a server
 * that directory names), together with the catalog read from it, a cache of translated statements
 * keyed by SQL text, and per-table counters of rows being read. Query takes a translated entry
 * from that cache, borrows an idle back-end statement or prepares one, binds values shaped by the
 * catalog's column kinds, steps, and hands the statement back when destroyed. close bumps a
 * generation counter, so queries made on a closed connection hand nothing back. Transaction and
 * BulkWrites nest by depth counters: only the outermost level talks to the back end directly, and
 * Transaction uses savepoints for inner levels. Every change handler shares one back-end watch,
 * which starts with the first handler and stops with the last.
 */
#include "platform/sql/database.h"

#include "platform/os/settingsstore.h"
#include "platform/sql/pgbackend.h"
#include "platform/sql/sqlitebackend.h"
#include "platform/sql/values.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringBuilder>

namespace zr::sql {
namespace {

// Caps the idle statements pooled across all cached SQL texts together; release destroys any
// statement returned beyond it.
constexpr int kIdleLimit = 128;
// Native codes of the engine's own refusals (SQLite's numbers, which the records have always kept).
constexpr int kNativeError = 1;
// Used for parameter and field names that a Query cannot find.
constexpr int kNativeRange = 25;

// A function-local static, built on first use; every accessor upper-cases the name, so lookups
// ignore case.
QHash<QString, Database *> &namedConnections() {
  static QHash<QString, Database *> m;
  return m;
}

} // namespace

namespace alias {
// Empty when the alias is not stored; openAlias treats that as an unknown alias.
QString directory(const QString &aliasName, const zr::os::SettingsStore &store) {
  return store.read(aliasName).value_or(QString());
}
// Stores the absolute path, so a relative directory keeps its meaning when the working directory
// changes later.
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

sqlite3 *Database::handle() const {
  return sqliteHandle(m_backend.get());
}

Dialect Database::dialect() const {
  return m_backend ? m_backend->dialect() : Dialect::Sqlite;
}

void Database::registerFunctions(sqlite3 *db) {
  registerSqliteFunctions(db);
}

// Closes first, so a failed open leaves the object closed and not holding the previous connection.
void Database::open(const QString &directory, bool create) {
  close();
  const QString dir = QDir(directory).absolutePath();
  const QString path = dir + u'/' + QString::fromUtf16(kDatabaseFile);
  if (!QFileInfo(dir).isDir())
    throw EngineError(records::openFailure(u"数据目录不存在: " % dir));
  // A directory that names a server keeps its tables there; otherwise in its own file.
  const QString server = serverConninfo(dir);
  const QString where = server.isEmpty() ? path : server;
  // Only the file is checked for existence; a server connection's failures come from
  // openPgBackend.
  if (server.isEmpty() && !create && !QFileInfo::exists(path))
    throw EngineError(records::openFailure(u"数据库文件不存在: " % path));
  m_backend = server.isEmpty() ? openSqliteBackend(path, create) : openPgBackend(server, create);
  m_directory = dir;
  // If the catalog does not load, the connection is closed again and the message names the file or
  // the server that failed.
  try {
    loadCatalog();
  } catch (const EngineError &e) {
    close();
    throw EngineError(records::openFailure(e.message() % u": " % where));
  }
}

void Database::openAlias(const QString &aliasName, const zr::os::SettingsStore &store) {
  const QString dir = alias::directory(aliasName, store);
  if (dir.isEmpty())
    throw EngineError(records::openFailure(u"Unknown database alias: " % aliasName));
  open(dir);
}

// The first handler starts the back-end watch; when the back end cannot watch, it returns -1 and
// stores nothing. Later handlers share that watch.
int Database::addChangeHandler(std::function<void(const QString &)> handler) {
  if (!m_backend)
    return -1;
  if (m_changeHandlers.empty() && !m_backend->watchChanges([this](const QString &t) { tellChange(t); }))
    return -1;
  const int id = ++m_nextChangeHandler;
  m_changeHandlers.emplace(id, std::move(handler));
  return id;
}

// An unknown id changes nothing; the watch stops only when a removal empties the map.
void Database::removeChangeHandler(int id) {
  if (m_changeHandlers.erase(id) && m_changeHandlers.empty() && m_backend)
    m_backend->unwatchChanges();
}

void Database::tellChange(const QString &table) {
  // a handler may remove itself or another one
  const auto handlers = m_changeHandlers;
  for (const auto &[id, h] : handlers)
    if (m_changeHandlers.count(id))
      h(table);
}

void Database::close() {
  if (!m_backend)
    return;
  m_changeHandlers.clear(); // they watched this connection; a new one is watched anew
  ++m_generation;           // statements still out belong to this connection: they never come back
  dropStatements();
  m_inUse.clear();
  m_backend.reset();
  m_catalog = Catalog();
}

// The catalog is emptied and the cache dropped before the new catalog is read, so if reading
// throws, no translation built on the old catalog survives.
void Database::loadCatalog() {
  m_catalog = Catalog();
  dropStatements(); // translations depend on the catalog
  m_catalog = m_backend->loadCatalog();
}

QStringList Database::tables() const {
  return m_catalog.tableNames();
}

// Runs in a savepoint when the caller already has a transaction open; the catalog is reread
// afterwards so new translations see the table.
void Database::createTable(const TableDef &t) {
  Transaction tx(*this);
  m_backend->createTable(t);
  tx.commit();
  loadCatalog();
}

// All columns go in one transaction: an unknown table throws before commit, and the Transaction's
// destructor undoes the columns already added.
void Database::addColumns(const QList<std::pair<QString, ColumnDef>> &columns) {
  if (columns.isEmpty())
    return;
  {
    Transaction tx(*this);
    for (const auto &[table, column] : columns) {
      const TableDef *t = m_catalog.table(table);
      if (!t)
        throw EngineError(records::other(kNativeError, u"no such table: " % table));
      m_backend->addColumn(*t, column);
    }
    tx.commit();
  }
  loadCatalog();
}

Translation Database::translateStatement(const QString &sql) {
  return translate(sql, m_catalog, dialect());
}

// Entries are found by exact SQL text. A new entry keeps pointers to the in-use counters of the
// tables it reads. With more than 512 entries the whole cache is dropped first, so the new text is
// then the only entry.
std::shared_ptr<PreparedStatement> Database::prepared(const QString &sql) {
  if (auto it = m_statements.constFind(sql); it != m_statements.constEnd())
    return *it;
  auto p = std::make_shared<PreparedStatement>();
  p->tr = translate(sql, m_catalog, dialect());
  if (p->tr.readsRows)
    for (const QString &t : p->tr.tableKeys)
      p->inUse.push_back(&m_inUse[t]);
  if (m_statements.size() > 512)
    dropStatements();
  m_statements.insert(sql, p);
  return p;
}

// Entries still held by live Queries lose their cached flag, so release destroys their statements
// instead of pooling them.
void Database::dropStatements() {
  for (const auto &p : std::as_const(m_statements)) {
    m_idleCount -= int(p->idle.size());
    p->idle.clear();
    p->cached = false;
  }
  m_statements.clear();
}

// Reuses the statement most recently handed back, else prepares a new one, which may throw
// EngineError.
std::unique_ptr<BackendStatement> Database::acquire(PreparedStatement &p) {
  if (!p.idle.empty()) {
    --m_idleCount;
    auto st = std::move(p.idle.back());
    p.idle.pop_back();
    return st;
  }
  return m_backend->prepare(p.tr);
}

// Every returned statement is reset; its bindings are cleared only if they were set. It is pooled
// only while the connection is open, its entry is still cached and the limit is not reached;
// otherwise it is destroyed here.
void Database::release(PreparedStatement &p, std::unique_ptr<BackendStatement> st, bool bound) {
  if (!st)
    return;
  st->reset();
  if (bound)
    st->clearBindings();
  if (!m_backend || !p.cached || m_idleCount >= kIdleLimit)
    return;
  p.idle.push_back(std::move(st));
  ++m_idleCount;
}

// Lists tables whose counter is positive, by the catalog's name when the key is known, else by the
// key itself.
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
  return m_backend ? m_backend->lastInsertRowid() : 0;
}

bool Database::inTransaction() const {
  return m_backend && m_backend->inTransaction();
}

void Database::checkpoint() {
  if (m_backend)
    m_backend->checkpoint();
}

// The rowid of the first row that matches, or nullopt when no row does.
std::optional<qint64> Database::findRow(const QString &table, const QString &condition) {
  Query q(*this, u"SELECT rowid FROM " % table % u"  WHERE " % condition);
  if (!q.next())
    return std::nullopt;
  return q.integer(0);
}

// Outside a transaction this does nothing.
void Database::lockScope(const QString &scope) {
  if (m_backend && inTransaction())
    m_backend->lockScope(scope);
}

void Database::setAfterReconnect(std::function<void()> f) {
  if (m_backend)
    m_backend->setAfterReconnect(std::move(f));
}

void Database::setIdentity(const QString &who) {
  if (m_backend)
    m_backend->setIdentity(who);
}

void Database::interrupt() {
  if (m_backend)
    m_backend->interrupt();
}

qint64 Database::estimatedRows(const QString &table) {
  return m_backend ? m_backend->estimatedRows(table) : 0;
}

// Builds a condition that is true only when expr is non-empty and all its characters are 0-9; the
// GLOB matches any text with a non-digit. "123" passes; "12a" and "" do not.
QString Database::digitsOnly(const QString &expr) {
  return u"NOT (" % expr % u" GLOB '*[^0-9]*') AND " % expr % u" <> ''";
}

int Database::exec(const QString &sql) {
  Query q(*this, sql);
  return q.exec();
}

QString Database::checkFile(const QString &path) {
  return checkSqliteFile(path);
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
  // The generation is copied in the initializer so the destructor can tell whether the connection
  // was closed since. The counters of the tables being read are raised here while the query lives.
  if (!db.m_backend)
    throw EngineError(records::openFailure(QStringLiteral("database is not open")), sql);
  m_prep = db.prepared(sql);
  m_st = db.acquire(*m_prep);
  for (int *n : m_prep->inUse)
    ++*n;
}

Query::~Query() {
  if (m_generation != m_db.m_generation)
    return; // prepared on a connection closed since: it goes with its statement
  // Mirrors the increments made in the constructor.
  for (int *n : m_prep->inUse)
    --*n;
  m_db.release(*m_prep, std::move(m_st), m_bound);
}

QStringList Query::parameterNames() const {
  QStringList out;
  const int n = m_st->parameterCount();
  for (int i = 1; i <= n; ++i)
    if (const QString p = m_st->parameterName(i); !p.isEmpty())
      out << p;
  return out;
}

// Invalid or null values bind NULL, integer types and bool bind as integers, dates bind as
// "yyyy-MM-dd" text, and any other type binds through toString as UTF-8. Engine errors are
// rethrown with the SQL text as written.
void Query::bindIndex(int idx, const QVariant &v) {
  m_bound = true;
  try {
    if (!v.isValid() || v.isNull()) {
      m_st->bindNull(idx);
      return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool: m_st->bindInteger(idx, v.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: m_st->bindReal(idx, v.toDouble()); break;
    case QMetaType::QByteArray: m_st->bindBlob(idx, v.toByteArray()); break;
    case QMetaType::QDate: m_st->bindText(idx, v.toDate().toString(u"yyyy-MM-dd").toUtf8()); break;
    default: m_st->bindText(idx, v.toString().toUtf8());
    }
  } catch (const EngineError &e) {
    throw EngineError(e.records(), m_original);
  }
}

// Values written to a column are fully normalised for it. In comparisons a Date column takes QDate
// or QDateTime normalised, and strings parsed to ISO form, or bound unchanged when they do not
// parse; Text strings lose their trailing blanks. One value goes to every position the name holds.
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

// Fast path: when names are bound in the same order as in the last round, the resolution stored at
// slot m_bindSeq is reused. Otherwise the ':' is stripped and the name upper-cased, so ":id" and
// "ID" reach the same parameter.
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
  // Built once on the first slow bind; a name written twice maps to both of its positions.
  if (m_paramIndex.isEmpty()) {
    const int n = m_st->parameterCount();
    for (int i = 1; i <= n; ++i)
      if (const QString p = m_st->parameterName(i); !p.isEmpty())
        m_paramIndex[p.toUpper()].append(i);
  }
  const auto pos = m_paramIndex.constFind(bare);
  if (pos == m_paramIndex.constEnd())
    throw EngineError(records::other(kNativeRange, u"Parameter '" % bare % u"' not found"), m_original);
  const auto t = m_prep->tr.params.constFind(bare);
  Resolved r{name, *pos, t == m_prep->tr.params.constEnd() ? nullptr : &*t};
  bindResolved(r, value);
  // Stores the resolution at its place in the sequence, replacing the old one, so the next round
  // in the same order takes the fast path.
  if (m_bindSeq < m_bindOrder.size())
    m_bindOrder[m_bindSeq] = std::move(r);
  else
    m_bindOrder.push_back(std::move(r));
  ++m_bindSeq;
}

// Once done, it returns false without stepping until reset. An error also marks the query done and
// is rethrown with the original SQL text.
bool Query::next() {
  if (m_done)
    return false;
  try {
    if (m_st->step())
      return true;
  } catch (const EngineError &e) {
    m_done = true;
    throw EngineError(e.records(), m_original);
  } catch (...) {
    m_done = true;
    throw;
  }
  m_done = true;
  return false;
}

// Steps through the remaining rows and returns the rows changed by the last finished statement.
int Query::exec() {
  while (next()) {
  }
  return m_db.m_backend->changes();
}

// Bindings are kept; the bind sequence restarts so rebinding in the same order takes the fast
// path.
void Query::reset() {
  m_st->reset();
  m_done = false;
  m_bindSeq = 0;
}

int Query::columnCount() const {
  return m_st->columnCount();
}

QString Query::columnName(int i) const {
  return m_st->columnName(i);
}

// Plain catalog columns return the catalog's definition renamed to the result column's name.
// Others take their kind from the declared type, checked for INT first: "BIGINT" gives Integer,
// while "VARCHAR" and "" give Text.
ColumnDef Query::columnDef(int i) const {
  const ColumnOrigin o = m_st->origin(i);
  if (!o.table.isEmpty() && !o.column.isEmpty())
    if (const TableDef *t = m_db.m_catalog.table(o.table))
      if (const ColumnDef *c = t->column(o.column)) {
        ColumnDef d = *c;
        d.name = columnName(i);
        return d;
      }
  const QString &decl = o.declaredType;
  ColumnKind k = ColumnKind::Text;
  if (decl.contains(u"INT"))
    k = ColumnKind::Integer;
  else if (decl.contains(u"REAL"))
    k = ColumnKind::Float;
  else if (decl.contains(u"BLOB"))
    k = ColumnKind::Blob;
  return ColumnDef{columnName(i), k, 0};
}

bool Query::isNull(int i) const {
  return m_st->storage(i) == Storage::Null;
}

Query::Storage Query::storage(int i) const {
  return m_st->storage(i);
}

QByteArrayView Query::bytes(int i) const {
  return m_st->bytes(i);
}

qint64 Query::integer(int i) const {
  return m_st->integer(i);
}
double Query::real(int i) const {
  return m_st->real(i);
}

QVariant Query::value(int i) const {
  switch (m_st->storage(i)) {
  case Storage::Integer: return qlonglong(m_st->integer(i));
  case Storage::Real: return m_st->real(i);
  case Storage::Text: {
    const QByteArrayView b = m_st->bytes(i);
    return QString::fromUtf8(b.data(), b.size());
  }
  case Storage::Blob: {
    const QByteArrayView b = m_st->bytes(i);
    return QByteArray(b.data(), b.size());
  }
  default: return {};
  }
}

// Names compare without case, and the first matching column wins.
QVariant Query::value(const QString &column) const {
  for (int i = 0; i < columnCount(); ++i)
    if (columnName(i).compare(column, Qt::CaseInsensitive) == 0)
      return value(i);
  throw EngineError(records::other(kNativeRange, u"Field '" % column % u"' not found"), m_original);
}

// ---- Transaction

BulkWrites::BulkWrites(Database &db) : m_db(db) {
  // The depth is counted even with no back end, and only the outermost level calls bulkBegin.
  if (m_db.m_bulkDepth++ > 0 || !m_db.m_backend)
    return;
  m_db.m_backend->bulkBegin();
}

BulkWrites::~BulkWrites() {
  if (--m_db.m_bulkDepth > 0 || !m_db.m_backend)
    return;
  // The back end is told whether a transaction is still open when bulk work ends.
  m_db.m_backend->bulkEnd(m_db.m_txDepth > 0);
}

// m_level is the depth at construction. Level 0 begins a real transaction, and deeper levels open
// savepoint "zr_<level>", so the first nested one opens "zr_1".
Transaction::Transaction(Database &db) : m_db(db), m_level(db.m_txDepth) {
  if (!db.m_backend)
    throw EngineError(records::openFailure(QStringLiteral("database is not open")));
  if (m_level == 0)
    db.m_backend->begin();
  else
    db.m_backend->savepoint("zr_" + QByteArray::number(m_level));
  ++db.m_txDepth;
}

// A second commit does nothing. The depth drops so the next Transaction reuses this level.
void Transaction::commit() {
  if (m_done)
    return;
  if (m_level == 0)
    m_db.m_backend->commit();
  else
    m_db.m_backend->release("zr_" + QByteArray::number(m_level));
  m_done = true;
  --m_db.m_txDepth;
}

// Without a commit, level 0 rolls back the whole transaction and inner levels roll back to their
// savepoint. Nothing happens once the connection is closed.
Transaction::~Transaction() {
  if (m_done || !m_db.m_backend)
    return;
  --m_db.m_txDepth;
  if (m_level == 0)
    m_db.m_backend->rollback();
  else
    m_db.m_backend->rollbackTo("zr_" + QByteArray::number(m_level));
}

} // namespace zr::sql
