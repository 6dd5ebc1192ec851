/*
 * Drives the volume list window: a category tree on the left, and on the right a find label, a
 * stack holding the volume list, an empty display grid and a waiting label, plus four buttons that
 * open linked windows. The first show queues FormShow, which fills the tree's top level, lets the
 * user pick a top category and run a find, then loads that category's layout, rebuilds the columns
 * shared by the query, grid and find dialog, and opens the list. LoadList builds its statement
 * from FindCondition, CategoryCondition and OrderClause, and skips reopening when the same node is
 * already loaded; m_lastNode, m_loaded and m_checksFor record what the open list and its duplicate
 * checks were built for. Editing goes through a modal editor on the same query. Deletes and moves
 * go through cascade and move-plan helpers, for one volume or for every volume the list's
 * condition covers.
 */
#include "records/tarchiveform.h"

#include "catalogue/archivetypes.h"
#include "catalogue/selecttextfieldvalue.h"
#include "catalogue/tselectarchivestypebase.h"
#include "catalogue/tselectarchivestypeeditform.h"
#include "catalogue/tselectarchivestypeform.h"
#include "catalogue/tselectarchivestyperootform.h"
#include "catalogue/tselectvalueform.h"
#include "catalogue/tsetarchivefieldform.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrtreeview.h"
#include "db/exceptionhandler.h"
#include "db/globals.h"
#include "db/sqltext.h"
#include "framework/forms/linkedwindows.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/terrormsgform.h"
#include "platform/ui/tzrthread.h"
#include "printing/tselectprinttableform.h"
#include "records/cascade.h"
#include "records/teditarchivesform.h"

#include <QtCore/QTimer>
#include <QtGui/QResizeEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::records {

using zr::controls::TZRTreeView;
namespace cat = zr::catalogue;

namespace {

// Prefix of every find label. ListDescription cuts this many characters off m_label to get the
// find description, so every setLabel text starts with it.
const QString kFindLabel = QStringLiteral("查找条件：");
// Matches only a row whose key is the literal text ARCHIVE_RECORD_ID, so the list opens empty.
// LoadList recognises this condition and skips asking for an order.
const QString kNothingShown = QStringLiteral("ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'");
const QString kNeedNode = QStringLiteral("必须选择一个档案类别节点");
const QString kNoVolumes = QStringLiteral("没有档案记录");
const QString kNotInstalled = QStringLiteral("该功能尚未安装");

QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption) {
  auto *b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setAutoRaise(true);
  b->setMinimumWidth(110);
  return b;
}

} // namespace

TArchiveForm::TArchiveForm(QWidget *owner) : zr::fw::TZRDForm(owner) {
  setObjectName(QStringLiteral("ArchiveForm"));
  setWindowTitle(QStringLiteral("档案资料录入编辑窗口"));
  ProgramGroup = QStringLiteral("档案管理");
  ProgramName = QStringLiteral("档案资料录入编辑管理");
  // The window fills the main client area less 10 by 35 pixels. It keeps its default size when
  // that area is not larger than those margins.
  if (zr::db::MainClientHeight > 35 && zr::db::MainClientWidth > 10)
    setFixedSize(zr::db::MainClientWidth - 10, zr::db::MainClientHeight - 35);

  // The tool bar: the inherited buttons take the browser's captions; save and cancel become the
  // batch and move buttons, and a close button of its own takes F12.
  button_save->setText(QStringLiteral("批处理F8"));
  button_cancel->setText(QStringLiteral("移动F9"));
  button_cancel->setIcon(MoveIcon());
  // button_close is hidden but keeps its handler, which moves the volume just as button_cancel
  // does. Its icon is reused by the close button made below.
  button_close->setText(QStringLiteral("移动"));
  button_close->setVisible(false);
  Button_Other->setText(QStringLiteral("设 置"));
  button_check->setText(QStringLiteral("审核"));
  // Button_Move closes the window. It is inserted right after the hidden button_close only when
  // the tool bar's layout is a QHBoxLayout; otherwise it is parented to ToolBar1 without being
  // laid out.
  Button_Move = new QToolButton(ToolBar1);
  Button_Move->setObjectName(QStringLiteral("Button_Move"));
  Button_Move->setText(QStringLiteral("关闭F12"));
  Button_Move->setIcon(button_close->icon());
  Button_Move->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  Button_Move->setIconSize(QSize(24, 24));
  Button_Move->setAutoRaise(true);
  Button_Move->setFocusPolicy(Qt::NoFocus);
  Button_Move->setMinimumWidth(56);
  if (auto *row = qobject_cast<QHBoxLayout *>(ToolBar1->layout()))
    row->insertWidget(row->indexOf(button_close) + 1, Button_Move);
  connect(Button_Move, &QToolButton::clicked, this, &QWidget::close);
  connect(Button_Other, &QToolButton::clicked, this, &TArchiveForm::Button_OtherClick);
  // save and cancel follow the add button, not the editing state
  DS->ButtonSave = nullptr;
  DS->ButtonCancel = nullptr;

  Query->setTableName(QString::fromUtf16(kVolumeTable), true);
  QyFieldName = new zr::fw::TZRQuery(this);
  QyFieldName->setObjectName(QStringLiteral("QyFieldName"));
  QyFieldName->setDatabase(Query->database());
  QyFieldName->setTableName(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"), true);
  // QyShow reads the show table under a condition that matches only a literal key. DBGrid2 shows
  // it, headerless, whenever the list is closed for a column change.
  QyShow = new zr::data::Dataset(this);
  QyShow->setObjectName(QStringLiteral("QyShow"));
  QyShow->setDatabase(Query->database());
  QyShow->setSql(QStringLiteral(
      "SELECT  *  FROM  ZR_ARCHIVE_MASTER_SHOW_TABLE  WHERE ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'"));

  // Tree on the left; on the right the find label, the grids and the speed buttons.
  auto *row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 2, 2, 2);
  ZRTreeView = new TZRTreeView(Panel1);
  ZRTreeView->setObjectName(QStringLiteral("ZRTreeView"));
  cat::ConfigureCategoryTree(ZRTreeView);
  ZRTreeView->setMinimumWidth(200);
  ZRTreeView->setMaximumWidth(260);
  ZRTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
  row->addWidget(ZRTreeView);
  auto *right = new QVBoxLayout;
  row->addLayout(right, 1);
  Panel4 = new QWidget(Panel1);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  auto *p4 = new QHBoxLayout(Panel4);
  p4->setContentsMargins(5, 2, 5, 2);
  ZR3DLabel1 = new QLabel(kFindLabel, Panel4);
  ZR3DLabel1->setObjectName(QStringLiteral("ZR3DLabel1"));
  ZR3DLabel1->setAlignment(Qt::AlignCenter);
  ZR3DLabel1->setWordWrap(true);
  p4->addWidget(ZR3DLabel1);
  right->addWidget(Panel4);
  // The stack's pages: DBGrid1 is the volume list, DBGrid2 the empty display, and PanelShow a
  // waiting label.
  GridStack = new QStackedWidget(Panel1);
  DBGrid1 = new zr::controls::TZRNDBGrid(GridStack);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setDataSource(Query);
  DBGrid1->LayoutTable = QStringLiteral("SYS_ARCHIVE_DBGRID_TABLE");
  DBGrid1->LayoutUserId = zr::db::CurrentUserId;
  DBGrid1->LayoutFormName = QStringLiteral("ArchiveForm");
  DBGrid1->LayoutWithOrder = true;
  // a heading clicked orders the list as the sort chooser would, for this node and the next
  DBGrid1->OnSortByColumn = [this](const QString &order) {
    OrderClause = order;
    // Clearing m_loaded makes LoadList reopen even for the node it already shows.
    m_loaded = false;
    LoadList();
  };
  DBGrid2 = new zr::controls::TZRNDBGrid(GridStack);
  DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
  DBGrid2->horizontalHeader()->hide();
  DBGrid2->setDataSource(QyShow);
  PanelShow = new QLabel(QStringLiteral("正在处理数据......"), GridStack);
  PanelShow->setObjectName(QStringLiteral("PanelShow"));
  PanelShow->setAlignment(Qt::AlignCenter);
  GridStack->addWidget(DBGrid1);
  GridStack->addWidget(DBGrid2);
  GridStack->addWidget(PanelShow);
  right->addWidget(GridStack, 1);
  Panel3 = new QWidget(Panel1);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel5 = new QWidget(Panel3);
  Panel5->setObjectName(QStringLiteral("Panel5"));
  auto *p5 = new QHBoxLayout(Panel5);
  p5->setContentsMargins(0, 0, 0, 0);
  SpeedButton1 = speedButton(Panel5, "SpeedButton1", zr::db::ItemTitle);
  SpeedButton3 = speedButton(Panel5, "SpeedButton3", QStringLiteral("档案电子文档"));
  SpeedButton4 = speedButton(Panel5, "SpeedButton4", QStringLiteral("档案图片资料"));
  SpeedButton2 = speedButton(Panel5, "SpeedButton2", QStringLiteral("档案借阅记录"));
  for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton2})
    p5->addWidget(b);
  // Panel5 stays centred in Panel3 whatever the width
  auto *p3 = new QHBoxLayout(Panel3);
  p3->setContentsMargins(0, 2, 0, 2);
  p3->addStretch(1);
  p3->addWidget(Panel5);
  p3->addStretch(1);
  right->addWidget(Panel3);
  connect(SpeedButton1, &QToolButton::clicked, this, &TArchiveForm::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TArchiveForm::SpeedButton2Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TArchiveForm::SpeedButton3Click);
  connect(SpeedButton4, &QToolButton::clicked, this, &TArchiveForm::SpeedButton4Click);
  // The data source's numbered button slots take the buttons in their on-screen order 1, 3, 4, 2,
  // not by their names.
  DS->SpeedButton1 = SpeedButton1;
  DS->SpeedButton2 = SpeedButton3;
  DS->SpeedButton3 = SpeedButton4;
  DS->SpeedButton4 = SpeedButton2;
  DS->onStateChange = [this] { StateChanged(); };

  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });
  // Selections made while the window is being shown only set the current category.
  ZRTreeView->OnChange = [this](QTreeWidgetItem *node) { ZRTreeViewChange(node); };

  zr::ctl::TFindFormDialog *find = FindFormDialog();
  find->Caption = QStringLiteral("档案");
  find->setShowAll(QString::fromUtf16(kVolumeTable));
  // The popup asks for TopCategoryId each time it opens, so it follows later changes of the top
  // category.
  find->PopupWindow = cat::TextFieldValuePopup(this, [this] { return TopCategoryId; });

  // QyShow is opened at once so DBGrid2 has its empty rows from the start. The numbering setting
  // is read once here and serves every later default and check of this window.
  QyShow->open();
  GridStack->setCurrentWidget(DBGrid2);
  AutoArchiveNumbering = ReadAutoArchiveNumbering(database());
}

TArchiveForm::~TArchiveForm() = default;

zr::sql::Database &TArchiveForm::database() const {
  return *Query->database();
}

void TArchiveForm::setLabel(const QString &text) {
  m_label = text;
  ZR3DLabel1->setText(text);
}

void TArchiveForm::resizeEvent(QResizeEvent *e) {
  TZRDForm::resizeEvent(e);
}

void TArchiveForm::showEvent(QShowEvent *e) {
  // Only the first show that the program itself makes counts; spontaneous shows from the window
  // system and any later shows do not rerun FormShow.
  const bool first = !e->spontaneous() && !m_shown;
  TZRDForm::showEvent(e);
  if (first) {
    m_shown = true;
    zr::db::HelpContext = 19;
    // After the window is on screen: the choosers and the find dialog come up over it.
    QTimer::singleShot(0, this, [this] { FormShow(); });
  }
}

void TArchiveForm::FormShow() {
  // Defaults and stamps reach the query before any list opens, so the first row added already gets
  // them.
  InsertDefaults = VolumeInsertDefaults(AutoArchiveNumbering);
  EditStamps = VolumeEditStamps();
  Query->SetInsertDefaults(InsertDefaults);
  Query->SetEditStamps(EditStamps);
  ZRTreeView->ClearTree();
  for (const cat::ArchiveType &t : cat::ChildArchiveTypes(database(), QString::fromUtf16(cat::kRootId)))
    ZRTreeView->AddNode(nullptr, t.name, t.id);
  // Selecting the first top-level node fires OnChange. With m_treeEvents still false, that only
  // sets CurrentCategoryId and CurrentCategoryName, which become the top category unless the root
  // chooser picks another.
  if (ZRTreeView->topLevelItemCount() > 0)
    ZRTreeView->setCurrentItem(ZRTreeView->topLevelItem(0));
  TopCategoryId = CurrentCategoryId;
  TopCategoryName = CurrentCategoryName;
  Button_Other->setVisible(zr::db::CurrentUserIsSystem);
  const bool emptyTree = ZRTreeView->topLevelItemCount() == 0;
  if (!emptyTree) {
    cat::TSelectArchivesTypeRootForm root(this);
    // The chosen id becomes the top category even if the tree holds no node with that id; in that
    // case the current node stays the first one.
    if (zr::ui::execModal(root) == QDialog::Accepted && !root.SelectedId.isEmpty()) {
      if (QTreeWidgetItem *n = ZRTreeView->FindNode(root.SelectedId))
        ZRTreeView->setCurrentItem(n);
      TopCategoryId = root.SelectedId;
      TopCategoryName = root.SelectedName;
    }
  }
  // The layout comes first, because ArrangeColumns closes the list on the old columns and
  // BuildColumnList derives the new ones from CurrentLayout.
  LoadLayout();
  ArrangeColumns();
  BuildColumnList();
  bool found = false;
  // An empty tree skips the find dialog and leaves the list empty.
  if (!emptyTree) {
    zr::ctl::TFindFormDialog *find = FindFormDialog();
    if (find->Execute()) {
      found = true;
      if (find->AllData()) {
        FindCondition.clear();
        setLabel(kFindLabel);
      } else {
        // The pieces are joined with nothing between them and then bracketed, so whatever they
        // combine stays together when ListCondition adds the category condition with AND.
        FindCondition = u'(' + find->Conditions().join(QString()) + u')';
        setLabel(kFindLabel + find->Description());
      }
    }
  }
  if (!found) {
    // When the find is cancelled or skipped, the list opens empty and LoadList does not show the
    // order chooser.
    FindCondition = kNothingShown;
    setLabel(kFindLabel + u"不显示资料");
  }
  LoadList();
  // Tree events count only from here on, after the first list is open.
  m_treeEvents = true;
  ShowDone = true;
}

void TArchiveForm::ZRTreeViewChange(QTreeWidgetItem *node) {
  // Losing the current node closes the list and falls back to the root, but only once tree events
  // are on.
  if (!node) {
    if (!m_treeEvents)
      return;
    Query->CloseData();
    CurrentCategoryId = QString::fromUtf16(cat::kRootId);
    CurrentCategoryName.clear();
    return;
  }
  // The current category is kept up to date even before events are on; that is how FormShow learns
  // the first node.
  CurrentCategoryId = TZRTreeView::NodeId(node);
  CurrentCategoryName = TZRTreeView::NodeName(node);
  if (!m_treeEvents)
    return;
  const QString top = TZRTreeView::TopNodeId(node);
  // Moving to another top-level category discards the find and the order, and loads that
  // category's layout and columns. Within the same top category only the list reloads.
  if (top != TopCategoryId) {
    FindCondition.clear();
    OrderClause.clear();
    setLabel(kFindLabel);
    TopCategoryId = top;
    TopCategoryName = TZRTreeView::TopNodeName(node);
    LoadLayout();
    ArrangeColumns();
    BuildColumnList();
  }
  LoadList();
}

void TArchiveForm::LoadLayout() {
  // With no category at all, the root id is used after a warning.
  if (CurrentCategoryId.isEmpty()) {
    zr::ui::ShowWarning(kNeedNode);
    CurrentCategoryId = QString::fromUtf16(cat::kRootId);
  }
  // The grid saves its column layout under the old name before taking the top category's id as its
  // layout name, so each top category keeps its own grid layout.
  DBGrid1->SaveAndForgetLayout();
  DBGrid1->LayoutFormName = TopCategoryId;
  try {
    // no category yet (an empty tree): the built-in columns, and no layout rows for the root
    const bool none = TopCategoryId.isEmpty() || TopCategoryId == QStringView(cat::kRootId);
    CurrentLayout =
        none ? cat::Layout{} : cat::LoadLayout(database(), cat::LayoutLevel::Volume, TopCategoryId);
  } catch (const std::exception &) {
    // the default rows could not be written: the list still shows the built-in columns
    CurrentLayout = {};
  }
  QyFieldName->CloseData();
  // QyFieldName reopens on the top category's field rows in FIELD_ORDER, with the id quoted into
  // the statement.
  QyFieldName->setSql(u"SELECT * FROM SYS_ARCHIVE_FIELD_TABLE WHERE ARCHIVE_TYPE_ID = " +
                      zr::db::quote(TopCategoryId) + u" ORDER BY FIELD_ORDER");
  QyFieldName->OpenData();
}

void TArchiveForm::ArrangeColumns() {
  // The list closes and the empty display comes to the front before the columns change; LoadList
  // brings the list back.
  GridStack->setCurrentWidget(DBGrid2);
  Query->CloseData();
}

void TArchiveForm::BuildColumnList() {
  // One column set serves the query, the grid and the find dialog. The dialog is reset so it drops
  // conditions on the old columns. Captions are remembered only for a real layout, not for the
  // built-in columns.
  VolumeListColumns c = BuildVolumeListColumns(CurrentLayout);
  if (!CurrentLayout.isEmpty())
    cat::RememberCaptions(cat::LayoutLevel::Volume, CurrentLayout);
  ColumnList = c.columns;
  VolumePrintFields = c.printFields;
  VolumeLinkedPrintFields = c.linkedPrintFields;
  SortCaptions = c.sortCaptions;
  SortFieldNames = c.sortFields;
  ArchiveIdCaption = c.idCaption;
  ArchiveNameCaption = c.nameCaption;
  Query->SetColumnList(ColumnList);
  DBGrid1->SetColumnList(ColumnList);
  FindFormDialog()->SetColumnList(ColumnList);
  FindFormDialog()->Reset();
}

void TArchiveForm::BuildDuplicateChecks() {
  DuplicateChecks = VolumeDuplicateChecks(CurrentLayout, zr::db::ArchiveNumberingMode, AutoArchiveNumbering,
                                          ArchiveIdCaption);
  Query->SetDuplicateChecks(DuplicateChecks);
  // m_checksFor names the top category these checks were built for. LoadList rebuilds the checks
  // when it differs, and clearing it forces a rebuild.
  m_checksFor = TopCategoryId;
}

QString TArchiveForm::ListCondition() const {
  // Either part may be empty. Find (A) and category B give (A) AND B, find alone gives (A), and
  // neither gives empty text.
  QStringList parts;
  if (!FindCondition.isEmpty())
    parts << FindCondition;
  if (!CategoryCondition.isEmpty())
    parts << CategoryCondition;
  return parts.join(u" AND ");
}

void TArchiveForm::LoadList() {
  // The checks are rebuilt here, not on each tree change, so they follow the top category the list
  // is opened for.
  if (m_checksFor != TopCategoryId)
    BuildDuplicateChecks();
  QTreeWidgetItem *node = ZRTreeView->currentItem();
  const QString nodeId = node ? TZRTreeView::NodeId(node) : QString();
  // For the same node, already loaded and open, only the list comes to the front; neither the
  // statement nor the order changes.
  if (Query->isActive() && nodeId == m_lastNode && m_loaded) {
    GridStack->setCurrentWidget(DBGrid1);
    return;
  }
  // The category condition is recomputed only for a new node or when it is missing, so a new find
  // alone keeps the node's condition.
  if (!node)
    CategoryCondition = QString::fromUtf16(kNoVolumeCondition);
  else if (nodeId != m_lastNode || CategoryCondition.isEmpty())
    CategoryCondition = VolumeCategoryCondition(database(), nodeId);
  const QString statement = VolumeListSql(ColumnList, FindCondition, CategoryCondition);
  // A list that can show nothing needs no order.
  const bool showsNothing = !node || FindCondition == kNothingShown;
  // The chooser is asked only when no order is set yet and the list can show rows. A cancelled
  // chooser gives empty text, and the default order is used. The order then stays for later nodes
  // until the top category changes, a find runs or a heading is clicked.
  if (OrderClause.isEmpty() && !showsNothing)
    OrderClause = zr::ctl::ChooseListOrder(this, SortCaptions, SortFieldNames);
  if (OrderClause.isEmpty())
    OrderClause = VolumeOrderClause();
  Query->CloseData();
  // The order clause is appended directly to the statement, with no separator added.
  Query->setSql(statement + OrderClause);
  // The columns are in place: the list is in front when it opens, so its totals follow its first
  // screen instead of holding it up (a hidden grid totals at once).
  GridStack->setCurrentWidget(DBGrid1);
  Query->disableControls();
  Query->OpenData();
  Query->enableControls();
  // m_lastNode and m_loaded record what is open, for the early return above.
  m_loaded = true;
  m_lastNode = nodeId;
  ZR3DLabel1->setText(m_label);
}

void TArchiveForm::StateChanged() {
  // Save, cancel and the hidden close button follow the add button, since in this window they
  // batch and move rather than save.
  button_save->setEnabled(button_add->isEnabled());
  button_cancel->setEnabled(button_add->isEnabled());
  button_close->setEnabled(button_add->isEnabled());
  // Without the Currency right, the loan and picture buttons are turned off outside editing;
  // StateChanged itself never turns them back on.
  if (!Query->isEditing() && !Rights.Currency) {
    SpeedButton2->setEnabled(false);
    SpeedButton4->setEnabled(false);
  }
}

bool TArchiveForm::RequireTree() {
  if (ZRTreeView->topLevelItemCount() > 0)
    return true;
  zr::ui::ShowWarning(QStringLiteral("必须先关闭这个窗口，然后打开“档案类别录入编辑”窗口输入档案类别资料"));
  return false;
}

bool TArchiveForm::RequireNode() {
  // The root counts as no node: a volume needs a real category.
  if (ZRTreeView->currentItem() && !CurrentCategoryId.isEmpty() &&
      CurrentCategoryId != QStringView(cat::kRootId))
    return true;
  zr::ui::ShowWarning(kNeedNode);
  return false;
}

// --- editing ---

void TArchiveForm::button_addClick() {
  OpenEditor(1);
}
void TArchiveForm::button_editClick() {
  OpenEditor(2);
}
void TArchiveForm::DBGrid1DblClick() {
  OpenEditor(0);
}

void TArchiveForm::OpenEditor(int mode) {
  // Mode 1 adds, mode 2 edits and mode 0 shows the current volume. Editing needs at least one
  // volume, while adding and showing need only an open list.
  if (!RequireTree() || !RequireNode())
    return;
  if (mode == 2 && (!Query->isActive() || Query->isEmpty())) {
    zr::ui::ShowWarning(QStringLiteral("没有档案资料"));
    return;
  }
  if (!Query->isActive())
    return;
  // The editor gets the query itself, so what it saves lands in this list's rows.
  TEditArchivesSetup setup;
  setup.Query = Query;
  setup.Layout = CurrentLayout;
  setup.TopCategoryId = TopCategoryId;
  setup.TopCategoryName = TopCategoryName;
  setup.CurrentCategoryId = CurrentCategoryId;
  setup.CurrentCategoryName = CurrentCategoryName;
  setup.Rights = Rights;
  setup.AutoArchiveNumbering = AutoArchiveNumbering;
  setup.ArchiveIdCaption = ArchiveIdCaption;
  setup.ArchiveNameCaption = ArchiveNameCaption;
  setup.Mode = mode == 1 ? EditorMode::Add : mode == 2 ? EditorMode::Edit : EditorMode::Show;
  TEditArchivesForm editor(this);
  editor.Setup(setup);
  editor.raise();
  zr::ui::execModal(editor);
  // the editor leaves nothing half-done in the list
  if (Query->isEditing())
    Query->CancelRecord();
  StateChanged();
}

void TArchiveForm::button_deleteClick() {
  if (!Query->isActive() || Query->isEmpty())
    return;
  // An open row without a key has no volume to delete.
  const QString key = Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
  if (key.isEmpty()) {
    zr::ui::ShowWarning(kNoVolumes);
    return;
  }
  const zr::data::Field *number = Query->findField(u"ARCHIVE_ID"_qs);
  const zr::data::Field *name = Query->findField(u"ARCHIVE_NAME"_qs);
  // The volume is named by its caption and number, or by its key when the number column is absent,
  // with its name in quotes when it has one. For example, caption C, number 12 and name X give C
  // 12“X”.
  const QString volume = ArchiveIdCaption + u" " + (number ? number->asString() : key) +
                         (name && !name->asString().isEmpty() ? u"“" + name->asString() + u"”" : QString());
  // A volume that is out stays: its loan is the only record of who has it. What goes with the
  // others is counted and named before the question, whose default is no.
  VolumeHoldings holdings;
  try {
    if (const std::optional<OpenLoan> out = OpenLoanOf(database(), key)) {
      zr::ui::ShowWarning(volume + u"：" + OpenLoanRefusal(*out));
      return;
    }
    // Holdings are counted for this one key. Any error here goes to the exception handler, and
    // nothing is deleted.
    holdings = CountHoldings(database(), u"ARCHIVE_RECORD_ID = " + zr::db::quote(key));
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  if (!zr::ui::ConfirmDefaultNo(u"请确认是否删除" + volume + u"，连同它的 " +
                                holdings.describe(zr::db::ItemTitle)))
    return;
  // PrepareCascade, when set, can adjust the cascade before it runs.
  Cascade cascade(database(), zr::db::ItemTitle);
  if (PrepareCascade)
    PrepareCascade(cascade);
  // deleted as the list shows it: a volume another workstation changed since is shown anew instead
  const VolumesAsRead listed{{key}, {VolumeDigest(database(), [this](const QString &column) {
                               const zr::data::Field *f = Query->findField(column);
                               return f ? f->value() : QVariant();
                             })}};
  // The digest reads the row as the list holds it now through the query's fields; a column the
  // query lacks gives a null QVariant.
  const QList<CascadeOutcome> out = cascade.deleteVolumes(listed);
  // With no outcome or a refusal, the row stays in the list. When the cascade reports a change
  // made meanwhile, the list reopens on the same key to show the volume anew.
  if (out.isEmpty() || !out.first().deleted) {
    zr::ui::ShowWarning(out.isEmpty() ? QStringLiteral("数据删除过程发生错误") : out.first().message);
    if (!out.isEmpty() && out.first().meanwhile)
      ReopenKeeping(key);
    return;
  }
  // the row is gone from the database: it leaves the list without another write
  Query->remove();
  Query->commitUpdates();
  // The footer totals refresh only when the list is on screen.
  if (DBGrid1->isVisible())
    DBGrid1->RefreshFooter();
}

// --- moving and batches ---

cat::TSelectArchivesTypeForm *TArchiveForm::MoveChooser() {
  // The chooser is made once and kept as this window's child, and each use prepares it for the
  // current top category.
  if (!m_moveChooser)
    m_moveChooser = new cat::TSelectArchivesTypeForm(this);
  m_moveChooser->Prepare(TopCategoryId, TopCategoryName);
  return m_moveChooser;
}

bool TArchiveForm::ChooseTarget(QString *id, QString *name) {
  cat::TSelectArchivesTypeForm *chooser = MoveChooser();
  chooser->raise();
  // Cancelling, choosing nothing or choosing the root all mean there is no target.
  if (zr::ui::execModal(*chooser) != QDialog::Accepted || chooser->SelectedId.isEmpty() ||
      chooser->SelectedId == QStringView(cat::kRootId))
    return false;
  *id = chooser->SelectedId;
  *name = chooser->SelectedName;
  return true;
}

bool TArchiveForm::ConfirmCrossing(const MovePlan &plan, const QString &targetName) {
  if (!plan.crossesTopLevel)
    return true;
  // Another top-level category has a layout of its own: its columns may not show what the
  // volume holds.
  return zr::ui::Confirm(u"档案将移到另一个一级档案类别“" + targetName +
                         u"”，该类别的字段设置可能不同，是否继续移动");
}

void TArchiveForm::button_cancelClick() {
  MoveCurrent();
}
void TArchiveForm::button_closeClick() {
  MoveCurrent();
}

void TArchiveForm::MoveCurrent() {
  const QString key = Query->isActive() && !Query->isEmpty()
                          ? Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString()
                          : QString();
  if (key.isEmpty()) {
    zr::ui::ShowWarning(kNoVolumes);
    return;
  }
  QString target, targetName;
  if (!ChooseTarget(&target, &targetName))
    return;
  // The plan covers only the current volume, so any collision stops the move, and only the first
  // collision is named.
  const MovePlan plan = PlanVolumeMove(database(), u"ARCHIVE_RECORD_ID = " + zr::db::quote(key), target,
                                       zr::db::ArchiveNumberingMode);
  if (!plan.collisions.isEmpty()) {
    zr::ui::ShowWarning(ArchiveIdCaption + u" " + plan.collisions.first().archiveId +
                        u" 在目标档案类别中已经存在，不能移动");
    return;
  }
  // When nothing is movable, the move ends silently.
  if (plan.movable.isEmpty() || !ConfirmCrossing(plan, targetName))
    return;
  // The move is an edit of the current row's type id and name, saved through the query. A failed
  // save is cancelled so no edit stays open, and BatchMode is cleared whatever the result.
  Query->BatchMode = true;
  bool saved = false;
  if (Query->EditRecord()) {
    Query->fieldByName(u"ARCHIVE_TYPE_ID"_qs)->setValue(target);
    Query->fieldByName(u"ARCHIVE_TYPE_NAME"_qs)->setValue(targetName);
    saved = Query->SaveRecord();
    if (!saved && Query->isEditing())
      Query->CancelRecord();
  }
  Query->BatchMode = false;
}

void TArchiveForm::button_saveClick() {
  if (!Query->isActive() || Query->isEmpty()) {
    zr::ui::ShowWarning(kNoVolumes);
    return;
  }
  switch (zr::ctl::OperationChooser(this, QStringLiteral("操作选择"), QStringLiteral("批量移动"),
                                    QStringLiteral("批量删除"))) {
  // Choice 1 is a batch move and choice 2 a batch delete; any other result does nothing.
  case 1: BatchMove(); break;
  case 2: BatchDelete(); break;
  default: break;
  }
}

void TArchiveForm::ShowFailures(const QStringList &lines) {
  if (lines.isEmpty())
    return;
  zr::ui::TErrorMsgForm errors(this);
  for (QString l : lines) // one line per volume, whatever the engine's text holds
    errors.addLine(l.replace(u'\n', u' ').replace(u'\t', u' '));
  zr::ui::execModal(errors);
}

void TArchiveForm::ReopenKeeping(const QString &key) {
  // Reopens the same statement so rows changed elsewhere show anew, then returns to the given key
  // when there is one.
  Query->CloseData();
  Query->disableControls();
  Query->OpenData();
  Query->enableControls();
  if (!key.isEmpty())
    Query->locate({u"ARCHIVE_RECORD_ID"_qs}, {key});
}

void TArchiveForm::BatchMove() {
  QString target, targetName;
  if (!ChooseTarget(&target, &targetName))
    return;
  // A batch acts on every volume under the list's find and category condition, not only on the
  // selected row.
  const MovePlan plan = PlanVolumeMove(database(), ListCondition(), target, zr::db::ArchiveNumberingMode);
  QStringList lines;
  for (const MovedVolume &v : plan.collisions)
    lines << ArchiveIdCaption + u" " + v.archiveId + u"：" + v.message;
  // Colliding volumes are listed as failures and stay where they are; the user decides whether the
  // rest move.
  if (!plan.collisions.isEmpty() &&
      !zr::ui::Confirm(QString::number(plan.collisions.size()) + u"个档案的" + ArchiveIdCaption +
                       u"在目标档案类别中已经存在，这些档案不移动；是否移动其余" +
                       QString::number(plan.movable.size()) + u"个档案"))
    return;
  if (!ConfirmCrossing(plan, targetName))
    return;
  // The current key is kept so the reopened list returns to it.
  const QString current =
      Query->isEmpty() ? QString() : Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
  QList<MovedVolume> moved;
  {
    zr::ui::TZRThread progress(this);
    progress.Caption = QStringLiteral("正在移动.....");
    progress.SetMax(int(plan.movable.size()));
    progress.Start();
    // The callback sets the progress and returns false once the user stops, which ends the move
    // early.
    moved = MoveVolumes(database(), plan, target, [&progress](int done) {
      progress.SetPosition(done);
      return !progress.Stopped();
    });
    progress.Stop();
  }
  qsizetype done = 0, meanwhile = 0;
  // A volume with no message has moved. Every other one, including the last volume of a stopped
  // run, whose message is 已停止, becomes a failure line.
  for (const MovedVolume &v : std::as_const(moved)) {
    if (v.message.isEmpty())
      ++done;
    else
      lines << ArchiveIdCaption + u" " + v.archiveId + u"：" + v.message;
    meanwhile += v.meanwhile ? 1 : 0;
  }
  ReopenKeeping(current);
  // Collisions count toward both the total and the failures. With 10 volumes, 2 colliding and 7 of
  // the other 8 moved, done is 7 and 3 failed.
  const qsizetype total = plan.movable.size() + plan.collisions.size();
  const bool stopped = !moved.isEmpty() && moved.last().message == u"已停止";
  if (total > 0) // every volume of the list already there: nothing to tell
    zr::ui::ShowInformation(VolumeBatchSummary(u"移动"_qs, stopped, done, total, total - done, meanwhile));
  ShowFailures(lines);
}

QString TArchiveForm::ListDescription() const {
  // With the label 查找条件：X and category N this gives “N”中查找条件：X; with no find description it gives
  // only “N”.
  QString which = u"“" + CurrentCategoryName + u"”";
  const QString find = m_label.mid(kFindLabel.size()).trimmed();
  if (!find.isEmpty())
    which += u"中" + kFindLabel + find;
  return which;
}

QString TArchiveForm::VolumeNumber(const QString &key) {
  // The number is read anew because the volume may no longer be in the list. No row or an empty
  // number falls back to the key.
  zr::sql::Query q(database(), u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = " +
                                   zr::db::quote(key));
  const QString number = q.next() ? q.value(0).toString() : QString();
  return ArchiveIdCaption + u" " + (number.isEmpty() ? key : number);
}

void TArchiveForm::BatchDelete() {
  const QString condition = ListCondition();
  // Counted before asking: how many volumes go, what goes with them, and which stay because
  // they are out.
  VolumeHoldings holdings;
  QList<OpenLoan> out;
  VolumesAsRead volumes; // as counted: one changed after this is kept and listed
  try {
    // Holdings leave out lent volumes through NotLentCondition. All three reads use the list's
    // condition, and any failure ends the delete before anything is asked.
    holdings = CountHoldings(database(), NotLentCondition(condition));
    out = OpenLoans(database(), condition);
    volumes = ReadVolumes(database(), condition);
  } catch (...) {
    zr::db::HandleException(this, std::current_exception());
    return;
  }
  if (volumes.keys.isEmpty()) {
    zr::ui::ShowWarning(kNoVolumes);
    return;
  }
  QString question = u"是否删除列表中" + ListDescription() + u"的 " + QString::number(holdings.volumes) +
                     u" 个档案，连同它们的 " + holdings.describe(zr::db::ItemTitle);
  if (!out.isEmpty()) {
    QStringList numbers;
    // At most ten lent numbers are named, with an ellipsis when there are more; 12 lent volumes
    // name the first ten and add ……
    for (const OpenLoan &l : std::as_const(out).mid(0, 10))
      numbers << l.archiveId;
    question += u"\n其中 " + QString::number(out.size()) + u" 个档案已借出未归还，不删除：" +
                numbers.join(u"、") + (out.size() > 10 ? u"……"_qs : QString());
  }
  // When every counted volume is lent, nothing is asked and nothing is deleted.
  if (holdings.volumes == 0) {
    zr::ui::ShowWarning(u"列表中的 " + QString::number(out.size()) + u" 个档案都已借出未归还，不能删除");
    return;
  }
  if (!zr::ui::ConfirmDefaultNo(question))
    return;
  QList<CascadeOutcome> outcomes;
  {
    // The cascade and its progress window live only in this block, so both end before the summary.
    Cascade cascade(database(), zr::db::ItemTitle);
    if (PrepareCascade)
      PrepareCascade(cascade);
    zr::ui::TZRThread progress(this);
    progress.Caption = QStringLiteral("正在删除.....");
    progress.Kind = zr::ui::TOptionKind::Delete;
    progress.SetMax(int(volumes.keys.size()));
    progress.Start();
    cascade.setProgress([&progress](int done) {
      progress.SetPosition(done);
      return !progress.Stopped();
    });
    outcomes = cascade.deleteVolumes(volumes);
    progress.Stop();
  }
  QStringList lines;
  qsizetype deleted = 0, meanwhile = 0;
  for (const CascadeOutcome &o : std::as_const(outcomes)) {
    if (o.deleted)
      ++deleted;
    else
      lines << VolumeNumber(o.key) + u"：" + o.message;
    meanwhile += o.meanwhile ? 1 : 0;
  }
  ReopenKeeping(QString());
  // A stopped run returns fewer outcomes than keys, which the summary reads as stopped. Failures
  // are counted from the failure lines only. No key is kept on reopening, because the current
  // volume may have been deleted.
  zr::ui::ShowInformation(VolumeBatchSummary(u"删除"_qs, outcomes.size() < volumes.keys.size(), deleted,
                                             volumes.keys.size(), lines.size(), meanwhile));
  ShowFailures(lines);
}

// --- layout, find, print and the linked windows ---

void TArchiveForm::Button_OtherClick() {
  if (!zr::db::CurrentUserIsSystem) {
    zr::ui::ShowWarning(QStringLiteral("只有系统管理员才能设置"));
    return;
  }
  if (!RequireNode())
    return;
  cat::TSetArchiveFieldForm form(cat::LayoutLevel::Volume, TopCategoryId, this);
  zr::ui::execModal(form);
  // An unchanged layout leaves the list as it is.
  if (!form.Changed)
    return;
  GridStack->setCurrentWidget(DBGrid2);
  Query->CloseData();
  // Every user's saved grid layout is dropped, since each one names the old columns.
  DBGrid1->ForgetLayoutOfAllUsers();
  LoadLayout();
  DBGrid1->ForgetLayoutOfAllUsers(); // what the reload saved of the old columns goes too
  ArrangeColumns();
  BuildColumnList();
  // Clearing m_checksFor and m_loaded makes LoadList rebuild the duplicate checks and reopen the
  // list.
  m_checksFor.clear();
  m_loaded = false;
  LoadList();
}

void TArchiveForm::button_findClick() {
  zr::ctl::TFindFormDialog *find = FindFormDialog();
  if (!find->Execute())
    return;
  if (find->AllData()) {
    FindCondition.clear();
    setLabel(kFindLabel);
  } else {
    FindCondition = u'(' + find->Conditions().join(QString()) + u')';
    setLabel(kFindLabel + find->Description());
  }
  // Clearing m_lastNode makes LoadList recompute the category condition, and clearing the order
  // makes it ask for one again.
  m_lastNode.clear();
  OrderClause.clear();
  m_loaded = false;
  LoadList();
}

void TArchiveForm::button_printClick() {
  if (!RequireNode())
    return;
  zr::printing::TSelectPrintTableForm f(this);
  f.Title1 = QStringLiteral("设置档案资料报表(单表报表模版)");
  f.ReportKind = 1;
  f.PrintIndex = TopCategoryId;
  // The report and the Excel export take the same print fields, each column under its display
  // name.
  f.PrintFields = VolumePrintFields;
  f.SetDataReference(QStringLiteral("M,ArchiveForm.Query"), Query);
  f.TemplateFolder = zr::db::DataDirectory;
  f.PrintDataSet = Query;
  zr::workbook::TExcelFieldArray columns;
  for (const zr::fw::TPrintFields &p : std::as_const(VolumePrintFields))
    columns << zr::workbook::TExcelFieldName{p.FieldName, {}, p.DisplayName};
  f.SetExcel(Query, QStringLiteral("档案资料"), columns);
  // the list holds still while the templates read it
  DBGrid1->setEnabled(false);
  zr::ui::execModal(f);
  DBGrid1->setEnabled(true);
}

void TArchiveForm::OpenLinked(QToolButton *button, const QString &name, const QString &emptyMessage) {
  if (!Query->isActive() || Query->isEmpty()) {
    zr::ui::ShowWarning(emptyMessage);
    return;
  }
  zr::fw::TLinkedWindowArgs args;
  args.owner = this;
  args.query = Query;
  args.topCategoryId = TopCategoryId;
  args.idCaption = ArchiveIdCaption;
  args.nameCaption = ArchiveNameCaption;
  // The linked window is tied to the current volume by its key.
  args.volumeKey = Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
  args.linkedPrintFields = &VolumeLinkedPrintFields;
  args.rights = Rights;
  args.extra.insert(u"speedButton"_qs, QVariant::fromValue<QObject *>(button));
  // one window per button: pressing again while it is open does nothing
  button->setEnabled(false);
  const bool opened = zr::fw::OpenLinkedWindow(name, args);
  button->setEnabled(true);
  // StateChanged runs after the button is re-enabled, so without the Currency right the loan and
  // picture buttons go off again outside editing.
  StateChanged();
  if (!opened)
    zr::ui::ShowWarning(kNotInstalled);
}

// The items button's texts follow the configured item title. All four buttons share OpenLinked and
// differ only in window name and empty-list message.
void TArchiveForm::SpeedButton1Click() {
  OpenLinked(SpeedButton1, QStringLiteral("SelectArchivesDetailForm"),
             u"没有档案记录不能有档案的" + zr::db::ItemTitle);
}
void TArchiveForm::SpeedButton3Click() {
  OpenLinked(SpeedButton3, QStringLiteral("SelectArchivesMasterFileForm"),
             QStringLiteral("没有档案资料,不能有档案电子文档"));
}
void TArchiveForm::SpeedButton4Click() {
  OpenLinked(SpeedButton4, QStringLiteral("SelectArchiveMasterPictureForm"),
             QStringLiteral("没有档案资料,不能有档案图片资料"));
}
void TArchiveForm::SpeedButton2Click() {
  OpenLinked(SpeedButton2, QStringLiteral("SelectArchivesLendForm"),
             QStringLiteral("没有档案资料,不能有档案借阅记录"));
}

} // namespace zr::records
