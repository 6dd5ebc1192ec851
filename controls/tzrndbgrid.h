#pragma once
// TZRNDBGrid: the data grid. Captions, widths, hidden columns and totals come from the window's
// ColumnList; each user's widths and column order are remembered in a layout table.
#include "controls/columns.h"
#include "platform/dataset/dataset.h"

#include <QtCore/QPointer>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableView>
#include <functional>
#include <memory>

namespace zr::data {
class Dataset;
class DatasetModel;
class Field;
} // namespace zr::data
namespace zr::sql {
class Database;
}

namespace zr::controls {

// What a window may change before a cell is drawn.
struct CellAttr {
  QFont font;
  QColor background;
  QColor foreground;
};

class GridFooter;

class TZRNDBGrid : public QTableView {
  Q_OBJECT
public:
  explicit TZRNDBGrid(QWidget *parent = nullptr);
  ~TZRNDBGrid() override;

  void setDataSource(zr::data::Dataset *ds);
  zr::data::Dataset *dataset() const { return m_ds; }
  zr::data::DatasetModel *datasetModel() const { return m_model; }

  QColor ColorOnFocus = QColor(0xC7, 0xF5, 0xF8);
  bool FocusColorChange = false;
  bool SetColWidthChange = true;
  // row is the dataset position of the cell (below zero counted from the end before the count, as
  // Dataset::valueAt takes it)
  std::function<void(TZRNDBGrid *, zr::data::Field *, CellAttr &, qint64 row, QStyle::State)> OnApplyCellAttr;

  QString LayoutTable;
  QString LayoutDatabase; // a named database; empty: the dataset's own
  QString LayoutUserId;
  QString LayoutFormName;
  bool LayoutWithOrder = false;
  bool RestoreRequested = false;
  bool JustApplied = false;

  // The query's column list when the grid shows a query (the query owns it), else the grid's.
  void SetColumnList(const zr::controls::TFieldsDataArray &columns);
  const zr::controls::TFieldsDataArray &ColumnList() const;

  void ApplyLayout();
  void LoadLayout();
  void SaveLayout();
  void SaveAndForgetLayout();
  void RestoreDefaultLayout();
  void ForgetLayoutOfAllUsers();
  void DeleteSavedColumn(const QString &field);
  // Brings the totals row up to date: after a save or cancel through the window's query, by the
  // change of the record edited; otherwise by totalling every row again.
  void RefreshFooter();

  // The totals row as shown: text per dataset column (empty where there is none).
  QString footerText(int column) const;
  Qt::Alignment footerAlignment(int column) const;
  int columnOf(const QString &field) const;
  // Characters of a pixel width and back, as layouts store them.
  static int charsOf(int pixels);
  static int pixelsOf(int chars);
  int dateWidth() const;
  // How many aggregate statements and row walks the totals took (for the benchmark).
  int footerStatements = 0;
  int footerWalks = 0;
  int footerAdjustments = 0; // saves that moved the totals by their change
  // Whether the totals of the current result are known (they follow the first screen).
  bool totalsKnown() const { return m_totalsKnown; }
  // Whether the totals (or a count the list waits for) are being computed in the background.
  bool totalsRunning() const;
  // Rows that fill the grid's height: what the dataset reads when it opens.
  int screenRows() const;

  CellAttr cellAttributes(const QModelIndex &index, QStyle::State state) const;
  // A click on a column's heading sorts the list by that column, a second click on the same
  // heading the other way round, through the statement the sort chooser gives (" ORDER BY " +
  // field). A window that keeps its list's order takes the clause here and reloads its list
  // itself; without a handler the grid re-sorts its own dataset.
  std::function<void(const QString &orderClause)> OnSortByColumn;
  static QString SortClause(const QString &field, bool descending);
  // The column the list was last sorted by from its heading (empty after another order).
  QString sortField() const { return m_sortField; }
  bool sortDescending() const { return m_sortDescending; }

  // The scroll bar beside the rows: it spans the whole list (once counted), not only the rows
  // the view holds, and its value is the position of the top row shown.
  QScrollBar *listScrollBar() const { return m_bar; }

protected:
  void focusInEvent(QFocusEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void updateGeometries() override;
  bool viewportEvent(QEvent *e) override;
  void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
  struct SavedColumn {
    QString field;
    int width = 0;
    int order = 0;
  };
  struct Footer {
    enum Kind { None, Sum, Count, Text } kind = None;
    QString sumField;
    QString text;
    bool right = false;
  };
  bool memory() const { return !LayoutTable.isEmpty() && !LayoutFormName.isEmpty(); }
  zr::sql::Database *layoutDb() const;
  QString ownerCondition() const; // USE_ID, FORM_NAME and DBGRID_NAME
  QList<SavedColumn> readSaved(bool byOrder) const;
  void adjustColumnsToSaved();
  void onResized(int logical, int oldSize, int newSize);
  void onMoved();
  void datasetReset();
  const zr::controls::TFieldsData *entryFor(const QString &field) const;
  void applyEntryBasics();
  void placeFooter();
  void footerSources(QList<int> *sumCols, QList<int> *sumSrc, bool *wantCount) const;
  void scheduleTotals();
  void computeTotals(bool background = false);
  QString totalsStatement() const;
  struct TotalsJob;
  bool startTotalsJob(const QString &sql, int sums, bool forFooter);
  void stopTotalsJob();
  void totalsArrived(quint64 request, const QList<double> &sums, qint64 count, bool forFooter);
  void requestCount();
  void fitFirstFetch();
  void followDataset();
  void showRow(int row);
  int shownColumn() const;
  void showTotals();
  void noteEditStart();
  int fullRows() const;
  void syncBar();
  void barMoved(int top);
  void countForBar();
  void headingClicked(int logical);
  void showSortIndicator();

  QPointer<zr::data::Dataset> m_ds;
  zr::data::DatasetModel *m_model = nullptr;
  GridFooter *m_footerBar;
  zr::controls::TFieldsDataArray m_columns;
  QList<SavedColumn> m_loaded, m_changed;
  bool m_cacheLoaded = false;
  bool m_applying = false;
  QList<Footer> m_footers; // by dataset column
  QStringList m_footerTexts;
  // The totals: sums by summed footer column (m_sumCols, from dataset columns m_sumSrc), count.
  QList<int> m_sumCols, m_sumSrc;
  QList<double> m_sums;
  qint64 m_count = 0;
  bool m_totalsKnown = false;
  bool m_totalsWanted = false;
  std::unique_ptr<TotalsJob> m_job;
  quint64 m_jobRequest = 0;
  quint64 m_jobGeneration = 0; // the dataset's generation the job counts
  bool m_wasEditing = false;
  struct Pending {
    bool active = false;
    bool insert = false;
    QList<double> before;
  } m_pending;
  QColor m_savedColor;
  bool m_syncing = false;
  QScrollBar *m_bar;
  qint64 m_refreshTop = -1; // the top row's position while the dataset reads its rows again
  bool m_barSyncing = false;
  bool m_modelResetting = false;
  QString m_sortField, m_sortClause;
  bool m_sortDescending = false;
  friend class GridFooter;
};

} // namespace zr::controls
