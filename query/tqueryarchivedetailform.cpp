/*
 * Item query window built on the tree-query base. It points the base query and grid at the item
 * table, adds three linked-window buttons (the last two need the Currency right), and supplies the
 * layout, sort and statement hooks the base calls. LoadLayout rebuilds the columns, sort lists and
 * print fields from the top category's item layout; the base calls it on first show and whenever
 * the top category changes. BeforeLoad settles the order clause before each reload, and Statement
 * combines the find, category and order parts into the SQL the base opens.
 */
#include "query/tqueryarchivedetailform.h"

#include "catalogue/archivetypes.h"

#include "catalogue/fieldlayout.h"
#include "catalogue/selecttextfieldvalue.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "framework/forms/linkedwindows.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "query/querywindows.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QToolButton>

namespace zr::query {

using zr::catalogue::LayoutLevel;

TQueryArchiveDetailForm::TQueryArchiveDetailForm(QWidget *owner) : TQueryTreeForm(owner) {
  setObjectName(QString::fromUtf16(kItemQueryFormName));
  setWindowTitle(zr::db::ItemTitle + u"查询窗口");
  ProgramGroup = u"档案管理"_qs;
  ProgramName = zr::db::ItemQueryProgramName;
  Query->setTableName(u"ZR_ARCHIVE_DETAIL_TABLE"_qs, true);
  DBGrid1->LayoutTable = u"SYS_QUERY_ARCHIVE_DETAIL_TABLE"_qs;
  DBGrid1->LayoutUserId = zr::db::CurrentUserId;
  DBGrid1->LayoutFormName = QString::fromUtf16(kItemQueryFormName);
  DBGrid1->LayoutWithOrder = true;
  SpeedButton1 = addSpeedButton("SpeedButton1", u"档案资料"_qs);
  SpeedButton2 = addSpeedButton("SpeedButton2", u"电子文档资料"_qs, ButtonRight::Currency);
  SpeedButton3 = addSpeedButton("SpeedButton3", u"图片资料"_qs, ButtonRight::Currency);
  connect(SpeedButton1, &QToolButton::clicked, this, &TQueryArchiveDetailForm::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TQueryArchiveDetailForm::SpeedButton2Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TQueryArchiveDetailForm::SpeedButton3Click);

  auto *find = FindFormDialog();
  find->Caption = zr::db::ItemTitle;
  // Show-all lists the whole item table.
  find->setShowAll(u"SELECT  *  FROM  ZR_ARCHIVE_DETAIL_TABLE "_qs);
  // the value lists of the generic text columns; the typed text reaches them quoted
  find->PopupWindow = zr::catalogue::TextFieldValuePopup(this, [this] { return TopCategoryId; });
}

void TQueryArchiveDetailForm::LoadLayout() {
  // An empty current category draws a warning and is replaced, but the layouts below are read for
  // TopCategoryId.
  if (CurrentCategoryId.isEmpty()) {
    zr::ui::ShowWarning(u"必须选择一个档案类别节点"_qs);
    CurrentCategoryId = u"G001"_qs;
  }
  // The grid's layout is saved under the previous form name before LayoutFormName switches to the
  // top category, so each top category keeps its own grid layout.
  DBGrid1->SaveLayout();
  DBGrid1->LayoutFormName = TopCategoryId;
  zr::catalogue::Layout layout, volumeLayout;
  // If one read throws, the reads after it are skipped and those layouts keep their
  // default-constructed values.
  try {
    auto &db = *Query->database();
    layout = zr::catalogue::LoadLayout(db, LayoutLevel::Item, TopCategoryId);
    volumeLayout = zr::catalogue::ReadLayout(db, LayoutLevel::Volume, TopCategoryId); // its captions
    EnsureItemOrderIndex(db);
  } catch (...) {
    // a failing default layout leaves the list with the stamps and keys only
    zr::db::HandleException(this, std::current_exception());
  }
  zr::catalogue::RememberCaptions(LayoutLevel::Item, layout);
  // The query is closed before its columns change. The same column list goes to the query, the
  // grid and the find dialog, so their fields agree.
  Query->CloseData();
  const ItemQueryColumns cols = BuildItemQueryColumns(layout, volumeLayout);
  SortCaptions = cols.sortCaptions;
  SortFieldNames = cols.sortFields;
  ItemIdCaption = cols.idCaption;
  ItemNameCaption = cols.nameCaption;
  ItemPrintFields = cols.printFields;
  Query->SetColumnList(cols.columns);
  DBGrid1->SetColumnList(cols.columns);
  FindFormDialog()->SetColumnList(cols.columns);
}

void TQueryArchiveDetailForm::BeforeLoad() {
  // The sort chooser is offered only when no order is set and there are at least two captions.
  // Each item pairs a caption with the field list at the same index, so both lists must have the
  // same length.
  if (OrderClause.isEmpty() && SortCaptions.size() > 1) {
    QList<std::pair<QString, QString>> items;
    for (qsizetype i = 0; i < SortCaptions.size(); ++i)
      items.append({u"按" % SortCaptions[i] % u"排序", SortFieldNames[i]});
    OrderClause = zr::ctl::SortChooser(this, u"排序方式选择"_qs, items);
  }
  // A cancelled chooser, or only one sort caption, falls back to the default order.
  if (OrderClause.isEmpty())
    OrderClause = QString::fromUtf16(kItemDefaultOrder);
}

QString TQueryArchiveDetailForm::Statement() const {
  ItemQuery q;
  q.findCondition = FindCondition;
  q.categoryCondition = CategoryCondition;
  q.order = OrderClause;
  // smallCategory is set only when a category condition exists and the current category is not
  // large; ItemQuery builds a different statement from it.
  q.smallCategory = !CategoryCondition.isEmpty() &&
                    !zr::catalogue::ArchiveTypeIsLarge(*Query->database(), CurrentCategoryId);
  return q.statement();
}

void TQueryArchiveDetailForm::SpeedButton1Click() {
  if (!listEmpty(NoItemsForVolume(zr::db::ItemTitle)))
    showCurrentVolume(SpeedButton1);
}

void TQueryArchiveDetailForm::openAttachments(const char *window) {
  zr::fw::TLinkedWindowArgs a;
  a.owner = this;
  a.query = Query;
  a.topCategoryId = TopCategoryId;
  a.idCaption = ItemIdCaption;
  a.nameCaption = ItemNameCaption;
  a.rights = Rights;
  // Add is always turned off, and cachedUpdates is passed as false.
  a.rights.Add = false; // nothing is added from a query
  a.extra[u"cachedUpdates"_qs] = false;
  OpenLinked(QString::fromLatin1(window), a);
}

void TQueryArchiveDetailForm::SpeedButton2Click() {
  if (listEmpty(NoItemsForFiles(zr::db::ItemTitle)))
    return;
  runFrom(SpeedButton2, [this] { openAttachments("SelectArchivesDetailFileForm"); });
}

void TQueryArchiveDetailForm::SpeedButton3Click() {
  if (listEmpty(NoItemsForPictures(zr::db::ItemTitle)))
    return;
  runFrom(SpeedButton3, [this] { openAttachments("SelectArchiveDetailPictureForm"); });
}

void TQueryArchiveDetailForm::button_printClick() {
  PrintRequest r;
  r.title = u"设置" % zr::db::ItemTitle % u"查询报表(单表报表模版)";
  r.printFields = ItemPrintFields;
  // The template owner is the top category id with Q appended, so item-query templates are kept
  // per top category.
  r.templateOwner = TopCategoryId + u'Q';
  r.masterDetail = false;
  r.reportName = zr::db::ItemTitle + u"查询";
  for (const auto &p : ItemPrintFields)
    r.excelColumns.append({p.FieldName, p.DisplayName});
  // Grid updates are suspended while the modal print window runs and resumed after it returns.
  Query->disableControls();
  PrintList(this, Query, r);
  Query->enableControls();
}

} // namespace zr::query
