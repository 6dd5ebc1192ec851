/*
 * Builds the SQL text for the per-column value lists and runs the few reads and inserts on them. A
 * ValueList names a table, its value column and, for owned lists, the owner column.
 * TextFieldValueList maps a generic column name to one. The statement builders combine an optional
 * owner condition with an optional LIKE filter through whereOf. Seeding and copying loop over
 * AddValue, which looks for the value before inserting, so a value already present is skipped
 * rather than duplicated.
 */
#include "catalogue/valuelists.h"

#include "catalogue/fieldlayout.h"
#include "db/installer.h"
#include "db/sqltext.h"
#include "platform/sql/database.h"

#include <QtCore/QDate>
#include <QtCore/QRegularExpression>

namespace zr::catalogue {
namespace {

using zr::db::quote;

// Empty for a list without an owner column, so whereOf drops it and the statement covers the whole
// table.
QString ownerClause(const ValueList &l, const QString &owner) {
  return l.owned() ? l.ownerColumn % u" = " % quote(owner) : QString();
}

// Joins only the non-empty parts with AND, and returns an empty string when none remain; for
// example {"ARCHIVE_TYPE_ID = 'X'", ""} gives " WHERE ARCHIVE_TYPE_ID = 'X'".
QString whereOf(const QStringList &parts) {
  QStringList p;
  for (const QString &s : parts)
    if (!s.isEmpty())
      p << s;
  return p.isEmpty() ? QString() : u" WHERE " % p.join(u" AND ");
}

} // namespace

ValueList TextFieldValueList(const QString &column) {
  // Static, so the pattern is compiled once. The anchors and the alternatives accept only 1 to 12:
  // TEXT_FIELD0, TEXT_FIELD13 and names with extra text around them fail.
  static const QRegularExpression re(u"^(DETAIL_)?TEXT_FIELD([1-9]|1[0-2])$"_qs,
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(column.trimmed());
  if (!m.hasMatch())
    return {};
  // Upper-cased, so "text_field3" still yields column TEXT_FIELD3, table ZR_TEXT_FIELD3_TABLE and
  // owner column ARCHIVE_TYPE_ID.
  const QString col = m.captured(0).toUpper();
  return {u"ZR_" % col % u"_TABLE", col, u"ARCHIVE_TYPE_ID"_qs};
}

QList<ValueList> TextFieldValueLists() {
  QList<ValueList> l;
  // Two prefixes times twelve numbers give 24 lists, the plain columns first and then the DETAIL_
  // ones; every generated name matches the pattern.
  for (const char16_t *p : {u"", u"DETAIL_"})
    for (int i = 1; i <= 12; ++i)
      l << TextFieldValueList(QString::fromUtf16(p) % u"TEXT_FIELD" % QString::number(i));
  return l;
}

ValueList BorrowerNameList() {
  // No owner column, so statements on this list carry no category condition.
  return {u"ZR_LEND_NAME_TABLE"_qs, u"LEND_NAME"_qs, QString()};
}

QString LikeContains(const QString &typed) {
  QString t = typed;
  // The backslash is doubled first, because doubling it later would also double the escapes added
  // for % and _. For example, 10%_a becomes 10\%\_a, which is then wrapped in % on both sides and
  // quoted.
  t.replace(u'\\', u"\\\\"_qs).replace(u'%', u"\\%"_qs).replace(u'_', u"\\_"_qs);
  return u" LIKE " % quote(QString(u'%' % t % u'%')) % u" ESCAPE '\\'";
}

QString ValueListStatement(const ValueList &l, const QString &owner) {
  return u"SELECT *  FROM " % l.table % whereOf({ownerClause(l, owner)}) % u" ORDER BY " % l.column;
}

QString ValueListSearchStatement(const ValueList &l, const QString &owner, const QString &typed) {
  const QString t = typed.trimmed();
  return u"SELECT * FROM " % l.table %
         whereOf({ownerClause(l, owner), t.isEmpty() ? QString() : l.column % LikeContains(t)}) %
         u" ORDER BY " % l.column;
}

// Differs from the search statement only by selecting the value column alone, which ReadValues
// reads as column 0.
QString ValueListLookupStatement(const ValueList &l, const QString &owner, const QString &typed) {
  const QString t = typed.trimmed();
  return u"SELECT " % l.column % u" FROM " % l.table %
         whereOf({ownerClause(l, owner), t.isEmpty() ? QString() : l.column % LikeContains(t)}) %
         u" ORDER BY " % l.column;
}

QString ValueListUpdateSql(const ValueList &l) {
  const QString v = l.column, k = l.ownerColumn;
  // Every SET line ends in a comma except CREATE_DATE, which is the last one.
  QStringList s{u"UPDATE " % l.table, u"SET"_qs, u"  " % v % u" = :" % v % u','};
  if (l.owned())
    s << u"  " % k % u" = :" % k % u',';
  s << u"  EDIT_NAME = :EDIT_NAME,"_qs << u"  EDIT_DATE = :EDIT_DATE,"_qs
    << u"  CREATE_NAME = :CREATE_NAME,"_qs << u"  CREATE_DATE = :CREATE_DATE"_qs << u"WHERE"_qs;
  // The WHERE clause uses the :OLD_ parameters, so the row is found by its previous owner and
  // value while SET gives it the new ones.
  if (l.owned())
    s << u"  " % k % u" = :OLD_" % k << u" and " % v % u" = :OLD_" % v;
  else
    s << u"  " % v % u" = :OLD_" % v;
  return s.join(u'\n');
}

QString ValueListInsertSql(const ValueList &l) {
  const QString v = l.column, k = l.ownerColumn;
  const QString cols = l.owned() ? QString(k % u", " % v) : v;
  const QString params = l.owned() ? QString(u':' % k % u", :" % v) : QString(u':' % v);
  return QStringList{u"INSERT INTO " % l.table,
                     u"  (" % cols % u", EDIT_NAME, EDIT_DATE, CREATE_NAME, CREATE_DATE)", u"VALUES"_qs,
                     u"  (" % params % u", :EDIT_NAME, :EDIT_DATE, :CREATE_NAME, :CREATE_DATE)"}
      .join(u'\n');
}

QString ValueListDeleteSql(const ValueList &l) {
  QStringList s{u"DELETE FROM " % l.table, u"WHERE"_qs};
  if (l.owned())
    s << u"  " % l.ownerColumn % u" = :OLD_" % l.ownerColumn << u" and " % l.column % u" = :OLD_" % l.column;
  else
    s << u"  " % l.column % u" = :OLD_" % l.column;
  return s.join(u'\n');
}

QStringList ReadValues(zr::sql::Database &db, const ValueList &l, const QString &owner,
                       const QString &typed) {
  QStringList values;
  // With the typed filter left empty, this returns the owner's whole list in value order.
  zr::sql::Query q(db, ValueListLookupStatement(l, owner, typed));
  while (q.next())
    values << q.value(0).toString();
  return values;
}

bool AddValue(zr::sql::Database &db, const ValueList &l, const QString &owner, const QString &value,
              const QString &user, const QString &date) {
  {
    // Looks for the trimmed value before inserting; the inner scope ends this query before the
    // insert runs.
    zr::sql::Query q(db, u"SELECT " % l.column % u" FROM " % l.table %
                             whereOf({ownerClause(l, owner), l.column % u" = " % quote(value.trimmed())}));
    if (q.next())
      return false;
  }
  zr::sql::Query ins(db, ValueListInsertSql(l));
  if (l.owned())
    ins.bind(l.ownerColumn, owner);
  ins.bind(l.column, value);
  // A new row gets null edit stamps; only the creation stamps carry the user and the date.
  ins.bind(u"EDIT_NAME"_qs, QVariant());
  ins.bind(u"EDIT_DATE"_qs, QVariant());
  ins.bind(u"CREATE_NAME"_qs, user);
  ins.bind(u"CREATE_DATE"_qs, date);
  ins.exec();
  return true;
}

QList<DeliveredValues> DeliveredValueLists() {
  return {{u"保密等级"_qs, {u"公开"_qs, u"内部"_qs, u"秘密"_qs, u"机密"_qs, u"绝密"_qs}},
          {u"保管期限"_qs, {u"永久"_qs, u"定期30年"_qs, u"定期10年"_qs}}};
}

int SeedValueLists(zr::sql::Database &db, const QString &top, const QList<SeedColumn> &columns,
                   const QString &date) {
  int added = 0;
  const QList<DeliveredValues> delivered = DeliveredValueLists();
  for (const SeedColumn &c : columns) {
    const ValueList l = TextFieldValueList(c.field);
    // Only columns that map to a generic text column and have find type DT are seeded.
    if (!l.isValid() || c.findType.trimmed() != u"DT")
      continue;
    for (const DeliveredValues &d : delivered)
      if (d.caption == c.caption.trimmed())
        for (const QString &v : d.values)
          added += AddValue(db, l, top, v, QString(), date) ? 1 : 0;
  }
  return added;
}

void SeedDeliveredValueLists(zr::sql::Database &db) {
  QList<SeedColumn> columns;
  // Gathers the default layouts of both levels into one column list, which is then seeded for
  // every delivered category with today's date in yyyy-MM-dd form.
  for (const LayoutLevel level : {LayoutLevel::Volume, LayoutLevel::Item})
    for (const LayoutField &f : DefaultLayout(level))
      columns << SeedColumn{f.field, f.caption, f.findType};
  const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_qs);
  for (const auto &[id, name] : zr::db::deliveredCategories())
    SeedValueLists(db, id, columns, today);
}

int CopyValueLists(zr::sql::Database &db, const QString &from, const QString &to, const QString &user,
                   const QString &date, QString *refusal) {
  auto isTop = [&db](const QString &id) {
    // A category counts as top-level when its row's PRIOR_ID equals the literal in this query.
    zr::sql::Query q(db, u"SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = "_qs %
                             quote(id) % u" AND PRIOR_ID = 'G001'");
    return q.next();
  };
  // Both top-level checks come before the equality check, so an id that is not top-level gets the
  // first message even when from equals to.
  if (!isTop(from) || !isTop(to)) {
    if (refusal)
      *refusal = u"数据选择列表只能在一级档案类别之间复制"_qs;
    return -1;
  }
  if (from == to) {
    if (refusal)
      *refusal = u"必须选择另一个一级档案类别"_qs;
    return -1;
  }
  int added = 0;
  // Every read and insert of the copy runs inside one transaction, which is committed after all 24
  // lists are copied.
  zr::sql::Transaction tx(db);
  for (const ValueList &l : TextFieldValueLists())
    for (const QString &v : ReadValues(db, l, from))
      added += AddValue(db, l, to, v, user, date) ? 1 : 0;
  tx.commit();
  return added;
}

} // namespace zr::catalogue
