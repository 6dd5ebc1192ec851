// The user window driven as an administrator would: keys and clicks on the list page and the
// rights page, then the rows of the database.
#include "controls/find/findforms.h"
#include "controls/tzrdblistbox.h"
#include "controls/tzrndbgrid.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/forms/tzrpagecontrol.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/dataset/datasetmodel.h"
#include "platform/report/reportpreview.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/workbook/sheetreader.h"
#include "printing/tprevform.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"
#include "users/accounts.h"
#include "users/tlogonrecordform.h"
#include "users/tuserform.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

using zr::users::TUserForm;

class TestUserForm : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Owned by `m_env` and valid only between `init` and `cleanup`.
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  std::unique_ptr<QWidget> m_main;

  zr::ui::ScriptedPrompter &prompts() { return m_prompts->get(); }
  // Each row comes back as one string with its columns joined by '|', which is the form the
  // expected lists below are written in.
  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }

  // Waits for the window to become active so that keys reach it. If it does not, the test only
  // warns and then goes on.
  TUserForm *open() {
    auto *f = new TUserForm(m_main.get());
    f->show();
    QApplication::setActiveWindow(f);
    if (!QTest::qWaitForWindowActive(f))
      qWarning("user window not active");
    return f;
  }
  // Types into a box as the user does: ASCII as keys, Chinese as the input method delivers it.
  static void type(QLineEdit *e, const QString &text) {
    // Select-all followed by Delete empties the box first, so the typed text replaces what was
    // there.
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    for (const QChar ch : text) {
      // ASCII characters go through the widget's key handling (which is how "n9" turns into "N9").
      // Other characters cannot be sent as key codes, so they are inserted directly.
      if (ch.unicode() < 128)
        QTest::keyClick(e, ch.toLatin1());
      else
        e->insert(QString(ch));
    }
  }
  // Function keys reach the window through the control that has the focus.
  static void press(QWidget *window, Qt::Key key) {
    // If the focused control is not inside this window, the key goes to the window itself.
    QWidget *f = QApplication::focusWidget();
    QTest::keyClick(f && f->window() == window ? f : window, key);
  }
  static void clickRow(QAbstractItemView *view, int row) {
    const QModelIndex i = view->model()->index(row, 0);
    // A list view shows only its model column, so the click must land on that column's cell, not
    // on column 0.
    const QModelIndex at = view->model()->index(
        row, qobject_cast<QListView *>(view) ? static_cast<QListView *>(view)->modelColumn() : 0);
    Q_UNUSED(i);
    // Scrolls the cell into view first, so its visual rect is on screen and the click hits it.
    view->scrollTo(at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
  }
  static int rowOf(zr::controls::TZRDBListBox *list, const QString &text) {
    // Gives -1 when the text is not among the entries.
    return int(list->entries().indexOf(text));
  }
  // The grid row of a user (its number in the first visible column).
  static void selectUser(TUserForm *f, const QString &id) { QVERIFY(f->Query->locate({u"USE_ID"_qs}, {id})); }
  void toRightsPage(TUserForm *f) {
    QTabBar *bar = f->PageControl1->tabBar();
    // Tab 1 is the rights page. It is clicked on the tab bar so that the page-change handling
    // runs.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(f->PageControl1->currentIndex(), 1);
  }
  // Chooses a user, a group and a program on the rights page as a user clicks them.
  void choose(TUserForm *f, const QString &user, const QString &group, const QString &program) {
    const int g = f->ZRDBComboBoxCompose->findText(group);
    QVERIFY(g >= 0);
    // `setCurrentIndex` does not emit `activated`, so the signal is emitted by hand, as a user's
    // pick would do. The group comes first, so the program list is that group's list.
    f->ZRDBComboBoxCompose->setCurrentIndex(g);
    emit f->ZRDBComboBoxCompose->activated(g);
    clickRow(f->ZRDBListBoxUser, rowOf(f->ZRDBListBoxUser, user));
    clickRow(f->ZRDBListBoxProgram, rowOf(f->ZRDBListBoxProgram, program));
  }
  // 编辑 浏览 打印 审核 资料 as stored, "-" for none; "none" without a row.
  QString stored(const QString &user, int group, int program) {
    const QStringList r = rows(
        u"SELECT COALESCE(ADD_RIGHT,'-') || COALESCE(BROWSE_RIGHT,'-') || COALESCE(PRINT_RIGHT,'-') || "
        u"COALESCE(VERIFY_RIGHT,'-') || COALESCE(CURRENCY_RIGHT,'-') FROM SYS_RIGHT_TABLE WHERE USE_ID = '" %
        user % u"' AND COMPOSE_ID = " % QString::number(group) % u" AND PROGRAM_ID = " %
        QString::number(program));
    return r.isEmpty() ? QStringLiteral("none") : r.first();
  }
  static QString boxes(TUserForm *f) {
    QString out;
    // Gives one character per box: 'x' when disabled, '1' when checked and '0' otherwise. For
    // example, "00xxx" means only the first two boxes are offered.
    for (QCheckBox *b : {f->CB1, f->CB2, f->CB3, f->CB4, f->CB5})
      out += !b->isEnabled() ? u'x' : b->isChecked() ? u'1' : u'0';
    return out;
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    zr::db::CurrentUserId = u"S"_qs;
    zr::db::CurrentUserName = u"管理员"_qs;
    // The acting user is the system user S, which is also the first row in the list.
    zr::db::CurrentUserIsSystem = true;
    // Four users: S is the only system user, and U03 (ABC) is 停用, yet it still counts when
    // duplicate names and numbers are checked.
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) VALUES "
               u"('S','管理员','pw','是','有效'),('U01','张三','947','否','有效'),"
               u"('U02','王五','947','否','有效'),('U03','ABC','947','否','停用')"_qs);
    zr::users::prepareAccounts(*m_db);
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

  void opensOnTheUserList() {
    TUserForm *f = open();
    QCOMPARE(f->windowTitle(), u"用户管理"_qs);
    QCOMPARE(f->PageControl1->tabText(0), u"用户列表"_qs);
    QCOMPARE(f->PageControl1->tabText(1), u"用户权限"_qs);
    QCOMPARE(f->PageControl1->currentIndex(), 0);
    // One grid row for each of the four inserted users.
    QCOMPARE(f->DBGrid1->model()->rowCount(), 4);
    for (QToolButton *b : {f->button_add, f->button_edit, f->button_delete, f->button_find, f->button_print})
      QVERIFY2(b->isEnabled(), qPrintable(b->text()));
    QVERIFY(!f->button_save->isEnabled() && !f->button_cancel->isEnabled());
    QVERIFY(!f->CB4->isVisible());
    // the system user's row stands out
    const zr::controls::CellAttr a = f->DBGrid1->cellAttributes(f->DBGrid1->model()->index(0, 0), {});
    // Row 0 is S. Its background is the colour that `fromTColor` gives for this value, while an
    // ordinary user's row has no background set.
    QCOMPARE(a.background, zr::fw::fromTColor(14090184));
    QVERIFY(!f->DBGrid1->cellAttributes(f->DBGrid1->model()->index(1, 0), {}).background.isValid());
  }

  // A new user gets a random password, shown once the row is stored and kept only as its hash
  // marked to be changed; 有效, no system rights.
  void addUser() {
    // Sets the working date to today, so the `CREATE_DATE` that is stored can be compared with
    // `today()`.
    zr::db::WorkingDate = zr::db::today();
    TUserForm *f = open();
    QTest::mouseClick(f->button_add, Qt::LeftButton);
    QVERIFY(f->Query->isEditing());
    QVERIFY(prompts().texts().isEmpty());
    QVERIFY(!f->ZRDBEdit1->isReadOnly());
    QCOMPARE(f->ZRDBComboBox1->currentText(), u"有效"_qs);
    type(f->ZRDBEdit1, u"n9"_qs);
    QCOMPARE(f->ZRDBEdit1->text(), u"N9"_qs); // numbers are typed in upper case
    // The blanks around the name are trimmed, and the row stores 赵六.
    type(f->ZRDBEdit2, u" 赵六 "_qs);
    type(f->ZRDBEdit3, u"新来的"_qs);
    // F8 saves, and exactly one message, the new password, is shown.
    press(f, Qt::Key_F8);
    QVERIFY2(!f->Query->isEditing(), qPrintable(prompts().texts().join(u'|')));
    QCOMPARE(prompts().texts().size(), 1);
    const QString shown = prompts().texts().first();
    QVERIFY2(shown.startsWith(u"新用户的口令是: ") && shown.endsWith(u' '), qPrintable(shown));
    // The prefix "新用户的口令是: " is 9 characters long, and `chopped(1)` drops the trailing blank,
    // leaving only the password.
    const QString password = shown.mid(9).chopped(1);
    QCOMPARE(password.size(), zr::users::kRandomPasswordLength);
    // `USE_PASSWORD` reads as '-' (NULL), so the password is not kept in that column.
    // `PASSWORD_CHANGE` 是 marks it to be changed.
    QCOMPARE(rows(u"SELECT USE_ID,USE_NAME,COALESCE(USE_PASSWORD,'-'),SYS_USER,STOP_RIGHT,NOTE,CREATE_NAME,"
                  u"CREATE_DATE,PASSWORD_CHANGE FROM SYS_USER_TABLE WHERE USE_ID = 'N9'"_qs),
             QStringList{u"N9|赵六|-|否|有效|新来的|管理员|"_qs + zr::db::today() + u"|是"});
    QVERIFY(zr::users::checkPassword(*m_db, u"N9"_qs, password));
    QCOMPARE(f->DBGrid1->model()->rowCount(), 5);
    // the next user gets a password of its own
    prompts().clear();
    QTest::mouseClick(f->button_add, Qt::LeftButton);
    type(f->ZRDBEdit1, u"n8"_qs);
    type(f->ZRDBEdit2, u"钱七"_qs);
    press(f, Qt::Key_F8);
    QCOMPARE(prompts().texts().size(), 1);
    // Same 9-character prefix. The second password must differ and must work only for N8.
    const QString second = prompts().texts().first().mid(9).chopped(1);
    QVERIFY(second != password);
    QVERIFY(zr::users::checkPassword(*m_db, u"N8"_qs, second));
    QVERIFY(!zr::users::checkPassword(*m_db, u"N8"_qs, password));
  }

  // "重设口令": confirmed, the chosen user gets a new random password to change at the next logon;
  // refused, nothing changes.
  void resetPassword_data() {
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << true;
    QTest::newRow("refused") << false;
  }
  void resetPassword() {
    QFETCH(bool, confirmed);
    TUserForm *f = open();
    selectUser(f, u"U02"_qs);
    // The queued answer is used by the confirmation question that the button raises.
    prompts().queueAnswer(confirmed ? zr::ui::Answer::Yes : zr::ui::Answer::No);
    QTest::mouseClick(f->ButtonResetPassword, Qt::LeftButton);
    QCOMPARE(prompts().texts().first(), u"是否重新设置用户王五的口令 ?"_qs);
    if (!confirmed) {
      QCOMPARE(prompts().texts().size(), 1);
      QVERIFY(zr::users::checkPassword(*m_db, u"U02"_qs, u"947"_qs));
      QCOMPARE(rows(u"SELECT COALESCE(PASSWORD_CHANGE,'-') FROM SYS_USER_TABLE WHERE USE_ID = 'U02'"_qs),
               QStringList{u"-"_qs});
      return;
    }
    QCOMPARE(prompts().texts().size(), 2);
    const QString shown = prompts().texts()[1];
    QVERIFY2(shown.startsWith(u"用户的新口令是: "), qPrintable(shown));
    // "用户的新口令是: " is also 9 characters, and the password is taken at its fixed length, so anything
    // after it is ignored.
    const QString password = shown.mid(9, zr::users::kRandomPasswordLength);
    QVERIFY(zr::users::checkPassword(*m_db, u"U02"_qs, password));
    QVERIFY(!zr::users::checkPassword(*m_db, u"U02"_qs, u"947"_qs));
    QCOMPARE(rows(u"SELECT PASSWORD_CHANGE FROM SYS_USER_TABLE WHERE USE_ID = 'U02'"_qs),
             QStringList{u"是"_qs});
    QVERIFY(zr::users::checkPassword(*m_db, u"U01"_qs, u"947"_qs)); // the others keep theirs
  }

  // "登录记录" lists the logons tried, newest first; the shortest password is set in the list page.
  void logonRecordsAndLengthRule() {
    const QDateTime t(QDate(2026, 12, 1), QTime(9, 0));
    // The second try gives the name 王五 with a wrong password. It is listed under the number U02
    // with 失败, one minute after the first.
    zr::users::tryLogon(*m_db, u"U01"_qs, u"947"_qs, u"档案室1"_qs, t);
    zr::users::tryLogon(*m_db, u"王五"_qs, u"bad"_qs, u"档案室2"_qs, t.addSecs(60));
    TUserForm *f = open();
    QStringList listed;
    {
      // Each modal dialog is passed to this handler. Any dialog other than the logon record form
      // is rejected, and the record form is read row by row and then closed. The guard's scope
      // ends after the click, so later dialogs are handled normally again.
      zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
        auto *r = qobject_cast<zr::users::TLogonRecordForm *>(&d);
        if (!r)
          return int(QDialog::Rejected);
        r->show();
        QAbstractItemModel *m = r->DBGrid1->model();
        for (int row = 0; row < m->rowCount(); ++row) {
          QStringList cells;
          for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(row, c).data().toString();
          listed << cells.join(u'|');
        }
        QTest::mouseClick(r->Button_Close, Qt::LeftButton);
        return r->result();
      });
      QTest::mouseClick(f->ButtonLogons, Qt::LeftButton);
    }
    QCOMPARE(listed, (QStringList{u"U02|2026-12-01 09:01:00|档案室2|失败"_qs,
                                  u"U01|2026-12-01 09:00:00|档案室1|成功"_qs}));
    // The minimum length starts at 6.
    QCOMPARE(f->MinLengthBox->value(), 6);
    f->MinLengthBox->setFocus();
    f->MinLengthBox->selectAll();
    // Typing 8 over the selection stores the value at once, with no save step.
    QTest::keyClicks(f->MinLengthBox, u"8"_qs);
    QCOMPARE(zr::users::minimumPasswordLength(*m_db), 8);
    QTest::keyClick(f->MinLengthBox, Qt::Key_Home);
    // Zero is accepted and stored too, and no message is raised.
    f->MinLengthBox->setValue(0);
    QCOMPARE(zr::users::minimumPasswordLength(*m_db), 0);
    QVERIFY(prompts().texts().isEmpty());
  }

  void refusedSave_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("number taken") << u"U01"_qs << u"赵六"_qs << u"用户编号重复"_qs;
    // Blanks before or after the name are trimmed before the duplicate check, so "王五 " and "  王五"
    // both clash with U02's name.
    QTest::newRow("name taken, trailing blank") << u"N9"_qs << u"王五 "_qs << u"用户名称重复"_qs;
    QTest::newRow("name taken, leading blank") << u"N9"_qs << u"  王五"_qs << u"用户名称重复"_qs;
    // The checks cross-match: a name may not equal any user's number, and a number may not equal
    // any user's name, even that of the stopped ABC.
    QTest::newRow("name is another's number") << u"N9"_qs << u"U02"_qs << u"用户名称与其他用户的编号相同"_qs;
    QTest::newRow("number is another's name")
        << u"ABC"_qs << u"赵六"_qs << u"用户编号与其他用户的名称相同"_qs;
    QTest::newRow("no name") << u"N9"_qs << u"  "_qs << u"用户姓名必须有一个值"_qs;
  }
  void refusedSave() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, message);
    TUserForm *f = open();
    QTest::mouseClick(f->button_add, Qt::LeftButton);
    type(f->ZRDBEdit1, id);
    type(f->ZRDBEdit2, name);
    QTest::mouseClick(f->button_save, Qt::LeftButton);
    // refused: no notice of a password, the record stays in editing, nothing stored
    QCOMPARE(prompts().texts(), QStringList{message});
    QVERIFY(f->Query->isEditing());
    // The count is still the four users from `init`.
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_USER_TABLE"_qs), QStringList{u"4"_qs});
    // Cancel leaves editing, so the next test row starts clean.
    QTest::mouseClick(f->button_cancel, Qt::LeftButton);
    QVERIFY(!f->Query->isEditing());
  }

  // Editing keeps the number and stamps the editor; no password notice.
  void editUser() {
    TUserForm *f = open();
    selectUser(f, u"U01"_qs);
    // F6 edits. The number box becomes read-only, so the number cannot change.
    press(f, Qt::Key_F6);
    QVERIFY(f->Query->isEditing());
    QVERIFY(f->ZRDBEdit1->isReadOnly());
    // The trailing blank is trimmed, and the row stores 张三丰.
    type(f->ZRDBEdit2, u"张三丰 "_qs);
    press(f, Qt::Key_F8);
    QVERIFY(prompts().texts().isEmpty());
    QCOMPARE(rows(u"SELECT USE_NAME,EDIT_NAME FROM SYS_USER_TABLE WHERE USE_ID = 'U01'"_qs),
             QStringList{u"张三丰|管理员"_qs});
    QVERIFY(zr::users::checkPassword(*m_db, u"U01"_qs, u"947"_qs)); // the password is not touched
    // the next add types a number again
    QTest::mouseClick(f->button_add, Qt::LeftButton);
    // Add makes the number box editable again after the edit made it read-only.
    QVERIFY(!f->ZRDBEdit1->isReadOnly());
  }

  void systemUserIsNeverStopped() {
    TUserForm *f = open();
    selectUser(f, u"S"_qs);
    QTest::mouseClick(f->button_edit, Qt::LeftButton);
    f->ZRDBComboBox1->setFocus();
    // The box is not editable, so `setCurrentText` selects the matching item, here 停用.
    f->ZRDBComboBox1->setCurrentText(u"停用"_qs);
    QTest::mouseClick(f->button_save, Qt::LeftButton);
    QCOMPARE(prompts().texts(), QStringList{u"该用户是系统管理员,不能被停用"_qs});
    // The message is shown, yet the save finishes with 有效 kept: the record leaves editing and the
    // row still says 有效.
    QVERIFY(!f->Query->isEditing());
    QCOMPARE(rows(u"SELECT STOP_RIGHT FROM SYS_USER_TABLE WHERE USE_ID = 'S'"_qs), QStringList{u"有效"_qs});
  }

  // The state box offers its two values and nothing else: typed text never reaches the row, and
  // a system user stays "有效" whatever is chosen.
  void stateIsChosenFromItsList_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("said");
    const QStringList none;
    const QStringList stopped{u"该用户是系统管理员,不能被停用"_qs};
    // 无效 is not an item, so typing it leaves the choice at 有效. A single 停 is enough to jump to 停用,
    // which a system user is refused with the message.
    QTest::newRow("system user types 无效") << u"S"_qs << u"无效"_qs << u"有效"_qs << none;
    QTest::newRow("system user picks 停用") << u"S"_qs << u"停"_qs << u"有效"_qs << stopped;
    QTest::newRow("ordinary user types 无效") << u"U01"_qs << u"无效"_qs << u"有效"_qs << none;
    QTest::newRow("ordinary user picks 停用") << u"U01"_qs << u"停"_qs << u"停用"_qs << none;
  }
  void stateIsChosenFromItsList() {
    QFETCH(QString, user);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QStringList, said);
    TUserForm *f = open();
    QVERIFY(!f->ZRDBComboBox1->isEditable());
    selectUser(f, user);
    QTest::mouseClick(f->button_edit, Qt::LeftButton);
    f->ZRDBComboBox1->setFocus();
    for (const QChar ch : typed) // typed characters as an input method delivers them
      QTest::sendKeyEvent(QTest::Click, f->ZRDBComboBox1, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QVERIFY(QStringList({u"有效"_qs, u"停用"_qs}).contains(f->ZRDBComboBox1->currentText()));
    press(f, Qt::Key_F8);
    QCOMPARE(prompts().texts(), said);
    QVERIFY(!f->Query->isEditing());
    QCOMPARE(rows(u"SELECT STOP_RIGHT FROM SYS_USER_TABLE WHERE USE_ID = '"_qs % user % u"'"),
             QStringList{stored});
  }

  // A system user whose state was stored as something else is set back to "有效" on his next save.
  void storedStrangeStateIsMended() {
    m_db->exec(u"UPDATE SYS_USER_TABLE SET STOP_RIGHT = '无效' WHERE USE_ID = 'S'"_qs);
    TUserForm *f = open();
    selectUser(f, u"S"_qs);
    QTest::mouseClick(f->button_edit, Qt::LeftButton);
    // The stored 无效 matches no item, so the box shows no current choice.
    QCOMPARE(f->ZRDBComboBox1->currentIndex(), -1);
    type(f->ZRDBEdit3, u"恢复"_qs);
    press(f, Qt::Key_F8);
    QCOMPARE(prompts().texts(), QStringList{u"该用户是系统管理员,不能被停用"_qs});
    QCOMPARE(rows(u"SELECT STOP_RIGHT FROM SYS_USER_TABLE WHERE USE_ID = 'S'"_qs), QStringList{u"有效"_qs});
  }

  void deleteUser_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
  }
  void deleteUser() {
    QFETCH(bool, confirm);
    // U01 and U02 both get a rights row, but only U01 gets a region row, so the test can tell what
    // a delete removes.
    m_db->exec(u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES "
               u"('U01',1,1,'是'),('U02',1,1,'是')"_qs);
    m_db->exec(u"INSERT INTO SYS_USER_REGION_RIGHT_TABLE(USE_ID,ARCHIVE_TYPE_ID) VALUES ('U01','201')"_qs);
    TUserForm *f = open();
    selectUser(f, u"U01"_qs);
    prompts().queueAnswer(confirm ? zr::ui::Answer::Yes : zr::ui::Answer::No);
    // F7 deletes after the confirmation question.
    press(f, Qt::Key_F7);
    QCOMPARE(prompts().texts(), QStringList{u"请确认是否删除 ?"_qs});
    const QStringList users = rows(u"SELECT USE_ID FROM SYS_USER_TABLE ORDER BY USE_ID"_qs);
    if (confirm) {
      QCOMPARE(users, (QStringList{u"S"_qs, u"U02"_qs, u"U03"_qs}));
      // Confirming removes U01's rights and region rows together with the user row.
      QCOMPARE(rows(u"SELECT USE_ID FROM SYS_RIGHT_TABLE"_qs), QStringList{u"U02"_qs});
      QVERIFY(rows(u"SELECT USE_ID FROM SYS_USER_REGION_RIGHT_TABLE"_qs).isEmpty());
      QCOMPARE(f->DBGrid1->model()->rowCount(), 3);
      // U02 moves up into grid row 1, and the rights page's user list is rebuilt without 张三.
      QCOMPARE(f->DBGrid1->model()->index(1, 0).data().toString(), u"U02"_qs);
      QCOMPARE(f->ZRDBListBoxUser->entries(), (QStringList{u"管理员"_qs, u"王五"_qs, u"ABC"_qs}));
    } else {
      QCOMPARE(users.size(), 4);
      QCOMPARE(rows(u"SELECT USE_ID FROM SYS_RIGHT_TABLE ORDER BY USE_ID"_qs),
               (QStringList{u"U01"_qs, u"U02"_qs}));
      QCOMPARE(rows(u"SELECT USE_ID FROM SYS_USER_REGION_RIGHT_TABLE"_qs), QStringList{u"U01"_qs});
      QCOMPARE(f->DBGrid1->model()->rowCount(), 4);
    }
  }

  void deleteSystemUserRefused() {
    TUserForm *f = open();
    selectUser(f, u"S"_qs);
    QTest::mouseClick(f->button_delete, Qt::LeftButton);
    QCOMPARE(prompts().texts(), QStringList{u"该用户是系统管理员，不能被删除"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_USER_TABLE"_qs), QStringList{u"4"_qs});
  }

  // A user row the database keeps: its rights stay, the list still shows it.
  void failedDeleteChangesNothing() {
    m_db->exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES ('U01',1,1,'是')"_qs);
    // Makes the database refuse deletes from `SYS_USER_TABLE` while other writes still go through.
    QCOMPARE(zr::test::refuseWrites(*m_db, zr::test::Write::Delete, u"SYS_USER_TABLE"_qs), QString());
    TUserForm *f = open();
    selectUser(f, u"U01"_qs);
    prompts().queueAnswer(zr::ui::Answer::Yes);
    QTest::mouseClick(f->button_delete, Qt::LeftButton);
    // the question, then the database's refusal
    QVERIFY2(prompts().texts().size() >= 2, qPrintable(prompts().texts().join(u'|')));
    QCOMPARE(prompts().texts()[1], u"数据库操作错误"_qs);
    // U01's rights survive, so removing the rights does not stick when the user row cannot be
    // deleted.
    QCOMPARE(rows(u"SELECT USE_ID FROM SYS_RIGHT_TABLE"_qs), QStringList{u"U01"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_USER_TABLE"_qs), QStringList{u"4"_qs});
    QCOMPARE(f->DBGrid1->model()->rowCount(), 4);
  }

  void findUsers() {
    TUserForm *f = open();
    // The only dialog that F10 opens here is the simple find form. The handler fills in field,
    // relation and value, then presses OK.
    zr::ui::ModalHandlerGuard guard([](QDialog &d) {
      auto &find = static_cast<zr::ctl::TZRFindSimpleForm &>(d);
      find.ComboBoxField->setCurrentIndex(find.ComboBoxField->findText(u"用户姓名"_qs));
      find.ComboBoxRelation->setCurrentIndex(find.ComboBoxRelation->findText(u"等于"_qs));
      find.EditValue->setText(u"王五"_qs);
      QTest::mouseClick(find.ButtonOk, Qt::LeftButton);
      return d.result();
    });
    press(f, Qt::Key_F10);
    QVERIFY2(prompts().texts().isEmpty(), qPrintable(prompts().texts().join(u'|')));
    // The grid is narrowed to the single match, and the cursor is on it.
    QCOMPARE(f->DBGrid1->model()->rowCount(), 1);
    QCOMPARE(f->Query->fieldByName(u"USE_ID"_qs)->asString(), u"U02"_qs);
  }

  void pagesSwitchTheButtons() {
    TUserForm *f = open();
    toRightsPage(f);
    // Every toolbar button is disabled on the rights page. Going back to the list page restores
    // add and print, but not save.
    for (QToolButton *b : {f->button_add, f->button_edit, f->button_delete, f->button_save, f->button_cancel,
                           f->button_find, f->button_print})
      QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
    QVERIFY(!f->Panel6->isEnabled()); // nothing chosen yet
    QTabBar *bar = f->PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QVERIFY(f->button_add->isEnabled() && f->button_print->isEnabled() && !f->button_save->isEnabled());
  }

  // Each click is stored at once, for the user and program chosen; the boxes follow the
  // program's offered rights.
  void rightsClicks() {
    TUserForm *f = open();
    toRightsPage(f);
    QCOMPARE(f->ZRDBListBoxUser->entries(), (QStringList{u"管理员"_qs, u"张三"_qs, u"王五"_qs, u"ABC"_qs}));
    // 档案管理 is group 1, and its 档案资料录入编辑管理 is program 2, as the stored rows below show.
    choose(f, u"张三"_qs, u"档案管理"_qs, u"档案资料录入编辑管理"_qs);
    QVERIFY(f->Panel6->isEnabled());
    QCOMPARE(boxes(f), u"00000"_qs);
    QTest::mouseClick(f->CB3, Qt::LeftButton); // 打印 brings 浏览
    QCOMPARE(boxes(f), u"01100"_qs);
    // The click is written at once: 浏览 and 打印 are 是, and the columns never touched stay NULL
    // ('-').
    QCOMPARE(stored(u"U01"_qs, 1, 2), u"-是是--"_qs);
    QTest::mouseClick(f->CB2, Qt::LeftButton); // 浏览 stays while 打印 is held
    QCOMPARE(boxes(f), u"01100"_qs);
    QTest::mouseClick(f->CB5, Qt::LeftButton);
    QCOMPARE(stored(u"U01"_qs, 1, 2), u"-是是-是"_qs);
    // Before the inversion the boxes are 01101, and a plain inversion would give 10010. Checking
    // 编辑 brings 浏览 back, which gives 11010, and all five columns are then written explicitly.
    QTest::mouseClick(f->SpeedButton4, Qt::LeftButton); // 反选
    QCOMPARE(stored(u"U01"_qs, 1, 2), u"是是否是否"_qs);
    QCOMPARE(boxes(f), u"11010"_qs);

    // a program without a print right: 打印 is disabled and 全选 stores 否 for it
    clickRow(f->ZRDBListBoxProgram, rowOf(f->ZRDBListBoxProgram, u"单位名称录入编辑"_qs));
    // Program 7 offers only 编辑 and 浏览, so the last three boxes are disabled.
    QCOMPARE(boxes(f), u"00xxx"_qs);
    QTest::mouseClick(f->SpeedButton3, Qt::LeftButton); // 全选
    QCOMPARE(boxes(f), u"11xxx"_qs);
    // 全选 writes 是 to the two offered rights and 否 to the three disabled ones.
    QCOMPARE(stored(u"U01"_qs, 1, 7), u"是是否否否"_qs);

    // the other group lists its own programs
    choose(f, u"王五"_qs, u"系统管理"_qs, u"数据备份管理"_qs);
    // Choosing group 2 replaces the program list with that group's two programs, and 数据备份管理 offers
    // only 浏览.
    QCOMPARE(f->ZRDBListBoxProgram->entries(), (QStringList{u"数据备份管理"_qs, u"过时数据删除"_qs}));
    QCOMPARE(boxes(f), u"x0xxx"_qs);
    QTest::mouseClick(f->CB2, Qt::LeftButton);
    QCOMPARE(stored(u"U02"_qs, 2, 1), u"-是---"_qs);
    QCOMPARE(rows(u"SELECT DISTINCT USE_ID FROM SYS_RIGHT_TABLE ORDER BY USE_ID"_qs),
             (QStringList{u"U01"_qs, u"U02"_qs}));
    // the list never wrote into the users it lists
    QCOMPARE(rows(u"SELECT USE_NAME FROM SYS_USER_TABLE ORDER BY USE_ID"_qs),
             (QStringList{u"管理员"_qs, u"张三"_qs, u"王五"_qs, u"ABC"_qs}));
  }

  // The rights shown are those written, wherever the users' cursor went meanwhile.
  void clickWritesForTheShownUser() {
    m_db->exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES ('U02',1,2,'是')"_qs);
    TUserForm *f = open();
    toRightsPage(f);
    choose(f, u"张三"_qs, u"档案管理"_qs, u"档案资料录入编辑管理"_qs);
    QCOMPARE(boxes(f), u"00000"_qs);
    // The users' cursor moves without the list being clicked, yet the next click still writes for
    // 张三, the user shown.
    selectUser(f, u"U02"_qs); // the cursor moves on by other means
    QTest::mouseClick(f->CB1, Qt::LeftButton);
    // 编辑 brings 浏览 for U01, and U02's row stays as it was inserted.
    QCOMPARE(stored(u"U01"_qs, 1, 2), u"是是---"_qs);
    QCOMPARE(stored(u"U02"_qs, 1, 2), u"-是---"_qs);
    // coming back to the page shows the rights of the user the list points at
    QTabBar *bar = f->PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    toRightsPage(f);
    // After the page is left and opened again, the boxes show U02's rights (browse only), because
    // the list now points at U02.
    QCOMPARE(boxes(f), u"01000"_qs);
  }

  // Closing removes what users that have gone left behind.
  void closeRemovesRowsOfDeletedUsers() {
    // GONE has no user row, so its rows in all three tables are leftovers. The U01 rows must
    // survive.
    m_db->exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID) VALUES ('GONE',1,1),('U01',1,1)"_qs);
    m_db->exec(u"INSERT INTO SYS_USER_REGION_RIGHT_TABLE(USE_ID,ARCHIVE_TYPE_ID) VALUES ('GONE','201')"_qs);
    m_db->exec(u"INSERT INTO SYS_ARCHIVE_DBGRID_TABLE(USE_ID,FORM_NAME,DBGRID_NAME,FIELD_NAME) VALUES "
               u"('GONE','F','G','C'),('U01','F','G','C')"_qs);
    TUserForm *f = open();
    // F12 closes the window, and the wait covers a close that does not happen at once.
    press(f, Qt::Key_F12);
    QTRY_VERIFY(!f->isVisible());
    QCOMPARE(rows(u"SELECT USE_ID FROM SYS_RIGHT_TABLE"_qs), QStringList{u"U01"_qs});
    QVERIFY(rows(u"SELECT USE_ID FROM SYS_USER_REGION_RIGHT_TABLE"_qs).isEmpty());
    QCOMPARE(rows(u"SELECT USE_ID FROM SYS_ARCHIVE_DBGRID_TABLE"_qs), QStringList{u"U01"_qs});
  }

  void closeRefusedWhileEditing() {
    m_db->exec(u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID) VALUES ('GONE',1,1)"_qs);
    TUserForm *f = open();
    QTest::mouseClick(f->button_add, Qt::LeftButton);
    // A close during an add is refused with one message, and the leftover clean-up does not run.
    f->close();
    QVERIFY(f->isVisible());
    QCOMPARE(prompts().texts(), QStringList{u"必须先保存或取消新增的数据或修改后的数据"_qs});
    QCOMPARE(rows(u"SELECT USE_ID FROM SYS_RIGHT_TABLE"_qs), QStringList{u"GONE"_qs});
  }

  void exportUserList() {
    TUserForm *f = open();
    selectUser(f, u"U02"_qs);
    // The path has no extension, and the export writes it with .xlsx appended.
    const QString path = m_env->root() + u"/用户";
    prompts().queueFile(path);
    // The answer goes to the question of opening the file now.
    prompts().queueAnswer(zr::ui::Answer::No); // not opened now
    QVERIFY(f->ExportUserList());
    QCOMPARE(prompts().fileRequests().size(), 1);
    QCOMPARE(prompts().fileRequests().first().kind, zr::ui::FileDialogKind::Save);
    auto reader = zr::workbook::SheetReader::open(path + u".xlsx");
    QCOMPARE(reader->headings(),
             (QStringList{u"用户编号"_qs, u"用户姓名"_qs, u"用户状态"_qs, u"备注"_qs, u"建档日期"_qs}));
    QStringList read, fields;
    while (reader->next(fields))
      read << fields.mid(0, 3).join(u'|');
    QCOMPARE(read, (QStringList{u"S|管理员|有效"_qs, u"U01|张三|有效"_qs, u"U02|王五|有效"_qs,
                                u"U03|ABC|停用"_qs}));
    // the export reads the rows without moving the cursor
    QCOMPARE(f->Query->fieldByName(u"USE_ID"_qs)->asString(), u"U02"_qs);
    // a cancelled dialog writes nothing
    QVERIFY(!f->ExportUserList());
  }

  // F11 previews the users the window shows, with their export.
  void printPreviewsTheList() {
    TUserForm *f = open();
    // F11 opens the preview with no message.
    press(f, Qt::Key_F11);
    QCOMPARE(prompts().texts(), QStringList());
    auto *preview = f->findChild<zr::printing::TPrevForm *>();
    QVERIFY(preview);
    QCOMPARE(preview->reportName(), u"用户列表"_qs);
    QVERIFY(preview->Button_Excel->isVisible());
    QStringList texts;
    for (const auto &t : preview->OwnQRPre->document().page(0).texts)
      texts << t.text;
    QVERIFY(!f->Query->isEmpty());
    // The first row of the query must appear among the page-one texts, whichever user is first.
    f->Query->first();
    QVERIFY2(texts.contains(f->Query->fieldByName(u"USE_ID"_qs)->asString()), qPrintable(texts.join(u'|')));
    preview->close();
  }
};

QTEST_MAIN(TestUserForm)
#include "tst_userform.moc"
