/*
 * Tests the category window TArchiveTypeForm, its three choosers, category printing and the
 * value-list copy, on a fresh database in each test that starts with four top-level categories
 * under the root G001. init makes U01 a system user with rights and points DataDirectory at the
 * environment's data folder. It also writes a file for each category template seed and shows a
 * parent window for every window opened. cleanup deletes those windows, then drops the database
 * name, the prompter and the environment. The tests drive the tree with keys: F5 adds below the
 * selected node, F6 edits it, F7 deletes it, F8 saves and F11 prints. Each test then checks
 * messages, table rows and tree nodes.
 */
#include "catalogue/archivetypes.h"
#include "catalogue/tarchivetypeform.h"
#include "catalogue/tselectarchivestypeeditform.h"
#include "catalogue/tselectarchivestypeform.h"
#include "catalogue/tselectarchivestyperootform.h"
#include "catalogue/valuelists.h"
#include "controls/find/findforms.h"
#include "controls/tselectform.h"
#include "controls/tzrtreeview.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/forms/linkedwindows.h"
#include "framework/zrquery.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "printing/printpreviews.h"
#include "printing/tprevform.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

using namespace zr::catalogue;
using zr::controls::TZRTreeView;
using zr::ui::Answer;

namespace {

// The node with this caption below parent (or among the top-level nodes), opened first.
QTreeWidgetItem *child(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &caption) {
  // A closed parent is opened with the Right key first, because its children are read only when it
  // first opens. Until then it may hold only a placeholder (see addUnderUnopenedParent). Returns
  // null when no caption matches.
  if (parent && !parent->isExpanded()) {
    tree->setCurrentItem(parent);
    QTest::keyClick(tree, Qt::Key_Right); // opening reads the children
  }
  // A null parent means the top-level nodes.
  const int n = parent ? parent->childCount() : tree->topLevelItemCount();
  for (int i = 0; i < n; ++i) {
    QTreeWidgetItem *it = parent ? parent->child(i) : tree->topLevelItem(i);
    if (it->text(0) == caption)
      return it;
  }
  return nullptr;
}

void click(QTreeWidget *tree, QTreeWidgetItem *item) {
  // Scrolled into view first, so that the item's rectangle lies inside the viewport where the
  // click lands.
  tree->scrollToItem(item);
  // A real mouse click on the viewport selects the node the way a user would.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// Direct children only, in tree order.
QStringList captions(const QTreeWidgetItem *parent) {
  QStringList out;
  for (int i = 0; i < parent->childCount(); ++i)
    out << parent->child(i)->text(0);
  return out;
}

} // namespace

class TestArchiveTypeForm : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  // Parent of every window opened by open(); resetting it in cleanup deletes them all.
  std::unique_ptr<QWidget> m_main;

  // One string per row of a single-column query.
  QStringList rows(const QString &sql) { return zr::test::column(*m_db, sql); }
  QStringList texts() { return m_prompts->get().texts(); }
  TArchiveTypeForm *open() {
    // Owned by m_main; the tests never delete it themselves.
    auto *f = new TArchiveTypeForm(m_main.get());
    f->resize(900, 560);
    f->show();
    // Made active so that QApplication::focusWidget, checked in orderNumbers, refers to this
    // window.
    QApplication::setActiveWindow(f);
    return f;
  }
  // The only top-level node is the root 档案类别.
  QTreeWidgetItem *root(TArchiveTypeForm *f) { return f->ZRTreeView->topLevelItem(0); }
  // Types a name as the input method delivers it and saves with F8.
  void typeAndSave(TArchiveTypeForm *f, const QString &name) {
    // selectAll plus insert replaces the text in one step, as an input method commits it, rather
    // than key by key.
    f->ZRDBEdit1->setFocus();
    f->ZRDBEdit1->selectAll();
    f->ZRDBEdit1->insert(name);
    // A refusal leaves Query editing and records a message.
    QTest::keyClick(f->ZRDBEdit1, Qt::Key_F8);
  }
  // Writes straight to the table, so windows opened afterwards read the row. The values are
  // spliced into the SQL text, so they must hold no quote.
  void insert(const QString &id, const QString &prior, int order, const QString &name) {
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) VALUES('" +
        id + u"','" + name + u"'," + QString::number(order) + u",'" + prior + u"')");
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    // The expected CREATE_NAME and EDIT_NAME of 管理员 come from CurrentUserName, and
    // CurrentUserIsSystem decides whether the copy button shows.
    zr::db::CurrentUserId = u"U01"_qs;
    zr::db::CurrentUserName = u"管理员"_qs;
    zr::db::CurrentUserIsSystem = true;
    zr::db::DataDirectory = m_env->dataDir();
    // Rights for U01; opensAtTheRoot expects the add and print buttons enabled.
    m_db->exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT,PRINT_RIGHT) "
        u"VALUES('U01',1,1,'是','是','是')"_qs);
    // One file per seed, so adding a top-level category finds its templates; addFourLevels expects
    // a file for each new template name.
    for (const TemplateSeed &s : CategoryTemplateSeeds()) {
      QFile f(m_env->dataDir() + u'/' + QString::fromUtf16(s.seed));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("seed");
    }
    m_main = std::make_unique<QWidget>();
    m_main->resize(1000, 700);
    m_main->show();
  }
  void cleanup() {
    m_main.reset();
    // Runs any deleteLater still pending, so no closed window outlives the database name dropped
    // below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  // A system user copies the selected top-level category's value lists to another one chosen
  // from the other top-level categories; a sub-category is refused; others never see the button.
  void copyValueLists() {
    // The list tied to TEXT_FIELD1, given two values for 201.
    const ValueList secrecy = TextFieldValueList(u"TEXT_FIELD1"_qs);
    QVERIFY(AddValue(*m_db, secrecy, u"201"_qs, u"机密"_qs, u"甲"_qs, u"2020-01-01"_qs));
    QVERIFY(AddValue(*m_db, secrecy, u"201"_qs, u"秘密"_qs, u"甲"_qs, u"2020-01-01"_qs));
    // A sub-category of 201, used to show that copying from below the top level is refused.
    insert(u"201001"_qs, u"201"_qs, 1, u"收文"_qs);
    TArchiveTypeForm *f = open();
    QVERIFY(f->button_copyLists->isVisible());
    QTreeWidgetItem *ws = child(f->ZRTreeView, root(f), u"文书档案"_qs);
    click(f->ZRTreeView, child(f->ZRTreeView, ws, u"收文"_qs));
    f->button_copyLists->click();
    QCOMPARE(texts(), QStringList{u"必须选择一个一级档案类别"_qs});
    // Cleared so that the next check sees only the copy's own messages.
    m_prompts->get().clear();
    click(f->ZRTreeView, ws);
    QStringList offered;
    // The chooser lists the other top-level categories. The callback records them all, then stays
    // on the second row and accepts.
    zr::ui::ModalHandlerGuard guard([&offered](QDialog &d) {
      auto &c = dynamic_cast<zr::controls::TSelectForm &>(d);
      for (c.Query_Select->first(); !c.Query_Select->eof(); c.Query_Select->next())
        offered << c.Query_Select->fieldByName(u"ARCHIVE_TYPE_NAME"_qs)->asString();
      c.Query_Select->first();
      c.Query_Select->next(); // 会计档案
      return int(QDialog::Accepted);
    });
    // Answers the question that asks to confirm the copy.
    m_prompts->get().queueAnswer(Answer::Yes);
    f->button_copyLists->click();
    QCOMPARE(offered, (QStringList{u"科技档案"_qs, u"会计档案"_qs, u"声像档案"_qs}));
    QCOMPARE(texts(), (QStringList{u"把“文书档案”的数据选择列表复制到“会计档案”,已有的数据保留 ?"_qs,
                                   u"数据选择列表复制完成,增加了 2 个数据"_qs}));
    QCOMPARE(m_prompts->get().entries().last().icon, zr::ui::Icon::Information);
    // Both values now belong to 203, the category accepted in the chooser, matching the "增加了 2
    // 个数据" count.
    QCOMPARE(ReadValues(*m_db, secrecy, u"203"_qs), (QStringList{u"机密"_qs, u"秘密"_qs}));
    zr::db::CurrentUserIsSystem = false;
    TArchiveTypeForm *g = open();
    // A non-system user does not see the button at all.
    QVERIFY(!g->button_copyLists->isVisible());
    zr::db::CurrentUserIsSystem = true;
  }

  // A category added, renamed or deleted here shows at once in an open browser's tree: at its
  // top level, under a parent it has read, and not under one it has not opened yet.
  void openBrowserTreeFollows() {
    insert(u"201001"_qs, u"201"_qs, 1, u"收文"_qs);
    TArchiveTypeForm *f = open();
    // the browser's tree: the top-level categories at its top, no root node
    TZRTreeView browser;
    ConfigureCategoryTree(&browser);
    browser.RootId = QString::fromUtf16(kRootId);
    for (const ArchiveType &t : ChildArchiveTypes(*m_db, browser.RootId))
      browser.AddNode(nullptr, t.name, t.id);
    int changes = 0;
    // Reset after setting the current item, so only changes caused by the category window are
    // counted.
    browser.OnChange = [&changes](QTreeWidgetItem *) { ++changes; };
    browser.setCurrentItem(browser.topLevelItem(1));
    changes = 0;
    QTreeWidgetItem *ws = child(&browser, nullptr, u"文书档案"_qs);
    // Expanding reads 收文, making 文书档案 a parent the browser has opened.
    browser.expandItem(ws); // reads 收文
    QCOMPARE(captions(ws), QStringList{u"收文"_qs});

    // F5 on the root adds a top-level category. The next two adds go under 文书档案, which the browser
    // has opened, and under 科技档案, which it has not.
    click(f->ZRTreeView, root(f));
    QTest::keyClick(f->ZRTreeView, Qt::Key_F5);
    typeAndSave(f, u"人事档案"_qs);
    click(f->ZRTreeView, child(f->ZRTreeView, root(f), u"文书档案"_qs));
    QTest::keyClick(f->ZRTreeView, Qt::Key_F5);
    typeAndSave(f, u"发文"_qs);
    click(f->ZRTreeView, child(f->ZRTreeView, root(f), u"科技档案"_qs));
    QTest::keyClick(f->ZRTreeView, Qt::Key_F5);
    typeAndSave(f, u"图纸"_qs);
    QCOMPARE(texts(), QStringList());
    // A new top-level category is appended last in the browser.
    QCOMPARE(browser.topLevelItem(browser.topLevelItemCount() - 1)->text(0), u"人事档案"_qs);
    QCOMPARE(captions(ws), (QStringList{u"收文"_qs, u"发文"_qs}));
    QTreeWidgetItem *tech = child(&browser, nullptr, u"科技档案"_qs);
    // 科技档案 was never opened in the browser: it holds one item before expansion, and expanding then
    // reads 图纸.
    QCOMPARE(tech->childCount(), 1);
    browser.expandItem(tech);
    QCOMPARE(captions(tech), QStringList{u"图纸"_qs});
    QCOMPARE(changes, 0); // the browser's selection stays where the user left it
    // renamed and deleted
    click(f->ZRTreeView, child(f->ZRTreeView, child(f->ZRTreeView, root(f), u"文书档案"_qs), u"发文"_qs));
    // F6 edits the selected 发文, and the save renames it in the browser too.
    QTest::keyClick(f->ZRTreeView, Qt::Key_F6);
    typeAndSave(f, u"发文登记"_qs);
    QCOMPARE(captions(ws), (QStringList{u"收文"_qs, u"发文登记"_qs}));
    click(f->ZRTreeView, child(f->ZRTreeView, child(f->ZRTreeView, root(f), u"文书档案"_qs), u"发文登记"_qs));
    // Answers the delete question that F7 asks.
    m_prompts->get().queueAnswer(Answer::Yes);
    QTest::keyClick(f->ZRTreeView, Qt::Key_F7);
    QCOMPARE(texts(), QStringList{u"请确认是否删除 ?"_qs});
    QCOMPARE(captions(ws), QStringList{u"收文"_qs});
  }

  void opensAtTheRoot() {
    TArchiveTypeForm *f = open();
    QCOMPARE(f->windowTitle(), u"档案类别录入编辑窗口"_qs);
    // There is no find button; add and print are enabled by U01's rights.
    QVERIFY(!f->button_find->isVisible());
    QVERIFY(f->button_add->isEnabled() && f->button_print->isEnabled());
    QCOMPARE(root(f)->text(0), u"档案类别"_qs);
    QCOMPARE(captions(root(f)),
             (QStringList{u"文书档案"_qs, u"科技档案"_qs, u"会计档案"_qs, u"声像档案"_qs}));
    // While the root is selected, Query is open but holds no row, and CurrentId is the root's id.
    QVERIFY(f->Query->isActive() && f->Query->isEmpty());
    QCOMPARE(f->CurrentId, u"G001"_qs);
    click(f->ZRTreeView, child(f->ZRTreeView, root(f), u"科技档案"_qs));
    QCOMPARE(f->ZRDBEdit1->text(), u"科技档案"_qs);
    // ZRDBEdit3 shows the order number, which is 2 for 科技档案.
    QCOMPARE(f->ZRDBEdit3->text(), u"2"_qs);
    QVERIFY(texts().isEmpty());
  }

  // A new top-level category, then a child, grandchild and great-grandchild: identifiers, order
  // numbers, the tree, the templates of the top level only, and the four-level limit.
  void addFourLevels() {
    TArchiveTypeForm *f = open();
    // The window opens on the root, so F5 adds a top-level category.
    QTest::keyClick(f->ZRTreeView, Qt::Key_F5);
    QVERIFY(f->Query->isEditing());
    QVERIFY(!f->Panel4->isEnabled());
    // The order offered is 5, one past the four top-level categories already present.
    QCOMPARE(f->ZRDBEdit3->text(), u"5"_qs);
    typeAndSave(f, u"人事档案"_qs);
    QVERIFY2(!f->Query->isEditing(), qPrintable(texts().join(u'|')));
    QVERIFY(f->Panel4->isEnabled());
    // The new category gets id 205, order 5, parent G001 and the creator's name.
    QCOMPARE(rows(u"SELECT ARCHIVE_TYPE_ID || '/' || ORDER_ID || '/' || PRIOR_ID || '/' || CREATE_NAME FROM "
                  u"ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_NAME = '人事档案'"_qs),
             QStringList{u"205/5/G001/管理员"_qs});
    QCOMPARE(captions(root(f)).last(), u"人事档案"_qs);
    // A top-level category gets five print names: its id alone, and its id followed by D, L, N and
    // Q. A file with each name must exist in the data folder.
    QCOMPARE(rows(u"SELECT PRINT_INDEX FROM SYS_PRINT_NAME_TABLE ORDER BY PRINT_INDEX"_qs),
             (QStringList{u"205"_qs, u"205D"_qs, u"205L"_qs, u"205N"_qs, u"205Q"_qs}));
    for (const QString &t : {u"205"_qs, u"205D"_qs, u"205L"_qs, u"205N"_qs, u"205Q"_qs})
      QVERIFY(QFile::exists(m_env->dataDir() + u'/' + t));

    QTreeWidgetItem *node = child(f->ZRTreeView, root(f), u"人事档案"_qs);
    const QStringList names{u"干部"_qs, u"在职"_qs, u"处级"_qs};
    // Each child's id is its parent's id followed by 001, and the order restarts at 1 under each
    // new parent.
    const QStringList ids{u"205001"_qs, u"205001001"_qs, u"205001001001"_qs};
    for (int i = 0; i < names.size(); ++i) {
      click(f->ZRTreeView, node);
      QTest::keyClick(f->ZRTreeView, Qt::Key_F5);
      QCOMPARE(f->ZRDBEdit3->text(), u"1"_qs);
      typeAndSave(f, names[i]);
      QVERIFY2(!f->Query->isEditing(), qPrintable(texts().join(u'|')));
      QCOMPARE(rows(u"SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_NAME = '" +
                    names[i] + u"'"),
               QStringList{ids[i]});
      node = child(f->ZRTreeView, node, names[i]);
      QVERIFY(node);
    }
    // Still five: categories below the top level get no templates.
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE"_qs), QStringList{u"5"_qs});
    click(f->ZRTreeView, node);
    // 处级 is at level 4, so F5 on it must refuse a fifth level.
    QCOMPARE(TZRTreeView::level(node), 4);
    QTest::keyClick(f->ZRTreeView, Qt::Key_F5);
    QCOMPARE(texts(), QStringList{u"挡案类别只能有四级"_qs});
    QVERIFY(!f->Query->isEditing());
    // With ZR_SHOT set, saves a picture of the fully expanded tree to that path.
    if (qEnvironmentVariableIsSet("ZR_SHOT")) {
      f->ZRTreeView->expandAll();
      f->grab().save(qEnvironmentVariable("ZR_SHOT"));
    }
  }

  // A sibling's order number is refused with the focus on 序号; under another parent it is fine.
  void orderNumbers() {
    insert(u"201001"_qs, u"201"_qs, 1, u"收文"_qs);
    TArchiveTypeForm *f = open();
    click(f->ZRTreeView, child(f->ZRTreeView, root(f), u"科技档案"_qs));
    QTest::keyClick(f->ZRTreeView, Qt::Key_F6);
    QVERIFY(f->Query->isEditing());
    f->ZRDBEdit3->setFocus();
    f->ZRDBEdit3->selectAll();
    // 1 is the order of 文书档案, a sibling of 科技档案 under the root, so the save is refused.
    QTest::keyClicks(f->ZRDBEdit3, u"1"_qs);
    QTest::keyClick(f->ZRDBEdit3, Qt::Key_F8);
    QCOMPARE(texts(), QStringList{u"序号重复"_qs});
    QVERIFY(f->Query->isEditing());
    // The refusal puts the focus back on the order field.
    QCOMPARE(QApplication::focusWidget(), f->ZRDBEdit3);
    QTest::keyClick(f->ZRDBEdit3, Qt::Key_F9);
    m_prompts->get().clear();
    // 收文 (under 201) may take 2, a number 202 holds under the root
    click(f->ZRTreeView, child(f->ZRTreeView, child(f->ZRTreeView, root(f), u"文书档案"_qs), u"收文"_qs));
    QTest::keyClick(f->ZRTreeView, Qt::Key_F6);
    f->ZRDBEdit3->setFocus();
    f->ZRDBEdit3->selectAll();
    QTest::keyClicks(f->ZRDBEdit3, u"2"_qs);
    // Changes the name as well and saves; order 2 is accepted under 201.
    typeAndSave(f, u"来文"_qs);
    QVERIFY2(!f->Query->isEditing(), qPrintable(texts().join(u'|')));
    QCOMPARE(rows(u"SELECT ORDER_ID || '/' || ARCHIVE_TYPE_NAME || '/' || EDIT_NAME FROM "
                  u"ZR_ARCHIVE_TYPE_TABLE WHERE "
                  u"ARCHIVE_TYPE_ID = '201001'"_qs),
             QStringList{u"2/来文/管理员"_qs});
    // The node shows the new name and stays selected.
    QCOMPARE(f->ZRTreeView->currentItem()->text(0), u"来文"_qs);
  }

  // A child added under a parent never opened waits behind its placeholder; the parent's first
  // opening then reads it with its elder sibling, once.
  void addUnderUnopenedParent() {
    insert(u"201001"_qs, u"201"_qs, 1, u"收文"_qs);
    TArchiveTypeForm *f = open();
    QTreeWidgetItem *wenshu = root(f)->child(0);
    click(f->ZRTreeView, wenshu);
    // 文书档案 has not been opened, so 收文 has not been read yet.
    QVERIFY(!wenshu->isExpanded());
    QTest::keyClick(f->ZRTreeView, Qt::Key_F5);
    typeAndSave(f, u"发文"_qs);
    QVERIFY2(!f->Query->isEditing(), qPrintable(texts().join(u'|')));
    // After the save the only child is still the placeholder; the new row is not added as a node
    // at once.
    QCOMPARE(wenshu->childCount(), 1);
    QVERIFY(TZRTreeView::isPlaceholder(wenshu->child(0)));
    QCOMPARE(f->ZRDBEdit1->text(), u"文书档案"_qs); // the right side shows the selected node again
    // child() opens 文书档案, which reads both rows from the table.
    QVERIFY(child(f->ZRTreeView, wenshu, u"发文"_qs));
    // Exactly two children, so the new row is not read a second time.
    QCOMPARE(captions(wenshu), (QStringList{u"收文"_qs, u"发文"_qs}));
    // 发文 takes the next id and order after 收文: 201002 and 2.
    QCOMPARE(rows(u"SELECT ARCHIVE_TYPE_ID || '/' || ORDER_ID FROM ZR_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = "
                  u"'201' ORDER "
                  u"BY ARCHIVE_TYPE_ID"_qs),
             (QStringList{u"201001/1"_qs, u"201002/2"_qs}));
  }

  void emptyNameRefused() {
    TArchiveTypeForm *f = open();
    QTest::keyClick(f->ZRTreeView, Qt::Key_F5);
    QTest::keyClick(f->ZRDBEdit1, Qt::Key_F8);
    QCOMPARE(texts(), QStringList{u"档案类别必须有一个值"_qs});
    QVERIFY(f->Query->isEditing());
    // Still four rows: nothing was saved.
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_TYPE_TABLE"_qs), QStringList{u"4"_qs});
  }

  void deleteRefusals_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("message");
    // An empty category leaves the root selected.
    QTest::newRow("root") << u""_qs << u"根节点不能删除"_qs;
    // 文书档案 holds 收文 in the table, even though the node has never been opened.
    QTest::newRow("children not yet opened") << u"文书档案"_qs << u"请先删除该挡案类别的下级档案类别"_qs;
    QTest::newRow("volumes") << u"科技档案"_qs
                             << u"档案数据库中有对该档案类别的档案记录，该档案类别不能删除"_qs;
  }
  void deleteRefusals() {
    QFETCH(QString, category);
    QFETCH(QString, message);
    insert(u"201001"_qs, u"201"_qs, 1, u"收文"_qs);
    // Ties a volume to 202, 科技档案.
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID) VALUES('A1','202')"_qs);
    TArchiveTypeForm *f = open();
    if (!category.isEmpty())
      click(f->ZRTreeView, child(f->ZRTreeView, root(f), category));
    QTest::keyClick(f->ZRTreeView, Qt::Key_F7);
    QCOMPARE(texts(), QStringList{message});
    // Five rows (four installed plus 收文): nothing was deleted.
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_TYPE_TABLE"_qs), QStringList{u"5"_qs});
  }

  // Declining changes nothing; confirming takes the row, its templates and its node.
  void deleteAsked() {
    TArchiveTypeForm *f = open();
    QTest::keyClick(f->ZRTreeView, Qt::Key_F5);
    typeAndSave(f, u"人事档案"_qs);
    click(f->ZRTreeView, child(f->ZRTreeView, root(f), u"人事档案"_qs));
    // No first, so the row must stay.
    m_prompts->get().queueAnswer(Answer::No);
    QTest::keyClick(f->ZRTreeView, Qt::Key_F7);
    QCOMPARE(texts(), QStringList{u"请确认是否删除 ?"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = '205'"_qs),
             QStringList{u"1"_qs});
    m_prompts->get().queueAnswer(Answer::Yes);
    QTest::keyClick(f->ZRTreeView, Qt::Key_F7);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = '205'"_qs),
             QStringList{u"0"_qs});
    // The print names and template files of 205 go with the row.
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE"_qs), QStringList{u"0"_qs});
    QVERIFY(!QFile::exists(m_env->dataDir() + u"/205Q"));
    QCOMPARE(captions(root(f)).size(), 4);
    // The selection moves to another node, and the fields show that node, or nothing when it is
    // the root.
    QVERIFY(f->ZRTreeView->currentItem());
    QCOMPARE(f->ZRDBEdit1->text(),
             f->ZRTreeView->currentItem() == root(f) ? QString() : f->ZRTreeView->currentItem()->text(0));
  }

  // F11 asks whether to print running numbers and shows the list from the selected category
  // down in the preview window; closing the chooser prints nothing, and no table is written.
  void printList() {
    insert(u"201001"_qs, u"201"_qs, 1, u"收文"_qs);
    TArchiveTypeForm *f = open();
    // the preview lives in printing, which the application hands the category window
    zr::fw::RegisterLinkedWindow(u"PrintCategoryList"_qs, {});
    QTest::keyClick(f->ZRTreeView, Qt::Key_F11);
    QCOMPARE(texts(), QStringList{u"该功能尚未安装"_qs});
    m_prompts->get().clear();
    zr::fw::RegisterLinkedWindow(u"PrintCategoryList"_qs, &zr::printing::OpenPrintCategoryList);
    // 0 closes the chooser with Rejected; 1 or 2 checks the matching radio button and presses OK.
    int choice = 1;
    zr::ui::ModalHandlerGuard guard([&choice](QDialog &d) {
      auto &r = static_cast<zr::ctl::TSelectReportForm &>(d);
      if (choice == 0)
        return int(QDialog::Rejected);
      (choice == 1 ? r.RadioButton1 : r.RadioButton2)->setChecked(true);
      r.ButtonOk->click();
      return d.result();
    });
    // The print previews currently visible among the top-level windows.
    auto previews = [] {
      QList<zr::printing::TPrevForm *> out;
      for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<zr::printing::TPrevForm *>(w); p && p->isVisible())
          out << p;
      return out;
    };
    QTest::keyClick(f->ZRTreeView, Qt::Key_F11);
    QCOMPARE(previews().size(), 1);
    QVERIFY(texts().isEmpty());
    previews().first()->close();
    // Retries while events run, because a closed preview may disappear only on a later event.
    QTRY_COMPARE(previews().size(), 0);
    choice = 2;
    click(f->ZRTreeView, child(f->ZRTreeView, root(f), u"文书档案"_qs));
    QTest::keyClick(f->ZRTreeView, Qt::Key_F11);
    QCOMPARE(previews().size(), 1);
    previews().first()->close();
    QTRY_COMPARE(previews().size(), 0);
    choice = 0;
    m_prompts->get().clear();
    QTest::keyClick(f->ZRTreeView, Qt::Key_F11);
    QVERIFY(texts().isEmpty());
    QCOMPARE(previews().size(), 0);
    // Printing the list writes no rows to ZR_ARCHIVE_NODE_NAME_TABLE.
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_NODE_NAME_TABLE"_qs), QStringList{u"0"_qs});
  }

  // The general chooser: a system user sees the top-level categories; another user the root
  // the caller names. The chosen category comes back as its condition and name.
  void generalChooser() {
    insert(u"201001"_qs, u"201"_qs, 1, u"收文"_qs);
    TSelectArchivesTypeForm chooser(m_main.get());
    chooser.Prepare(u"G001"_qs, u"档案类别"_qs);
    QCOMPARE(chooser.windowTitle(), u"档案类别选择窗口"_qs);
    // A system user sees the four top-level categories.
    QCOMPARE(chooser.ZRTreeView->topLevelItemCount(), 4);
    QString condition = u"unchanged"_qs, name = u"unchanged"_qs;
    {
      zr::ui::ModalHandlerGuard guard([](QDialog &d) {
        auto &c = static_cast<TSelectArchivesTypeForm &>(d);
        c.show();
        QTreeWidgetItem *item = child(c.ZRTreeView, child(c.ZRTreeView, nullptr, u"文书档案"_qs), u"收文"_qs);
        // The double click on the selected node closes the chooser, and its result is returned.
        click(c.ZRTreeView, item); // the first click of the double click
        QTest::mouseDClick(c.ZRTreeView->viewport(), Qt::LeftButton, {},
                           c.ZRTreeView->visualItemRect(item).center());
        return d.result();
      });
      // A is the table alias used in the condition.
      QVERIFY2(SelectArchiveTypeCondition(chooser, u"A"_qs, &condition, &name),
               qPrintable(texts().join(u'|') + chooser.SelectedId));
    }
    // The condition compares the leading part of the id with the chosen id; 6 is the length of
    // 201001.
    QCOMPARE(condition, u" SUBSTRING(A.ARCHIVE_TYPE_ID  FROM 1  FOR  6) = '201001'"_qs);
    QCOMPARE(name, u"收文"_qs);
    {
      zr::ui::ModalHandlerGuard guard([](QDialog &d) {
        // Closing returns false and leaves both outputs as they were.
        static_cast<TSelectArchivesTypeForm &>(d).Button_Close->click();
        return d.result();
      });
      condition = name = u"unchanged"_qs;
      QVERIFY(!SelectArchiveTypeCondition(chooser, {}, &condition, &name));
      QCOMPARE(condition + name, u"unchangedunchanged"_qs);
    }
    zr::db::CurrentUserIsSystem = false;
    // A non-system user sees only the root the caller names.
    chooser.Prepare(u"202"_qs, u"科技档案"_qs);
    QCOMPARE(chooser.ZRTreeView->topLevelItemCount(), 1);
    QCOMPARE(chooser.ZRTreeView->topLevelItem(0)->text(0), u"科技档案"_qs);
  }

  void rootChooser() {
    insert(u"201001"_qs, u"201"_qs, 1, u"收文"_qs);
    TSelectArchivesTypeRootForm chooser(m_main.get());
    QVERIFY(!chooser.Button_Close);
    QCOMPARE(chooser.ZRTreeView->topLevelItemCount(), 4);
    // No node is opened, so no children are read.
    QCOMPARE(chooser.ZRTreeView->topLevelItem(0)->childCount(), 0); // nothing opens
    chooser.show();
    click(chooser.ZRTreeView, chooser.ZRTreeView->topLevelItem(2));
    chooser.Button_ok->click();
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    // Index 2 is the third top-level category, 203 会计档案.
    QCOMPARE(chooser.SelectedIndex, 2);
    QCOMPARE(chooser.SelectedId + chooser.SelectedName, u"203会计档案"_qs);
  }

  // Only a node below the top-level root can be chosen.
  void editChooser() {
    insert(u"201001"_qs, u"201"_qs, 1, u"收文"_qs);
    TSelectArchivesTypeEditForm chooser(m_main.get());
    chooser.Prepare(u"201"_qs, u"文书档案"_qs);
    chooser.show();
    QTreeWidgetItem *top = chooser.ZRTreeView->topLevelItem(0);
    QCOMPARE(top->text(0), u"文书档案"_qs);
    click(chooser.ZRTreeView, top);
    chooser.Button_ok->click();
    // A top-level node is refused with a message, and the chooser stays open.
    QCOMPARE(texts(), QStringList{u"必须选择一个档案类别节点"_qs});
    QVERIFY(chooser.isVisible());
    click(chooser.ZRTreeView, child(chooser.ZRTreeView, top, u"收文"_qs));
    chooser.Button_ok->click();
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    // A node below the top level is accepted and its id returned.
    QCOMPARE(chooser.SelectedId, u"201001"_qs);
  }
};

QTEST_MAIN(TestArchiveTypeForm)
#include "tst_archivetypeform.moc"
