/*
 * Edits the single organisation row in SYS_COMPANY_TABLE. The constructor builds the insert and
 * update statements from one column list, declares the grid columns and a duplicate check on
 * COMPANY_ID, and binds five edits on Panel1. Before an add or an edit, the program-wide working
 * date is reset to today and refreshStamps registers the generated values and stamps again. After
 * a successful save, the name goes to zr::db::OrganisationName and out through
 * organisationRenamed.
 */
#include "users/tcompanyform.h"

#include "controls/zredits.h"
#include "db/globals.h"
#include "db/queries.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "users/columns.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QToolButton>

namespace zr::users {

TCompanyForm::TCompanyForm(QWidget *owner) : zr::fw::TZRDForm(owner) {
  setObjectName(QStringLiteral("CompanyForm"));
  setWindowTitle(QStringLiteral("单位资料编辑窗口"));
  setFixedSize(500, 300);
  ProgramGroup = QStringLiteral("档案管理");
  ProgramName = QStringLiteral("单位名称录入编辑");
  button_delete->hide();
  button_find->hide();
  button_print->hide();

  Query->setTableName(QStringLiteral("SYS_COMPANY_TABLE"), true);
  Query->setSql(QStringLiteral("SELECT  *  FROM  SYS_COMPANY_TABLE"));
  // One list drives both statements, so a column added here is inserted and updated alike.
  // COMPANY_NAME, for instance, yields ":COMPANY_NAME" in VALUES and "COMPANY_NAME =
  // :COMPANY_NAME" in SET.
  const QString cols =
      QStringLiteral("COMPANY_ID,COMPANY_NAME,COMPANY_ADDRESS,COMPANY_POSTCODE,COMPANY_PHONE,NOTE,"
                     "CREATE_NAME,CREATE_DATE,EDIT_NAME,EDIT_DATE");
  QStringList params, sets;
  for (const QString &c : cols.split(u','))
    params << u':' + c, sets << c % u" = :" % c;
  // Update and delete find the row by both OLD_COMPANY_ID and OLD_COMPANY_NAME.
  UpdateSQL1 = {
      u"INSERT INTO SYS_COMPANY_TABLE(" % cols % u") VALUES(" % params.join(u',') % u')',
      u"UPDATE SYS_COMPANY_TABLE SET " % sets.join(u", ") %
          u" WHERE COMPANY_ID = :OLD_COMPANY_ID AND COMPANY_NAME = :OLD_COMPANY_NAME",
      QStringLiteral("DELETE FROM SYS_COMPANY_TABLE WHERE COMPANY_ID = :OLD_COMPANY_ID AND COMPANY_NAME = "
                     ":OLD_COMPANY_NAME")};
  Query->setUpdateObject(UpdateSQL1);
  // COMPANY_ID is required but hidden and gets no edit below; its value comes from the insert
  // defaults in refreshStamps.
  Query->SetColumnList({column(u"COMPANY_ID", u"单位编号", u"C", true, u"", false),
                        column(u"COMPANY_NAME", u"单位名称", u"C", true, u"T", true),
                        column(u"COMPANY_ADDRESS", u"单位地址", u"C", false, u"T", true),
                        column(u"COMPANY_POSTCODE", u"邮编", u"C", false, u"T", true),
                        column(u"COMPANY_PHONE", u"电话", u"C", false, u"T", true),
                        column(u"NOTE", u"备注", u"C", false, u"", true),
                        column(u"CREATE_NAME", u"建档人员", u"C", false, u"", true),
                        column(u"CREATE_DATE", u"建档日期", u"D", false, u"", true),
                        column(u"EDIT_NAME", u"修改人员", u"C", false, u"", true),
                        column(u"EDIT_DATE", u"修改日期", u"D", false, u"", true)});
  zr::fw::TCheckData unique;
  unique.Items[0] = {QStringLiteral("COMPANY_ID"), QStringLiteral("COMPANY_ID"), {}, {}, QStringLiteral("C")};
  // The statement stops at WHERE, leaving the condition on KeyField for the check to add.
  unique.SelectSql = QStringLiteral("SELECT COMPANY_ID FROM SYS_COMPANY_TABLE WHERE ");
  unique.KeyField = QStringLiteral("COMPANY_ID");
  unique.Message = QStringLiteral("单位重复");
  Query->SetDuplicateChecks({unique});
  // Called here so the defaults exist even before the first add.
  refreshStamps();
  // Refers by object name to the COMPANY_NAME edit, which is created only further down.
  Query->ActiveControl = QStringLiteral("ZRDBEdit1");

  auto *form = new QFormLayout(Panel1);
  // Each edit is parented to Panel1, bound to its field of Query, and laid out with its caption.
  // COMPANY_ID and the stamp columns get no edit.
  auto edit = [&](const char16_t *name, const char16_t *field, const char16_t *caption) {
    auto *e = new zr::controls::TZRDBEdit(Panel1);
    e->setObjectName(QString::fromUtf16(name));
    e->setDataSource(Query, QString::fromUtf16(field));
    form->addRow(QString::fromUtf16(caption), e);
    return e;
  };
  ZRDBEdit1 = edit(u"ZRDBEdit1", u"COMPANY_NAME", u"单位名称");
  ZRDBEdit3 = edit(u"ZRDBEdit3", u"COMPANY_ADDRESS", u"单位地址");
  ZRDBEdit4 = edit(u"ZRDBEdit4", u"COMPANY_POSTCODE", u"邮编");
  ZRDBEdit5 = edit(u"ZRDBEdit5", u"COMPANY_PHONE", u"电话");
  ZRDBEdit2 = edit(u"ZRDBEdit2", u"NOTE", u"备注");
}

// Generated values and stamps carry the user and the working date of the moment.
void TCompanyForm::refreshStamps() {
  Query->SetInsertDefaults({{QStringLiteral("COMPANY_ID"),
                             QStringLiteral("单位编号"),
                             {},
                             6,
                             {},
                             nullptr,
                             QStringLiteral("C"),
                             {}},
                            {QStringLiteral("CREATE_NAME"),
                             QStringLiteral("建档人员"),
                             {},
                             0,
                             zr::db::CurrentUserName,
                             nullptr,
                             QStringLiteral("A"),
                             {}},
                            {QStringLiteral("CREATE_DATE"),
                             QStringLiteral("建档日期"),
                             {},
                             0,
                             zr::db::WorkingDate,
                             nullptr,
                             QStringLiteral("A"),
                             {}}});
  // Edits are stamped from the same user name and working date as the creation columns.
  Query->SetEditStamps({{QStringLiteral("EDIT_NAME"), {}, zr::db::CurrentUserName},
                        {QStringLiteral("EDIT_DATE"), {}, zr::db::WorkingDate}});
}

// The window shows its one row as soon as it appears.
void TCompanyForm::showEvent(QShowEvent *e) {
  zr::fw::TZRDForm::showEvent(e);
  // A window shown again keeps its open data instead of rereading it.
  if (!Query->isActive())
    Query->OpenData();
}

// The system keeps one organisation row.
void TCompanyForm::button_addClick() {
  // Only an open, non-empty query blocks the add; an inactive one lets it through.
  if (Query->isActive() && !Query->isEmpty()) {
    zr::ui::ShowWarning(QStringLiteral("单位名称只能有一个"));
    return;
  }
  // The working date changes for the whole program, not just this window, so a new or edited row
  // is stamped with today.
  zr::db::WorkingDate = zr::db::today();
  refreshStamps();
  zr::fw::TZRDForm::button_addClick();
}

void TCompanyForm::button_editClick() {
  zr::db::WorkingDate = zr::db::today();
  refreshStamps();
  zr::fw::TZRDForm::button_editClick();
}

void TCompanyForm::button_saveClick() {
  zr::fw::TZRDForm::button_saveClick();
  // Saved is false after a refused or failed save. Then the global name and the caption stay as
  // they were.
  if (!Query->Saved)
    return;
  zr::db::OrganisationName = Query->fieldByName(QStringLiteral("COMPANY_NAME"))->asString();
  emit organisationRenamed(zr::db::OrganisationName);
}

} // namespace zr::users
