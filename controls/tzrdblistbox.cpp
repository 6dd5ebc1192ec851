#include "controls/tzrdblistbox.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/datasetmodel.h"

namespace zr::controls {

namespace {

// The cursor moves to a chosen row only while no record is being edited there.
bool moveCursorTo(zr::data::Dataset *ds, int row) {
  if (!ds || !ds->isActive() || ds->isEditing() || row < 0)
    return false;
  if (row != ds->recNo())
    ds->moveTo(row);
  return true;
}

} // namespace

TZRDBListBox::TZRDBListBox(QWidget *parent) : QListView(parent) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  // a click on the entry that is current already is a choice too
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
    if (m_ds && m_ds->isActive() && !m_ds->isEditing() && index.row() == m_ds->recNo())
      emit entryChosen();
  });
}

void TZRDBListBox::setDataSource(zr::data::Dataset *ds, const QString &field) {
  m_ds = ds;
  // While the dataset removes or inserts a row the view moves its current entry by itself; that
  // must not move the cursor, or the dataset would remove another row than the one it meant. So
  // these come before the model's own handlers.
  connect(ds, &zr::data::Dataset::rowAboutToBeRemoved, this, [this] { m_following = true; });
  connect(ds, &zr::data::Dataset::rowAboutToBeInserted, this, [this] { m_following = true; });
  m_model = new zr::data::DatasetModel(ds, this);
  setModel(m_model);
  auto column = [this, field] {
    const zr::data::Field *f = m_ds && m_ds->isActive() ? m_ds->findField(field) : nullptr;
    setModelColumn(f ? int(m_ds->fieldNames().indexOf(f->name())) : 0);
    follow();
  };
  connect(ds, &zr::data::Dataset::layoutReset, this, column);
  connect(ds, &zr::data::Dataset::scrolled, this, &TZRDBListBox::follow);
  auto changed = [this] {
    m_following = false;
    follow();
  };
  connect(ds, &zr::data::Dataset::rowRemoved, this, changed);
  connect(ds, &zr::data::Dataset::rowInserted, this, changed);
  column();
}

QStringList TZRDBListBox::entries() const {
  QStringList out;
  if (m_model)
    for (int r = 0; r < m_model->rowCount(); ++r)
      out << m_model->index(r, modelColumn()).data().toString();
  return out;
}

void TZRDBListBox::follow() {
  if (m_following || !m_ds || !m_model)
    return;
  m_following = true;
  const qint64 pos = m_ds->isActive() ? m_ds->recNo() : -1;
  if (pos >= m_model->rowCount() && m_model->canFetchMore({}))
    m_model->fetchMore({});
  setCurrentIndex(pos >= 0 && pos < m_model->rowCount() ? m_model->index(int(pos), modelColumn())
                                                        : QModelIndex());
  m_following = false;
}

void TZRDBListBox::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
  QListView::currentChanged(current, previous);
  if (m_following || !current.isValid())
    return;
  m_following = true;
  const bool moved = moveCursorTo(m_ds, current.row());
  m_following = false;
  if (moved)
    emit entryChosen();
  else
    follow(); // the row being edited keeps the cursor
}

TZRDBCursorComboBox::TZRDBCursorComboBox(QWidget *parent) : QComboBox(parent) {
  connect(this, &QComboBox::activated, this, [this](int row) {
    if (m_following)
      return;
    m_following = true;
    const bool moved = moveCursorTo(m_ds, row);
    m_following = false;
    if (moved)
      emit entryChosen();
    else
      follow();
  });
}

void TZRDBCursorComboBox::setDataSource(zr::data::Dataset *ds, const QString &field) {
  m_ds = ds;
  m_model = new zr::data::DatasetModel(ds, this);
  setModel(m_model);
  auto column = [this, field] {
    // a drop-down list shows every entry at once, so its rows are read whole
    while (m_model->canFetchMore({}))
      m_model->fetchMore({});
    const zr::data::Field *f = m_ds && m_ds->isActive() ? m_ds->findField(field) : nullptr;
    setModelColumn(f ? int(m_ds->fieldNames().indexOf(f->name())) : 0);
    follow();
  };
  connect(ds, &zr::data::Dataset::layoutReset, this, column);
  connect(ds, &zr::data::Dataset::scrolled, this, &TZRDBCursorComboBox::follow);
  column();
}

void TZRDBCursorComboBox::follow() {
  if (m_following || !m_ds)
    return;
  m_following = true;
  const qint64 pos = m_ds->isActive() ? m_ds->recNo() : -1;
  setCurrentIndex(pos >= 0 && pos < count() ? int(pos) : -1);
  m_following = false;
}

} // namespace zr::controls
