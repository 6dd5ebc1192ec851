#include "controls/tzrndbgrid.h"

#include "controls/gridquery.h"
#include "db/sqltext.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/datasetmodel.h"
#include "platform/os/numbertext.h"
#include "platform/sql/database.h"
#include "platform/sql/values.h"
#include "platform/ui/common.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

namespace zr::controls {

// ---- the totals row under the columns

class GridFooter : public QWidget {
public:
  explicit GridFooter(TZRNDBGrid *grid) : QWidget(grid), m_grid(grid) {
    setObjectName(QStringLiteral("Footer"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(Qt::yellow));
    setPalette(p);
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QHeaderView *h = m_grid->horizontalHeader();
    const int off = m_grid->viewport()->x() - x();
    for (int c = 0; c < m_grid->m_footerTexts.size(); ++c) {
      if (h->isSectionHidden(c) || h->sectionSize(c) <= 0)
        continue;
      const QRect r(off + h->sectionViewportPosition(c) + 2, 0, h->sectionSize(c) - 4, height());
      p.drawText(r, int(m_grid->footerAlignment(c) | Qt::AlignVCenter), m_grid->m_footerTexts.at(c));
      p.setPen(palette().color(QPalette::Mid));
      p.drawLine(r.right() + 2, 0, r.right() + 2, height());
      p.setPen(palette().color(QPalette::WindowText));
    }
  }

private:
  TZRNDBGrid *m_grid;
};

namespace {

class CellDelegate : public QStyledItemDelegate {
public:
  explicit CellDelegate(TZRNDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
  void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    if (!m_grid->OnApplyCellAttr)
      return;
    const CellAttr a = m_grid->cellAttributes(index, o->state);
    o->font = a.font;
    if (a.background.isValid())
      o->backgroundBrush = a.background;
    if (a.foreground.isValid()) {
      o->palette.setColor(QPalette::Text, a.foreground);
      o->palette.setColor(QPalette::HighlightedText, a.foreground);
    }
  }

private:
  TZRNDBGrid *m_grid;
};

bool sameField(const QString &a, const QString &b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A width change the layout keeps: more than one character, or any change of a narrow column.
bool beyondTolerance(int savedPx, int newPx) {
  const int d = TZRNDBGrid::charsOf(savedPx) - TZRNDBGrid::charsOf(newPx);
  return !(d >= -1 && d <= 1 && TZRNDBGrid::charsOf(newPx) > 10);
}

} // namespace

int TZRNDBGrid::charsOf(int pixels) {
  return int(std::lround(pixels * 0.16));
}
int TZRNDBGrid::pixelsOf(int chars) {
  return int(std::lround(chars / 0.16));
}

// A date column's ten characters are digits, wider than the average character the layouts'
// widths count: the column is never narrower than a whole date in the grid's font.
int TZRNDBGrid::dateWidth() const {
  return fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 12;
}

TZRNDBGrid::TZRNDBGrid(QWidget *parent)
    : QTableView(parent), m_footerBar(new GridFooter(this)), m_bar(new QScrollBar(Qt::Vertical, this)) {
  // The view holds a window of the rows (never ten million of them); the scroll bar the user
  // sees is the grid's own and spans the whole list, its value the position of the top row.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  m_bar->setObjectName(QStringLiteral("ListScrollBar"));
  m_bar->hide();
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncBar(); });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { syncBar(); });
  connect(m_bar, &QScrollBar::valueChanged, this, &TZRNDBGrid::barMoved);
  setSelectionBehavior(QAbstractItemView::SelectRows); // whole-row selection
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new CellDelegate(this));
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setSectionsMovable(true);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TZRNDBGrid::onResized);
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { onMoved(); });
  horizontalHeader()->setSectionsClickable(true);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TZRNDBGrid::headingClicked);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footerBar, qOverload<>(&QWidget::update));
  // at the top of a window opened by a jump, the rows above it come into the view
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // not while the view lays out a new set of rows, nor while the list's bar moves the view
    if (!m_model || m_modelResetting || m_barSyncing || value != verticalScrollBar()->minimum() ||
        m_model->base() == 0)
      return;
    const int added = m_model->extendBack(256);
    executeDelayedItemsLayout(); // the scroll bar's range takes on the rows added
    scrollTo(m_model->index(added, shownColumn()), QAbstractItemView::PositionAtTop);
  });
  setProperty("Tag", 0);
}

// The totals of a large result are computed on a connection of their own in a thread, so the
// clerk works on while they run; a job no longer wanted is interrupted and waited for.
struct TZRNDBGrid::TotalsJob {
  std::thread thread;
  std::mutex mutex;
  zr::sql::Database *db = nullptr; // while its statement may run
  std::atomic<bool> cancelled{false};
  std::atomic<bool> finished{false};
  bool delivered = false; // its result has reached the grid (read on the grid's thread only)
  void stop() {
    cancelled = true;
    {
      const std::lock_guard lock(mutex);
      if (db)
        db->interrupt();
    }
    if (thread.joinable())
      thread.join();
  }
};

TZRNDBGrid::~TZRNDBGrid() {
  stopTotalsJob();
}

void TZRNDBGrid::stopTotalsJob() {
  if (m_job) {
    m_job->stop();
    m_job.reset();
  }
}

bool TZRNDBGrid::totalsRunning() const {
  return m_job && !m_job->finished;
}

// A list opened in a grid on screen reads the rows that fill it, and the rest as it scrolls: a
// sparse result is not read further than shown. A grid not laid out yet knows no screen, so its
// dataset keeps reading a chunk.
void TZRNDBGrid::fitFirstFetch() {
  if (m_ds && isVisible())
    m_ds->setFirstFetch(screenRows());
}

int TZRNDBGrid::screenRows() const {
  const int row = qMax(1, verticalHeader()->defaultSectionSize());
  return qMax(1, (viewport()->height() + row - 1) / row);
}

// Runs the aggregate statement (sums first, the count last) over the dataset's result on a new
// connection to the same data directory. False where that cannot be done: the caller counts here.
bool TZRNDBGrid::startTotalsJob(const QString &sql, int sums, bool forFooter) {
  stopTotalsJob();
  zr::sql::Database *db = m_ds ? m_ds->database() : nullptr;
  // changes not committed yet are not seen by another connection
  if (!db || db->directory().isEmpty() || db->inTransaction() || m_ds->pendingUpdates() > 0)
    return false;
  m_job = std::make_unique<TotalsJob>();
  TotalsJob *job = m_job.get();
  const quint64 request = ++m_jobRequest;
  const QString directory = db->directory();
  const QVariantMap params = m_ds->params();
  job->thread = std::thread([this, job, request, directory, params, sql, sums, forFooter] {
    QList<double> values(sums, 0.0);
    qint64 count = -1;
    zr::sql::Database worker;
    try {
      worker.open(directory);
      {
        const std::lock_guard lock(job->mutex);
        job->db = &worker;
      }
      if (!job->cancelled) {
        zr::sql::Query q(worker, sql);
        for (const QString &p : q.parameterNames())
          q.bind(p, params.value(p.toUpper()));
        if (q.next()) {
          for (int i = 0; i < sums; ++i)
            values[i] = q.value(i).toDouble();
          count = q.value(sums).toLongLong();
        }
      }
    } catch (const std::exception &) {
      count = -1; // interrupted, or a statement the engine cannot wrap
    }
    {
      const std::lock_guard lock(job->mutex);
      job->db = nullptr;
    }
    job->finished = true;
    if (job->cancelled)
      return;
    // the grid waits for this thread before it goes, so it is there to receive the result
    QMetaObject::invokeMethod(
        this, [this, request, values, count, forFooter] { totalsArrived(request, values, count, forFooter); },
        Qt::QueuedConnection);
  });
  return true;
}

void TZRNDBGrid::totalsArrived(quint64 request, const QList<double> &sums, qint64 count, bool forFooter) {
  if (request != m_jobRequest || !m_ds || !m_ds->isActive())
    return;
  if (m_job)
    m_job->delivered = true;
  if (count < 0) {
    // the background could not total it: the rows are counted here after all
    if (forFooter)
      computeTotals(false);
    else
      followDataset();
    return;
  }
  if (forFooter) {
    m_sums = sums;
    m_count = count;
    m_totalsKnown = true;
    ++footerStatements;
    showTotals();
  }
  m_ds->noteCount(count, m_jobGeneration);
  followDataset();
  if (!m_totalsKnown && !totalsRunning()) // the totals waited for this count
    computeTotals(true);
}

// The cursor went to the end of a result not counted yet: the count that places it runs in the
// background (the totals' own when they are under way).
void TZRNDBGrid::requestCount() {
  // a job that has finished but whose result is still on its way brings the count too
  if (m_job && !m_job->delivered)
    return;
  m_jobGeneration = m_ds->generation();
  if (!startTotalsJob(m_ds->countSql(), 0, false))
    followDataset();
}

// After the dataset learnt its count: the model takes the rows up to the cursor (a window at the
// end keeps its rows and takes their numbers) and the grid shows the current row.
void TZRNDBGrid::followDataset() {
  if (!m_ds || !m_ds->isActive() || !m_model)
    return;
  const qint64 pos = m_ds->recNo(); // places the rows read from the end (by the count now known)
  m_model->grow();
  showRow(m_model->rowOf(pos));
  syncBar();
}

// ---- the scroll bar over the whole list

int TZRNDBGrid::fullRows() const {
  return qMax(1, viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize()));
}

// The grid's scroll bar follows the view: its value is the top row's position in the list, its
// range the whole list once counted (the rows the view holds until then).
void TZRNDBGrid::syncBar() {
  if (m_barSyncing)
    return;
  const QScrollBar *inner = verticalScrollBar();
  qint64 top = inner->value();
  qint64 max = inner->maximum();
  if (m_model && m_model->base() >= 0) {
    top += m_model->base();
    max = qMax(m_model->base() + max, m_model->total() - fullRows());
  }
  m_barSyncing = true;
  m_bar->setRange(0, int(qBound(qint64(0), max, qint64(std::numeric_limits<int>::max()))));
  m_bar->setPageStep(qMax(1, inner->pageStep()));
  m_bar->setSingleStep(1);
  m_bar->setValue(int(qMin<qint64>(top, m_bar->maximum())));
  m_barSyncing = false;
  if ((max > 0) != m_bar->isVisibleTo(this)) {
    m_bar->setVisible(max > 0);
    updateGeometries();
  }
}

// The user moved the scroll bar: the view shows the rows from that position, read where they
// are (a window of rows opens there when it lies far from the rows the view holds).
void TZRNDBGrid::barMoved(int top) {
  if (m_barSyncing || !m_model)
    return;
  QScrollBar *inner = verticalScrollBar();
  if (m_model->base() < 0) { // the end before its count: the view holds every row there is to show
    inner->setValue(top);
    return;
  }
  const qint64 oldBase = m_model->base();
  const int oldRows = m_model->rowCount();
  m_barSyncing = true; // the view lays the rows out; the bar stays where the user put it
  m_model->cover(top, fullRows() + 1);
  if (m_model->base() != oldBase || m_model->rowCount() != oldRows) {
    executeDelayedItemsLayout();
    // the cursor's row keeps its mark when it is among the rows now held, without scrolling to it
    const int row = m_ds ? m_model->rowOf(m_ds->position()) : -1;
    if (row >= 0 && !currentIndex().isValid()) {
      m_syncing = true;
      const bool autoScrolls = hasAutoScroll();
      setAutoScroll(false);
      selectionModel()->setCurrentIndex(m_model->index(row, shownColumn()),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      setAutoScroll(autoScrolls);
      m_syncing = false;
    }
  }
  inner->setValue(int(top - m_model->base()));
  m_barSyncing = false;
  syncBar();
}

// The view's current cell goes to the cursor's row, scrolled into view. The rows are laid out
// first (after a new window the scroll bar would still have the old range), and the cell is in a
// column shown (shownColumn): the view does not scroll to a hidden one, and a list's key columns
// often come first.
void TZRNDBGrid::showRow(int row) {
  if (row < 0)
    return;
  m_syncing = true;
  executeDelayedItemsLayout();
  setCurrentIndex(m_model->index(row, shownColumn()));
  m_syncing = false;
}

int TZRNDBGrid::shownColumn() const {
  int column = currentIndex().column();
  for (int v = 0; (column < 0 || isColumnHidden(column)) && v < horizontalHeader()->count(); ++v)
    column = horizontalHeader()->logicalIndex(v);
  return qMax(0, column);
}

void TZRNDBGrid::setDataSource(zr::data::Dataset *ds) {
  m_ds = ds;
  // The view moves its current cell by itself while a row is removed or inserted; that must not
  // move the cursor in the middle of the change (the dataset would drop another row than the
  // one deleted), so the guard is connected before the model's own handlers.
  connect(ds, &zr::data::Dataset::rowAboutToBeRemoved, this, [this] { m_syncing = true; });
  connect(ds, &zr::data::Dataset::rowAboutToBeInserted, this, [this] { m_syncing = true; });
  m_model = new zr::data::DatasetModel(ds, this);
  setModel(m_model);
  // connected after the view's own handlers: the flag lasts while the view takes on the reset
  connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_modelResetting = true; });
  connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_modelResetting = false; });
  fitFirstFetch();
  connect(ds, &zr::data::Dataset::layoutReset, this, &TZRNDBGrid::datasetReset);
  auto changed = [this] { m_syncing = false; };
  connect(ds, &zr::data::Dataset::rowRemoved, this, changed);
  connect(ds, &zr::data::Dataset::rowInserted, this, changed);
  connect(ds, &zr::data::Dataset::scrolled, this, [this] {
    // The end was read backwards: its rows are shown counted from the end at once, and their
    // numbers follow the count.
    if (m_ds && m_ds->isActive() && !m_ds->positionKnown())
      requestCount();
    if (!m_syncing && m_ds)
      showRow(m_model->rowOf(m_ds->position()));
  });
  connect(ds, &zr::data::Dataset::stateChanged, this, &TZRNDBGrid::noteEditStart);
  // Read again: the rows shown start where they did, and the current record keeps its mark.
  connect(ds, &zr::data::Dataset::aboutToRefresh, this,
          [this] { m_refreshTop = m_model && m_model->base() >= 0 ? m_bar->value() : -1; });
  connect(ds, &zr::data::Dataset::refreshed, this, [this] {
    const qint64 top = std::exchange(m_refreshTop, -1);
    if (top < 0 || !m_ds || !m_ds->isActive() || !m_ds->positionKnown())
      return;
    barMoved(int(top));
    const int row = m_model->rowOf(m_ds->position());
    if (row >= 0)
      showRow(row);
    syncBar();
  });
  if (auto *q = dynamic_cast<GridQuery *>(ds)) {
    // the query keeps its own declarations; a list given to the grid before it had a query
    // goes to the query only when the query has none
    if (q->gridColumns().isEmpty() && !m_columns.isEmpty())
      q->setGridColumns(m_columns);
    q->attachGrid(
        this,
        [this] {
          LoadLayout();
          adjustColumnsToSaved();
        },
        [this] { RefreshFooter(); });
  }
  datasetReset();
}

void TZRNDBGrid::SetColumnList(const zr::controls::TFieldsDataArray &columns) {
  if (auto *q = dynamic_cast<GridQuery *>(m_ds.data()))
    q->setGridColumns(columns);
  else
    m_columns = columns;
}

const zr::controls::TFieldsDataArray &TZRNDBGrid::ColumnList() const {
  if (const auto *q = dynamic_cast<const GridQuery *>(m_ds.data()))
    return q->gridColumns();
  return m_columns;
}

void TZRNDBGrid::datasetReset() {
  m_totalsKnown = false;
  stopTotalsJob(); // a total of the result that was shown before
  if (!m_ds || !m_ds->isActive()) {
    m_footerTexts.clear();
    m_footerBar->update();
    return;
  }
  // an order given otherwise (the sort chooser, a find) ends the heading's
  if (!m_sortClause.isEmpty() &&
      !m_ds->sql().trimmed().endsWith(m_sortClause.trimmed(), Qt::CaseInsensitive)) {
    m_sortField.clear();
    m_sortClause.clear();
  }
  showSortIndicator();
  // A skipped application keeps the columns as they are; the totals are the new result's all
  // the same.
  const bool skipped = JustApplied;
  ApplyLayout();
  if (skipped)
    scheduleTotals();
}

const zr::controls::TFieldsData *TZRNDBGrid::entryFor(const QString &field) const {
  for (const auto &c : ColumnList())
    if (sameField(c.FieldName, field))
      return &c;
  return nullptr;
}

int TZRNDBGrid::columnOf(const QString &field) const {
  if (!m_ds || !m_ds->isActive())
    return -1;
  const zr::data::Field *f = m_ds->findField(field);
  return f ? f->index() : -1;
}

zr::sql::Database *TZRNDBGrid::layoutDb() const {
  if (!LayoutDatabase.isEmpty())
    if (zr::sql::Database *db = zr::sql::Database::named(LayoutDatabase))
      return db;
  return m_ds ? m_ds->database() : nullptr;
}

QString TZRNDBGrid::ownerCondition() const {
  return u" WHERE  USE_ID = " + zr::db::quote(LayoutUserId) + u" AND FORM_NAME = " +
         zr::db::quote(LayoutFormName) + u" AND DBGRID_NAME = " + zr::db::quote(objectName());
}

QList<TZRNDBGrid::SavedColumn> TZRNDBGrid::readSaved(bool byOrder) const {
  QList<SavedColumn> out;
  zr::sql::Database *db = layoutDb();
  if (!db)
    return out;
  const QString sql = (LayoutWithOrder ? u"SELECT FIELD_WIDTH,FIELD_NAME,FIELD_ORDER FROM "_qs
                                       : u"SELECT FIELD_WIDTH,FIELD_NAME FROM "_qs) +
                      LayoutTable + ownerCondition() +
                      (byOrder && LayoutWithOrder ? u" ORDER BY FIELD_ORDER"_qs : u" ORDER BY FIELD_NAME"_qs);
  zr::sql::Query q(*db, sql);
  while (q.next()) {
    const QString name = q.value(1).toString().trimmed();
    if (name.isEmpty())
      continue;
    out << SavedColumn{name, q.value(0).toInt(), LayoutWithOrder ? q.value(2).toInt() : 0};
  }
  return out;
}

void TZRNDBGrid::LoadLayout() {
  if (!memory() || m_cacheLoaded)
    return;
  m_loaded = readSaved(false);
  m_changed = m_loaded;
  m_cacheLoaded = true;
}

// Before the query opens: the saved widths become the column declarations.
void TZRNDBGrid::adjustColumnsToSaved() {
  if (!memory() || m_loaded.isEmpty())
    return;
  std::stable_sort(m_loaded.begin(), m_loaded.end(),
                   [](const SavedColumn &a, const SavedColumn &b) { return a.order < b.order; });
  zr::controls::TFieldsDataArray columns = ColumnList();
  QStringList gone;
  for (const SavedColumn &s : std::as_const(m_loaded)) {
    for (auto &c : columns) {
      if (!sameField(c.FieldName, s.field) || c.Width == -1)
        continue;
      const int chars = charsOf(s.width);
      if (chars < 2) {
        c.Width = 0;
        if (c.FooterKind != u"@Count" && c.FooterKind != u"@Sum") {
          c.Visible = false;
          gone << s.field;
        }
      } else {
        c.Width = chars;
      }
    }
  }
  for (auto &c : columns) {
    bool saved = false;
    for (const SavedColumn &s : std::as_const(m_loaded))
      saved = saved || sameField(s.field, c.FieldName);
    if (!saved)
      c.Visible = false;
  }
  for (const QString &f : std::as_const(gone)) {
    DeleteSavedColumn(f);
    auto drop = [&f](QList<SavedColumn> &l) {
      l.removeIf([&f](const SavedColumn &s) { return sameField(s.field, f); });
    };
    drop(m_loaded);
    drop(m_changed);
  }
  SetColumnList(columns);
}

void TZRNDBGrid::applyEntryBasics() {
  for (const auto &c : ColumnList()) {
    const int col = columnOf(c.FieldName);
    if (col < 0)
      continue;
    m_ds->field(col)->displayLabel = c.Caption;
    if (c.Width == -1) {
      setColumnHidden(col, false);
      setColumnWidth(col, 0);
    } else if (c.Width == -2) {
      setColumnHidden(col, true);
    }
  }
  if (m_model->columnCount() > 0)
    emit m_model->headerDataChanged(Qt::Horizontal, 0, m_model->columnCount() - 1);
}

void TZRNDBGrid::ApplyLayout() {
  if (JustApplied) {
    JustApplied = false;
    return;
  }
  if (!m_ds || !m_ds->isActive() || m_model->columnCount() <= 1)
    return;
  m_applying = true; // no tracking and no totals while the columns are set
  const int n = m_model->columnCount();
  for (int col = 0; col < n; ++col) {
    const zr::data::Field *f = m_ds->field(col);
    const zr::controls::TFieldsData *e = entryFor(f->name());
    // a column the window does not declare is not shown
    setColumnHidden(col, e ? !e->Visible : (n >= 2 && !ColumnList().isEmpty()));
    const int chars = e && e->Width > 0 ? e->Width : f->displayWidth;
    if (chars > 0)
      setColumnWidth(col, qMax(pixelsOf(chars), e && e->DataKind == u"D" ? dateWidth() : 0));
    else if (e && e->Width == 0 && !e->Visible)
      setColumnWidth(col, 0);
  }
  m_footers = QList<Footer>(n);
  for (const auto &c : ColumnList()) {
    const int col = columnOf(c.FieldName);
    if (col < 0 || c.FooterKind.isEmpty())
      continue;
    Footer &ft = m_footers[col];
    if (c.FooterKind == u"@Sum") {
      ft.kind = Footer::Sum;
      ft.sumField = c.FooterField.isEmpty() ? c.FieldName : c.FooterField;
      ft.right = true;
    } else if (c.FooterKind == u"@Count") {
      ft.kind = Footer::Count;
      ft.right = true;
    } else {
      ft.kind = Footer::Text;
      ft.text = c.FooterKind;
      const QString kind = c.DataKind.isEmpty() ? m_ds->field(col)->dataKind() : c.DataKind;
      ft.right = kind == u"N";
    }
  }
  applyEntryBasics();
  if (memory()) {
    const QList<SavedColumn> saved = readSaved(true);
    if (LayoutWithOrder) {
      for (int i = 0; i < saved.size(); ++i) {
        const int col = columnOf(saved[i].field);
        if (col >= 0)
          horizontalHeader()->moveSection(horizontalHeader()->visualIndex(col), qMin(saved[i].order, n - 1));
      }
    }
    for (const auto &c : ColumnList()) {
      const int col = columnOf(c.FieldName);
      if (col < 0 || !c.Visible)
        continue;
      for (const SavedColumn &s : saved) {
        if (!sameField(s.field, c.FieldName))
          continue;
        if (s.width > 10) {
          setColumnHidden(col, false);
          setColumnWidth(col, s.width);
        } else {
          setColumnWidth(col, 0);
          setColumnHidden(col, c.FooterKind != u"@Count" && c.FooterKind != u"@Sum");
        }
      }
    }
    applyEntryBasics();
  }
  m_applying = false;
  JustApplied = true;
  m_totalsKnown = false;
  scheduleTotals();
}

void TZRNDBGrid::onResized(int logical, int, int newSize) {
  if (m_applying || !SetColWidthChange || !memory() || !m_ds || !m_ds->isActive())
    return;
  LoadLayout();
  const QString name = m_ds->field(logical)->name();
  for (SavedColumn &s : m_changed) {
    if (sameField(s.field, name)) {
      if (beyondTolerance(s.width, newSize))
        s.width = newSize;
      return;
    }
  }
  m_changed << SavedColumn{name, newSize, horizontalHeader()->visualIndex(logical)};
}

void TZRNDBGrid::onMoved() {
  if (m_applying || !LayoutWithOrder || !memory() || !m_ds || !m_ds->isActive())
    return;
  LoadLayout();
  for (int col = 0; col < m_model->columnCount(); ++col) {
    const QString name = m_ds->field(col)->name();
    const int order = horizontalHeader()->visualIndex(col);
    bool found = false;
    for (SavedColumn &s : m_changed)
      if (sameField(s.field, name)) {
        s.order = order;
        found = true;
      }
    if (!found)
      m_changed << SavedColumn{name, columnWidth(col), order};
  }
}

void TZRNDBGrid::SaveLayout() {
  if (RestoreRequested || !memory() || !m_model || m_model->columnCount() < 2)
    return;
  zr::sql::Database *db = layoutDb();
  if (!db)
    return;
  for (const SavedColumn &c : std::as_const(m_changed)) {
    const SavedColumn *old = nullptr;
    for (const SavedColumn &l : std::as_const(m_loaded))
      if (sameField(l.field, c.field))
        old = &l;
    if (old && !beyondTolerance(old->width, c.width) && (!LayoutWithOrder || old->order == c.order))
      continue;
    const QString where = ownerCondition() + u" AND FIELD_NAME = " + zr::db::quote(c.field);
    zr::sql::Query q(
        *db, (LayoutWithOrder ? u"SELECT FIELD_WIDTH,FIELD_ORDER FROM "_qs : u"SELECT FIELD_WIDTH FROM "_qs) +
                 LayoutTable + where);
    if (!q.next()) {
      QString sql = u"INSERT INTO " + LayoutTable + u"(USE_ID,FORM_NAME,DBGRID_NAME,FIELD_NAME,FIELD_WIDTH" +
                    (LayoutWithOrder ? u",FIELD_ORDER"_qs : QString()) + u") VALUES(" +
                    zr::db::quote(LayoutUserId) + u"," + zr::db::quote(LayoutFormName) + u"," +
                    zr::db::quote(objectName()) + u"," + zr::db::quote(c.field) + u"," +
                    QString::number(c.width) +
                    (LayoutWithOrder ? u"," + QString::number(c.order) : QString()) + u")";
      db->exec(sql);
    } else if (q.value(0).toInt() != c.width || (LayoutWithOrder && q.value(1).toInt() != c.order)) {
      db->exec(u"UPDATE " + LayoutTable + u" SET FIELD_WIDTH = " + QString::number(c.width) +
               (LayoutWithOrder ? u",FIELD_ORDER = " + QString::number(c.order) : QString()) + where);
    }
  }
  m_loaded.clear();
  m_changed.clear();
  m_cacheLoaded = false;
}

void TZRNDBGrid::SaveAndForgetLayout() {
  SaveLayout();
  m_loaded.clear();
  m_changed.clear();
  m_cacheLoaded = false;
}

void TZRNDBGrid::RestoreDefaultLayout() {
  if (!memory() || !zr::ui::Confirm(QStringLiteral("是否恢复默认显示设置")))
    return;
  try {
    zr::sql::Database *db = layoutDb();
    if (!db)
      throw std::runtime_error("no database");
    db->exec(u"DELETE FROM " + LayoutTable + ownerCondition());
  } catch (const std::exception &) {
    zr::ui::ShowWarning(QStringLiteral("恢复默认显示设置过程发生错误"));
    return;
  }
  zr::ui::ShowWarning(QStringLiteral("请关闭窗口后再重新打开"));
  RestoreRequested = true;
}

void TZRNDBGrid::ForgetLayoutOfAllUsers() {
  if (!memory())
    return;
  try {
    zr::sql::Database *db = layoutDb();
    if (!db)
      throw std::runtime_error("no database");
    db->exec(u"DELETE FROM " + LayoutTable + u" WHERE FORM_NAME = " + zr::db::quote(LayoutFormName) +
             u" AND DBGRID_NAME = " + zr::db::quote(objectName()));
    RestoreRequested = true;
    JustApplied = false;
  } catch (const std::exception &) {
    zr::ui::ShowWarning(QStringLiteral("恢复默认显示设置过程发生错误"));
  }
  m_loaded.clear();
  m_changed.clear();
  m_cacheLoaded = false;
}

void TZRNDBGrid::DeleteSavedColumn(const QString &field) {
  if (!memory())
    return;
  try {
    zr::sql::Database *db = layoutDb();
    if (!db)
      throw std::runtime_error("no database");
    db->exec(u"DELETE FROM " + LayoutTable + ownerCondition() + u" AND FIELD_NAME = " + zr::db::quote(field));
  } catch (const std::exception &) {
    zr::ui::ShowWarning(QStringLiteral("隐藏字段删除过程发生错误"));
  }
}

// ---- totals

// What the sums and the count of the footer come from: the dataset columns summed, by footer
// column.
void TZRNDBGrid::footerSources(QList<int> *sumCols, QList<int> *sumSrc, bool *wantCount) const {
  const int n = m_model->columnCount();
  *wantCount = false;
  for (int c = 0; c < m_footers.size() && c < n; ++c) {
    if (m_footers[c].kind == Footer::Sum) {
      const int src = columnOf(m_footers[c].sumField);
      if (src >= 0) {
        *sumCols << c;
        *sumSrc << src;
      }
    } else if (m_footers[c].kind == Footer::Count) {
      *wantCount = true;
    }
  }
}

// A large result shows its first screen first and its totals after it: the aggregate over every
// row runs once the screen has been painted. A result read whole already is totalled at once.
void TZRNDBGrid::scheduleTotals() {
  if (!m_ds || !m_ds->isActive())
    return;
  if (!m_ds->canFetchMore() || !isVisible()) {
    computeTotals();
    return;
  }
  showTotals(); // the fixed texts now, the numbers when they are known
  m_totalsWanted = true;
  viewport()->update();
}

bool TZRNDBGrid::viewportEvent(QEvent *e) {
  const bool r = QTableView::viewportEvent(e);
  if (e->type() == QEvent::Paint && m_totalsWanted) {
    m_totalsWanted = false;
    QTimer::singleShot(0, this, [this] {
      if (!m_totalsKnown && !totalsRunning())
        computeTotals(true);
    });
  }
  return r;
}

// The values of the summed columns in the current record, taken when an edit starts so that a
// save can move the totals by the change.
void TZRNDBGrid::noteEditStart() {
  const bool editing = m_ds && m_ds->isEditing();
  const bool starts = editing && !m_wasEditing;
  m_wasEditing = editing;
  if (!starts)
    return;
  m_pending = {};
  m_pending.active = true;
  m_pending.insert = m_ds->state() == zr::data::State::Insert;
  for (int src : std::as_const(m_sumSrc))
    m_pending.before << (m_pending.insert ? 0.0 : m_ds->field(src)->oldValue().toDouble());
}

void TZRNDBGrid::RefreshFooter() {
  if (m_applying || !m_ds || !m_ds->isActive())
    return;
  const Pending p = m_pending;
  m_pending = {};
  if (!p.active || !m_totalsKnown || m_ds->isEditing() || p.before.size() != m_sumSrc.size()) {
    computeTotals();
    return;
  }
  // After a save or a cancel: the totals move by what the record changed (nothing after a
  // cancel, which puts the record back). A cancelled insert leaves no row.
  const auto *q = dynamic_cast<const GridQuery *>(m_ds.data());
  if (p.insert && !(q && q->lastSaveWritten())) {
    showTotals();
    return;
  }
  if (p.insert)
    ++m_count;
  for (int i = 0; i < m_sumSrc.size(); ++i)
    m_sums[i] += m_ds->field(m_sumSrc[i])->value().toDouble() - p.before[i];
  ++footerAdjustments;
  showTotals();
}

// The aggregate over the dataset's statement: the summed columns, then the count.
QString TZRNDBGrid::totalsStatement() const {
  QString sql = u"SELECT "_qs;
  for (int src : std::as_const(m_sumSrc))
    sql += u"SUM(" + m_ds->field(src)->name() + u"),";
  return sql + u"COUNT(*) FROM (" + m_ds->unorderedSql() + u")";
}

void TZRNDBGrid::computeTotals(bool background) {
  if (m_applying || !m_ds || !m_ds->isActive())
    return;
  stopTotalsJob();
  m_pending = {};
  m_sumCols.clear();
  m_sumSrc.clear();
  bool wantCount = false;
  footerSources(&m_sumCols, &m_sumSrc, &wantCount);
  m_sums = QList<double>(m_sumSrc.size(), 0.0);
  m_count = 0;
  m_totalsKnown = true;
  if (m_sumCols.isEmpty() && !wantCount) {
    showTotals();
    countForBar();
    return;
  }
  // A plain query is totalled by the engine; changes still in the cache need the rows.
  const bool plain = m_ds->pendingUpdates() == 0 && !m_ds->isEditing() && m_ds->database();
  if (background && plain) {
    m_jobGeneration = m_ds->generation();
    if (startTotalsJob(totalsStatement(), int(m_sumSrc.size()), true)) {
      m_totalsKnown = false; // the fixed texts now, the numbers when the job brings them
      showTotals();
      return;
    }
  }
  bool done = false;
  if (plain) {
    try {
      zr::sql::Query q(*m_ds->database(), totalsStatement());
      for (const QString &p : q.parameterNames())
        q.bind(p, m_ds->param(p));
      if (q.next()) {
        for (int i = 0; i < m_sumSrc.size(); ++i)
          m_sums[i] = q.value(i).toDouble();
        m_count = q.value(int(m_sumSrc.size())).toLongLong();
        done = true;
        ++footerStatements;
        m_ds->noteCount(m_count, m_ds->generation()); // the scroll bar spans the list counted
      }
    } catch (const std::exception &) {
      done = false; // a statement the engine cannot wrap: count the rows instead
    }
  }
  if (!done) {
    ++footerWalks;
    m_count = m_ds->recordCount();
    for (qint64 r = 0; r < m_count; ++r)
      for (int i = 0; i < m_sumSrc.size(); ++i)
        m_sums[i] += m_ds->valueAt(r, m_sumSrc[i]).toDouble();
  }
  showTotals();
  syncBar();
}

// A list without a count in its totals row is counted in the background all the same, so that
// its scroll bar spans the whole of it.
void TZRNDBGrid::countForBar() {
  if (!m_ds || !m_ds->isActive() || m_ds->countKnown() || !m_ds->canFetchMore() || !isVisible() ||
      (m_job && !m_job->delivered) || m_ds->pendingUpdates() > 0 || m_ds->isEditing())
    return;
  m_jobGeneration = m_ds->generation();
  startTotalsJob(m_ds->countSql(), 0, false);
}

void TZRNDBGrid::showTotals() {
  const int n = m_model ? m_model->columnCount() : 0;
  m_footerTexts = QStringList(n);
  for (int c = 0; c < m_footers.size() && c < n; ++c)
    if (m_footers[c].kind == Footer::Text)
      m_footerTexts[c] = m_footers[c].text;
  if (m_totalsKnown) {
    for (int i = 0; i < m_sumCols.size() && i < m_sums.size(); ++i) {
      const int c = m_sumCols[i];
      const zr::controls::TFieldsData *e = entryFor(m_ds->field(c)->name());
      const QString kind = e && !e->DataKind.isEmpty() ? e->DataKind : m_ds->field(c)->dataKind();
      if (kind == u"N" && e && !e->RoundDecimals.isEmpty())
        m_footerTexts[c] = zr::os::RoundText(e->RoundDecimals.toInt(), e->RoundWord, m_sums[i]);
      else
        m_footerTexts[c] = zr::sql::shortestNumber(m_sums[i]);
    }
    for (int c = 0; c < m_footers.size() && c < n; ++c) {
      if (m_footers[c].kind != Footer::Count)
        continue;
      const zr::controls::TFieldsData *e = entryFor(m_ds->field(c)->name());
      const QString fmt = e ? e->FooterFormat : QString();
      const QString num = QString::number(m_count);
      // "%d" in the format stands for the count; a format without it is a caption before it
      m_footerTexts[c] = fmt.isEmpty()         ? num
                         : fmt.contains(u"%d") ? QString(fmt).replace(u"%d"_qs, num)
                                               : fmt + num;
    }
  }
  m_footerBar->update();
}

QString TZRNDBGrid::footerText(int column) const {
  return column >= 0 && column < m_footerTexts.size() ? m_footerTexts.at(column) : QString();
}

Qt::Alignment TZRNDBGrid::footerAlignment(int column) const {
  return column >= 0 && column < m_footers.size() && m_footers[column].right ? Qt::AlignRight : Qt::AlignLeft;
}

CellAttr TZRNDBGrid::cellAttributes(const QModelIndex &index, QStyle::State state) const {
  CellAttr a{font(), {}, {}};
  if (OnApplyCellAttr && m_ds && m_ds->isActive() && index.isValid())
    OnApplyCellAttr(const_cast<TZRNDBGrid *>(this), m_ds->field(index.column()), a,
                    m_model->positionOf(index.row()), state);
  return a;
}

// ---- geometry, focus and mouse

void TZRNDBGrid::placeFooter() {
  const int h = fontMetrics().height() + 6;
  const QRect vp = viewport()->geometry();
  // The bottom viewport margin the totals row takes lies above the horizontal scroll bar.
  m_footerBar->setGeometry(vp.x(), vp.bottom() + 1, vp.width(), h);
  // the list's scroll bar in the right margin, beside the captions, the rows and the totals
  const int top = horizontalHeader()->isVisible() ? horizontalHeader()->y() : vp.y();
  m_bar->setGeometry(vp.right() + 1, top, m_bar->sizeHint().width(), vp.bottom() + 1 + h - top);
}

// The grid keeps the bottom margin for its totals row; the headers' margins are the table's own,
// sized from the headers' contents (the row numbers widen when a count numbers the rows).
void TZRNDBGrid::updateGeometries() {
  const QMargins m = viewportMargins();
  const int bar = m_bar->isVisibleTo(this) ? m_bar->sizeHint().width() : 0;
  setViewportMargins(m.left(), m.top(), bar, fontMetrics().height() + 6);
  QTableView::updateGeometries();
  placeFooter();
}

void TZRNDBGrid::resizeEvent(QResizeEvent *e) {
  QTableView::resizeEvent(e);
  fitFirstFetch();
  placeFooter();
}

void TZRNDBGrid::focusInEvent(QFocusEvent *e) {
  setProperty("ImeName", QString());
  if (FocusColorChange) {
    QPalette p = palette();
    m_savedColor = p.color(QPalette::Base);
    p.setColor(QPalette::Base, ColorOnFocus);
    setPalette(p);
  }
  QTableView::focusInEvent(e);
}

void TZRNDBGrid::focusOutEvent(QFocusEvent *e) {
  if (FocusColorChange && m_savedColor.isValid()) {
    QPalette p = palette();
    p.setColor(QPalette::Base, m_savedColor);
    setPalette(p);
  }
  QTableView::focusOutEvent(e);
}

void TZRNDBGrid::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::RightButton && memory()) {
    RestoreDefaultLayout();
    return;
  }
  QTableView::mousePressEvent(e);
}

// ---- sorting by a column's heading

QString TZRNDBGrid::SortClause(const QString &field, bool descending) {
  return u" ORDER BY " + field + (descending ? u" DESC"_qs : QString());
}

void TZRNDBGrid::headingClicked(int logical) {
  if (!m_ds || !m_ds->isActive() || m_ds->isEditing() || logical < 0 || logical >= m_ds->fieldCount()) {
    showSortIndicator();
    return;
  }
  const QString field = m_ds->field(logical)->name();
  const bool descending = sameField(field, m_sortField) && !m_sortDescending;
  const QString clause = SortClause(field, descending);
  m_sortField = field;
  m_sortDescending = descending;
  m_sortClause = clause;
  if (OnSortByColumn) {
    OnSortByColumn(clause);
  } else {
    const QString sql = zr::data::WithOrder(m_ds->sql(), clause);
    m_ds->close();
    m_ds->setSql(sql);
    if (auto *q = dynamic_cast<GridQuery *>(m_ds.data()))
      q->reopen();
    else
      m_ds->open();
  }
  showSortIndicator();
}

void TZRNDBGrid::showSortIndicator() {
  QHeaderView *h = horizontalHeader();
  const int col = m_sortField.isEmpty() ? -1 : columnOf(m_sortField);
  h->setSortIndicatorShown(col >= 0);
  if (col >= 0)
    h->setSortIndicator(col, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Ctrl+End and Ctrl+Home go to the ends of the list as "末条" and "头一条" do, not to the ends of
// the rows the view holds.
void TZRNDBGrid::keyPressEvent(QKeyEvent *e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (ctrl && (e->key() == Qt::Key_End || e->key() == Qt::Key_Home) && m_ds && m_ds->isActive()) {
    if (e->key() == Qt::Key_End)
      m_ds->last();
    else
      m_ds->first();
    e->accept();
    return;
  }
  QTableView::keyPressEvent(e);
}

// The wheel turns the list's scroll bar, which reaches past the rows the view holds.
void TZRNDBGrid::wheelEvent(QWheelEvent *e) {
  if (m_bar->isVisible() && qAbs(e->angleDelta().y()) > qAbs(e->angleDelta().x())) {
    QCoreApplication::sendEvent(m_bar, e);
    return;
  }
  QTableView::wheelEvent(e);
}

void TZRNDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
  QTableView::currentChanged(current, previous);
  if (m_syncing || !m_ds || !current.isValid() || m_ds->isEditing() ||
      m_model->positionOf(current.row()) == m_ds->position())
    return;
  m_syncing = true;
  m_ds->moveTo(m_model->positionOf(current.row()));
  m_syncing = false;
}

} // namespace zr::controls
