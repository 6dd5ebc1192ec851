/*
 * Turns a database name into its open engine handle and runs statements against it. A statement
 * can be a plain exec with the outcome as a boolean, a format string whose placeholders are filled
 * by formatStatement, or a read through QueryCursor. Every read helper builds a cursor on the
 * named database and takes only what it needs from the first row. Lookup and engine errors reach
 * the caller everywhere except ExecSql and ExecSqlFmt, which turn them into false.
 */
#include "db/queries.h"

#include "db/sqltext.h"
#include "platform/os/numbertext.h"

namespace zr::db {

zr::sql::Database &namedDatabase(const QString &database) {
  // A registered but closed database is refused the same way as an unknown name, so callers never
  // get a handle that cannot run statements.
  zr::sql::Database *db = zr::sql::Database::named(database);
  if (!db || !db->isOpen())
    throw zr::sql::EngineError(zr::sql::records::openFailure(u"数据库 " % database % u" 没有打开"));
  return *db;
}

bool ExecSql(const QString &database, const QString &sql) {
  // namedDatabase's throw is inside the try as well, so an unknown database name also yields
  // false.
  try {
    namedDatabase(database).exec(sql);
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

QString formatStatement(const QString &format, const QVariantList &args) {
  const auto invalid = [&format] {
    return zr::sql::ConversionError(u"Format '" % format % u"' invalid or incompatible with argument");
  };
  QString out;
  qsizetype next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') {
      out += format[i];
      continue;
    }
    // A format ending in a lone '%' has no conversion letter and is rejected.
    if (++i >= format.size())
      throw invalid();
    // Lower-cased, so "%Q", "%N", "%D" and "%S" work like their lower-case forms.
    const QChar k = format[i].toLower();
    if (k == u'%') {
      out += u'%';
      continue;
    }
    // Arguments are used strictly in order. Running out throws, while arguments left over at the
    // end are ignored.
    if (next >= args.size())
      throw invalid();
    const QVariant &a = args[next++];
    if (k == u's') {
      out += a.toString();
    } else if (k == u'q') {
      // For example "WHERE ID = %q" with O'Hara gives WHERE ID = 'O''Hara'.
      out += quote(a.toString()); // a value: quoted, its quotes doubled
    } else if (k == u'n') {
      const auto n = number(a.toString()); // a number spliced unquoted must be one
      if (!n)
        throw invalid();
      out += *n;
    } else if (k == u'd') {
      bool ok = false;
      // Surrounding blanks are allowed: " 42 " gives 42, while "4.2" or "" throws.
      const qlonglong n = a.toString().trimmed().toLongLong(&ok);
      if (!ok)
        throw invalid();
      out += QString::number(n);
    } else {
      throw invalid();
    }
  }
  return out;
}

bool ExecSqlFmt(const QString &database, const QString &format, const QVariantList &args) {
  return ExecSql(database, formatStatement(format, args));
}

QueryCursor::QueryCursor(zr::sql::Database &db, const QString &sql) : m_query(db, sql) {
  // Moves to the first row at once, so eof() is already right before any next() call.
  m_eof = !m_query.next();
}

void QueryCursor::next() {
  if (!m_eof)
    m_eof = !m_query.next();
}

QString QueryCursor::text(int i) const {
  return m_query.isNull(i) ? QString() : m_query.value(i).toString();
}

std::unique_ptr<QueryCursor> OpenQuery(const QString &database, const QString &sql) {
  return std::make_unique<QueryCursor>(namedDatabase(database), sql);
}

QString QueryValue(const QString &database, const QString &sql) {
  QueryCursor c(namedDatabase(database), sql);
  return c.eof() ? QString() : c.text(0);
}

double QueryNumber(const QString &database, const QString &sql) {
  QueryCursor c(namedDatabase(database), sql);
  return c.eof() ? 0 : zr::os::ParseNumber(c.text(0));
}

QVariant QueryRow(const QString &database, const QString &sql) {
  QueryCursor c(namedDatabase(database), sql);
  if (c.eof())
    return {};
  // A one-column result gives the bare value, not a one-element list.
  if (c.columnCount() == 1)
    return c.value(0);
  QVariantList row;
  for (int i = 0; i < c.columnCount(); ++i)
    row << c.value(i);
  return row;
}

} // namespace zr::db
