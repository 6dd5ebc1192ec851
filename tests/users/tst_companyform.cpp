/*
 * Drives the organisation window against a freshly installed database and checks its title and
 * buttons, the adding of its one allowed row, renaming, the required name and the print preview.
 * `init` builds a new environment for each test, registers the database under the shared name,
 * scripts the prompter and shows a main window that parents every form. `cleanup` undoes these in
 * reverse, so objects deleted later are destroyed while the database is still registered. The
 * scripted prompter records each message the form shows, and the tests read them back as texts.
 */
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/zrquery.h"
#include "platform/report/reportpreview.h"
#include "platform/ui/prompter.h"
#include "printing/tprevform.h"
#include "tests/support/testenv.h"
#include "users/tcompanyform.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>

using zr::users::TCompanyForm;

class TestCompanyForm : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points into the database owned by `m_env`, so it is valid only between `init` and `cleanup`.
  zr::sql::Database *m_db = nullptr;
  // Holds the scripted prompter for one test; its `texts()` are the messages the form raised, in
  // order.
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  std::unique_ptr<QWidget> m_main;

  QStringList rows(const QString &sql) { return zr::test::column(*m_db, sql); }
  // The form is parented to `m_main`, so resetting `m_main` in `cleanup` deletes it. The query is
  // opened before the window is shown, and the window is made active so that focus and clicks
  // reach it.
  TCompanyForm *open() {
    auto *f = new TCompanyForm(m_main.get());
    f->Query->OpenData();
    f->show();
    QApplication::setActiveWindow(f);
    return f;
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    // The saved rows are stamped with this name, as the `CREATE_NAME` and `EDIT_NAME` checks below
    // show.
    zr::db::CurrentUserId = u"U01"_qs;
    zr::db::CurrentUserName = u"管理员"_qs;
    // Gives U01 add and browse rights on group 1, program 7, the same pair that the user-window
    // rights test calls 单位名称录入编辑.
    m_db->exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT) VALUES('U01',1,7,'是','是')"_qs);
    m_main = std::make_unique<QWidget>();
    m_main->resize(1000, 700);
    m_main->show();
  }
  void cleanup() {
    m_main.reset();
    // Flushes objects queued with `deleteLater` now, before the database they may still touch is
    // unregistered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  void firstRowOnAnEmptyTable() {
    TCompanyForm *f = open();
    QCOMPARE(f->windowTitle(), u"单位资料编辑窗口"_qs);
    // On this window delete and find are hidden, while print stays usable even with no rows.
    QVERIFY(!f->button_delete->isVisible() && !f->button_find->isVisible());
    QVERIFY(f->button_print->isVisible() && f->button_print->isEnabled());
    QSignalSpy renamed(f, &TCompanyForm::organisationRenamed);
    f->button_add->click();
    QVERIFY(f->Query->isEditing());
    // The first number given on an empty table is 000001.
    QCOMPARE(f->Query->fieldByName(u"COMPANY_ID"_qs)->asString(), u"000001"_qs);
    f->ZRDBEdit1->setFocus();
    f->ZRDBEdit1->insert(u"市档案馆"_qs);
    f->ZRDBEdit3->setFocus(); // leaving the box writes it back
    f->button_save->click();
    // If the save fails, the prompt texts are printed so the reason shows in the failure.
    QVERIFY2(!f->Query->isEditing(), qPrintable(m_prompts->get().texts().join(u'|')));
    QCOMPARE(
        rows(u"SELECT COMPANY_ID || '/' || COMPANY_NAME || '/' || CREATE_NAME FROM SYS_COMPANY_TABLE"_qs),
        QStringList{u"000001/市档案馆/管理员"_qs});
    // Saving the first row counts as a rename: the signal fires once and the global organisation
    // name follows.
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(zr::db::OrganisationName, u"市档案馆"_qs);
    // a second organisation is refused
    f->button_add->click();
    // A second add is refused with exactly one message, and the query never enters editing.
    QCOMPARE(m_prompts->get().texts(), QStringList{u"单位名称只能有一个"_qs});
    QVERIFY(!f->Query->isEditing());
  }

  void renamingReachesTheCaption() {
    // Starts with one stored row, so edit, not add, is the path under test.
    m_db->exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','旧名称')"_qs);
    TCompanyForm *f = open();
    QSignalSpy renamed(f, &TCompanyForm::organisationRenamed);
    f->button_edit->click();
    QVERIFY(f->Query->isEditing());
    // The value is set on the field directly, without any typing, and it still reaches the signal
    // and the row.
    f->Query->fieldByName(u"COMPANY_NAME"_qs)->setValue(u"新名称"_qs);
    f->button_save->click();
    QCOMPARE(renamed.count(), 1);
    // The signal's first argument carries the new name.
    QCOMPARE(renamed.first().first().toString(), u"新名称"_qs);
    QCOMPARE(rows(u"SELECT COMPANY_NAME || '/' || EDIT_NAME FROM SYS_COMPANY_TABLE"_qs),
             QStringList{u"新名称/管理员"_qs});
  }

  void nameRequired() {
    TCompanyForm *f = open();
    f->button_add->click();
    // Saving with the name left blank gives exactly one message and keeps the record in editing.
    f->button_save->click();
    QCOMPARE(m_prompts->get().texts(), QStringList{u"单位名称必须有一个值"_qs});
    QVERIFY(f->Query->isEditing());
  }

  // The print button previews the organisation list; while editing it is off.
  void printPreviewsTheList() {
    m_db->exec(
        u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME,COMPANY_ADDRESS) VALUES('000001','市档案馆','人民路一号')"_qs);
    TCompanyForm *f = open();
    // The preview is looked up as a child of the form; if there is none, the prompt texts explain
    // why.
    f->button_print->click();
    auto *preview = f->findChild<zr::printing::TPrevForm *>();
    QVERIFY2(preview, qPrintable(m_prompts->get().texts().join(u'|')));
    QCOMPARE(preview->reportName(), u"单位资料列表"_qs);
    QVERIFY(preview->Button_Excel->isVisible());
    QStringList texts;
    // Collects the text items of the first page, so that the inserted name and address can be
    // looked for.
    for (const auto &t : preview->OwnQRPre->document().page(0).texts)
      texts << t.text;
    QVERIFY2(texts.contains(u"市档案馆"_qs) && texts.contains(u"人民路一号"_qs),
             qPrintable(texts.join(u'|')));
    preview->close();
    f->button_edit->click();
    // Entering edit mode turns printing off.
    QVERIFY(!f->button_print->isEnabled());
  }
};

QTEST_MAIN(TestCompanyForm)
#include "tst_companyform.moc"
