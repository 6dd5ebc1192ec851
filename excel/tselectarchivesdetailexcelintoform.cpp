/*
 * Fills in the item-level steps of the Excel import window for one volume. The target check needs
 * a volume key, and the column list, mapping key and mapping dialog all come from the item layout
 * of TopCategoryId. run hands the worksheet to importItems against the named database. After an
 * import the item list's query is closed and reopened, so it shows the rows just written.
 */
#include "excel/tselectarchivesdetailexcelintoform.h"

#include "db/globals.h"
#include "db/queries.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"

namespace zr::excel {
namespace {
zr::sql::Database &db() {
  return zr::db::namedDatabase(QString::fromUtf16(zr::sql::kDatabaseName));
}
} // namespace

TSelectArchivesDetailExcelIntoForm::TSelectArchivesDetailExcelIntoForm(QWidget *parent,
                                                                       zr::fw::TZRQuery *query,
                                                                       const QString &volumeKey,
                                                                       const QString &topCategoryId)
    : TExcelIntoForm(parent, Target::Items), Query(query), VolumeKey(volumeKey),
      TopCategoryId(topCategoryId) {
  setObjectName(u"SelectArchivesDetailExcelIntoForm"_qs);
  setWindowTitle(zr::db::ItemTitle + u"从Excel文件导入窗口");
}

// An import needs a volume for its items; a key of only spaces counts as none, so the warning is
// shown and false is returned.
bool TSelectArchivesDetailExcelIntoForm::checkTarget() {
  if (!VolumeKey.trimmed().isEmpty())
    return true;
  zr::ui::ShowWarning(u"没有档案资料"_qs);
  return false;
}

QString TSelectArchivesDetailExcelIntoForm::mappingKey() const {
  // The mapping key is built from the top-level category, so every volume under that category
  // shares one stored set of pairs.
  return zr::excel::mappingKey(Target::Items, TopCategoryId);
}

QDialog *TSelectArchivesDetailExcelIntoForm::mappingDialog(const QList<ArchiveColumn> &columns) {
  return new TSelectArchivesDetailExcelFieldForm(this, columns, Headings(), mappingKey());
}

QList<ArchiveColumn> TSelectArchivesDetailExcelIntoForm::columns() const {
  return MappableColumns(Target::Items, TopCategoryId);
}

bool TSelectArchivesDetailExcelIntoForm::confirm() {
  return zr::ui::Confirm(u"是否开始导入"_qs);
}

Outcome TSelectArchivesDetailExcelIntoForm::run(zr::workbook::SheetReader &sheet, const Mapping &m,
                                                const Options &o) {
  return importItems(db(), sheet, VolumeKey, m, o);
}

void TSelectArchivesDetailExcelIntoForm::imported() {
  // the list shows what was written, with its cursor at the top
  if (Query && Query->isActive() && !Query->isEditing()) {
    Query->close();
    Query->open();
  }
}

} // namespace zr::excel
