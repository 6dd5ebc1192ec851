/*
 * Implements a self-deleting preview window for a rendered report. setReport runs the template
 * over a row source through the window's own runtime and shows the pages; toolbar buttons, keys
 * and a context menu then drive zoom, paging, printing, PDF output, Excel export and page
 * settings. Actions that need a report warn when setReport was given no rows. Margin and variant
 * changes are stored for later, but they do not lay out the shown pages again, so the user is told
 * to reopen.
 */
#include "printing/tprevform.h"

#include "controls/find/findforms.h"
#include "framework/datasetexport.h"
#include "platform/report/reportpreview.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "printing/fixedlists.h"
#include "printing/tsetprintform.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::printing {

namespace {
// Shared by setMargins and chooseVariant, whose changes show only in a new preview.
const QString kReopen = QStringLiteral("请关闭打印预览窗口后，再重新打开");
}

TPrevForm::TPrevForm(QWidget *parent)
    : QDialog(parent), DataBaseName(QString::fromUtf16(zr::sql::kDatabaseName)) {
  setObjectName(QStringLiteral("PrevForm"));
  setWindowTitle(QStringLiteral("打印预览窗口"));
  // Qt deletes the window once it closes, so a caller's pointer to it must not be used after
  // closing.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(900, 575);
  auto *outer = new QVBoxLayout(this);
  auto *bar = new QHBoxLayout;
  auto button = [&](const char *name, const QString &text, void (TPrevForm::*slot)()) {
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(b, &QToolButton::clicked, this, slot);
    bar->addWidget(b);
    return b;
  };
  sbtn100 = button("sbtn100", QStringLiteral("按1:1显示"), &TPrevForm::sbtn100Click);
  sbtnAll = button("sbtnAll", QStringLiteral("整页显示"), &TPrevForm::sbtnAllClick);
  sbtnFirst = button("sbtnFirst", QStringLiteral("第一页"), &TPrevForm::sbtnFirstClick);
  sbtnPre = button("sbtnPre", QStringLiteral("前一页"), &TPrevForm::sbtnPreClick);
  sbtnNext = button("sbtnNext", QStringLiteral("下一页"), &TPrevForm::sbtnNextClick);
  sbtnEnd = button("sbtnEnd", QStringLiteral("末一页"), &TPrevForm::sbtnEndClick);
  PrintSB = button("PrintSB", QStringLiteral("F11 打印"), &TPrevForm::PrintSBClick);
  PdfSB = button("PdfSB", QStringLiteral("打印到PDF文件"), &TPrevForm::PdfSBClick);
  Button_Set = button("Button_Set", QStringLiteral("打印设置"), &TPrevForm::Button_SetClick);
  Button_Excel = button("Button_Excel", QStringLiteral("导到Excel"), &TPrevForm::Button_ExcelClick);
  CloseSB = button("CloseSB", QStringLiteral("F4 关闭"), &TPrevForm::reject);
  // Hidden until a caller turns it on through setExcelEnabled.
  Button_Excel->hide();
  bar->addStretch();
  outer->addLayout(bar);
  OwnQRPre = new zr::report::PreviewView(this);
  OwnQRPre->setObjectName(QStringLiteral("OwnQRPre"));
  outer->addWidget(OwnQRPre, 1);
  sbarPrint = new QLabel(this);
  sbarPrint->setObjectName(QStringLiteral("sbarPrint"));
  sbarPrint->setFrameShape(QFrame::StyledPanel);
  outer->addWidget(sbarPrint);

  PopupMenu = new QMenu(this);
  PrinterSetupItem = PopupMenu->addAction(QStringLiteral("打印机设定"));
  PrinterSetupItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  ZoomInItem = PopupMenu->addAction(QStringLiteral("放大"));
  ZoomOutItem = PopupMenu->addAction(QStringLiteral("缩小"));
  // The printer is chosen in the print dialog; the menu item redraws the page shown.
  connect(PrinterSetupItem, &QAction::triggered, OwnQRPre, &zr::report::PreviewView::redraw);
  connect(ZoomInItem, &QAction::triggered, OwnQRPre, &zr::report::PreviewView::zoomIn);
  connect(ZoomOutItem, &QAction::triggered, OwnQRPre, &zr::report::PreviewView::zoomOut);
}

// The row source is kept only as a pointer for Excel export and hasReport, so it must outlive the
// window. The name also keys the saved margins and names the PDF and the export.
void TPrevForm::setReport(const zr::report::Template &report, const zr::report::DataSource *rows,
                          const QString &name, const QString &organisation) {
  m_name = name;
  m_rows = rows;
  m_runtime.setTemplate(report);
  m_runtime.setDataSet(const_cast<zr::report::DataSource *>(rows));
  m_runtime.setVariable(QStringLiteral("单位名称"), organisation);
  // The document is rendered once here; printing and PDF reuse these pages rather than running the
  // template again.
  OwnQRPre->setDocument(m_runtime.run());
  showStatus(true);
}

bool TPrevForm::hasReport() const {
  return m_rows != nullptr;
}

void TPrevForm::setExcelEnabled(bool on) {
  Button_Excel->setVisible(on);
}

// The first status after the pages arrive is worded without the blank the navigation puts in.
void TPrevForm::showStatus(bool first) {
  const int count = OwnQRPre->pageCount(), page = OwnQRPre->currentPage();
  // With 3 pages on page 1, the first status reads "总共3页,第1页".
  sbarPrint->setText(first ? u"总共" % QString::number(count) % u"页,第" % QString::number(page) % u"页"
                           : zr::report::pageStatusText(count, page));
}

void TPrevForm::sbtn100Click() {
  OwnQRPre->zoomActual();
}
void TPrevForm::sbtnAllClick() {
  OwnQRPre->zoomWholePage();
}
void TPrevForm::sbtnFirstClick() {
  OwnQRPre->firstPage();
  showStatus(false);
}
void TPrevForm::sbtnPreClick() {
  OwnQRPre->priorPage();
  showStatus(false);
}
void TPrevForm::sbtnNextClick() {
  OwnQRPre->nextPage();
  showStatus(false);
}
void TPrevForm::sbtnEndClick() {
  OwnQRPre->lastPage();
  showStatus(false);
}

void TPrevForm::PrintSBClick() {
  if (!hasReport())
    return zr::ui::ShowWarning(QStringLiteral("没有报表对象"));
  if (!zr::report::printerInstalled())
    return zr::ui::ShowWarning(QStringLiteral("未安装打印机"));
  zr::report::printDocument(OwnQRPre->document(), this);
}

void TPrevForm::PdfSBClick() {
  if (!hasReport())
    return zr::ui::ShowWarning(QStringLiteral("没有报表对象"));
  zr::report::printDocumentToPdf(OwnQRPre->document(), this, m_name);
}

void TPrevForm::Button_SetClick() {
  if (!hasReport())
    return zr::ui::ShowWarning(QStringLiteral("没有报表对象"));
  // When variants are configured, the settings button picks a variant instead of editing margins.
  if (!Variants.isEmpty())
    return chooseVariant();
  setMargins();
}

void TPrevForm::setMargins() {
  const zr::report::PageSetup &page = m_runtime.report().page;
  TSetPrintForm f(this);
  f.setPageSize(page.sheetWidth(), page.sheetHeight());
  // Margins are passed in the order top, bottom, left, right, matching the Margins fields read
  // back below.
  f.setMargins({page.top, page.bottom, page.left, page.right});
  if (zr::ui::execModal(f) != QDialog::Accepted)
    return;
  const Margins m = f.margins();
  // The open report keeps its layout; the margins count from the next preview on.
  zr::report::Template t = m_runtime.report();
  t.page.top = m.top;
  t.page.bottom = m.bottom;
  t.page.left = m.left;
  t.page.right = m.right;
  m_runtime.setTemplate(t);
  // A failed save is reported, but the runtime template already holds the new margins.
  if (!saveMargins(DataBaseName, m_name, m))
    zr::ui::ShowError(QStringLiteral("设置参数保存错误"));
  zr::ui::ShowWarning(kReopen);
}

void TPrevForm::chooseVariant() {
  QStringList items;
  QList<bool> own;
  // The list is split on ';' with empty entries dropped. Entries starting with "设置:" are marked as
  // own and shown without those three characters, so "A;设置:B" lists A and B with own set to false
  // and true.
  for (const QString &v : Variants.split(u';', Qt::SkipEmptyParts)) {
    const bool set = v.startsWith(u"设置:");
    own << set;
    items << (set ? v.mid(3) : v);
  }
  if (items.isEmpty())
    return;
  zr::ctl::TSelectItemForm f(QStringLiteral("打印设置"), items, true, this);
  // Radio button ids are 1-based, and CurrentVariant is clamped into range: with 2 items and
  // CurrentVariant 5, button 2 is checked.
  if (auto *b = f.RadioGroup->button(std::clamp(CurrentVariant, 0, int(items.size()) - 1) + 1))
    b->setChecked(true);
  if (zr::ui::execModal(f) != QDialog::Accepted)
    return;
  const int chosen = f.choice() - 1;
  // The choice is 1-based. No choice, or the variant already in use, writes nothing.
  if (chosen < 0 || chosen == CurrentVariant)
    return;
  CurrentVariant = chosen;
  // The stored value is the index, prefixed with "Set" for own entries: choosing own entry 1
  // stores "Set1".
  zr::ui::WriteSetting(VariantValueName, (own[chosen] ? u"Set"_qs : QString()) + QString::number(chosen));
  zr::ui::ShowWarning(kReopen);
}

void TPrevForm::Button_ExcelClick() {
  if (!hasReport())
    return zr::ui::ShowWarning(QStringLiteral("没有报表对象"));
  ReportRowSource rows(m_rows);
  zr::fw::exportToExcel(this, &rows, ExcelColumns, m_name, ID);
}

void TPrevForm::keyPressEvent(QKeyEvent *e) {
  // Plain means no Ctrl or Alt; Shift is still allowed. Ctrl+P goes through the menu item so that
  // the key and the menu do the same thing.
  const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (plain && e->key() == Qt::Key_F11)
    PrintSBClick();
  else if (plain && (e->key() == Qt::Key_F4 || e->key() == Qt::Key_Escape))
    reject();
  else if ((e->modifiers() & Qt::ControlModifier) && e->key() == Qt::Key_P)
    PrinterSetupItem->trigger();
  else if (plain && e->key() == Qt::Key_PageDown)
    sbtnNextClick();
  else if (plain && e->key() == Qt::Key_PageUp)
    sbtnPreClick();
  else
    QDialog::keyPressEvent(e);
}

void TPrevForm::contextMenuEvent(QContextMenuEvent *e) {
  // The menu opens at the pointer and does not block, unlike exec.
  PopupMenu->popup(e->globalPos());
}

} // namespace zr::printing
