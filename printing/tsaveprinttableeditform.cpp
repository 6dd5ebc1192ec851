/*
 * Edits the SYS_PRINT_NAME_TABLE catalogue rows of one PRINT_INDEX and PRINT_TYPE inside the
 * framework's pop-up record form. Prepare stores the kind, type, body place and new body, then
 * reopens the query on statement(). beforePost stamps the stored kind and type into every posted
 * row. Saving an inserted row does not use the framework's post: it writes the catalogue row and
 * its body through SaveTemplate, then reopens the list on the final key. Delete removes the row
 * and its body through DeleteTemplate, and OK needs a current row.
 */
#include "printing/tsaveprinttableeditform.h"

#include "controls/zredits.h"
#include "db/exceptionhandler.h"
#include "db/sqltext.h"
#include "framework/forms/recordactions.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "printing/reportactions.h"

#include <QtCore/QStringBuilder>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace zr::printing {

using namespace zr::fw;

TSavePrintTableEditForm::TSavePrintTableEditForm(QWidget *owner) : TZRAppPopForm(owner) {
  setObjectName(u"SavePrintTableEditForm"_qs);
  setWindowTitle(u"报表模板资料录入编辑窗口"_qs);
  resize(560, 380);
  auto *row = new QHBoxLayout(Panel3);
  Label1 = new QLabel(u"报表模板标题"_qs, Panel3);
  Label1->setObjectName(u"Label1"_qs);
  ZRDBEdit1 = new zr::controls::TZRDBEdit(Panel3);
  ZRDBEdit1->setObjectName(u"ZRDBEdit1"_qs);
  row->addWidget(Label1);
  row->addWidget(ZRDBEdit1, 1);
  button_add->setText(u"增加[F5]"_qs);
  button_find->hide();
  Button_Print->hide();
  button_All = popButton(Panel2, "button_All", u"全部数据"_qs);
  connect(button_All, &QPushButton::clicked, this, &TSavePrintTableEditForm::button_AllClick);
  ZRChild->CloseRefusal = u"必须保存或取消新增、修改的数据"_qs;

  Query->setTableName(u"SYS_PRINT_NAME_TABLE"_qs);
  Query->SetColumnList({column(u"PRINT_NAME"_qs).caption(u"报表模板标题"_qs).text().width(40).required(),
                        column(u"PRINT_ID"_qs).caption(u"报表模板编号"_qs).text().width(18),
                        column(u"PRINT_TYPE"_qs).caption(u"报表类型"_qs).text().hidden(),
                        column(u"PRINT_INDEX"_qs).caption(u"报表类别"_qs).text().hidden()});
  // PRINT_ID is checked for uniqueness across the whole table, not only within this kind.
  TCheckData check =
      TCheckData::unique(u"SYS_PRINT_NAME_TABLE"_qs, u"PRINT_ID"_qs, u"报表模板记录编号重复"_qs);
  check.RunAlways = true;
  Query->SetDuplicateChecks({check});
  // The default PRINT_ID for a new row comes from TInsertData::timeKey with the "BX" prefix and 12
  // digits.
  TInsertData id = TInsertData::timeKey(u"PRINT_ID"_qs, u"BX"_qs);
  id.Digits = 12;
  Query->SetInsertDefaults({id});
  // Rows are found by their key; a retitled row keeps the designer's type.
  Query->setUpdateObject(
      {{},
       u"UPDATE SYS_PRINT_NAME_TABLE SET PRINT_NAME = :PRINT_NAME, PRINT_TYPE = :PRINT_TYPE "
       u"WHERE PRINT_INDEX = :OLD_PRINT_INDEX AND PRINT_ID = :OLD_PRINT_ID"_qs,
       u"DELETE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = :OLD_PRINT_INDEX AND "
       u"PRINT_ID = :OLD_PRINT_ID"_qs});
  ZRDBEdit1->setDataSource(Query, u"PRINT_NAME"_qs);
  // Kind and type are hidden columns the user never edits, so each post writes the values Prepare
  // stored. Posted rows therefore stay in the list that statement() selects.
  Query->beforePost = [this](zr::data::Dataset &ds) {
    if (auto *f = ds.findField(u"PRINT_TYPE"_qs))
      f->setValue(m_type);
    if (auto *f = ds.findField(u"PRINT_INDEX"_qs))
      f->setValue(m_index);
  };
}

// Both values are embedded as literals through zr::db::quote. Sorting by PRINT_ID makes the list
// follow key order.
QString TSavePrintTableEditForm::statement() const {
  return u"SELECT  *  FROM  SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = " % zr::db::quote(m_index) %
         u" AND PRINT_TYPE = " % zr::db::quote(m_type) % u" ORDER BY PRINT_ID";
}

// Must run before the form is used, because the statement, add, save and delete all read these
// stored values. The query is closed before setSql so that reopening uses the new text.
void TSavePrintTableEditForm::Prepare(const QString &printIndex, const QString &printType,
                                      const TemplatePlace &place, const QByteArray &newBody) {
  m_index = printIndex;
  m_type = printType;
  m_place = place;
  m_body = newBody;
  Query->CloseData();
  Query->setSql(statement());
  Query->OpenData();
}

// Reads the four columns of the current record. A missing field gives an empty string instead of
// failing.
TemplateRow TSavePrintTableEditForm::SelectedTemplate() const {
  if (!Query->isActive() || Query->isEmpty())
    return {};
  auto text = [this](const char16_t *name) {
    const auto *f = Query->findField(QString::fromUtf16(name));
    return f ? f->asString() : QString();
  };
  return {text(u"PRINT_INDEX"), text(u"PRINT_ID"), text(u"PRINT_NAME"), text(u"PRINT_TYPE")};
}

// The count is per PRINT_INDEX across every type, so a kind already at kMaxTemplatesPerKind
// refuses a new row of any type. A database error is reported and no insert starts.
void TSavePrintTableEditForm::button_addClick() {
  try {
    if (TemplateCount(*Query->database(), m_index) >= kMaxTemplatesPerKind)
      return zr::ui::ShowWarning(tooManyTemplatesMessage());
  } catch (const std::exception &) {
    return zr::db::HandleException(this, std::current_exception());
  }
  TZRAppPopForm::button_addClick();
}

// Edits of existing rows go through the framework's post with the update statement above; only
// inserts take the path below.
void TSavePrintTableEditForm::button_saveClick() {
  if (!Query->isActive() || Query->state() != zr::data::State::Insert)
    return TZRAppPopForm::button_saveClick();
  // A new row is the designer's layout saved under a new title: the body goes with the row, so
  // the catalogue never names a template that has none.
  if (auto *f = Query->findField(u"PRINT_NAME"_qs))
    f->setValue(ZRDBEdit1->text());
  if (!Query->ValidateRecord())
    return;
  TemplateRow row = SelectedTemplate();
  row.PrintIndex = m_index;
  row.PrintType = m_type;
  if (!TemplateAction(this, [&] {
        zr::sql::Database &db = *Query->database();
        // An empty key, or one already present in this kind, is replaced by NewTemplateId, so the
        // save never overwrites another template's body.
        if (row.PrintId.isEmpty() || !FindTemplate(db, m_index, row.PrintId).isNull())
          row.PrintId = NewTemplateId(db, m_place);
        SaveTemplate(db, m_place, row, m_body);
      }))
    return;
  // The insert is cancelled rather than posted because SaveTemplate has already written the row.
  // Reopening shows it, and locate moves to it by its final key.
  Query->cancel();
  Query->CloseData();
  Query->OpenData();
  Query->locate({u"PRINT_ID"_qs}, {row.PrintId});
}

void TSavePrintTableEditForm::button_deleteClick() {
  const TemplateRow row = SelectedTemplate();
  // Nothing is deleted while the list is empty or a record is being edited.
  if (row.isNull() || Query->isEditing())
    return;
  if (!zr::ui::Confirm(u"请确认是否删除"_qs))
    return;
  if (!TemplateAction(this, [&] { DeleteTemplate(*Query->database(), m_place, row); }))
    return;
  // The record number is kept so the cursor stays near the deleted row: at 5 with 5 rows left, it
  // moves to min(5, 4) = 4. At 0 it is left where the reopen puts it.
  const qint64 at = Query->recNo();
  Query->CloseData();
  Query->OpenData();
  if (at > 0)
    Query->moveTo(std::min<qint64>(at, Query->recordCount() - 1));
}

void TSavePrintTableEditForm::button_OkClick() {
  if (!Query->isActive() || Query->isEmpty())
    return zr::ui::ShowWarning(u"必须选择一个记录"_qs);
  TZRAppPopForm::button_OkClick();
}

// Reruns the same statement, so the list of this kind and type is reloaded from the database.
void TSavePrintTableEditForm::button_AllClick() {
  Query->CloseData();
  Query->setSql(statement());
  Query->OpenData();
}

} // namespace zr::printing
