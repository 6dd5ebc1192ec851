#include "db/counter.h"

#include "db/sqltext.h"
#include "platform/sql/values.h"

#include <QtCore/QStringBuilder>

namespace zr::db {

std::optional<QString> NextCounterValue(zr::sql::Database &db, const Counter &c) {
  const QString &col = c.column;
  const int n = int(c.prefix.size());
  const int digits = c.digits - int(c.datePart.size());
  if (c.digits > 0 && digits <= 0)
    return std::nullopt;
  QStringList where;
  if (n > 0)
    where << u"SubString(" % col % u" FROM 1 FOR " % QString::number(n) % u") = " % quote(c.prefix);
  if (!c.datePart.isEmpty())
    where << u"SubString(" % col % u" FROM " % QString::number(n + 1) % u" FOR " %
                 QString::number(c.datePart.size()) % u") = " % quote(c.datePart);
  const int start = n + int(c.datePart.size()) + 1;
  if (c.digits > 0) {
    // only numbers take part: a hand-typed number with letters does not stop the counting
    where << zr::sql::Database::digitsOnly(u"SubString(" % col % u" FROM " % QString::number(start) %
                                           u" FOR " % QString::number(digits) % u')');
  }
  // Among numbers sharing the prefix (and date part) the largest number is the largest piece,
  // and MAX of the bare column walks an index backwards to the first row instead of reading
  // every number of the year.
  QString sql = u"SELECT MAX(" % col % u") From " % c.table;
  // A server's MAX of text in GBK order reads every row of the table. Numbers that all begin
  // with the same letters and digits lie in one stretch of the column's GBK index: the last of them
  // there is the largest, found from that end of the stretch.
  const QString lead = c.prefix + c.datePart;
  bool ascii = !lead.isEmpty() && c.digits > 0;
  for (const QChar ch : lead)
    ascii = ascii && ch.unicode() > 32 && ch.unicode() < 126;
  const bool stretch = ascii && db.dialect() == zr::sql::Dialect::Postgres;
  if (stretch) {
    QString past = lead;
    past.back() = QChar(past.back().unicode() + 1);
    where << col % u" >= " % quote(lead) << col % u" < " % quote(past);
    sql = u"SELECT " % col % u" From " % c.table;
  }
  if (!where.isEmpty())
    sql += u" WHERE " % where.join(u" AND ");
  if (!c.condition.trimmed().isEmpty())
    sql += (where.isEmpty() ? u" WHERE "_qs : u" AND "_qs) + c.condition;
  if (stretch)
    sql += u" ORDER BY " % col % u" DESC LIMIT 1";
  QString last;
  {
    zr::sql::Query q(db, sql);
    if (q.next() && !q.isNull(0))
      last = q.storage(0) == zr::sql::Query::Storage::Real ? zr::sql::shortestNumber(q.real(0))
                                                           : q.value(0).toString();
  }
  if (c.digits > 0) {
    if (!last.isEmpty())
      last = last.mid(start - 1, digits);
    // a shorter number counts as padded with zeros on the right, as it always did
    const QString current = QString(last + u"000000000").left(digits);
    const qlonglong next = last.isEmpty() ? 1 : current.toLongLong() + 1;
    qlonglong limit = 1;
    for (int i = 0; i < digits; ++i)
      limit *= 10;
    if (next >= limit)
      return std::nullopt;
    return c.prefix + c.datePart + QString::number(next).rightJustified(digits, u'0');
  }
  const double v = QString(last).remove(u',').trimmed().toDouble();
  return c.prefix + QString::number(qlonglong(v) + 1);
}

QString NumbersScope(const QString &table) {
  return u"numbers:" % table;
}

} // namespace zr::db
