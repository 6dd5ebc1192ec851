/*
 * Exercises the program's start-up path through Qt Test: the first-run setup window, the logon
 * window, the screen-resolution check, and the TStartup sequence that chooses between them. init
 * gives each test a fresh TestEnv and a scripted prompter, and the prompter's recorded texts are
 * where tests read every message the code raised. Modal windows are answered by a
 * ModalHandlerGuard callback that records their titles in m_modalTitles. Results are read from
 * database rows through column, from the settings store, and from the zr::db globals, which
 * resetGlobals restores before each test.
 */
#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/tdm.h"
#include "app/tenrolform.h"
#include "app/tlogonform.h"
#include "catalogue/tsetautoidform.h"
#include "db/globals.h"
#include "db/installer.h"
#include "db/queries.h"
#include "db/sessions.h"
#include "db/sqltext.h"
#include "maintenance/backupfile.h"
#include "platform/os/screen.h"
#include "platform/os/settingsstore.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/tzrthread.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"
#include "users/accounts.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace zr::app;

namespace {

// The name that openData registers the open database under and that cleanup unregisters; it is
// built once from the library's UTF-16 constant.
const QString kDb = QString::fromUtf16(zr::sql::kDatabaseName);

// Display-mode source for ScreenCheck that records each requested change instead of applying it,
// so screenCheck can count and inspect the requests; change always reports success.
class FakeModes : public zr::os::DisplayModes {
public:
  bool enumerable = false; // as on this platform
  // Every mode passed to change, in call order; screenCheck expects none or exactly one.
  QList<zr::os::DisplayMode> changes;
  bool canEnumerate() const override { return enumerable; }
  bool change(const zr::os::DisplayMode &m) override {
    changes << m;
    return true;
  }
};

// Puts the globals that the forms and TStartup write back to known values, before each test and
// between the two start-ups of setupThenLogon. The user id "k" is a marker that logon checks to
// prove a refused attempt left it alone. The fixed working date is what enrolCompletes expects as
// the new user's creation date.
void resetGlobals() {
  zr::db::CurrentUserId = u"k"_qs;
  zr::db::CurrentUserName.clear();
  zr::db::CurrentUserIsSystem = false;
  zr::db::CurrentImeName.clear();
  zr::db::JustEnrolled = false;
  zr::db::StartupFailed = false;
  zr::db::WorkingDate = u"2024-03-05"_qs;
}

using zr::test::column;

// Keys for ASCII; Chinese arrives as an input method delivers it, one committed character at
// a time.
void type(QWidget *w, const QString &text) {
  QWidget *target = w;
  // An editable combo box is typed into through its line edit, so the text lands in the field the
  // logon form reads.
  if (auto *c = qobject_cast<QComboBox *>(w); c && c->lineEdit())
    target = c->lineEdit();
  for (const QChar ch : text) {
    // ASCII key clicks pass through the widget's validators and length limits just as real typing
    // would. Wider characters take the input-method route, one commit per character, so a
    // per-character limit such as the byte width of the user-name field sees each one separately.
    if (ch.unicode() < 128) {
      QTest::keyClick(target, ch.toLatin1());
    } else {
      QInputMethodEvent e;
      e.setCommitString(QString(ch));
      QApplication::sendEvent(target, &e);
    }
  }
}

// Types the five inputs of the setup window in their order.
void fillEnrol(TEnrolForm &f, const QStringList &v) {
  // Lists the fields in screen order rather than by the numbers in their names: organisation, user
  // number, user name, password, confirmation. The focus names in enrolChecks_data follow this
  // mapping. A missing entry in v becomes an empty string through QStringList::value, so a short
  // list leaves the later fields blank.
  QLineEdit *edits[] = {f.ZREdit1, f.ZREdit4, f.ZREdit5, f.ZREdit2, f.ZREdit3};
  for (int i = 0; i < 5; ++i)
    type(edits[i], v.value(i));
}

void showActive(QWidget &w) {
  w.show();
  // Focus assertions depend on the window being active. A failed QVERIFY returns from this helper
  // only: the failure is recorded, but the caller carries on.
  QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace

class TestStartup : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Created in init and released in cleanup; prompts() reads back the messages and captions the
  // code under test raised while it was alive.
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompter;
  QStringList m_modalTitles; // every modal window, in the order it came up
  // Set by openData, or by hand in logonConvertsOldDatabase, so that cleanup unregisters kDb only
  // when a test registered it.
  bool m_registered = false;
  // Must outlive every test because the environment variables set in initTestCase keep pointing
  // into it.
  std::unique_ptr<QTemporaryDir> m_tmp;

  zr::ui::ScriptedPrompter &prompts() { return m_prompter->get(); }

  // Installs and opens the environment's data directory, then publishes it under kDb and in
  // DataDirectory before any form is built. The returned database belongs to m_env and lives until
  // cleanup resets the environment.
  zr::sql::Database &openData() {
    auto &db = m_env->installAndOpen();
    zr::sql::Database::registerNamed(kDb, &db);
    m_registered = true;
    zr::db::DataDirectory = m_env->dataDir();
    return db;
  }

  // The numbering window confirms what it shows.
  static int confirmNumbering(QDialog &d) {
    // Any dialog other than the numbering form is rejected, so an unexpected modal ends as if
    // cancelled instead of waiting for input.
    auto *s = qobject_cast<zr::catalogue::TSetAutoIDForm *>(&d);
    if (!s)
      return QDialog::Rejected;
    // Shown before the click; result() then reports how the OK handler ended the dialog.
    s->show();
    QTest::mouseClick(s->Button_ok, Qt::LeftButton);
    return s->result();
  }

private slots:
  // The one-program-per-workstation lock lives in the temporary folder: a folder of the test's
  // own keeps a program the user left running from refusing the test's start-ups.
  void initTestCase() {
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    // Both variables are set before any start-up runs, so the lock is placed under the test's
    // folder whichever variable the temporary-path lookup reads.
    qputenv("TMPDIR", QFile::encodeName(m_tmp->path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_tmp->path()));
  }
  // Runs before every test function, and before every data row of a data-driven one, so rows never
  // share a database, prompts or recorded titles.
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_prompter = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    m_modalTitles.clear();
    resetGlobals();
  }
  void cleanup() {
    // Unregisters before m_env.reset, because the registered pointer refers to a database that the
    // environment owns.
    if (m_registered)
      zr::sql::Database::unregisterNamed(kDb);
    m_registered = false;
    m_prompter.reset();
    m_env.reset();
  }

  // ---- first-run setup ----

  // The checks run in their order; each refuses with its message, focuses its field and
  // writes nothing.
  void enrolChecks_data() {
    // Each row fills exactly the fields that come before the failing check, which pins down the
    // order in which the checks run.
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("all empty") << QStringList{} << u"必须输入单位名称"_qs << u"ZREdit1"_qs;
    // Every other field is filled here, so the organisation name must be refused after trimming
    // its blanks, not merely when it is empty.
    QTest::newRow("organisation only blanks") << QStringList{u"   "_qs, u"A1"_qs, u"王"_qs, u"p"_qs, u"p"_qs}
                                              << u"必须输入单位名称"_qs << u"ZREdit1"_qs;
    QTest::newRow("no user number") << QStringList{u"档案室"_qs} << u"必须输入用户编号"_qs << u"ZREdit4"_qs;
    QTest::newRow("no user name") << QStringList{u"档案室"_qs, u"A1"_qs} << u"必须输入用户姓名"_qs
                                  << u"ZREdit5"_qs;
    QTest::newRow("no password") << QStringList{u"档案室"_qs, u"A1"_qs, u"王"_qs} << u"必须输入用户口令"_qs
                                 << u"ZREdit2"_qs;
    QTest::newRow("no confirmation") << QStringList{u"档案室"_qs, u"A1"_qs, u"王"_qs, u"pw"_qs}
                                     << u"必须确认用户口令"_qs << u"ZREdit3"_qs;
    // A mismatched confirmation sends focus back to the password field (ZREdit2), not to the
    // confirmation field.
    QTest::newRow("confirmation differs") << QStringList{u"档案室"_qs, u"A1"_qs, u"王"_qs, u"pw"_qs, u"pW"_qs}
                                          << u"口令确认错误"_qs << u"ZREdit2"_qs;
  }
  void enrolChecks() {
    QFETCH(QStringList, inputs);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    auto &db = openData();
    TEnrolForm f;
    showActive(f);
    // Focus starts on the organisation field as soon as the window becomes active.
    QCOMPARE(QApplication::focusWidget(), f.ZREdit1);
    fillEnrol(f, inputs);
    QTest::mouseClick(f.Button_Ok, Qt::LeftButton);
    QCOMPARE(prompts().texts(), QStringList{message});
    QCOMPARE(prompts().entries().first().caption, u"提示信息"_qs);
    // QTRY_COMPARE lets the event loop run, since the refused form may move focus after the click
    // has returned.
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
    QVERIFY(f.isVisible());
    // Rejected here is only the default result: the window is still shown and was never ended.
    QCOMPARE(f.result(), int(QDialog::Rejected)); // not ended
    // A freshly installed data directory has no company or user rows, so zero shows that a refused
    // check wrote nothing.
    QCOMPARE(column(db, u"SELECT COUNT(*) FROM SYS_COMPANY_TABLE"_qs), QStringList{u"0"_qs});
    QCOMPARE(column(db, u"SELECT COUNT(*) FROM SYS_USER_TABLE"_qs), QStringList{u"0"_qs});
  }

  // Keys: Enter moves on, F3 confirms, F4 closes; the user number is upper-case and held to
  // its width in GBK bytes.
  void enrolKeys() {
    openData();
    TEnrolForm f;
    showActive(f);
    type(f.ZREdit1, u"档案室"_qs);
    QTest::keyClick(f.ZREdit1, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), f.ZREdit4);
    // Traced: "ab12345" becomes "AB1234", upper-cased, with the seventh key dropped at the field's
    // width.
    type(f.ZREdit4, u"ab12345"_qs);
    QCOMPARE(f.ZREdit4->text(), u"AB1234"_qs);
    type(f.ZREdit5, u"一二三四五六七八九十十一"_qs); // 20 bytes fit, the 11th character not
    QCOMPARE(f.ZREdit5->text(), u"一二三四五六七八九十"_qs);
    // F3 works from any field. The checks stop at the empty password, the first empty field in
    // check order, since organisation, number and name are filled.
    QTest::keyClick(f.ZREdit4, Qt::Key_F3);
    QCOMPARE(prompts().texts(), QStringList{u"必须输入用户口令"_qs});
    QVERIFY(f.isVisible());
    // F4 closes the window without accepting it.
    QTest::keyClick(f.ZREdit2, Qt::Key_F4);
    QVERIFY(!f.isVisible());
    QCOMPARE(f.result(), int(QDialog::Rejected));
  }

  // Setup renames the one organisation, replaces all rights by the first user's full set, shows
  // the numbering window with the setup window hidden, tells the user the credentials and
  // makes the templates whose seeds exist, leaving existing ones alone and naming the missing ones.
  void enrolCompletes() {
    auto &db = openData();
    // An existing organisation and an ordinary user with one right; setup must rename the former
    // and remove the right.
    db.exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000009','旧名称')"_qs);
    db.exec(
        u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,SYS_USER,STOP_RIGHT) VALUES('009','老用户','否','有效')"_qs);
    db.exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('009',1,1,'是')"_qs);
    const QString dir = m_env->dataDir();
    // Four seed files are written and the fifth removed, so every template built from 200700000009
    // must be reported as missing.
    for (const char *seed : {"200700000007", "200700000008", "200700000010", "200700000011"}) {
      QFile f(dir + u'/' + QString::fromLatin1(seed));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray("seed ") + seed);
    }
    QFile::remove(dir + u"/200700000009");
    // A user-defined template with its own file, which setup must not overwrite.
    db.exec(u"INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,PRINT_NAME,PRINT_TYPE) "
            u"VALUES('201Q','201Q','我的报表','M')"_qs);
    {
      QFile f(dir + u"/201Q");
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("mine");
    }

    TEnrolForm f;
    bool setupHidden = false;
    // Records the title of each modal, and whether setup was hidden at the moment the numbering
    // dialog came up.
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      m_modalTitles << d.windowTitle();
      setupHidden = f.isHidden();
      return confirmNumbering(d);
    });
    showActive(f);
    // The lower-case user number "a01" must be stored upper-cased, and the quotes in the name and
    // password must survive as plain characters.
    fillEnrol(f, {u"卓睿档案室"_qs, u"a01"_qs, u"O'Brien"_qs, u"pw'1"_qs, u"pw'1"_qs});
    QTest::mouseClick(f.Button_Ok, Qt::LeftButton);

    QCOMPARE(f.result(), int(QDialog::Accepted));
    QCOMPARE(m_modalTitles, QStringList{u"编号方式设置窗口"_qs});
    QVERIFY(setupHidden);
    // the templates whose seed is missing are named, not skipped in silence
    QCOMPARE(prompts().texts(),
             (QStringList{u"您的用户名称是：O'Brien\n\r用户编号是：A01\n\r您的口令是：pw'1       "_qs,
                          u"以下报表模板没有建立:\n201D 档案明细资料报表: 模板文件200700000009不存在\n"
                          u"202D 档案明细资料报表: 模板文件200700000009不存在\n"
                          u"203D 档案明细资料报表: 模板文件200700000009不存在\n"
                          u"204D 档案明细资料报表: 模板文件200700000009不存在"_qs}));
    // COMPANY_ID stays 000009; only the name of the one organisation changes.
    QCOMPARE(column(db, u"SELECT COMPANY_ID || '/' || COMPANY_NAME FROM SYS_COMPANY_TABLE"_qs),
             QStringList{u"000009/卓睿档案室"_qs});
    // The stored row has no readable password ('-'), is marked as a system user, names the user as
    // its own creator and carries the working date set in resetGlobals.
    QCOMPARE(column(db, u"SELECT USE_ID || '/' || USE_NAME || '/' || COALESCE(USE_PASSWORD, '-') || '/' || "
                        u"SYS_USER || '/' || "
                        u"STOP_RIGHT || '/' || CREATE_NAME || '/' || CREATE_DATE || '/' || "
                        u"COALESCE(PASSWORD_CHANGE, '-') "
                        u"FROM SYS_USER_TABLE WHERE USE_ID = 'A01'"_qs),
             QStringList{u"A01/O'Brien/-/是/有效/O'Brien/2024-03-05/-"_qs});
    // the password the first user chose is kept only as its hash
    QVERIFY(zr::users::checkPassword(db, u"A01"_qs, u"pw'1"_qs));
    // The checkpoint comes before the file scan so that pending writes are in the files it reads.
    db.checkpoint();
    QCOMPARE(zr::test::textsInDatabaseFiles(m_env->dataDir(), {u"pw'1"_qs}), QStringList());
    // The new user holds every right on nine program entries: 1-1 to 1-7, 2-1 and 2-2.
    QCOMPARE(
        column(db,
               u"SELECT COMPOSE_ID || '-' || PROGRAM_ID FROM SYS_RIGHT_TABLE WHERE USE_ID = 'A01' AND "
               u"ADD_RIGHT = '是' AND EDIT_RIGHT = '是' AND DELETE_RIGHT = '是' AND BROWSE_RIGHT = '是' AND "
               u"PRINT_RIGHT = '是' AND VERIFY_RIGHT = '是' AND CURRENCY_RIGHT = '是' "
               u"ORDER BY COMPOSE_ID, PROGRAM_ID"_qs),
        (QStringList{u"1-1"_qs, u"1-2"_qs, u"1-3"_qs, u"1-4"_qs, u"1-5"_qs, u"1-6"_qs, u"1-7"_qs, u"2-1"_qs,
                     u"2-2"_qs}));
    // Nine rows in all shows that user 009's old right is gone.
    QCOMPARE(column(db, u"SELECT COUNT(*) FROM SYS_RIGHT_TABLE"_qs), QStringList{u"9"_qs});
    QCOMPARE(zr::db::CurrentUserId, u"A01"_qs);
    QCOMPARE(zr::db::CurrentUserName, u"O'Brien"_qs);
    QVERIFY(zr::db::CurrentUserIsSystem);
    QVERIFY(zr::db::JustEnrolled);
    // The input-method setting is written, but as an empty string rather than left absent.
    QCOMPARE(m_env->store().read(u"ZRArchivesImes"_qs), std::optional<QString>(QString()));
    // Numbering window confirmed: its rows exist.
    QCOMPARE(column(db, u"SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '分类编号'"_qs),
             QStringList{u"0"_qs});

    // Templates: four per category, no "D" (its seed is missing), 201Q untouched.
    QStringList expected;
    // Sixteen names, built in the same order that ORDER BY PRINT_INDEX returns them ("201" <
    // "201L" < "201N" < "201Q" < "202"), so the lists can be compared directly.
    for (const QString &c : {u"201"_qs, u"202"_qs, u"203"_qs, u"204"_qs})
      for (const QString &s : {u""_qs, u"L"_qs, u"N"_qs, u"Q"_qs})
        expected << c + s;
    QCOMPARE(column(db, u"SELECT PRINT_INDEX FROM SYS_PRINT_NAME_TABLE ORDER BY PRINT_INDEX"_qs), expected);
    QCOMPARE(column(db, u"SELECT PRINT_NAME FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = '201Q'"_qs),
             QStringList{u"我的报表"_qs});
    // Traced for 203N: the print id equals the index, and the type is MD.
    QCOMPARE(column(db,
                    u"SELECT PRINT_ID || '/' || PRINT_NAME || '/' || PRINT_TYPE FROM SYS_PRINT_NAME_TABLE "
                    u"WHERE PRINT_INDEX = '203N'"_qs),
             QStringList{u"203N/档案借阅单/MD"_qs});
    // An unreadable file yields a marker text, so a missing file shows up as a readable mismatch.
    auto content = [&dir](const QString &name) {
      QFile f(dir + u'/' + name);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    // The user's 201Q keeps its file. Q templates are copied from seed ...08, base templates from
    // ...07, and L templates from ...11.
    QCOMPARE(content(u"201Q"_qs), QByteArray("mine"));
    QCOMPARE(content(u"202Q"_qs), QByteArray("seed 200700000008"));
    QCOMPARE(content(u"204"_qs), QByteArray("seed 200700000007"));
    QCOMPARE(content(u"204L"_qs), QByteArray("seed 200700000011"));
    QVERIFY(!QFile::exists(dir + u"/201D"));
    // The form's background thread has stopped once setup ends.
    QVERIFY(!f.ZRThread->Active());
  }

  // A refused right is reported with the database's message; setup stays open and the old
  // rights stay as they were.
  void enrolRightsRefused() {
    auto &db = openData();
    db.exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('009',1,1,'是')"_qs);
    // refuseWrites returns an empty string when the refusal was installed; from here on, inserts
    // into SYS_RIGHT_TABLE fail.
    QCOMPARE(zr::test::refuseWrites(db, zr::test::Write::Insert, u"SYS_RIGHT_TABLE"_qs), QString());
    TEnrolForm f;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      m_modalTitles << d.windowTitle();
      return confirmNumbering(d);
    });
    showActive(f);
    fillEnrol(f, {u"档案室"_qs, u"A1"_qs, u"王"_qs, u"pw"_qs, u"pw"_qs});
    QTest::mouseClick(f.Button_Ok, Qt::LeftButton);
    // A single message, the database error; the credentials message never appears.
    QCOMPARE(prompts().texts().size(), 1);
    QVERIFY2(prompts().texts()[0].startsWith(u"数据库操作错误"), qPrintable(prompts().texts()[0]));
    QVERIFY(f.isVisible());
    QCOMPARE(f.result(), int(QDialog::Rejected));
    // The numbering window never opened, which shows that rights are written before it would be
    // shown.
    QVERIFY(m_modalTitles.isEmpty());
    // User 009's right is still there, even though setup removes old rights before adding new
    // ones.
    QCOMPARE(column(db, u"SELECT USE_ID FROM SYS_RIGHT_TABLE"_qs), QStringList{u"009"_qs});
  }

  // ---- logon ----

  void logon_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("loggedOn"); // user id, or empty when refused
    QTest::newRow("by number") << u"001"_qs << u"abc"_qs << u"001"_qs;
    QTest::newRow("by name") << u"张三"_qs << u"abc"_qs << u"001"_qs;
    QTest::newRow("blanks trimmed") << u" 张三 "_qs << u"abc "_qs << u"001"_qs;
    QTest::newRow("name with a quote") << u"O'Neil"_qs << u"x'y"_qs << u"003"_qs;
    QTest::newRow("wrong password") << u"001"_qs << u"abd"_qs << QString();
    QTest::newRow("password is case-sensitive") << u"001"_qs << u"ABC"_qs << QString();
    QTest::newRow("stopped user") << u"002"_qs << u"pw"_qs << QString();
    QTest::newRow("quote trick as password") << u"001"_qs << u"' OR '1'='1"_qs << QString();
    QTest::newRow("quote trick as user") << u"' OR '1'='1' OR '"_qs << u"x"_qs << QString();
  }
  void logon() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, loggedOn);
    auto &db = openData();
    // 001 is an active system user, 002 is stopped, and 003 has quotes in its name and password,
    // doubled in the SQL literal.
    db.exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
            u"VALUES('001','张三','abc','是','有效')"_qs);
    db.exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
            u"VALUES('002','李四','pw','否','停用')"_qs);
    db.exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
            u"VALUES('003','O''Neil','x''y','否','有效')"_qs);
    // A successful logon copies this stored value into CurrentImeName.
    QVERIFY(m_env->store().write(u"ZRArchivesImes"_qs, u"中文输入法"_qs));
    TLogonForm f;
    showActive(f);
    QCOMPARE(QApplication::focusWidget(), f.UserIDBox);
    QStringList offered;
    for (int i = 0; i < f.UserIDBox->count(); ++i)
      offered << f.UserIDBox->itemText(i);
    offered.sort();
    // Only active users are offered, so the stopped 李四 is missing. The list is sorted first
    // because the combo box's own order is not asserted.
    QCOMPARE(offered, (QStringList{u"O'Neil"_qs, u"张三"_qs}));
    type(f.UserIDBox, user);
    // Enter in the user box moves focus to the password, and F3 there confirms.
    QTest::keyClick(f.UserIDBox, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), f.PasswordEdit);
    type(f.PasswordEdit, password);
    QTest::keyClick(f.PasswordEdit, Qt::Key_F3);
    if (loggedOn.isEmpty()) {
      QCOMPARE(prompts().texts(), QStringList{u"错误的用户编号或错误的口令"_qs});
      QVERIFY(f.isVisible());
      // After a refusal, focus goes back to the user box and the typed password stays in its
      // field.
      QTRY_COMPARE(QApplication::focusWidget(), f.UserIDBox);
      QCOMPARE(f.PasswordEdit->text(), password); // left for the next try
      // Still the marker from resetGlobals: a refused logon sets no user.
      QCOMPARE(zr::db::CurrentUserId, u"k"_qs);
    } else {
      QVERIFY(prompts().texts().isEmpty());
      QCOMPARE(f.result(), int(QDialog::Accepted));
      QCOMPARE(zr::db::CurrentUserId, loggedOn);
      // Only 001 is a system user, so the flag follows the row that logged on.
      QCOMPARE(zr::db::CurrentUserIsSystem, loggedOn == u"001");
      QCOMPARE(zr::db::CurrentImeName, u"中文输入法"_qs);
    }
  }

  // Three failures keep the window; the fourth ends the logon with its own message.
  void logonFourAttempts() {
    auto &db = openData();
    db.exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
            u"VALUES('001','张三','abc','是','有效')"_qs);
    TLogonForm f;
    showActive(f);
    type(f.UserIDBox, u"001"_qs);
    type(f.PasswordEdit, u"wrong"_qs);
    // Each of the first three failures adds one message and keeps the window open.
    for (int i = 1; i <= 3; ++i) {
      QTest::mouseClick(f.ButtonOK, Qt::LeftButton);
      QCOMPARE(prompts().texts().size(), i);
      QCOMPARE(prompts().texts().last(), u"错误的用户编号或错误的口令"_qs);
      QVERIFY(f.isVisible());
    }
    // The fourth failure shows a different message and ends the window as Rejected.
    QTest::mouseClick(f.ButtonOK, Qt::LeftButton);
    QCOMPARE(prompts().texts().last(), u"您可能是非法的用户,不能登陆系统"_qs);
    QVERIFY(!f.isVisible());
    QCOMPARE(f.result(), int(QDialog::Rejected));
  }

  // A data directory the earlier version wrote, passwords readable: the logon window hashes them
  // before anyone logs on, the users log on as before, and no password is left in the file.
  void logonConvertsOldDatabase() {
    const QString dir = m_env->dataDir();
    QVERIFY(QDir().mkpath(dir));
    zr::maintenance::TZRBackupFile engine;
    // The fixture is a backup restored from the folder named by the ZR_TEST_FIXTURES environment
    // variable.
    QVERIFY(engine.restore(qEnvironmentVariable("ZR_TEST_FIXTURES") + u"/accounts/old-data-backup", dir));
    const QStringList old = {u"AdmPw#2024"_qs, u"Clerk#947x"_qs, u"Stop#Pw9zz"_qs};
    // Before any window opens, all three passwords can be found as plain text in the restored
    // files.
    QCOMPARE(zr::test::textsInDatabaseFiles(dir, old), old);
    // This database is opened here rather than by installAndOpen, so the test registers it and
    // sets m_registered itself for cleanup.
    zr::sql::Database db;
    db.open(dir);
    zr::sql::Database::registerNamed(kDb, &db);
    m_registered = true;
    {
      TLogonForm f;
      showActive(f);
      // Merely showing the logon window has already rewritten the stored passwords.
      QCOMPARE(zr::test::textsInDatabaseFiles(dir, old), QStringList());
      type(f.UserIDBox, u"李文书"_qs);
      type(f.PasswordEdit, u"Clerk#947x"_qs);
      QTest::keyClick(f.PasswordEdit, Qt::Key_F3);
      QVERIFY(prompts().texts().isEmpty());
      QCOMPARE(f.result(), int(QDialog::Accepted));
      QCOMPARE(zr::db::CurrentUserId, u"C01"_qs);
    }
    {
      TLogonForm f;
      showActive(f);
      type(f.UserIDBox, u"A01"_qs);
      // A password that is correct for another user is refused, so each hash is checked against
      // its own user.
      type(f.PasswordEdit, u"Clerk#947x"_qs); // another user's password
      QTest::keyClick(f.PasswordEdit, Qt::Key_F3);
      QCOMPARE(prompts().texts(), QStringList{u"错误的用户编号或错误的口令"_qs});
      // Cleared first, because a refused logon leaves the old text in the field.
      f.PasswordEdit->clear();
      type(f.PasswordEdit, u"AdmPw#2024"_qs);
      QTest::keyClick(f.PasswordEdit, Qt::Key_F3);
      QCOMPARE(f.result(), int(QDialog::Accepted));
      QVERIFY(zr::db::CurrentUserIsSystem);
    }
    db.close();
    // The files hold no readable password even after the database is closed.
    QCOMPARE(zr::test::textsInDatabaseFiles(dir, old), QStringList());
  }

  // After five failures for one user within 15 minutes each try waits 1, 2, 4 ... seconds before
  // it is answered, and says so; the same for a user number nobody has, so the wait reveals
  // nothing. The right password still logs on after its wait.
  void logonWaitsAfterFailures_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("exists");
    QTest::newRow("known user") << u"001"_qs << u"wrong"_qs << true;
    QTest::newRow("by name") << u"张三"_qs << u"wrong"_qs << true;
    QTest::newRow("no such user") << u"009"_qs << u"wrong"_qs << false;
  }
  void logonWaitsAfterFailures() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, exists);
    auto &db = openData();
    db.exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
            u"VALUES('001','张三','abc123','是','有效')"_qs);
    // The injected clock and wait replace real time: each wait advances the fake clock by its
    // seconds, so nothing actually sleeps.
    QDateTime now(QDate(2026, 12, 13), QTime(9, 0));
    QList<int> waits;
    TLogonForm f;
    f.clock = [&] { return now; };
    f.wait = [&](int seconds) {
      waits << seconds;
      now = now.addSecs(seconds);
    };
    showActive(f);
    type(f.UserIDBox, user);
    type(f.PasswordEdit, password);
    // four failures in this window, one more earlier in another run
    zr::users::tryLogon(db, user, u"x"_qs, u"WS"_qs, now.addSecs(-600));
    // Four failures 2 seconds apart bring the total to five; no wait has happened yet, since
    // waiting starts only after the fifth failure.
    for (int i = 0; i < 4; ++i) {
      now = now.addSecs(2);
      QTest::mouseClick(f.ButtonOK, Qt::LeftButton);
    }
    QVERIFY(waits.isEmpty());
    QCOMPARE(prompts().texts().size(), 4);
    QVERIFY(!f.isVisible()); // the fourth ends this window
    prompts().clear();
    const QString wrongAnswer = u"错误的用户编号或错误的口令"_qs;
    // A new window, so its own four-attempt limit starts again, while the failures in the database
    // keep counting. Attempts 6, 7 and 8 wait 1, 2 and 4 seconds, doubling each time.
    TLogonForm g;
    g.clock = f.clock;
    g.wait = f.wait;
    showActive(g);
    type(g.UserIDBox, user);
    type(g.PasswordEdit, password);
    for (int i = 0; i < 3; ++i)
      QTest::mouseClick(g.ButtonOK, Qt::LeftButton);
    QCOMPARE(waits, (QList<int>{1, 2, 4}));
    QCOMPARE(prompts().texts(),
             (QStringList{u"该用户登陆失败的次数太多,系统将等待1秒后再验证口令"_qs, wrongAnswer,
                          u"该用户登陆失败的次数太多,系统将等待2秒后再验证口令"_qs, wrongAnswer,
                          u"该用户登陆失败的次数太多,系统将等待4秒后再验证口令"_qs, wrongAnswer}));
    QVERIFY(g.isVisible());
    // The ninth try, with the right password, still waits 8 seconds and then logs on.
    if (exists) {
      prompts().clear();
      g.PasswordEdit->clear();
      type(g.PasswordEdit, u"abc123"_qs);
      QTest::mouseClick(g.ButtonOK, Qt::LeftButton);
      QCOMPARE(waits.last(), 8);
      QCOMPARE(prompts().texts(), QStringList{u"该用户登陆失败的次数太多,系统将等待8秒后再验证口令"_qs});
      QCOMPARE(g.result(), int(QDialog::Accepted));
      QCOMPARE(zr::db::CurrentUserId, u"001"_qs);
    }
    // every try is recorded under the user's number (or the text typed), with the workstation
    QCOMPARE(column(db, u"SELECT COUNT(*) FROM SYS_LOGON_TABLE WHERE USE_ID = "_qs +
                            (exists ? u"'001'"_qs : u"'009'"_qs) + u" AND WORKSTATION = "_qs +
                            zr::db::quote(zr::db::workstationName())),
             QStringList{QString::number(exists ? 8 : 7)});
  }

  // ---- the start-up sequence ----

  void screenCheck_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("enumerable");
    QTest::addColumn<bool>("changed");
    QTest::newRow("1024 wide") << 1024 << true << false;
    QTest::newRow("1280 wide") << 1280 << true << false;
    QTest::newRow("800 wide") << 800 << true << true;
    QTest::newRow("800 wide, modes unknown") << 800 << false << false;
  }
  void screenCheck() {
    QFETCH(int, width);
    QFETCH(bool, enumerable);
    QFETCH(bool, changed);
    FakeModes modes;
    modes.enumerable = enumerable;
    // ScreenCheck reports whether it changed the mode. Widths of 1024 and above are left alone;
    // 800 asks once for 1024×768 at 24 bits and shows one message; when modes cannot be
    // enumerated, nothing changes and nothing is said.
    QCOMPARE(ScreenCheck(width, modes), changed);
    QCOMPARE(modes.changes.size(), changed ? 1 : 0);
    QCOMPARE(prompts().texts().size(), changed ? 1 : 0);
    if (changed) {
      QCOMPARE(modes.changes[0].width, 1024);
      QCOMPARE(modes.changes[0].height, 768);
      QCOMPARE(modes.changes[0].bitsPerPixel, 24);
      QVERIFY(prompts().texts()[0].startsWith(u"系统需要1024 × 768的屏幕分辨率才能正常显示"));
      QCOMPARE(prompts().entries()[0].caption, u"提示信息"_qs);
    }
  }

  // No alias (a user's first start of an installed program): the data directory at the default
  // place is made, or named again when one is already there, and setup follows; a default place
  // taken by something else is said, the program ends and nothing there is touched.
  void startupWithoutAlias_data() {
    QTest::addColumn<QString>("atDefault"); // nothing, a data directory, other files
    QTest::addColumn<QString>("window");
    QTest::newRow("nothing there: made") << u"nothing"_qs << u"注册窗口"_qs;
    QTest::newRow("a data directory: named again") << u"data"_qs << u"注册窗口"_qs;
    QTest::newRow("other files: refused") << u"other"_qs << QString();
  }
  void startupWithoutAlias() {
    QFETCH(QString, atDefault);
    QFETCH(QString, window);
    const QString dir = m_env->defaultDataDir();
    if (atDefault == u"data") {
      // a data directory whose settings file was lost
      QVERIFY(zr::db::install(dir, m_env->store(), m_env->root() + u"/no-seeds").ok);
      QVERIFY(m_env->store().remove(QString::fromUtf16(zr::sql::kAliasName)));
    } else if (atDefault == u"other") {
      // A folder holding an unrelated empty file, which the start-up must refuse to use.
      QVERIFY(QDir().mkpath(dir));
      QFile f(dir + u"/notes.txt");
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    FakeModes modes;
    TStartup s(modes);
    // A zero splash time keeps run from pausing on the splash screen.
    s.splashMs = 0;
    // Every modal is rejected, so run returns no main window even when setup was offered.
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      m_modalTitles << d.windowTitle();
      return int(QDialog::Rejected);
    });
    QVERIFY(!s.run());
    if (window.isEmpty()) {
      // Refused: the message names the folder, no window opens, StartupFailed is set, the stray
      // file is the only file, and no alias is written.
      QCOMPARE(prompts().texts(), QStringList{u"数据目录已经存在,不能覆盖: "_qs + dir});
      QVERIFY(m_modalTitles.isEmpty());
      QVERIFY(zr::db::StartupFailed);
      QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{u"notes.txt"_qs});
      QVERIFY(zr::sql::alias::directory(QString::fromUtf16(zr::sql::kAliasName), m_env->store()).isEmpty());
      return;
    }
    QCOMPARE(m_modalTitles, QStringList{window});
    // The database file is present at the default place, and the alias now points there.
    QVERIFY(QFileInfo::exists(dir + u'/' + QString::fromUtf16(zr::sql::kDatabaseFile)));
    QCOMPARE(zr::sql::alias::directory(QString::fromUtf16(zr::sql::kAliasName), m_env->store()), dir);
    QVERIFY(prompts().texts().isEmpty());
  }

  // Which window the start-up offers: setup unless a system user exists.
  void startupChoosesWindow_data() {
    QTest::addColumn<QString>("users"); // SYS_USER values of the stored users
    QTest::addColumn<QString>("window");
    QTest::newRow("empty table") << QString() << u"注册窗口"_qs;
    QTest::newRow("only ordinary users") << u"否,否"_qs << u"注册窗口"_qs;
    QTest::newRow("a system user") << u"否,是"_qs << u"用户登陆窗口"_qs;
  }
  void startupChoosesWindow() {
    QFETCH(QString, users);
    QFETCH(QString, window);
    auto &db = m_env->installAndOpen();
    int n = 0;
    // Users are numbered 001, 002 … in list order, so "否,是" makes 002 the only system user.
    for (const QString &u : users.split(u',', Qt::SkipEmptyParts)) {
      const QString k = QString::number(++n);
      db.exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) VALUES('00" % k %
              u"','u" % k % u"','p'," % zr::db::quote(u) % u",'有效')");
    }
    FakeModes modes;
    TStartup s(modes);
    s.splashMs = 0;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      m_modalTitles << d.windowTitle();
      d.show();
      // Leaving either window with its close button ends the program.
      auto *close =
          d.findChild<QPushButton *>(window == u"注册窗口" ? u"Button_Close"_qs : u"ButtonCancel"_qs);
      QTest::mouseClick(close, Qt::LeftButton);
      return d.result();
    });
    // Closing the window makes run return null, yet the main window it built exists, unshown.
    QVERIFY(!s.run());
    QCOMPARE(m_modalTitles, QStringList{window});
    QVERIFY(s.main);
    QVERIFY(!s.main->isVisible());
  }

  // A start-up that cannot count the system users ends with the database's message.
  void startupCountFails() {
    auto &db = m_env->installAndOpen();
    // rawExec returns an empty string when the drop succeeded; counting system users then fails.
    QCOMPARE(
        zr::test::rawExec(db, u"DROP TABLE SYS_USER_TABLE"_qs, u"DROP TABLE \"SYS_USER_TABLE\" CASCADE"_qs),
        QString());
    FakeModes modes;
    TStartup s(modes);
    s.splashMs = 0;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      m_modalTitles << d.windowTitle();
      return 0;
    });
    QVERIFY(!s.run());
    QVERIFY(m_modalTitles.isEmpty());
    // Two messages: first the general database error, then the detail that names the missing
    // table.
    QCOMPARE(prompts().texts().size(), 2);
    QCOMPARE(prompts().texts()[0], u"数据库操作错误"_qs);
    QVERIFY2(prompts().texts()[1].contains(u"SYS_USER_TABLE"), qPrintable(prompts().texts()[1]));
  }

  // The first start runs setup and ends on the main window with the organisation's caption;
  // the next start asks for the logon.
  void setupThenLogon() {
    // Installed and closed, so TStartup opens the data directory itself.
    m_env->installAndOpen().close();
    FakeModes modes;
    // One handler serves both runs: it fills setup or logon according to the form's type and
    // confirms any other modal as the numbering window.
    auto driveEnrol = [&](QDialog &d) {
      m_modalTitles << d.windowTitle();
      if (auto *e = qobject_cast<TEnrolForm *>(&d)) {
        e->show();
        fillEnrol(*e, {u"卓睿档案室"_qs, u"A1"_qs, u"王五"_qs, u"pw"_qs, u"pw"_qs});
        QTest::mouseClick(e->Button_Ok, Qt::LeftButton);
        return e->result();
      }
      if (auto *l = qobject_cast<TLogonForm *>(&d)) {
        l->show();
        type(l->UserIDBox, u"王五"_qs);
        type(l->PasswordEdit, u"pw"_qs);
        QTest::mouseClick(l->ButtonOK, Qt::LeftButton);
        return l->result();
      }
      return confirmNumbering(d);
    };
    {
      TStartup s(modes);
      s.splashMs = 0;
      zr::ui::ModalHandlerGuard guard(driveEnrol);
      TMainForm *w = s.run();
      QVERIFY(w);
      // The caption is the organisation name typed during setup, followed by the program's fixed
      // title.
      QCOMPARE(w->windowTitle(), u"卓睿档案室典藏库房管理系统"_qs);
      QCOMPARE(m_modalTitles, (QStringList{u"注册窗口"_qs, u"编号方式设置窗口"_qs}));
    }
    m_modalTitles.clear();
    // Reset between runs, so the second run's user and flags can only come from its logon.
    resetGlobals();
    {
      TStartup s(modes);
      s.splashMs = 0;
      zr::ui::ModalHandlerGuard guard(driveEnrol);
      TMainForm *w = s.run();
      QVERIFY(w);
      QCOMPARE(m_modalTitles, QStringList{u"用户登陆窗口"_qs});
      // Logging on by the name 王五 yields the number A1 chosen during setup, and the logon path
      // leaves JustEnrolled false.
      QCOMPARE(zr::db::CurrentUserId, u"A1"_qs);
      QVERIFY(!zr::db::JustEnrolled);
    }
  }
};

// QTEST_MAIN creates the QApplication that the widgets and focus checks need, then runs every
// private slot in order.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
