/*
 * Manages the staged volumes in ZR_TARCHIVE_MASTER_TABLE through a category tree on the left and a
 * grid on the right. On the first shown event the tree is filled, and selecting a node calls
 * categoryChanged, which records the current and top-level category and calls LoadList. LoadList
 * reloads the column layout only when the top-level category changes, then builds the SQL from
 * ListCondition (the find condition plus the category) and OrderClause. The toolbar actions
 * (import, edit, find, verify, move to another category, batch verify and batch delete) call the
 * transfer functions and then reload the list, usually staying near the current row.
 */
#include "excel/tintoarchiveform.h"

#include "catalogue/archivetypes.h"
#include "catalogue/fieldlayout.h"
#include "catalogue/tselectarchivestypebase.h"
#include "catalogue/tselectarchivestypeform.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrtreeview.h"
#include "db/errortext.h"
#include "db/globals.h"
#include "db/queries.h"
#include "db/rowcheck.h"
#include "db/sqltext.h"
#include "excel/teditintoarchivesform.h"
#include "excel/transfer.h"
#include "excel/tselectexcelintoform.h"
#include "framework/zrquery.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/tzrthread.h"
#include "records/volumelist.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::excel {
namespace {

// The staging table the grid lists; the batch actions pass ListCondition to the transfer
// functions, which work on that table.
const QString kTable = u"ZR_TARCHIVE_MASTER_TABLE"_qs;
const QString kNoTree = u"必须先关闭这个窗口，然后打开“档案类别录入编辑”窗口输入档案类别资料"_qs;

// The named database is looked up again on each call instead of being cached by the form.
zr::sql::Database &db() {
  return zr::db::namedDatabase(QString::fromUtf16(zr::sql::kDatabaseName));
}

// A modal information box with only an OK button, used to report the outcome of a batch action.
void inform(QWidget *owner, const QString &text) {
  zr::ui::prompter().message({owner, QString::fromUtf16(zr::ui::kInfoCaption), text,
                              zr::ui::Icon::Information, zr::ui::Buttons::Ok, true});
}

} // namespace

// The toolbar buttons are relabelled: button_close now carries "移动" and runs button_closeClick, so
// closing the window is moved to the new Button_Move.
TIntoArchiveForm::TIntoArchiveForm(QWidget *owner) : TZRDForm(owner) {
  setObjectName(u"IntoArchiveForm"_qs);
  setWindowTitle(u"EXCEL资料导入管理窗口"_qs);
  ProgramGroup = u"档案管理"_qs;
  ProgramName = u"EXCEL资料导入管理"_qs;
  button_add->setText(u"导入F5"_qs);
  button_edit->setText(u"编辑F6"_qs);
  button_delete->setText(u"删除F7"_qs);
  button_find->setText(u"查找F10"_qs);
  Button_Other->setText(u"批处理"_qs);
  Button_Other->setVisible(true);
  button_check->setText(u"审核"_qs);
  button_check->setVisible(true);
  button_close->setText(u"移动"_qs);
  button_close->setIcon(MoveIcon());
  for (QToolButton *b : {button_save, button_cancel, button_print})
    b->setVisible(false);
  Button_Move = new QToolButton(ToolBar1);
  Button_Move->setObjectName(u"Button_Move"_qs);
  Button_Move->setText(u"关闭F12"_qs);
  Button_Move->setToolButtonStyle(button_close->toolButtonStyle());
  Button_Move->setIcon(button_close->icon());
  Button_Move->setAutoRaise(true);
  ToolBar1->layout()->addWidget(Button_Move);
  connect(Button_Move, &QToolButton::clicked, this, &QWidget::close);
  connect(Button_Other, &QToolButton::clicked, this, &TIntoArchiveForm::Button_OtherClick);

  Query->setTableName(kTable);
  // Until a category is chosen the query compares the key with its own column name as text, so
  // only a row whose key is literally that text could appear.
  Query->setSql(u"SELECT * FROM "_qs + kTable + u" WHERE ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'");

  auto *layout = new QVBoxLayout(Panel1);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *split = new QSplitter(Panel1);
  ZRTreeView = new zr::controls::TZRTreeView(split);
  ZRTreeView->setObjectName(u"ZRTreeView"_qs);
  ZRTreeView->setHeaderHidden(true);
  zr::catalogue::ConfigureCategoryTree(ZRTreeView);
  ZRTreeView->OnChange = [this](QTreeWidgetItem *node) { categoryChanged(node); };
  auto *right = new QWidget(split);
  auto *rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  LabelFind = new QLabel(u"查找条件："_qs, right);
  LabelFind->setObjectName(u"LabelFind"_qs);
  DBGrid1 = new zr::controls::TZRNDBGrid(right);
  DBGrid1->setObjectName(u"DBGrid1"_qs);
  // The grid stores its column layout per user and per form name in SYS_ARCHIVE_DBGRID_TABLE,
  // together with the column order.
  DBGrid1->LayoutTable = u"SYS_ARCHIVE_DBGRID_TABLE"_qs;
  DBGrid1->LayoutUserId = zr::db::CurrentUserId;
  DBGrid1->LayoutFormName = u"IntoArchiveForm"_qs;
  DBGrid1->LayoutWithOrder = true;
  DBGrid1->setDataSource(Query);
  // a heading clicked orders the list as the sort chooser would, for this node and the next
  DBGrid1->OnSortByColumn = [this](const QString &order) {
    OrderClause = order;
    LoadList();
  };
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });
  LabelNotice = new QLabel(u"审核后的临时档案数据库中档案将移动到正式的档案数据库中"_qs, right);
  LabelNotice->setObjectName(u"LabelNotice"_qs);
  LabelNotice->setAlignment(Qt::AlignCenter);
  LabelNotice->setStyleSheet(u"color: red"_qs);
  rightLayout->addWidget(LabelFind);
  rightLayout->addWidget(DBGrid1, 1);
  rightLayout->addWidget(LabelNotice);
  split->addWidget(ZRTreeView);
  split->addWidget(right);
  split->setStretchFactor(1, 1);
  split->setSizes({200, 700});
  layout->addWidget(split);
  // Any change of the dataset's state or layout can enable or disable "导入F5", so the two batch
  // buttons are synced after each one.
  connect(Query, &zr::data::Dataset::stateChanged, this, [this] { syncBatchButtons(); });
  connect(Query, &zr::data::Dataset::layoutReset, this, [this] { syncBatchButtons(); });
  resize(1000, 640);
  // Auto numbering is read once, here, and the same value feeds the insert defaults, the duplicate
  // checks in loadColumns and the editor setup.
  AutoArchiveNumbering = zr::records::ReadAutoArchiveNumbering(db());
  Query->SetInsertDefaults(zr::records::VolumeInsertDefaults(AutoArchiveNumbering));
  Query->SetEditStamps(zr::records::VolumeEditStamps());
}

// The tree is filled only on the first shown event that the application itself sends; a
// spontaneous show, coming from the window system, never triggers it. The buttons are synced on
// every show.
void TIntoArchiveForm::showEvent(QShowEvent *e) {
  TZRDForm::showEvent(e);
  if (!e->spontaneous() && !m_treeFilled) {
    m_treeFilled = true;
    fillTree();
  }
  syncBatchButtons();
}

void TIntoArchiveForm::syncBatchButtons() {
  // "审核" and "批处理" follow "导入F5", which the rights and the record state govern
  for (QToolButton *b : {button_check, Button_Other})
    b->setEnabled(button_add->isEnabled());
}

void TIntoArchiveForm::fillTree() {
  ZRTreeView->ClearTree();
  // Someone who is not a system user sees the top-level categories granted to them. Nothing in
  // the system grants them, so a user without any grant sees every category, as in the browser;
  // grants written by the office's own tools still narrow the tree.
  QSet<QString> granted;
  // System users skip the grant query, so `granted` stays empty for them.
  if (!zr::db::CurrentUserIsSystem) {
    zr::sql::Query q(db(), u"SELECT ARCHIVE_TYPE_ID FROM SYS_USER_REGION_RIGHT_TABLE WHERE USE_ID = :U"_qs);
    q.bind(u":U"_qs, zr::db::CurrentUserId);
    while (q.next())
      granted.insert(q.value(0).toString().trimmed());
  }
  for (const auto &t : zr::catalogue::ChildArchiveTypes(db(), QString::fromUtf16(zr::catalogue::kRootId)))
    if (zr::db::CurrentUserIsSystem || granted.isEmpty() || granted.contains(t.id))
      ZRTreeView->AddNode(nullptr, t.name, t.id);
  // When the tree has nodes, the first one is selected and the load is left to that selection.
  // With no nodes nothing would call LoadList, so it is called here, and the list then shows the
  // placeholder condition.
  if (ZRTreeView->topLevelItemCount() > 0)
    ZRTreeView->setCurrentItem(ZRTreeView->topLevelItem(0));
  else
    LoadList();
}

// Placeholder nodes carry no category. Reselecting the current category while the query is open
// does not reload, so the find condition and the current row are kept.
void TIntoArchiveForm::categoryChanged(QTreeWidgetItem *node) {
  if (!node || zr::controls::TZRTreeView::isPlaceholder(node))
    return;
  const QString id = zr::controls::TZRTreeView::NodeId(node);
  if (id == CurrentCategoryId && Query->isActive())
    return;
  CurrentCategoryId = id;
  CurrentCategoryName = zr::controls::TZRTreeView::NodeName(node);
  TopCategoryId = zr::catalogue::TopArchiveTypeId(id);
  LoadList();
}

// Category ids grow three characters per level. For "001002003", nodes "001" and "001002" are
// expanded so their children get read, and "001002003" is selected. The method returns false as
// soon as a level's node is missing.
bool TIntoArchiveForm::SelectCategory(const QString &id) {
  // open the way down: each level's children are read when it opens
  for (int len = 3; len <= id.size(); len += 3) {
    QTreeWidgetItem *node = ZRTreeView->FindNode(id.left(len));
    if (!node)
      return false;
    if (len < id.size())
      node->setExpanded(true);
    else
      ZRTreeView->setCurrentItem(node);
  }
  // Selecting the node only updates CurrentCategoryId through categoryChanged, so this comparison
  // reports whether the selection really took effect.
  return CurrentCategoryId == id;
}

// With an empty tree the list uses the placeholder key condition. With no category selected it
// filters on type 'A'. Otherwise, a find condition "(X)" and a category condition C give "(X) AND
// C".
QString TIntoArchiveForm::ListCondition() const {
  if (ZRTreeView->topLevelItemCount() == 0)
    return u"ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'"_qs;
  const QString category = CurrentCategoryId.isEmpty()
                               ? u"ARCHIVE_TYPE_ID = 'A'"_qs
                               : zr::catalogue::ArchiveTypeCondition(CurrentCategoryId);
  return FindCondition.isEmpty() ? category : FindCondition + u" AND " + category;
}

// m_columnsTop is set before loading, so a failing layout read does not make every LoadList try
// again for the same top-level category.
void TIntoArchiveForm::loadColumns() {
  // the browser's columns for the top-level category's layout: its captions, the count under the
  // number and sums under numeric columns, its sort choices and its checks
  m_columnsTop = TopCategoryId;
  // The stored order refers to the previous layout's sort fields, so it is dropped and LoadList
  // asks again.
  OrderClause.clear();
  try {
    CurrentLayout = zr::catalogue::LoadLayout(db(), zr::catalogue::LayoutLevel::Volume, TopCategoryId);
  } catch (const std::runtime_error &) {
    CurrentLayout = {}; // the default rows could not be written: the built-in columns
  }
  if (!CurrentLayout.isEmpty())
    zr::catalogue::RememberCaptions(zr::catalogue::LayoutLevel::Volume, CurrentLayout);
  const zr::records::VolumeListColumns c = zr::records::BuildVolumeListColumns(CurrentLayout);
  SortCaptions = c.sortCaptions;
  SortFieldNames = c.sortFields;
  ArchiveIdCaption = c.idCaption;
  ArchiveNameCaption = c.nameCaption;
  Query->SetColumnList(c.columns);
  DBGrid1->SetColumnList(c.columns);
  Query->SetDuplicateChecks(zr::records::VolumeDuplicateChecks(CurrentLayout, zr::db::ArchiveNumberingMode,
                                                               AutoArchiveNumbering, ArchiveIdCaption));
}

void TIntoArchiveForm::LoadList() {
  Query->CloseData();
  // An empty top-level id keeps the current columns, for example before any node has been
  // selected.
  if (TopCategoryId != m_columnsTop && !TopCategoryId.isEmpty())
    loadColumns();
  // A list that can show nothing needs no order.
  if (OrderClause.isEmpty() && ZRTreeView->topLevelItemCount() > 0 && !CurrentCategoryId.isEmpty())
    OrderClause = zr::ctl::ChooseListOrder(this, SortCaptions, SortFieldNames);
  if (OrderClause.isEmpty())
    OrderClause = zr::records::VolumeOrderClause();
  // OrderClause is appended directly after the generated SQL.
  Query->setSql(zr::records::VolumeListSql(Query->ColumnList(), {}, ListCondition(), kTable) + OrderClause);
  Query->OpenData();
  syncBatchButtons();
}

// The position is clamped to recordCount()-1. For example, with at = 10 and 8 rows left after
// verifying, the cursor moves to 7.
void TIntoArchiveForm::reloadAt(qint64 at) {
  LoadList();
  if (!Query->isEmpty())
    Query->moveTo(qMin(at, Query->recordCount() - 1));
}

// Import gets an extra first line about missing rights, because an empty tree can also mean the
// user was granted no category.
bool TIntoArchiveForm::treeReady(bool forEditing) {
  if (ZRTreeView->topLevelItemCount() == 0) {
    zr::ui::ShowWarning(forEditing
                            ? kNoTree
                            : u"1 您没有看任何类别档案的权限,请与系统管理员联系给您授权!\r\n2 "_qs + kNoTree);
    return false;
  }
  if (CurrentCategoryId.isEmpty()) {
    zr::ui::ShowWarning(u"必须选择一个档案类别节点"_qs);
    return false;
  }
  return true;
}

void TIntoArchiveForm::button_addClick() {
  if (!treeReady(false))
    return;
  TSelectExcelIntoForm f(this, CurrentCategoryId, CurrentCategoryName);
  if (zr::ui::execModal(f) != QDialog::Accepted)
    return;
  // The find condition is cleared after an import so the newly imported rows of the category are
  // listed.
  FindCondition.clear();
  LabelFind->setText(u"查找条件："_qs);
  LoadList();
}

void TIntoArchiveForm::PrepareEditor(TEditIntoArchivesForm &editor, bool edit) {
  zr::records::TEditArchivesSetup setup;
  setup.Query = Query;
  setup.Layout = CurrentLayout;
  setup.TopCategoryId = TopCategoryId;
  setup.TopCategoryName = zr::controls::TZRTreeView::TopNodeName(ZRTreeView->currentItem());
  setup.CurrentCategoryId = CurrentCategoryId;
  setup.CurrentCategoryName = CurrentCategoryName;
  setup.Rights = Rights;
  setup.AutoArchiveNumbering = AutoArchiveNumbering;
  setup.ArchiveIdCaption = ArchiveIdCaption;
  setup.ArchiveNameCaption = ArchiveNameCaption;
  setup.Mode = edit ? zr::records::EditorMode::Edit : zr::records::EditorMode::Show;
  editor.Setup(setup, transferOptions());
}

void TIntoArchiveForm::button_editClick() {
  if (!treeReady(true))
    return;
  if (!Query->isActive() || Query->isEmpty()) {
    zr::ui::ShowWarning(u"没有档案资料"_qs);
    return;
  }
  TEditIntoArchivesForm editor(this);
  // a double click only shows the record
  PrepareEditor(editor, PendingAction != u"browse");
  zr::ui::execModal(editor);
  // the editor leaves nothing half-done in the list
  if (Query->isEditing())
    Query->CancelRecord();
  // Verified records leave staging, so the list is reloaded; otherwise only the footer counts and
  // sums are refreshed.
  if (editor.Verified > 0)
    reloadAt(Query->recNo());
  else
    DBGrid1->RefreshFooter();
  syncBatchButtons();
}

// PendingAction is set only for the duration of this call, so a later click on the edit button
// edits again.
void TIntoArchiveForm::DBGrid1DblClick() {
  if (!treeReady(true) || !Query->isActive() || Query->isEmpty())
    return;
  PendingAction = u"browse"_qs;
  button_editClick();
  PendingAction.clear();
}

void TIntoArchiveForm::button_findClick() {
  zr::ctl::TFindFormDialog *dlg = FindFormDialog();
  dlg->Caption = u"临时档案"_qs;
  dlg->SetColumnList(Query->ColumnList());
  const QString base = u"SELECT * FROM "_qs + kTable;
  dlg->setShowAll(base);
  if (!dlg->Execute())
    return;
  // "Show all" yields no conditions. Otherwise the conditions are joined with no separator and
  // wrapped in parentheses, so that ListCondition can add AND.
  const QStringList conditions = dlg->AllData() ? QStringList{} : dlg->Conditions();
  FindCondition = conditions.isEmpty() ? QString() : u'(' + conditions.join(QString()) + u')';
  LabelFind->setText(u"查找条件："_qs + (conditions.isEmpty() ? QString() : dlg->Description()));
  // The order is cleared so the sort chooser is asked again for the narrowed list.
  OrderClause.clear();
  LoadList();
}

TransferOptions TIntoArchiveForm::transferOptions() {
  TransferOptions o;
  o.numberingMode = zr::db::ArchiveNumberingMode;
  // Questions about repeated values go to a yes/no confirmation; the other options keep their
  // defaults.
  o.ask = [](const QString &question) { return zr::ui::Confirm(question); };
  return o;
}

void TIntoArchiveForm::button_checkClick() {
  if (!Query->isActive() || Query->isEmpty())
    return;
  // Verifying a single record uses the same transfer options as the batch, including the repeat
  // questions.
  const QString key = Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
  if (VerifyStagedVolume(db(), key, transferOptions()))
    reloadAt(Query->recNo());
}

void TIntoArchiveForm::button_closeClick() {
  if (!Query->isActive() || Query->isEmpty()) {
    zr::ui::ShowWarning(u"没有档案记录"_qs);
    return;
  }
  zr::catalogue::TSelectArchivesTypeForm chooser(this);
  chooser.Prepare(TopCategoryId, ZRTreeView->topLevelItemCount()
                                     ? zr::controls::TZRTreeView::TopNodeName(ZRTreeView->currentItem())
                                     : QString());
  // A cancelled chooser, an empty choice or the root id leaves the record where it is.
  if (zr::ui::execModal(chooser) != QDialog::Accepted || chooser.SelectedId.isEmpty() ||
      chooser.SelectedId == QStringView(zr::catalogue::kRootId))
    return;
  const QString key = Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
  try {
    MoveStaged(db(), key, chooser.SelectedId);
  } catch (const zr::sql::EngineError &e) {
    zr::ui::ShowWarning(zr::db::messageFor(e));
    return;
  }
  reloadAt(Query->recNo());
}

void TIntoArchiveForm::Button_OtherClick() {
  if (!Query->isActive() || Query->isEmpty())
    return;
  // Only the return values 1 and 2 start an action; anything else, such as a cancel, does nothing.
  switch (zr::ctl::OperationChooser(this, u"操作选择"_qs, u"批量导入审核"_qs, u"批量删除"_qs)) {
  case 1: batchVerify(); break;
  case 2: batchDelete(); break;
  default: break;
  }
}

QString TIntoArchiveForm::ListDescription() const {
  return u"“"_qs + CurrentCategoryName + u"”" + (FindCondition.isEmpty() ? QString() : u"中符合查找条件"_qs);
}

std::optional<qint64> TIntoArchiveForm::ListCount() {
  try {
    return CountStaged(db(), ListCondition());
  } catch (const zr::sql::EngineError &e) {
    zr::ui::ShowWarning(zr::db::messageFor(e));
    return std::nullopt;
  }
}

void TIntoArchiveForm::batchVerify() {
  // how many and which, asked before anything moves
  const std::optional<qint64> total = ListCount();
  if (!total)
    return;
  if (!zr::ui::Confirm(u"是否审核列表中"_qs + ListDescription() + u"的 " + QString::number(*total) +
                       u" 个临时档案，审核后移到正式的档案数据库中"))
    return;
  zr::ui::TZRThread progress(this);
  progress.Caption = u"正在审核临时档案....."_qs;
  // The transfer reports the index of the record it is checking, from 0 to total-1, so for 500
  // rows the maximum is 499; qMax keeps the maximum at 0 when there are no rows.
  progress.SetMax(int(qMax<qint64>(0, *total - 1)));
  progress.Start();
  TransferOptions o = transferOptions();
  QElapsedTimer pumped;
  pumped.start();
  bool polled = false;
  // The first call always updates the bar, and later calls at most every 100 ms. A throttled call
  // returns true, so a stop request is noticed at the next unthrottled call, and the transfer ends
  // after committing the chunk it is in.
  o.progress = [&](qint64 done) {
    if (polled && pumped.elapsed() < 100)
      return true;
    polled = true;
    pumped.restart();
    progress.SetPosition(int(done));
    return !progress.Stopped();
  };
  TransferOutcome r;
  // An engine error is turned into text, and the counts still describe what was done before it.
  try {
    r = TransferVolumes(db(), ListCondition(), o);
  } catch (const zr::sql::EngineError &e) {
    r.error = zr::db::messageFor(e);
  }
  progress.Stop();
  // The list is reloaded before the report, so the rows that moved are already gone when the
  // message appears.
  LoadList();
  if (!r.error.isEmpty())
    zr::ui::ShowWarning(r.error);
  QString text = r.stopped ? u"数据导入审核已停止"_qs : u"数据导入审核完成"_qs;
  text += u"：" + QString::number(r.transferred) + u" 个临时档案移到了正式的档案数据库中";
  if (r.kept > 0)
    text += u"，" + QString::number(r.kept) + u" 个没有导入（" +
            KeptNumbers(r.keptVolumes, ArchiveIdCaption) + u"）";
  if (r.meanwhile > 0)
    text += u"，" + zr::db::ChangedMeanwhileCount(r.meanwhile);
  if (!r.reasons.isEmpty())
    text += u",没导入的资料是下面的原因造成的\n\r" + r.reasons.join(u"\n\r");
  inform(this, text);
}

void TIntoArchiveForm::batchDelete() {
  // the rows the list shows, by the list's own conditions
  const std::optional<qint64> total = ListCount();
  if (!total)
    return;
  // The confirmation defaults to "no", because the deletion cannot be undone from this window.
  if (!zr::ui::ConfirmDefaultNo(u"是否删除列表中显示的全部临时档案（"_qs + ListDescription() + u"的 " +
                                QString::number(*total) + u" 个）"))
    return;
  zr::ui::TZRThread progress(this);
  progress.Caption = u"正在删除数据....."_qs;
  progress.Kind = zr::ui::TOptionKind::Delete;
  progress.Start();
  // The grid is disabled while the single delete statement runs, and enabled again after the
  // reload.
  DBGrid1->setEnabled(false);
  bool ok = true;
  qint64 deleted = 0;
  try {
    deleted = DeleteStaged(db(), ListCondition());
  } catch (const std::runtime_error &) {
    ok = false;
  }
  LoadList();
  progress.Stop();
  DBGrid1->setEnabled(true);
  inform(this, ok ? QString(u"数据删除完成：删除了 "_qs + QString::number(deleted) + u" 个临时档案")
                  : u"数据删除过程发生错误"_qs);
}

} // namespace zr::excel
