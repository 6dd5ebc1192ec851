/*
 * Runs the import window that both workbook imports share. OpenWorkbook reads a chosen file's
 * headings, its first kPreviewRows rows and its row count into m_headings, DBGrid1 and m_rowCount,
 * and sets m_open and m_path. Button_okClick relies on that state: after the shared checks it
 * calls the variant's checkTarget, mappingDialog, confirm and run in that order. It then reopens
 * the file, so the import starts from the first data row whatever the preview read. After run it
 * shows the failed and noted rows, calls imported() and closes the window with accept.
 */
#include "excel/texcelintoform.h"

#include "controls/zredits.h"
#include "db/globals.h"
#include "db/queries.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/terrormsgform.h"
#include "platform/ui/tzrthread.h"
#include "platform/workbook/sheetreader.h"

#include <QtCore/QDate>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

namespace zr::excel {
namespace {

// Builds a read-only grid that selects whole rows, tinted with the default edit colour.
QTableWidget *grid(QWidget *parent, const char16_t *name) {
  auto *g = new QTableWidget(parent);
  g->setObjectName(QString::fromUtf16(name));
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  const unsigned c = zr::db::kDefaultEditColor;
  QPalette p = g->palette();
  // The colour is unpacked with the lowest byte as red, the next as green and the third as blue:
  // 0x123456 gives red 0x56, green 0x34 and blue 0x12.
  p.setColor(QPalette::Base, QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
  g->setPalette(p);
  return g;
}

// A message of the import's own words, item or volume.
QString words(Target t, const char16_t *volumes, const char16_t *items) {
  // Picks the volume text or the item text by the window's target.
  return QString::fromUtf16(t == Target::Volumes ? volumes : items);
}

} // namespace

TExcelIntoForm::TExcelIntoForm(QWidget *parent, Target target) : QDialog(parent), m_target(target) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto *layout = new QVBoxLayout(this);
  m_top = new QVBoxLayout;
  layout->addLayout(m_top);
  auto *fileRow = new QHBoxLayout;
  Label1 = new QLabel(u"Excel文件"_qs, this);
  ZRComboEdit1 = new zr::controls::TZRComboEdit(this);
  ZRComboEdit1->setObjectName(u"ZRComboEdit1"_qs);
  ZRComboEdit1->setReadOnly(true);
  ZRComboEdit1->setButtonEnabled(true);
  ZRComboEdit1->setGlyphKind(zr::controls::TGlyphKind::gkEllipsis);
  ZRComboEdit1->OnButtonClick = [this] { ZRComboEdit1ButtonClick(); };
  fileRow->addWidget(Label1);
  fileRow->addWidget(ZRComboEdit1, 1);
  layout->addLayout(fileRow);
  GridPages = new QStackedWidget(this);
  DBGrid1 = grid(GridPages, u"DBGrid1");
  DBGridShow = grid(GridPages, u"DBGridShow");
  GridPages->addWidget(DBGridShow);
  GridPages->addWidget(DBGrid1);
  layout->addWidget(GridPages, 1);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(u"ProgressBar1"_qs);
  // A 0..0 range makes the bar a busy indicator until OpenWorkbook gives it the row count.
  ProgressBar1->setRange(0, 0);
  ProgressBar1->setTextVisible(true);
  layout->addWidget(ProgressBar1);
  auto *buttons = new QHBoxLayout;
  Button_ok = new QPushButton(u"开始导入"_qs, this);
  Button_ok->setObjectName(u"Button_ok"_qs);
  Button_Close = new QPushButton(u"关闭"_qs, this);
  Button_Close->setObjectName(u"Button_Close"_qs);
  buttons->addStretch();
  buttons->addWidget(Button_ok);
  buttons->addWidget(Button_Close);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(Button_ok, &QPushButton::clicked, this, &TExcelIntoForm::Button_okClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
  showGrid(false);
  resize(760, 520);
}

void TExcelIntoForm::showGrid(bool sheet) {
  GridPages->setCurrentWidget(sheet ? DBGrid1 : DBGridShow);
}

void TExcelIntoForm::ZRComboEdit1ButtonClick() {
  zr::ui::FileRequest request;
  request.owner = this;
  request.kind = zr::ui::FileDialogKind::Open;
  request.caption = u"选择记录客户资料的Excel文件"_qs;
  request.filter = u"Excel|*.doc;*.xls;*.docx;*.xlsx"_qs;
  const QString path = zr::ui::prompter().file(request);
  if (path.isEmpty())
    return;
  OpenWorkbook(path);
}

void TExcelIntoForm::OpenWorkbook(const QString &path) {
  // State is cleared before the open is tried, so a failed open leaves no stale headings, rows or
  // open flag behind.
  m_open = false;
  m_rowCount = 0;
  m_headings.clear();
  DBGrid1->clear();
  DBGrid1->setRowCount(0);
  DBGrid1->setColumnCount(0);
  // The path and the chooser text are kept even when the open fails. m_rowCount is then 0, so
  // Button_okClick stops at its row-count check before it reaches the open-flag check.
  m_path = path;
  ZRComboEdit1->setText(path);
  try {
    auto sheet = zr::workbook::SheetReader::open(path);
    m_headings = sheet->headings();
    DBGrid1->setColumnCount(int(m_headings.size()));
    DBGrid1->setHorizontalHeaderLabels(m_headings);
    // Only the first rows are shown: the grid costs memory per row, the import does not.
    QStringList fields;
    int row = 0;
    while (row < kPreviewRows && sheet->next(fields)) {
      DBGrid1->insertRow(row);
      // Cells beyond the last heading are dropped, and a short row leaves its trailing cells
      // empty.
      for (int c = 0; c < fields.size() && c < m_headings.size(); ++c)
        DBGrid1->setItem(row, c, new QTableWidgetItem(fields[c]));
      ++row;
    }
    m_rowCount = sheet->rowCount();
    m_open = true;
    showGrid(true);
  } catch (const zr::workbook::ReadError &) {
    DBGrid1->setRowCount(0);
    m_headings.clear();
    m_rowCount = 0;
    showGrid(false);
    zr::ui::ShowWarning(zr::workbook::openFailureMessage(path));
    ZRComboEdit1->setFocus();
    return;
  }
  // The bar takes an int, so the count is capped: a 3,000,000,000-row count becomes 2147483647.
  ProgressBar1->setRange(0, int(qMin<qint64>(m_rowCount, INT_MAX)));
  ProgressBar1->setValue(0);
}

void TExcelIntoForm::Button_okClick() {
  const bool volumes = m_target == Target::Volumes;
  if (ZRComboEdit1->text().trimmed().isEmpty()) {
    zr::ui::ShowWarning(
        words(m_target, u"必须选择要导入档案资料的Excel文件", u"必须选择要导入档案明细的Excel文件"));
    ZRComboEdit1->setFocus();
    return;
  }
  // The checks run in a fixed order: file chosen, rows present, the variant's own check, sheet
  // open, headings present. The first failing check shows its warning and stops.
  if (m_rowCount <= 0) {
    zr::ui::ShowWarning(words(m_target, u"Excel文件里没有档案资料", u"Excel文件里没有档案明细"));
    ZRComboEdit1->setFocus();
    return;
  }
  if (!checkTarget())
    return;
  if (!m_open) {
    zr::ui::ShowWarning(u"没有打开Excel文件"_qs);
    ZRComboEdit1->setFocus();
    return;
  }
  if (m_headings.isEmpty()) {
    zr::ui::ShowWarning(words(m_target, u"打开的Excel文件里没有档案资料", u"打开的Excel文件里没有档案明细"));
    ZRComboEdit1->setFocus();
    return;
  }
  QList<ArchiveColumn> cols;
  try {
    cols = columns();
  } catch (const std::runtime_error &e) {
    zr::ui::ShowWarning(QString::fromUtf8(e.what()));
    return;
  }
  {
    // The dialog is owned here and destroyed at the end of the block, before any rows are written.
    std::unique_ptr<QDialog> dialog(mappingDialog(cols));
    if (zr::ui::execModal(*dialog) != QDialog::Accepted) {
      // leaving the pairs unset ends the import window as well, with nothing imported
      accept();
      return;
    }
  }
  if (!confirm())
    return;
  auto &db = zr::db::namedDatabase(QString::fromUtf16(zr::sql::kDatabaseName));
  // The mapping used is read back from the database under the variant's key after the dialog
  // closes, not taken from the dialog.
  const Mapping m = loadMapping(db, m_target, mappingKey());
  std::unique_ptr<zr::workbook::SheetReader> sheet;
  try {
    // A second reader is opened, so the import reads every row and not only those left after the
    // preview.
    sheet = zr::workbook::SheetReader::open(m_path);
  } catch (const zr::workbook::ReadError &) {
    zr::ui::ShowWarning(zr::workbook::openFailureMessage(m_path));
    return;
  }
  Options o;
  o.userName = zr::db::CurrentUserName;
  o.workingDate =
      zr::db::WorkingDate.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : zr::db::WorkingDate;
  o.numberingMode = zr::db::ArchiveNumberingMode;
  zr::ui::TZRThread progress(this);
  progress.Caption = volumes ? u"正在导入档案资料....."_qs : u"正在导入" + zr::db::ItemTitle + u".....";
  progress.SetMax(int(qMin<qint64>(m_rowCount, INT_MAX)));
  progress.Start();
  QElapsedTimer pumped;
  pumped.start();
  bool polled = false;
  // The callback captures locals of this method by reference, so it is only valid while run is
  // executing.
  o.progress = [&](qint64 read) {
    // The window is looked at between rows, a few times a second: often enough for the stop
    // button, rarely enough to cost nothing against the rows.
    if (polled && pumped.elapsed() < 100)
      return true;
    polled = true;
    pumped.restart();
    // The rows read are capped at the bar's maximum, which is itself the capped row count.
    const int at = int(qMin<qint64>(read, ProgressBar1->maximum()));
    ProgressBar1->setValue(at);
    progress.SetPosition(at);
    // Returning false here, once the user has stopped the progress window, makes the importer
    // stop.
    return !progress.Stopped();
  };
  m_outcome = run(*sheet, m, o);
  // Whatever the outcome, the progress window is stopped, the results are shown, the variant's
  // imported() hook runs and the window closes.
  progress.Stop();
  ProgressBar1->setValue(0);
  report();
  imported();
  accept();
}

void TExcelIntoForm::report() {
  const bool volumes = m_target == Target::Volumes;
  // Failed rows are listed first, then imported rows that carry a notice, each headed by its sheet
  // row number. The list is shown only when at least one of the two exists.
  if (!m_outcome.failures.isEmpty() || !m_outcome.notices.isEmpty()) {
    zr::ui::TErrorMsgForm list(this);
    list.setFileName(volumes ? u"档案资料导入错误"_qs : zr::db::ItemTitle + u"导入错误");
    const QString separator = u"--------------------------------------------------"_qs;
    for (const RowFailure &f : m_outcome.failures) {
      list.addLine((volumes ? u"档案记录:第"_qs : u"档案明细:第"_qs) + QString::number(f.row) + u"行");
      list.addLine((volumes ? u"该档案资料导入过程发生错误，没能导入到临时库中: "_qs
                            : u"该档案明细导入过程发生错误，没能导入到数据库中: "_qs) +
                   f.message);
      list.addLine(separator);
    }
    for (const RowFailure &f : m_outcome.notices) {
      list.addLine((volumes ? u"档案记录:第"_qs : u"档案明细:第"_qs) + QString::number(f.row) + u"行");
      list.addLine(u"已导入,但"_qs + f.message);
      list.addLine(separator);
    }
    zr::ui::execModal(list);
  }
  // An error that stopped the import is shown apart from the row list.
  if (!m_outcome.error.isEmpty())
    zr::ui::ShowWarning(m_outcome.error);
  const QString done = volumes ? u"档案资料导入完成"_qs : zr::db::ItemTitle + u"导入完成";
  // The completion message and the outcome's summary are shown on every run, even after a stop or
  // an error.
  zr::ui::prompter().message({this, QString::fromUtf16(zr::ui::kInfoCaption),
                              done + u'\n' + m_outcome.summary(), zr::ui::Icon::Information,
                              zr::ui::Buttons::Ok, true});
}

} // namespace zr::excel
