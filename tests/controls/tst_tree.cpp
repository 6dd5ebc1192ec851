/*
 * Qt Test cases for TZRTreeView, a tree that builds its nodes from SQL on the fixture's archive
 * category table. Each test starts from a fresh database holding four categories: two under G001,
 * and a chain of two below 201. It also gets a scripted prompter that records messages instead of
 * showing them, and cleanup tears both down with the prompter first. categoryTree configures the
 * view with statement heads, tails and kinds. BuildRoot loads the root's children, deeper levels
 * load when a node is expanded, and statementsRun lets tests see when the database is queried.
 */
#include "controls/tzrtreeview.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>

using namespace zr::controls;

class TestTree : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  // Every prompt the view raises is recorded here and read back through get().texts().
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;

  // The category window's tree: root G001, children by PRIOR_ID, counted to learn which open.
  std::unique_ptr<TZRTreeView> categoryTree() {
    auto t = std::make_unique<TZRTreeView>();
    t->database = m_db;
    t->RootId = u"G001"_qs;
    t->RootName = u"档案类别"_qs;
    t->ChildHead =
        u"SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID FROM ZR_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = "_qs;
    t->ChildIdKind = u"C"_qs;
    t->ChildTail = u" ORDER BY ORDER_ID"_qs;
    t->CountHead = u"SELECT Count(ARCHIVE_TYPE_ID) FROM ZR_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = "_qs;
    t->CountKind = u"C"_qs;
    return t;
  }
  // The insert is built by plain concatenation, so ids and names passed here must not contain
  // quotes.
  void category(const QString &id, const QString &name, int order, const QString &parent) {
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) VALUES('" +
        id + u"','" + name + u"'," + QString::number(order) + u",'" + parent + u"')");
  }
  static QStringList captions(QTreeWidgetItem *node) {
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
      out << node->child(i)->text(0);
    return out;
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    // the fixture's own categories replace the four a new database holds
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
    // 201 has ORDER_ID 2 and 202 has 1, so the ordered child query lists 202 first; the chain
    // below 201 goes two more levels deep to test expanding past the root's children.
    category(u"201"_qs, u"文书档案"_qs, 2, u"G001"_qs);
    category(u"202"_qs, u"科技档案"_qs, 1, u"G001"_qs);
    category(u"201001"_qs, u"永久"_qs, 1, u"201"_qs);
    category(u"201001001"_qs, u"一卷"_qs, 1, u"201001"_qs);
  }
  void cleanup() {
    m_prompts.reset();
    m_env.reset();
  }

  void childrenLoadOnlyWhenANodeOpens() {
    auto t = categoryTree();
    QAbstractItemModelTester tester(t->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    t->BuildRoot();
    QTreeWidgetItem *root = t->topLevelItem(0);
    QCOMPARE(captions(root), (QStringList{u"科技档案"_qs, u"文书档案"_qs})); // by ORDER_ID
    QCOMPARE(t->statementsRun, 1);
    QTreeWidgetItem *wenshu = t->FindNode(u"201"_qs);
    QCOMPARE(wenshu->childCount(), 1);
    // A node with children gets one placeholder child so it shows an expand button before its real
    // children are read.
    QVERIFY(TZRTreeView::isPlaceholder(wenshu->child(0)));
    QCOMPARE(t->FindNode(u"202"_qs)->childCount(), 0); // nothing below: no expand button
    QCOMPARE(TZRTreeView::imageIndex(t->FindNode(u"202"_qs)), 2);
    // Expanding replaces the placeholder with the real rows, running the second statement.
    t->expandItem(wenshu);
    QCOMPARE(t->statementsRun, 2);
    QCOMPARE(captions(wenshu), QStringList{u"永久"_qs});
    QCOMPARE(TZRTreeView::imageIndex(wenshu), 1);
    t->collapseItem(wenshu);
    t->expandItem(wenshu); // read once only
    QCOMPARE(t->statementsRun, 2);
    QTreeWidgetItem *deep = t->FindNode(u"201001"_qs);
    t->expandItem(deep);
    // TopNodeId climbs from the third level up to G001; 201001 must be expanded first or its child
    // node would not exist.
    QCOMPARE(TZRTreeView::TopNodeId(t->FindNode(u"201001001"_qs)), u"G001"_qs);
    QCOMPARE(TZRTreeView::NodeName(t->FindNode(u"201001001"_qs)), u"一卷"_qs);
  }

  void aQuoteInAnIdentifierStaysInItsLiteral() {
    auto t = categoryTree();
    // The id with quotes and OR must stay one string literal; spliced in raw, the WHERE would
    // match every row and the root would gain children.
    t->RootId = u"x' OR '1'='1"_qs;
    t->BuildRoot();
    QCOMPARE(t->topLevelItem(0)->childCount(), 0);
  }

  void missingRootIsRefused() {
    auto t = categoryTree();
    t->RootName.clear();
    t->BuildRoot();
    // Building without a name stops with exactly one prompt and adds no top-level item.
    QCOMPARE(m_prompts->get().texts(), QStringList{u"没有节点ID或没有节点名称，不能建立节点"_qs});
    QCOMPARE(t->topLevelItemCount(), 0);
  }

  void findRenameAddDelete() {
    auto t = categoryTree();
    t->BuildRoot();
    QTreeWidgetItem *root = t->topLevelItem(0);
    QTreeWidgetItem *keji = t->FindNode(u"202"_qs);
    // two nodes with one identifier: the later one is found
    QTreeWidgetItem *twin = t->AddNode(root, u"副本"_qs, u"202"_qs);
    QCOMPARE(t->FindNode(u"202"_qs), twin);
    QCOMPARE(TZRTreeView::imageIndex(twin), 2);
    // RenameById renames every node carrying that id, both the original and its twin.
    t->RenameById(u"202"_qs, u"技术档案"_qs);
    QCOMPARE(keji->text(0), u"技术档案"_qs);
    QCOMPARE(TZRTreeView::NodeName(twin), u"技术档案"_qs);
    t->SetNodeName(keji, u"科研档案"_qs);
    QCOMPARE(TZRTreeView::NodeName(keji), u"科研档案"_qs);
    QTreeWidgetItem *child = t->AddNode(keji, u"新类"_qs, u"202001"_qs);
    // Adding a child expands its parent.
    QVERIFY(keji->isExpanded());
    QCOMPARE(TZRTreeView::NodeId(child), u"202001"_qs);
    const int records = t->recordCount();
    // Without the recursive flag, a node with children is refused with a prompt; with it, the node
    // and its one child are removed, lowering recordCount by 2.
    QVERIFY(!t->DeleteNode(keji, false));
    QCOMPARE(m_prompts->get().texts().last(), u"请先删除该节点的子节点"_qs);
    QVERIFY(t->DeleteNode(keji, true));
    QCOMPARE(t->recordCount(), records - 2);
    QVERIFY(t->FindNode(u"202001"_qs) == nullptr);
    t->ClearTree();
    QCOMPARE(t->recordCount(), 0);
  }

  void staticChildrenAndCaptionPadding() {
    auto t = categoryTree();
    t->ChildHead = u"A"_qs;
    // Static children stand in for the child query: with ChildHead set to A and no count statement
    // nothing runs, and ids 7 and 12 are zero-padded to CaptionWidth 3 and given the suffix.
    t->StaticChildren = {{u"7"_qs, u"a"_qs}, {u"12"_qs, u"b"_qs}};
    t->CountHead.clear();
    t->CountKind.clear();
    t->CaptionWidth = u"3"_qs;
    t->CaptionSuffix = u"号"_qs;
    t->BuildRoot();
    QCOMPARE(captions(t->topLevelItem(0)), (QStringList{u"007号"_qs, u"012号"_qs}));
    QCOMPARE(t->statementsRun, 0);
  }

  void programSelectionSkipsTheWindowHandler() {
    auto t = categoryTree();
    t->BuildRoot();
    int changes = 0;
    t->OnChange = [&](QTreeWidgetItem *) { ++changes; };
    // With SetColor on, the first programmatic selection leaves OnChange silent and the next calls
    // it once.
    t->SetColor = true;
    t->setCurrentItem(t->FindNode(u"201"_qs));
    QCOMPARE(changes, 0);
    t->setCurrentItem(t->FindNode(u"202"_qs));
    QCOMPARE(changes, 1);
  }
};

QTEST_MAIN(TestTree)
#include "tst_tree.moc"
