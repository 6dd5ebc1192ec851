/*
 * Implements a lazily read, editable result set over one SQL statement. prepareShape rewrites a
 * single-table query so each row carries its rowid and, when its order is fully stated, can also
 * be read from the end. Rows are fetched on demand from the start, from the end, or through OFFSET
 * windows into the position-keyed cache m_rows, and m_knownRowids keeps a row from being stored
 * twice. Until a count is known, rows read from the end sit in a detached tail; anchor places them
 * once recordCount runs. Edits go through m_buffer, post records them in m_pending, and
 * applyUpdates writes them in one transaction; m_generation lets noteCount ignore counts taken
 * against an older state.
 */
#include "platform/dataset/dataset.h"

#include "platform/sql/translator.h"
#include "platform/sql/values.h"

#include <QtCore/QDate>
#include <QtCore/QSet>

namespace zr::data {

using zr::sql::ColumnKind;
using zr::sql::Token;

namespace {

// Rows read per step; also the size of an OFFSET window and the search radius of placeAgain.
constexpr int kChunk = 256;
constexpr qint64 kNear = 2048; // a gap this small is read through rather than jumped

// Matches a bare keyword, case-insensitively; quoted names and other token kinds never match.
bool isKw(const Token &t, QStringView w) {
  return t.kind == Token::Word && t.text.compare(w, Qt::CaseInsensitive) == 0;
}

// Rebuilds text from tokens [from, to) by concatenation; spaces are tokens too, so the text stays
// as written.
QString joinTokens(const QList<Token> &t, qsizetype from, qsizetype to) {
  QString s;
  for (qsizetype i = from; i < to; ++i)
    s += t[i].text;
  return s;
}

} // namespace

// Replaces the top-level ORDER BY of sql with orderClause, or appends it when there is none. ORDER
// inside parentheses belongs to a sub-select and is skipped, and the last top-level ORDER wins.
// E.g. 'SELECT * FROM T ORDER BY A' with ' ORDER BY B' gives 'SELECT * FROM T ORDER BY B'.
QString WithOrder(const QString &sql, const QString &orderClause) {
  const QList<Token> t = zr::sql::tokenize(sql);
  qsizetype order = t.size();
  int depth = 0;
  for (qsizetype i = 0; i < t.size(); ++i) {
    if (t[i].kind == Token::LParen)
      ++depth;
    else if (t[i].kind == Token::RParen)
      --depth;
    else if (depth == 0 && isKw(t[i], u"ORDER"))
      order = i;
  }
  return joinTokens(t, 0, order).trimmed() + orderClause;
}

// ---- Field

QString Field::dataKind() const {
  // D for dates, N for both numeric kinds, B for blobs, and C for everything else, text included.
  switch (m_def.kind) {
  case ColumnKind::Date: return QStringLiteral("D");
  case ColumnKind::Float:
  case ColumnKind::Integer: return QStringLiteral("N");
  case ColumnKind::Blob: return QStringLiteral("B");
  default: return QStringLiteral("C");
  }
}

QVariant Field::value() const {
  // While editing, the value comes from the edit buffer rather than the cached row.
  if (m_ds->isEditing())
    return m_ds->m_buffer.value(m_index);
  if (const QByteArray *r = m_ds->currentRow())
    return RowCodec::value(*r, m_index);
  return {};
}

// The value when editing began; outside editing it is simply the current value.
QVariant Field::oldValue() const {
  if (m_ds->isEditing())
    return m_ds->m_editStart.value(m_index);
  return value();
}

bool Field::isNull() const {
  const QVariant v = value();
  // An empty string counts as null, like an invalid or null variant.
  return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

void Field::setValue(const QVariant &v) {
  // Values can only be set between edit() or append() and post() or cancel().
  if (!m_ds->isEditing())
    throw zr::sql::EngineError(zr::sql::records::other(0, u"Dataset not in edit or insert mode"_qs));
  QVariant x = v;
  // A QDate is stored as yyyy-MM-dd text.
  if (m_def.kind == ColumnKind::Date && (v.typeId() == QMetaType::QDate))
    x = v.toDate().toString(u"yyyy-MM-dd");
  m_ds->m_buffer[m_index] = x;
  emit m_ds->dataChanged(m_index);
}

QString Field::asString() const {
  return zr::sql::valueText(value());
}

// ---- Dataset

Dataset::Dataset(QObject *parent) : QObject(parent) {}
Dataset::~Dataset() = default;

// Changing the statement closes the dataset; open() must be called again to read with it.
void Dataset::setSql(const QString &sql) {
  if (isActive())
    close();
  m_sql = sql;
}

void Dataset::setParam(const QString &name, const QVariant &value) {
  // Names are stored without a leading ':' and in upper case, so ':id', 'id' and 'ID' all set one
  // parameter.
  QString n = name.startsWith(u':') ? name.mid(1) : name;
  m_params.insert(n.toUpper(), value);
}

void Dataset::bindParams(zr::sql::Query &q) const {
  // Every parameter of the statement is bound; one never set gets a default QVariant.
  for (const QString &p : q.parameterNames())
    q.bind(p, m_params.value(p.toUpper()));
}

// Decides how rows are read: a single-table query gets a hidden rowid (bookmarks, and no row
// read twice); when its order can be stated completely it can also be read from the end.
void Dataset::prepareShape() {
  // Defaults for any statement: read as written, counted by wrapping it, no reverse reading and no
  // rowid. The rest of the function can only upgrade these.
  m_fetchSql = m_sql;
  m_reverseSql.clear();
  m_countSql = u"SELECT COUNT(*) FROM (" % m_sql % u")";
  m_unorderedSql.clear();
  m_hasRowid = false;
  const QList<Token> t = zr::sql::tokenize(m_sql);
  // Positions of the top-level keywords; for WHERE and ORDER the last occurrence is kept.
  qsizetype select = -1, from = -1, where = -1, order = -1;
  bool plain = true;
  int depth = 0;
  for (qsizetype i = 0; i < t.size(); ++i) {
    if (t[i].kind == Token::LParen)
      ++depth;
    else if (t[i].kind == Token::RParen)
      --depth;
    // Only words outside parentheses count, so keywords in sub-selects and inside function
    // arguments do not disqualify the query.
    if (depth != 0 || t[i].kind != Token::Word)
      continue;
    // Only the first SELECT and FROM are recorded. GROUP, DISTINCT, set operations, HAVING, LIMIT,
    // JOIN, or an aggregate before FROM make the query not plain, since its rows then do not map
    // one to one onto table rows with a rowid.
    if (select < 0 && isKw(t[i], u"SELECT"))
      select = i;
    else if (from < 0 && isKw(t[i], u"FROM"))
      from = i;
    else if (isKw(t[i], u"WHERE"))
      where = i;
    else if (isKw(t[i], u"ORDER"))
      order = i;
    else if (isKw(t[i], u"GROUP") || isKw(t[i], u"DISTINCT") || isKw(t[i], u"UNION") ||
             isKw(t[i], u"HAVING") || isKw(t[i], u"LIMIT") || isKw(t[i], u"JOIN") || isKw(t[i], u"EXCEPT") ||
             isKw(t[i], u"INTERSECT"))
      plain = false;
    else if (from < 0 && (isKw(t[i], u"COUNT") || isKw(t[i], u"MAX") || isKw(t[i], u"MIN") ||
                          isKw(t[i], u"SUM") || isKw(t[i], u"AVG")))
      plain = false;
  }
  // The statement must begin with its SELECT, so a WITH clause or anything else in front also
  // makes it not plain.
  qsizetype firstWord = 0;
  while (firstWord < t.size() && t[firstWord].kind == Token::Space)
    ++firstWord;
  if (select != firstWord)
    plain = false;
  // Without a FROM, or when the query is not plain, the defaults set above stand.
  if (from < 0 || !plain)
    return;
  // one table in the FROM list
  for (qsizetype i = from + 1, d = 0; i < t.size() && (where < 0 || i < where) && (order < 0 || i < order);
       ++i) {
    if (t[i].kind == Token::LParen)
      ++d;
    if (t[i].kind == Token::RParen)
      --d;
    // A comma at depth 0 means a second table.
    if (d == 0 && t[i].kind == Token::Comma)
      return;
    if (d > 0)
      return; // a sub-select as the source
  }
  // head is the select list; fromPart runs from FROM up to ORDER or the end, so it carries the
  // WHERE.
  QString head = joinTokens(t, 0, from).trimmed();
  const QString fromPart = joinTokens(t, from, order < 0 ? t.size() : order);
  // The count no longer needs the statement wrapped: e.g. 'SELECT A, B FROM T WHERE X=1' is
  // counted as 'SELECT COUNT(*) FROM T WHERE X=1'.
  m_countSql = u"SELECT COUNT(*) " + fromPart;
  // The same statement with any ORDER BY left out.
  m_unorderedSql = head + u' ' + fromPart;
  m_hasRowid = true;
  // The rowid becomes the last column; open() keeps it out of the fields, and the fetchers read it
  // at index columns.
  head += u", rowid AS ZR_ROWID ";
  if (order >= 0) {
    // ORDER BY terms: plain columns or positions, each with an optional direction
    QStringList fwd, rev;
    qsizetype i = order + 1;
    while (i < t.size() && t[i].kind == Token::Space)
      ++i;
    if (!(i < t.size() && isKw(t[i], u"BY")))
      return;
    QList<QList<Token>> terms{{}};
    for (++i; i < t.size(); ++i) {
      if (t[i].kind == Token::Comma)
        terms.append(QList<Token>());
      else if (t[i].kind != Token::Space && t[i].kind != Token::Semicolon)
        terms.last().append(t[i]);
    }
    for (const auto &term : terms) {
      if (term.isEmpty())
        return;
      qsizetype n = term.size();
      bool desc = false;
      // A trailing ASC or DESC is split off, and desc records it for the forward order.
      if (isKw(term.last(), u"DESC") || isKw(term.last(), u"ASC")) {
        desc = isKw(term.last(), u"DESC");
        --n;
      }
      // A term can be reversed only if it is one name, a quoted name, a position, or a qualified
      // name a.b. Any other term, such as an expression, keeps the given ORDER BY and leaves no
      // reverse statement.
      const bool column = (n == 1 && (term[0].kind == Token::Word || term[0].kind == Token::QuotedName ||
                                      term[0].kind == Token::Number)) ||
                          (n == 3 && term[1].kind == Token::Dot);
      if (!column) {
        m_fetchSql = head + fromPart + joinTokens(t, order, t.size());
        return;
      }
      QString expr;
      for (qsizetype k = 0; k < n; ++k)
        expr += term[k].text;
      // Each term is flipped for the reverse statement: e.g. 'A DESC, B' reads forward as 'A DESC,
      // B, rowid' and backward as 'A, B DESC, rowid DESC'.
      fwd << expr + (desc ? u" DESC"_qs : QString());
      rev << expr + (desc ? QString() : u" DESC"_qs);
    }
    // Ending with rowid makes both orders total, so the reverse statement yields exactly the
    // forward rows in mirror order, even when rows tie.
    m_fetchSql = head + fromPart + u" ORDER BY " + fwd.join(u", ") + u", rowid";
    m_reverseSql = head + fromPart + u" ORDER BY " + rev.join(u", ") + u", rowid DESC";
  } else if (where < 0) {
    // a whole table comes in rowid order anyway
    m_fetchSql = head + fromPart + u" ORDER BY rowid";
    m_reverseSql = head + fromPart + u" ORDER BY rowid DESC";
  } else {
    // With a WHERE but no ORDER no reverse statement is made, so the query is read only from the
    // start and through windows.
    m_fetchSql = head + fromPart;
  }
}

// Forgets every cached row and cursor; the count becomes unknown (-1) and any detached tail is
// dropped.
void Dataset::resetCursors() {
  m_forward.reset();
  m_backward.reset();
  m_forwardDbPos = m_backwardDbPos = 0;
  m_forwardDone = false;
  m_count = -1;
  m_knownRowids.clear();
  m_rows.clear();
  m_detached = false;
  m_tail.clear();
  m_tailPos = 0;
}

void Dataset::open() {
  if (isActive())
    return;
  if (!m_db)
    throw zr::sql::EngineError(zr::sql::records::openFailure(u"Dataset has no database"_qs));
  prepareShape();
  resetCursors();
  // m_forward stays open between fetches, so rows are read a step at a time as positions are asked
  // for.
  m_forward = std::make_unique<zr::sql::Query>(*m_db, m_fetchSql);
  bindParams(*m_forward);
  m_fields.clear();
  // The added rowid column is not a field.
  const int visibleColumns = m_forward->columnCount() - (m_hasRowid ? 1 : 0);
  for (int i = 0; i < visibleColumns; ++i) {
    auto f = std::make_unique<Field>();
    f->m_ds = this;
    f->m_index = i;
    f->m_def = m_forward->columnDef(i);
    f->displayLabel = f->m_def.name;
    // Text fields show their declared width clamped to 1..40; other kinds show 10. E.g. width 0
    // gives 1, width 100 gives 40.
    f->displayWidth = f->m_def.kind == ColumnKind::Text ? qMax(1, qMin(f->m_def.width, 40)) : 10;
    m_fields.push_back(std::move(f));
  }
  m_pending.clear();
  // A new generation, so noteCount ignores a count taken for the previous result.
  ++m_generation;
  fetchForward(m_firstFetch);
  m_state = State::Browse;
  // Position 0 if the first fetch found a row, else -1 for an empty result, which also sets EOF.
  m_pos = m_rows.has(0) ? 0 : -1;
  m_bof = true;
  m_eof = m_pos < 0;
  emit layoutReset();
  emit stateChanged();
  doAfterOpen();
  scrolledTo();
}

void Dataset::close() {
  if (!isActive())
    return;
  // Bumped first, so counts arriving for the closed result are ignored.
  ++m_generation;
  resetCursors();
  m_fields.clear();
  m_pending.clear();
  m_buffer.clear();
  m_pos = -1;
  m_bof = m_eof = true;
  m_state = State::Inactive;
  emit layoutReset();
  emit stateChanged();
}

bool Dataset::refresh() {
  if (!isActive())
    return true;
  // Refused while editing or while changes are pending, since reading again would lose them.
  if (isEditing() || !m_pending.empty())
    return false;
  emit aboutToRefresh();
  // A detached tail is anchored first, so the current row has a position to return to.
  anchor();
  const QByteArray *row = currentRow();
  const qint64 oldPos = row ? m_pos : -1;
  const int columns = fieldCount();
  std::function<bool(const QByteArray &)> same;
  // The current row is found again by its rowid when it has one, else by all its field values.
  if (row && m_hasRowid)
    same = [rowid = RowCodec::rowid(*row)](const QByteArray &r) { return RowCodec::rowid(r) == rowid; };
  else if (row)
    same = [values = RowCodec::values(*row, columns), columns](const QByteArray &r) {
      return RowCodec::values(r, columns) == values;
    };
  prepareShape();
  resetCursors();
  m_forward = std::make_unique<zr::sql::Query>(*m_db, m_fetchSql);
  bindParams(*m_forward);
  if (m_forward->columnCount() - (m_hasRowid ? 1 : 0) != columns) {
    // the table changed its columns meanwhile: the fields are made anew
    m_forward.reset();
    close();
    open();
    emit refreshed();
    return true;
  }
  ++m_generation;
  fetchForward(m_firstFetch);
  // Placed only after the first chunk is read, because placeAgain reads further as it needs.
  m_pos = placeAgain(oldPos, same);
  m_bof = m_pos <= 0;
  m_eof = m_pos < 0;
  emit layoutReset();
  scrolledTo();
  emit refreshed();
  return true;
}

// Where the record the cursor was on is after reading again: where it stood, or near it (rows
// added or removed before it moved it a little); else the row now in its place, or the last one.
qint64 Dataset::placeAgain(qint64 oldPos, const std::function<bool(const QByteArray &)> &same) {
  // With no current row before, the cursor goes to the first row if there is one.
  if (oldPos < 0)
    return ensure(0) ? 0 : -1;
  // far down a long list: one count rather than reading up to the old place
  const qint64 end = oldPos >= m_rows.runEnd(0) && !m_forwardDone ? recordCount() : -1;
  // A position counts only if it lies inside the count, when one was taken, and can be cached.
  auto at = [&](qint64 p) { return p >= 0 && (end < 0 || p < end) && ensure(p); };
  // Searches outward from oldPos, after and then before at each distance, up to kChunk rows each
  // way. E.g. with two rows inserted above, the record is found at oldPos+2 on the third step.
  for (qint64 d = 0; d <= kChunk; ++d) {
    if (at(oldPos + d) && same(*m_rows.row(oldPos + d)))
      return oldPos + d;
    if (d > 0 && at(oldPos - d) && same(*m_rows.row(oldPos - d)))
      return oldPos - d;
  }
  // When the record is not found, the row now at the old position takes the cursor; failing that,
  // the last row does.
  if (at(oldPos))
    return oldPos;
  const qint64 n = recordCount();
  return n > 0 && ensure(n - 1) ? n - 1 : -1;
}

bool Dataset::fetchForward(int rows) {
  if (m_forwardDone || !m_forward)
    return false;
  // Before the fields exist, as in open's first fetch, the column count comes from the query, less
  // the rowid.
  const int columns =
      int(m_fields.empty() ? m_forward->columnCount() - (m_hasRowid ? 1 : 0) : m_fields.size());
  int added = 0;
  while (added < rows) {
    if (!m_forward->next()) {
      m_forwardDone = true;
      m_forward.reset();
      // At the statement's end the rows read from the start are the whole list, so their number
      // becomes m_count unless it is below the count already held.
      const qint64 end = m_rows.runEnd(0);
      if (m_count < 0 || end > m_count)
        m_count = end;
      break;
    }
    ++m_forwardDbPos;
    qint64 rowid = 0;
    if (m_hasRowid) {
      rowid = m_forward->integer(columns);
      // A row already placed by a window, by the end, or by a delete is skipped and does not count
      // towards rows.
      if (m_knownRowids.contains(rowid))
        continue;
      m_knownRowids.insert(rowid);
    }
    // Rows read from the start always go at the end of the run that begins at 0.
    m_rows.put(m_rows.runEnd(0), RowCodec::encode(*m_forward, columns, rowid));
    ++added;
    if (m_count >= 0 && m_rows.runEnd(0) >= m_count) {
      m_forwardDone = true; // met the rows read from the end
      m_forward.reset();
      break;
    }
  }
  return added > 0;
}

// The next row not yet known from the statement that reads from the end; false at its end.
bool Dataset::nextFromEnd(QByteArray *row) {
  if (!m_backward) {
    // A m_backwardDbPos of -1 marks the reverse statement as used up; only dropTail or
    // resetCursors sets it back to 0.
    if (m_backwardDbPos < 0 || m_reverseSql.isEmpty())
      return false;
    m_backward = std::make_unique<zr::sql::Query>(*m_db, m_reverseSql);
    bindParams(*m_backward);
  }
  const int columns = int(m_fields.size());
  while (m_backward->next()) {
    ++m_backwardDbPos;
    // The reverse statement is only made for queries with a rowid, so it is always their last
    // column.
    const qint64 rowid = m_backward->integer(columns);
    if (m_knownRowids.contains(rowid))
      continue;
    m_knownRowids.insert(rowid);
    *row = RowCodec::encode(*m_backward, columns, rowid);
    return true;
  }
  m_backward.reset();
  m_backwardDbPos = -1;
  return false;
}

// Without a count, rows from the end have no positions here; fetchTail keeps such rows detached
// instead.
bool Dataset::fetchBackward(int rows) {
  if (m_count < 0)
    return false;
  int added = 0;
  QByteArray row;
  while (added < rows) {
    // The next row from the end goes just before the run that ends at m_count. E.g. with a count
    // of 10, rows 0–6 read from the start and 7–9 from the end, before is 6, which is below runEnd
    // 7, so reading stops.
    const qint64 before = m_rows.runStart(m_count) - 1;
    if (before < m_rows.runEnd(0) || before < 0) {
      m_backward.reset();
      m_backwardDbPos = -1; // everything is known
      break;
    }
    if (!nextFromEnd(&row))
      break;
    m_rows.put(before, std::move(row));
    ++added;
  }
  return added > 0;
}

// A window in the middle, read with OFFSET: rows already known are passed over.
bool Dataset::fetchWindow(qint64 pos) {
  // Windows need rowids to avoid duplicates, so other queries are read only from the start.
  if (!m_hasRowid)
    return false;
  // Reads up to kChunk rows from offset pos of the fetch statement.
  zr::sql::Query q(*m_db,
                   m_fetchSql + u" LIMIT " + QString::number(kChunk) + u" OFFSET " + QString::number(pos));
  bindParams(q);
  const int columns = int(m_fields.size());
  qint64 at = pos;
  bool any = false;
  while (q.next()) {
    const qint64 rowid = q.value(columns).toLongLong();
    if (m_knownRowids.contains(rowid))
      continue;
    // Each new row takes the next free position from pos on, stepping past rows already cached.
    while (m_rows.has(at))
      ++at;
    // Rows that would fall at or past the known count are not placed.
    if (m_count >= 0 && at >= m_count)
      break;
    m_knownRowids.insert(rowid);
    m_rows.put(at++, RowCodec::encode(q, columns, rowid));
    any = true;
  }
  return any;
}

// Caches pos if it exists, reading as needed. Near the rows read from the start (within kNear), or
// without a rowid, it reads forward far enough to reach pos. Near the known end it reads
// backwards. Elsewhere it reads an OFFSET window there, falling back to reading forward. E.g. with
// 100 rows read, no count and pos 5000, a window at 5000 is read rather than 4900 rows.
bool Dataset::ensure(qint64 pos) {
  if (pos < 0)
    return false;
  if (m_count >= 0 && pos >= m_count)
    return false;
  while (!m_rows.has(pos)) {
    const qint64 headEnd = m_rows.runEnd(0);
    bool progressed = false;
    if (!m_forwardDone && (pos - headEnd < kNear || !m_hasRowid))
      progressed = fetchForward(int(qMax<qint64>(kChunk, pos - headEnd + 1)));
    else if (!m_reverseSql.isEmpty() && m_count >= 0 && pos >= m_rows.runStart(m_count) - kNear)
      progressed = fetchBackward(int(qMax<qint64>(kChunk, m_rows.runStart(m_count) - pos)));
    else
      progressed = fetchWindow(pos) || fetchForward(kChunk);
    // Stops once no source adds a row, and reports whether pos got filled anyway.
    if (!progressed)
      return m_rows.has(pos);
  }
  return true;
}

qint64 Dataset::fetchedCount() const {
  return m_rows.runEnd(0);
}
bool Dataset::canFetchMore() const {
  return isActive() && !m_forwardDone;
}
void Dataset::fetchMore(int rows) {
  fetchForward(rows);
}

// A detached tail counts as content even though m_pos is not set.
bool Dataset::isEmpty() const {
  return m_pos < 0 && !isEditing() && !m_detached;
}

// Asking the position of a row read from the end costs a count, because the tail is anchored
// first.
qint64 Dataset::recNo() const {
  if (m_detached)
    const_cast<Dataset *>(this)->anchor();
  return m_pos;
}

const QByteArray *Dataset::currentRow() const {
  // While detached, the current row is the tail entry at m_tailPos, where 0 is the last row.
  if (m_detached)
    return m_tailPos < qint64(m_tail.size()) ? &m_tail[size_t(m_tailPos)] : nullptr;
  if (m_pos < 0)
    return nullptr;
  if (!const_cast<Dataset *>(this)->ensure(m_pos))
    return nullptr;
  return m_rows.row(m_pos);
}

// Reads rows backwards from the end into the detached tail.
bool Dataset::fetchTail(int rows) {
  int added = 0;
  QByteArray row;
  while (added < rows && nextFromEnd(&row)) {
    m_tail.push_back(std::move(row));
    ++added;
  }
  return added > 0;
}

// Forgets the rows read from the end without placing them, for a move back into the rows read
// from the start: no count is needed, and the rows are read again when the end is wanted.
void Dataset::dropTail() {
  // Their rowids are forgotten too, so the reverse statement, started afresh, can bring them
  // again.
  for (const QByteArray &r : m_tail)
    m_knownRowids.remove(RowCodec::rowid(r));
  m_tail.clear();
  m_tailPos = 0;
  m_detached = false;
  m_backward.reset();
  m_backwardDbPos = 0;
}

// Gives the rows read from the end their positions: one count.
void Dataset::anchor() {
  if (!m_detached)
    return;
  m_detached = false;
  // E.g. a count of 50 and a tail of three rows: tail entries 0, 1, 2 go to positions 49, 48, 47,
  // and m_tailPos 1 puts the cursor at 48.
  const qint64 n = recordCount();
  for (size_t i = 0; i < m_tail.size(); ++i) {
    const qint64 pos = n - 1 - qint64(i);
    // A position already cached keeps its row, and negative positions are dropped when the count
    // is smaller than the tail.
    if (pos >= 0 && !m_rows.has(pos))
      m_rows.put(pos, std::move(m_tail[i]));
  }
  m_pos = n - 1 - m_tailPos;
  m_tail.clear();
  m_tailPos = 0;
  // If the rows from the start already reach the count, nothing is left to read forward.
  if (m_rows.runEnd(0) >= n) {
    m_forwardDone = true;
    m_forward.reset();
  }
}

void Dataset::noteCount(qint64 rows, quint64 generation) {
  // Ignored when the result changed since the count began, when changes are pending, while
  // editing, or when a count is already known.
  if (!isActive() || generation != m_generation || !m_pending.empty() || isEditing() || m_count >= 0)
    return;
  // a count that disagrees with the rows already read is not this result's
  const qint64 read = m_rows.runEnd(0) + qint64(m_tail.size());
  // E.g. 300 rows from the start plus 20 in the tail reject any count under 320. Once the start
  // has been read to its end, only exactly that number is accepted.
  if (rows < read || (m_forwardDone && rows != m_rows.runEnd(0)))
    return;
  m_count = rows;
  if (m_rows.runEnd(0) >= m_count) {
    m_forwardDone = true;
    m_forward.reset();
  }
  anchor(); // rows read from the end take their places now that they are known
}

qint64 Dataset::recordCount() {
  if (!isActive())
    return 0;
  if (m_count < 0) {
    // Counted with m_countSql, then adjusted by pending inserts and deletes, which the database
    // does not hold yet. E.g. 100 stored rows with two pending inserts and one delete give 101.
    zr::sql::Query q(*m_db, m_countSql);
    bindParams(q);
    q.next();
    qint64 n = q.value(0).toLongLong();
    for (const Pending &p : m_pending)
      n += p.kind == Pending::Insert ? 1 : p.kind == Pending::Delete ? -1 : 0;
    // Never below the number of rows already read from the start.
    m_count = qMax(n, m_rows.runEnd(0));
  }
  return m_count;
}

// A negative pos counts from the end: -1 is the last row.
QVariant Dataset::valueAt(qint64 pos, int column) {
  if (pos < 0) {
    // counted from the end: before the count, from the rows read backwards
    const qint64 k = -1 - pos;
    if (m_detached) {
      // Reads further from the end until entry k exists or the reverse statement is used up.
      while (k >= qint64(m_tail.size()) && fetchTail(kChunk)) {
      }
      return k < qint64(m_tail.size()) ? RowCodec::value(m_tail[size_t(k)], column) : QVariant();
    }
    pos = recordCount() - 1 - k;
    if (pos < 0)
      return {};
  }
  // rows read from the start are shown while the end waits for its count
  if (m_detached && m_rows.has(pos))
    return RowCodec::value(*m_rows.row(pos), column);
  // Any other position needs real positions, so the tail is anchored, which may cost a count.
  anchor();
  if (!ensure(pos))
    return {};
  return RowCodec::value(*m_rows.row(pos), column);
}

void Dataset::scrolledTo() {
  emit scrolled();
  doAfterScroll();
}

bool Dataset::leaveEditing() {
  // Moving while editing first posts the edit as a pending change; the result is always true.
  if (isEditing())
    post();
  return true;
}

void Dataset::first() {
  if (!isActive())
    return;
  // Row 0 is cached, so the tail is dropped instead of counted.
  if (m_detached && m_rows.has(0))
    dropTail();
  anchor();
  if (!leaveEditing())
    return;
  m_pos = ensure(0) ? 0 : -1;
  m_bof = true;
  m_eof = m_pos < 0;
  scrolledTo();
}

void Dataset::next() {
  // In the tail, next moves towards the end: m_tailPos decreases, and at 0, the last row, only EOF
  // is set.
  if (m_detached) {
    if (m_tailPos == 0)
      m_eof = true;
    else {
      --m_tailPos;
      m_bof = false;
    }
    return scrolledTo();
  }
  if (!isActive() || m_pos < 0)
    return;
  if (!leaveEditing())
    return;
  if (ensure(m_pos + 1)) {
    ++m_pos;
    m_bof = false;
    m_eof = false;
  } else {
    m_eof = true;
  }
  scrolledTo();
}

void Dataset::prior() {
  if (m_detached) {
    // prior moves away from the end, reading more of the tail when its entries run out.
    if (m_tailPos + 1 < qint64(m_tail.size()) || fetchTail(kChunk)) {
      ++m_tailPos;
      m_eof = false;
      return scrolledTo();
    }
    // With nothing cached from the start and nothing left from the end, the tail is the whole
    // list, so BOF is reached.
    if (m_rows.rowCount() == 0) {
      m_bof = true;
      return scrolledTo();
    }
    // The rows read from the end met those read from the start: the row before is one of
    // those, and counting a list read whole costs no more than reading it did.
    anchor();
  }
  if (!isActive() || m_pos < 0)
    return;
  if (!leaveEditing())
    return;
  if (m_pos > 0 && ensure(m_pos - 1)) {
    --m_pos;
    m_eof = false;
    m_bof = false;
  } else {
    m_bof = true;
  }
  scrolledTo();
}

void Dataset::last() {
  if (!isActive())
    return;
  if (!leaveEditing())
    return;
  bool fromEnd = false;
  // Reading from the end is used only when a reverse statement exists, no count is known and
  // forward reading is unfinished.
  if (!m_reverseSql.isEmpty() && m_count < 0 && !m_forwardDone) {
    // the end without counting: rows read backwards wait for their positions
    if (m_tail.empty())
      fetchTail(kChunk);
    m_tailPos = 0;
    m_detached = !m_tail.empty();
    // Where the end met the rows read from the start (every row was read, or the last one was
    // read from the start already) the list is short: it is counted, and the cursor placed.
    fromEnd = m_detached && m_backwardDbPos >= 0;
    // Otherwise the cursor stays in the tail on the last row, and no count is taken.
    if (!fromEnd)
      anchor();
  }
  if (!fromEnd && !m_reverseSql.isEmpty()) {
    const qint64 n = recordCount();
    m_pos = n > 0 && ensure(n - 1) ? n - 1 : -1;
  } else if (!fromEnd) {
    // Without a reverse statement the end is found by reading everything forward, 4096 rows at a
    // time.
    while (fetchForward(4096)) {
    }
    const qint64 n = m_rows.runEnd(0);
    m_pos = n - 1;
  }
  m_eof = true;
  m_bof = !m_detached && m_pos <= 0;
  scrolledTo();
}

bool Dataset::moveTo(qint64 pos) {
  // Negative positions in the tail address rows from the end: -1 is the last, -2 the one before
  // it.
  if (m_detached && pos < 0) {
    // a row read from the end, before the count
    const qint64 k = -1 - pos;
    while (k >= qint64(m_tail.size()) && fetchTail(kChunk)) {
    }
    if (k >= qint64(m_tail.size()))
      return false;
    m_tailPos = k;
    m_bof = m_eof = false;
    scrolledTo();
    return true;
  }
  if (m_detached && pos >= 0 && m_rows.has(pos))
    dropTail(); // a row read from the start: its place is known without a count
  anchor();
  if (!isActive())
    return false;
  // Outside the tail a negative position also counts from the end, which costs a count: e.g. -1
  // with 40 rows is 39.
  if (pos < 0)
    pos += recordCount();
  if (isEditing() && pos == m_pos)
    return true; // not a move: the record stays in editing
  if (!leaveEditing() || !ensure(pos))
    return false;
  m_pos = pos;
  m_bof = pos == 0;
  m_eof = false;
  scrolledTo();
  return true;
}

bool Dataset::locate(const QStringList &fields, const QVariantList &values, bool caseInsensitive) {
  if (!isActive())
    return false;
  QList<int> cols;
  for (const QString &f : fields) {
    const Field *fld = findField(f);
    if (!fld)
      return false;
    cols << fld->index();
  }
  // Scans from row 0, reading as it goes, and compares each field as text; the first full match
  // gets the cursor. When nothing matches, every row is read.
  for (qint64 p = 0; ensure(p); ++p) {
    bool match = true;
    for (qsizetype k = 0; k < cols.size() && match; ++k) {
      const QString a = RowCodec::value(*m_rows.row(p), cols[k]).toString();
      const QString b = values.value(k).toString();
      match = a.compare(b, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    }
    if (match)
      return moveTo(p);
  }
  return false;
}

// R with the rowid names the row wherever it moves; P with the position is used when there is no
// rowid. E.g. 'R1234' or 'P17'.
QByteArray Dataset::bookmark() const {
  const_cast<Dataset *>(this)->anchor();
  if (m_pos < 0 || !m_rows.has(m_pos))
    return {};
  QByteArray b;
  const qint64 id = m_hasRowid ? RowCodec::rowid(*m_rows.row(m_pos)) : m_pos;
  b.append(m_hasRowid ? 'R' : 'P');
  b.append(QByteArray::number(id));
  return b;
}

bool Dataset::gotoBookmark(const QByteArray &b) {
  anchor();
  if (b.size() < 2 || !isActive())
    return false;
  const qint64 id = b.mid(1).toLongLong();
  if (b[0] == 'P')
    return moveTo(id);
  if (m_pos >= 0 && m_rows.has(m_pos) && RowCodec::rowid(*m_rows.row(m_pos)) == id)
    return true;
  // search the cached rows only: a bookmark names a row the user has seen
  const qint64 end = m_count >= 0 ? m_count : m_rows.runEnd(0);
  // Positions that are not cached are passed over.
  for (qint64 p = 0; p < end; ++p)
    if (const QByteArray *r = m_rows.row(p))
      if (RowCodec::rowid(*r) == id)
        return moveTo(p);
  return false;
}

Field *Dataset::findField(const QString &name) const {
  for (const auto &f : m_fields)
    if (f->name().compare(name, Qt::CaseInsensitive) == 0)
      return f.get();
  return nullptr;
}

Field *Dataset::fieldByName(const QString &name) const {
  if (Field *f = findField(name))
    return f;
  throw zr::sql::EngineError(zr::sql::records::other(0, u"Field '" % name % u"' not found"));
}

QStringList Dataset::fieldNames() const {
  QStringList out;
  for (const auto &f : m_fields)
    out << f->name();
  return out;
}

// The buffer while editing, else the cached current row; empty when there is no current row.
QVariantList Dataset::currentValues() const {
  if (isEditing())
    return m_buffer;
  if (m_pos < 0 || !m_rows.has(m_pos))
    return {};
  return RowCodec::values(*m_rows.row(m_pos), int(m_fields.size()));
}

namespace {
// 12 and 12.0 and "12" are one value, NULL and "" are one value.
QString comparable(const QVariant &v) {
  return zr::sql::valueText(v);
}
} // namespace

// Merges values stored elsewhere into the current row and returns the columns changed both here
// and there to different values. Invalid entries in stored are left alone. In Edit, a column the
// user did not change takes the stored value, and the stored value becomes the new edit start.
// E.g. start 'a', buffer 'b', stored 'c' reports the column; stored 'b' does not.
QList<int> Dataset::takeStoredRow(const QVariantList &stored) {
  QList<int> both;
  // An insert has no stored row to merge with.
  if (!isActive() || m_pos < 0 || (m_state == State::Insert))
    return both;
  const qint64 rowid = m_hasRowid && m_rows.has(m_pos) ? RowCodec::rowid(*m_rows.row(m_pos)) : 0;
  QVariantList row = m_rows.has(m_pos) ? RowCodec::values(*m_rows.row(m_pos), int(m_fields.size()))
                                       : QVariantList(int(m_fields.size()));
  for (int i = 0; i < int(m_fields.size()) && i < stored.size(); ++i) {
    if (!stored[i].isValid())
      continue;
    if (m_state == State::Edit) {
      const bool mine = comparable(m_buffer[i]) != comparable(m_editStart[i]);
      const bool theirs = comparable(stored[i]) != comparable(m_editStart[i]);
      if (mine && theirs && comparable(m_buffer[i]) != comparable(stored[i]))
        both << i;
      if (!mine)
        m_buffer[i] = stored[i];
      m_editStart[i] = stored[i];
    }
    row[i] = stored[i];
  }
  if (m_rows.has(m_pos))
    m_rows.replace(m_pos, RowCodec::encode(row, rowid));
  ++m_generation;
  emit dataChanged(-1);
  return both;
}

void Dataset::setState(State s) {
  if (m_state == s)
    return;
  m_state = s;
  emit stateChanged();
}

void Dataset::doBeforeInsert() {
  if (beforeInsert)
    beforeInsert(*this);
}
void Dataset::doBeforeEdit() {
  if (beforeEdit)
    beforeEdit(*this);
}
void Dataset::doBeforePost() {
  if (beforePost)
    beforePost(*this);
}
void Dataset::doBeforeDelete() {
  if (beforeDelete)
    beforeDelete(*this);
}
void Dataset::doAfterOpen() {
  if (afterOpen)
    afterOpen(*this);
}
void Dataset::doAfterScroll() {
  if (afterScroll)
    afterScroll(*this);
}
void Dataset::doUpdateError(const std::exception &e) {
  if (onUpdateError)
    onUpdateError(*this, e);
}

void Dataset::append() {
  if (!isActive())
    return;
  anchor();
  if (!leaveEditing())
    return;
  doBeforeInsert();
  // The new record starts with every field invalid. It goes at the known count once every row is
  // read, else after the cursor: e.g. at 30 with 30 rows all read, or at 0 on an empty list.
  m_buffer = QVariantList(int(m_fields.size()));
  m_editStart = m_buffer;
  // A new record goes at the end once the end is known, else after the current row.
  m_insertPos = m_forwardDone && m_count >= 0 ? m_count : m_pos + 1;
  m_state = State::Insert;
  emit stateChanged();
  emit dataChanged(-1);
}

void Dataset::edit() {
  anchor();
  if (!isActive() || isEditing())
    return;
  if (m_pos < 0)
    throw zr::sql::EngineError(
        zr::sql::records::other(0, u"Cannot perform this operation on an empty dataset"_qs));
  doBeforeEdit();
  m_buffer = currentValues();
  m_editStart = m_buffer;
  m_state = State::Edit;
  emit stateChanged();
}

void Dataset::post() {
  if (!isEditing())
    return;
  doBeforePost();
  normaliseBuffer();
  if (m_state == State::Insert) {
    const qint64 pos = m_insertPos < 0 ? 0 : m_insertPos;
    emit rowAboutToBeInserted(pos);
    // The new row has rowid 0 until applyUpdates gives it the database's rowid.
    m_rows.insertAt(pos, RowCodec::encode(m_buffer, 0));
    if (m_count >= 0)
      ++m_count;
    // Earlier changes at or after pos move down by one.
    shiftPending(pos, +1);
    m_pending.push_back({Pending::Insert, {}, m_buffer, pos, 0, {}});
    ++m_generation;
    m_pos = pos;
    emit rowInserted(pos);
  } else {
    const qint64 rowid = m_hasRowid && m_rows.has(m_pos) ? RowCodec::rowid(*m_rows.row(m_pos)) : 0;
    m_rows.replace(m_pos, RowCodec::encode(m_buffer, rowid));
    // Both the edit start and the new values are kept, so applyUpdates can bind :OLD_ names and
    // revertLastChange can restore the row.
    m_pending.push_back({Pending::Modify, m_editStart, m_buffer, m_pos, rowid, {}});
  }
  m_bof = m_eof = false;
  m_buffer.clear();
  m_state = State::Browse;
  emit stateChanged();
  emit dataChanged(-1);
}

// Only the buffer is dropped; setValue never touched the cached row, so the row shows its old
// values again.
void Dataset::cancel() {
  if (!isEditing())
    return;
  m_buffer.clear();
  m_state = State::Browse;
  emit stateChanged();
  emit dataChanged(-1);
  scrolledTo();
}

void Dataset::remove(const QStringList &runFirst) {
  anchor();
  if (!isActive() || isEditing() || m_pos < 0)
    return;
  doBeforeDelete();
  const QVariantList old = currentValues();
  const qint64 rowid = m_rows.has(m_pos) ? RowCodec::rowid(*m_rows.row(m_pos)) : 0;
  if (m_hasRowid)
    m_knownRowids.insert(rowid); // stays known: never read again
  emit rowAboutToBeRemoved(m_pos);
  m_rows.removeAt(m_pos);
  if (m_count >= 0)
    --m_count;
  // Earlier changes after the removed row move up by one, and a change on the removed row itself
  // loses its position.
  shiftPending(m_pos, -1);
  // The runFirst statements run just before this delete's own statement when updates are applied.
  m_pending.push_back({Pending::Delete, old, {}, m_pos, rowid, runFirst});
  ++m_generation;
  const qint64 removed = m_pos;
  emit rowRemoved(removed);
  // The cursor stays on the row that moved into the removed place, else goes to the row before,
  // else to -1 on an empty list.
  if (!ensure(m_pos))
    m_pos = m_pos > 0 && ensure(m_pos - 1) ? m_pos - 1 : -1;
  m_bof = m_pos <= 0;
  m_eof = m_pos < 0;
  scrolledTo();
}

void Dataset::normaliseBuffer() {
  if (!isEditing())
    return;
  for (const auto &f : m_fields) {
    QVariant &v = m_buffer[f->index()];
    // Only text fields holding strings are normalised for their column; other values are posted as
    // set.
    if (f->kind() == ColumnKind::Text && v.typeId() == QMetaType::QString)
      v = zr::sql::normaliseForColumn(f->m_def, v);
  }
}

// Keeps the cache positions of earlier changes true when a row comes or goes at pos.
void Dataset::shiftPending(qint64 pos, qint64 delta) {
  for (Pending &p : m_pending) {
    // Changes that have no position, and deletes, are left as they are.
    if (p.pos < 0 || p.kind == Pending::Delete)
      continue;
    // E.g. a row removed at 5: a change at 5 loses its position and changes at 6 on move to 5 on.
    // An insert at 5 moves changes at 5 on to 6 on.
    if (delta < 0 && p.pos == pos)
      p.pos = -1; // the changed row itself is gone
    else if (p.pos >= pos + (delta < 0 ? 1 : 0))
      p.pos += delta;
  }
}

// Binds :NAME from the new values and :OLD_NAME from the old ones.
void Dataset::applyOne(const UpdateObject &u, Pending &p) {
  for (const QString &first : p.runFirst)
    m_db->exec(first);
  const QString &sql = p.kind == Pending::Insert   ? u.insertSql
                       : p.kind == Pending::Modify ? u.modifySql
                                                   : u.deleteSql;
  if (sql.trimmed().isEmpty())
    throw zr::sql::EngineError(zr::sql::records::other(0, u"No update statement for this change"_qs));
  zr::sql::Query q(*m_db, sql);
  for (const QString &name : q.parameterNames()) {
    // E.g. :NAME binds the new NAME value and :OLD_NAME the value before the change; a delete
    // binds old values for both. A name that is not a field takes the dataset parameter of that
    // name.
    const bool old = name.startsWith(u"OLD_", Qt::CaseInsensitive);
    const QString col = old ? name.mid(4) : name;
    const Field *f = findField(col);
    const QVariantList &vals = old || p.kind == Pending::Delete ? p.oldValues : p.newValues;
    q.bind(name, f ? vals.value(f->index()) : m_params.value(name.toUpper()));
  }
  const int changed = q.exec();
  // a row changed or deleted elsewhere meanwhile is not silently left as it is
  if (p.kind != Pending::Insert && changed == 0)
    throw zr::sql::EngineError(zr::sql::records::rowChanged(u"Record changed by another user"_qs), sql);
  if (p.kind == Pending::Insert)
    p.rowid = m_db->lastInsertRowid();
}

void Dataset::applyUpdates() {
  if (m_pending.empty())
    return;
  const UpdateObject u = effectiveUpdateObject();
  ++m_generation; // what other connections count from now on includes these changes
  try {
    zr::sql::Transaction tx(*m_db);
    // Pending changes are applied in order inside one transaction, and commit is reached only when
    // all have succeeded.
    for (Pending &p : m_pending)
      applyOne(u, p);
    tx.commit();
  } catch (const std::exception &e) {
    // On failure, inserts lose any rowid given during the attempt, the changes stay pending for
    // another try, and the error is rethrown after onUpdateError.
    for (Pending &p : m_pending)
      if (p.kind == Pending::Insert)
        p.rowid = 0;
    doUpdateError(e);
    throw;
  }
  // inserted rows take the identity the database gave them, so reading on never shows them twice
  for (const Pending &p : m_pending)
    if (p.kind == Pending::Insert && m_hasRowid && p.pos >= 0 && p.rowid && m_rows.has(p.pos)) {
      m_rows.replace(p.pos,
                     RowCodec::encode(RowCodec::values(*m_rows.row(p.pos), int(m_fields.size())), p.rowid));
      m_knownRowids.insert(p.rowid);
    }
  m_pending.clear();
}

// Undoes the newest pending change in the cache and returns to the state before it: an insert goes
// back to Insert with its values, a modify to Edit with its old and new values, and a delete puts
// the row back in Browse.
void Dataset::revertLastChange() {
  if (m_pending.empty())
    return;
  const Pending p = m_pending.back();
  m_pending.pop_back();
  ++m_generation;
  m_buffer.clear();
  switch (p.kind) {
  case Pending::Insert:
    if (p.pos >= 0 && m_rows.has(p.pos)) {
      emit rowAboutToBeRemoved(p.pos);
      m_rows.removeAt(p.pos);
      if (m_count >= 0)
        --m_count;
      emit rowRemoved(p.pos);
    }
    m_insertPos = qMax<qint64>(p.pos, 0);
    // The cursor goes to the row before the removed insert, else to the row now in its place, else
    // to -1.
    m_pos = p.pos > 0 && m_rows.has(p.pos - 1) ? p.pos - 1 : m_rows.has(p.pos) ? p.pos : -1;
    m_buffer = p.newValues;
    m_editStart = QVariantList(int(m_fields.size()));
    m_state = State::Insert;
    break;
  case Pending::Modify:
    if (p.pos >= 0 && m_rows.has(p.pos)) {
      m_rows.replace(p.pos, RowCodec::encode(p.oldValues, p.rowid));
      m_pos = p.pos;
    }
    m_buffer = p.newValues;
    m_editStart = p.oldValues;
    m_state = State::Edit;
    break;
  case Pending::Delete:
    emit rowAboutToBeInserted(p.pos);
    m_rows.insertAt(p.pos, RowCodec::encode(p.oldValues, p.rowid));
    if (m_count >= 0)
      ++m_count;
    m_pos = p.pos;
    emit rowInserted(p.pos);
    m_state = State::Browse;
    break;
  }
  m_bof = m_eof = m_pos < 0;
  emit stateChanged();
  emit dataChanged(-1);
}

// Pending changes are dropped and the rows are read again from the database.
void Dataset::cancelUpdates() {
  m_pending.clear();
  if (isActive()) {
    close();
    open();
  }
}

// Gives the current cached row a rowid, marked as known so reading on does not bring it a second
// time.
void Dataset::setCurrentRowid(qint64 rowid) {
  anchor();
  if (!m_hasRowid || m_pos < 0 || !m_rows.has(m_pos))
    return;
  const QVariantList v = RowCodec::values(*m_rows.row(m_pos), int(m_fields.size()));
  m_rows.replace(m_pos, RowCodec::encode(v, rowid));
  m_knownRowids.insert(rowid);
}

void Dataset::enableControls() {
  // Each disable needs a matching enable; only the last enable brings the views back, with a full
  // reset.
  if (m_controlsDisabled > 0 && --m_controlsDisabled == 0) {
    emit layoutReset();
    emit dataChanged(-1);
  }
}

} // namespace zr::data
