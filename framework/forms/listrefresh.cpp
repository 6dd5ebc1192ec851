/*
 * Adds refresh handling to a window: a refresh button, Ctrl+F5 and, when no button's text claims
 * it, F5. A hidden status line says when another user changed data the window lists. Refresh
 * rereads every active dataset shown in the window and puts each back on its record. watch
 * registers a change handler on the database of the first open grid, and tableChanged marks the
 * window stale when a changed table is one a listed query reads. Watching starts at the first show
 * and stops when the window hides or the helper is destroyed.
 */
#include "framework/forms/listrefresh.h"

#include "controls/tzrndbgrid.h"
#include "framework/forms/tzrchild.h"
#include "framework/messages.h"
#include "platform/dataset/dataset.h"
#include "platform/sql/database.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStatusBar>

namespace zr::fw {

TListRefresh::TListRefresh(QWidget *window) : QObject(window), m_window(window) {
  setObjectName(u"ListRefresh"_qs);
  m_stateLine = new QStatusBar(window);
  m_stateLine->setObjectName(u"StateLine"_qs);
  m_stateLine->setSizeGripEnabled(false);
  m_stateLine->hide();
  // Ctrl+F5 refreshes everywhere; F5 too where no button of the window claims it (at first show).
  m_ctrlKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5), window);
  connect(m_ctrlKey, &QShortcut::activated, this, [this] { Refresh(); });
  window->installEventFilter(this);
  // A window that is already visible gets no Show event, so the first-show work is queued
  // directly.
  if (window->isVisible())
    QTimer::singleShot(0, this, [this] { firstShow(); });
}

TListRefresh::~TListRefresh() {
  unwatch();
}

// Only the first direct child of this type is found; attach reuses it, so a window gets one
// helper.
TListRefresh *TListRefresh::of(const QWidget *window) {
  return window ? window->findChild<TListRefresh *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TListRefresh *TListRefresh::attach(QWidget *window, QAbstractButton *button, QWidget *buttonRow, int index) {
  TListRefresh *r = of(window);
  if (!r)
    r = new TListRefresh(window);
  // A button is created only when none is given, the helper has none yet and there is a row to put
  // it in; it is inserted at index only when the row's layout is a box layout.
  if (!button && !r->m_button && buttonRow) {
    auto *b = new QPushButton(u"刷新"_qs, buttonRow);
    b->setObjectName(u"button_refresh"_qs);
    b->setAutoDefault(false);
    if (auto *row = qobject_cast<QBoxLayout *>(buttonRow->layout()))
      row->insertWidget(index, b);
    button = b;
  }
  if (button)
    r->setButton(button);
  return r;
}

void TListRefresh::setButton(QAbstractButton *b) {
  // The old button's connection to this helper is dropped, so one click never refreshes twice.
  if (m_button)
    disconnect(m_button, nullptr, this, nullptr);
  m_button = b;
  if (b)
    connect(b, &QAbstractButton::clicked, this, [this] { Refresh(); });
}

QString TListRefresh::keyName() const {
  return m_key ? u"F5"_qs : u"Ctrl+F5"_qs;
}

QString TListRefresh::staleText() const {
  return u"其他用户修改了数据, 按"_qs + keyName() + u"刷新"_qs;
}

bool TListRefresh::f5Taken() const {
  // Matches F5 not preceded by a letter and not followed by a digit: "F5 刷新" and "(F5)" match,
  // while "F50" and "AF5" do not.
  static const QRegularExpression f5(u"(^|[^A-Za-z])F5($|[^0-9])"_qs);
  for (QAbstractButton *b : m_window->findChildren<QAbstractButton *>())
    if (b->window() == m_window && !b->isHidden() && f5.match(b->text()).hasMatch())
      return true;
  return false;
}

QList<zr::data::Dataset *> TListRefresh::lists() const {
  QList<zr::data::Dataset *> out;
  if (!m_window)
    return out;
  // Datasets behind the window's grids come first, each once, then any other active dataset whose
  // nearest widget ancestor belongs to this window.
  for (auto *grid : m_window->findChildren<zr::controls::TZRNDBGrid *>())
    if (grid->window() == m_window)
      if (zr::data::Dataset *ds = grid->dataset(); ds && ds->isActive() && !out.contains(ds))
        out << ds;
  // a window over one record shows its query through edits rather than a grid
  for (auto *ds : m_window->findChildren<zr::data::Dataset *>()) {
    QObject *owner = ds->parent();
    while (owner && !owner->isWidgetType())
      owner = owner->parent();
    if (ds->isActive() && owner && static_cast<QWidget *>(owner)->window() == m_window && !out.contains(ds))
      out << ds;
  }
  return out;
}

bool TListRefresh::Refresh() {
  const QList<zr::data::Dataset *> all = lists();
  QList<zr::data::Dataset *> watched = all;
  if (const TZRChild *child = TZRChild::of(m_window))
    watched += child->editableDataSets();
  // Pending edits in any listed or editable dataset stop the refresh before anything is reread.
  for (zr::data::Dataset *ds : watched)
    if (ds && (ds->isEditing() || ds->pendingUpdates() > 0)) {
      warn(u"必须先保存或取消新增、修改的数据,然后才能刷新"_qs);
      return false;
    }
  // A master's record put back reopens its details: they go back to their own records after.
  QHash<zr::data::Dataset *, QByteArray> places;
  QHash<zr::data::Dataset *, quint64> generations;
  for (zr::data::Dataset *ds : all) {
    places.insert(ds, ds->bookmark());
    generations.insert(ds, ds->generation());
  }
  try {
    for (zr::data::Dataset *ds : all) {
      // A dataset whose generation changed earlier in this loop was already reopened by another
      // dataset's refresh, so it is only put back on its bookmark; e.g. a master refresh moves a
      // detail from generation 4 to 5, and the detail is then repositioned rather than refreshed.
      if (ds->generation() != generations.value(ds)) {
        ds->gotoBookmark(places.value(ds));
      } else if (!ds->refresh()) {
        warn(u"必须先保存或取消新增、修改的数据,然后才能刷新"_qs);
        return false;
      }
      generations.insert(ds, ds->generation());
    }
    // A second pass repositions any dataset reopened after its own turn, such as a detail listed
    // before its master.
    for (zr::data::Dataset *ds : all)
      if (ds->isActive() && ds->generation() != generations.value(ds))
        ds->gotoBookmark(places.value(ds));
    if (AfterRefresh)
      AfterRefresh();
  } catch (const std::exception &) {
    // An exception from any refresh is reported and leaves the stale message as it was.
    reportError();
    return false;
  }
  m_stale = false;
  m_stateLine->clearMessage();
  m_stateLine->hide();
  if (!m_db)
    watch(); // lists opened after the window was shown
  return true;
}

void TListRefresh::tableChanged(const QString &table) {
  // Once the window is stale, further changes are ignored until a refresh clears the flag.
  if (m_stale)
    return;
  const QString key = table.toUpper();
  for (zr::data::Dataset *ds : lists()) {
    // Only datasets on the watched database are compared; a statement that cannot be translated is
    // skipped rather than marking the window stale.
    if (ds->database() != m_db)
      continue;
    QStringList tables;
    try {
      tables = m_db->translateStatement(ds->sql()).tableKeys;
    } catch (const std::exception &) {
      continue;
    }
    // The first list reading the changed table shows the message and ends the search.
    if (tables.contains(key)) {
      m_stale = true;
      m_stateLine->showMessage(staleText());
      m_stateLine->show();
      return;
    }
  }
}

void TListRefresh::watch() {
  if (m_db || !m_window)
    return;
  // Only the first grid with an open database is tried. A handler id of zero or less leaves m_db
  // null, so a later refresh or show tries again.
  for (auto *grid : m_window->findChildren<zr::controls::TZRNDBGrid *>())
    if (zr::data::Dataset *ds = grid->dataset(); ds && ds->database() && ds->database()->isOpen()) {
      zr::sql::Database *db = ds->database();
      m_handler = db->addChangeHandler([this](const QString &t) { tableChanged(t); });
      if (m_handler > 0)
        m_db = db;
      return;
    }
}

void TListRefresh::unwatch() {
  // After this, m_db is null and m_handler is -1 until the next successful watch.
  if (m_db)
    m_db->removeChangeHandler(m_handler);
  m_db = nullptr;
  m_handler = -1;
}

void TListRefresh::firstShow() {
  if (!m_window)
    return;
  // The state line, F5 shortcut and tooltip are set up once, while watch() runs on every show
  // because hiding drops it.
  if (!m_shown) {
    m_shown = true;
    // the state line goes below everything else the window laid out
    if (auto *box = qobject_cast<QBoxLayout *>(m_window->layout()))
      box->addWidget(m_stateLine);
    else if (auto *grid = qobject_cast<QGridLayout *>(m_window->layout()))
      grid->addWidget(m_stateLine, grid->rowCount(), 0, 1, qMax(1, grid->columnCount()));
    // F5 is claimed only when no visible button's text already shows it; keyName() then names F5
    // in the tooltip and the stale message.
    if (!f5Taken()) {
      m_key = new QShortcut(QKeySequence(Qt::Key_F5), m_window);
      connect(m_key, &QShortcut::activated, this, [this] { Refresh(); });
    }
    if (m_button)
      m_button->setToolTip(u"重新读取数据 ("_qs + keyName() + u')');
  }
  watch();
}

bool TListRefresh::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_window) {
    if (event->type() == QEvent::Show)
      QTimer::singleShot(0, this, [this] { firstShow(); });
    else if (event->type() == QEvent::Hide)
      unwatch(); // a pop-up only hidden hears nothing until shown again
  }
  // Events are never consumed; the filter only observes Show and Hide.
  return false;
}

} // namespace zr::fw
