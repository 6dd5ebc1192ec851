#pragma once
// What the engine asks of a database product: one connection, its statements, its units of work
// and its catalog. Database, Query, Transaction and BulkWrites are the only way to the data above
// platform/sql; each back end (the embedded SQLite file, a PostgreSQL server) lives behind this.
#include "platform/sql/errors.h"
#include "platform/sql/tabledef.h"
#include "platform/sql/translator.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <functional>
#include <memory>

namespace zr::sql {

// How a value of a result row is held.
enum class Storage { Null, Integer, Real, Text, Blob };

// Where a result column comes from: the catalog's table and column when it is a plain column,
// else empty names and what the product says of its type.
struct ColumnOrigin {
  QString table;
  QString column;
  QString declaredType; // upper case; empty when unknown
};

// A prepared statement of one connection. Parameters are numbered from 1. step() throws the
// engine's errors; a statement that failed is reset before the error leaves it.
class BackendStatement {
public:
  virtual ~BackendStatement() = default;
  virtual int parameterCount() const = 0;
  // The parameter's name as written, without its ':'; empty for an unnamed one.
  virtual QString parameterName(int i) const = 0;
  virtual void bindNull(int i) = 0;
  virtual void bindInteger(int i, qint64 v) = 0;
  virtual void bindReal(int i, double v) = 0;
  virtual void bindText(int i, QByteArrayView utf8) = 0;
  virtual void bindBlob(int i, QByteArrayView bytes) = 0;
  virtual void clearBindings() = 0;
  // The next row; false at the end.
  virtual bool step() = 0;
  // Back to before the first row, bindings kept.
  virtual void reset() = 0;
  virtual int columnCount() const = 0;
  virtual QString columnName(int i) const = 0;
  virtual Storage storage(int i) const = 0;
  virtual QByteArrayView bytes(int i) const = 0; // text as UTF-8, or blob bytes
  virtual qint64 integer(int i) const = 0;
  virtual double real(int i) const = 0;
  virtual ColumnOrigin origin(int i) const = 0;
};

class Backend {
public:
  virtual ~Backend() = default;
  virtual Dialect dialect() const = 0;
  // Throws EngineError when the translated text does not prepare.
  virtual std::unique_ptr<BackendStatement> prepare(const Translation &tr) = 0;
  // Rows the last finished statement changed.
  virtual int changes() const = 0;
  virtual qint64 lastInsertRowid() const = 0;
  virtual bool inTransaction() const = 0;

  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  virtual void savepoint(const QByteArray &name) = 0;
  virtual void release(const QByteArray &name) = 0;
  virtual void rollbackTo(const QByteArray &name) noexcept = 0;

  // Ends the statement running on this connection with an error; callable from any thread.
  virtual void interrupt() = 0;
  // Waits (as long as a lock is waited for) until no other connection's unit of work holds the
  // scope, and holds it until this unit of work ends.
  virtual void lockScope(const QString &scope) = 0;
  // Run after a lost connection was made again (the session's own locks went with the old one).
  virtual void setAfterReconnect(std::function<void()>) {}
  // Who works on this connection, "name (workstation)": the server stamps the rows it changes with it.
  virtual void setIdentity(const QString &) {}

  // The tables with their kinds and widths (the dictionary's) and keys.
  virtual Catalog loadCatalog() = 0;
  // The table, its key, checks and indexes, and its dictionary rows; in the caller's transaction.
  virtual void createTable(const TableDef &t) = 0;
  // Adds columns to tables of the catalog, with their dictionary rows; in the caller's transaction.
  virtual void addColumn(const TableDef &t, const ColumnDef &c) = 0;
  // About how many rows a table holds, without counting them; 0 when unknown.
  virtual qint64 estimatedRows(const QString &table) = 0;
  // Whatever the product keeps outside its main file goes into it (before the file is copied).
  virtual void checkpoint() = 0;
  // Bulk work that commits chunk after chunk begins and ends (see BulkWrites).
  virtual void bulkBegin() = 0;
  virtual void bulkEnd(bool inTransaction) = 0;

  // From now on every change another connection commits calls onChange with its table's name,
  // from the event loop of this thread, never in the middle of a statement. False where the
  // product tells nothing of the kind (the embedded file has one workstation).
  virtual bool watchChanges(std::function<void(const QString &table)> onChange) {
    (void)onChange;
    return false;
  }
  virtual void unwatchChanges() {}
};

} // namespace zr::sql
