#pragma once
// The engine: one database per data directory, reached by a name over an alias whose directory
// the settings store holds. Statements are written in the local dialect and translated; every
// write is held to its column's kind and GBK width. The product (SQLite, a server) stays behind
// this interface.
#include "platform/sql/backend.h"
#include "platform/sql/errors.h"
#include "platform/sql/tabledef.h"
#include "platform/sql/translator.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace zr::os {
class SettingsStore;
}

namespace zr::sql {

inline constexpr char16_t kDatabaseName[] = u"ZRRecordFolioDataBase";
inline constexpr char16_t kAliasName[] = u"ZRRecordFolioLink";
// The one file of a data directory that holds its tables.
inline constexpr char16_t kDatabaseFile[] = u"ZRRecordFolio.db";

// Aliases name data directories; they live in the settings store.
namespace alias {
QString directory(const QString &aliasName, const zr::os::SettingsStore &store);
bool define(const QString &aliasName, const QString &directory, zr::os::SettingsStore &store);
} // namespace alias

class Query;

// A statement as the connection keeps it between uses: its translation, prepared statements
// waiting to be used again, and the in-use counters of the tables it reads. Found with one look-up
// of the text as written, so a statement run again costs little more than SQLite's own step.
struct PreparedStatement {
  Translation tr;
  std::vector<std::unique_ptr<BackendStatement>> idle;
  std::vector<int *> inUse; // entries of the connection's in-use counts, resolved once
  bool cached = true;       // false once dropped: its statements are finalized when they come back
};

class Database {
public:
  Database();
  ~Database();
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;

  // Opens the database of a data directory. create: make an empty one when missing.
  // Throws EngineError with the open-failure record when it cannot.
  void open(const QString &directory, bool create = false);
  // Opens the directory the alias names; a missing alias is an open failure too.
  void openAlias(const QString &aliasName, const zr::os::SettingsStore &store);
  void close();
  bool isOpen() const { return m_backend != nullptr; }
  QString directory() const { return m_directory; }
  QString filePath() const;

  // Tables of the data directory, in the order they were created.
  QStringList tables() const;
  const Catalog &catalog() const { return m_catalog; }
  // Creates a table with its key, indexes and column checks, and records it in the dictionary.
  void createTable(const TableDef &table);
  // Adds columns (table, column) to tables of the catalog, in one unit of work.
  void addColumns(const QList<std::pair<QString, ColumnDef>> &columns);
  // Reads the catalog again after maintenance changed tables behind it (a table rebuilt and
  // swapped in on a server).
  void reloadCatalog() { loadCatalog(); }

  // Runs a statement of the dialect; returns the rows it changed.
  int exec(const QString &sql);
  // Runs several statements of the dialect separated by ';' is not offered: one statement each.

  // Tables that an open query still reads; maintenance refuses to work on them.
  QStringList tablesInUse() const;
  qint64 lastInsertRowid() const;
  bool inTransaction() const;

  // Moves what the write-ahead log holds into the database file (before the file is copied).
  void checkpoint();
  // The identity of the first row of the table that the condition (of the dialect) selects.
  std::optional<qint64> findRow(const QString &table, const QString &condition);
  // About how many rows the table holds, without counting them: the engine's statistics when
  // they were gathered, else the largest row identity (deleted rows included). 0 for an empty
  // or unknown table. For choosing between ways of reading a list, never for showing.
  qint64 estimatedRows(const QString &table);
  // A condition of the dialect that holds when the text expression is one or more digits only.
  static QString digitsOnly(const QString &expr);

  // Ends the statement running on this connection with an error, from any thread, while the
  // connection is open (a count in the background that is no longer wanted).
  void interrupt();

  // Inside a unit of work: the one writer of a scope (the numbers of a table) at a time across
  // connections, until the unit of work ends. A lock not had in time is the table-locked error.
  // On the embedded file a unit of work holds the whole database already.
  void lockScope(const QString &scope);
  // A server connection lost between units of work is made again on the next command; then this
  // runs (to take again what the session held on the old connection). Nothing on the file.
  void setAfterReconnect(std::function<void()> f);
  // Who works on this connection, "name (workstation)": on a server each row changed through it
  // carries that and the time (a save refused for another's change names them). Nothing on the file.
  void setIdentity(const QString &who);
  // Changes other connections commit, table by table: on the server each program hears of the
  // others' commits (never of its own); the embedded file has one workstation and tells nothing.
  // The handler is called from the event loop of the thread that added it. Returns its id for
  // removeChangeHandler; -1 where no such news come (the handler is not kept then).
  int addChangeHandler(std::function<void(const QString &table)> handler);
  void removeChangeHandler(int id);

  // The translated statement, for tests and diagnostics.
  Translation translateStatement(const QString &sql);

  // The connection of the SQLite back end (tools that work on the file); nullptr on a server.
  sqlite3 *handle() const;
  Dialect dialect() const;
  // The back end itself, for the engine's own helpers in platform/sql (the session lock).
  Backend *backend() const { return m_backend.get(); }

  // Registers the collation and the column checks on a raw connection (used by the engine and
  // by tools that open the file directly).
  static void registerFunctions(sqlite3 *db);
  // integrity_check on a database file this program did not create; empty when sound.
  static QString checkFile(const QString &path);

  // Named connections: the application's one database is known by kDatabaseName.
  static void registerNamed(const QString &name, Database *db);
  static void unregisterNamed(const QString &name);
  static Database *named(const QString &name);

private:
  friend class Query;
  friend class Transaction;
  friend class BulkWrites;
  std::shared_ptr<PreparedStatement> prepared(const QString &sql);
  std::unique_ptr<BackendStatement> acquire(PreparedStatement &p);
  void release(PreparedStatement &p, std::unique_ptr<BackendStatement> st, bool bound = true);
  void dropStatements();
  void loadCatalog();

  std::unique_ptr<Backend> m_backend;
  QString m_directory;
  Catalog m_catalog;
  QHash<QString, std::shared_ptr<PreparedStatement>> m_statements; // by the text as written
  int m_idleCount = 0;
  // open reading statements per table (upper case); entries stay, at zero, so that the
  // statements' pointers to them hold for the life of the connection
  std::unordered_map<QString, int> m_inUse;
  int m_txDepth = 0;
  int m_bulkDepth = 0;
  int m_generation = 0; // counts closes: a statement is only pooled on the connection it came from
  std::map<int, std::function<void(const QString &)>> m_changeHandlers;
  int m_nextChangeHandler = 0;
  void tellChange(const QString &table);
};

// One statement: bind its named parameters, then step through its rows or run it.
class Query {
public:
  Query(Database &db, const QString &sql);
  ~Query();
  Query(const Query &) = delete;
  Query &operator=(const Query &) = delete;

  using Storage = zr::sql::Storage;

  // ":NAME" or "NAME"; the value is held to the column the parameter meets.
  void bind(const QString &name, const QVariant &value);
  void bindIndex(int oneBased, const QVariant &value);
  QStringList parameterNames() const;

  // Next row; false at the end. Throws EngineError or ConversionError.
  bool next();
  // Runs to the end; returns the rows changed.
  int exec();
  // Back to before the first row, bindings kept.
  void reset();

  int columnCount() const;
  QString columnName(int i) const;
  // The column's kind and width where it comes straight from a table column.
  ColumnDef columnDef(int i) const;
  QVariant value(int i) const;
  QVariant value(const QString &column) const;
  bool isNull(int i) const;
  // The stored value without conversion, for callers that keep rows as bytes.
  Storage storage(int i) const;
  QByteArrayView bytes(int i) const; // text as UTF-8, or blob bytes
  qint64 integer(int i) const;
  double real(int i) const;

  const Translation &translation() const { return m_prep->tr; }

private:
  Database &m_db;
  int m_generation;
  std::shared_ptr<PreparedStatement> m_prep;
  std::unique_ptr<BackendStatement> m_st;
  bool m_done = false;
  bool m_bound = false;                    // values were bound: the pool clears them
  QHash<QString, QList<int>> m_paramIndex; // upper-case name -> positions, built on first bind
  // Rows bound in the same order every time resolve each name once: what the k-th bind of the
  // last round named, and where it went.
  struct Resolved {
    QString name;
    QList<int> positions;
    const ParamTarget *target;
  };
  std::vector<Resolved> m_bindOrder;
  size_t m_bindSeq = 0;
  void bindResolved(const Resolved &r, const QVariant &value);
  QString m_original;
};

// Bulk work that commits chunk after chunk (a transfer, an import): while it lasts the write-ahead
// log is copied into the database file once, at its end, not after every chunk's commit (which
// would write the same index pages again and again), and it is synced then rather than at every
// commit. A killed program loses no committed chunk; a power cut during the work may take back
// whole chunks of it; when it ends everything is on disk. Nests; connections without one are not
// affected.
class BulkWrites {
public:
  explicit BulkWrites(Database &db);
  ~BulkWrites();
  BulkWrites(const BulkWrites &) = delete;
  BulkWrites &operator=(const BulkWrites &) = delete;

private:
  Database &m_db;
};

// A unit of work: commits when told, rolls back when left otherwise. Nests as savepoints.
class Transaction {
public:
  explicit Transaction(Database &db);
  ~Transaction();
  void commit();

private:
  Database &m_db;
  bool m_done = false;
  int m_level;
};

} // namespace zr::sql
