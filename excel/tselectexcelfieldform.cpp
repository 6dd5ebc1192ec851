/*
 * Builds the field-pairing dialog for both the volume and item targets, and decides which archive
 * columns it offers. MappableColumns loads the layout for a category; the constructor splits those
 * columns into parallel caption and column lists, builds the widgets, fills the combos and shows
 * the stored pairs. The two list boxes hold one pair per row at the same index: additions append
 * to both, deletion removes the same row from both, and mapping() turns their rows back into pairs
 * by looking each caption up in m_displayNames. OK saves through saveMapping and closes only when
 * that reports no error.
 */
#include "excel/tselectexcelfieldform.h"

#include "catalogue/fieldlayout.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "db/queries.h"
#include "platform/ui/common.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::excel {
namespace {

zr::sql::Database &db() {
  return zr::db::namedDatabase(QString::fromUtf16(zr::sql::kDatabaseName));
}

// Unpacks a colour stored with red in the low byte, green in the next and blue in the third; e.g.
// 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
QColor bgr(unsigned c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

QList<ArchiveColumn> MappableColumns(Target target, const QString &topCategory) {
  using zr::catalogue::LayoutLevel;
  // Only the first three characters of the category pick the layout, so category ids that share
  // those characters share one layout.
  const auto layout = zr::catalogue::LoadLayout(
      db(), target == Target::Volumes ? LayoutLevel::Volume : LayoutLevel::Item, topCategory.left(3));
  QList<ArchiveColumn> out;
  // The category name column is never offered; captions keep their case while column names are
  // upper-cased, matching the upper-casing loadStored applies to stored pairs.
  for (const auto &f : layout.fields)
    if (f.field.compare(u"ARCHIVE_TYPE_NAME", Qt::CaseInsensitive) != 0)
      out << ArchiveColumn{f.caption, f.field.toUpper()};
  return out;
}

TSelectExcelFieldForm::TSelectExcelFieldForm(QWidget *parent, const QList<ArchiveColumn> &columns,
                                             const QStringList &headings, const QString &key)
    : TSelectExcelFieldForm(parent, Target::Volumes, columns, headings, key) {}

TSelectExcelFieldForm::TSelectExcelFieldForm(QWidget *parent, Target target,
                                             const QList<ArchiveColumn> &columns, const QStringList &headings,
                                             const QString &key)
    : QDialog(parent), m_target(target), m_key(key) {
  // m_displayNames and m_columns stay parallel: index i of one names the column at index i of the
  // other, which Button_Right1Click and mapping() rely on.
  for (const ArchiveColumn &c : columns) {
    m_displayNames << c.displayName;
    m_columns << c.column;
  }
  build();
  ZRComboBox1->addItems(headings);
  // ZRComboBox2 is filled from m_displayNames in order, so its indices equal positions in
  // m_columns.
  ZRComboBox2->addItems(m_displayNames);
  // Stored pairs are loaded after build(), since they go into the list boxes it creates.
  loadStored();
}

void TSelectExcelFieldForm::build() {
  const bool items = m_target == Target::Items;
  setObjectName(items ? u"SelectArchivesDetailExcelFieldForm"_qs : u"SelectExcelFieldForm"_qs);
  setWindowTitle(u"EXCEL导入字段设置窗口"_qs);
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  layout->addLayout(grid);
  Label1 = new QLabel(u"EXCEL字段"_qs, this);
  Label2 = new QLabel(items ? zr::db::ItemTitle + u"字段" : u"档案字段"_qs, this);
  ZRComboBox1 = new zr::controls::TZRComboBox(this);
  ZRComboBox1->setObjectName(u"ZRComboBox1"_qs);
  ZRComboBox2 = new zr::controls::TZRComboBox(this);
  ZRComboBox2->setObjectName(u"ZRComboBox2"_qs);
  // pairs are made of a worksheet column and an archive column that exist: no typed names
  for (auto *box : {ZRComboBox1, ZRComboBox2})
    box->setComboStyle(zr::controls::TComboBoxStyle::csDropDownList);
  ZRComboBox1->setMinimumWidth(190);
  ZRComboBox2->setMinimumWidth(items ? 190 : 160);
  ZRListBox1 = new zr::controls::TZRListBox(this);
  ZRListBox1->setObjectName(u"ZRListBox1"_qs);
  ZRListBox1->setLayoutDirection(Qt::RightToLeft);
  ZRListBox2 = new zr::controls::TZRListBox(this);
  ZRListBox2->setObjectName(u"ZRListBox2"_qs);
  const QColor input = bgr(zr::db::kDefaultEditColor);
  for (QWidget *w : std::initializer_list<QWidget *>{ZRComboBox1, ZRComboBox2, ZRListBox1, ZRListBox2}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, input);
    w->setPalette(p);
  }
  Button_Right1 = new QToolButton(this);
  Button_Right1->setObjectName(u"Button_Right1"_qs);
  Button_Right1->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  Button_Right1->setToolTip(u"增加导入字段"_qs);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(u"SpeedButton1"_qs);
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  SpeedButton1->setToolTip(u"删除导入字段"_qs);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Label2, 0, 2);
  grid->addWidget(ZRComboBox1, 1, 0);
  grid->addWidget(Button_Right1, 1, 1);
  grid->addWidget(ZRComboBox2, 1, 2);
  grid->addWidget(ZRListBox1, 2, 0);
  grid->addWidget(SpeedButton1, 2, 1, Qt::AlignTop);
  grid->addWidget(ZRListBox2, 2, 2);
  Label3 = new QLabel(items ? u"注意: "_qs + zr::db::ItemTitle +
                                  u"的日期字段只能导入Excel 里的日期资料,数据字段只能导入"
                            : u"注意: 档案的日期字段只能导入Excel 里的日期资料,数据字段只能导入Excel 里"_qs,
                      this);
  Label4 = new QLabel(items ? u"Excel 里的数据资料,字符字段可以导入任意类型的资料,包括日期和数据资料。"_qs
                            : u"的数据资料,字符字段可以导入任意类型的资料,包括日期和数据资料。"_qs,
                      this);
  for (QLabel *l : {Label3, Label4}) {
    l->setStyleSheet(u"color: red"_qs);
    layout->addWidget(l);
  }
  auto *buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  Button_ok = new QPushButton(u"确定"_qs, this);
  Button_ok->setObjectName(u"Button_ok"_qs);
  Button_Close = new QPushButton(u"关闭"_qs, this);
  Button_Close->setObjectName(u"Button_Close"_qs);
  buttons->addStretch();
  buttons->addWidget(Button_ok);
  buttons->addWidget(Button_Close);
  buttons->addStretch();
  connect(Button_Right1, &QToolButton::clicked, this, &TSelectExcelFieldForm::Button_Right1Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &TSelectExcelFieldForm::SpeedButton1Click);
  connect(Button_ok, &QPushButton::clicked, this, &TSelectExcelFieldForm::Button_okClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
  // a line chosen in either list is the same pair in the other
  connect(ZRListBox1, &QListWidget::currentRowChanged, ZRListBox2,
          [this](int r) { ZRListBox2->setCurrentRow(r); });
  connect(ZRListBox2, &QListWidget::currentRowChanged, ZRListBox1,
          [this](int r) { ZRListBox1->setCurrentRow(r); });
}

void TSelectExcelFieldForm::loadStored() {
  // A pair whose column the layout no longer has is left out, and goes at the next save.
  for (const MappingPair &p : loadMapping(db(), m_target, m_key)) {
    // The lookup uses the upper-cased column, so a pair stored in lower case still finds its
    // layout column.
    const qsizetype at = m_columns.indexOf(p.column.toUpper());
    if (at < 0)
      continue;
    ZRListBox1->addItem(p.heading);
    ZRListBox2->addItem(m_displayNames[at]);
  }
}

Mapping TSelectExcelFieldForm::mapping() const {
  Mapping m;
  for (int i = 0; i < ZRListBox1->count(); ++i) {
    // Each row's caption is looked up by text; if two layout columns shared a caption, the first
    // one's column is used, and a caption not found is dropped from the result.
    const qsizetype at = m_displayNames.indexOf(ZRListBox2->item(i)->text());
    if (at >= 0)
      m << MappingPair{ZRListBox1->item(i)->text(), m_columns[at]};
  }
  return m;
}

void TSelectExcelFieldForm::Button_Right1Click() {
  // Either combo with nothing chosen (index -1) adds nothing; otherwise the column is taken by the
  // second combo's index, which is valid because the lists are parallel.
  if (ZRComboBox1->currentIndex() < 0 || ZRComboBox2->currentIndex() < 0)
    return;
  const MappingPair pair{ZRComboBox1->currentText(), m_columns[ZRComboBox2->currentIndex()]};
  // checkPair judges the new pair against the rows already listed; an empty answer means it may be
  // added, otherwise the answer is the message to show.
  QString why = checkPair(mapping(), pair);
  if (why.isEmpty()) {
    ZRListBox1->addItem(pair.heading);
    ZRListBox2->addItem(ZRComboBox2->currentText());
    return;
  }
  // The reason text is compared to tell a column already paired from a heading already paired:
  // focus then goes to the archive combo or the worksheet one. For the item target, the column
  // message is replaced with its own wording.
  const bool columnTaken = why == u"已有此项档案导入字段";
  if (columnTaken && m_target == Target::Items)
    why = u"已有此项学生导入字段"_qs;
  zr::ui::ShowWarning(why);
  (columnTaken ? ZRComboBox2 : ZRComboBox1)->setFocus();
}

void TSelectExcelFieldForm::SpeedButton1Click() {
  const int row = ZRListBox1->currentRow();
  // Nothing is removed unless a row is current and selected. The same row index is taken from both
  // lists so the pairs stay aligned, and takeItem hands back ownership, so the items are deleted
  // here.
  if (row < 0 || !ZRListBox1->item(row)->isSelected())
    return;
  delete ZRListBox1->takeItem(row);
  delete ZRListBox2->takeItem(row);
}

void TSelectExcelFieldForm::Button_okClick() {
  // The pairs come from the lists as they stand, so removals count; an empty mapping is refused
  // before anything is saved.
  const Mapping m = mapping();
  if (m.isEmpty()) {
    zr::ui::ShowWarning(u"没有设置要导入的字段"_qs);
    return;
  }
  // one transaction: a failure keeps the old pairs whole
  const QString why = saveMapping(db(), m_target, m_key, m);
  if (!why.isEmpty()) {
    zr::ui::ShowWarning(why);
    return;
  }
  accept();
}

// Only the target differs from the volume dialog; it changes the object name, captions and widths,
// and which target loadMapping and saveMapping use.
TSelectArchivesDetailExcelFieldForm::TSelectArchivesDetailExcelFieldForm(QWidget *parent,
                                                                         const QList<ArchiveColumn> &columns,
                                                                         const QStringList &headings,
                                                                         const QString &key)
    : TSelectExcelFieldForm(parent, Target::Items, columns, headings, key) {}

} // namespace zr::excel
