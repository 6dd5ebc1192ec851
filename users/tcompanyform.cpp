#include "users/tcompanyform.h"

#include "db/globals.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"

#include <QtWidgets/QToolButton>

namespace zr::users {

using zr::fw::TFieldsData;

TCompanyForm::TCompanyForm(QWidget *owner) : zr::fw::TZRDForm(owner) {
  setObjectName(u"CompanyForm"_qs);
  setWindowTitle(u"单位资料编辑窗口"_qs);
  setFixedSize(500, 300);
  ProgramGroup = u"档案管理"_qs;
  ProgramName = u"单位名称录入编辑"_qs;
  OpenOnShow = true;
  for (QToolButton *b : {button_delete, button_find, button_print})
    b->hide();

  // Saved through the table's key (COMPANY_ID).
  Query->setTableName(u"SYS_COMPANY_TABLE"_qs, true);
  Query->setSql(u"SELECT  *  FROM  SYS_COMPANY_TABLE"_qs);
  auto text = [](const char16_t *field, const char16_t *caption, const char16_t *find = u"") {
    return TFieldsData{.FieldName = QString::fromUtf16(field),
                       .Caption = QString::fromUtf16(caption),
                       .DataKind = u"C"_qs,
                       .FindKind = QString::fromUtf16(find)};
  };
  TFieldsData id = text(u"COMPANY_ID", u"单位编号"), name = text(u"COMPANY_NAME", u"单位名称", u"T");
  id.Required = name.Required = true;
  id.Visible = false;
  TFieldsData created = text(u"CREATE_DATE", u"建档日期"), edited = text(u"EDIT_DATE", u"修改日期");
  created.DataKind = edited.DataKind = u"D"_qs;
  Query->SetColumnList({id, name, text(u"COMPANY_ADDRESS", u"单位地址", u"T"),
                        text(u"COMPANY_POSTCODE", u"邮编", u"T"), text(u"COMPANY_PHONE", u"电话", u"T"),
                        text(u"NOTE", u"备注"), text(u"CREATE_NAME", u"建档人员"), created,
                        text(u"EDIT_NAME", u"修改人员"), edited});
  zr::fw::TCheckData unique{.Message = u"单位重复"_qs,
                            .KeyField = u"COMPANY_ID"_qs,
                            .SelectSql = u"SELECT COMPANY_ID FROM SYS_COMPANY_TABLE WHERE "_qs};
  unique.Items[0] = {.FieldName = u"COMPANY_ID"_qs, .ColumnName = u"COMPANY_ID"_qs, .DataKind = u"C"_qs};
  Query->SetDuplicateChecks({unique});
  Query->SetInsertDefaults(
      {{.FieldName = u"COMPANY_ID"_qs, .Caption = u"单位编号"_qs, .Digits = 6, .Kind = u"C"_qs},
       {.FieldName = u"CREATE_NAME"_qs, .Value = zr::db::CurrentUserName, .Kind = u"A"_qs},
       {.FieldName = u"CREATE_DATE"_qs, .Value = zr::db::WorkingDate, .Kind = u"A"_qs}});
  Query->SetEditStamps({{.FieldName = u"EDIT_NAME"_qs, .Value = zr::db::CurrentUserName},
                        {.FieldName = u"EDIT_DATE"_qs, .Value = zr::db::WorkingDate}});
  Query->ActiveControl = u"ZRDBEdit1"_qs;

  ZRDBEdit1 = AddEditor("ZRDBEdit1", u"COMPANY_NAME"_qs);
  ZRDBEdit3 = AddEditor("ZRDBEdit3", u"COMPANY_ADDRESS"_qs);
  ZRDBEdit4 = AddEditor("ZRDBEdit4", u"COMPANY_POSTCODE"_qs);
  ZRDBEdit5 = AddEditor("ZRDBEdit5", u"COMPANY_PHONE"_qs);
  ZRDBEdit2 = AddEditor("ZRDBEdit2", u"NOTE"_qs);
}

// The system keeps one organisation row.
void TCompanyForm::button_addClick() {
  if (Query->isActive() && !Query->isEmpty())
    return zr::ui::ShowWarning(u"单位名称只能有一个"_qs);
  zr::fw::TZRDForm::button_addClick();
}

void TCompanyForm::button_saveClick() {
  zr::fw::TZRDForm::button_saveClick();
  if (Query->Saved)
    emit organisationRenamed(zr::db::OrganisationName = Query->fieldByName(u"COMPANY_NAME"_qs)->asString());
}

} // namespace zr::users
