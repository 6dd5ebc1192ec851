#include "framework/datasetexport.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/datasetmodel.h"
#include "platform/ui/common.h"
#include "platform/ui/prompter.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace zr::fw {
namespace {
DocumentOpener &opener() {
  static DocumentOpener o;
  return o;
}
} // namespace

DocumentOpener setDocumentOpener(DocumentOpener o) {
  DocumentOpener previous = std::move(opener());
  opener() = std::move(o);
  return previous;
}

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
  if (path.isEmpty())
    return false;
  if (!path.endsWith(u".xlsx", Qt::CaseInsensitive))
    path += u".xlsx";
  zr::workbook::TZRExcel excel;
  excel.setDataSet(rows);
  excel.setReportName(reportName);
  excel.setID(id);
  excel.setFileName(path);
  if (!excel.ExportDataSet(columns, titles, footers))
    return false;
  if (zr::ui::Confirm(u"数据已导出到Excel文件:"_qs + path + u"\n是否打开这个文件")) {
    const bool opened = opener() ? opener()(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened)
      zr::ui::ShowWarning(u"没有找到打开Excel文件的程序,文件已保存在:"_qs + path);
  }
  return true;
}

} // namespace zr::fw
