#pragma once
// A window's dataset as the report engine reads it: fields by the display names of the print
// field list, and by the dataset's own column names and captions, so that a template keeps its
// values whatever captions a layout gives them; rows read without moving the window's cursor, the
// current row the cursor's.
// A list with no unsaved change is read forward through its own statement, so printing a
// million volumes holds a few hundred rows, not the whole list in the window's cache.
#include "framework/records.h"
#include "platform/report/datasource.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <memory>

namespace zr::data {
class Dataset;
}

namespace zr::db {
class StatementReportSource;
}

namespace zr::printing {

class DatasetReportSource final : public zr::report::DataSource {
public:
  // The entries of the list whose data-set letter is `letter` ("D" the items; any other letter
  // takes the entries not marked "D"), then the other entries whose field the dataset has: a list
  // printed alone is its report's master, whatever letter its window marks its entries with.
  DatasetReportSource(zr::data::Dataset *ds, const zr::fw::TPrintFieldsArray &fields, QChar letter);
  ~DatasetReportSource() override;
  // Whether the rows come through the statement rather than the window's dataset.
  bool readsStatement() const { return m_statement != nullptr; }

  QStringList fieldNames() const override { return m_names; }
  // A display name of the list; else a column name of the dataset (any case) or its caption.
  int fieldIndex(const QString &name) const override;
  int rowCount() const override;
  QVariant value(int row, int field) const override;
  int currentRow() const override;

private:
  QPointer<zr::data::Dataset> m_ds;
  QStringList m_names;
  QList<int> m_columns;             // the display names' columns, then the other names'
  QHash<QString, int> m_otherNames; // upper-cased column name or caption -> index in m_columns
  std::unique_ptr<zr::db::StatementReportSource> m_statement;
};

} // namespace zr::printing
