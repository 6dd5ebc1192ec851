#include "printing/datasetreportsource.h"

#include "platform/dataset/dataset.h"

namespace zr::printing {

DatasetReportSource::DatasetReportSource(zr::data::Dataset *ds, const zr::fw::TPrintFieldsArray &fields,
                                         QChar letter)
    : m_ds(ds) {
  const bool detail = letter == u'D';
  for (const zr::fw::TPrintFields &f : fields) {
    if ((f.DataSet == u"D") != detail || f.DisplayName.isEmpty() || m_names.contains(f.DisplayName))
      continue;
    const zr::data::Field *field = ds ? ds->findField(f.FieldName) : nullptr;
    if (!field)
      continue;
    m_names << f.DisplayName;
    m_columns << field->index();
  }
}

int DatasetReportSource::rowCount() const {
  if (!m_ds || !m_ds->isActive())
    return 0;
  return int(m_ds->recordCount());
}

QVariant DatasetReportSource::value(int row, int field) const {
  if (!m_ds || field < 0 || field >= m_columns.size())
    return {};
  return m_ds->valueAt(row, m_columns[field]);
}

int DatasetReportSource::currentRow() const {
  return m_ds && m_ds->isActive() ? int(std::max<qint64>(0, m_ds->recNo())) : 0;
}

} // namespace zr::printing
