/*
 * Shows a laid-out report on screen and sends it to a printer or a PDF file. PreviewView holds the
 * document, the 1-based page number and the zoom; every navigation or zoom call ends in refresh,
 * which hands one page and a dots-per-mm scale to the inner PageView and emits pageChanged.
 * ReportPreview puts a PreviewView in a dialog with a button bar and a status label that follows
 * that signal. Screen and printer both draw pages through paintPage, and the runtime functions at
 * the end lay the report out with run() first.
 */
#include "platform/report/reportpreview.h"

#include "platform/report/pagepainter.h"
#include "platform/report/reportruntime.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::report {

// Draws one page at a fixed scale; its fixed size follows the page so the scroll area can scroll
// it.
class PageView : public QWidget {
public:
  explicit PageView(QWidget *parent) : QWidget(parent) {}
  void setPage(Page page, double dotsPerMm) {
    m_page = std::move(page);
    m_k = dotsPerMm;
    // Truncated to whole pixels and widened by one: a 210 mm page at 4 dots/mm gives 841 px.
    setFixedSize(int(m_page.width * m_k) + 1, int(m_page.height * m_k) + 1);
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    paintPage(p, m_page, m_k);
  }

private:
  Page m_page;
  double m_k = 1;
};

PreviewView::PreviewView(QWidget *parent) : QScrollArea(parent) {
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setBackgroundRole(QPalette::Dark);
  m_view = new PageView(this);
  setWidget(m_view);
}

void PreviewView::setDocument(Document doc) {
  m_doc = std::move(doc);
  m_page = 1;
  refresh();
}

void PreviewView::showPage(int page) {
  // The max(1, …) keeps the upper bound at least 1, so an empty document still yields page 1;
  // showPage(0) on 3 pages gives 1, and nextPage on the last page stays there.
  m_page = std::clamp(page, 1, std::max(1, pageCount()));
  refresh();
}

void PreviewView::setZoom(double z) {
  // Zoom stays within 10% to 800%, so repeated zoomIn or zoomOut (factor 1.25) stops at the
  // bounds.
  m_zoom = std::clamp(z, 0.1, 8.0);
  refresh();
}

void PreviewView::zoomWholePage() {
  // Fits the page into the viewport less an 8 px margin, taking the smaller of the width and
  // height ratios: a 800x600 viewport, A4 at 96 dpi (about 3.78 px/mm) gives min(792/794,
  // 592/1123) ≈ 0.53.
  const QSize room = viewport()->size() - QSize(8, 8);
  const double k1 = logicalDpiX() / 25.4;
  // A zero page size would divide by zero, so the zoom is then left as it is.
  if (m_doc.pageWidth() <= 0 || m_doc.pageHeight() <= 0)
    return;
  setZoom(std::min(room.width() / (m_doc.pageWidth() * k1), room.height() / (m_doc.pageHeight() * k1)));
}

void PreviewView::redraw() {
  refresh();
}

void PreviewView::refresh() {
  // m_page is 1-based while Document::page takes a 0-based index; the scale is screen dots per mm
  // at 1:1 times the zoom.
  m_view->setPage(m_doc.page(m_page - 1), logicalDpiX() / 25.4 * m_zoom);
  emit pageChanged(m_page, pageCount());
}

QString pageStatusText(int pageCount, int page) {
  return u"总共" % QString::number(pageCount) % u"页, 第" % QString::number(page) % u"页";
}

ReportPreview::ReportPreview(Document doc, QWidget *parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("打印预览窗口"));
  resize(900, 700);
  auto *outer = new QVBoxLayout(this);
  auto *bar = new QHBoxLayout;
  m_view = new PreviewView(this);
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("sbarPrint"));
  // Makes a named tool button wired to the slot and appends it to the bar, so the bar's order is
  // the order of these calls.
  auto button = [&](const QString &name, const QString &text, auto slot) {
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    connect(b, &QToolButton::clicked, this, slot);
    bar->addWidget(b);
    return b;
  };
  button(QStringLiteral("sbtn100"), QStringLiteral("按1:1显示"), [this] { zoomActual(); });
  button(QStringLiteral("sbtnAll"), QStringLiteral("整页显示"), [this] { zoomWholePage(); });
  button(QStringLiteral("sbtnIn"), QStringLiteral("放大"), [this] { zoomIn(); });
  button(QStringLiteral("sbtnOut"), QStringLiteral("缩小"), [this] { zoomOut(); });
  button(QStringLiteral("sbtnFirst"), QStringLiteral("第一页"), [this] { firstPage(); });
  button(QStringLiteral("sbtnPre"), QStringLiteral("前一页"), [this] { priorPage(); });
  button(QStringLiteral("sbtnNext"), QStringLiteral("下一页"), [this] { nextPage(); });
  button(QStringLiteral("sbtnEnd"), QStringLiteral("末一页"), [this] { lastPage(); });
  button(QStringLiteral("PrintSB"), QStringLiteral("F11 打印"), [this] { printReport(); });
  button(QStringLiteral("PdfSB"), QStringLiteral("打印到PDF文件"), [this] { printToPdf(); });
  button(QStringLiteral("CloseSB"), QStringLiteral("F4 关闭"), [this] { reject(); });
  bar->addStretch();
  outer->addLayout(bar);
  outer->addWidget(m_view, 1);
  outer->addWidget(m_status);
  // Connected before setDocument so the status label already shows the first page.
  connect(m_view, &PreviewView::pageChanged, this, [this] { m_status->setText(statusText()); });
  m_view->setDocument(std::move(doc));
}

QString ReportPreview::statusText() const {
  return pageStatusText(pageCount(), currentPage());
}

bool ReportPreview::printReport() {
  return printDocument(document(), this);
}

bool ReportPreview::printToPdf() {
  return printDocumentToPdf(document(), this, m_title);
}

void ReportPreview::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_F11)
    printReport();
  else if (e->key() == Qt::Key_F4 || e->key() == Qt::Key_Escape)
    reject();
  else if (e->key() == Qt::Key_PageDown)
    nextPage();
  else if (e->key() == Qt::Key_PageUp)
    priorPage();
  else
    QDialog::keyPressEvent(e);
}

namespace {
QString &pdfPrinter() {
  static QString path;
  return path;
}
} // namespace

bool printerInstalled() {
  return !pdfPrinter().isEmpty() || !QPrinterInfo::availablePrinterNames().isEmpty();
}

void setPdfPrinter(const QString &path) {
  pdfPrinter() = path;
}

bool printDocument(const Document &doc, QWidget *parent) {
  if (!printerInstalled()) {
    zr::ui::ShowWarning(QStringLiteral("未安装打印机"));
    return false;
  }
  if (doc.pageCount() == 0)
    return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);
  // The paper is set to the document's own page size in mm, with full-page drawing so margins come
  // from the layout alone.
  printer.setPageSize(QPageSize(QSizeF(doc.pageWidth(), doc.pageHeight()), QPageSize::Millimeter));
  printer.setFromTo(1, doc.pageCount());
  if (!pdfPrinter().isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPrinter());
  }
  QPrintDialog dialog(&printer, parent);
  if (zr::ui::execModal(dialog) != QDialog::Accepted)
    return false;
  int from = 1, to = doc.pageCount();
  // A chosen range is clipped to the document: pages 2 to 99 of a 5-page report print 2 to 5.
  if (printer.printRange() == QPrinter::PageRange) {
    from = std::max(1, printer.fromPage());
    to = std::min(doc.pageCount(), printer.toPage());
  }
  QPainter painter;
  if (!painter.begin(&printer))
    return false;
  // Printer dots per mm; newPage is called only between pages, never before the first.
  const double k = printer.resolution() / 25.4;
  for (int i = from; i <= to; ++i) {
    if (i > from)
      printer.newPage();
    paintPage(painter, doc.page(i - 1), k);
  }
  return painter.end();
}

bool printDocumentToPdf(const Document &doc, QWidget *parent, const QString &title) {
  if (doc.pageCount() == 0)
    return false;
  zr::ui::FileRequest request;
  request.owner = parent;
  request.kind = zr::ui::FileDialogKind::Save;
  request.caption = QStringLiteral("打印到PDF文件");
  // The proposed file name is the trimmed title, or "报表" when it is blank, plus ".pdf".
  request.directory = (title.trimmed().isEmpty() ? QStringLiteral("报表") : title.trimmed()) + u".pdf";
  request.filter = QStringLiteral("PDF文件|*.pdf");
  QString path = zr::ui::prompter().file(request);
  if (path.isEmpty())
    return false;
  // Appends the extension only when missing; a name ending in ".PDF" is kept as typed.
  if (!path.endsWith(u".pdf", Qt::CaseInsensitive))
    path += u".pdf";
  QString why;
  // writePdf fills `why` on failure, and that text is what the user sees.
  if (!writePdf(doc, path, &why)) {
    zr::ui::ShowWarning(why);
    return false;
  }
  return true;
}

bool printReportToPdf(const TReportRunTime &rt, QWidget *parent) {
  return printDocumentToPdf(rt.run(), parent, rt.report().title);
}

bool printReport(const TReportRunTime &rt, QWidget *parent) {
  return printDocument(rt.run(), parent);
}

void previewReport(const TReportRunTime &rt, QWidget *parent) {
  // The title is set before the dialog runs so its PDF button proposes the report's name.
  ReportPreview p(rt.run(), parent);
  p.setTitle(rt.report().title);
  zr::ui::execModal(p);
}

} // namespace zr::report
