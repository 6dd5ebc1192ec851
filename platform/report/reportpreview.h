#pragma once
// Screen preview of a laid-out report. PreviewView is the page on screen with navigation and
// zoom, and nothing else: windows that preview put their own tool bar, status bar, menus and
// keys around it. ReportPreview is the plain dialog the template runtime previews in.
#include "platform/report/document.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QScrollArea>

class QLabel;

namespace zr::report {

class TReportRunTime;
class PageView;

class PreviewView : public QScrollArea {
  Q_OBJECT
public:
  explicit PreviewView(QWidget *parent = nullptr);

  // Shows a new document from its first page; the view owns it.
  void setDocument(Document doc);
  const Document &document() const { return m_doc; }
  bool hasDocument() const { return m_doc.pageCount() > 0; }

  int pageCount() const { return m_doc.pageCount(); }
  int currentPage() const { return m_page; } // 1-based
  double zoom() const { return m_zoom; }     // 1.0 is 1:1

  void firstPage() { showPage(1); }
  void priorPage() { showPage(m_page - 1); }
  void nextPage() { showPage(m_page + 1); }
  void lastPage() { showPage(pageCount()); }
  void showPage(int page);
  void zoomActual() { setZoom(1.0); }
  void zoomWholePage();
  void zoomIn() { setZoom(m_zoom * 1.25); }
  void zoomOut() { setZoom(m_zoom / 1.25); }
  void setZoom(double z);
  // Draws the page shown again.
  void redraw();

signals:
  // After a new document, a page change or a zoom change.
  void pageChanged(int page, int pageCount);

private:
  void refresh();
  Document m_doc;
  int m_page = 1;
  double m_zoom = 1.0;
  PageView *m_view;
};

class ReportPreview : public QDialog {
  Q_OBJECT
public:
  explicit ReportPreview(Document doc, QWidget *parent = nullptr);

  PreviewView *view() const { return m_view; }
  int pageCount() const { return m_view->pageCount(); }
  int currentPage() const { return m_view->currentPage(); }
  double zoom() const { return m_view->zoom(); }
  QString statusText() const;

  void firstPage() { m_view->firstPage(); }
  void priorPage() { m_view->priorPage(); }
  void nextPage() { m_view->nextPage(); }
  void lastPage() { m_view->lastPage(); }
  void zoomActual() { m_view->zoomActual(); }
  void zoomWholePage() { m_view->zoomWholePage(); }
  void zoomIn() { m_view->zoomIn(); }
  void zoomOut() { m_view->zoomOut(); }
  bool printReport();
  // "打印到PDF文件": the whole report into a file the user names.
  bool printToPdf();
  // The report's title: the name "打印到PDF文件" proposes.
  void setTitle(const QString &title) { m_title = title; }

  const Document &document() const { return m_view->document(); }

protected:
  void keyPressEvent(QKeyEvent *e) override;

private:
  PreviewView *m_view;
  QLabel *m_status;
  QString m_title;
};

// "总共3页, 第1页": the status line of a preview.
QString pageStatusText(int pageCount, int page);

// Whether the platform knows any printer (or a PDF printer stands in for them).
bool printerInstalled();
// A PDF file standing in for the platform's printers: printerInstalled() says yes and
// printDocument writes what the print dialog chose into that file through the same painting.
// An empty path gives the platform's printers back.
void setPdfPrinter(const QString &path);
// Prints every page (or the range chosen) to the printer the user picks in the platform's
// dialog, shown through zr::ui::execModal; false when cancelled, without printer or on failure.
// Without a printer it says "未安装打印机".
bool printDocument(const Document &doc, QWidget *parent);
// Writes every page into a PDF file the user names in the save dialog (the prompter's), the
// proposed name being the report's title; false when cancelled or not written (and said why).
// It needs no printer, so it is offered wherever printing is.
bool printDocumentToPdf(const Document &doc, QWidget *parent, const QString &title);
// The template runtime's print and preview: lays the report out and prints or previews it.
bool printReport(const TReportRunTime &rt, QWidget *parent = nullptr);
void previewReport(const TReportRunTime &rt, QWidget *parent = nullptr);
bool printReportToPdf(const TReportRunTime &rt, QWidget *parent = nullptr);

} // namespace zr::report
