#pragma once
// An item model over a dataset for grids: rows appear as the view scrolls to them, and only the
// rows a view asks for are read. A jump far from the rows shown (the last row of ten million)
// shows a window of rows around the cursor, so the view never takes on every row; the window
// grows on either side as the view scrolls to its edges. A jump to an end not counted yet shows
// the rows read from the end at once, counted from it, until the count gives them their
// positions: the rows stay where they are and only their numbers appear.
#include "platform/dataset/dataset.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QPointer>

namespace zr::data {

class DatasetModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit DatasetModel(Dataset *ds, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex &parent) const override;
  void fetchMore(const QModelIndex &parent) override;

  Dataset *dataset() const { return m_ds; }
  // Text of a value as a grid shows it.
  static QString display(const QVariant &v);
  // Takes on the rows the dataset has learnt of (read on, read from the end, or placed by a count
  // after a jump to the end). No count is forced here.
  void grow();

  // The dataset position of the first row shown: 0 unless a jump opened a window, below zero
  // (counted from the end, as Dataset::moveTo takes it) while the window at the end waits for
  // the count.
  qint64 base() const { return m_base; }
  qint64 positionOf(int row) const { return m_base + row; }
  // The row showing a dataset position, or -1 when it is outside the rows shown.
  int rowOf(qint64 pos) const { return pos >= m_base && pos < m_base + m_rows ? int(pos - m_base) : -1; }
  // Shows up to n more rows above the window; returns how many came.
  int extendBack(int n);
  // The rows of the whole list as far as they are known without reading on: the count once it
  // has come, else the rows shown and those before them.
  qint64 total() const;
  // Makes the rows from top on (n of them, or to the end) part of the rows shown: the rows shown
  // grow when they lie near, else a window opens at them. Does nothing while the end waits for
  // its count.
  void cover(qint64 top, int n);

  // Rows a jump may lie beyond those shown and still extend them; further opens a window.
  static constexpr qint64 kSpan = 2048;

private:
  void reset();
  void openWindow(qint64 pos);
  void showEnd();
  void settle();
  void insertAbove(int n);
  QPointer<Dataset> m_ds;
  qint64 m_base = 0;
  int m_rows = 0;
  int m_columns = 0;
  bool m_fetching = false;
  bool m_changing = false;
};

} // namespace zr::data
