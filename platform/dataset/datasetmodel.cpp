#include "platform/dataset/datasetmodel.h"

#include "platform/sql/values.h"

#include <QtCore/QScopedValueRollback>

namespace zr::data {

DatasetModel::DatasetModel(Dataset *ds, QObject *parent) : QAbstractTableModel(parent), m_ds(ds) {
  connect(ds, &Dataset::layoutReset, this, &DatasetModel::reset);
  connect(ds, &Dataset::scrolled, this, &DatasetModel::grow);
  // Rows the model announces are those it already shows; others arrive through grow().
  connect(ds, &Dataset::rowAboutToBeInserted, this, [this](qint64 pos) {
    settle();
    m_changing = pos >= m_base && pos <= m_base + m_rows;
    if (m_changing)
      beginInsertRows({}, int(pos - m_base), int(pos - m_base));
  });
  connect(ds, &Dataset::rowInserted, this, [this](qint64) {
    if (!m_changing)
      return grow();
    ++m_rows;
    endInsertRows();
    m_changing = false;
  });
  connect(ds, &Dataset::rowAboutToBeRemoved, this, [this](qint64 pos) {
    settle();
    m_changing = rowOf(pos) >= 0;
    if (m_changing)
      beginRemoveRows({}, int(pos - m_base), int(pos - m_base));
  });
  connect(ds, &Dataset::rowRemoved, this, [this](qint64) {
    if (!m_changing)
      return;
    --m_rows;
    endRemoveRows();
    m_changing = false;
  });
  connect(ds, &Dataset::dataChanged, this, [this](int) {
    if (!m_ds || !m_ds->positionKnown() || m_columns == 0)
      return;
    settle();
    const int row = rowOf(m_ds->recNo());
    if (row >= 0)
      emit QAbstractTableModel::dataChanged(index(row, 0), index(row, m_columns - 1));
  });
  reset();
}

void DatasetModel::reset() {
  const QScopedValueRollback guard(m_fetching, true); // views ask for more while it is announced
  beginResetModel();
  const bool active = m_ds && m_ds->isActive();
  m_columns = active ? m_ds->fieldCount() : 0;
  if (active && !m_ds->positionKnown()) {
    // the rows read from the end, counted from it
    m_rows = int(m_ds->fetchedFromEnd());
    m_base = -m_rows;
  } else {
    m_base = 0;
    m_rows = active ? int(m_ds->fetchedCount()) : 0;
  }
  endResetModel();
}

void DatasetModel::insertAbove(int n) {
  beginInsertRows({}, 0, n - 1);
  m_base -= n;
  m_rows += n;
  endInsertRows();
}

// The cursor is on a row read from the end before the count: the window at the end shows the
// rows read from there, and takes on those read further up as the cursor goes there.
void DatasetModel::showEnd() {
  if (m_base >= 0)
    return reset();
  const qint64 known = m_ds->fetchedFromEnd();
  if (m_ds->position() < m_base && known > m_rows)
    insertAbove(int(known - m_rows));
}

// A window at the end takes its positions once the dataset knows them: its rows stay as they are
// (the view does not move) and only their numbers appear. Back at the first rows without a count,
// the end is left.
void DatasetModel::settle() {
  if (m_base >= 0 || !m_ds || !m_ds->isActive() || !m_ds->positionKnown())
    return;
  if (m_ds->countKnown() && m_ds->recordCount() >= m_rows) {
    m_base += m_ds->recordCount();
    if (m_rows > 0)
      emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    return;
  }
  reset();
}

// Rows around the cursor, after a jump far from the rows shown: the view holds a few thousand
// rows, not every row before the cursor.
void DatasetModel::openWindow(qint64 pos) {
  beginResetModel();
  m_base = pos < kSpan ? 0 : pos - kSpan / 2;
  qint64 end = pos + 1;
  if (m_ds->countKnown())
    end = qMin(m_ds->recordCount(), pos + kSpan / 2);
  if (m_base == 0)
    end = qMax(end, m_ds->fetchedCount());
  m_rows = int(qMax<qint64>(0, end - m_base));
  endResetModel();
}

// The dataset may have learnt of more rows (read on, or jumped).
void DatasetModel::grow() {
  if (!m_ds || !m_ds->isActive() || m_ds->controlsDisabled())
    return;
  if (!m_ds->positionKnown())
    return showEnd();
  settle();
  const qint64 pos = m_ds->recNo();
  const qint64 end = m_base + m_rows;
  if (pos >= 0 && (pos < m_base || pos >= end + kSpan)) {
    openWindow(pos);
    return;
  }
  qint64 known = m_base == 0 ? qMax(end, m_ds->fetchedCount()) : end;
  if (pos >= known)
    known = pos + 1;
  if (known > end) {
    beginInsertRows({}, m_rows, int(known - m_base - 1));
    m_rows = int(known - m_base);
    endInsertRows();
  }
}

int DatasetModel::extendBack(int n) {
  if (!m_ds || !m_ds->isActive() || n <= 0)
    return 0;
  if (m_base < 0 && !m_ds->positionKnown()) {
    const qint64 wanted = m_rows + qint64(n);
    if (m_ds->fetchedFromEnd() < wanted)
      m_ds->fetchMoreFromEnd(int(wanted - m_ds->fetchedFromEnd()));
    const int k = int(qMin<qint64>(n, m_ds->fetchedFromEnd() - m_rows));
    if (k > 0) {
      insertAbove(k);
      return k;
    }
    // The end met the rows read from the start: the list has been read whole, and counting it
    // places the rows.
    m_ds->recNo();
  }
  settle();
  const int k = int(qMin<qint64>(n, m_base));
  if (k <= 0)
    return 0;
  insertAbove(k);
  return k;
}

qint64 DatasetModel::total() const {
  if (!m_ds || !m_ds->isActive())
    return 0;
  if (m_base >= 0 && m_ds->countKnown())
    return qMax(m_ds->recordCount(), m_base + m_rows);
  return qMax<qint64>(0, m_base) + m_rows;
}

void DatasetModel::cover(qint64 top, int n) {
  if (!m_ds || !m_ds->isActive() || m_base < 0 || n <= 0)
    return;
  const qint64 all = total();
  top = qBound(qint64(0), top, qMax(qint64(0), all - 1));
  const qint64 end = qMin(all, top + n);
  const qint64 shownEnd = m_base + m_rows;
  if (top >= m_base && end <= shownEnd)
    return;
  if (top >= m_base && top < shownEnd + kSpan) {
    beginInsertRows({}, m_rows, int(end - m_base - 1));
    m_rows = int(end - m_base);
    endInsertRows();
  } else if (top < m_base && end > m_base - kSpan && end <= shownEnd) {
    insertAbove(int(m_base - top));
  } else {
    openWindow(top);
  }
}

int DatasetModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : m_rows;
}
int DatasetModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : m_columns;
}

QString DatasetModel::display(const QVariant &v) {
  if (!v.isValid() || v.isNull())
    return {};
  if (v.typeId() == QMetaType::Double)
    return zr::sql::shortestNumber(v.toDouble());
  if (v.typeId() == QMetaType::QByteArray)
    return QStringLiteral("(BLOB)");
  return v.toString();
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || !m_ds || index.row() >= m_rows || index.column() >= m_columns)
    return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return display(m_ds->valueAt(m_base + index.row(), index.column()));
  if (role == Qt::TextAlignmentRole && m_ds->field(index.column())->dataKind() == u"N")
    return int(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole || !m_ds)
    return {};
  if (o == Qt::Horizontal)
    return section >= 0 && section < m_columns ? QVariant(m_ds->field(section)->displayLabel) : QVariant();
  // a row counted from the end has no number until the count comes
  return m_base < 0 ? QVariant() : QVariant(m_base + section + 1);
}

bool DatasetModel::canFetchMore(const QModelIndex &parent) const {
  if (parent.isValid() || !m_ds || m_fetching || !m_ds->isActive() || m_base < 0)
    return false;
  if (m_base > 0) // a window reaches on to the counted end
    return m_ds->countKnown() && m_base + m_rows < m_ds->recordCount();
  return m_ds->canFetchMore() && m_rows >= m_ds->fetchedCount();
}

void DatasetModel::fetchMore(const QModelIndex &parent) {
  // views ask again while the rows are being announced
  if (parent.isValid() || !m_ds || m_fetching)
    return;
  settle();
  if (m_base < 0) // the window at the end reaches the last row
    return;
  const QScopedValueRollback guard(m_fetching, true);
  qint64 known = 0;
  if (m_base > 0) {
    known = qMin(m_ds->recordCount(), m_base + m_rows + 256);
  } else {
    m_ds->fetchMore(256);
    known = m_ds->fetchedCount();
  }
  if (known > m_base + m_rows) {
    beginInsertRows({}, m_rows, int(known - m_base - 1));
    m_rows = int(known - m_base);
    endInsertRows();
  }
}

} // namespace zr::data
