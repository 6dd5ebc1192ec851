#include "users/tcompanyform.h"

#include "db/globals.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "printing/printpreviews.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QToolButton>

namespace zr::users {

using namespace zr::fw;

TCompanyForm::TCompanyForm(QWidget *owner) : TZRDForm(owner) {
  setObjectName(u"CompanyForm"_qs);
  setWindowTitle(u"单位资料编辑窗口"_qs);
  setFixedSize(500, 300);
  ProgramGroup = u"档案管理"_qs;
  ProgramName = u"单位名称录入编辑"_qs;
  OpenOnShow = true;
  for (QToolButton *b : {button_delete, button_find})
    b->hide();

  // Saved through the table's key (COMPANY_ID).
  Query->setTableName(u"SYS_COMPANY_TABLE"_qs, true);
  Query->setSql(u"SELECT  *  FROM  SYS_COMPANY_TABLE"_qs);
  Query->SetColumnList({column(u"COMPANY_ID"_qs).caption(u"单位编号"_qs).text().required().hidden(),
                        column(u"COMPANY_NAME"_qs).caption(u"单位名称"_qs).text().required().find(u"T"_qs),
                        column(u"COMPANY_ADDRESS"_qs).caption(u"单位地址"_qs).text().find(u"T"_qs),
                        column(u"COMPANY_POSTCODE"_qs).caption(u"邮编"_qs).text().find(u"T"_qs),
                        column(u"COMPANY_PHONE"_qs).caption(u"电话"_qs).text().find(u"T"_qs),
                        column(u"NOTE"_qs).caption(u"备注"_qs).text(),
                        column(u"CREATE_NAME"_qs).caption(u"建档人员"_qs).text(),
                        column(u"CREATE_DATE"_qs).caption(u"建档日期"_qs).date(),
                        column(u"EDIT_NAME"_qs).caption(u"修改人员"_qs).text(),
                        column(u"EDIT_DATE"_qs).caption(u"修改日期"_qs).date()});
  Query->SetDuplicateChecks({TCheckData::unique(u"SYS_COMPANY_TABLE"_qs, u"COMPANY_ID"_qs, u"单位重复"_qs)});
  Query->SetInsertDefaults({TInsertData::counter(u"COMPANY_ID"_qs, u"单位编号"_qs, {}, 6),
                            TInsertData::currentUser(u"CREATE_NAME"_qs, u"建档人员"_qs),
                            TInsertData::workingDate(u"CREATE_DATE"_qs, u"建档日期"_qs)});
  Query->SetEditStamps({TEditData::currentUser(u"EDIT_NAME"_qs), TEditData::workingDate(u"EDIT_DATE"_qs)});
  Query->ActiveControl = u"ZRDBEdit1"_qs;

  ZRDBEdit1 = AddEditor("ZRDBEdit1", u"COMPANY_NAME"_qs);
  ZRDBEdit3 = AddEditor("ZRDBEdit3", u"COMPANY_ADDRESS"_qs);
  ZRDBEdit4 = AddEditor("ZRDBEdit4", u"COMPANY_POSTCODE"_qs);
  ZRDBEdit5 = AddEditor("ZRDBEdit5", u"COMPANY_PHONE"_qs);
  ZRDBEdit2 = AddEditor("ZRDBEdit2", u"NOTE"_qs);
}

// The program offers no print right of its own: whoever may open the window may print the
// organisation list it shows.
void TCompanyForm::showEvent(QShowEvent *e) {
  TZRDForm::showEvent(e);
  if (!e->spontaneous()) {
    DS->RightPrint = Rights.Browse;
    button_print->setEnabled(Rights.Browse);
    DS->switchControls();
  }
}

void TCompanyForm::button_printClick() {
  zr::printing::PreviewCompanyList(this);
}

// The system keeps one organisation row.
void TCompanyForm::button_addClick() {
  if (Query->isActive() && !Query->isEmpty())
    return zr::ui::ShowWarning(u"单位名称只能有一个"_qs);
  TZRDForm::button_addClick();
}

void TCompanyForm::button_saveClick() {
  TZRDForm::button_saveClick();
  if (Query->Saved)
    emit organisationRenamed(zr::db::OrganisationName = Query->fieldByName(u"COMPANY_NAME"_qs)->asString());
}

} // namespace zr::users
