/*
 * Gives the volume import window its category picker and the volume-level steps of the import. The
 * chosen category is held in CategoryId and CategoryName, set at construction and through the
 * ellipsis button's chooser, and its path is shown in the read-only edit. checkTarget requires a
 * real category, and the layout, mapping key and dialog follow it. run passes the workbook to
 * importVolumes with auto-numbering taken from the numbering settings.
 */
#include "excel/tselectexcelintoform.h"

#include "catalogue/archivetypes.h"
#include "catalogue/numbering.h"
#include "catalogue/tselectarchivestypeform.h"
#include "controls/tzrtreeview.h"
#include "controls/zredits.h"
#include "db/queries.h"
#include "db/sqltext.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace zr::excel {
namespace {
zr::sql::Database &db() {
  return zr::db::namedDatabase(QString::fromUtf16(zr::sql::kDatabaseName));
}
// A real category is non-blank and not the catalogue root; e.g. an empty id, one of only spaces,
// and kRootId itself all fail.
bool isCategory(const QString &id) {
  return !id.trimmed().isEmpty() && id != QStringView(zr::catalogue::kRootId);
}
} // namespace

TSelectExcelIntoForm::TSelectExcelIntoForm(QWidget *parent, const QString &categoryId,
                                           const QString &categoryName)
    : TExcelIntoForm(parent, Target::Volumes) {
  setObjectName(u"SelectExcelIntoForm"_qs);
  setWindowTitle(u"档案资料从Excel文件导入临时中转库窗口"_qs);
  auto *row = new QHBoxLayout;
  Label2 = new QLabel(u"档案类别选择"_qs, this);
  ZRComboEdit2 = new zr::controls::TZRComboEdit(this);
  ZRComboEdit2->setObjectName(u"ZRComboEdit2"_qs);
  ZRComboEdit2->setReadOnly(true);
  ZRComboEdit2->setButtonEnabled(true);
  ZRComboEdit2->setGlyphKind(zr::controls::TGlyphKind::gkEllipsis);
  ZRComboEdit2->OnButtonClick = [this] { ZRComboEdit2ButtonClick(); };
  row->addWidget(Label2);
  row->addWidget(ZRComboEdit2, 1);
  m_top->addLayout(row);
  SetCategory(categoryId, categoryName);
}

void TSelectExcelIntoForm::SetCategory(const QString &id, const QString &name) {
  CategoryId = id;
  CategoryName = name;
  // The edit shows the category's path name only for a real category and is cleared otherwise,
  // while the id and name are stored either way.
  ZRComboEdit2->setText(isCategory(id) ? zr::catalogue::ArchiveTypePathName(db(), id) : QString());
}

void TSelectExcelIntoForm::ZRComboEdit2ButtonClick() {
  zr::catalogue::TSelectArchivesTypeForm chooser(this);
  // someone who is not a system user chooses within the top-level category only
  const QString top = zr::catalogue::TopArchiveTypeId(CategoryId);
  chooser.Prepare(
      top,
      zr::db::QueryValue(QString::fromUtf16(zr::sql::kDatabaseName),
                         u"SELECT ARCHIVE_TYPE_NAME FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = "_qs +
                             zr::db::quote(top)));
  // The current category is preselected when the tree has a node for it.
  if (auto *node = chooser.ZRTreeView->FindNode(CategoryId))
    chooser.ZRTreeView->setCurrentItem(node);
  // Cancelling, or choosing the root or a blank node, leaves the current category unchanged.
  if (zr::ui::execModal(chooser) != QDialog::Accepted || !isCategory(chooser.SelectedId))
    return;
  SetCategory(chooser.SelectedId, chooser.SelectedName);
}

bool TSelectExcelIntoForm::checkTarget() {
  if (isCategory(CategoryId))
    return true;
  zr::ui::ShowWarning(u"必须选择档案类别"_qs);
  ZRComboEdit2->setFocus();
  return false;
}

QString TSelectExcelIntoForm::mappingKey() const {
  return zr::excel::mappingKey(Target::Volumes, CategoryId);
}

QDialog *TSelectExcelIntoForm::mappingDialog(const QList<ArchiveColumn> &columns) {
  return new TSelectExcelFieldForm(this, columns, Headings(), mappingKey());
}

QList<ArchiveColumn> TSelectExcelIntoForm::columns() const {
  return MappableColumns(Target::Volumes, CategoryId);
}

bool TSelectExcelIntoForm::confirm() {
  // Only this category's staged records are replaced, so the question names it.
  return zr::ui::Confirm(volumeConfirmation(CategoryName));
}

Outcome TSelectExcelIntoForm::run(zr::workbook::SheetReader &sheet, const Mapping &m, const Options &o) {
  // The caller's options are copied, so only this run gets the numbering setting.
  Options numbered = o;
  // a row without an archive number takes the next one, as a volume added in the browser does
  numbered.autoArchiveNumbering = zr::catalogue::ReadNumberingSettings(db()).autoArchiveNumber;
  return importVolumes(db(), sheet, CategoryId, m, numbered);
}

} // namespace zr::excel
