/*
 * Loan query window on the tree-query base. A fixed column list over the loan table replaces a
 * per-category layout; its fields come from alias A for the loan and alias B for the volume, and
 * only the volume captions change with the category. Those captions are read from the field table
 * at construction and from the top category's volume layout in LoadLayout, with fixed fallbacks. A
 * non-empty preset condition skips the start chooser and the find dialog and searches all
 * categories, both before the first show and on an open window. After any filter the user picks
 * the order.
 */
#include "query/tqueryarchivelendform.h"

#include "catalogue/fieldlayout.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrtreeview.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "framework/forms/linkedwindows.h"
#include "framework/zrquery.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "query/lending.h"
#include "query/querywindows.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QToolButton>

namespace zr::query {

using zr::fw::column;

namespace {

// The captions of the volume number and name: the first layout rows that name them.
std::pair<QString, QString> volumeCaptions(zr::sql::Database *db) {
  // Rows arrive in FIELD_ORDER, and only the first non-empty match for each field name is kept.
  // With no database or no matching rows, the fixed captions are returned.
  QString id, name;
  if (db) {
    zr::sql::Query q(
        *db, u"SELECT FIELD_NAME, FIELD_DISPLAY_NAME FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_NAME IN "
             u"('ARCHIVE_ID','ARCHIVE_NAME') ORDER BY FIELD_ORDER"_qs);
    while (q.next()) {
      if (id.isEmpty() && q.value(0).toString() == u"ARCHIVE_ID")
        id = q.value(1).toString();
      if (name.isEmpty() && q.value(0).toString() == u"ARCHIVE_NAME")
        name = q.value(1).toString();
    }
  }
  return {id.isEmpty() ? u"档案编号"_qs : id, name.isEmpty() ? u"档案名称"_qs : name};
}

} // namespace

TQueryArchiveLendForm::TQueryArchiveLendForm(QWidget *owner) : TQueryTreeForm(owner) {
  setObjectName(u"QueryArchiveLendForm"_qs);
  setWindowTitle(u"档案借阅记录查询管理窗口"_qs);
  ProgramGroup = u"档案管理"_qs;
  ProgramName = u"档案借阅记录查询管理"_qs;
  Query->setTableName(QString::fromUtf16(kLendTable), true);
  DBGrid1->LayoutTable = u"SYS_QUERY_ARCHIVE_LEND_TABLE"_qs;
  DBGrid1->LayoutUserId = zr::db::CurrentUserId;
  DBGrid1->LayoutFormName = u"QueryArchiveLendForm"_qs;
  DBGrid1->LayoutWithOrder = true;
  SpeedButton1 = addSpeedButton("SpeedButton1", u"档案资料"_qs);
  SpeedButton2 = addSpeedButton("SpeedButton2", zr::db::ItemTitle, ButtonRight::Currency);
  connect(SpeedButton1, &QToolButton::clicked, this, &TQueryArchiveLendForm::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TQueryArchiveLendForm::SpeedButton2Click);

  try {
    // A query failure is reported and the fixed captions are used, so the window still opens.
    std::tie(ArchiveIdCaption, ArchiveNameCaption) = volumeCaptions(Query->database());
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
    ArchiveIdCaption = u"档案编号"_qs;
    ArchiveNameCaption = u"档案名称"_qs;
  }
  // The sort captions start as the global captions; LoadLayout overrides them per top category.
  SortIdCaption = ArchiveIdCaption;
  SortNameCaption = ArchiveNameCaption;
  const QString a = u"A"_qs, b = u"B"_qs;
  // STATUS is hidden but searchable from a fixed list of two values. The hidden ARCHIVE_RECORD_ID
  // and ARCHIVE_TYPE_ID are read from the current row by the volume buttons, so they must stay in
  // the list.
  const zr::fw::TFieldsDataArray columns{
      column(u"STATUS"_qs)
          .caption(u"状态"_qs)
          .text()
          .hidden()
          .find(u"BF"_qs)
          .values(u"已归还;未归还"_qs)
          .alias(a),
      column(u"LEND_ID"_qs).caption(u"借阅编号"_qs).text().width(16).find(u"T"_qs).alias(a),
      column(u"LEND_DATE"_qs).caption(u"借阅日期"_qs).date().width(12).find(u"D"_qs).alias(a),
      column(u"LEND_NAME"_qs).caption(u"借阅人员"_qs).text().find(u"DT"_qs).alias(a),
      column(u"ARCHIVE_ID"_qs).caption(ArchiveIdCaption).text().find(u"T"_qs).alias(b),
      column(u"ARCHIVE_NAME"_qs).caption(ArchiveNameCaption).text().find(u"T"_qs).alias(b),
      column(u"RETURN_LIMIT_DATE"_qs).caption(u"归还期限"_qs).date().width(12).find(u"D"_qs).alias(a),
      column(u"RETURN_DATE"_qs).caption(u"归还日期"_qs).date().width(12).find(u"D"_qs).alias(a),
      column(u"NOTE"_qs).caption(u"备注"_qs).text().find(u"T"_qs).alias(a),
      column(u"CREATE_NAME"_qs).caption(u"建档人员"_qs).text().find(u"T"_qs).alias(a),
      column(u"CREATE_DATE"_qs).caption(u"建档日期"_qs).date().width(12).find(u"D"_qs).alias(a),
      column(u"EDIT_NAME"_qs).caption(u"修改人员"_qs).text().find(u"T"_qs).alias(a),
      column(u"EDIT_DATE"_qs).caption(u"修改日期"_qs).date().width(12).find(u"D"_qs).alias(a),
      column(u"ARCHIVE_RECORD_ID"_qs).text().hidden().alias(a),
      column(u"ARCHIVE_TYPE_ID"_qs).text().hidden().alias(b)};
  Query->SetColumnList(columns);
  DBGrid1->SetColumnList(columns);
  // the loan query prints its own columns, not the browser's
  for (const auto &c : columns)
    if (c.FieldName != u"STATUS")
      PrintFields << zr::fw::TPrintFields{c.FieldName, LoanPrintName(c.FieldName, c.Caption), u"D"_qs, true,
                                          true};
  // The colouring reads RETURN_DATE and RETURN_LIMIT_DATE from Query, and both are in the column
  // list.
  ColourLoanRows(DBGrid1, Query);

  auto *find = FindFormDialog();
  find->Caption = u"档案借阅"_qs;
  find->setShowAll(QString::fromUtf16(kLendTable));
  find->SetColumnList(columns);
  // 状态 is chosen from its two words; the borrower from what has been typed
  find->PopupWindow = [this](QString &display, QString &condition, QString &field) {
    // Only the last dot-separated part is compared, without case, so a field of A.STATUS or status
    // both match. Any other field, a cancelled dialog or an empty choice returns false with
    // nothing set.
    if (field.section(u'.', -1).compare(u"STATUS", Qt::CaseInsensitive) != 0)
      return false;
    zr::ctl::TFindStatusForm status(this);
    if (zr::ui::execModal(status) != QDialog::Accepted || status.status().isEmpty())
      return false;
    // The status condition is built against alias A, the loan table's alias in the column list.
    condition = LoanStatusCondition(status.status(), u"A"_qs);
    display = status.status();
    return true;
  };
}

void TQueryArchiveLendForm::showEvent(QShowEvent *e) {
  TQueryTreeForm::showEvent(e);
  if (e->spontaneous())
    return;
  // The caption is set again from ItemTitle on every non-spontaneous show.
  SpeedButton2->setText(zr::db::ItemTitle);
}

void TQueryArchiveLendForm::LoadLayout() {
  // With no top category, or with G001, no layout is read. A warning appears only when the tree
  // has nodes, and the current category is set to G001.
  if (TopCategoryId.isEmpty() || TopCategoryId == u"G001") {
    if (ZRTreeView->topLevelItemCount() > 0)
      zr::ui::ShowWarning(u"必须选择一个档案类别节点"_qs);
    CurrentCategoryId = u"G001"_qs;
    return;
  }
  try {
    const auto layout =
        zr::catalogue::ReadLayout(*Query->database(), zr::catalogue::LayoutLevel::Volume, TopCategoryId);
    zr::catalogue::RememberCaptions(zr::catalogue::LayoutLevel::Volume, layout);
    // Each caption falls back to its current value when the layout does not name the field.
    SortIdCaption = layout.caption(u"ARCHIVE_ID"_qs, SortIdCaption);
    SortNameCaption = layout.caption(u"ARCHIVE_NAME"_qs, SortNameCaption);
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
  }
}

void TQueryArchiveLendForm::InitialFilter() {
  // A preset condition replaces the find dialog, searches every category, and labels the search
  // with the overdue wording for the working date. The order chooser runs in either case.
  if (!Preset.Condition.isEmpty()) {
    FindCondition = Preset.Condition;
    AllCategories = true;
    FindLabel = OverdueLabel(zr::db::WorkingDate);
  } else {
    TQueryTreeForm::InitialFilter();
  }
  ChooseOrder();
}

void TQueryArchiveLendForm::ChooseOrder() {
  zr::ctl::TSelectItemForm f(u"排序选择窗口"_qs, LoanOrderCaptions(SortIdCaption, SortNameCaption), true,
                             this);
  if (zr::ui::execModal(f) != QDialog::Accepted)
    return;
  // Closing the chooser, or a choice that maps to an empty clause, keeps the previous order.
  if (const QString order = LoanOrderClause(f.choice()); !order.isEmpty())
    OrderClause = order;
}

QString TQueryArchiveLendForm::Statement() const {
  LoanQuery q;
  q.findCondition = FindCondition;
  // With AllCategories the category condition is dropped, and the builder is told so.
  q.categoryCondition = AllCategories ? QString() : CategoryCondition;
  q.allCategories = AllCategories;
  q.order = OrderClause;
  return q.statement();
}

void TQueryArchiveLendForm::ApplyPreset(const zr::fw::TWindowPreset &preset) {
  TQueryTreeForm::ApplyPreset(preset);
  // A hidden window or an empty condition returns right after the base call; before the first
  // show, InitialFilter reads Preset instead.
  if (!isVisible() || preset.Condition.isEmpty())
    return;
  // an open window takes the reminder's condition over every category
  FindCondition = preset.Condition;
  AllCategories = true;
  FindLabel = OverdueLabel(zr::db::WorkingDate);
  // Loaded is cleared so that LoadList rebuilds the statement even when the node is unchanged.
  Loaded = false;
  LoadList();
}

void TQueryArchiveLendForm::SpeedButton1Click() {
  if (!listEmpty(u"没有档案借阅记录,不能显示档案资料"_qs))
    showCurrentVolume(SpeedButton1);
}

void TQueryArchiveLendForm::SpeedButton2Click() {
  if (listEmpty(u"没有档案记录不能有档案的"_qs + zr::db::ItemTitle))
    return;
  // The item window opens browse-only on the current loan's volume, with this form's print fields
  // and without the Add right.
  runFrom(SpeedButton2, [this] {
    zr::fw::TLinkedWindowArgs a;
    a.owner = this;
    a.query = Query;
    a.topCategoryId = TopCategoryId;
    a.idCaption = ArchiveIdCaption;
    a.nameCaption = ArchiveNameCaption;
    a.linkedPrintFields = &PrintFields;
    a.volumeKey = Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
    a.rights = Rights;
    a.rights.Add = false;
    a.extra[u"browseOnly"_qs] = true;
    OpenLinked(u"SelectArchivesDetailForm"_qs, a);
  });
}

void TQueryArchiveLendForm::button_printClick() {
  PrintRequest r;
  r.title = u"设置档案借阅资料报表(单表报表模版)"_qs;
  r.printFields = PrintFields;
  // Loan-list templates are kept under the top category id with L appended.
  r.templateOwner = TopCategoryId + u'L';
  r.masterDetail = false;
  r.reportName = u"档案借阅资料"_qs;
  for (const auto &p : PrintFields)
    r.excelColumns.append({p.FieldName, p.DisplayName});
  Query->disableControls();
  PrintList(this, Query, r);
  Query->enableControls();
}

} // namespace zr::query
