#pragma once
// "打印预览窗口": the preview of the fixed list reports, with page navigation, zoom, printing,
// page margins kept per report name, report variants, and "导到Excel" of the report's rows.
#include "platform/report/reportruntime.h"
#include "platform/workbook/excelexport.h"
#include "printing/printmargins.h"

#include <QtWidgets/QDialog>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace zr::report {
class PreviewView;
}

namespace zr::printing {

class TPrevForm : public QDialog {
  Q_OBJECT
public:
  explicit TPrevForm(QWidget *parent = nullptr);

  zr::report::PreviewView *OwnQRPre;
  QLabel *sbarPrint;
  QToolButton *sbtn100, *sbtnAll, *sbtnFirst, *sbtnPre, *sbtnNext, *sbtnEnd, *PrintSB, *PdfSB, *Button_Set,
      *Button_Excel, *CloseSB;
  QMenu *PopupMenu;
  QAction *PrinterSetupItem, *ZoomInItem, *ZoomOutItem;

  // The report: its template, the rows it prints (kept by the caller for the window's life),
  // its name (the key of its margins) and the organisation it prints. Lays it out and shows
  // page 1.
  void setReport(const zr::report::Template &report, const zr::report::DataSource *rows, const QString &name,
                 const QString &organisation);
  bool hasReport() const;
  const zr::report::Template &report() const { return m_runtime.report(); }
  QString reportName() const { return m_name; }

  // Export: the columns, the "序号" flag; the button shows when the caller enables it.
  zr::workbook::TExcelFieldArray ExcelColumns;
  bool ID = false;
  void setExcelEnabled(bool on);

  // Report variants: texts separated by ";", a "设置:" text naming a variant of its own; the
  // chosen index is kept in the settings store under the value name.
  QString Variants;
  int CurrentVariant = 0;
  QString VariantValueName;

  QString DataBaseName;

  void sbtn100Click();
  void sbtnAllClick();
  void sbtnFirstClick();
  void sbtnPreClick();
  void sbtnNextClick();
  void sbtnEndClick();
  void PrintSBClick();
  void PdfSBClick();
  void Button_SetClick();
  void Button_ExcelClick();

protected:
  void keyPressEvent(QKeyEvent *e) override;
  void contextMenuEvent(QContextMenuEvent *e) override;

private:
  void showStatus(bool first);
  void chooseVariant();
  void setMargins();
  zr::report::TReportRunTime m_runtime;
  const zr::report::DataSource *m_rows = nullptr;
  QString m_name;
};

} // namespace zr::printing
