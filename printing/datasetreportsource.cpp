/*
 * Presents a dataset's fields to a report as numbered columns, under their print display names and
 * case-insensitive aliases. When the dataset is open, has a database, is not being edited and
 * holds no pending updates, its SQL is run again through a StatementReportSource, and values come
 * from there. Otherwise values come from the dataset's own rows. A field number is a position in
 * m_columns, which holds the column in whichever source is used.
 */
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
  // The column a field of the dataset is read from: the statement's, or the window's cache.
  auto columnOf = [&](const QString &fieldName) {
    const zr::data::Field *field = ds ? ds->findField(fieldName) : nullptr;
    if (!field)
      return -1;
    // Within the statement's result names, a field matches only by its whole name, ignoring case,
    // with its characters escaped so they count literally. A name the statement lacks gives -1,
    // and that field is skipped.
    return m_statement ? int(m_statement->fieldNames().indexOf(
                             QRegularExpression(u'^' + QRegularExpression::escape(fieldName) + u'$',
                                                QRegularExpression::CaseInsensitiveOption)))
                       : field->index();
  };
  const bool detail = letter == u'D';
  // The first pass takes this side's print fields (detail for 'D', the others otherwise), so this
  // side's field wins when two share a display name.
  for (const bool own : {true, false})
    for (const zr::fw::TPrintFields &f : fields) {
      if (((f.DataSet == u"D") == detail) != own || f.DisplayName.isEmpty() ||
          m_names.contains(f.DisplayName))
        continue;
      const int column = columnOf(f.FieldName);
      if (column < 0)
        continue;
      m_names << f.DisplayName;
      m_columns << column;
    }
  if (!ds)
    return;
  // Keys are trimmed and upper-cased, and the first alias of a key wins. A column already listed
  // is reused, not added again.
  auto alias = [&](const QString &name, int column) {
    const QString key = name.trimmed().toUpper();
    if (key.isEmpty() || m_names.contains(name) || m_otherNames.contains(key))
      return;
    int at = int(m_columns.indexOf(column));
    if (at < 0) {
      at = int(m_columns.size());
      m_columns << column;
    }
    m_otherNames.insert(key, at);
  };
  const QStringList names = ds->fieldNames();
  for (const QString &name : names)
    if (const int column = columnOf(name); column >= 0)
      alias(name, column);
  for (const QString &name : names)
    if (const int column = columnOf(name); column >= 0)
      alias(ds->findField(name)->displayLabel, column);
}

int DatasetReportSource::fieldIndex(const QString &name) const {
  const int i = int(m_names.indexOf(name));
  // " amount " finds a field named Amount through its alias.
  return i >= 0 ? i : m_otherNames.value(name.trimmed().toUpper(), -1);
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
