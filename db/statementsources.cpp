/*
 * Adapts one SQL statement with named parameters to the report engine's row-and-field access and
 * to the list export's forward cursor. Both bind parameters by name, ignoring case and a leading
 * colon, and count rows by wrapping the statement in SELECT COUNT(*). The report source keeps a
 * deque of the latest rows read and runs the statement again when asked for a row before them; the
 * row source keeps only the current row.
 */
#include "db/statementsources.h"

#include "platform/sql/database.h"
#include "platform/sql/values.h"

#include <QtCore/QDate>

namespace zr::db {

namespace {

// Each statement parameter gets the map value whose key matches it ignoring case; a parameter with
// no match stays unbound, and with several matches the last in key order is bound last.
std::unique_ptr<zr::sql::Query> prepared(zr::sql::Database &db, const QString &sql,
                                         const QVariantMap &params) {
  auto q = std::make_unique<zr::sql::Query>(db, sql);
  for (const QString &p : q->parameterNames()) {
    const QString bare = p.startsWith(u':') ? p.mid(1) : p;
    for (auto it = params.begin(); it != params.end(); ++it)
      if (it.key().compare(bare, Qt::CaseInsensitive) == 0)
        q->bind(p, it.value());
  }
  return q;
}

QStringList columnNames(const zr::sql::Query &q) {
  QStringList names;
  for (int i = 0; i < q.columnCount(); ++i)
    names << q.columnName(i);
  return names;
}

qint64 countOf(zr::sql::Database &db, const QString &sql, const QVariantMap &params) {
  // "SELECT A FROM T" becomes "SELECT COUNT(*) FROM (SELECT A FROM T)"; no result row gives 0.
  auto q = prepared(db, u"SELECT COUNT(*) FROM (" % sql % u')', params);
  return q->next() ? q->value(0).toLongLong() : 0;
}

} // namespace

// ---- report

StatementReportSource::StatementReportSource(zr::sql::Database &db, QString sql, QVariantMap params,
                                             int window)
    : m_db(db), m_sql(std::move(sql)), m_params(std::move(params)), m_window(std::max(window, 1)) {
  // restart() runs first because the field names are read from the prepared query; m_passes starts
  // at 1.
  restart();
  m_fields = columnNames(*m_query);
}

StatementReportSource::~StatementReportSource() = default;

void StatementReportSource::restart() const {
  m_query = prepared(m_db, m_sql, m_params);
  m_rows.clear();
  m_first = 0;
  m_done = false;
  ++m_passes;
}

int StatementReportSource::rowCount() const {
  // Counted once and cached; -1 means not counted yet.
  if (m_count < 0)
    m_count = int(countOf(m_db, m_sql, m_params));
  return m_count;
}

QVariant StatementReportSource::value(int row, int field) const {
  if (row < 0)
    return {};
  // The query only goes forward, so a row before the window is reached only by running the
  // statement again from its start.
  if (row < m_first)
    restart();
  while (!m_done && row >= m_first + int(m_rows.size())) {
    if (!m_query->next()) {
      m_done = true;
      break;
    }
    QVariantList values;
    values.reserve(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
      values << m_query->value(i);
    m_rows.push_back(std::move(values));
    // With a window of 512, reading row 512 (the 513th) pushes row 0 out and m_first becomes 1.
    if (int(m_rows.size()) > m_window) {
      m_rows.pop_front();
      ++m_first;
    }
  }
  const int at = row - m_first;
  // A row past the end of the result leaves at beyond the rows held and gives a null value.
  if (at < 0 || at >= int(m_rows.size()))
    return {};
  const QVariantList &r = m_rows[size_t(at)];
  return field >= 0 && field < r.size() ? r.at(field) : QVariant();
}

// ---- list export

StatementRowSource::StatementRowSource(zr::sql::Database &db, QString sql, QVariantMap params)
    : m_db(db), m_sql(std::move(sql)), m_params(std::move(params)) {
  // This query serves only for its column names and is dropped; first() prepares the statement
  // again.
  m_fields = columnNames(*prepared(m_db, m_sql, m_params));
}

StatementRowSource::~StatementRowSource() = default;

qint64 StatementRowSource::recordCount() const {
  if (m_count < 0)
    m_count = countOf(m_db, m_sql, m_params);
  return m_count;
}

void StatementRowSource::first() {
  m_query = prepared(m_db, m_sql, m_params);
  next();
}

void StatementRowSource::next() {
  m_row.clear();
  // Before first() there is no query, so next() reports the end.
  m_eof = !m_query || !m_query->next();
  if (m_eof)
    return;
  for (int i = 0; i < m_fields.size(); ++i)
    m_row << m_query->value(i);
}

int StatementRowSource::fieldIndex(const QString &name) const {
  for (int i = 0; i < m_fields.size(); ++i)
    if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString StatementRowSource::text(int field) const {
  if (field < 0 || field >= m_row.size())
    return {};
  const QVariant &v = m_row.at(field);
  // As the user reads it: numbers in their shortest form, dates as stored (YYYY-MM-DD).
  if (v.typeId() == QMetaType::Double)
    return zr::sql::shortestNumber(v.toDouble());
  return v.toString();
}

} // namespace zr::db
