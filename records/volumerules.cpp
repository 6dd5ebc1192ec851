#include "records/volumerules.h"

namespace zr::records {

namespace {
QString checkedColumn(const zr::fw::TCheckData &c) {
  return (c.KeyField.isEmpty() ? c.Items[0].FieldName : c.KeyField).trimmed().toUpper();
}
} // namespace

QString ApplyNumberingScope(zr::fw::TCheckDataArray &checks, zr::fw::TInsertDataArray &defaults, int mode,
                            const QString &categoryId, const QString &previousCategoryId) {
  const zr::catalogue::NumberingScope scope = zr::catalogue::ArchiveNumberingScope(mode, categoryId);
  if (!scope.ok())
    return scope.refusal;
  if (!scope.checkDuplicates)
    return {};
  // By column rather than by position: the browser leaves the number check out in mode 3, so
  // positions shift with the mode.
  const bool moved = !previousCategoryId.isEmpty() &&
                     zr::catalogue::ArchiveNumberingScope(mode, previousCategoryId).duplicateCondition !=
                         scope.duplicateCondition;
  for (zr::fw::TCheckData &c : checks) {
    if (checkedColumn(c) == u"ARCHIVE_RECORD_ID") {
      c.ExtraCondition.clear();
      continue;
    }
    c.ExtraCondition = scope.duplicateCondition;
    // The stored row keeps its old category until the save, so the check cannot find it.
    if (moved)
      for (zr::fw::TCheckFieldsData &item : c.Items)
        item.OldValue = QVariant();
  }
  for (zr::fw::TInsertData &d : defaults)
    if (d.FieldName.trimmed().compare(u"ARCHIVE_ID", Qt::CaseInsensitive) == 0)
      d.Condition = scope.counterCondition;
  return {};
}

} // namespace zr::records
