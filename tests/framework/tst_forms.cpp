/*
 * Exercises the framework's data windows through real key presses, clicks and a scripted prompter
 * against a freshly installed database. init installs and opens the database, registers it under
 * the framework's database name, swaps in a scripted prompter whose recorded texts the tests
 * compare, sets the current user to U01 and shows a main window that owns every window created.
 * cleanup undoes these in reverse, flushing deferred deletes after the main window goes so windows
 * closed by deleteLater are destroyed while the prompter and database still exist. OrgForm is the
 * usual subject: a TZRDForm over SYS_COMPANY_TABLE whose editors, combo edit, memo and grid the
 * tests reach as members or by object name. Most tests grant rights before showing it, because the
 * window's add, edit and delete buttons follow the rights row for U01.
 */
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/forms/tzrapppopform.h"
#include "framework/forms/tzrbasepopeditshowform.h"
#include "framework/forms/tzrdform.h"
#include "framework/forms/tzrpagecontrol.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"

#include <QtGui/QInputMethodEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace zr::fw;
using zr::controls::TZRDBComboEdit;
using zr::controls::TZRDBEdit;

namespace {

// The window's select; ordering by COMPANY_ID makes first and next walk the companies in key
// order, which the record-move test relies on when it expects 000002 after 000001.
const QString kSql = u"SELECT * FROM SYS_COMPANY_TABLE ORDER BY COMPANY_ID"_qs;
// The first member is left empty; the update and delete statements find their row through the
// :OLD_COMPANY_ID parameter rather than the edited COMPANY_ID.
const zr::data::UpdateObject kUpdate{
    {},
    u"UPDATE SYS_COMPANY_TABLE SET COMPANY_ID = :COMPANY_ID, COMPANY_NAME = :COMPANY_NAME, COMPANY_ADDRESS = "
    u":COMPANY_ADDRESS, COMPANY_PHONE = :COMPANY_PHONE WHERE COMPANY_ID = :OLD_COMPANY_ID"_qs,
    u"DELETE FROM SYS_COMPANY_TABLE WHERE COMPANY_ID = :OLD_COMPANY_ID"_qs};

// Gives a query its table, select and update statements, and two character columns; the name
// column is copied from the id column, so it keeps Required and DataKind and only its field name
// and caption change. Used both by OrgForm and by the picker test.
void declare(TZRQuery *q) {
  q->setTableName(u"SYS_COMPANY_TABLE"_qs);
  q->setSql(kSql);
  q->setUpdateObject(kUpdate);
  TFieldsData id;
  id.FieldName = u"COMPANY_ID"_qs;
  id.Caption = u"单位编号"_qs;
  id.DataKind = u"C"_qs;
  id.Required = true;
  TFieldsData name = id;
  name.FieldName = u"COMPANY_NAME"_qs;
  name.Caption = u"单位名称"_qs;
  q->SetColumnList({id, name});
}

// The organisation window as a derived window declares it: its table, its program, its editors.
class OrgForm : public TZRDForm {
public:
  // Kept as members so tests reach them directly; each also has an object name, which the
  // key-movement test uses to find its start widget and to compare where the focus landed.
  TZRDBEdit *id, *name, *address;
  TZRDBComboEdit *phone;
  QPlainTextEdit *memo;
  zr::controls::TZRNDBGrid *grid;
  // selects counts calls of the phone edit's OnSelect handler, and takeSelect is what that handler
  // reports back in handled, so a test decides whether the handler keeps Enter or lets it move the
  // focus.
  int selects = 0;
  bool takeSelect = false;

  explicit OrgForm(QWidget *owner) : TZRDForm(owner) {
    setWindowTitle(u"单位名称录入编辑"_qs);
    // The group and program names are what the rights lookup and the name check use; some tests
    // overwrite them after construction and before show.
    ProgramGroup = u"档案管理"_qs;
    ProgramName = u"单位名称录入编辑"_qs;
    declare(Query);
    auto *form = new QFormLayout(Panel1);
    // Creates a TZRDBEdit bound to one field of Query, gives it an object name and adds it as a
    // captioned row of Panel1's form layout, so the layout order is the id, name, address, phone,
    // memo order Enter moves through.
    auto edit = [&](const char *objName, const QString &field, const QString &caption) {
      auto *e = new TZRDBEdit(Panel1);
      e->setObjectName(QString::fromLatin1(objName));
      e->setDataSource(Query, field);
      form->addRow(caption, e);
      return e;
    };
    id = edit("id", u"COMPANY_ID"_qs, u"单位编号"_qs);
    name = edit("name", u"COMPANY_NAME"_qs, u"单位名称"_qs);
    address = edit("address", u"COMPANY_ADDRESS"_qs, u"单位地址"_qs);
    phone = new TZRDBComboEdit(Panel1);
    phone->setObjectName(u"phone"_qs);
    phone->setDataSource(Query, u"COMPANY_PHONE"_qs);
    // Each call is counted; handled set to true tells the edit the selection was dealt with, so
    // Enter does not move on.
    phone->OnSelect = [this](QObject *, bool &handled) {
      ++selects;
      handled = takeSelect;
    };
    form->addRow(u"联系电话"_qs, phone);
    memo = new QPlainTextEdit(Panel1);
    memo->setObjectName(u"memo"_qs);
    form->addRow(u"备注"_qs, memo);
    grid = new zr::controls::TZRNDBGrid(Panel1);
    grid->setObjectName(u"grid"_qs);
    grid->setDataSource(Query);
    form->addRow(grid);
    resize(720, 480);
  }
};

struct Rights {
  QString add, print;
};

} // namespace

class TestForms : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points into m_env's database and is valid only between init and cleanup.
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  std::unique_ptr<QWidget> m_main;

  // Everything the scripted prompter was asked to show during the test, in order.
  QStringList said() { return m_prompts->get().texts(); }
  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  // Inserts one rights row for user U01, compose 1 and program 7, with the given add and print
  // rights and "是" for each other right.
  void grant(const QString &add, const QString &print) {
    m_db->exec(u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,EDIT_RIGHT,DELETE_RIGHT,"
               u"BROWSE_RIGHT,PRINT_RIGHT,VERIFY_RIGHT,CURRENCY_RIGHT) VALUES('U01',1,7,'"_qs %
               add % u"','是','是','是','"_qs % print % u"','是','是')"_qs);
  }
  void addCompany(const QString &id, const QString &name) {
    m_db->exec(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('"_qs % id % u"','"_qs % name %
               u"')"_qs);
  }
  // A shown organisation window, every right granted, its query open and the focus in the number edit.
  OrgForm *openForm() {
    // Every right is granted first, since without a rights row the add, edit and delete buttons
    // stay disabled.
    grant(u"是"_qs, u"是"_qs);
    auto *f = new OrgForm(m_main.get());
    f->Query->OpenData();
    f->show();
    // Activating the window and focusing the id edit makes them the target of press, which sends
    // the key to whatever widget has the focus.
    QApplication::setActiveWindow(f);
    f->id->setFocus();
    return f;
  }
  static void press(int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    // Registered under the framework's database name so code that looks its database up by that
    // name reaches this test's database.
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    zr::db::CurrentUserId = u"U01"_qs;
    m_main = std::make_unique<QWidget>();
    m_main->resize(1000, 700);
    m_main->show();
  }
  void cleanup() {
    m_main.reset();
    // Windows closed during the test are deleted later; flushing here destroys them before the
    // prompter and environment they use are reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  void functionKeyClicksItsButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    // setup: "disable" and "hide" act on the target button, "edit" first presses F6 so a record is
    // in editing when the key is pressed.
    QTest::addColumn<QString>("setup"); // "", "disable", "hide", "edit" (a record is being edited)
    QTest::addColumn<int>("clicks");
    QTest::newRow("F5 add") << int(Qt::Key_F5) << u"button_add"_qs << QString() << 1;
    QTest::newRow("F5 add disabled") << int(Qt::Key_F5) << u"button_add"_qs << u"disable"_qs << 0;
    QTest::newRow("F6 edit") << int(Qt::Key_F6) << u"button_edit"_qs << QString() << 1;
    QTest::newRow("F7 delete") << int(Qt::Key_F7) << u"button_delete"_qs << QString() << 1;
    QTest::newRow("F8 save while browsing") << int(Qt::Key_F8) << u"button_save"_qs << QString() << 0;
    QTest::newRow("F8 save while editing") << int(Qt::Key_F8) << u"button_save"_qs << u"edit"_qs << 1;
    QTest::newRow("F9 cancel while editing") << int(Qt::Key_F9) << u"button_cancel"_qs << u"edit"_qs << 1;
    QTest::newRow("F10 find") << int(Qt::Key_F10) << u"button_find"_qs << QString() << 1;
    QTest::newRow("F10 find while editing") << int(Qt::Key_F10) << u"button_find"_qs << u"edit"_qs << 0;
    QTest::newRow("F11 print") << int(Qt::Key_F11) << u"button_print"_qs << QString() << 1;
    QTest::newRow("F11 print hidden") << int(Qt::Key_F11) << u"button_print"_qs << u"hide"_qs << 0;
    QTest::newRow("F12 close") << int(Qt::Key_F12) << u"button_close"_qs << QString() << 1;
  }
  void functionKeyClicksItsButton() {
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(QString, setup);
    QFETCH(int, clicks);
    addCompany(u"000001"_qs, u"总部"_qs);
    QPointer<OrgForm> f = openForm();
    auto *b = f->findChild<QToolButton *>(button);
    QVERIFY(b);
    if (setup == u"disable")
      b->setEnabled(false);
    if (setup == u"hide")
      b->setVisible(false);
    if (setup == u"edit") {
      press(Qt::Key_F6);
      QCOMPARE(f->Query->state(), zr::data::State::Edit);
    }
    // Queued for the F7 row so the delete confirmation gets No and nothing is deleted; the other
    // rows leave it unused.
    m_prompts->get().queueAnswer(zr::ui::Answer::No); // the delete question
    // The count is 0 where the key must not reach the button: disabled, hidden, save while only
    // browsing, or find while editing.
    QSignalSpy spy(b, &QToolButton::clicked);
    press(key);
    QCOMPARE(spy.count(), clicks);
    // F12 closes the window through a deferred delete, so posted deletes are flushed and the
    // guarded pointer must then be null.
    if (key == Qt::Key_F12) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(f.isNull());
    }
    // Deleting a null pointer does nothing, so this is harmless after the F12 row.
    delete f.data();
  }

  // Adding a record from the keyboard: F5, typed text moved through with Enter, F8.
  void addAndSaveFromKeyboard() {
    OrgForm *f = openForm();
    press(Qt::Key_F5);
    QCOMPARE(f->Query->state(), zr::data::State::Insert);
    // While inserting, add is disabled and save enabled.
    QVERIFY(!f->button_add->isEnabled());
    QVERIFY(f->button_save->isEnabled());
    f->id->setFocus();
    QTest::keyClicks(f->id, u"000009"_qs);
    // Enter in the id edit moves the focus to the name edit, the next row of the form.
    press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->name);
    // Chinese arrives committed by the input method
    QInputMethodEvent typed;
    typed.setCommitString(u"档案馆"_qs);
    QApplication::sendEvent(f->name, &typed);
    press(Qt::Key_F8);
    QCOMPARE(f->Query->state(), zr::data::State::Browse);
    QCOMPARE(rows(u"SELECT COMPANY_ID, COMPANY_NAME FROM SYS_COMPANY_TABLE"_qs),
             QStringList{u"000009|档案馆"_qs});
    // A clean save raises no prompt.
    QVERIFY(said().isEmpty());
    delete f;
  }

  void keysMoveBetweenControls_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("takeSelect");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("selects");
    // Rows: start widget, key, what the phone handler returns, expected focus and handler calls.
    // Enter, keypad Enter and Down move forward and Up back in plain edits; on phone, Enter first
    // reaches OnSelect and moves on only when it is not handled; the memo and the grid keep these
    // keys for themselves.
    QTest::newRow("Enter to the next edit") << u"id"_qs << int(Qt::Key_Return) << false << u"name"_qs << 0;
    QTest::newRow("keypad Enter") << u"name"_qs << int(Qt::Key_Enter) << false << u"address"_qs << 0;
    QTest::newRow("Down to the next") << u"id"_qs << int(Qt::Key_Down) << false << u"name"_qs << 0;
    QTest::newRow("Up to the previous") << u"name"_qs << int(Qt::Key_Up) << false << u"id"_qs << 0;
    QTest::newRow("selection handler takes Enter")
        << u"phone"_qs << int(Qt::Key_Return) << true << u"phone"_qs << 1;
    QTest::newRow("selection handler passes Enter")
        << u"phone"_qs << int(Qt::Key_Return) << false << u"memo"_qs << 1;
    QTest::newRow("memo keeps Enter") << u"memo"_qs << int(Qt::Key_Return) << false << u"memo"_qs << 0;
    QTest::newRow("memo keeps Down") << u"memo"_qs << int(Qt::Key_Down) << false << u"memo"_qs << 0;
    QTest::newRow("grid keeps Up") << u"grid"_qs << int(Qt::Key_Up) << false << u"grid"_qs << 0;
  }
  void keysMoveBetweenControls() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(bool, takeSelect);
    QFETCH(QString, to);
    QFETCH(int, selects);
    addCompany(u"000001"_qs, u"总部"_qs);
    addCompany(u"000002"_qs, u"分部"_qs);
    OrgForm *f = openForm();
    f->takeSelect = takeSelect;
    // One line of text, so the memo's Enter case can check it inserted a newline rather than
    // moving the focus.
    f->memo->setPlainText(u"第一行"_qs);
    auto *start = f->findChild<QWidget *>(from);
    start->setFocus();
    QCOMPARE(QApplication::focusWidget(), start);
    press(key);
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
    QCOMPARE(f->selects, selects);
    if (from == u"memo" && key == Qt::Key_Return)
      QCOMPARE(f->memo->toPlainText().count(u'\n'), 1);
    delete f;
  }

  void closeRefusedWhileEditing() {
    addCompany(u"000001"_qs, u"总部"_qs);
    QPointer<OrgForm> f = openForm();
    // Spies on the message the child sends when the window really closes.
    QSignalSpy closed(f->ZRChild, &TZRChild::TZRCloseFormMessage);
    press(Qt::Key_F5);
    // F5 starts an insert, so this F12 must be refused with one warning; flushing deferred deletes
    // then proves the window was not scheduled for deletion.
    press(Qt::Key_F12);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(f);
    QVERIFY(f->isVisible());
    QCOMPARE(said(), QStringList{u"必须先保存或取消新增的数据或修改后的数据"_qs});
    QCOMPARE(closed.count(), 0);
    // F9 cancels the insert and F12 now closes; the table still holds only the original company.
    press(Qt::Key_F9);
    press(Qt::Key_F12);
    QCOMPARE(closed.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(f.isNull());
    QCOMPARE(rows(u"SELECT COMPANY_ID FROM SYS_COMPANY_TABLE"_qs), QStringList{u"000001"_qs});
  }

  // The window's find in one call: the dialog over its columns, the query reopened with the
  // conditions and the order, the label telling what was asked.
  void findInOneCall() {
    addCompany(u"000001"_qs, u"总部"_qs);
    addCompany(u"000002"_qs, u"分部"_qs);
    addCompany(u"000003"_qs, u"分部二"_qs);
    OrgForm *f = openForm();
    // The name column gets FindKind "T"; the find dialog is then expected to offer that column by
    // its caption.
    f->Query->SetColumnList({{.FieldName = u"COMPANY_ID"_qs, .Caption = u"单位编号"_qs, .DataKind = u"C"_qs},
                             {.FieldName = u"COMPANY_NAME"_qs,
                              .Caption = u"单位名称"_qs,
                              .DataKind = u"C"_qs,
                              .FindKind = u"T"_qs}});
    QLabel label;
    const QString base = u"SELECT * FROM SYS_COMPANY_TABLE WHERE COMPANY_ID <> '000003'"_qs;
    QString answer = u"conditions"_qs;
    // Every modal dialog is handed to this handler instead of being run; the handler plays the
    // user according to answer and returns the dialog's result as the result of its run.
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      auto &w = static_cast<zr::ctl::TZRFindForm &>(d);
      if (answer == u"cancel") {
        d.reject();
      } else if (answer == u"all") {
        w.ButtonAll->click();
      } else {
        // Picks the name column by its caption, the relation "相似" and the value "分部", adds the
        // condition and confirms.
        w.ComboBoxField->setCurrentIndex(w.ComboBoxField->findText(u"单位名称"_qs));
        w.ComboBoxRelation->setCurrentIndex(w.ComboBoxRelation->findText(u"相似"_qs));
        w.EditValue->setText(u"分部"_qs);
        w.ButtonAdd->click();
        w.ButtonOk->click();
      }
      return d.result();
    });
    auto names = [&] {
      QStringList out;
      for (f->Query->first(); !f->Query->eof(); f->Query->next())
        out << f->Query->fieldByName(u"COMPANY_NAME"_qs)->asString();
      return out;
    };
    // "分部" would also match "分部二", but the base select leaves out 000003, so one company remains;
    // the label lists the condition after its prefix.
    QVERIFY(f->RunFind(base, u"ORDER BY COMPANY_ID DESC"_qs, &label));
    QCOMPARE(names(), QStringList{u"分部"_qs});
    QCOMPARE(label.text(), u"查找条件： 单位名称 相似 分部"_qs);
    answer = u"cancel"_qs;
    // A cancelled find returns false and leaves the query as the previous find opened it.
    QVERIFY(!f->RunFind(base, {}, &label));
    QCOMPARE(names(), QStringList{u"分部"_qs});
    answer = u"all"_qs;
    // "All" drops the conditions: the base select in the given descending order yields 000002 then
    // 000001, and the label keeps only its prefix.
    QVERIFY(f->RunFind(base, u"ORDER BY COMPANY_ID DESC"_qs, &label));
    QCOMPARE(names(), (QStringList{u"分部"_qs, u"总部"_qs}));
    QCOMPARE(label.text(), u"查找条件："_qs);
    delete f;
  }

  // An editor that refuses its text ends the save: nothing is written, the record stays in
  // editing and the focus is on that editor. The same in a data window and both pop-ups.
  void saveStopsAtARefusedEditor_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // Each refused text is tried in a data window, a picker and a pop-up editor: a 30 February
    // date, "1-2" in a numeric column, and a Thai character beside a Chinese one.
    for (const QString w : {u"data"_qs, u"pick"_qs, u"editor"_qs}) {
      QTest::addRow("%s: no such date", qPrintable(w))
          << w << u"SYS_COMPANY_TABLE"_qs << u"COMPANY_ID"_qs << u"CREATE_DATE"_qs << u"2024-02-30"_qs;
      QTest::addRow("%s: not a number", qPrintable(w))
          << w << u"SYS_PRINT_TABLE"_qs << u"PRINT_NAME"_qs << u"TOP_MARGIN"_qs << u"1-2"_qs;
      QTest::addRow("%s: text GBK cannot hold", qPrintable(w))
          << w << u"SYS_COMPANY_TABLE"_qs << u"COMPANY_ID"_qs << u"COMPANY_NAME"_qs << u"泰\u0E01"_qs;
    }
  }
  void saveStopsAtARefusedEditor() {
    QFETCH(QString, window);
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, field);
    QFETCH(QString, text);
    std::unique_ptr<QWidget> owner;
    TZRQuery *q = nullptr;
    QWidget *panel = nullptr;
    QAbstractButton *add = nullptr, *save = nullptr;
    // The three windows expose their query, panel and buttons under different member names; the
    // pop-up editor has no query of its own, so one is created and set as its DataSet.
    if (window == u"data") {
      auto *f = new TZRDForm(m_main.get());
      owner.reset(f);
      q = f->Query, panel = f->Panel1, add = f->button_add, save = f->button_save;
    } else if (window == u"pick") {
      auto *f = new TZRAppPopForm(m_main.get());
      owner.reset(f);
      q = f->Query, panel = f->Panel3, add = f->button_add, save = f->button_save;
    } else {
      auto *f = new TZRBasePopEditShowForm(m_main.get());
      owner.reset(f);
      q = new TZRQuery(f);
      f->DataSet = q;
      panel = f->Panel1, add = f->Button_add, save = f->button_save;
    }
    q->setDatabase(m_db);
    q->setTableName(table);
    q->setSql(u"SELECT * FROM "_qs + table);
    QVERIFY(q->OpenData());
    auto *editor = new TZRDBEdit(panel);
    editor->setDataSource(q, field);
    // The editor needs a layout to be shown in; one is added only where the panel has none.
    if (!panel->layout())
      new QVBoxLayout(panel);
    panel->layout()->addWidget(editor);
    owner->show();
    QApplication::setActiveWindow(owner.get());
    add->click();
    QVERIFY(q->isEditing());
    // The key is filled in so the record would be saved but for the refused field.
    q->fieldByName(key)->setValue(u"K1"_qs);
    editor->setFocus();
    // Focus changes arrive through events, so QTRY_ waits for them instead of checking once.
    QTRY_VERIFY(editor->hasFocus());
    editor->setText(text);
    // The save must stop with one message, the record still in editing, the focus back on the
    // editor with its whole text selected, and no row written.
    save->click();
    QVERIFY(q->isEditing());
    QCOMPARE(said().size(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    QTRY_COMPARE(editor->selectedText(), text);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM "_qs + table), QStringList{u"0"_qs});
    // Mended, the same save goes through.
    editor->setText(QString());
    // With the text cleared the same save writes the one row.
    save->click();
    QVERIFY(!q->isEditing());
    QCOMPARE(rows(u"SELECT COUNT(*) FROM "_qs + table), QStringList{u"1"_qs});
  }

  // A function key presses a button of the window that has the focus, never one of another
  // window (here a pop-up the window opened), even where the window has no such button.
  void functionKeyStaysInItsWindow() {
    addCompany(u"000001"_qs, u"总部"_qs);
    OrgForm *f = openForm();
    // The window's print button is hidden, so F11 finds no button in it; the pop-up's print and OK
    // buttons must still not fire while the window has the focus.
    f->button_print->hide();
    auto *pop = new TZRBasePopEditShowForm(f);
    pop->DataSet = f->Query;
    pop->show();
    QApplication::setActiveWindow(f);
    f->id->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), f->id);
    QSignalSpy print(pop->Button_Print, &QPushButton::clicked), ok(pop->button_Ok, &QPushButton::clicked),
        add(pop->Button_add, &QPushButton::clicked), ownAdd(f->button_add, &QToolButton::clicked);
    press(Qt::Key_F11);
    press(Qt::Key_F3);
    QCOMPARE(print.count(), 0);
    QCOMPARE(ok.count(), 0);
    QVERIFY(pop->isVisible());
    // and in the pop-up its own keys press its own buttons
    QApplication::setActiveWindow(pop);
    pop->button_edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), pop->button_edit);
    press(Qt::Key_F5);
    QCOMPARE(add.count(), 1);
    QCOMPARE(ownAdd.count(), 0);
    // Cancelling closes the pop-up before its owner is deleted.
    pop->button_cancel->click();
    delete f;
  }

  // A data source given another dataset follows it: the switching comes with it.
  void dataSourceFollowsANewDataSet() {
    addCompany(u"000001"_qs, u"总部"_qs);
    OrgForm *f = openForm();
    QVERIFY(!f->button_save->isEnabled());
    TZRQuery other;
    other.setDatabase(m_db);
    other.setTableName(u"SYS_COMPANY_TABLE"_qs);
    other.setSql(kSql);
    QVERIFY(other.OpenData());
    // Pointing the window's data source at another dataset moves the button switching with it:
    // editing other enables save and disables add, and cancelling disables save again.
    f->DS->setDataSet(&other);
    other.edit();
    QVERIFY(f->button_save->isEnabled());
    QVERIFY(!f->button_add->isEnabled());
    other.cancel();
    QVERIFY(!f->button_save->isEnabled());
    delete f;
  }

  // A grid layout that cannot be saved is reported, and the window closes all the same.
  void closesWhenTheLayoutCannotBeSaved() {
    addCompany(u"000001"_qs, u"总部"_qs);
    QPointer<OrgForm> f = openForm();
    // Grid layouts are saved to SYS_ARCHIVE_DBGRID_TABLE for form org and user U01; a column is
    // widened so there is a layout to save, then inserts into that table are refused.
    f->grid->LayoutTable = u"SYS_ARCHIVE_DBGRID_TABLE"_qs;
    f->grid->LayoutFormName = u"org"_qs;
    f->grid->LayoutUserId = u"U01"_qs;
    f->grid->horizontalHeader()->resizeSection(1, 300);
    QCOMPARE(zr::test::refuseWrites(*m_db, zr::test::Write::Insert, u"SYS_ARCHIVE_DBGRID_TABLE"_qs, {}, {},
                                    u"disk full"_qs),
             QString());
    press(Qt::Key_F12);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(f.isNull());
    // Only the first message is compared, the general database error.
    QCOMPARE(said().value(0), u"数据库操作错误"_qs); // and the engine's own text after it
  }

  // The window's close query runs while its datasets are still open, and may keep it open.
  void closeQueryBeforeDatasetsClose() {
    // Records whether Query is still active each time the close query runs and returns answer: the
    // first close is refused and leaves the window shown and the query open, the second is allowed
    // and the query is closed afterwards.
    struct Asking : OrgForm {
      using OrgForm::OrgForm;
      QList<bool> openWhenAsked;
      bool answer = false;
      bool FormCloseQuery() override {
        openWhenAsked << Query->isActive();
        return answer;
      }
    };
    grant(u"是"_qs, u"是"_qs);
    QPointer<Asking> f = new Asking(m_main.get());
    f->Query->OpenData();
    f->show();
    f->close();
    QVERIFY(f && f->isVisible());
    QVERIFY(f->Query->isActive());
    f->answer = true;
    f->close();
    QCOMPARE(f->openWhenAsked, (QList<bool>{true, true}));
    QVERIFY(!f->Query->isActive());
    delete f.data();
  }

  void rightsGovernButtons_data() {
    QTest::addColumn<QString>("program"); // the window's program name
    // An empty add means no rights row is inserted for the row.
    QTest::addColumn<QString>("add");     // the user's add right; empty: no rights row
    QTest::addColumn<QString>("print");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("print_on");
    const QString prog = u"单位名称录入编辑"_qs;
    QTest::newRow("every right") << prog << u"是"_qs << u"是"_qs << true << true;
    QTest::newRow("no add right") << prog << u"否"_qs << u"是"_qs << false << true;
    QTest::newRow("no print right") << prog << u"是"_qs << u"否"_qs << true << false;
    QTest::newRow("no rights row") << prog << QString() << QString() << false << false;
    // With no program name the window keeps every right, even with no rights row.
    QTest::newRow("no program name: every right") << QString() << QString() << QString() << true << true;
  }
  void rightsGovernButtons() {
    QFETCH(QString, program);
    QFETCH(QString, add);
    QFETCH(QString, print);
    QFETCH(bool, editing);
    QFETCH(bool, print_on);
    addCompany(u"000001"_qs, u"总部"_qs);
    if (!add.isEmpty())
      grant(add, print);
    auto *f = new OrgForm(m_main.get());
    f->ProgramName = program;
    f->Query->OpenData();
    f->show();
    // Fails naming the button and the moment when add, edit or delete disagrees with the expected
    // rights.
    auto check = [&](const char *where) {
      for (QToolButton *b : {f->button_add, f->button_edit, f->button_delete})
        if (b->isEnabled() != editing)
          QFAIL(qPrintable(b->objectName() + u" wrong "_qs + QString::fromLatin1(where)));
    };
    check("at show");
    QCOMPARE(f->button_print->isEnabled(), print_on);
    // through a whole edit cycle the buttons keep to the rights
    f->Query->EditRecord();
    QVERIFY(!f->button_add->isEnabled());
    f->Query->CancelRecord();
    check("after an edit");
    QCOMPARE(f->button_print->isEnabled(), print_on);
    // The focus is moved through the add button and back to the id edit in the active window, so
    // F5 reaches the window; it starts an insert only with the add right.
    f->button_add->setFocus();
    QApplication::setActiveWindow(f);
    f->id->setFocus();
    press(Qt::Key_F5);
    QCOMPARE(f->Query->state() == zr::data::State::Insert, editing);
    QVERIFY(said().isEmpty());
    f->Query->CancelRecord();
    delete f;
  }

  void missingNamesWarnOnce_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("message");
    // Each message is the missing name followed by the kind that was not found: a program that
    // exists under another group is not found, and a quote in a name must not break the lookup.
    QTest::newRow("group") << u"不存在的组"_qs << u"单位名称录入编辑"_qs << u"不存在的组程序组找不到"_qs;
    QTest::newRow("program") << u"档案管理"_qs << u"不存在的程序"_qs << u"不存在的程序程序找不到"_qs;
    QTest::newRow("program of another group")
        << u"系统管理"_qs << u"单位名称录入编辑"_qs << u"单位名称录入编辑程序找不到"_qs;
    QTest::newRow("quote in a name") << u"档案'管理"_qs << u"x"_qs << u"档案'管理程序组找不到"_qs;
  }
  void missingNamesWarnOnce() {
    QFETCH(QString, group);
    QFETCH(QString, program);
    QFETCH(QString, message);
    grant(u"是"_qs, u"是"_qs);
    addCompany(u"000001"_qs, u"总部"_qs);
    auto *f = new OrgForm(m_main.get());
    f->ProgramGroup = group;
    f->ProgramName = program;
    f->Query->OpenData();
    f->show();
    f->Query->EditRecord();
    f->Query->CancelRecord();
    // Show, edit and cancel each update the buttons, yet the warning is given once.
    QCOMPARE(said(), QStringList{message});
    // After the warning every button, print included, is disabled and the rights report neither
    // browse nor exists.
    for (QToolButton *b : {f->button_add, f->button_edit, f->button_delete, f->button_print})
      QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(!f->Rights.Browse && !f->Rights.Exists);
    delete f;
  }

  void readAndWriteOneRight() {
    TZRChild *c = nullptr;
    auto *f = new OrgForm(m_main.get());
    c = f->ZRChild;
    // ReadRight takes user, compose, program and right index, WriteRight user, compose, value,
    // right index and program; the row check below shows index 4 as PRINT_RIGHT and 2 as
    // DELETE_RIGHT.
    const QString user = u"O'K"_qs; // a quote must not end the literal
    // With no row yet the right reads "否".
    QCOMPARE(c->ReadRight(user, 1, 7, 4), u"否"_qs);
    QVERIFY(c->WriteRight(user, 1, u"是"_qs, 4, 7));
    QVERIFY(c->WriteRight(user, 1, u"是"_qs, 2, 7));
    QCOMPARE(c->ReadRight(user, 1, 7, 4), u"是"_qs);
    QCOMPARE(c->ReadRight(user, 1, 7, 2), u"是"_qs);
    // Index 0 of the existing row was never written, and an empty right reads "否".
    QCOMPARE(c->ReadRight(user, 1, 7, 0), u"否"_qs); // row exists, column empty
    QVERIFY(c->WriteRight(user, 1, u"否"_qs, 4, 7));
    QCOMPARE(rows(u"SELECT USE_ID, PRINT_RIGHT, DELETE_RIGHT FROM SYS_RIGHT_TABLE"_qs),
             QStringList{u"O'K|否|是"_qs});
    QVERIFY(said().isEmpty());
    c->DataBaseName.clear();
    // With DataBaseName cleared WriteRight fails and says so.
    QVERIFY(!c->WriteRight(user, 1, u"是"_qs, 0, 7));
    QCOMPARE(said(), QStringList{u"DataBaseName必须有一个值"_qs});
    delete f;
  }

  void secondChildRefused() {
    auto *f = new OrgForm(m_main.get());
    // A second TZRChild on a window that already has one throws EChildTwice, and of(f) still
    // returns the window's own child.
    try {
      new TZRChild(f);
      QFAIL("a second TZRChild was accepted");
    } catch (const EChildTwice &e) {
      QCOMPARE(QString::fromUtf8(e.what()), u"TZRChild控件只能有一个"_qs);
    }
    QCOMPARE(TZRChild::of(f), f->ZRChild);
    delete f;
  }

  void recordMovesAtTheEnds() {
    auto *f = new OrgForm(m_main.get());
    f->Query->OpenData();
    f->show();
    // On an empty query next and first each say there are no records; with two companies, next
    // from 000001 reaches 000002, next again says it is the last, the first prior silently returns
    // to 000001 and the second says it is the first.
    f->button_next->click();
    f->button_First->click();
    addCompany(u"000001"_qs, u"总部"_qs);
    addCompany(u"000002"_qs, u"分部"_qs);
    f->Query->close();
    f->Query->OpenData();
    f->button_next->click();
    QCOMPARE(f->Query->fieldByName(u"COMPANY_ID"_qs)->asString(), u"000002"_qs);
    f->button_next->click();
    f->button_Prior->click();
    f->button_Prior->click();
    QCOMPARE(said(), (QStringList{u"没有数据记录"_qs, u"没有数据记录"_qs, u"已到最后一个纪录"_qs,
                                  u"已到第一个纪录"_qs}));
    QCOMPARE(f->Query->fieldByName(u"COMPANY_ID"_qs)->asString(), u"000001"_qs);
    delete f;
  }

  void pageChange_data() {
    QTest::addColumn<bool>("masterRows");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("programmatic");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("message");
    // Rows: whether the master has a row, whether it is being edited, whether the page is changed
    // by the program or by a click, then the expected page and message; only editing stops a
    // change made by the program.
    QTest::newRow("allowed") << true << false << false << 1 << QString();
    QTest::newRow("editing") << true << true << false << 0 << u"必须先保存或取消新增的数据或修改后的数据"_qs;
    QTest::newRow("empty master") << false << false << false << 0 << u"没有主档数据记录，不能改变页面"_qs;
    QTest::newRow("empty master, by the program") << false << false << true << 1 << QString();
    QTest::newRow("editing, by the program")
        << true << true << true << 0 << u"必须先保存或取消新增的数据或修改后的数据"_qs;
  }
  void pageChange() {
    QFETCH(bool, masterRows);
    QFETCH(bool, editing);
    QFETCH(bool, programmatic);
    QFETCH(int, page);
    QFETCH(QString, message);
    if (masterRows)
      addCompany(u"000001"_qs, u"总部"_qs);
    auto *f = new OrgForm(m_main.get());
    auto *pages = new TZRPageControl(f->Panel1);
    pages->addTab(new QLabel(u"主档"_qs), u"主档资料"_qs);
    pages->addTab(new QLabel(u"明细"_qs), u"明细资料"_qs);
    // Page 0's data source and the master query are what the page control checks before letting
    // the page change.
    pages->DataSources[0] = f->DS;
    pages->QyMaster = f->Query;
    f->Panel1->layout()->addWidget(pages);
    f->Query->OpenData();
    f->show();
    if (editing)
      QVERIFY(f->Query->AddRecord());
    if (programmatic) {
      pages->setActivePage(1);
    } else {
      // Clicks the centre of the second tab as a user would.
      QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
    }
    QCOMPARE(pages->currentIndex(), page);
    QCOMPARE(said(), message.isEmpty() ? QStringList() : QStringList{message});
    // Ends any insert begun for the editing rows before the window is deleted.
    f->Query->CancelRecord();
    delete f;
  }

  void pickerOkAndClose() {
    zr::fw::TZRAppPopForm pop(m_main.get());
    declare(pop.Query);
    pop.Query->OpenData();
    pop.show();
    QApplication::setActiveWindow(&pop);
    // F3 with no record chosen is refused with a message and the picker stays open.
    press(Qt::Key_F3);
    QCOMPARE(said(), QStringList{u"必须选择一个记录"_qs});
    QVERIFY(pop.isVisible());
    addCompany(u"000003"_qs, u"三分部"_qs);
    pop.Query->close();
    pop.Query->OpenData();
    pop.Query->AddRecord();
    // While inserting, the close button is disabled and the title bar's close is refused with the
    // save-or-cancel message.
    QVERIFY(!pop.button_close->isEnabled());
    pop.close(); // the title bar's close box
    QVERIFY(pop.isVisible());
    QCOMPARE(said().last(), u"必须先保存或取消新增的数据或修改后的数据"_qs);
    pop.Query->CancelRecord();
    // After the cancel F3 accepts, the picker hides with Accepted, and its query stays open on the
    // chosen record.
    press(Qt::Key_F3);
    QVERIFY(!pop.isVisible());
    QCOMPARE(pop.result(), int(QDialog::Accepted));
    // the caller reads the chosen record after the window has gone
    QVERIFY(pop.Query->isActive());
    QCOMPARE(pop.Query->fieldByName(u"COMPANY_NAME"_qs)->asString(), u"三分部"_qs);
  }

  void popEditorOverOpenersDataset() {
    addCompany(u"000001"_qs, u"总部"_qs);
    auto *f = new OrgForm(m_main.get());
    f->Query->OpenData();
    f->show();
    auto &pop = *new zr::fw::TZRBasePopEditShowForm(f);
    pop.DataSet = f->Query;
    pop.show();
    QApplication::setActiveWindow(&pop);
    // The pop-up edits the opener's query: F6 starts editing it, F12 is refused while editing, F9
    // cancels, and next on the only row says it is the last.
    press(Qt::Key_F6);
    QCOMPARE(f->Query->state(), zr::data::State::Edit);
    press(Qt::Key_F12);
    QVERIFY(pop.isVisible());
    QCOMPARE(said(), QStringList{u"必须先按“保存”或“取消”按钮后才能关闭窗口"_qs});
    press(Qt::Key_F9);
    pop.button1_next->click();
    QCOMPARE(said().last(), u"已到最后一个纪录"_qs);
    press(Qt::Key_F12);
    // F12 now closes the pop-up as Rejected without closing the opener's query.
    QVERIFY(!pop.isVisible());
    QCOMPARE(pop.result(), int(QDialog::Rejected));
    QVERIFY(f->Query->isActive()); // the opener's query is not the pop-up's to close
    delete f;
  }

  void placedOverTheMainWindow_data() {
    QTest::addColumn<QSize>("main");
    QTest::addColumn<QSize>("child");
    QTest::addColumn<QPoint>("at");
    // Expected offsets of the child from the main window's top-left after ShowChild: in the first
    // row the top is held at 90, and a child wider than the main window is placed at x 2.
    QTest::newRow("centred, top held at 90") << QSize(1000, 700) << QSize(600, 400) << QPoint(199, 90);
    QTest::newRow("centred") << QSize(1000, 400) << QSize(600, 300) << QPoint(199, 55);
    QTest::newRow("wider than the main window") << QSize(500, 400) << QSize(600, 300) << QPoint(2, 55);
  }
  void placedOverTheMainWindow() {
    QFETCH(QSize, main);
    QFETCH(QSize, child);
    QFETCH(QPoint, at);
    m_main->setGeometry(QRect(QPoint(0, 0), main));
    auto *f = new OrgForm(m_main.get());
    f->resize(child);
    // ShowChild sends the show message once; minimising the window sends the hide message.
    QSignalSpy shown(f->ZRChild, &TZRChild::TZRShowFormMessage);
    f->ZRChild->ShowChild(1);
    QVERIFY(f->isVisible());
    QCOMPARE(f->pos() - m_main->geometry().topLeft(), at);
    QCOMPARE(shown.count(), 1);
    // the main window's list hears of a minimised window too
    QSignalSpy hidden(f->ZRChild, &TZRChild::TZRHideFormMessage);
    f->setWindowState(Qt::WindowMinimized);
    QTRY_COMPARE(hidden.count(), 1);
    delete f;
  }

  void lookReachesControls() {
    auto *f = new OrgForm(m_main.get());
    auto *readOnly = new TZRDBEdit(f->Panel1);
    // A tag of 3 gives the editor the label colour as its base, while an ordinary editor gets the
    // browse colour.
    readOnly->setTag(3);
    f->Panel1->layout()->addWidget(readOnly);
    f->show();
    QCOMPARE(readOnly->palette().color(QPalette::Base), fromTColor(int(zr::db::kDefaultLabelColor)));
    QCOMPARE(f->id->palette().color(QPalette::Base), fromTColor(int(zr::db::kDefaultBrowseColor)));
    const QLabel *label = f->findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->font().pointSize(), 9);
    QCOMPARE(label->font().family(), TZRChild::chineseFamily());
    // The button font is checked through QFontInfo, the font actually resolved, which may carry a
    // CJK family name instead of the requested one.
    QVERIFY(QFontInfo(f->button_add->font()).family().contains(u"CJK"_qs) ||
            QFontInfo(f->button_add->font()).family() == TZRChild::chineseFamily());
    delete f;
  }
};

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
