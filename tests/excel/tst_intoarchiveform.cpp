// The staging window driven as a user drives it: the tree and list with the browser's order and
// totals, an import through it, the staging editor (correcting and verifying a record), one
// verification, the batch verification and deletion, and the move to another category; the rows
// in both tables afterwards.
#include "catalogue/fieldlayout.h"
#include "catalogue/tselectarchivestypeform.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrtreeview.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "excel/teditintoarchivesform.h"
#include "excel/tintoarchiveform.h"
#include "excel/tselectexcelfieldform.h"
#include "excel/tselectexcelintoform.h"
#include "framework/zrquery.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

using namespace zr::excel;
using zr::ui::Answer;

class TestIntoArchiveForm : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  std::unique_ptr<QWidget> m_main;
  std::unique_ptr<zr::ui::ModalHandlerGuard> m_modal;
  QStringList m_seen; // captions of the windows no test step answered (closed unanswered)

  QStringList col(const QString &sql) { return zr::test::column(*m_db, sql); }
  QStringList texts() { return m_prompts->get().texts(); }
  void put(const QString &table, const QString &key, const QString &category, const QString &number,
           const QString &name) {
    zr::sql::Query q(
        *m_db, u"INSERT INTO "_qs + table +
                   u"(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) VALUES(:K,:C,:A,:N)"_qs);
    q.bind(u":K"_qs, key);
    q.bind(u":C"_qs, category);
    q.bind(u":A"_qs, number);
    q.bind(u":N"_qs, name);
    q.exec();
  }
  void stage(const QString &key, const QString &category, const QString &number, const QString &name) {
    put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, key, category, number, name);
  }
  TIntoArchiveForm *open() {
    auto *f = new TIntoArchiveForm(m_main.get());
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->show();
    QApplication::setActiveWindow(f);
    return f;
  }
  // A function key as the user presses it, on the list that has the focus.
  static void press(TIntoArchiveForm *f, Qt::Key key) {
    QApplication::setActiveWindow(f);
    f->DBGrid1->setFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f->DBGrid1, key);
  }
  // The staging editor as "编辑F6" or a double click opens it, on screen for the keys.
  static TEditIntoArchivesForm &editor(QDialog &d) {
    auto *e = dynamic_cast<TEditIntoArchivesForm *>(&d);
    if (!e)
      qFatal("not the staging editor: %s", qPrintable(d.windowTitle()));
    e->show();
    QApplication::setActiveWindow(e);
    return *e;
  }
  static void key(QDialog &e, Qt::Key k) {
    QWidget *w = QApplication::focusWidget();
    QTest::keyClick(w && w->window() == &e ? w : &e, k);
  }
  static void retype(QWidget *edit, const QString &text) {
    auto *line = qobject_cast<QLineEdit *>(edit);
    QVERIFY(line);
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    line->insert(text); // typed through the input method
  }
  // The sort chooser answered with its n-th order; the orders offered are kept.
  zr::ui::ModalHandler sortBy(int n, QStringList *offered) {
    return [this, n, offered](QDialog &d) -> int {
      m_seen << d.windowTitle();
      auto *s = dynamic_cast<zr::ctl::TSelectItemForm *>(&d);
      if (!s)
        return QDialog::Rejected;
      offered->clear();
      for (QAbstractButton *b : s->RadioGroup->buttons())
        *offered << b->text();
      s->RadioGroup->button(n)->setChecked(true);
      s->ButtonOk->click();
      return s->result();
    };
  }
  static QString cell(TIntoArchiveForm *f, int row, const QString &field) {
    f->Query->moveTo(row);
    return f->Query->fieldByName(field)->asString();
  }
  // Answers the operation chooser with its first or second choice.
  static zr::ui::ModalHandler choose(int which) {
    return [which](QDialog &d) -> int {
      auto *c = dynamic_cast<zr::ctl::TSelectReportForm *>(&d);
      if (!c)
        return QDialog::Rejected;
      (which == 1 ? c->RadioButton1 : c->RadioButton2)->setChecked(true);
      return QDialog::Accepted;
    };
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    zr::db::CurrentUserId = u"U01"_qs;
    zr::db::CurrentUserName = u"管理员"_qs;
    zr::db::CurrentUserIsSystem = true;
    zr::db::ArchiveNumberingMode = 0;
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) "
               u"VALUES('201001','收文',1,'201')"_qs);
    m_db->exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT,VERIFY_RIGHT) "
        u"VALUES('U01',1,6,'是','是','是')"_qs);
    m_main = std::make_unique<QWidget>();
    m_main->resize(1100, 760);
    m_main->show();
    m_seen.clear();
    m_modal = std::make_unique<zr::ui::ModalHandlerGuard>([this](QDialog &d) {
      m_seen << d.windowTitle();
      return int(QDialog::Rejected);
    });
  }
  void cleanup() {
    m_main.reset();
    m_modal.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  void opensOnTheFirstCategory() {
    stage(u"S1"_qs, u"201001"_qs, u"N1"_qs, u"甲"_qs);
    stage(u"S2"_qs, u"201"_qs, u"N2"_qs, u"乙"_qs);
    stage(u"S3"_qs, u"202"_qs, u"N3"_qs, u"丙"_qs);
    TIntoArchiveForm *f = open();
    QCOMPARE(f->windowTitle(), u"EXCEL资料导入管理窗口"_qs);
    QCOMPARE(f->ZRTreeView->topLevelItemCount(), 4);
    QCOMPARE(f->CurrentCategoryId, u"201"_qs);
    QCOMPARE(f->Query->recordCount(), 2); // the category and its sub-categories
    QCOMPARE(f->button_add->text(), u"导入F5"_qs);
    QCOMPARE(f->button_close->text(), u"移动"_qs);
    QCOMPARE(f->Button_Move->text(), u"关闭F12"_qs);
    QVERIFY(!f->button_save->isVisible() && !f->button_cancel->isVisible() && !f->button_print->isVisible());
    QVERIFY(f->button_check->isEnabled() && f->Button_Other->isEnabled());
    QCOMPARE(f->LabelNotice->text(), u"审核后的临时档案数据库中档案将移动到正式的档案数据库中"_qs);
    const int number = f->DBGrid1->columnOf(u"ARCHIVE_ID"_qs);
    QCOMPARE(f->DBGrid1->model()->headerData(number, Qt::Horizontal).toString(), u"档案编号"_qs);
    QVERIFY(f->SelectCategory(u"202"_qs));
    QCOMPARE(f->Query->recordCount(), 1);
    QVERIFY(f->SelectCategory(u"201001"_qs));
    QCOMPARE(cell(f, 0, u"ARCHIVE_NAME"_qs), u"甲"_qs);
    press(f, Qt::Key_F12);
    QTRY_VERIFY(!f->isVisible());
  }

  // Category grants narrow the tree of a user who is not a system user; nothing in the system
  // writes them, so without any grant the user sees every category (else no clerk could ever
  // import). With no category to show, the system's explanations.
  void noCategoryRights() {
    zr::db::CurrentUserIsSystem = false;
    QCOMPARE(open()->ZRTreeView->topLevelItemCount(), 4);
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
    TIntoArchiveForm *f = open();
    QCOMPARE(f->ZRTreeView->topLevelItemCount(), 0);
    QTest::mouseClick(f->button_add, Qt::LeftButton);
    QTest::mouseClick(f->button_edit, Qt::LeftButton);
    QCOMPARE(
        texts(),
        (QStringList{u"1 您没有看任何类别档案的权限,请与系统管理员联系给您授权!\r\n2 必须先关闭这个窗口，"
                     u"然后打开“档案类别录入编辑”窗口输入档案类别资料"_qs,
                     u"必须先关闭这个窗口，然后打开“档案类别录入编辑”窗口输入档案类别资料"_qs}));
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) VALUES "
        u"('201','文书档案',1,'G001'),('203','会计档案',3,'G001')"_qs);
    m_db->exec(u"INSERT INTO SYS_USER_REGION_RIGHT_TABLE(USE_ID,ARCHIVE_TYPE_ID) VALUES('U01','203')"_qs);
    TIntoArchiveForm *g = open();
    QCOMPARE(g->ZRTreeView->topLevelItemCount(), 1);
    QCOMPARE(g->CurrentCategoryId, u"203"_qs);
  }

  // "导入F5" opens the import on the selected category and the list shows what came in.
  void importThroughTheWindow() {
    TIntoArchiveForm *f = open();
    QVERIFY(f->SelectCategory(u"201001"_qs));
    QString shownCategory;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) -> int {
      if (auto *pairs = dynamic_cast<TSelectExcelFieldForm *>(&d)) {
        for (const auto &[h, c] :
             {std::pair{u"档号"_qs, u"档案编号"_qs}, std::pair{u"题名"_qs, u"档案名称"_qs}}) {
          pairs->ZRComboBox1->setCurrentIndex(pairs->ZRComboBox1->findText(h));
          pairs->ZRComboBox2->setCurrentIndex(pairs->ZRComboBox2->findText(c));
          QTest::mouseClick(pairs->Button_Right1, Qt::LeftButton);
        }
        QTest::mouseClick(pairs->Button_ok, Qt::LeftButton);
        return pairs->result();
      }
      if (auto *into = dynamic_cast<TSelectExcelIntoForm *>(&d)) {
        shownCategory = into->ZRComboEdit2->text();
        m_prompts->get().queueFile(qEnvironmentVariable("ZR_TEST_FIXTURES") + u"/excel/volumes.xlsx"_qs);
        into->ZRComboEdit1->clickButton();
        m_prompts->get().queueAnswer(Answer::Yes);
        QTest::mouseClick(into->Button_ok, Qt::LeftButton);
        return into->result();
      }
      return QDialog::Accepted; // the list of failed rows
    });
    press(f, Qt::Key_F5);
    QCOMPARE(shownCategory, u"文书档案 收文"_qs);
    QCOMPARE(f->Query->recordCount(), 4);
    QCOMPARE(col(u"SELECT DISTINCT ARCHIVE_TYPE_ID FROM ZR_TARCHIVE_MASTER_TABLE"_qs),
             QStringList{u"201001"_qs});
  }

  // The list as the browser shows it: the category's name first, "合计" and the count in the
  // footer, in the order picked in "排序方式选择", which is asked again only for another
  // top-level category, and not at all when the layout has one sortable column.
  void listOrderAndTotals() {
    stage(u"S1"_qs, u"201"_qs, u"N2"_qs, u"乙"_qs);
    stage(u"S2"_qs, u"201001"_qs, u"N1"_qs, u"丙"_qs);
    stage(u"S3"_qs, u"201"_qs, u"N3"_qs, u"甲"_qs);
    stage(u"S4"_qs, u"203"_qs, u"N4"_qs, u"丁"_qs);
    zr::catalogue::LoadLayout(*m_db, zr::catalogue::LayoutLevel::Volume, u"203"_qs);
    m_db->exec(u"UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_ORDER_TYPE = '否' WHERE ARCHIVE_TYPE_ID = '203' "
               u"AND FIELD_NAME <> 'ARCHIVE_ID'"_qs);
    QStringList offered;
    zr::ui::ModalHandlerGuard guard(sortBy(2, &offered));
    TIntoArchiveForm *f = open();
    QCOMPARE(m_seen, QStringList{u"排序方式选择"_qs});
    QCOMPARE(offered, (QStringList{u"按档案编号排序"_qs, u"按档案名称排序"_qs, u"按档案日期排序"_qs,
                                   u"按保密等级排序"_qs, u"按存放位置排序"_qs, u"按档案备注排序"_qs}));
    QCOMPARE((QStringList{cell(f, 0, u"ARCHIVE_NAME"_qs), cell(f, 1, u"ARCHIVE_NAME"_qs),
                          cell(f, 2, u"ARCHIVE_NAME"_qs)}),
             (QStringList{u"丙"_qs, u"甲"_qs, u"乙"_qs})); // GBK order
    QCOMPARE(cell(f, 0, u"ARCHIVE_TYPE_NAME"_qs), u"收文"_qs);
    QTRY_COMPARE(f->DBGrid1->footerText(f->DBGrid1->columnOf(u"ARCHIVE_ID"_qs)), u"3"_qs);
    QCOMPARE(f->DBGrid1->footerText(f->DBGrid1->columnOf(u"ARCHIVE_TYPE_NAME"_qs)), u"合计"_qs);
    QVERIFY(f->SelectCategory(u"201001"_qs)); // same top level: same order, not asked
    QCOMPARE(m_seen.size(), 1);
    QTRY_COMPARE(f->DBGrid1->footerText(f->DBGrid1->columnOf(u"ARCHIVE_ID"_qs)), u"1"_qs);
    QVERIFY(f->SelectCategory(u"203"_qs)); // one sortable column: by number, not asked
    QCOMPARE(m_seen.size(), 1);
    QCOMPARE(f->Query->recordCount(), 1);
    QVERIFY(f->SelectCategory(u"202"_qs));
    QCOMPARE(m_seen, (QStringList{u"排序方式选择"_qs, u"排序方式选择"_qs}));
  }

  // "编辑F6" opens the staging editor on the record in editing; saving runs the archive's
  // checks, and a refused save leaves the stored row as it was.
  void editorSaves_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::newRow("corrected") << u"N9"_qs << u"乙改"_qs << QString();
    QTest::newRow("number already archived") << u"N1"_qs << u"乙改"_qs << u"档案编号重复"_qs;
    QTest::newRow("no number") << QString() << u"乙改"_qs << u"必须输入档案编号"_qs;
    QTest::newRow("no name") << u"N9"_qs << QString() << u"必须输入档案名称"_qs;
    QTest::newRow("quote in the name") << u"N9"_qs << u"O'Brien"_qs << QString();
  }
  void editorSaves() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, message);
    put(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"A1"_qs, u"202"_qs, u"N1"_qs, u"已归档"_qs);
    stage(u"S1"_qs, u"201001"_qs, u"N5"_qs, u"乙"_qs);
    zr::db::WorkingDate = u"2026-12-13"_qs;
    TIntoArchiveForm *f = open();
    QStringList seen;
    bool editing = false, verifyEnabled = true, stillEditing = true;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) -> int {
      TEditIntoArchivesForm &e = editor(d);
      seen << e.windowTitle() << e.Label24->text() << e.button_Ok->text();
      editing = e.DataSet->isEditing();
      verifyEnabled = e.button_Ok->isVisible() && e.button_Ok->isEnabled();
      retype(e.ZRDBEdit41, number);
      retype(e.placedEditor(u"ARCHIVE_NAME"_qs), name);
      key(e, Qt::Key_F8);
      stillEditing = e.DataSet->isEditing();
      if (stillEditing)
        key(e, Qt::Key_F9);
      key(e, Qt::Key_F12);
      return e.result();
    });
    press(f, Qt::Key_F6);
    QCOMPARE(seen, (QStringList{u"档案资料录入编辑窗口"_qs, u"文书档案 收文"_qs, u"审核[F3]"_qs}));
    QVERIFY(editing);
    QVERIFY(!verifyEnabled); // not while the record is being changed
    QCOMPARE(stillEditing, !message.isEmpty());
    QCOMPARE(texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(zr::test::rows(*m_db, u"SELECT ARCHIVE_ID,ARCHIVE_NAME,EDIT_NAME,EDIT_DATE FROM "
                                   u"ZR_TARCHIVE_MASTER_TABLE"_qs),
             QStringList{message.isEmpty() ? number + u'|' + name + u"|管理员|" + zr::db::today() : u"N5|乙||"_qs});
    QCOMPARE(col(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"1"_qs});
    QCOMPARE(cell(f, 0, u"ARCHIVE_ID"_qs), message.isEmpty() ? number : u"N5"_qs);
  }

  // "审核[F3]" in the editor: a refused record stays with its reason; corrected and saved, the
  // same record goes into the archive and leaves the list, and the editor shows the next one.
  void editorVerifies() {
    put(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"A1"_qs, u"202"_qs, u"N1"_qs, u"已归档"_qs);
    stage(u"S1"_qs, u"201"_qs, u"N1"_qs, u"甲"_qs);
    stage(u"S2"_qs, u"201001"_qs, u"N2"_qs, u"乙"_qs);
    TIntoArchiveForm *f = open();
    f->Query->first();
    QStringList refused, after;
    bool verifyEnabled = false;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) -> int {
      TEditIntoArchivesForm &e = editor(d);
      key(e, Qt::Key_F9); // opened editing: give it up, then verify as stored
      verifyEnabled = e.button_Ok->isEnabled();
      key(e, Qt::Key_F3);
      refused = texts();
      key(e, Qt::Key_F6);
      retype(e.ZRDBEdit41, u"N7"_qs);
      key(e, Qt::Key_F8);
      key(e, Qt::Key_F3);
      after << e.DataSet->fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString() << e.Label24->text();
      key(e, Qt::Key_F12);
      return e.result();
    });
    press(f, Qt::Key_F6);
    QVERIFY(verifyEnabled);
    QCOMPARE(refused, (QStringList{u"档案编号重复"_qs, u"数据保存过程发生错误"_qs}));
    QCOMPARE(texts().size(), 2); // the second verification said nothing
    QCOMPARE(after, (QStringList{u"S2"_qs, u"文书档案 收文"_qs}));
    QCOMPARE(zr::test::rows(*m_db, u"SELECT ARCHIVE_RECORD_ID,ARCHIVE_ID,ARCHIVE_NAME FROM "
                                   u"ZR_ARCHIVE_MASTER_TABLE ORDER BY 1"_qs),
             (QStringList{u"A1|N1|已归档"_qs, u"S1|N7|甲"_qs}));
    QCOMPARE(col(u"SELECT ARCHIVE_RECORD_ID FROM ZR_TARCHIVE_MASTER_TABLE"_qs), QStringList{u"S2"_qs});
    QCOMPARE(f->Query->recordCount(), 1);
    QTRY_COMPARE(f->DBGrid1->footerText(f->DBGrid1->columnOf(u"ARCHIVE_ID"_qs)), u"1"_qs);
  }

  // "增加[F5]" in the editor stages a new record in the selected category, with its own key and
  // creator; the list shows it.
  void editorAdds() {
    stage(u"S1"_qs, u"201001"_qs, u"N1"_qs, u"甲"_qs);
    zr::db::WorkingDate = u"2026-12-13"_qs;
    TIntoArchiveForm *f = open();
    QVERIFY(f->SelectCategory(u"201001"_qs));
    QString banner;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) -> int {
      TEditIntoArchivesForm &e = editor(d);
      key(e, Qt::Key_F9);
      key(e, Qt::Key_F5);
      banner = e.Label24->text();
      retype(e.ZRDBEdit41, u"N2"_qs);
      retype(e.placedEditor(u"ARCHIVE_NAME"_qs), u"新卷"_qs);
      key(e, Qt::Key_F8);
      key(e, Qt::Key_F12);
      return e.result();
    });
    press(f, Qt::Key_F6);
    QCOMPARE(banner, u"文书档案 收文"_qs);
    QVERIFY(texts().isEmpty());
    QCOMPARE(zr::test::rows(*m_db,
                            u"SELECT ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,CREATE_NAME,CREATE_DATE FROM "
                            u"ZR_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID LIKE 'A%'"_qs),
             QStringList{u"201001|N2|新卷|管理员|"_qs + zr::db::today()}); // a new record is stamped with the day it is made
    QCOMPARE(f->Query->recordCount(), 2);
  }

  // A double click shows the record without editing it; verifying is open at once.
  void doubleClickShows() {
    stage(u"S1"_qs, u"201"_qs, u"N1"_qs, u"甲"_qs);
    TIntoArchiveForm *f = open();
    bool editing = true, verifyEnabled = false;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) -> int {
      TEditIntoArchivesForm &e = editor(d);
      editing = e.DataSet->isEditing();
      verifyEnabled = e.button_Ok->isEnabled();
      key(e, Qt::Key_F12);
      return e.result();
    });
    f->DBGrid1DblClick();
    QVERIFY(!editing);
    QVERIFY(verifyEnabled);
    QVERIFY(texts().isEmpty());
  }

  // One record: a number already archived keeps it with the reason; the next one moves.
  void verifyOne() {
    put(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"A1"_qs, u"202"_qs, u"N1"_qs, u"已归档"_qs);
    stage(u"S1"_qs, u"201"_qs, u"N1"_qs, u"甲"_qs);
    stage(u"S2"_qs, u"201"_qs, u"N2"_qs, u"乙"_qs);
    TIntoArchiveForm *f = open();
    f->Query->first();
    QTest::mouseClick(f->button_check, Qt::LeftButton);
    QCOMPARE(texts(), (QStringList{u"档案编号重复"_qs, u"数据保存过程发生错误"_qs}));
    QCOMPARE(f->Query->recordCount(), 2);
    f->Query->moveTo(1);
    QTest::mouseClick(f->button_check, Qt::LeftButton);
    QCOMPARE(texts().size(), 2);
    QCOMPARE(f->Query->recordCount(), 1);
    QCOMPARE(col(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY 1"_qs),
             (QStringList{u"A1"_qs, u"S2"_qs}));
    // under one series per top-level category the other category's number no longer counts
    zr::db::ArchiveNumberingMode = 1;
    f->Query->first();
    QTest::mouseClick(f->button_check, Qt::LeftButton);
    QCOMPARE(f->Query->recordCount(), 0);
  }

  // After a refused "审核" the next "编辑F6" opens the editor on the record at once, saying
  // nothing more; and again after a refused "审核[F3]" in the editor itself.
  void editAfterRefusedVerify() {
    put(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"A1"_qs, u"202"_qs, u"N1"_qs, u"已归档"_qs);
    stage(u"S1"_qs, u"201"_qs, u"N1"_qs, u"甲"_qs);
    TIntoArchiveForm *f = open();
    f->Query->first();
    QTest::mouseClick(f->button_check, Qt::LeftButton);
    QCOMPARE(texts(), (QStringList{u"档案编号重复"_qs, u"数据保存过程发生错误"_qs}));
    m_prompts->get().clear();
    int opened = 0;
    bool editing = false;
    QStringList inEditor;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) -> int {
      TEditIntoArchivesForm &e = editor(d);
      ++opened;
      editing = e.DataSet->isEditing();
      key(e, Qt::Key_F9);
      key(e, Qt::Key_F3); // refused again, in the editor
      inEditor = texts();
      m_prompts->get().clear();
      key(e, Qt::Key_F6);
      editing = editing && e.DataSet->isEditing();
      key(e, Qt::Key_F9);
      key(e, Qt::Key_F12);
      return e.result();
    });
    press(f, Qt::Key_F6);
    QCOMPARE(opened, 1);
    QVERIFY(editing);
    QCOMPARE(inEditor, (QStringList{u"档案编号重复"_qs, u"数据保存过程发生错误"_qs}));
    QCOMPARE(texts(), QStringList());
    press(f, Qt::Key_F6);
    QCOMPARE(opened, 2);
    QCOMPARE(texts(), QStringList());
  }

  // 750 records, every tenth already archived: the batch moves the rest, names the reason
  // once, and leaves the other category alone.
  void batchVerify() {
    {
      zr::sql::Transaction tx(*m_db);
      for (int i = 0; i < 750; ++i)
        stage(u"S"_qs + QString::number(i).rightJustified(4, u'0'), u"201001"_qs,
              u"N"_qs + QString::number(i), u"卷"_qs);
      for (int i = 0; i < 750; i += 10)
        put(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"A"_qs + QString::number(i), u"203"_qs,
            u"N"_qs + QString::number(i), u"旧"_qs);
      stage(u"X1"_qs, u"202"_qs, u"M1"_qs, u"别的"_qs);
      tx.commit();
    }
    TIntoArchiveForm *f = open();
    QCOMPARE(f->Query->recordCount(), 750);
    {
      zr::ui::ModalHandlerGuard guard(choose(1));
      QTest::mouseClick(f->Button_Other, Qt::LeftButton);
    }
    QStringList kept;
    for (int i = 0; i < 200; i += 10)
      kept << u"N"_qs + QString::number(i);
    QCOMPARE(texts(),
             (QStringList{
                 u"是否审核列表中“文书档案”的 750 个临时档案，审核后移到正式的档案数据库中 ?"_qs,
                 u"数据导入审核完成：675 个临时档案移到了正式的档案数据库中，75 个没有导入（档案编号 "_qs +
                     kept.join(u"、") + u" 等）,没导入的资料是下面的原因造成的\n\r档案编号重复"}));
    QCOMPARE(f->Query->recordCount(), 75);
    QCOMPARE(col(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID LIKE 'S%'"_qs),
             QStringList{u"675"_qs});
    QCOMPARE(col(u"SELECT COUNT(*) FROM ZR_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '202'"_qs),
             QStringList{u"1"_qs});
  }

  // Batch delete asks first and deletes only the rows the list shows (find condition and
  // category); a "no" deletes nothing.
  void batchDelete() {
    stage(u"S1"_qs, u"201001"_qs, u"N1"_qs, u"甲一"_qs);
    stage(u"S2"_qs, u"201001"_qs, u"N2"_qs, u"乙二"_qs);
    stage(u"S3"_qs, u"201"_qs, u"N3"_qs, u"甲三"_qs);
    stage(u"S4"_qs, u"202"_qs, u"N4"_qs, u"甲四"_qs);
    TIntoArchiveForm *f = open();
    QVERIFY(f->SelectCategory(u"201001"_qs));
    f->FindCondition = u"(ARCHIVE_NAME LIKE '甲%')"_qs; // as the find dialog leaves it
    f->LoadList();
    QCOMPARE(f->Query->recordCount(), 1);
    zr::ui::ModalHandlerGuard guard(choose(2));
    m_prompts->get().queueAnswer(Answer::No);
    QTest::mouseClick(f->Button_Other, Qt::LeftButton);
    QCOMPARE(col(u"SELECT COUNT(*) FROM ZR_TARCHIVE_MASTER_TABLE"_qs), QStringList{u"4"_qs});
    m_prompts->get().queueAnswer(Answer::Yes);
    QTest::mouseClick(f->Button_Other, Qt::LeftButton);
    const QString question = u"是否删除列表中显示的全部临时档案（“收文”中符合查找条件的 1 个） ?"_qs;
    QCOMPARE(texts(), (QStringList{question, question, u"数据删除完成：删除了 1 个临时档案"_qs}));
    QVERIFY(m_prompts->get().entries().first().defaultNo);
    QCOMPARE(col(u"SELECT ARCHIVE_RECORD_ID FROM ZR_TARCHIVE_MASTER_TABLE ORDER BY 1"_qs),
             (QStringList{u"S2"_qs, u"S3"_qs, u"S4"_qs}));
    QCOMPARE(f->Query->recordCount(), 0);
  }

  // "移动" gives the record the chosen category and nothing else changes.
  void moveToAnotherCategory() {
    stage(u"S1"_qs, u"201001"_qs, u"N1"_qs, u"甲"_qs);
    stage(u"S2"_qs, u"201001"_qs, u"N2"_qs, u"乙"_qs);
    TIntoArchiveForm *f = open();
    QVERIFY(f->SelectCategory(u"201001"_qs));
    f->Query->first();
    zr::ui::ModalHandlerGuard guard([](QDialog &d) -> int {
      auto *c = dynamic_cast<zr::catalogue::TSelectArchivesTypeForm *>(&d);
      if (!c)
        return QDialog::Rejected;
      c->ZRTreeView->setCurrentItem(c->ZRTreeView->FindNode(u"202"_qs));
      QTest::mouseClick(c->Button_ok, Qt::LeftButton);
      return c->result();
    });
    QTest::mouseClick(f->button_close, Qt::LeftButton);
    QCOMPARE(zr::test::rows(*m_db, u"SELECT ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME "
                                   u"FROM ZR_TARCHIVE_MASTER_TABLE ORDER BY 1"_qs),
             (QStringList{u"S1|202|N1|甲"_qs, u"S2|201001|N2|乙"_qs}));
    QCOMPARE(f->Query->recordCount(), 1);
    QVERIFY(f->isVisible()); // the caption is "移动": the window stays
  }
};

QTEST_MAIN(TestIntoArchiveForm)
#include "tst_intoarchiveform.moc"
