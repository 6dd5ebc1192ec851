/*
 * Reads and writes a single column of SYS_RIGHT_TABLE for the row keyed by user, group and
 * program. writeRight first checks whether that row exists, then updates it or inserts a new one.
 */
#include "db/rights.h"

#include "db/queries.h"
#include "db/sqltext.h"

#include <QtCore/QStringBuilder>

namespace zr::db {

namespace {
// The user id is quoted as a value. The two ids are numbers, so they are spliced as digits.
QString rowOf(const QString &userId, int groupId, int programId) {
  return u"USE_ID = " % quote(userId) % u" AND COMPOSE_ID = " % QString::number(groupId) %
         u" AND PROGRAM_ID = " % QString::number(programId);
}
} // namespace

QString readRight(zr::sql::Database &db, const QString &userId, int groupId, int programId,
                  const QString &column) {
  // The column name goes into the statement unquoted, so callers pass one of the table's own right
  // columns.
  QueryCursor c(db,
                u"SELECT " % column % u" FROM SYS_RIGHT_TABLE WHERE " % rowOf(userId, groupId, programId));
  return c.eof() ? QString() : c.text(0);
}

void writeRight(zr::sql::Database &db, const QString &userId, int groupId, int programId,
                const QString &column, const QString &value) {
  const QString where = rowOf(userId, groupId, programId);
  bool exists = false;
  {
    QueryCursor c(db, u"SELECT USE_ID FROM SYS_RIGHT_TABLE WHERE " % where);
    exists = !c.eof();
  }
  if (exists)
    db.exec(u"UPDATE SYS_RIGHT_TABLE SET " % column % u" = " % quote(value) % u" WHERE " % where % u' ');
  else
    db.exec(u" INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID, " % column % u") VALUES(" %
            quote(userId) % u", " % QString::number(groupId) % u',' % QString::number(programId) % u',' %
            quote(value) % u')');
}

} // namespace zr::db
