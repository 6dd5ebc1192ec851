/*
 * Supports optimistic checks on rows read earlier. ComparedColumns picks the columns that take
 * part in a check. UnchangedCondition turns the values read into a WHERE tail with named binds,
 * and BindUnchanged applies those binds to the prepared query. ReadStoredRow fetches the row as
 * stored now, with its stamp on Postgres, so a caller can tell changed from gone. DiffersFromRead
 * and RowDigest compare by trimmed text, and the message helpers word the outcome.
 */
#include "db/rowcheck.h"

#include "platform/sql/values.h"

#include <QtCore/QHashFunctions>

namespace zr::db {

QStringList ComparedColumns(const zr::sql::TableDef &table) {
  QStringList out;
  for (const zr::sql::ColumnDef &c : table.columns)
    if (c.kind != zr::sql::ColumnKind::Blob && !table.key.contains(c.name, Qt::CaseInsensitive))
      out << c.name;
  return out;
}

QString UnchangedCondition(const zr::sql::TableDef &table, const QStringList &columns,
                           const QVariantList &read, QVariantList *binds) {
  QString out;
  // Stops at the shorter of the two lists, so a surplus in either is ignored.
  for (qsizetype i = 0; i < columns.size() && i < read.size(); ++i) {
    const zr::sql::ColumnDef *c = table.column(columns[i]);
    if (!c || c->kind == zr::sql::ColumnKind::Blob || table.key.contains(c->name, Qt::CaseInsensitive))
      continue;
    // For example, reading {"Plan", ""} for ARCHIVE_NAME and TEXT_FIELD1 with binds empty gives "
    // AND ARCHIVE_NAME = :V0 AND (TEXT_FIELD1 IS NULL OR TEXT_FIELD1 = '')", with binds =
    // {"Plan"}.
    if (zr::sql::valueText(read[i]).isEmpty()) {
      out += c->kind == zr::sql::ColumnKind::Text
                 ? QString(u" AND (" % c->name % u" IS NULL OR " % c->name % u" = '')")
                 : QString(u" AND " % c->name % u" IS NULL");
      continue;
    }
    // Bind numbers start at the list's current size, so several conditions can share one binds
    // list without name clashes. The table's spelling of the name is used, not the caller's.
    out += u" AND " % c->name % u" = :V" % QString::number(binds->size());
    binds->append(read[i]);
  }
  return out;
}

void BindUnchanged(zr::sql::Query &q, const QVariantList &binds) {
  // The names here must match the :V<n> numbers UnchangedCondition gave, so pass the same list,
  // complete and in its order.
  for (qsizetype i = 0; i < binds.size(); ++i)
    q.bind(u"V" % QString::number(i), binds[i]);
}

QString StampSelect(const zr::sql::Database &db) {
  return db.dialect() == zr::sql::Dialect::Postgres ? u", zr_stamp"_qs : QString();
}

std::optional<StoredRow> ReadStoredRow(zr::sql::Database &db, const QString &table,
                                       const QStringList &columns, const QString &keyCondition) {
  const QString stamp = StampSelect(db);
  // With no columns, "SELECT 1" still forms a valid statement whose row only proves existence. The
  // stamp then sits at index 1.
  zr::sql::Query q(db, u"SELECT " % (columns.isEmpty() ? u"1"_qs : columns.join(u", ")) % stamp % u" FROM " %
                           table % u" WHERE " % keyCondition);
  if (!q.next())
    return std::nullopt;
  const int n = columns.isEmpty() ? 1 : int(columns.size());
  StoredRow out;
  for (int k = 0; k < int(columns.size()); ++k)
    out.values << (q.isNull(k) ? QVariant(QString()) : q.value(k));
  if (!stamp.isEmpty())
    out.stamp = q.value(n).toString();
  return out;
}

bool DiffersFromRead(const QVariant &stored, const QVariant &read) {
  // Only trimmed text counts: "abc " stored against "abc" read is no difference.
  return zr::sql::valueText(stored).trimmed() != zr::sql::valueText(read).trimmed();
}

bool RowDiffersFromRead(const zr::sql::Query &q, int first, const QVariantList &read) {
  for (int i = 0; i < int(read.size()); ++i)
    if (DiffersFromRead(q.isNull(first + i) ? QVariant() : q.value(first + i), read[i]))
      return true;
  return false;
}

namespace {
// Each value hashed on its own with the digest so far as its seed, so that no two rows whose
// values split the same text differently agree.
quint64 addToDigest(quint64 digest, const QVariant &v) {
  const QString t = zr::sql::valueText(v).trimmed();
  // Mixing in the length as well as the text keeps {"ab","c"} and {"a","bc"} from chaining to the
  // same digest.
  return qHashMulti(size_t(digest), t, t.size());
}
} // namespace

quint64 RowDigest(const zr::sql::Query &q, int first, int count) {
  // Both overloads start from 0 and fold in order, so a row read from a query and the same values
  // kept in a list give equal digests.
  quint64 d = 0;
  for (int i = first; i < first + count; ++i)
    d = addToDigest(d, q.isNull(i) ? QVariant() : q.value(i));
  return d;
}

quint64 RowDigest(const QVariantList &values) {
  quint64 d = 0;
  for (const QVariant &v : values)
    d = addToDigest(d, v);
  return d;
}

QString ChangedBy(const QString &stamp) {
  // A stamp without '|' is all "who". For example "x" gives "其它用户(x)", and an empty stamp gives
  // just "其它用户".
  const QString who = stamp.section(u'|', 0, 0), when = stamp.section(u'|', 1);
  QString by = QStringLiteral("其它用户");
  if (!who.isEmpty())
    by += u'(' % who % u')';
  if (!when.isEmpty())
    by += u"于 " % when % u' ';
  return by;
}

QString ChangedMeanwhile(const QString &stamp, const QString &action) {
  return u"已被" % ChangedBy(stamp) % u"修改,没有" % action;
}

QString GoneMeanwhile() {
  return QStringLiteral("已被其它用户删除");
}

QString ChangedMeanwhileCount(qint64 n) {
  return u"其中 " % QString::number(n) % u" 个已被其它用户修改或删除";
}

} // namespace zr::db
