#pragma once
// A window's dataset as the report engine reads it: fields by the display names of the print
// field list, rows read without moving the window's cursor, the current row the cursor's.
#include "framework/records.h"
#include "platform/report/datasource.h"

#include <QtCore/QPointer>

namespace zr::data {
class Dataset;
}

namespace zr::printing {

class DatasetReportSource final : public zr::report::DataSource {
public:
  // The entries of the list whose data-set letter is `letter` ("D" the items; any other letter
  // takes the entries not marked "D"), each with a field the dataset has.
  DatasetReportSource(zr::data::Dataset *ds, const zr::fw::TPrintFieldsArray &fields, QChar letter);

  QStringList fieldNames() const override { return m_names; }
  int rowCount() const override;
  QVariant value(int row, int field) const override;
  int currentRow() const override;

private:
  QPointer<zr::data::Dataset> m_ds;
  QStringList m_names;
  QList<int> m_columns;
};

} // namespace zr::printing
