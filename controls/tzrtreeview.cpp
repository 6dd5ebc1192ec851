/*
 * Implements a tree that reads each node's children only when the node first opens. Every real
 * node stores a pointer to a NodeRecord (id, name) owned by m_records, and a node that may have
 * children carries one placeholder child. Opening such a node runs loadChildren, which takes the
 * children from the child statement or StaticChildren, drops the placeholder and adds each child
 * through addWithRecord. addWithRecord uses the count statement to decide whether that child gets
 * its own placeholder. A list of live trees lets PublishAdded, PublishRenamed and PublishDeleted
 * copy one tree's edits into other trees with the same ChildHead.
 */
#include "controls/tzrtreeview.h"

#include <QtCore/QSignalBlocker>

#include "db/sqltext.h"
#include "platform/os/numbertext.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"

namespace zr::controls {

namespace {
// the trees alive now, for what one window tells the others
QList<TZRTreeView *> &liveTrees() {
  // A function-local static, so the list exists before the first constructor adds to it. Each tree
  // adds itself on construction and removes itself in its destructor, so the Publish methods only
  // ever walk trees that still exist.
  static QList<TZRTreeView *> trees;
  return trees;
}
// Holds the NodeRecord pointer as a quintptr. A valid value here is what marks a real node;
// placeholders never get one.
constexpr int kRecordRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
// The placeholder's caption. isPlaceholder also requires that the item has no record, so a real
// node captioned the same way is not taken for a placeholder.
constexpr char16_t kPlaceholder[] = u"temp";
} // namespace

TZRTreeView::TZRTreeView(QWidget *parent) : QTreeWidget(parent) {
  liveTrees() << this;
  setHeaderHidden(true);
  setColumnCount(1);
  // the selected node on SelectColor with white text
  QPalette p = palette();
  p.setColor(QPalette::Highlight, SelectColor);
  p.setColor(QPalette::HighlightedText, Qt::white);
  setPalette(p);
  // Only a node whose sole child is the placeholder reads from the database; a node that has
  // already been read just opens. OnExpanding runs before the read, so it sees the node still
  // unread.
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
    if (item->childCount() == 1 && isPlaceholder(item->child(0))) {
      if (OnExpanding)
        OnExpanding(item);
      try {
        loadChildren(item);
      } catch (...) {
        // The node keeps its placeholder and closes again, so opening it later tries again.
        const QSignalBlocker quiet(this);
        // The blocker keeps this collapse from emitting itemCollapsed before the exception is
        // rethrown to the caller.
        item->setExpanded(false);
        throw;
      }
    }
  });
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current, QTreeWidgetItem *) {
    if (SetColor) { // a change made by the program itself
      // SetColor swallows exactly one current-item change and then clears itself. To change the
      // selection silently, set it just before calling setCurrentItem.
      SetColor = false;
      return;
    }
    if (OnChange)
      OnChange(current);
  });
}

TZRTreeView::~TZRTreeView() {
  liveTrees().removeOne(this);
}

void TZRTreeView::PublishAdded(const QString &parentId, const QString &caption, const QString &id) const {
  for (TZRTreeView *t : std::as_const(liveTrees())) {
    // Skips this tree, trees that read different children, and trees that already hold a node with
    // this id, so repeated publishing never adds a duplicate.
    if (t == this || t->ChildHead != ChildHead || t->FindNode(id))
      continue;
    QTreeWidgetItem *parent = t->FindNode(parentId);
    // The parent is missing here, but this tree's RootId is the parent and it has top-level items,
    // so the new node goes in at top level.
    if (!parent && parentId == t->RootId && t->topLevelItemCount() > 0) {
      const QSignalBlocker quiet(t); // the selection stays where the user left it
      t->AddNode(nullptr, caption, id);
      continue;
    }
    // A parent that still shows only its placeholder gets nothing now, because its later opening
    // reads the new node from the database. When the parent is absent and is not the root, nothing
    // happens.
    const bool unread = parent && parent->childCount() == 1 && isPlaceholder(parent->child(0));
    if (parent && !unread) {
      const QSignalBlocker quiet(t);
      t->AddNode(parent, caption, id);
    }
  }
}

void TZRTreeView::PublishRenamed(const QString &id, const QString &caption) const {
  for (TZRTreeView *t : std::as_const(liveTrees()))
    if (t != this && t->ChildHead == ChildHead)
      t->RenameById(id, caption);
}

void TZRTreeView::PublishDeleted(const QString &id) const {
  for (TZRTreeView *t : std::as_const(liveTrees()))
    if (t != this && t->ChildHead == ChildHead)
      if (QTreeWidgetItem *n = t->FindNode(id))
        t->DeleteNode(n, true);
}

zr::sql::Database *TZRTreeView::db() const {
  // An explicit database pointer wins over the named one. A null result makes the count and child
  // reads skip their queries.
  return database ? database : zr::sql::Database::named(DataBaseName);
}

bool TZRTreeView::isPlaceholder(const QTreeWidgetItem *item) {
  return item && !item->data(0, kRecordRole).isValid() && item->text(0) == QStringView(kPlaceholder);
}

int TZRTreeView::imageIndex(const QTreeWidgetItem *item) {
  return item ? item->data(0, kImageRole).toInt() : -1;
}

int TZRTreeView::level(const QTreeWidgetItem *item) {
  int l = 0;
  for (const QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
    ++l;
  return l;
}

void TZRTreeView::setImage(QTreeWidgetItem *item, int index) {
  item->setData(0, kImageRole, index);
  if (index >= 0 && index < Images.size())
    item->setIcon(0, Images.at(index));
}

NodeRecord *TZRTreeView::recordOf(const QTreeWidgetItem *item) const {
  if (!item)
    return nullptr;
  const QVariant v = item->data(0, kRecordRole);
  // The pointer is only good while m_records still owns the record; DeleteNode and ClearTree free
  // records.
  return v.isValid() ? reinterpret_cast<NodeRecord *>(v.value<quintptr>()) : nullptr;
}

QString TZRTreeView::withId(const QString &head, const QString &id, const QString &kind,
                            const QString &tail) const {
  // Without a kind the id is not spliced in: the result is head + " " + tail. With kind "C" the id
  // is always quoted. Any other kind splices the id as a number when zr::db::number parses it, for
  // example id "12" gives head + "12" + " " + tail, and quotes it otherwise.
  if (kind.isEmpty())
    return head + u" " + tail;
  if (kind.compare(u"C", Qt::CaseInsensitive) == 0)
    return head + zr::db::quote(id) + u" " + tail;
  // an identifier spliced unquoted must be a number; anything else goes in quoted
  const auto n = zr::db::number(id);
  return head + (n ? *n : zr::db::quote(id)) + u" " + tail;
}

// Adds the node and decides whether it gets a placeholder child (it may have children).
QTreeWidgetItem *TZRTreeView::addWithRecord(QTreeWidgetItem *parent, const QString &caption,
                                            NodeRecord *rec) {
  auto *item = new QTreeWidgetItem(QStringList{caption});
  if (rec)
    item->setData(0, kRecordRole, QVariant::fromValue(quintptr(rec)));
  if (parent) {
    parent->addChild(item);
    // Opening the parent on its first child fires itemExpanded, but the handler reads nothing,
    // because that child carries a record and is not a placeholder.
    if (parent->childCount() == 1)
      parent->setExpanded(true);
  } else {
    addTopLevelItem(item);
  }
  // Only top-level nodes and children of nodes with a record are considered. CountKind "A" always
  // gives a placeholder. Otherwise the count statement runs, and its first column decides: for
  // example 3 gives a placeholder, while 0 or no row gives none.
  if ((parent && recordOf(parent)) || level(item) == 0) {
    bool placeholder = CountKind.compare(u"A", Qt::CaseInsensitive) == 0;
    if (!placeholder && !CountHead.isEmpty() && rec && db()) {
      // With an empty CountKind, CountHead runs unchanged for every node, so the count does not
      // depend on the node.
      const QString sql = CountKind.isEmpty() ? CountHead : withId(CountHead, rec->id, CountKind, CountTail);
      zr::sql::Query q(*db(), sql);
      placeholder = q.next() && q.value(0).toDouble() > 0;
    }
    if (placeholder)
      item->addChild(new QTreeWidgetItem(QStringList{QString::fromUtf16(kPlaceholder)}));
  }
  return item;
}

void TZRTreeView::loadChildren(QTreeWidgetItem *node) {
  NodeRecord *rec = recordOf(node);
  QList<QPair<QString, QString>> rows; // (id, name)
  if (ChildHead == u"A") {
    // StaticChildren holds (caption, identifier), so each pair is swapped into the (id, name)
    // order of rows.
    for (const auto &s : std::as_const(StaticChildren))
      rows << qMakePair(s.second, s.first);
  } else if (!rec && !ChildIdKind.isEmpty()) {
    // A node without a record, under a kind that needs an id, only shows a warning. The
    // placeholder is still removed below, so the node ends up with no children.
    zr::ui::ShowWarning(QStringLiteral("节点空"));
  } else if (db()) {
    const QString sql = withId(ChildHead, rec ? rec->id : QString(), ChildIdKind, ChildTail);
    // Counts only database reads; static children and the warning path leave it alone.
    ++statementsRun;
    zr::sql::Query q(*db(), sql);
    while (q.next())
      rows << qMakePair(q.value(0).toString(), q.value(1).toString());
  }
  // The placeholder goes only once the children have been read.
  delete node->takeChild(0);
  // CaptionWidth "0", or text that does not parse (toInt gives 0), leaves names unpadded. A
  // positive width pads the name through PadZeros before CaptionSuffix is appended.
  const int width = CaptionWidth.toInt();
  for (const auto &r : std::as_const(rows)) {
    QString caption = width > 0 && CaptionWidth != u"0" ? zr::os::PadZeros(r.second, width) : r.second;
    // Each record sits in its own unique_ptr, so its address stays the same when the vector grows
    // and the item's stored pointer stays good.
    m_records.push_back(std::make_unique<NodeRecord>(NodeRecord{r.first, r.second}));
    QTreeWidgetItem *child = addWithRecord(node, caption + CaptionSuffix, m_records.back().get());
    // With LevelImages the image is the depth. Otherwise a child that got a placeholder shows 0
    // and a leaf shows 2; the node just opened shows 1 below.
    setImage(child, LevelImages ? level(child) : (child->childCount() ? 0 : 2));
  }
  setImage(node, LevelImages ? level(node) : 1);
}

void TZRTreeView::BuildRoot() {
  // Returns before ClearTree, so a tree without RootId and RootName keeps its current nodes.
  if (RootId.isEmpty() || RootName.isEmpty()) {
    zr::ui::ShowWarning(QStringLiteral("没有节点ID或没有节点名称，不能建立节点"));
    return;
  }
  ClearTree();
  m_records.push_back(std::make_unique<NodeRecord>(NodeRecord{RootId, RootName}));
  QTreeWidgetItem *root = addWithRecord(nullptr, RootName, m_records.back().get());
  setImage(root, 0);
  // the root always reads its children, counted or not
  if (root->childCount() == 0)
    root->addChild(new QTreeWidgetItem(QStringList{QString::fromUtf16(kPlaceholder)}));
  // Opening the root fires itemExpanded, so BuildRoot reads the root's children at once.
  root->setExpanded(true);
}

QTreeWidgetItem *TZRTreeView::AddNode(QTreeWidgetItem *parent, const QString &caption, const QString &id) {
  // The record goes to the front, but order in m_records does not matter: items find their records
  // by pointer.
  m_records.insert(m_records.begin(), std::make_unique<NodeRecord>(NodeRecord{id, caption}));
  QTreeWidgetItem *item = addWithRecord(parent, caption, m_records.front().get());
  if (parent)
    setImage(parent, LevelImages ? level(parent) : 0);
  setImage(item, LevelImages ? level(item) : (item->childCount() ? 0 : 2));
  return item;
}

void TZRTreeView::freeRecord(NodeRecord *rec) {
  std::erase_if(m_records, [rec](const std::unique_ptr<NodeRecord> &r) { return r.get() == rec; });
}

bool TZRTreeView::DeleteNode(QTreeWidgetItem *node, bool force) {
  if (!node)
    return false;
  const bool hasChildren = node->childCount() > 0;
  // A placeholder counts as a child, so without force even an unread node that may have children
  // is refused with a warning.
  if (hasChildren && !force) {
    zr::ui::ShowWarning(QStringLiteral("请先删除该节点的子节点"));
    return false;
  }
  while (node->childCount() > 0) // depth first
    DeleteNode(node->child(node->childCount() - 1), true);
  if (NodeRecord *rec = recordOf(node))
    freeRecord(rec);
  delete node;
  // After the deletion the current item's image is worked out again from its depth or its
  // remaining children.
  if (QTreeWidgetItem *sel = currentItem())
    setImage(sel, LevelImages ? level(sel) : (sel->childCount() ? 0 : 2));
  return true;
}

QTreeWidgetItem *TZRTreeView::FindNode(const QString &id) const {
  QTreeWidgetItem *found = nullptr;
  // Walks every node, so the cost grows with the tree. The const_cast is needed because the
  // iterator takes a non-const tree.
  for (QTreeWidgetItemIterator it(const_cast<TZRTreeView *>(this)); *it; ++it)
    if (const NodeRecord *r = recordOf(*it); r && r->id == id)
      found = *it; // the last in tree order
  return found;
}

// Static, because the record pointer is read straight from the item. Placeholders and null give an
// empty id.
QString TZRTreeView::NodeId(const QTreeWidgetItem *node) {
  const QVariant v = node ? node->data(0, kRecordRole) : QVariant();
  return v.isValid() ? reinterpret_cast<NodeRecord *>(v.value<quintptr>())->id : QString();
}
QString TZRTreeView::NodeName(const QTreeWidgetItem *node) {
  const QVariant v = node ? node->data(0, kRecordRole) : QVariant();
  return v.isValid() ? reinterpret_cast<NodeRecord *>(v.value<quintptr>())->name : QString();
}
QString TZRTreeView::TopNodeId(const QTreeWidgetItem *node) {
  // Climbs to the top-level ancestor; a top-level node is its own answer.
  while (node && node->parent())
    node = node->parent();
  return NodeId(node);
}
QString TZRTreeView::TopNodeName(const QTreeWidgetItem *node) {
  while (node && node->parent())
    node = node->parent();
  return NodeName(node);
}

void TZRTreeView::SetNodeName(QTreeWidgetItem *node, const QString &name) {
  if (!node)
    return;
  node->setText(0, name);
  // Keeps the record's name the same as the caption, so NodeName and TopNodeName report the new
  // name.
  if (NodeRecord *r = recordOf(node))
    r->name = name;
}

void TZRTreeView::RenameById(const QString &id, const QString &caption) {
  // Renames every node with this id, whereas FindNode returns only the last one.
  for (QTreeWidgetItemIterator it(this); *it; ++it)
    if (const NodeRecord *r = recordOf(*it); r && r->id == id)
      SetNodeName(*it, caption);
}

void TZRTreeView::ClearTree() {
  try {
    // Items are removed before their records are freed, so no item points at a freed record in
    // between.
    clear();
    m_records.clear();
  } catch (const std::exception &) {
    zr::ui::ShowWarning(QStringLiteral("节点数据清除过程发生错误"));
  }
}

} // namespace zr::controls
