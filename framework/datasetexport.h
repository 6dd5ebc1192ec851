#pragma once
// The list export of a window: the rows of its dataset, read without moving its cursor, written
// to a workbook the user names in the save-file dialog.
#include "platform/workbook/excelexport.h"

class QWidget;

namespace zr::data {
class Dataset;
}

namespace zr::fw {

// Every row of an open dataset as the workbook writer reads them; the cursor stays where it is.
class DatasetRowSource final : public zr::workbook::RowSource {
public:
  explicit DatasetRowSource(zr::data::Dataset *ds) : m_ds(ds) {}
  bool isOpen() const override;
  qint64 recordCount() const override;
  void first() override { m_pos = 0; }
  bool eof() const override;
  void next() override { ++m_pos; }
  int fieldIndex(const QString &name) const override;
  QString text(int field) const override;

private:
  zr::data::Dataset *m_ds;
  qint64 m_pos = 0;
};

// Asks for the file (proposing reportName.xlsx) and writes the sheet named after reportName.
// False when cancelled or when the writer failed (it has said why).
bool exportToExcel(QWidget *owner, zr::data::Dataset *ds, const zr::workbook::TExcelFieldArray &columns,
                   const QString &reportName);
// The same for rows of any source (a report's rows), with the "序号" column when id is set, and
// the title and footer entries of the sheet.
bool exportToExcel(QWidget *owner, zr::workbook::RowSource *rows,
                   const zr::workbook::TExcelFieldArray &columns, const QString &reportName, bool id = false,
                   const zr::workbook::TExcelFieldArray &titles = {},
                   const zr::workbook::TExcelFieldArray &footers = {});

} // namespace zr::fw
