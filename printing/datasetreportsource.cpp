#include "printing/datasetreportsource.h"

#include "db/statementsources.h"
#include "platform/dataset/dataset.h"

#include <QtCore/QRegularExpression>

namespace zr::printing {

DatasetReportSource::DatasetReportSource(zr::data::Dataset *ds, const zr::fw::TPrintFieldsArray &fields,
                                         QChar letter)
    : m_ds(ds) {
  if (ds && ds->isActive() && ds->database() && !ds->isEditing() && ds->pendingUpdates() == 0)
    m_statement = std::make_unique<zr::db::StatementReportSource>(*ds->database(), ds->sql(), ds->params());
  const bool detail = letter == u'D';
  for (const zr::fw::TPrintFields &f : fields) {
    if ((f.DataSet == u"D") != detail || f.DisplayName.isEmpty() || m_names.contains(f.DisplayName))
      continue;
    const zr::data::Field *field = ds ? ds->findField(f.FieldName) : nullptr;
    if (!field)
      continue;
    const int column = m_statement ? int(m_statement->fieldNames().indexOf(QRegularExpression(
                                         u'^' + QRegularExpression::escape(f.FieldName) + u'$',
                                         QRegularExpression::CaseInsensitiveOption)))
                                   : field->index();
    if (column < 0)
      continue;
    m_names << f.DisplayName;
    m_columns << column;
  }
}

DatasetReportSource::~DatasetReportSource() = default;

int DatasetReportSource::rowCount() const {
  if (m_statement)
    return m_statement->rowCount();
  if (!m_ds || !m_ds->isActive())
    return 0;
  return int(m_ds->recordCount());
}

QVariant DatasetReportSource::value(int row, int field) const {
  if (field < 0 || field >= m_columns.size())
    return {};
  if (m_statement)
    return m_statement->value(row, m_columns[field]);
  if (!m_ds)
    return {};
  return m_ds->valueAt(row, m_columns[field]);
}

int DatasetReportSource::currentRow() const {
  return m_ds && m_ds->isActive() ? int(std::max<qint64>(0, m_ds->recNo())) : 0;
}

} // namespace zr::printing
