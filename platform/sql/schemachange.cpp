#include "platform/sql/schemachange.h"

#include "platform/sql/errors.h"

#include <QtCore/QStringBuilder>
#include <sqlite3.h>

namespace zr::sql {

QString columnSqlOf(const TableDef &t, const ColumnDef &c);

namespace {

QString quoteName(const QString &n) {
  return u'"' % QString(n).replace(u'"', QStringLiteral("\"\"")) % u'"';
}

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
  if (columns.isEmpty())
    return;
  sqlite3 *h = db.handle();
  {
    Transaction tx(db);
    for (const auto &[table, column] : columns) {
      const TableDef *t = db.catalog().table(table);
      if (!t)
        throw EngineError(records::other(SQLITE_ERROR, u"no such table: " % table));
      run(h, u"ALTER TABLE " % quoteName(t->name) % u" ADD COLUMN " % columnSqlOf(*t, column));
      sqlite3_stmt *st = nullptr;
      sqlite3_prepare_v2(h, "INSERT INTO zr_dictionary(table_name, column_name, kind, width) VALUES(?,?,?,?)",
                         -1, &st, nullptr);
      const QByteArray tn = t->name.toUtf8(), cn = column.name.toUtf8(), kn = kindName(column.kind).toUtf8();
      sqlite3_bind_text(st, 1, tn.constData(), int(tn.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, cn.constData(), int(cn.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, kn.constData(), int(kn.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 4, column.width);
      const int rc = sqlite3_step(st);
      sqlite3_finalize(st);
      if (rc != SQLITE_DONE)
        throw EngineError(records::other(rc, QString::fromUtf8(sqlite3_errmsg(h))),
                          u"dictionary of " % table);
    }
    tx.commit();
  }
  db.open(db.directory());
}

void setSecureDelete(Database &db, bool on) {
  if (db.handle())
    run(db.handle(),
        on ? QStringLiteral("PRAGMA secure_delete = ON") : QStringLiteral("PRAGMA secure_delete = OFF"));
}

void rewriteFile(Database &db) {
  if (!db.handle())
    return;
  db.checkpoint();
  run(db.handle(), QStringLiteral("VACUUM"));
  db.checkpoint();
}

} // namespace zr::sql
