/*
 * Implements the lookups of TableDef and Catalog, which find columns and tables by name without
 * regard to case, and the conversions between ColumnKind and its stored name or a declared SQL
 * type.
 */
#include "platform/sql/tabledef.h"

namespace zr::sql {

const ColumnDef *TableDef::column(QStringView n) const {
  for (const ColumnDef &c : columns)
    if (n.compare(c.name, Qt::CaseInsensitive) == 0)
      return &c;
  return nullptr;
}

// Adding a name that is already present replaces its definition but keeps its first position and
// spelling in tableNames().
void Catalog::add(TableDef t) {
  const QString k = t.name.toUpper();
  if (!m_tables.contains(k))
    m_order.append(t.name);
  m_tables.insert(k, std::move(t));
}

const TableDef *Catalog::table(QStringView name) const {
  auto it = m_tables.constFind(name.toString().toUpper());
  return it == m_tables.constEnd() ? nullptr : &*it;
}

QStringList Catalog::tableNames() const {
  return m_order;
}

QString kindName(ColumnKind k) {
  switch (k) {
  case ColumnKind::Text: return QStringLiteral("String");
  case ColumnKind::Date: return QStringLiteral("Date");
  case ColumnKind::Float: return QStringLiteral("Float");
  case ColumnKind::Integer: return QStringLiteral("Integer");
  case ColumnKind::Blob: return QStringLiteral("Blob");
  }
  return {};
}

// Text is stored as "String", and this reverse mapping turns any unrecognised name, including
// "String", back into Text.
ColumnKind kindFromName(QStringView s) {
  if (s == u"Date")
    return ColumnKind::Date;
  if (s == u"Float")
    return ColumnKind::Float;
  if (s == u"Integer")
    return ColumnKind::Integer;
  if (s == u"Blob")
    return ColumnKind::Blob;
  return ColumnKind::Text;
}

// Tests run in order on an upper-case type, and INT wins first: "BIGINT" is Integer, "DOUBLE
// PRECISION" is Float, and an unmatched type such as "VARCHAR(20)" is Text.
ColumnKind kindFromDeclaredType(QStringView type) {
  if (type.contains(u"INT"))
    return ColumnKind::Integer;
  if (type.contains(u"REAL") || type.contains(u"FLOA") || type.contains(u"DOUB"))
    return ColumnKind::Float;
  if (type.contains(u"BLOB") || type.contains(u"BYTEA"))
    return ColumnKind::Blob;
  if (type.contains(u"DATE"))
    return ColumnKind::Date;
  return ColumnKind::Text;
}

} // namespace zr::sql
