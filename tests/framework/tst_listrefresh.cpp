// A list window reads its rows again on its refresh key or button, keeping its record and its
// scroll position; what another workstation saved shows then. On the server another
// workstation's change to a table a list shows marks the window stale in its state line, its own
// writes do not, and the refresh clears the mark. A refresh while a record is edited is refused.
#include "controls/tzrndbgrid.h"
#include "db/globals.h"
#include "framework/forms/listrefresh.h"
#include "framework/forms/tzrdform.h"
#include "framework/zrquery.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"
#include "users/tlogonrecordform.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolButton>

using namespace zr::fw;

namespace {

// A data window over the organisations: a grid and its query, F5 adding as everywhere.
class CompanyList : public TZRDForm {
public:
  zr::controls::TZRNDBGrid *grid;
  explicit CompanyList(QWidget *owner) : TZRDForm(owner) {
    Query->setTableName(u"SYS_COMPANY_TABLE"_qs);
    Query->setSql(u"SELECT COMPANY_ID, COMPANY_NAME FROM SYS_COMPANY_TABLE ORDER BY COMPANY_ID"_qs);
    TFieldsData id;
    id.FieldName = u"COMPANY_ID"_qs;
    id.Caption = u"单位编号"_qs;
    id.DataKind = u"C"_qs;
    TFieldsData name = id;
    name.FieldName = u"COMPANY_NAME"_qs;
    name.Caption = u"单位名称"_qs;
    Query->SetColumnList({id, name});
    auto *form = new QFormLayout(Panel1);
    grid = new zr::controls::TZRNDBGrid(Panel1);
    grid->setDataSource(Query);
    form->addRow(grid);
    resize(700, 500);
  }
};

QString id(int i) {
  return QString::number(i).rightJustified(6, u'0');
}

} // namespace

class TestListRefresh : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  std::unique_ptr<QWidget> m_main;

  void addCompanies(zr::sql::Database &db, int from, int to) {
    zr::sql::Transaction tx(db);
    for (int i = from; i < to; ++i)
      db.exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID, COMPANY_NAME) VALUES('"_qs % id(i) %
              u"', '单位"_qs % QString::number(i) % u"')"_qs);
    tx.commit();
  }
  CompanyList *openList() {
    auto *f = new CompanyList(m_main.get());
    f->Query->OpenData();
    f->show();
    QApplication::setActiveWindow(f);
    f->grid->setFocus();
    QCoreApplication::processEvents(); // the first show's settling: state line, keys, notices
    return f;
  }
  static QString current(zr::data::Dataset *ds, const QString &field) {
    return ds->fieldByName(field)->asString();
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    zr::db::CurrentUserId = u"U01"_qs;
    m_main = std::make_unique<QWidget>();
    m_main->resize(1000, 700);
    m_main->show();
  }
  void cleanup() {
    m_main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  // What another connection saved shows after the refresh, on the record the clerk was on. In a
  // window whose F5 adds, Ctrl+F5 refreshes (and F5 still adds); the button does the same.
  void refreshShowsOthersChangesOnTheSameRecord_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+F5") << u"key"_qs;
    QTest::newRow("刷新 button") << u"button"_qs;
  }
  void refreshShowsOthersChangesOnTheSameRecord() {
    QFETCH(QString, how);
    addCompanies(*m_db, 10, 40);
    QPointer<CompanyList> f = openList();
    QVERIFY(f->Query->locate({u"COMPANY_ID"_qs}, {id(25)}));
    auto *refresh = TListRefresh::of(f);
    QVERIFY(refresh);
    QCOMPARE(refresh->keyName(), u"Ctrl+F5"_qs);
    QCOMPARE(f->button_refresh->text(), u"刷新"_qs);
    zr::sql::Database other;
    other.open(m_env->dataDir());
    addCompanies(other, 0, 3);
    other.exec(u"UPDATE SYS_COMPANY_TABLE SET COMPANY_NAME = '改名' WHERE COMPANY_ID = '"_qs % id(25) %
               u"'"_qs);
    QCOMPARE(f->grid->model()->rowCount(), 30); // not yet read
    if (how == u"key")
      QTest::keyClick(f->grid, Qt::Key_F5, Qt::ControlModifier);
    else
      f->button_refresh->click();
    QCOMPARE(f->Query->state(), zr::data::State::Browse);
    QCOMPARE(current(f->Query, u"COMPANY_ID"_qs), id(25));
    QCOMPARE(current(f->Query, u"COMPANY_NAME"_qs), u"改名"_qs);
    QCOMPARE(f->Query->recNo(), 18);
    QCOMPARE(f->grid->currentIndex().row(), 18);
    QCOMPARE(f->grid->model()->data(f->grid->model()->index(0, 0)).toString(), id(0));
    QVERIFY(m_prompts->get().texts().isEmpty());
    // F5 keeps adding a record in this window
    QTest::keyClick(f->grid, Qt::Key_F5);
    QCOMPARE(f->Query->state(), zr::data::State::Insert);
    f->Query->CancelRecord();
  }

  // A window whose F5 is free refreshes on F5; the rows scrolled past stay scrolled past.
  void f5RefreshesAndKeepsTheScrollPosition() {
    {
      zr::sql::Transaction tx(*m_db);
      zr::sql::Query q(
          *m_db, u"INSERT INTO SYS_LOGON_TABLE(USE_ID, LOGON_TIME, LOGON_RESULT) VALUES(:U, :T, '成功')"_qs);
      for (int i = 0; i < 300; ++i) {
        q.bind(u"U"_qs, QString(u"U"_qs + QString::number(i)));
        q.bind(u"T"_qs, QString(u"2024-01-01 "_qs + QString::number(100000 + i)));
        q.exec();
        q.reset();
      }
      tx.commit();
    }
    auto *f = new zr::users::TLogonRecordForm(*m_db, m_main.get());
    f->show();
    QApplication::setActiveWindow(f);
    f->DBGrid1->setFocus();
    QCoreApplication::processEvents();
    QCOMPARE(TListRefresh::of(f)->keyName(), u"F5"_qs);
    QScrollBar *bar = f->DBGrid1->listScrollBar();
    bar->setValue(100);
    QVERIFY(f->Query->moveTo(105));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 100);
    const QString user = current(f->Query, u"USE_ID"_qs);
    zr::sql::Database other;
    other.open(m_env->dataDir());
    // the newest come first: two rows above the clerk's
    other.exec(
        u"INSERT INTO SYS_LOGON_TABLE(USE_ID, LOGON_TIME) VALUES('N1', '2025-01-01 1'), ('N2', '2025-01-01 2')"_qs);
    QTest::keyClick(f->DBGrid1, Qt::Key_F5);
    QCOMPARE(current(f->Query, u"USE_ID"_qs), user);
    QCOMPARE(f->Query->recNo(), 107);
    QCOMPARE(bar->value(), 100);
    QCOMPARE(f->Query->recordCount(), 302);
    const int row = f->DBGrid1->currentIndex().row();
    QVERIFY(row >= 0);
    QCOMPARE(f->DBGrid1->model()->data(f->DBGrid1->model()->index(row, 0)).toString(), user);
    delete f;
  }

  // The clerk's typing is never thrown away: a refresh while editing is refused and said.
  void refreshWhileEditingIsRefused() {
    addCompanies(*m_db, 0, 5);
    QPointer<CompanyList> f = openList();
    QVERIFY(f->Query->locate({u"COMPANY_ID"_qs}, {id(2)}));
    QVERIFY(f->Query->EditRecord());
    f->Query->fieldByName(u"COMPANY_NAME"_qs)->setValue(u"正在输入"_qs);
    QTest::keyClick(f->grid, Qt::Key_F5, Qt::ControlModifier);
    QCOMPARE(m_prompts->get().texts(), QStringList{u"必须先保存或取消新增、修改的数据,然后才能刷新"_qs});
    QCOMPARE(f->Query->state(), zr::data::State::Edit);
    QCOMPARE(current(f->Query, u"COMPANY_NAME"_qs), u"正在输入"_qs);
    QVERIFY(!TListRefresh::of(f)->Refresh());
    QVERIFY(f->Query->CancelRecord());
    QVERIFY(TListRefresh::of(f)->Refresh());
  }

  // On the server: another workstation's change to the table shown marks the window; its own
  // save does not; the refresh clears the mark.
  void othersChangesMarkTheListStale() {
    if (zr::test::testServer().isEmpty())
      QSKIP("the embedded file has one workstation: no notices");
    addCompanies(*m_db, 0, 5);
    QPointer<CompanyList> f = openList();
    auto *refresh = TListRefresh::of(f);
    QStatusBar *line = refresh->stateLine();
    QStringList heard; // what this program hears, to know when a notice has come and gone
    const int h = m_db->addChangeHandler([&heard](const QString &t) { heard << t; });
    QVERIFY(h > 0);
    zr::sql::Database other;
    other.open(m_env->dataDir());
    auto waitForMarker = [&] {
      other.exec(u"INSERT INTO SYS_LOGON_TABLE(USE_ID, LOGON_TIME) VALUES('marker', '2024-01-01')"_qs);
      return QTest::qWaitFor([&] { return heard.contains(u"SYS_LOGON_TABLE"_qs); }, 10000);
    };
    // its own save
    QVERIFY(f->Query->locate({u"COMPANY_ID"_qs}, {id(1)}));
    QVERIFY(f->Query->EditRecord());
    f->Query->fieldByName(u"COMPANY_NAME"_qs)->setValue(u"自己改的"_qs);
    QVERIFY(f->Query->SaveRecord());
    QVERIFY(waitForMarker());
    QVERIFY(!refresh->isStale());
    QVERIFY(line->isHidden());
    // another workstation's
    other.exec(u"DELETE FROM SYS_COMPANY_TABLE WHERE COMPANY_ID = '"_qs % id(3) % u"'"_qs);
    QTRY_VERIFY(refresh->isStale());
    QVERIFY(line->isVisible());
    QCOMPARE(line->currentMessage(), u"其他用户修改了数据, 按Ctrl+F5刷新"_qs);
    QCOMPARE(f->grid->model()->rowCount(), 5);
    QTest::keyClick(f->grid, Qt::Key_F5, Qt::ControlModifier);
    QVERIFY(!refresh->isStale());
    QVERIFY(line->isHidden());
    QCOMPARE(f->grid->model()->rowCount(), 4);
    QCOMPARE(current(f->Query, u"COMPANY_ID"_qs), id(1));
    m_db->removeChangeHandler(h);
  }
};

QTEST_MAIN(TestListRefresh)
#include "tst_listrefresh.moc"
