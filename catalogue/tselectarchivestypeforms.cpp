// The three category choosers over one shared dialog.
#include "catalogue/archivetypes.h"
#include "catalogue/tselectarchivestypeeditform.h"
#include "catalogue/tselectarchivestypeform.h"
#include "catalogue/tselectarchivestyperootform.h"
#include "controls/tzrtreeview.h"
#include "db/globals.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace zr::catalogue {

// Everything the tree needs to load itself is set here: the database name, the pieces of the child
// statement that lists a node's children in ORDER_ID order, the pieces of the count statement that
// decides whether a node can open, and the five node images.
void ConfigureCategoryTree(zr::controls::TZRTreeView *tree) {
  tree->DataBaseName = QString::fromUtf16(zr::sql::kDatabaseName);
  tree->ChildHead =
      QStringLiteral("SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID FROM ZR_ARCHIVE_TYPE_TABLE WHERE "
                     "PRIOR_ID = ");
  tree->ChildIdKind = QStringLiteral("C");
  tree->ChildTail = QStringLiteral(" ORDER BY ORDER_ID");
  tree->CountHead =
      QStringLiteral("SELECT Count(ARCHIVE_TYPE_ID) FROM ZR_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = ");
  tree->CountKind = QStringLiteral("C");
  QStyle *st = QApplication::style();
  tree->Images = {st->standardIcon(QStyle::SP_DirClosedIcon), st->standardIcon(QStyle::SP_DirOpenIcon),
                  st->standardIcon(QStyle::SP_FileIcon), st->standardIcon(QStyle::SP_DirClosedIcon),
                  st->standardIcon(QStyle::SP_FileIcon)};
  tree->setCursor(Qt::PointingHandCursor);
  // No edit triggers, so node captions can't be renamed in place and the tree only serves for
  // choosing.
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // collapsing shows the closed image again
  QObject::connect(tree, &QTreeWidget::itemCollapsed, tree,
                   [tree](QTreeWidgetItem *item) { tree->setImage(item, 0); });
}

TSelectArchivesTypeBase::TSelectArchivesTypeBase(QWidget *parent, bool withClose) : QDialog(parent) {
  setWindowTitle(QStringLiteral("档案类别选择窗口"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(320, 420);
  auto *layout = new QVBoxLayout(this);
  ZRTreeView = new zr::controls::TZRTreeView(this);
  ZRTreeView->setObjectName(QStringLiteral("ZRTreeView"));
  ConfigureCategoryTree(ZRTreeView);
  layout->addWidget(ZRTreeView, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  Button_ok = new QPushButton(QStringLiteral("确定"), this);
  Button_ok->setObjectName(QStringLiteral("Button_ok"));
  buttons->addWidget(Button_ok);
  if (withClose) {
    Button_Close = new QPushButton(QStringLiteral("关闭"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    buttons->addWidget(Button_Close);
    connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
  }
  layout->addLayout(buttons);
  connect(Button_ok, &QPushButton::clicked, this, &TSelectArchivesTypeBase::Button_okClick);
  // A double-click goes through Button_okClick, as "确定" does, so acceptable() rules both ways of
  // choosing.
  connect(ZRTreeView, &QTreeWidget::itemDoubleClicked, this, [this] { Button_okClick(); });
  // Each change of the current node already stores its identifier and name, so SelectedId and
  // SelectedName follow the current node even when the dialog is later closed without a choice.
  ZRTreeView->OnChange = [this](QTreeWidgetItem *node) { nodeSelected(node); };
}

void TSelectArchivesTypeBase::nodeSelected(QTreeWidgetItem *node) {
  SelectedId = zr::controls::TZRTreeView::NodeId(node);
  SelectedName = zr::controls::TZRTreeView::NodeName(node);
}

void TSelectArchivesTypeBase::Button_okClick() {
  QTreeWidgetItem *node = ZRTreeView->currentItem();
  // The base refuses only a missing node. The warning leaves the dialog open, and accept() is
  // reached only for a node that passes the check.
  if (!acceptable(node)) {
    zr::ui::ShowWarning(QStringLiteral("必须选择一个档案类别节点"));
    return;
  }
  nodeSelected(node);
  accept();
}

void TSelectArchivesTypeBase::rootAt(const QString &id, const QString &name) {
  ZRTreeView->RootId = id;
  ZRTreeView->RootName = name;
  ZRTreeView->BuildRoot();
  ZRTreeView->setCurrentItem(ZRTreeView->topLevelItem(0));
}

void TSelectArchivesTypeBase::fillTopLevel(bool counted) {
  // CountHead is cleared only while this fill runs, so that the nodes added now get no count and
  // can't open; it is restored afterwards for every later use of the tree.
  const QString countHead = ZRTreeView->CountHead;
  if (!counted)
    ZRTreeView->CountHead.clear();
  ZRTreeView->ClearTree();
  if (auto *db = zr::sql::Database::named(ZRTreeView->DataBaseName)) {
    // Top-level categories are the children of kRootId. If the named database isn't found, the
    // tree stays empty and "确定" warns.
    const QList<ArchiveType> tops = ChildArchiveTypes(*db, QString::fromUtf16(kRootId));
    for (const ArchiveType &t : tops)
      ZRTreeView->AddNode(nullptr, t.name, t.id);
  }
  ZRTreeView->CountHead = countHead;
  // An empty tree has no current item, so "确定" then refuses.
  if (ZRTreeView->topLevelItemCount() > 0)
    ZRTreeView->setCurrentItem(ZRTreeView->topLevelItem(0));
}

// 1. General chooser.
TSelectArchivesTypeForm::TSelectArchivesTypeForm(QWidget *parent) : TSelectArchivesTypeBase(parent, true) {
  setObjectName(QStringLiteral("SelectArchivesTypeForm"));
  ZRTreeView->LevelImages = true;
}

void TSelectArchivesTypeForm::Prepare(const QString &rootId, const QString &rootName) {
  const bool empty = ZRTreeView->topLevelItemCount() == 0;
  // Someone who is not a system user, or a chooser with AlwaysRooted, sees one root. A system user
  // gets the top-level list, filled only the first time; later calls keep it whatever root they
  // pass.
  if (!zr::db::CurrentUserIsSystem || AlwaysRooted) {
    // The tree is rebuilt only when it is empty or the root differs. Calling Prepare("G002", …)
    // twice keeps the tree as the user left it, including opened nodes.
    if (empty || ZRTreeView->RootId != rootId)
      rootAt(rootId, rootName);
  } else if (empty) {
    fillTopLevel(true);
  }
}

bool SelectArchiveTypeCondition(TSelectArchivesTypeForm &chooser, const QString &alias, QString *condition,
                                QString *name) {
  // Outputs are written only on acceptance, and a null output pointer is skipped.
  chooser.raise();
  chooser.activateWindow();
  if (zr::ui::execModal(chooser) != QDialog::Accepted)
    return false;
  if (condition)
    *condition = ArchiveTypeCondition(chooser.SelectedId, alias);
  if (name)
    *name = chooser.SelectedName;
  return true;
}

// 2. Top-level chooser: a flat list, no node opens.
TSelectArchivesTypeRootForm::TSelectArchivesTypeRootForm(QWidget *parent)
    : TSelectArchivesTypeBase(parent, false) {
  setObjectName(QStringLiteral("SelectArchivesTypeRootForm"));
  // The list is filled once, at construction, and without counts.
  fillTopLevel(false);
}

void TSelectArchivesTypeRootForm::nodeSelected(QTreeWidgetItem *node) {
  TSelectArchivesTypeBase::nodeSelected(node);
  // Every node here is a top-level item, so this is its row in the list.
  SelectedIndex = node ? ZRTreeView->indexOfTopLevelItem(node) : -1;
}

// 3. Sub-category chooser under one top-level category.
TSelectArchivesTypeEditForm::TSelectArchivesTypeEditForm(QWidget *parent)
    : TSelectArchivesTypeBase(parent, true) {
  setObjectName(QStringLiteral("SelectArchivesTypeEditForm"));
  ZRTreeView->RootId = QString::fromUtf16(kRootId);
  ZRTreeView->RootName = QString::fromUtf16(kRootName);
}

void TSelectArchivesTypeEditForm::Prepare(const QString &topId, const QString &topName) {
  // The tree is rebuilt only for an empty tree or a different top-level category.
  if (ZRTreeView->topLevelItemCount() == 0 || ZRTreeView->RootId != topId)
    rootAt(topId, topName);
}

bool TSelectArchivesTypeEditForm::acceptable(const QTreeWidgetItem *node) const {
  // The root node, which is the top-level category itself, has no parent and is refused; only the
  // categories below it can be chosen.
  return node && node->parent();
}

} // namespace zr::catalogue
