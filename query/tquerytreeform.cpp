/*
 * Base for the read-only query windows: a category tree on the left and a data grid on the right,
 * where choosing a node reloads the grid through LoadList. Subclasses supply LoadLayout, Statement
 * and NoDataCondition, and may override InitialFilter, BeforeLoad, AfterFind and ChooseStart. On
 * the first show, FormShow fills the top-level categories, lets the user pick a start category,
 * loads the layout, runs the first filter and loads the list; only after that does m_treeActive
 * let tree changes through. FindCondition, OrderClause, CategoryCondition and the
 * Loaded/LastLoadedId pair are shared state that each reload reads.
 */
#include "query/tquerytreeform.h"

#include "catalogue/archivetypes.h"
#include "catalogue/tselectarchivestyperootform.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrpanel.h"
#include "controls/tzrtreeview.h"
#include "db/globals.h"
#include "framework/zrquery.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "query/querywindows.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zr::query {

using zr::controls::TZRTreeView;

TQueryTreeForm::TQueryTreeForm(QWidget *owner) : zr::fw::TZRDForm(owner) {
  // a read-only list: only find, the moves, print and close
  for (QToolButton *b :
       {button_add, button_edit, button_delete, button_save, button_cancel, Button_Other, button_check})
    b->hide();
  // the list is moved through with the four navigation buttons
  for (QToolButton *b : {button_First, button_Prior, button_next, button_Last})
    b->show();
  // The window is sized from the main client area only when both dimensions exceed the margins
  // subtracted from them.
  if (zr::db::MainClientHeight > 35 && zr::db::MainClientWidth > 10)
    setFixedSize(zr::db::MainClientWidth - 10, zr::db::MainClientHeight - 35);

  auto *outer = new QHBoxLayout(Panel1);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *split = new QSplitter(Qt::Horizontal, Panel1);
  outer->addWidget(split);
  ZRTreeView = new TZRTreeView(split);
  ZRTreeView->setObjectName(u"ZRTreeView"_qs);
  ZRTreeView->LevelImages = true;
  ZRTreeView->setHeaderHidden(true);
  zr::catalogue::ConfigureCategoryTree(ZRTreeView);
  auto *right = new QWidget(split);
  auto *col = new QVBoxLayout(right);
  col->setContentsMargins(0, 0, 0, 0);
  DBGrid1 = new zr::controls::TZRNDBGrid(right);
  DBGrid1->setObjectName(u"DBGrid1"_qs);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setDataSource(Query);
  // a heading clicked orders the list as the sort chooser would, for this node and the next
  DBGrid1->OnSortByColumn = [this](const QString &order) {
    OrderClause = order;
    Loaded = false;
    LoadList();
  };
  col->addWidget(DBGrid1, 1);
  Panel4 = new QWidget(right);
  Panel4->setObjectName(u"Panel4"_qs);
  auto *labelRow = new QHBoxLayout(Panel4);
  labelRow->setContentsMargins(5, 2, 5, 2);
  ZR3DLabel1 = new zr::controls::TZR3DLabel(Panel4);
  ZR3DLabel1->setObjectName(u"ZR3DLabel1"_qs);
  ZR3DLabel1->Alignment = Qt::AlignCenter;
  ZR3DLabel1->AutoSize = false;
  labelRow->addWidget(ZR3DLabel1, 1);
  col->addWidget(Panel4);
  Panel3 = new QWidget(right);
  Panel3->setObjectName(u"Panel3"_qs);
  auto *buttonRow = new QHBoxLayout(Panel3);
  buttonRow->setContentsMargins(0, 2, 0, 2);
  Panel5 = new QWidget(Panel3);
  Panel5->setObjectName(u"Panel5"_qs);
  auto *inner = new QHBoxLayout(Panel5);
  inner->setContentsMargins(0, 0, 0, 0);
  // Panel5 stays centred in Panel3
  buttonRow->addStretch(1);
  buttonRow->addWidget(Panel5);
  buttonRow->addStretch(1);
  col->addWidget(Panel3);
  // The tree takes one part in five of any extra width and the grid takes four.
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 4);
  split->setSizes({220, 800});

  Query->ActiveControl = u"DBGrid1"_qs;
  ZRTreeView->OnChange = [this](QTreeWidgetItem *node) { ZRTreeViewChange(node); };
  ZR3DLabel1->setText(FindLabel);
}

// Buttons are laid out in creation order inside the centred Panel5. Currency buttons are
// remembered and enabled from Rights.Currency at the end of FormShow.
QToolButton *TQueryTreeForm::addSpeedButton(const char *name, const QString &caption, ButtonRight right) {
  auto *b = new QToolButton(Panel5);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setMinimumWidth(110);
  Panel5->layout()->addWidget(b);
  if (right == ButtonRight::Currency)
    m_currencyButtons << b;
  return b;
}

// The button stays disabled while the linked window runs, so it cannot be pressed again in the
// meantime.
void TQueryTreeForm::runFrom(QAbstractButton *button, const std::function<void()> &open) {
  button->setEnabled(false);
  open();
  button->setEnabled(true);
}

// An inactive query also counts as empty; the warning is shown and true is returned.
bool TQueryTreeForm::listEmpty(const QString &message) {
  if (Query->isActive() && !Query->isEmpty())
    return false;
  zr::ui::ShowWarning(message);
  return true;
}

void TQueryTreeForm::showCurrentVolume(QAbstractButton *button) {
  runFrom(button, [this] {
    zr::fw::TLinkedWindowArgs a;
    a.owner = this;
    a.query = Query;
    a.topCategoryId = TopCategoryId;
    a.volumeKey = Query->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
    a.rights = Rights;
    a.extra[u"archiveTypeId"_qs] = Query->fieldByName(u"ARCHIVE_TYPE_ID"_qs)->asString();
    OpenLinked(u"ShowArchivesForm"_qs, a);
  });
}

void TQueryTreeForm::showEvent(QShowEvent *e) {
  zr::fw::TZRDForm::showEvent(e);
  if (e->spontaneous() || m_shown)
    return;
  m_shown = true;
  FormShow();
}

void TQueryTreeForm::FormShow() {
  // The category set before showing becomes the top category; if the tree has nodes, it is then
  // replaced by the chosen or first top-level node.
  TopCategoryId = CurrentCategoryId;
  TopCategoryName = CurrentCategoryName;
  // the top-level categories, counted so that only those with children open
  ZRTreeView->ClearTree();
  if (auto *db = Query->database())
    for (const auto &t : zr::catalogue::ChildArchiveTypes(*db, QString::fromUtf16(zr::catalogue::kRootId)))
      ZRTreeView->AddNode(nullptr, t.name, t.id);
  if (ZRTreeView->topLevelItemCount() > 0) {
    ZRTreeView->setCurrentItem(ZRTreeView->topLevelItem(0));
    int index = 0;
    // The chooser's index is used as a top-level row. A cancelled or negative choice keeps the
    // first node.
    if (ChooseStart()) {
      zr::catalogue::TSelectArchivesTypeRootForm chooser(this);
      if (zr::ui::execModal(chooser) == QDialog::Accepted && chooser.SelectedIndex >= 0)
        index = chooser.SelectedIndex;
    }
    QTreeWidgetItem *node = ZRTreeView->topLevelItem(index);
    ZRTreeView->setCurrentItem(node);
    CurrentCategoryId = TopCategoryId = TZRTreeView::NodeId(node);
    CurrentCategoryName = TopCategoryName = TZRTreeView::NodeName(node);
  }
  LoadLayout();
  // With no categories, NoDataCondition keeps the first load from showing data; otherwise the
  // subclass decides the first filter.
  if (ZRTreeView->topLevelItemCount() == 0) {
    FindCondition = NoDataCondition();
    FindLabel = u"查找条件：不显示资料"_qs;
  } else {
    InitialFilter();
  }
  LoadList();
  for (QToolButton *b : std::as_const(m_currencyButtons))
    b->setEnabled(Rights.Currency);
  // Tree changes are ignored until this point, so the setCurrentItem calls above do not trigger
  // loads.
  m_treeActive = true;
}

void TQueryTreeForm::InitialFilter() {
  // A cancelled find dialog shows nothing rather than everything.
  if (!RunFindDialog()) {
    FindCondition = NoDataCondition();
    FindLabel = u"查找条件：不显示资料"_qs;
  }
}

bool TQueryTreeForm::RunFindDialog() {
  zr::ctl::TFindFormDialog *dlg = FindFormDialog();
  dlg->SetColumnList(Query->ColumnList());
  if (dlg->showAllStatement().isEmpty())
    dlg->setShowAll(Query->TableName());
  if (!dlg->Execute())
    return false;
  AllCategories = false;
  // Show-all or an empty condition list clears the filter. Otherwise the pieces are joined with no
  // separator inside one pair of parentheses, so pieces "A.X=1" and " AND A.Y=2" give "(A.X=1 AND
  // A.Y=2)"; each piece must carry its own connective.
  if (dlg->AllData() || dlg->Conditions().isEmpty()) {
    FindCondition.clear();
    FindLabel = u"查找条件："_qs;
  } else {
    FindCondition = u'(' % dlg->Conditions().join(QString()) % u')';
    FindLabel = u"查找条件："_qs % dlg->Description();
  }
  return true;
}

void TQueryTreeForm::refreshLabel() {
  ZR3DLabel1->setText(FindLabel);
}

void TQueryTreeForm::ZRTreeViewChange(QTreeWidgetItem *node) {
  if (!m_treeActive)
    return;
  // Losing the current node closes the list and falls back to the root id.
  if (!node) {
    Query->CloseData();
    CurrentCategoryId = QString::fromUtf16(zr::catalogue::kRootId);
    CurrentCategoryName.clear();
    return;
  }
  CurrentCategoryId = TZRTreeView::NodeId(node);
  CurrentCategoryName = TZRTreeView::NodeName(node);
  AllCategories = false;
  Loaded = false;
  const QString top = TZRTreeView::TopNodeId(node);
  // Moving to another top category resets the filter, order and label and reloads the layout,
  // because columns are kept per top category.
  if (top != TopCategoryId) {
    FindCondition.clear();
    OrderClause.clear();
    FindLabel = u"查找条件："_qs;
    TopCategoryId = top;
    TopCategoryName = TZRTreeView::TopNodeName(node);
    LoadLayout();
  }
  LoadList();
}

void TQueryTreeForm::button_findClick() {
  if (!RunFindDialog())
    return;
  // LastLoadedId and Loaded are both cleared so the new condition always reloads. The order is
  // cleared before AfterFind, which may choose a new one.
  LastLoadedId.clear();
  OrderClause.clear();
  Loaded = false;
  AfterFind();
  LoadList();
}

void TQueryTreeForm::LoadList() {
  const QTreeWidgetItem *node = ZRTreeView->currentItem();
  const QString nodeId = node ? TZRTreeView::NodeId(node) : QString();
  // A reload is skipped only when the query is open, the node is the one last loaded, and nothing
  // has cleared Loaded. With no node, the category condition uses type 'A'.
  if (!(Query->isActive() && nodeId == LastLoadedId && Loaded)) {
    if (!node)
      CategoryCondition = u"B.ARCHIVE_TYPE_ID = 'A'"_qs;
    else
      CategoryCondition = zr::catalogue::ArchiveTypeCondition(CurrentCategoryId, u"B"_qs).trimmed();
    // BeforeLoad runs after the category condition is set and before Statement, so it can settle
    // the order the statement uses.
    BeforeLoad();
    Query->CloseData();
    Query->setSql(Statement());
    Query->disableControls();
    Query->OpenData();
    Query->enableControls();
    LastLoadedId = nodeId;
    Loaded = true;
  }
  refreshLabel();
}

bool TQueryTreeForm::event(QEvent *e) {
  // Activating the window sets the global help context; the event then continues to the base form.
  if (e->type() == QEvent::WindowActivate)
    zr::db::HelpContext = 19;
  return TZRDForm::event(e);
}

} // namespace zr::query
