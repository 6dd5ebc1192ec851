#include "records/volumerules.h"

namespace zr::records {

namespace {
QString checkedColumn(const zr::fw::TCheckData &c) {
  return (c.KeyField.isEmpty() ? c.Items[0].FieldName : c.KeyField).trimmed().toUpper();
}
} // namespace

QString ApplyNumberingScope(zr::fw::TCheckDataArray &checks, zr::fw::TInsertDataArray &defaults, int mode,
                            const QString &categoryId) {
  const zr::catalogue::NumberingScope scope = zr::catalogue::ArchiveNumberingScope(mode, categoryId);
  if (!scope.ok())
    return scope.refusal;
  if (!scope.checkDuplicates)
    return {};
  // By column rather than by position: the browser leaves the number check out in mode 3, so
  // positions shift with the mode.
  for (zr::fw::TCheckData &c : checks)
    c.ExtraCondition = checkedColumn(c) == u"ARCHIVE_RECORD_ID" ? QString() : scope.duplicateCondition;
  for (zr::fw::TInsertData &d : defaults)
    if (d.FieldName.trimmed().compare(u"ARCHIVE_ID", Qt::CaseInsensitive) == 0)
      d.Condition = scope.counterCondition;
  return {};
}

} // namespace zr::records
