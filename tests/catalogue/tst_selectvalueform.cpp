#include "catalogue/selecttextfieldvalue.h"
#include "catalogue/tselectvalueform.h"
#include "controls/tselectform.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "db/installer.h"
#include "framework/zrquery.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using namespace zr::catalogue;

class TestSelectValueForm : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  std::unique_ptr<QWidget> m_main;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  QStringList said() { return m_prompts->get().texts(); }
  template <typename F> F *open(const ValueList &l, const QString &caption, const QString &owner = {}) {
    auto *f = new F(m_main.get());
    f->Prepare(l, caption, owner);
    f->Query->OpenData();
    f->show();
    QApplication::setActiveWindow(f);
    return f;
  }
  // the clerk adds a value: F5, types it, F8
  // (Chinese text arrives as the input method commits it: inserted whole)
  void addValue(TSelectValueForm *f, const QString &v) {
    press(Qt::Key_F5);
    f->ZRDBEdit1->setFocus();
    f->ZRDBEdit1->insert(v);
    press(Qt::Key_F8);
  }
  static void press(int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    zr::db::CurrentUserName = u"管理员"_qs;
    zr::db::WorkingDate = u"2024-03-05"_qs;
    m_main = std::make_unique<QWidget>();
    m_main->show();
  }
  void cleanup() {
    m_main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  // One category's list refuses a value twice; another category may hold it too.
  void listPerCategory() {
    const ValueList l = TextFieldValueList(u"TEXT_FIELD1"_qs);
    auto *f = open<TSelectNewEditForm>(l, u"保密等级"_qs, u"201"_qs);
    QCOMPARE(f->windowTitle(), u"保密等级数据选择编辑窗口"_qs);
    QCOMPARE(f->Label1->text(), u"保密等级"_qs);
    press(Qt::Key_F3);
    QCOMPARE(said(), QStringList{u"必须选择一个记录"_qs});
    QVERIFY(f->isVisible());
    addValue(f, u"机密'级"_qs);
    QVERIFY2(!f->Query->isEditing(), qPrintable(said().join(u'|')));
    addValue(f, u"机密'级"_qs);
    QCOMPARE(said().last(), u"保密等级重复"_qs);
    QVERIFY(f->Query->isEditing());
    QVERIFY(!f->button_Ok->isEnabled());
    f->close(); // refused while a value is pending
    QVERIFY(f->isVisible());
    press(Qt::Key_F9);
    QVERIFY(f->button_Ok->isEnabled());
    press(Qt::Key_F3);
    QCOMPARE(f->result(), int(QDialog::Accepted));
    QCOMPARE(f->SelectedValue(), u"机密'级"_qs);
    auto *g = open<TSelectNewEditForm>(l, u"保密等级"_qs, u"202"_qs);
    QCOMPARE(g->Query->recordCount(), 0);
    addValue(g, u"机密'级"_qs);
    QVERIFY(!g->Query->isEditing());
    const QString d = zr::db::WorkingDate; // the window refreshes the working date as it opens
    QCOMPARE(rows(u"SELECT ARCHIVE_TYPE_ID, TEXT_FIELD1, CREATE_NAME, CREATE_DATE FROM ZR_TEXT_FIELD1_TABLE "
                  u"ORDER BY ARCHIVE_TYPE_ID"_qs),
             (QStringList{u"201|机密'级|管理员|"_qs + d, u"202|机密'级|管理员|"_qs + d}));
  }

  // A value is confirmed by a double-click on it or by Enter while the list is browsed, as by
  // "确定[F3]"; Enter while a value is typed does not confirm, and closing then is refused
  // with the window's own words.
  void confirmWays_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("double-click") << u"double-click"_qs;
    QTest::newRow("Enter") << u"Enter"_qs;
    QTest::newRow("keypad Enter") << u"keypad Enter"_qs;
  }
  void confirmWays() {
    QFETCH(QString, way);
    const ValueList l = TextFieldValueList(u"TEXT_FIELD2"_qs);
    for (const QString &v : {u"永久"_qs, u"定期10年"_qs, u"定期30年"_qs})
      QVERIFY(AddValue(*m_db, l, u"201"_qs, v, u"管理员"_qs, u"2024-03-05"_qs));
    auto *f = open<TSelectNewEditForm>(l, u"保管期限"_qs, u"201"_qs);
    press(Qt::Key_F5);
    f->ZRDBEdit1->setFocus();
    f->ZRDBEdit1->insert(u"长期"_qs);
    QTest::keyClick(f->ZRDBEdit1, Qt::Key_Return);
    QVERIFY(f->isVisible());
    QVERIFY(f->Query->isEditing());
    f->close(); // the window's own close: "关闭[F12]" waits while a value is typed
    QVERIFY(f->isVisible());
    QCOMPARE(said(), QStringList{u"必须保存或取消新增、修改的数据"_qs});
    press(Qt::Key_F9);
    f->Query->last();
    f->DBGrid->setFocus();
    if (way == u"double-click") {
      emit f->DBGrid->doubleClicked(f->DBGrid->model()->index(2, 0));
    } else {
      QTest::keyClick(f->DBGrid, way == u"Enter" ? Qt::Key_Return : Qt::Key_Enter);
    }
    QVERIFY(!f->isVisible());
    QCOMPARE(f->result(), int(QDialog::Accepted));
    QCOMPARE(f->SelectedValue(), u"永久"_qs); // ordered by value
    QCOMPARE(said().size(), 1);
  }

  // A new database's lists: 保密等级 for each delivered category, as the delivered layouts pick it
  // from a list; columns no delivered layout has (保管期限) get nothing.
  void deliveredValueLists() {
    const QString dir = m_env->root() + u"/seeded";
    const auto r =
        zr::db::install(dir, m_env->store(), m_env->root() + u"/no-seeds", SeedDeliveredValueLists);
    QVERIFY2(r.ok, qPrintable(r.message));
    zr::sql::Database db;
    db.open(dir);
    const QStringList secrecy{u"公开"_qs, u"内部"_qs, u"秘密"_qs, u"机密"_qs, u"绝密"_qs};
    for (const QString &top : {u"201"_qs, u"202"_qs, u"203"_qs, u"204"_qs}) {
      QStringList held = ReadValues(db, TextFieldValueList(u"TEXT_FIELD1"_qs), top);
      std::sort(held.begin(), held.end());
      QStringList want = secrecy;
      std::sort(want.begin(), want.end());
      QCOMPARE(held, want);
    }
    int all = 0;
    for (const ValueList &l : TextFieldValueLists())
      all += zr::test::column(db, u"SELECT COUNT(*) FROM "_qs + l.table).value(0).toInt();
    QCOMPARE(all, 20);
  }

  // Seeding follows the layout: a column that picks from a list and is captioned as a delivered
  // list gets its values once; a typed column or another caption gets none.
  void seedFollowsTheLayout_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("findType");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("retention") << u"TEXT_FIELD3"_qs << u"保管期限"_qs << u"DT"_qs
                               << QStringList{u"定期10年"_qs, u"定期30年"_qs, u"永久"_qs};
    QTest::newRow("item secrecy") << u"DETAIL_TEXT_FIELD2"_qs << u"保密等级"_qs << u"DT"_qs
                                  << QStringList{u"公开"_qs, u"机密"_qs, u"绝密"_qs, u"秘密"_qs, u"内部"_qs};
    QTest::newRow("typed, not picked") << u"TEXT_FIELD3"_qs << u"保管期限"_qs << u"T"_qs << QStringList();
    QTest::newRow("another caption") << u"TEXT_FIELD3"_qs << u"存放位置"_qs << u"DT"_qs << QStringList();
    QTest::newRow("not a list column") << u"ARCHIVE_NAME"_qs << u"保密等级"_qs << u"DT"_qs << QStringList();
  }
  void seedFollowsTheLayout() {
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(QString, findType);
    QFETCH(QStringList, values);
    const QList<SeedColumn> columns{{field, caption, findType}};
    QCOMPARE(SeedValueLists(*m_db, u"202"_qs, columns, u"2024-03-05"_qs), int(values.size()));
    QCOMPARE(SeedValueLists(*m_db, u"202"_qs, columns, u"2024-03-05"_qs), 0); // held already
    const ValueList l = TextFieldValueList(field);
    if (l.isValid()) {
      QCOMPARE(ReadValues(*m_db, l, u"202"_qs), values); // in GBK order
      QCOMPARE(ReadValues(*m_db, l, u"201"_qs), QStringList());
    }
  }

  // A category's lists copied to another top-level category: what the target holds is kept, the
  // copies carry the user and date; only between two different top-level categories.
  void copyValueLists() {
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) "
               u"VALUES('201001','收文',1,'201')"_qs);
    const ValueList secrecy = TextFieldValueList(u"TEXT_FIELD1"_qs);
    const ValueList place = TextFieldValueList(u"TEXT_FIELD2"_qs);
    const ValueList kind = TextFieldValueList(u"DETAIL_TEXT_FIELD4"_qs);
    for (const QString &v : {u"公开"_qs, u"机密"_qs})
      QVERIFY(AddValue(*m_db, secrecy, u"201"_qs, v, u"甲"_qs, u"2020-01-01"_qs));
    QVERIFY(AddValue(*m_db, place, u"201"_qs, u"一号库房"_qs, u"甲"_qs, u"2020-01-01"_qs));
    QVERIFY(AddValue(*m_db, kind, u"201"_qs, u"请示"_qs, u"甲"_qs, u"2020-01-01"_qs));
    QVERIFY(AddValue(*m_db, secrecy, u"202"_qs, u"机密"_qs, u"乙"_qs, u"2021-01-01"_qs));
    QString refusal;
    QCOMPARE(CopyValueLists(*m_db, u"201"_qs, u"202"_qs, u"管理员"_qs, u"2024-03-05"_qs, &refusal), 3);
    QCOMPARE(rows(u"SELECT TEXT_FIELD1, CREATE_NAME, CREATE_DATE FROM ZR_TEXT_FIELD1_TABLE WHERE "
                  u"ARCHIVE_TYPE_ID = '202' ORDER BY TEXT_FIELD1"_qs),
             (QStringList{u"公开|管理员|2024-03-05"_qs, u"机密|乙|2021-01-01"_qs}));
    QCOMPARE(ReadValues(*m_db, place, u"202"_qs), QStringList{u"一号库房"_qs});
    QCOMPARE(ReadValues(*m_db, kind, u"202"_qs), QStringList{u"请示"_qs});
    QCOMPARE(CopyValueLists(*m_db, u"201"_qs, u"202"_qs, u"管理员"_qs, u"2024-03-05"_qs, &refusal), 0);
    QCOMPARE(CopyValueLists(*m_db, u"201"_qs, u"201001"_qs, u"管理员"_qs, u"2024-03-05"_qs, &refusal), -1);
    QCOMPARE(refusal, u"数据选择列表只能在一级档案类别之间复制"_qs);
    QCOMPARE(CopyValueLists(*m_db, u"201"_qs, u"201"_qs, u"管理员"_qs, u"2024-03-05"_qs, &refusal), -1);
    QCOMPARE(refusal, u"必须选择另一个一级档案类别"_qs);
  }

  // The borrower list: Enter in the search box lists the names containing the text, keeps the
  // focus there and never confirms the window; % is a character like any other.
  // The find dialogs' look-up: the owner's values containing the typed text, a chosen one
  // replacing it; nothing found is said with the column's caption and leaves the text.
  void textFieldLookup_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("part of a value") << u"密"_qs << QStringList{u"机密"_qs, u"绝密"_qs} << u"机密"_qs
                                     << QStringList{};
    QTest::newRow("empty text lists the category")
        << QString() << QStringList{u"公开"_qs, u"机密"_qs, u"绝密"_qs} << u"公开"_qs << QStringList{};
    QTest::newRow("other category's value")
        << u"内部"_qs << QStringList{} << u"内部"_qs << QStringList{u"不能找到符合查找条件的保密等级"_qs};
    QTest::newRow("quote and percent taken literally")
        << u"%' OR '1'='1"_qs << QStringList{} << u"%' OR '1'='1"_qs
        << QStringList{u"不能找到符合查找条件的保密等级"_qs};
  }
  void textFieldLookup() {
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    QFETCH(QString, after);
    QFETCH(QStringList, messages);
    const ValueList list = TextFieldValueList(u"TEXT_FIELD1"_qs);
    for (const QString &v : {u"公开"_qs, u"机密"_qs, u"绝密"_qs})
      QVERIFY(AddValue(*m_db, list, u"201"_qs, v, u"管理员"_qs, u"2024-03-05"_qs));
    QVERIFY(AddValue(*m_db, list, u"202"_qs, u"内部"_qs, u"管理员"_qs, u"2024-03-05"_qs));
    zr::db::VolumeFieldCaptions[u"TEXT_FIELD1"_qs] = u"保密等级"_qs;
    QStringList shown;
    zr::ui::ModalHandlerGuard modal([&](QDialog &d) {
      auto *f = qobject_cast<zr::controls::TSelectForm *>(&d);
      if (!f)
        return int(QDialog::Rejected);
      for (f->Query_Select->first(); !f->Query_Select->eof(); f->Query_Select->next())
        shown << f->Query_Select->field(0)->value().toString();
      f->Query_Select->first();
      return int(QDialog::Accepted);
    });
    QString text = typed, display = typed, condition, field = u"TEXT_FIELD1"_qs;
    const auto popup = TextFieldValuePopup(m_main.get(), [] { return u"201"_qs; });
    QCOMPARE(popup(display, condition, field), !offered.isEmpty());
    QCOMPARE(shown, offered);
    QCOMPARE(display, after);
    QCOMPARE(said(), messages);
    // a column without a list offers nothing
    QString other = u"x"_qs, otherField = u"ARCHIVE_NAME"_qs;
    QVERIFY(!popup(other, condition, otherField));
  }

  void borrowerSearch() {
    for (const QString &n : {u"王小明"_qs, u"李小红"_qs, u"张三"_qs, u"50%股东"_qs})
      QVERIFY(AddValue(*m_db, BorrowerNameList(), {}, n, u"管理员"_qs, u"2024-03-05"_qs));
    auto *f = open<TSelectEditForm>(BorrowerNameList(), u"借阅人"_qs);
    QCOMPARE(f->Label1->text(), u"按回车键进行查找"_qs);
    QVERIFY(f->ZREdit1->isVisible());
    QVERIFY(!f->ZRDBEdit1->isVisible());
    f->ZREdit1->setFocus();
    f->ZREdit1->clear();
    f->ZREdit1->insert(u"小"_qs);
    QTest::keyClick(f->ZREdit1, Qt::Key_Return);
    QVERIFY(f->isVisible());
    QCOMPARE(f->Query->recordCount(), 2);
    QVERIFY(f->ZREdit1->hasFocus());
    f->ZREdit1->clear();
    QTest::keyClicks(f->ZREdit1, u"%"_qs);
    QTest::keyClick(f->ZREdit1, Qt::Key_Enter);
    QVERIFY(f->isVisible());
    QCOMPARE(f->Query->recordCount(), 1);
    QCOMPARE(f->SelectedValue(), u"50%股东"_qs);
    f->button_All->click();
    QCOMPARE(f->Query->recordCount(), 4);
    // adding shows the value box under the list's caption
    press(Qt::Key_F5);
    QCOMPARE(f->Label1->text(), u"借阅人"_qs);
    QVERIFY(f->ZRDBEdit1->isVisible());
    QVERIFY(f->ZRDBEdit1->hasFocus()); // the clerk types at once
    f->ZRDBEdit1->insert(u"张三"_qs);
    press(Qt::Key_F8);
    QCOMPARE(said(), QStringList{u"借阅人重复"_qs});
    press(Qt::Key_F9);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_LEND_NAME_TABLE"_qs), QStringList{u"4"_qs});
  }
};

QTEST_MAIN(TestSelectValueForm)
#include "tst_selectvalueform.moc"
