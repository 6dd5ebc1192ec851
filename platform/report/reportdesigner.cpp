/*
 * A grid editor for a report template. The Template m_t is the model, and the QTableWidget only
 * shows it: rebuild() redraws the whole grid and showCell() redraws a single cell. Every edit
 * changes m_t first, then redraws, then calls touched() or touchedIf(), which set the modified
 * flag and emit changed. While the code itself fills widgets, m_loading is raised so that the
 * handlers copying widget edits back into m_t ignore those changes. Sizes are held in millimetres
 * and converted through pxPerMm(), which includes the zoom.
 */
#include "platform/report/reportdesigner.h"

#include "platform/ui/common.h"
#include "platform/ui/modal.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::report {

const QList<int> &ReportDesigner::fontSizes() {
  static const QList<int> sizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
  return sizes;
}

ReportDesigner::ReportDesigner(QWidget *parent) : QWidget(parent) {
  auto *outer = new QVBoxLayout(this);
  auto *bar = new QHBoxLayout;
  m_font = new QFontComboBox(this);
  m_font->setObjectName(QStringLiteral("FontBox"));
  // The handlers are connected only further down, so these starting values reach no cell.
  m_font->setEditText(QStringLiteral("宋体"));
  m_size = new QComboBox(this);
  m_size->setObjectName(QStringLiteral("SizeBox"));
  for (int s : fontSizes())
    m_size->addItem(QString::number(s));
  m_size->setCurrentText(QStringLiteral("9"));
  bar->addWidget(m_font);
  bar->addWidget(m_size);
  auto button = [&](const QString &text, auto slot) {
    auto *b = new QToolButton(this);
    b->setText(text);
    connect(b, &QToolButton::clicked, this, slot);
    bar->addWidget(b);
    return b;
  };
  button(QStringLiteral("粗体"), [this] {
    // The new state is the opposite of the current cell's, and every selected cell gets that same
    // state, so a mixed selection becomes uniform.
    setSelectionBold(!isCellSelected() ? false
                                       : !m_t.cell(m_grid->currentRow(), m_grid->currentColumn()).bold);
  });
  button(QStringLiteral("左对齐"), [this] { setSelectionAlign(HAlign::Left); });
  button(QStringLiteral("居中"), [this] { setSelectionAlign(HAlign::Center); });
  button(QStringLiteral("右对齐"), [this] { setSelectionAlign(HAlign::Right); });
  button(QStringLiteral("顶端"), [this] { setSelectionVAlign(VAlign::Top); });
  button(QStringLiteral("中间"), [this] { setSelectionVAlign(VAlign::Middle); });
  button(QStringLiteral("底端"), [this] { setSelectionVAlign(VAlign::Bottom); });
  button(QStringLiteral("换行"), [this] {
    setSelectionWrap(isCellSelected() && !m_t.cell(m_grid->currentRow(), m_grid->currentColumn()).wrap);
  });
  button(QStringLiteral("边框"), [this] { setSelectionBorders(BorderAll); });
  button(QStringLiteral("无边框"), [this] { setSelectionBorders(BorderNone); });
  button(QStringLiteral("左框"), [this] { toggleSelectionBorder(BorderLeft); });
  button(QStringLiteral("上框"), [this] { toggleSelectionBorder(BorderTop); });
  button(QStringLiteral("右框"), [this] { toggleSelectionBorder(BorderRight); });
  button(QStringLiteral("下框"), [this] { toggleSelectionBorder(BorderBottom); });
  button(QStringLiteral("合并"), [this] { mergeSelection(); });
  button(QStringLiteral("拆分"), [this] { splitSelection(); });
  button(QStringLiteral("页面设置"), [this] { pageSetupDialog(); });
  auto *bar2 = new QHBoxLayout;
  auto button2 = [&](const QString &text, auto slot) {
    auto *b = new QToolButton(this);
    b->setText(text);
    connect(b, &QToolButton::clicked, this, slot);
    bar2->addWidget(b);
    return b;
  };
  button2(QStringLiteral("插入行"), [this] { insertRow(false); });
  button2(QStringLiteral("追加行"), [this] { insertRow(true); });
  button2(QStringLiteral("删除行"), [this] { deleteRow(); });
  button2(QStringLiteral("插入列"), [this] { insertColumn(false); });
  button2(QStringLiteral("追加列"), [this] { insertColumn(true); });
  button2(QStringLiteral("删除列"), [this] { deleteColumn(); });
  bar2->addSpacing(12);
  m_title = new QLineEdit(this);
  m_title->setObjectName(QStringLiteral("TitleEdit"));
  m_title->setPlaceholderText(QStringLiteral("报表标题"));
  bar2->addWidget(m_title, 1);
  m_type = new QComboBox(this);
  m_type->setObjectName(QStringLiteral("TypeBox"));
  // The item data is the type text kept in the template; setReport and setType pick the index from
  // it.
  m_type->addItem(QStringLiteral("单表报表"), QStringLiteral("M"));
  m_type->addItem(QStringLiteral("主从报表"), QStringLiteral("MD"));
  bar2->addWidget(m_type);
  m_band = new QComboBox(this);
  m_band->setObjectName(QStringLiteral("BandBox"));
  for (int b = 0; b < kBandCount; ++b)
    m_band->addItem(bandName(Band(b)));
  bar->addWidget(m_band);
  m_zoomBox = new QSpinBox(this);
  // The same range that setZoom clamps to.
  m_zoomBox->setRange(25, 400);
  m_zoomBox->setSingleStep(25);
  m_zoomBox->setSuffix(QStringLiteral("%"));
  m_zoomBox->setValue(100);
  bar->addWidget(m_zoomBox);
  bar->addStretch();
  outer->addLayout(bar);
  outer->addLayout(bar2);

  m_grid = new QTableWidget(this);
  m_grid->setObjectName(QStringLiteral("ReportGrid"));
  m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  m_grid->setAcceptDrops(true);
  m_grid->viewport()->setAcceptDrops(true);
  // Drags and drops on the viewport are handled in eventFilter.
  m_grid->viewport()->installEventFilter(this);
  outer->addWidget(m_grid, 1);

  connect(m_font, &QFontComboBox::currentTextChanged, this, [this](const QString &f) {
    if (!m_loading)
      setSelectionFont(f);
  });
  connect(m_size, &QComboBox::currentTextChanged, this, [this](const QString &s) {
    if (!m_loading)
      setSelectionSize(s.toDouble());
  });
  // activated fires only on a user's choice, not on setCurrentIndex, so showing a cell's band does
  // not reassign bands.
  connect(m_band, &QComboBox::activated, this, [this](int b) { setRowBand(Band(b)); });
  // textEdited fires only on typing, so setText in setReport does not mark the report modified.
  connect(m_title, &QLineEdit::textEdited, this, [this](const QString &t) { setTitle(t); });
  connect(m_type, &QComboBox::activated, this, [this](int i) { setType(m_type->itemData(i).toString()); });
  connect(m_zoomBox, &QSpinBox::valueChanged, this, [this](int z) { setZoom(z); });
  // showCell's own setText also fires itemChanged; m_loading makes this handler skip those calls.
  connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
    if (m_loading)
      return;
    QString &text = m_t.cell(item->row(), item->column()).text;
    if (text == item->text())
      return;
    text = item->text();
    touched();
  });
  connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int px) {
    if (!m_loading && c < m_t.columnCount()) {
      const Template before = m_t;
      // Pixels go back to millimetres, at least 1 mm: at 96 dpi and 100% zoom a 113 px column
      // becomes 113 / 3.78 = 29.9 mm. touchedIf ignores a resize that lands on the same width.
      m_t.columns[c] = std::max(1.0, px / pxPerMm());
      touchedIf(before);
    }
  });
  connect(m_grid->verticalHeader(), &QHeaderView::sectionResized, this, [this](int r, int, int px) {
    if (!m_loading && r < m_t.rowCount()) {
      const Template before = m_t;
      m_t.rows[r].height = std::max(1.0, px / pxPerMm());
      touchedIf(before);
    }
  });
  connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int r, int c) {
    if (r < 0 || c < 0 || r >= m_t.rowCount() || c >= m_t.columnCount())
      return;
    // m_loading keeps the setCurrentText calls below from applying this cell's font and size to
    // the selection. An empty font or a size of 0 means the template's default.
    m_loading = true;
    const Cell &x = m_t.cell(r, c);
    m_font->setCurrentText(x.font.isEmpty() ? m_t.font : x.font);
    m_size->setCurrentText(QString::number(x.size > 0 ? x.size : m_t.fontSize));
    m_band->setCurrentIndex(int(m_t.rows[r].band));
    m_loading = false;
  });

  // Starts on a blank template so the grid has cells before anything is loaded.
  Template t;
  t.resize(10, 6);
  setReport(t);
}

double ReportDesigner::pxPerMm() const {
  // For example, 96 dpi at 150% zoom gives 96 / 25.4 × 1.5 = 5.67 px per mm.
  return logicalDpiX() / 25.4 * m_zoom / 100.0;
}

// Loading clears the modified flag. The title and type widgets are set without their user signals
// firing, so the report does not count as changed.
void ReportDesigner::setReport(const Template &t) {
  m_t = t;
  m_modified = false;
  rebuild();
  m_title->setText(m_t.title);
  m_type->setCurrentIndex(m_t.type == u"MD" ? 1 : 0);
}

void ReportDesigner::loadFromFile(const QString &path) {
  setReport(Template::load(path));
}
void ReportDesigner::loadFromStream(const QByteArray &body) {
  setReport(Template::fromBytes(body));
}
void ReportDesigner::saveToFile(const QString &path) {
  m_t.save(path);
  m_modified = false;
}

void ReportDesigner::rebuild() {
  m_loading = true;
  // Spans from the previous layout are cleared first; showCell only adds spans, so merges undone
  // by a split or a delete would otherwise remain.
  m_grid->clearSpans();
  m_grid->setRowCount(m_t.rowCount());
  m_grid->setColumnCount(m_t.columnCount());
  const double k = pxPerMm();
  for (int c = 0; c < m_t.columnCount(); ++c)
    m_grid->setColumnWidth(c, std::max(4, int(m_t.columns[c] * k + 0.5)));
  for (int r = 0; r < m_t.rowCount(); ++r) {
    m_grid->setRowHeight(r, std::max(4, int(m_t.rows[r].height * k + 0.5)));
    for (int c = 0; c < m_t.columnCount(); ++c)
      showCell(r, c);
  }
  m_loading = false;
}

void ReportDesigner::showCell(int r, int c) {
  // The flag is saved and restored so showCell works both inside rebuild and on its own.
  const bool was = m_loading;
  m_loading = true;
  const Cell &x = m_t.cell(r, c);
  auto *item = m_grid->item(r, c);
  if (!item) {
    item = new QTableWidgetItem;
    m_grid->setItem(r, c, item);
  }
  item->setText(x.text);
  QFont f(x.font.isEmpty() ? m_t.font : x.font);
  // The point size is scaled by the zoom, so the text grows with the cells.
  f.setPointSizeF((x.size > 0 ? x.size : m_t.fontSize) * m_zoom / 100.0);
  f.setBold(x.bold);
  item->setFont(f);
  item->setTextAlignment((x.align == HAlign::Left     ? Qt::AlignLeft
                          : x.align == HAlign::Center ? Qt::AlignHCenter
                                                      : Qt::AlignRight) |
                         (x.valign == VAlign::Top      ? Qt::AlignTop
                          : x.valign == VAlign::Bottom ? Qt::AlignBottom
                                                       : Qt::AlignVCenter));
  // Borders are shown only as a tooltip.
  item->setToolTip(x.borders ? QStringLiteral("有边框") : QString());
  if (x.rowSpan > 1 || x.colSpan > 1)
    m_grid->setSpan(r, c, x.rowSpan, x.colSpan);
  if (c == 0)
    m_grid->setVerticalHeaderItem(r, new QTableWidgetItem(bandName(m_t.rows[r].band)));
  m_loading = was;
}

void ReportDesigner::touched() {
  m_modified = true;
  emit changed();
}

void ReportDesigner::touchedIf(const Template &before) {
  // Compares the whole template, so an action that changes nothing emits no changed signal.
  if (!(before == m_t))
    touched();
}

bool ReportDesigner::isCellSelected() const {
  return !m_grid->selectedRanges().isEmpty() && m_grid->currentRow() >= 0 && m_grid->currentColumn() >= 0;
}

void ReportDesigner::selectCells(int row, int col, int rowCount, int colCount) {
  m_grid->clearSelection();
  m_grid->setCurrentCell(row, col);
  // The range is inclusive: a block of 2 rows starting at row 3 covers rows 3 to 4.
  m_grid->setRangeSelected(QTableWidgetSelectionRange(row, col, row + rowCount - 1, col + colCount - 1),
                           true);
}

bool ReportDesigner::putText(const QString &text) {
  if (!isCellSelected())
    return false;
  int r, c;
  // Inside a merged area the text goes to the cell that owns it.
  m_t.owner(m_grid->currentRow(), m_grid->currentColumn(), &r, &c);
  if (m_t.cell(r, c).text == text)
    return true;
  m_t.cell(r, c).text = text;
  showCell(r, c);
  touched();
  return true;
}

bool ReportDesigner::dropEntry(const QPoint &pos, const QString &entry) {
  const QModelIndex at = m_grid->indexAt(pos);
  if (!at.isValid() || entry.isEmpty())
    return false;
  int r, c;
  m_t.owner(at.row(), at.column(), &r, &c);
  const Template before = m_t;
  // The dropped text becomes a field marker with the prefix "#T1.", replacing what the cell held.
  m_t.cell(r, c).text = u"#T1." % entry;
  showCell(r, c);
  touchedIf(before);
  return true;
}

bool ReportDesigner::eventFilter(QObject *o, QEvent *e) {
  if (o == m_grid->viewport()) {
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
      auto *d = static_cast<QDragMoveEvent *>(e);
      if (d->mimeData()->hasText()) {
        d->acceptProposedAction();
        return true;
      }
    } else if (e->type() == QEvent::Drop) {
      auto *d = static_cast<QDropEvent *>(e);
      if (dropEntry(d->position().toPoint(), d->mimeData()->text().trimmed()))
        d->acceptProposedAction();
      // The drop is always consumed, even when refused, so QTableWidget's own drop handling never
      // runs.
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

// Applies f to every cell of every selected range and redraws each one; a single touchedIf covers
// the whole action.
template <typename F> void ReportDesigner::forSelection(F f) {
  const Template before = m_t;
  for (const QTableWidgetSelectionRange &s : m_grid->selectedRanges())
    for (int r = s.topRow(); r <= s.bottomRow(); ++r)
      for (int c = s.leftColumn(); c <= s.rightColumn(); ++c) {
        f(m_t.cell(r, c));
        showCell(r, c);
      }
  touchedIf(before);
}

bool ReportDesigner::mergeSelection() {
  const auto ranges = m_grid->selectedRanges();
  // Only one rectangular range can be merged; Template::merge decides whether that range is
  // allowed.
  if (ranges.size() != 1)
    return false;
  const auto &s = ranges.first();
  const Template before = m_t;
  if (!m_t.merge(s.topRow(), s.leftColumn(), s.rowCount(), s.columnCount()))
    return false;
  rebuild();
  touchedIf(before);
  return true;
}

void ReportDesigner::splitSelection() {
  if (!isCellSelected())
    return;
  const Template before = m_t;
  m_t.split(m_grid->currentRow(), m_grid->currentColumn());
  rebuild();
  touchedIf(before);
}

void ReportDesigner::setSelectionFont(const QString &face) {
  // A face equal to the template's is stored as empty, so the cell follows the template's font.
  forSelection([&](Cell &c) { c.font = face == m_t.font ? QString() : face; });
}
void ReportDesigner::setSelectionSize(double points) {
  if (points > 0)
    forSelection([&](Cell &c) { c.size = points == m_t.fontSize ? 0 : points; });
}
void ReportDesigner::setSelectionBold(bool bold) {
  forSelection([&](Cell &c) { c.bold = bold; });
}
void ReportDesigner::setSelectionAlign(HAlign a) {
  forSelection([&](Cell &c) { c.align = a; });
}
void ReportDesigner::setSelectionVAlign(VAlign a) {
  forSelection([&](Cell &c) { c.valign = a; });
}
void ReportDesigner::setSelectionWrap(bool wrap) {
  forSelection([&](Cell &c) { c.wrap = wrap; });
}
void ReportDesigner::setSelectionBorders(unsigned borders) {
  forSelection([&](Cell &c) { c.borders = borders; });
}
void ReportDesigner::toggleSelectionBorder(Border side) {
  if (!isCellSelected())
    return;
  // The current cell decides on or off for the whole selection. For example, if it has a left
  // border, every selected cell loses its left border and keeps its other sides.
  const bool on = !(m_t.cell(m_grid->currentRow(), m_grid->currentColumn()).borders & side);
  forSelection([&](Cell &c) { c.borders = on ? (c.borders | side) : (c.borders & ~unsigned(side)); });
}

bool ReportDesigner::insertRow(bool after) {
  // With no current row the new row goes at the end. Otherwise, with current row 3, insert puts it
  // at 3 and append puts it at 4.
  const int at = m_grid->currentRow() < 0 ? m_t.rowCount() : m_grid->currentRow() + (after ? 1 : 0);
  const int col = std::max(0, m_grid->currentColumn());
  if (!m_t.insertRow(at))
    return false;
  rebuild();
  touched();
  selectCells(at, std::min(col, m_t.columnCount() - 1));
  return true;
}

bool ReportDesigner::deleteRow() {
  const int at = m_grid->currentRow();
  const int col = std::max(0, m_grid->currentColumn());
  if (!m_t.removeRow(at))
    return false;
  rebuild();
  touched();
  // The same index is selected again, or the last row when the deleted one was last: deleting row
  // 4 of 5 selects row 3.
  selectCells(std::min(at, m_t.rowCount() - 1), std::min(col, m_t.columnCount() - 1));
  return true;
}

bool ReportDesigner::insertColumn(bool after) {
  // Works like insertRow, with columns in place of rows.
  const int at = m_grid->currentColumn() < 0 ? m_t.columnCount() : m_grid->currentColumn() + (after ? 1 : 0);
  const int row = std::max(0, m_grid->currentRow());
  if (!m_t.insertColumn(at))
    return false;
  rebuild();
  touched();
  selectCells(std::min(row, m_t.rowCount() - 1), at);
  return true;
}

bool ReportDesigner::deleteColumn() {
  const int at = m_grid->currentColumn();
  const int row = std::max(0, m_grid->currentRow());
  if (!m_t.removeColumn(at))
    return false;
  rebuild();
  touched();
  selectCells(std::min(row, m_t.rowCount() - 1), std::min(at, m_t.columnCount() - 1));
  return true;
}

void ReportDesigner::setTitle(const QString &title) {
  if (m_t.title == title)
    return;
  m_t.title = title;
  // While typing, the edit already holds the title; calling setText would move the cursor to the
  // end.
  if (m_title->text() != title)
    m_title->setText(title);
  touched();
}

void ReportDesigner::setType(const QString &type) {
  // Only "M" and "MD" are taken; any other text is ignored.
  if (m_t.type == type || (type != u"M" && type != u"MD"))
    return;
  m_t.type = type;
  m_type->setCurrentIndex(type == u"MD" ? 1 : 0);
  touched();
}

void ReportDesigner::setRowBand(Band b) {
  const Template before = m_t;
  for (const QTableWidgetSelectionRange &s : m_grid->selectedRanges())
    for (int r = s.topRow(); r <= s.bottomRow(); ++r)
      m_t.rows[r].band = b;
  // A merge left across two bands would not print; such a change is taken back.
  try {
    // validate reports the problem by throwing TemplateError, and the template goes back to its
    // state before the change.
    m_t.validate();
  } catch (const TemplateError &) {
    m_t = before;
    return;
  }
  // The rebuild brings the row headers up to date with the new band names.
  rebuild();
  touchedIf(before);
}

void ReportDesigner::setColumnWidth(int col, double mm) {
  // Writing !(mm > 0) also turns NaN away.
  if (col < 0 || col >= m_t.columnCount() || !(mm > 0) || m_t.columns[col] == mm)
    return;
  m_t.columns[col] = mm;
  rebuild();
  touched();
}

void ReportDesigner::setRowHeight(int row, double mm) {
  if (row < 0 || row >= m_t.rowCount() || !(mm > 0) || m_t.rows[row].height == mm)
    return;
  m_t.rows[row].height = mm;
  rebuild();
  touched();
}

void ReportDesigner::setZoom(int percent) {
  m_zoom = std::clamp(percent, 25, 400);
  if (m_zoomBox->value() != m_zoom)
    m_zoomBox->setValue(m_zoom);
  // Zoom is not part of the template, so it redraws without marking the report modified.
  rebuild();
}

void ReportDesigner::setPage(const PageSetup &page) {
  if (m_t.page == page)
    return;
  m_t.page = page;
  touched();
}

// Returns true only when the values the user confirmed were handed to setPage.
bool ReportDesigner::pageSetupDialog() {
  QDialog d(this);
  d.setWindowTitle(QStringLiteral("页面设置"));
  auto *form = new QFormLayout(&d);
  auto *paper = new QComboBox(&d);
  paper->addItems({QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A5"), QStringLiteral("B5"),
                   QStringLiteral("Letter"), QStringLiteral("Custom")});
  paper->setCurrentText(m_t.page.paper);
  auto mm = [&](double v) {
    auto *s = new QDoubleSpinBox(&d);
    s->setRange(0, 2000);
    s->setSuffix(QStringLiteral(" 毫米"));
    s->setValue(v);
    return s;
  };
  auto *w = mm(m_t.page.width), *h = mm(m_t.page.height);
  auto *top = mm(m_t.page.top), *bottom = mm(m_t.page.bottom), *left = mm(m_t.page.left),
       *right = mm(m_t.page.right);
  auto *landscape = new QCheckBox(QStringLiteral("横向"), &d);
  landscape->setChecked(m_t.page.landscape);
  form->addRow(QStringLiteral("纸张"), paper);
  form->addRow(QStringLiteral("纸张宽度"), w);
  form->addRow(QStringLiteral("纸张高度"), h);
  form->addRow(QString(), landscape);
  form->addRow(QStringLiteral("上边距"), top);
  form->addRow(QStringLiteral("下边距"), bottom);
  form->addRow(QStringLiteral("左边距"), left);
  form->addRow(QStringLiteral("右边距"), right);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  // The Setup button exists only when a paperSetup callback has been set.
  if (paperSetup) {
    auto *setup = buttons->addButton(QStringLiteral("Setup"), QDialogButtonBox::ActionRole);
    setup->setObjectName(QStringLiteral("Setup"));
    // Captures by reference are sound here, because the button can only be clicked while d runs
    // inside execModal.
    connect(setup, &QPushButton::clicked, &d, [&] {
      PageSetup p = m_t.page;
      p.paper = paper->currentText();
      p.width = w->value();
      p.height = h->value();
      p.landscape = landscape->isChecked();
      if (!paperSetup(&d, p))
        return;
      // Signals are blocked so the paper name's standard size does not overwrite the width and
      // height the callback returned.
      const QSignalBlocker block(paper);
      paper->setCurrentText(p.paper);
      w->setValue(p.width);
      h->setValue(p.height);
      landscape->setChecked(p.landscape);
    });
  }
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  connect(paper, &QComboBox::currentTextChanged, &d, [&](const QString &name) {
    PageSetup p;
    // A known paper name fills in its standard size; Custom keeps what the user typed.
    if (p.setPaper(name) && name != u"Custom") {
      w->setValue(p.width);
      h->setValue(p.height);
    }
  });
  if (zr::ui::execModal(d) != QDialog::Accepted)
    return false;
  PageSetup p = m_t.page;
  p.paper = paper->currentText();
  p.width = w->value();
  p.height = h->value();
  p.landscape = landscape->isChecked();
  p.top = top->value();
  p.bottom = bottom->value();
  p.left = left->value();
  p.right = right->value();
  // The spin boxes allow 0, so a zero-sized sheet is turned away here without a message.
  if (p.width <= 0 || p.height <= 0)
    return false;
  // A non-empty refusal text is shown to the user and the page stays as it was.
  if (const QString why = p.roomRefusal(); !why.isEmpty()) {
    zr::ui::ShowWarning(why);
    return false;
  }
  setPage(p);
  return true;
}

} // namespace zr::report
