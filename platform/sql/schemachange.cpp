#include "platform/sql/schemachange.h"

#include "platform/sql/errors.h"

#include <QtCore/QStringBuilder>
#include <sqlite3.h>

namespace zr::sql {

namespace {

void run(sqlite3 *h, const QString &sql) {
  char *err = nullptr;
  const int rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err);
  const QString msg = QString::fromUtf8(err ? err : "");
  sqlite3_free(err);
  if (rc != SQLITE_OK)
    throw EngineError(records::other(rc, msg), sql);
}

} // namespace

void addColumns(Database &db, const QList<std::pair<QString, ColumnDef>> &columns) {
  db.addColumns(columns);
}

void setSecureDelete(Database &db, bool on) {
  if (db.handle())
    run(db.handle(),
        on ? QStringLiteral("PRAGMA secure_delete = ON") : QStringLiteral("PRAGMA secure_delete = OFF"));
}

void rewriteFile(Database &db) {
  if (!db.handle())
    return;
  // VACUUM sits between two checkpoints so the write-ahead log keeps neither the pages from before
  // nor the ones the rewrite wrote.
  db.checkpoint();
  run(db.handle(), QStringLiteral("VACUUM"));
  db.checkpoint();
}

} // namespace zr::sql
