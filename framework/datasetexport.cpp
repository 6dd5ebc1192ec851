/*
 * Adapts a dataset to the workbook writer's row interface and runs the save-and-write sequence for
 * a list export. DatasetRowSource reads rows through valueAt at its own position, so first() and
 * next() never touch the dataset's cursor. A null or closed dataset reads as empty. exportToExcel
 * asks for a file name, forces the .xlsx extension and hands the rows and column sets to the
 * writer.
 */
#include "framework/datasetexport.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/datasetmodel.h"
#include "platform/ui/prompter.h"

namespace zr::fw {

bool DatasetRowSource::isOpen() const {
  return m_ds && m_ds->isActive();
}

qint64 DatasetRowSource::recordCount() const {
  return isOpen() ? m_ds->recordCount() : 0;
}

bool DatasetRowSource::eof() const {
  return !isOpen() || m_pos >= m_ds->recordCount();
}

int DatasetRowSource::fieldIndex(const QString &name) const {
  // Field names are compared upper-cased; a name not found, or any name on a closed source, gives
  // -1.
  return isOpen() ? int(m_ds->fieldNames().indexOf(name.toUpper())) : -1;
}

QString DatasetRowSource::text(int field) const {
  return zr::data::DatasetModel::display(m_ds->valueAt(m_pos, field));
}

bool exportToExcel(QWidget *owner, zr::data::Dataset *ds, const zr::workbook::TExcelFieldArray &columns,
                   const QString &reportName) {
  DatasetRowSource source(ds);
  return exportToExcel(owner, &source, columns, reportName);
}

bool exportToExcel(QWidget *owner, zr::workbook::RowSource *rows,
                   const zr::workbook::TExcelFieldArray &columns, const QString &reportName, bool id,
                   const zr::workbook::TExcelFieldArray &titles,
                   const zr::workbook::TExcelFieldArray &footers) {
  zr::ui::FileRequest request;
  request.owner = owner;
  request.kind = zr::ui::FileDialogKind::Save;
  request.caption = QStringLiteral("导出到Excel文件");
  request.directory = reportName + u".xlsx";
  request.filter = QStringLiteral("Excel|*.xlsx");
  QString path = zr::ui::prompter().file(request);
  // An empty path from the dialog ends the export before anything is written.
  if (path.isEmpty())
    return false;
  // e.g. a name typed as "report" becomes "report.xlsx", while "A.XLSX" is kept as it is.
  if (!path.endsWith(u".xlsx", Qt::CaseInsensitive))
    path += u".xlsx";
  zr::workbook::TZRExcel excel;
  excel.setDataSet(rows);
  excel.setReportName(reportName);
  excel.setID(id);
  excel.setFileName(path);
  return excel.ExportDataSet(columns, titles, footers);
}

} // namespace zr::fw
