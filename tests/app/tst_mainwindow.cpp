#include "app/mainwindow.h"
#include "app/programcleanup.h"
#include "app/tdm.h"
#include "app/thelpform.h"
#include "app/tlogonform.h"
#include "app/tpasswordchangeform.h"
#include "app/tzrmain.h"
#include "catalogue/tarchivetypeform.h"
#include "catalogue/tsettitlenameform.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrtreeview.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "db/idsettings.h"
#include "db/sessions.h"
#include "framework/forms/tzrdform.h"
#include "framework/zrquery.h"
#include "maintenance/datamaintenance.h"
#include "platform/os/settingsstore.h"
#include "platform/os/singleinstance.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "records/cascade.h"
#include "tests/support/testenv.h"
#include "users/accounts.h"
#include "users/tcompanyform.h"
#include "users/tuserform.h"

#include <QtCore/QDateTime>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolButton>

using namespace zr::app;

namespace {

QList<QWidget *> windowsNamed(const QString &name) {
  QList<QWidget *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible())
      out << w;
  return out;
}

} // namespace

class TestMainWindow : public QObject {
  Q_OBJECT
  QTemporaryDir m_tmp; // lock file and socket of the single instance live here
  std::unique_ptr<zr::test::TestEnv> m_env;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompter;
  std::unique_ptr<zr::ui::ModalHandlerGuard> m_modal;
  std::unique_ptr<TDM> m_dm;
  std::unique_ptr<TMainForm> m_main;
  QStringList m_modals; // object names of the modal windows that came up

  zr::ui::ScriptedPrompter &prompts() { return m_prompter->get(); }
  zr::sql::Database &db() { return m_env->db(); }

  // Users: 'S' a system user, 'U' an ordinary one; both with password "pw".
  void addUsers() {
    db().exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
              u"VALUES('S','管理员','pw','是','有效')"_qs);
    db().exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
              u"VALUES('U','张三','pw','否','有效')"_qs);
    zr::users::prepareAccounts(db()); // as the logon window does before anyone logs on
  }
  void logOnAs(const QString &id) {
    zr::db::CurrentUserId = id;
    zr::db::CurrentUserIsSystem = id == u"S";
  }
  void grantBrowse(const QString &user, int compose, int program) {
    db().exec(u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('"_qs % user %
              u"'," % QString::number(compose) % u',' % QString::number(program) % u",'是')");
  }
  TMainForm &mainWindow() {
    if (!m_main) {
      m_dm = std::make_unique<TDM>();
      m_main = std::make_unique<TMainForm>(*m_dm);
      m_main->show();
      if (!QTest::qWaitForWindowActive(m_main.get()))
        qWarning("main window not active");
    }
    return *m_main;
  }
  QWidget *openPasswordWindow() {
    mainWindow().CHANGEPASSWORDMENU->trigger();
    const auto found = windowsNamed(u"PasswordChangeForm"_qs);
    if (found.size() != 1)
      return nullptr;
    // Wait until the window holds the keyboard, as a user would before typing.
    QTest::qWait(0);
    QApplication::setActiveWindow(found.first());
    if (!QTest::qWaitForWindowActive(found.first()))
      qWarning("function window not active");
    return found.first();
  }

  // The program started as a second process, offscreen, with extra environment.
  static bool startProgram(QProcess &p, const QString &exe, const QStringList &args,
                           const QList<QPair<QString, QString>> &extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    for (const auto &[name, value] : extra)
      env.insert(name, value);
    p.setProcessEnvironment(env);
    p.start(exe, args);
    return p.waitForStarted();
  }

private slots:
  void initTestCase() {
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_tmp.path()));
  }

  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_env->installAndOpen();
    // The start-up backup offer is tested with the backup command; here it would only ask.
    zr::db::WriteIdSetting(m_env->db(), u"不自动数据备份"_qs, u"是"_qs);
    m_prompter = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    m_modals.clear();
    m_modal = std::make_unique<zr::ui::ModalHandlerGuard>([this](QDialog &d) {
      m_modals << d.objectName();
      return int(QDialog::Rejected);
    });
    zr::db::StartupFailed = false;
    zr::db::OrganisationName.clear();
    QApplication::setApplicationName(u"卓睿典藏库房管理系统"_qs);
    addUsers();
    logOnAs(u"S"_qs);
  }
  void cleanup() {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w != m_main.get() && w->parent() == m_main.get())
        delete w;
    m_main.reset();
    m_dm.reset();
    m_modal.reset();
    m_prompter.reset();
    m_env.reset();
  }

  // ---- window presets ----

  // A factory gets the preset the window opens with; asked again while it is open, the same
  // window takes the new preset.
  void windowTakesItsPreset() {
    TMainForm &m = mainWindow();
    QList<zr::fw::TWindowPreset> made;
    m.setFactory(u"PasswordChangeForm"_qs, [&](QWidget *owner, const zr::fw::TWindowPreset &p) {
      made << p;
      auto *f = new zr::fw::TZRDForm(owner);
      f->ApplyPreset(p);
      return f;
    });
    auto *w = qobject_cast<zr::fw::TZRDForm *>(m.OpenForm(u"PasswordChangeForm"_qs, {u"A = 1"_qs, u"K1"_qs}));
    QVERIFY(w);
    QCOMPARE(made.size(), 1);
    QCOMPARE(w->Preset.Condition, u"A = 1"_qs);
    QCOMPARE(w->Preset.RecordKey, u"K1"_qs);
    QCOMPARE(m.OpenForm(u"PasswordChangeForm"_qs, {u"B = 2"_qs, {}}), w);
    QCOMPARE(made.size(), 1);
    QCOMPARE(w->Preset.Condition, u"B = 2"_qs);
    // from the menu, without a preset, the open window keeps the one it has
    m.CHANGEPASSWORDMENU->trigger();
    QCOMPARE(w->Preset.Condition, u"B = 2"_qs);
    QVERIFY(!m.OpenForm(u"NoSuchForm"_qs));
    w->close();
  }

  // The overdue reminder at start: it counts the open loans past their due date of existing
  // volumes in every category, and on yes the loan query lists exactly those; run again, it
  // hands its condition to the open loan query.
  void overdueReminder() {
    zr::db::WriteIdSetting(db(), u"过期未还提醒"_qs, u"是"_qs);
    grantBrowse(u"S"_qs, 1, 4); // 档案借阅记录查询管理
    const QString yesterday = QDate::currentDate().addDays(-1).toString(u"yyyy-MM-dd"_qs);
    db().exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID) VALUES"
              u"('A1','201','1'),('A2','202','2')"_qs);
    auto loan = [this, &yesterday](const QString &volume, const QString &id) {
      db().exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_DATE,LEND_NAME,"
                u"RETURN_LIMIT_DATE) VALUES('"_qs %
                volume % u"','" % id % u"','2020-01-01','张三','" % yesterday % u"')");
    };
    loan(u"A1"_qs, u"L1"_qs);
    loan(u"A2"_qs, u"L2"_qs);
    loan(u"GONE"_qs, u"L3"_qs); // its volume was deleted
    prompts().queueAnswer(zr::ui::Answer::Yes);
    TMainForm &m = mainWindow();
    QVERIFY2(prompts().texts().size() == 1, qPrintable(prompts().texts().join(u'|')));
    QVERIFY(prompts().texts().first().contains(u"有 2 个借阅档案过借阅期限未归还"_qs));
    const auto found = windowsNamed(u"QueryArchiveLendForm"_qs);
    QCOMPARE(found.size(), 1);
    auto *q = dynamic_cast<zr::fw::TZRDForm *>(found.first());
    QVERIFY(q);
    QCOMPARE(q->Query->recordCount(), 2);
    loan(u"A2"_qs, u"L4"_qs);
    prompts().queueAnswer(zr::ui::Answer::Yes);
    m.FormShow();
    QVERIFY(prompts().texts().last().contains(u"有 3 个"_qs));
    QCOMPARE(windowsNamed(u"QueryArchiveLendForm"_qs).size(), 1);
    QCOMPARE(q->Query->recordCount(), 3);
    q->close();
  }

  // ---- open-window list ----

  // A second choice of an open entry brings the one window forward, restored, and lists it
  // once; closing the last window hides the list again.
  void openWindowList() {
    TMainForm &m = mainWindow();
    QVERIFY(!m.N3->menuAction()->isVisible());
    QWidget *w = openPasswordWindow();
    QVERIFY(w);
    QCOMPARE(m.N3->title(), u"打开的窗口"_qs);
    QVERIFY(m.N3->menuAction()->isVisible());
    w->showMinimized();
    QTRY_VERIFY(!m.ZRMain->entries().first().shown);
    m.N3->actions().first()->trigger(); // the list's own entry brings it back
    QCOMPARE(windowsNamed(u"PasswordChangeForm"_qs), QList<QWidget *>{w});
    QVERIFY(!w->isMinimized());
    QCOMPARE(m.N3->actions().size(), 1);
    QCOMPARE(m.ZRMain->entries().size(), 1);
    QVERIFY(m.ZRMain->entries().first().shown);
    QTest::keyClick(w, Qt::Key_F4);
    QTRY_VERIFY(m.ZRMain->entries().isEmpty());
    QVERIFY(!m.N3->menuAction()->isVisible());
    QVERIFY(m.N3->title().isEmpty());
    QVERIFY(prompts().texts().isEmpty());
  }

  // Closing the window in front brings back the one that was in front before it, not the main
  // window: the browser after the item query, whatever order they were opened in.
  void closedWindowGivesWayToTheOneUnder() {
    for (int program : {2, 3, 7}) // 档案资料录入编辑管理, 档案明细资料查询管理, 单位名称录入编辑
      grantBrowse(u"S"_qs, 1, program);
    TMainForm &m = mainWindow();
    const QStringList names{u"ArchiveForm"_qs, u"QueryArchiveDetailForm"_qs, u"CompanyForm"_qs};
    for (const QString &n : names)
      m.setFactory(n,
                   [](QWidget *owner, const zr::fw::TWindowPreset &) { return new zr::fw::TZRDForm(owner); });
    QHash<QString, QPointer<QWidget>> w;
    auto bringForward = [&](const QString &n) {
      QVERIFY(w[n]);
      QApplication::setActiveWindow(w[n]);
      QVERIFY(QTest::qWaitForWindowActive(w[n]));
    };
    for (const QString &n : names) {
      w[n] = m.OpenForm(n);
      bringForward(n);
    }
    bringForward(u"QueryArchiveDetailForm"_qs);
    bringForward(u"ArchiveForm"_qs);
    bringForward(u"QueryArchiveDetailForm"_qs); // the item query over the browser
    w[u"QueryArchiveDetailForm"_qs]->close();
    QTRY_COMPARE(m.ZRMain->entries().size(), 2);
    QTRY_COMPARE(QApplication::activeWindow(), w[u"ArchiveForm"_qs].data());
    QVERIFY(w[u"ArchiveForm"_qs]);
    w[u"ArchiveForm"_qs]->close();
    QTRY_COMPARE(QApplication::activeWindow(), w[u"CompanyForm"_qs].data());
    QVERIFY(w[u"CompanyForm"_qs]);
    w[u"CompanyForm"_qs]->close();
    QTRY_VERIFY(m.ZRMain->entries().isEmpty()); // the last one leaves the main window alone
  }

  // The organisation window opens from its entry; a save renames the caption at once, and a
  // second organisation row is refused.
  void organisationRecord() {
    db().exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','旧档案馆')"_qs);
    logOnAs(u"U"_qs);
    grantBrowse(u"U"_qs, 1, 7);
    db().exec(u"UPDATE SYS_RIGHT_TABLE SET ADD_RIGHT = '是' WHERE USE_ID = 'U'"_qs);
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db());
    TMainForm &m = mainWindow();
    QCOMPARE(m.windowTitle(), u"旧档案馆典藏库房管理系统"_qs);
    m.N16->trigger();
    const auto found = windowsNamed(u"CompanyForm"_qs);
    QCOMPARE(found.size(), 1);
    auto *f = qobject_cast<zr::users::TCompanyForm *>(found.first());
    QVERIFY(f);
    f->button_add->click();
    QCOMPARE(prompts().texts(), QStringList{u"单位名称只能有一个"_qs});
    f->button_edit->click();
    QVERIFY(f->Query->isEditing());
    f->Query->fieldByName(u"COMPANY_NAME"_qs)->setValue(u"市档案馆"_qs);
    f->button_save->click();
    QCOMPARE(m.windowTitle(), u"市档案馆典藏库房管理系统"_qs);
    f->close();
    QTRY_VERIFY(m.ZRMain->entries().isEmpty());
  }

  // The category window opens from its entry over the four categories of a new database.
  void categoryWindow() {
    logOnAs(u"U"_qs);
    grantBrowse(u"U"_qs, 1, 1);
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db());
    TMainForm &m = mainWindow();
    m.MenuArchiveType->trigger();
    const auto found = windowsNamed(u"ArchiveTypeForm"_qs);
    QCOMPARE(found.size(), 1);
    auto *f = qobject_cast<zr::catalogue::TArchiveTypeForm *>(found.first());
    QVERIFY(f);
    // It belongs to the main window, so the window manager keeps it above it: on X11 only a
    // dialog type carries that, and a plain window went behind the maximized main window.
    QCOMPARE(f->windowType(), Qt::Dialog);
    QVERIFY(f->windowHandle() && f->windowHandle()->transientParent() == m.windowHandle());
    QVERIFY(f->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
    QCOMPARE(f->ZRTreeView->topLevelItem(0)->childCount(), 4);
    QVERIFY(prompts().texts().isEmpty());
    f->close();
    QTRY_VERIFY(m.ZRMain->entries().isEmpty());
  }

  // The main window does not close over an open function window, which stays open.
  void closeRule() {
    TMainForm &m = mainWindow();
    QWidget *w = openPasswordWindow();
    QVERIFY(!m.close());
    QCOMPARE(prompts().texts(), QStringList{u"请先关闭打开的全部子程序后,才能退出系统"_qs});
    QVERIFY(m.isVisible());
    QVERIFY(w->isVisible());
    w->close();
    QTRY_VERIFY(m.ZRMain->entries().isEmpty());
    QVERIFY(m.close());
  }

  // Maintenance refuses while a function window is open, before anything else is asked.
  void maintenanceRefusedWhileOpen_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("过时数据删除") << u"N7"_qs;
    QTest::newRow("数据修复管理") << u"N26"_qs;
    QTest::newRow("编号方式设置修改") << u"N28"_qs;
  }
  void maintenanceRefusedWhileOpen() {
    QFETCH(QString, entry);
    TMainForm &m = mainWindow();
    QVERIFY(openPasswordWindow());
    m.findChild<QAction *>(entry)->trigger();
    QCOMPARE(prompts().texts(), QStringList{u"请先关闭其它的窗口"_qs});
    QVERIFY(m_modals.isEmpty());
  }

  // Admission per entry: (user, browse right granted on (group, program) or none, entry,
  // messages, modal windows seen, the window left open).
  void admission_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("grantGroup");
    QTest::addColumn<int>("grantProgram");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("modals");
    QTest::addColumn<QString>("opened");
    QTest::newRow("no browse right") << u"U"_qs << 0 << 0 << u"N13"_qs
                                     << QStringList{u"您没有在程序\"档案资料录入编辑管理\"中的权限"_qs}
                                     << QStringList{} << QString();
    QTest::newRow("browse right") << u"U"_qs << 1 << 2 << u"N13"_qs << QStringList{} << QStringList{}
                                  << u"ArchiveForm"_qs;
    QTest::newRow("right of another program")
        << u"U"_qs << 1 << 4 << u"N13"_qs << QStringList{u"您没有在程序\"档案资料录入编辑管理\"中的权限"_qs}
        << QStringList{} << QString();
    QTest::newRow("users: not a system user")
        << u"U"_qs << 0 << 0 << u"USERMENU"_qs << QStringList{u"您没有在程序\"人员管理\"中的权限"_qs}
        << QStringList{} << QString();
    QTest::newRow("restore: not a system user")
        << u"U"_qs << 0 << 0 << u"N22"_qs << QStringList{u"只有系统管理员才能有恢复数据库的权限"_qs}
        << QStringList{} << QString();
    QTest::newRow("repair: not a system user")
        << u"U"_qs << 0 << 0 << u"N26"_qs << QStringList{u"您没有在程序\"数据修复\"中的权限"_qs}
        << QStringList{} << QString();
    QTest::newRow("numbering: not a system user")
        << u"U"_qs << 0 << 0 << u"N28"_qs << QStringList{u"只有系统管理员才能有设置修改编号方式的权限"_qs}
        << QStringList{} << QString();
    QTest::newRow("numbering: system user")
        << u"S"_qs << 0 << 0 << u"N28"_qs << QStringList{} << QStringList{u"SetAutoIDForm"_qs} << QString();
    QTest::newRow("attachment folder: not a system user")
        << u"U"_qs << 0 << 0 << u"N29"_qs << QStringList{u"只有系统管理员才能设置电子文档目录"_qs}
        << QStringList{} << QString();
    if (zr::test::testServer().isEmpty())
      QTest::newRow("attachment folder: one workstation")
          << u"S"_qs << 0 << 0 << u"N29"_qs << QStringList{u"不需要设置共享的电子文档目录"_qs}
          << QStringList{} << QString();
    else
      QTest::newRow("attachment folder: data on a server")
          << u"S"_qs << 0 << 0 << u"N29"_qs << QStringList{} << QStringList{u"AttachmentFolderForm"_qs}
          << QString();
    QTest::newRow("deletion without right")
        << u"U"_qs << 0 << 0 << u"N7"_qs << QStringList{u"您没有在程序\"过时数据删除\"中的权限"_qs}
        << QStringList{} << QString();
    QTest::newRow("backup with right")
        << u"U"_qs << 2 << 1 << u"N5"_qs << QStringList{u"没有指定保存备份文件的位置,不能备份数据"_qs}
        << QStringList{u"DirOpenForm"_qs} << QString();
  }
  void admission() {
    QFETCH(QString, user);
    QFETCH(int, grantGroup);
    QFETCH(int, grantProgram);
    QFETCH(QString, entry);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, modals);
    QFETCH(QString, opened);
    if (grantGroup)
      grantBrowse(user, grantGroup, grantProgram);
    logOnAs(user);
    TMainForm &m = mainWindow();
    QAction *a = m.findChild<QAction *>(entry);
    QVERIFY(a);
    a->trigger();
    const QStringList got = prompts().texts();
    QCOMPARE(got.size(), messages.size());
    for (int i = 0; i < got.size(); ++i)
      QVERIFY2(got[i].contains(messages[i]), qPrintable(got[i]));
    QCOMPARE(m_modals, modals);
    if (!opened.isEmpty()) {
      QCOMPARE(m.ZRMain->entries().size(), 1);
      QCOMPARE(m.ZRMain->entries().first().formName, opened);
      m.ZRMain->entries().first().window->close();
    }
    QTRY_VERIFY(m.ZRMain->entries().isEmpty());
    QVERIFY(!m.ZRMain->Busy);
  }

  // A group or program that is not in the tables says which one is missing.
  void missingProgram() {
    db().exec(u"DELETE FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 2"_qs);
    logOnAs(u"U"_qs);
    mainWindow().N13->trigger();
    QCOMPARE(prompts().texts(), (QStringList{u"档案资料录入编辑管理程序找不到"_qs,
                                             u"您没有在程序\"档案资料录入编辑管理\"中的权限"_qs}));
  }

  // A renamed item level shows in the menu and the tool button, and is the name checked.
  void itemTitle() {
    db().exec(
        u"UPDATE SYS_PROGRAM_TABLE SET PROGRAM_NAME = '文件资料查询管理' WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 3"_qs);
    logOnAs(u"U"_qs);
    TMainForm &m = mainWindow();
    QCOMPARE(m.N1->text(), u"文件资料查询管理"_qs);
    QCOMPARE(m.ToolButton5->toolTip(), u"文件资料查询管理"_qs);
    QTest::mouseClick(m.ToolButton5, Qt::LeftButton);
    QCOMPARE(prompts().texts(), QStringList{u"您没有在程序\"文件资料查询管理\"中的权限"_qs});
  }

  // ---- caption ----

  void caption_data() {
    QTest::addColumn<QString>("organisation");
    QTest::addColumn<QString>("caption");
    QTest::newRow("empty table") << QString() << u"典藏库房管理系统"_qs;
    QTest::newRow("one row") << u"市档案馆"_qs << u"市档案馆典藏库房管理系统"_qs;
  }
  void caption() {
    QFETCH(QString, organisation);
    QFETCH(QString, caption);
    db().exec(u"DELETE FROM SYS_COMPANY_TABLE"_qs);
    if (!organisation.isEmpty())
      db().exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','"_qs %
                organisation % u"')");
    QCOMPARE(mainWindow().windowTitle(), caption);
    QCOMPARE(zr::db::OrganisationName, organisation);
  }

  // ---- help ----

  void helpTopic() {
    TMainForm &m = mainWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m));
    m.F11->trigger();
    QVERIFY(m.HelpForm && m.HelpForm->isVisible());
    QCOMPARE(m.HelpForm->topic(), 2);
    QVERIFY(m.HelpForm->Browser->toPlainText().contains(u"打开的窗口"));
    QWidget *w = openPasswordWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_F1);
    QCOMPARE(m.HelpForm->topic(), 11);
    QVERIFY(m.HelpForm->Browser->toPlainText().contains(u"老口令"));
  }

  // ---- password change ----

  void passwordRefusals_data() {
    QTest::addColumn<QString>("oldPw");
    QTest::addColumn<QString>("newPw");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no old password") << QString() << u"n1"_qs << u"n1"_qs << u"必须输入新口令"_qs
                                     << u"ZREdit1"_qs;
    QTest::newRow("wrong old password")
        << u"px"_qs << u"n1"_qs << u"n1"_qs << u"错误的老口令"_qs << u"ZREdit3"_qs;
    QTest::newRow("quote in old password")
        << u"p'w"_qs << u"n1"_qs << u"n1"_qs << u"错误的老口令"_qs << u"ZREdit3"_qs;
    QTest::newRow("no new password") << u"pw"_qs << u"  "_qs << u"n1"_qs << u"必须输入新口令"_qs
                                     << u"ZREdit1"_qs;
    QTest::newRow("no confirmation") << u"pw"_qs << u"n1"_qs << QString() << u"必须输入新口令"_qs
                                     << u"ZREdit2"_qs;
    QTest::newRow("differ") << u"pw"_qs << u"n1"_qs << u"n2"_qs << u"新口令与确认的新口令不一致"_qs
                            << u"ZREdit1"_qs;
  }
  void passwordRefusals() {
    QFETCH(QString, oldPw);
    QFETCH(QString, newPw);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    auto *f = qobject_cast<TPasswordChangeForm *>(openPasswordWindow());
    QVERIFY(f);
    QVERIFY(QTest::qWaitForWindowActive(f));
    QCOMPARE(QApplication::focusWidget(), f->ZREdit3);
    QTest::keyClicks(f->ZREdit3, oldPw);
    QTest::keyClicks(f->ZREdit1, newPw);
    QTest::keyClicks(f->ZREdit2, confirm);
    QTest::keyClick(f->ZREdit2, Qt::Key_F3);
    QCOMPARE(prompts().texts(), QStringList{message});
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
    QVERIFY(f->isVisible());
    QVERIFY(zr::users::checkPassword(db(), u"S"_qs, u"pw"_qs));
  }

  // A new password typed with blanks around it is stored as the logon compares it, and logs on;
  // Enter moves through the boxes.
  void passwordStoredTrimmed() {
    auto *f = qobject_cast<TPasswordChangeForm *>(openPasswordWindow());
    QVERIFY(QTest::qWaitForWindowActive(f));
    QTest::keyClicks(f->ZREdit3, u" pw "_qs);
    QTest::keyClick(f->ZREdit3, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), f->ZREdit1);
    QTest::keyClicks(f->ZREdit1, u" n'1pw9 "_qs);
    QTest::keyClick(f->ZREdit1, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), f->ZREdit2);
    QTest::keyClicks(f->ZREdit2, u"n'1pw9"_qs);
    QTest::keyClick(f->ZREdit2, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), f->Button_ok);
    QTest::keyClick(f->Button_ok, Qt::Key_Return);
    QCOMPARE(prompts().texts(), QStringList{u"口令改变成功"_qs});
    QCOMPARE(prompts().entries().first().icon, zr::ui::Icon::Information); // a success, not a warning
    QTRY_VERIFY(mainWindow().ZRMain->entries().isEmpty());
    QVERIFY(zr::users::checkPassword(db(), u"S"_qs, u"n'1pw9"_qs));

    TLogonForm logon;
    logon.show();
    QVERIFY(QTest::qWaitForWindowActive(&logon));
    logon.UserIDBox->setEditText(u"S"_qs);
    logon.PasswordEdit->setText(u"  n'1pw9 "_qs);
    QTest::keyClick(logon.PasswordEdit, Qt::Key_F3);
    QCOMPARE(logon.result(), int(QDialog::Accepted));
  }

  // A system user makes a user in the user window and is shown its random password once; the
  // new user logs on with it through the logon window, which asks for a new password before
  // letting the user in; then the old password is refused and the new one logs on. Neither is
  // anywhere in the database file.
  void newUserLogsOnAndChangesPassword() {
    TMainForm &m = mainWindow();
    m.USERMENU->trigger();
    const auto found = windowsNamed(u"UserForm"_qs);
    QCOMPARE(found.size(), 1);
    auto *users = qobject_cast<zr::users::TUserForm *>(found.first());
    QVERIFY(users);
    QApplication::setActiveWindow(users);
    QVERIFY(QTest::qWaitForWindowActive(users));
    users->DBGrid1->setFocus(); // function keys reach the window through its focused control
    QTest::keyClick(users->DBGrid1, Qt::Key_F5);
    users->ZRDBEdit1->setFocus();
    QTest::keyClicks(users->ZRDBEdit1, u"n1"_qs);
    users->ZRDBEdit2->setFocus();
    users->ZRDBEdit2->insert(u"李新"_qs);
    QTest::keyClick(users->ZRDBEdit2, Qt::Key_F8);
    QCOMPARE(prompts().texts().size(), 1);
    const QString shown = prompts().texts().first();
    QVERIFY2(shown.startsWith(u"新用户的口令是: ") && shown.endsWith(u' '), qPrintable(shown));
    const QString first = shown.mid(9).chopped(1);
    QCOMPARE(first.size(), 8);
    for (const QChar c : first)
      QVERIFY2(QStringView(zr::users::kPasswordAlphabet).contains(c), qPrintable(first));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
    QTRY_VERIFY(m.ZRMain->entries().isEmpty());
    prompts().clear();

    // changeTo: what the user types in the password change window the logon opens (empty:
    // the window is closed without a change)
    QStringList changes;
    auto logOn = [&](const QString &user, const QString &password, const QString &changeTo) {
      zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
        auto *p = qobject_cast<TPasswordChangeForm *>(&d);
        changes << d.objectName();
        if (!p)
          return int(QDialog::Rejected);
        p->show();
        if (changeTo.isEmpty()) {
          QTest::keyClick(p->ZREdit1, Qt::Key_F4);
        } else {
          QTest::keyClicks(p->ZREdit1, changeTo);
          QTest::keyClicks(p->ZREdit2, changeTo);
          QTest::keyClick(p->ZREdit2, Qt::Key_F3);
        }
        return p->result();
      });
      TLogonForm logon;
      logon.show();
      if (!QTest::qWaitForWindowActive(&logon))
        qWarning("logon window not active");
      logon.UserIDBox->setFocus();
      QTest::keyClicks(logon.UserIDBox->lineEdit(), user);
      QTest::keyClick(logon.UserIDBox, Qt::Key_Return);
      QTest::keyClicks(logon.PasswordEdit, password);
      QTest::keyClick(logon.PasswordEdit, Qt::Key_F3);
      return logon.result() == QDialog::Accepted;
    };
    zr::db::CurrentUserId = u"k"_qs;
    // closing the change window leaves the user outside
    QVERIFY(!logOn(u"N1"_qs, first, QString()));
    QCOMPARE(changes, QStringList{u"PasswordChangeForm"_qs});
    QCOMPARE(zr::db::CurrentUserId, u"k"_qs);
    QVERIFY(prompts().texts().isEmpty());
    // the same password again, and this time a new one is saved
    changes.clear();
    QVERIFY(logOn(u"N1"_qs, first, u"k2x9Qz"_qs));
    QCOMPARE(changes, QStringList{u"PasswordChangeForm"_qs});
    QCOMPARE(prompts().texts(), QStringList{u"口令改变成功"_qs});
    QCOMPARE(zr::db::CurrentUserId, u"N1"_qs);
    QCOMPARE(zr::db::CurrentUserName, u"李新"_qs);
    QVERIFY(!zr::db::CurrentUserIsSystem);
    prompts().clear();
    changes.clear();
    QVERIFY(!logOn(u"N1"_qs, first, u"other1"_qs));
    QCOMPARE(prompts().texts(), QStringList{u"错误的用户编号或错误的口令"_qs});
    prompts().clear();
    QVERIFY(logOn(u"N1"_qs, u"k2x9Qz"_qs, u"other1"_qs));
    QVERIFY(changes.isEmpty()); // the user's own password asks for nothing more
    QVERIFY(prompts().texts().isEmpty());
    db().checkpoint();
    QCOMPARE(zr::test::textsInDatabaseFiles(m_env->dataDir(), {first, u"k2x9Qz"_qs}), QStringList());
  }

  // ---- start-up clean-up ----

  // Layout: "<root>/prog/data" holds the live database. The user's own files sit beside it,
  // table files among them; only a restore's stale temporary files may go.
  void startupCleanup_data() {
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("dataDir");
    QTest::addColumn<QStringList>("deleted");
    const QString stale = u".zr-restore-old"_qs;
    QTest::newRow("parent and data directory") << u"prog"_qs << u"prog/data"_qs << QStringList{stale, stale};
    QTest::newRow("trailing separator") << u"prog/"_qs << u"prog/data/"_qs << QStringList{stale, stale};
    QTest::newRow("program directory is the data directory")
        << u"prog/data"_qs << u"prog/data"_qs << QStringList{stale};
    QTest::newRow("empty program directory") << QString() << u"prog/data"_qs << QStringList{stale};
  }
  void startupCleanup() {
    QFETCH(QString, programDir);
    QFETCH(QString, dataDir);
    QFETCH(QStringList, deleted);
    QTemporaryDir root;
    const QString prog = root.path() + u"/prog", data = prog + u"/data";
    QVERIFY(QDir().mkpath(data));
    const QStringList kept{u"A.DB"_qs,
                           u"b.mb"_qs,
                           u"SYS_BACK_TABLE.DB"_qs,
                           u"keep.txt"_qs,
                           QString::fromUtf16(zr::sql::kDatabaseFile),
                           u".zr-restore-fresh"_qs};
    for (const QString &dir : {prog, data}) {
      for (const QString &name : kept + QStringList{u".zr-restore-old"_qs}) {
        QFile f(dir + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (name.endsWith(u"old"))
          QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
      }
    }
    const QString given = programDir.isEmpty() ? QString() : root.path() + u'/' + programDir;
    QStringList got = cleanProgramDirectory(given, root.path() + u'/' + dataDir);
    QCOMPARE(got, deleted);
    // Whatever the program did not make survives, in both directories; so does a restore that
    // is still writing its file.
    for (const QString &dir : {prog, data})
      for (const QString &name : kept)
        QVERIFY2(QFile::exists(dir + u'/' + name), qPrintable(dir + u'/' + name));
  }

  // The start-up clears the attachment folder of the data (a server's shared one when it names
  // one): copies chosen and never saved, and the files of rows a run deleted before it died.
  void startupSweepsTheAttachmentFolder() {
    QString folder = m_env->root() + u"/DataFile";
    if (!m_env->server().isEmpty()) {
      folder = m_env->root() + u"/share";
      QVERIFY(QDir().mkpath(folder));
      QCOMPARE(zr::records::nameSharedFolder(db(), folder, {}, m_env->store()), QString());
    }
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + u"/.A240101000001.new-0123abcd", orphan = folder + u"/A240101000002",
                  journal = folder + u'/' + zr::records::removalJournalName(zr::db::workstationName());
    for (const auto &[path, bytes] : {std::pair{copy, QByteArray("x")},
                                      {orphan, QByteArray("y")},
                                      {journal, QByteArray("A240101000002\n")}}) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QCOMPARE(f.write(bytes), bytes.size());
      QVERIFY(f.flush());
      if (path == copy)
        QVERIFY(
            f.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    }
    mainWindow();
    QVERIFY(!zr::db::StartupFailed);
    for (const QString &gone : {copy, orphan, journal})
      QVERIFY2(!QFileInfo::exists(gone), qPrintable(gone));
  }

  void programDirectory_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << u"/a/b/data"_qs << u"/a/b"_qs;
    QTest::newRow("trailing separators") << u"/a/b/data//"_qs << u"/a/b"_qs;
    QTest::newRow("under the root") << u"/data/"_qs << u"/"_qs;
  }
  void programDirectory() {
    QFETCH(QString, data);
    QFETCH(QString, program);
    QCOMPARE(QDir::fromNativeSeparators(programDirectoryOf(data)), program);
  }

  // The root is never cleaned, whatever it holds.
  void cleanupSkipsRoot() { QVERIFY(cleanProgramDirectory(u"/"_qs, u"/data"_qs).isEmpty()); }

  // ---- single instance ----

  // A second start of the program, as a real process, says "程序已经运行", brings this one
  // forward and ends without any logon.
  void secondStart() {
    TMainForm &m = mainWindow();
    QVERIFY(!zr::db::StartupFailed);
    QSignalSpy forward(m.ZRMain, &TZRMain::activationRequested);
    const QString log = m_env->root() + u"/prompts.log";
    QProcess p;
    // The running instance is found by the application title.
    QVERIFY(startProgram(p, QStringLiteral(ZR_ARCHIVE_EXE), {log}));
    QTRY_VERIFY_WITH_TIMEOUT(forward.size() == 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 20000);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()).trimmed(), u"程序已经运行"_qs);
  }

  // The shipped program has no switch that answers its questions unseen: started as a second
  // instance with the environment the test build once read, it still asks (and waits).
  void noUnattendedSwitch() {
    TMainForm &m = mainWindow();
    QVERIFY(!zr::db::StartupFailed);
    QSignalSpy forward(m.ZRMain, &TZRMain::activationRequested);
    const QString log = m_env->root() + u"/unattended.log";
    QProcess p;
    QVERIFY(startProgram(p, QStringLiteral(ZR_SHIPPED_EXE), {}, {{u"ZR_PROMPT_LOG"_qs, log}}));
    // The box waits for a click (after the splash): nothing is answered, nothing written.
    QTest::qWaitFor([&] { return QFile::exists(log) || p.state() == QProcess::NotRunning; }, 8000);
    QCOMPARE(p.state(), QProcess::Running);
    QCOMPARE(forward.size(), 0);
    QVERIFY(!QFile::exists(log));
    p.kill();
    p.waitForFinished();
  }

  // A main window created while another instance holds the name ends the start-up.
  void secondInstanceInProcess() {
    zr::os::SingleInstance other(u"ZR"_qs + QApplication::applicationName());
    QVERIFY(other.acquire());
    QSignalSpy forward(&other, &zr::os::SingleInstance::activationRequested);
    TDM dm;
    TMainForm second(dm);
    QVERIFY(zr::db::StartupFailed);
    QCOMPARE(prompts().texts(), QStringList{u"程序已经运行"_qs});
    QTRY_COMPARE(forward.size(), 1);
  }

  // ---- restore and restart ----

  // After a restore (onto a server too) the program offers to start again. Yes gives the instance
  // up and starts anew; no leaves every function answering that the program must start again.
  void restartAfterRestore_data() {
    QTest::addColumn<bool>("now");
    QTest::newRow("restart now") << true;
    QTest::newRow("later") << false;
  }
  void restartAfterRestore() {
    QFETCH(bool, now);
    const QString file = m_env->root() + u"/b.zrbak"_qs;
    {
      zr::maintenance::TZRBackupFile engine;
      QCOMPARE(zr::maintenance::backupDataDirectory(db(), file, engine), QString());
    }
    TMainForm &m = mainWindow();
    int restarts = 0;
    m.Restarter = [&restarts] { ++restarts; };
    prompts().queueFile(file);
    prompts().queueAnswer(zr::ui::Answer::Yes); // restore from that file
    prompts().queueAnswer(zr::ui::Answer::Ok);  // restored
    prompts().queueAnswer(now ? zr::ui::Answer::Yes : zr::ui::Answer::No);
    m.N22->trigger();
    const QString offer = u"数据库已经恢复或修复,需要重新启动程序。\r\n是否现在重新启动程序 ?"_qs;
    QCOMPARE(prompts().texts().value(2), offer);
    QCOMPARE(prompts().texts().size(), 3);
    QCOMPARE(restarts, now ? 1 : 0);
    QCOMPARE(m.RestartPending(), !now);
    // the restarted program finds the instance free
    zr::os::SingleInstance next(u"ZR"_qs + QApplication::applicationName());
    QCOMPARE(next.acquire(), now);
    if (now)
      return;
    prompts().clear();
    const QStringList entries{u"MenuArchiveType"_qs,
                              u"N13"_qs,
                              u"N1"_qs,
                              u"USERMENU"_qs,
                              u"CHANGEPASSWORDMENU"_qs,
                              u"N5"_qs,
                              u"N22"_qs,
                              u"N7"_qs,
                              u"N26"_qs,
                              u"N28"_qs,
                              u"N29"_qs};
    for (const QString &e : entries)
      m.findChild<QAction *>(e)->trigger();
    const QString restart = u"数据库已经恢复或修复,必须重新启动程序后才能继续使用,请退出系统后再重新打开"_qs;
    QCOMPARE(prompts().texts(), QStringList(entries.size(), restart));
    QVERIFY(m.ZRMain->entries().isEmpty());
    QVERIFY(m_modals.isEmpty());
    QCOMPARE(prompts().fileRequests().size(), 0);
  }

  // The start-up backup offer comes only to a user whom the menu admits to "数据备份管理".
  void startupBackupOfferFollowsTheRight_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("right");
    QTest::newRow("browse-only user") << u"U"_qs << false;
    QTest::newRow("user with the backup right") << u"U"_qs << true;
    QTest::newRow("system user without it") << u"S"_qs << false;
  }
  void startupBackupOfferFollowsTheRight() {
    QFETCH(QString, user);
    QFETCH(bool, right);
    zr::db::WriteIdSetting(db(), u"不自动数据备份"_qs, u"否"_qs);
    grantBrowse(user, 1, 2); // 档案资料录入编辑管理
    if (right)
      grantBrowse(user, 2, 1); // 数据备份管理
    logOnAs(user);
    prompts().queueAnswer(zr::ui::Answer::No);
    mainWindow();
    // a server's data is never offered for backup here
    const bool offered = right && m_env->server().isEmpty();
    QCOMPARE(prompts().texts(), offered ? QStringList{u"是否备份数据 ?"_qs} : QStringList());
    QVERIFY(m_modals.isEmpty());
  }

  // A renamed item title shows in the menu entry and on the tool button at once.
  void itemTitleRenamedAtOnce() {
    TMainForm &m = mainWindow();
    zr::catalogue::TSetTitleNameForm f(&m);
    f.show();
    f.ZREdit1->clear();
    f.ZREdit1->insert(u"卷内文件"_qs);
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QVERIFY(prompts().texts().isEmpty());
    QCOMPARE(m.N1->text(), u"卷内文件查询管理"_qs);
    QCOMPARE(m.ToolButton5->toolTip(), u"卷内文件查询管理"_qs);
    QCOMPARE(m.ToolButton5->text(), u"卷内文件"_qs);
    zr::db::ItemTitle = u"档案明细资料"_qs;
  }

  // ---- workstation settings ----

  void backgroundPicture() {
    TMainForm &m = mainWindow();
    // The user picks "设置新的窗口背景图像" in the chooser.
    zr::ui::ModalHandlerGuard choose([](QDialog &d) {
      const auto radios = d.findChildren<QRadioButton *>();
      if (radios.isEmpty())
        return int(QDialog::Rejected);
      radios.first()->click();
      d.accept();
      return d.result();
    });
    prompts().queueFile(m_env->root() + u"/missing.png"_qs);
    m.N6->trigger();
    QCOMPARE(prompts().texts(), QStringList{u"图像文件不存在"_qs});
    QVERIFY(!m_env->store().read(u"ZRFolioRecord"_qs).has_value());
    QVERIFY(m.Image1->isHidden());
  }

  void colourStored() {
    TMainForm &m = mainWindow();
    zr::ui::ModalHandlerGuard pick([](QDialog &d) {
      if (auto *c = qobject_cast<QColorDialog *>(&d))
        c->setCurrentColor(QColor(0x11, 0x22, 0x33));
      return int(QDialog::Accepted);
    });
    m.N11->trigger();
    QCOMPARE(prompts().texts().size(), 1);
    QCOMPARE(m_env->store().read(u"ZRArchivesColor"_qs).value_or(QString()), QString::number(0x332211));
    QCOMPARE(m.Panel1->palette().color(QPalette::Window), QColor(0x11, 0x22, 0x33));
  }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
