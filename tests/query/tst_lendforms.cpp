// The loan windows driven as a clerk would: a volume's loan list and the loan form (lending,
// returning, the refusals, generated numbers, the borrower list), and the loan colours.
#include "catalogue/archivetypes.h"
#include "catalogue/tselectvalueform.h"
#include "catalogue/valuelists.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrpanel.h"
#include "controls/zredits.h"
#include "db/installer.h"
#include "framework/zrdatasource.h"
#include "framework/zrquery.h"
#include "platform/report/reportpreview.h"
#include "platform/ui/tdateform.h"
#include "printing/tselectprinttableform.h"
#include "query/lending.h"
#include "query/teditarchiveslendform.h"
#include "query/tselectarchiveslendform.h"
#include "tests/query/querytestbase.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtPrintSupport/QPrintDialog>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

using namespace zr::query;

// Drives the loan list and the loan form through the fixture. Each test queues steps in fx.steps,
// one per modal window expected, then presses a key or clicks a button on the list. It then checks
// what the prompter said and what the loan table holds. openList builds the volume query and the
// list form over it; loanForm checks that a modal window is the loan form and activates it;
// closeForm closes it and hands its result back to the handler. init adds volumes A1 and A2 under
// 201 before each test, and cleanup drops the volume query before the fixture's teardown.
class TestLendForms : public QObject {
  Q_OBJECT
  zr::test::QueryFixture fx;
  // The list form only holds a pointer to this query, so the query must outlive the form and is
  // reset in cleanup before the database goes.
  std::unique_ptr<zr::fw::TZRQuery> m_volumes;

  TSelectArchivesLendForm *openList() {
    m_volumes = std::make_unique<zr::fw::TZRQuery>();
    m_volumes->setDatabase(fx.db);
    // Ordering by ARCHIVE_ID makes W-1 (A1) the first volume and W-2 (A2) the next.
    m_volumes->setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs);
    m_volumes->OpenData();
    auto *f = new TSelectArchivesLendForm(fx.main.get());
    f->VolumeQuery = m_volumes.get();
    f->ArchiveIdCaption = u"档案编号"_qs;
    f->ArchiveNameCaption = u"档案名称"_qs;
    f->TopCategoryId = u"201"_qs;
    f->show();
    // Makes the form the active window so that press sends keys to it and not to the main widget.
    QApplication::setActiveWindow(f);
    return f;
  }
  // Selects all and inserts, replacing the editor's text as typing would.
  static void type(QLineEdit *e, const QString &text) {
    e->setFocus();
    e->selectAll();
    e->insert(text);
  }
  static TEditArchivesLendForm &loanForm(QDialog &d) {
    auto *f = qobject_cast<TEditArchivesLendForm *>(&d);
    // qFatal ends the run, because every later line of the step uses the form's members.
    if (!f)
      qFatal("expected the loan form, got %s", qPrintable(d.windowTitle()));
    QApplication::setActiveWindow(f);
    return *f;
  }
  static int closeForm(TEditArchivesLendForm &f) {
    // Clicking close sets the dialog's result, which the step returns to the modal handler.
    f.button_close->click();
    return f.result();
  }

private slots:
  void init() {
    fx.setUp();
    fx.volume(u"A1"_qs, u"201"_qs, u"W-1"_qs, u"收文一"_qs);
    fx.volume(u"A2"_qs, u"201"_qs, u"W-2"_qs, u"收文二"_qs);
  }
  void cleanup() {
    m_volumes.reset();
    fx.tearDown();
  }

  // Lending: the form refuses an incomplete loan in order and keeps the focus on the editor at
  // fault; a quote in the number or the name is stored as typed. Returning: a return date
  // before the loan date is refused, a later one saved with the stamps. A number is refused on
  // another volume too.
  void lendAndReturn() {
    auto *f = openList();
    QCOMPARE(f->windowTitle(), u"档案借阅录入编辑窗口"_qs);
    QCOMPARE(f->Label240->text(), u"档案编号: W-1  档案名称: 收文一"_qs);
    QVERIFY(!f->button_find->isVisible());
    QVERIFY(!f->button_Ok->isVisible());
    const QString today = zr::db::today();
    // The step runs inside the modal window opened by F5. The inner lambda lets a failing QCOMPARE
    // return from the checks only, so the form is still closed and the modal loop ends.
    fx.steps << [&](QDialog &d) {
      auto &e = loanForm(d);
      [&] {
        QCOMPARE(e.windowTitle(), u"档案借阅录入编辑窗口"_qs);
        QCOMPARE(e.DataSet->state(), zr::data::State::Insert);
        QVERIFY(e.ZRDBEdit1->hasFocus());
        QCOMPARE(e.ZRDBComboEdit2->text(), today);
        // F8 on an empty form is refused for the number first; once the number is typed, it is
        // refused for the borrower, with focus moved to that editor.
        QTest::keyClick(e.ZRDBEdit1, Qt::Key_F8);
        QCOMPARE(fx.said().last(), u"必须输入借阅编号"_qs);
        type(e.ZRDBEdit1, u"L'1"_qs);
        QTest::keyClick(e.ZRDBEdit1, Qt::Key_F8);
        QCOMPARE(fx.said().last(), u"必须输入借阅人员"_qs);
        QVERIFY(e.ZRDBComboEdit1->hasFocus());
        type(e.ZRDBComboEdit1, u"王'五"_qs);
        type(e.ZRDBComboEdit4, u"2000-01-01"_qs);
        QTest::keyClick(e.ZRDBComboEdit4, Qt::Key_F8);
        QCOMPARE(fx.said().last(), u"归还期限不能早于借阅日期"_qs);
        QVERIFY(e.ZRDBComboEdit4->hasFocus());
        type(e.ZRDBComboEdit4, u"2099-12-31"_qs);
        // A valid due date saves with no message: the prompter's count is unchanged and the
        // dataset leaves edit.
        const int before = int(fx.said().size());
        QTest::keyClick(e.ZRDBComboEdit4, Qt::Key_F8);
        QCOMPARE(fx.said().size(), before);
        QVERIFY(!e.DataSet->isEditing());
      }();
      return closeForm(e);
    };
    zr::test::QueryFixture::press(f, Qt::Key_F5);
    // An empty queue shows that a modal window took the step.
    QVERIFY(fx.steps.isEmpty());
    // The quotes are stored as typed. CREATE_NAME is the logged-on user's name and CREATE_DATE is
    // today.
    QCOMPARE(
        fx.rows(u"SELECT ARCHIVE_RECORD_ID, LEND_ID, LEND_NAME, LEND_DATE, RETURN_LIMIT_DATE, CREATE_NAME, "
                u"CREATE_DATE FROM ZR_ARCHIVE_LEND_TABLE"_qs),
        QStringList{u"A1|L'1|王'五|"_qs + today + u"|2099-12-31|管理员|" + today});
    QCOMPARE(f->Query->recordCount(), 1);

    // returning
    fx.steps << [&](QDialog &d) {
      auto &e = loanForm(d);
      [&] {
        QCOMPARE(e.DataSet->state(), zr::data::State::Edit);
        type(e.ZRDBComboEdit3, u"2001-05-06"_qs);
        QTest::keyClick(e.ZRDBComboEdit3, Qt::Key_F8);
        QCOMPARE(fx.said().last(), u"归还日期不能早于借阅日期"_qs);
        QVERIFY(e.DataSet->isEditing());
        type(e.ZRDBComboEdit3, today);
        QTest::keyClick(e.ZRDBComboEdit3, Qt::Key_F8);
        QVERIFY(!e.DataSet->isEditing());
      }();
      return closeForm(e);
    };
    // F6 opens the form in edit on the current loan, for the return.
    zr::test::QueryFixture::press(f, Qt::Key_F6);
    QCOMPARE(fx.rows(u"SELECT RETURN_DATE, EDIT_NAME FROM ZR_ARCHIVE_LEND_TABLE"_qs),
             QStringList{today + u"|管理员"_qs});

    // the next volume: its own (empty) list; a number in use elsewhere is refused
    f->button1_next->click();
    QCOMPARE(f->Label240->text(), u"档案编号: W-2  档案名称: 收文二"_qs);
    QCOMPARE(f->Query->recordCount(), 0);
    // F6 on the empty second volume only shows a message and no form, so no step is queued for it.
    zr::test::QueryFixture::press(f, Qt::Key_F6);
    QCOMPARE(fx.said().last(), u"没有档案资料"_qs);
    fx.steps << [&](QDialog &d) {
      auto &e = loanForm(d);
      type(e.ZRDBEdit1, u"L'1"_qs);
      type(e.ZRDBComboEdit1, u"赵六"_qs);
      QTest::keyClick(e.ZRDBComboEdit1, Qt::Key_F8);
      const bool refused = fx.said().last() == u"借阅编号重复" && e.DataSet->isEditing();
      // Cancel drops the unsaved loan before closing, so the table still holds one row.
      e.button_cancel->click();
      closeForm(e);
      return refused ? 1 : 0;
    };
    zr::test::QueryFixture::press(f, Qt::Key_F5);
    QCOMPARE(fx.said().last(), u"借阅编号重复"_qs);
    QCOMPARE(fx.rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_LEND_TABLE"_qs), QStringList{u"1"_qs});
    // Next past the last volume reports it and stays. First goes back to A1 and its one loan.
    f->button1_next->click();
    QCOMPARE(fx.said().last(), u"已到最后一个纪录"_qs);
    f->button1_first->click();
    QCOMPARE(f->Label240->text(), u"档案编号: W-1  档案名称: 收文一"_qs);
    QCOMPARE(f->Query->recordCount(), 1);
  }

  // A volume that is out is not lent again: the new loan is refused naming who has it, and
  // nothing is stored. "归还[F3]" asks, then records today's return of the current loan (a "no"
  // changes nothing, a loan already back is said so); the volume can then be lent again.
  void outVolumeAndTheReturnKey() {
    // A1 starts with an unreturned loan L1, lent to 张三 on 2024-01-02 by the fixture's defaults.
    fx.loan(u"A1"_qs, u"L1"_qs, u"2099-12-31"_qs);
    auto *f = openList();
    QVERIFY(f->button_return->isVisible());
    QVERIFY(f->button_return->isEnabled());
    auto lendTo = [&](const QString &number, const QString &borrower, bool *refused) {
      // While the form is open the step sets *refused. A refused loan stays in edit and is
      // cancelled so that the form can close.
      fx.steps << [=, this](QDialog &d) {
        auto &e = loanForm(d);
        type(e.ZRDBEdit1, number);
        type(e.ZRDBComboEdit1, borrower);
        QTest::keyClick(e.ZRDBComboEdit1, Qt::Key_F8);
        *refused = e.DataSet->isEditing();
        if (*refused)
          e.button_cancel->click();
        return closeForm(e);
      };
      zr::test::QueryFixture::press(f, Qt::Key_F5);
    };
    bool refused = false;
    lendTo(u"L2"_qs, u"赵六"_qs, &refused);
    QVERIFY(refused);
    QCOMPARE(fx.said().last(),
             u"该档案已借出未归还（借阅人员 张三，借阅编号 L1，借阅日期 2024-01-02），不能再借出"_qs);
    QCOMPARE(fx.rows(u"SELECT LEND_ID FROM ZR_ARCHIVE_LEND_TABLE"_qs), QStringList{u"L1"_qs});

    const QString today = zr::db::today();
    const QString question = u"借阅编号 L1（借阅人员 张三）的档案今天（"_qs + today + u"）归还 ?";
    // Clearing the prompter makes said() hold only the return question.
    fx.prompts->get().clear();
    // The No answer is queued before F3, so the question is answered without a real dialog.
    fx.prompts->get().queueAnswer(zr::ui::Answer::No);
    zr::test::QueryFixture::press(f, Qt::Key_F3);
    QCOMPARE(fx.said(), QStringList{question});
    QCOMPARE(fx.rows(u"SELECT COALESCE(RETURN_DATE, '-') FROM ZR_ARCHIVE_LEND_TABLE"_qs),
             QStringList{u"-"_qs});
    fx.prompts->get().queueAnswer(zr::ui::Answer::Yes);
    zr::test::QueryFixture::press(f, Qt::Key_F3);
    QCOMPARE(fx.said(), (QStringList{question, question}));
    QCOMPARE(fx.rows(u"SELECT RETURN_DATE, EDIT_NAME, EDIT_DATE FROM ZR_ARCHIVE_LEND_TABLE"_qs),
             QStringList{today + u"|管理员|" + today});
    QCOMPARE(f->Query->fieldByName(u"RETURN_DATE"_qs)->asString(), today);
    QVERIFY(!f->Query->isEditing());
    // A third F3 on the loan that is now back gives a message instead of the question.
    zr::test::QueryFixture::press(f, Qt::Key_F3);
    QCOMPARE(fx.said().last(), u"该档案借阅记录已归还（归还日期 "_qs + today + u"）");

    // Once L1 is back, the same volume accepts a new loan, L2.
    lendTo(u"L2"_qs, u"赵六"_qs, &refused);
    QVERIFY(!refused);
    QCOMPARE(
        fx.rows(u"SELECT LEND_ID || '/' || COALESCE(RETURN_DATE, '-') FROM ZR_ARCHIVE_LEND_TABLE ORDER BY "
                u"LEND_ID"_qs),
        (QStringList{u"L1/"_qs + today, u"L2/-"_qs}));
    // an empty list has no loan to return
    f->button1_next->click();
    zr::test::QueryFixture::press(f, Qt::Key_F3);
    QCOMPARE(fx.said().last(), u"没有档案借阅记录"_qs);
  }

  // With generated numbers: the year + 8 digits, in a blue read-only editor; the borrower is
  // chosen from the list by a typed part of the name (quoted: a quote finds the name), the due
  // date from the picker. Deleting the newest loan does not give its number out again.
  void generatedNumbers() {
    // This row turns on generated loan numbers, which the list shows through AutoLendId.
    fx.db->exec(u"INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('档案借阅编号','是')"_qs);
    for (const QString &n : {u"O'Neil"_qs, u"王小明"_qs})
      QVERIFY(zr::catalogue::AddValue(*fx.db, zr::catalogue::BorrowerNameList(), {}, n, u"管理员"_qs,
                                      u"2024-01-01"_qs));
    auto *f = openList();
    QVERIFY(f->AutoLendId);
    const QString year = zr::db::today().left(4);
    auto lend = [&](const QString &expectNumber) {
      fx.steps << [&, expectNumber](QDialog &d) {
        auto &e = loanForm(d);
        [&] {
          QCOMPARE(e.ZRDBEdit1->text(), expectNumber);
          QVERIFY(e.ZRDBEdit1->isReadOnly());
          QCOMPARE(e.ZRDBEdit1->focusPolicy(), Qt::ClickFocus);
          QCOMPARE(e.Label1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
          QVERIFY(e.ZRDBComboEdit1->hasFocus());
        }();
        // the borrower list, searched by "O'"
        fx.steps.prepend([&](QDialog &c) {
          auto &chooser = static_cast<zr::catalogue::TSelectEditForm &>(c);
          chooser.ZREdit1->setFocus();
          chooser.ZREdit1->clear();
          chooser.ZREdit1->insert(u"O'"_qs);
          QTest::keyClick(chooser.ZREdit1, Qt::Key_Return);
          // Exactly one borrower must match "O'". Otherwise the chooser is rejected and the name
          // check below fails.
          if (chooser.Query->recordCount() != 1) {
            qWarning("borrowers listed: %d", int(chooser.Query->recordCount()));
            return int(QDialog::Rejected);
          }
          chooser.button_Ok->click();
          return chooser.result();
        });
        e.ZRDBComboEdit1->clickButton();
        [&] {
          QCOMPARE(e.ZRDBComboEdit1->text(), u"O'Neil"_qs);
          QVERIFY(e.ZRDBComboEdit4->hasFocus());
        }();
        fx.steps.prepend([](QDialog &c) {
          auto &picker = static_cast<zr::ui::TDateForm &>(c);
          picker.setDate(QDate(2099, 1, 2));
          picker.button_ok->click();
          return picker.result();
        });
        e.ZRDBComboEdit4->clickButton();
        [&] {
          QCOMPARE(e.ZRDBComboEdit4->text(), u"2099-01-02"_qs);
          QVERIFY(e.ZRDBEdit2->hasFocus());
        }();
        QTest::keyClick(e.ZRDBEdit2, Qt::Key_F8);
        return closeForm(e);
      };
      zr::test::QueryFixture::press(f, Qt::Key_F5);
    };
    // The first loan is numbered with the year followed by 00000001.
    lend(year + u"00000001");
    f->button1_next->click(); // the first volume is out: the next loan is of the second
    lend(year + u"00000002");
    QCOMPARE(
        fx.rows(u"SELECT LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, RETURN_LIMIT_DATE FROM ZR_ARCHIVE_LEND_TABLE "
                u"ORDER BY LEND_ID"_qs),
        (QStringList{year + u"00000001|A1|O'Neil|2099-01-02", year + u"00000002|A2|O'Neil|2099-01-02"}));
    // the newest goes
    f->Query->last();
    fx.prompts->get().queueAnswer(zr::ui::Answer::Yes);
    zr::test::QueryFixture::press(f, Qt::Key_F7);
    QCOMPARE(fx.rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_LEND_TABLE"_qs), QStringList{u"1"_qs});
    lend(year + u"00000003");
    QCOMPARE(fx.rows(u"SELECT LEND_ID FROM ZR_ARCHIVE_LEND_TABLE ORDER BY LEND_ID"_qs),
             (QStringList{year + u"00000001", year + u"00000003"}));
  }

  // The loan slip: F11 offers the category's "档案借阅单", printed over the volume (M) and its
  // loans (D) to PDF; the text read back holds the volume and the loan.
  void printLoanSlip() {
    if (QStandardPaths::findExecutable(u"pdftotext"_qs).isEmpty())
      QSKIP("pdftotext (poppler-utils) is not installed");
    // Copies the seed files into the test data directory, skipping README.md and any file already
    // there. CreateCategoryTemplates must then report nothing for 201.
    zr::db::DataDirectory = fx.env->dataDir();
    const QDir seeds(zr::db::defaultSeedDirectory());
    for (const QString &name : seeds.entryList(QDir::Files))
      if (name != u"README.md" && !QFileInfo::exists(zr::db::DataDirectory + u'/' + name))
        QVERIFY(QFile::copy(seeds.filePath(name), zr::db::DataDirectory + u'/' + name));
    QCOMPARE(zr::catalogue::CreateCategoryTemplates(*fx.db, zr::db::DataDirectory, u"201"_qs), QStringList());
    fx.loan(u"A1"_qs, u"202400000007"_qs, u"2099-12-31"_qs);
    const QString pdf = fx.env->root() + u"/slip.pdf";
    // Printing goes to this PDF file until the printer is set back to empty after the press.
    zr::report::setPdfPrinter(pdf);
    auto *f = openList();
    f->VolumeLinkedPrintFields = {{u"ARCHIVE_ID"_qs, u"档案编号"_qs, u"M"_qs, true, true},
                                  {u"ARCHIVE_NAME"_qs, u"档案名称"_qs, u"M"_qs, true, true}};
    QStringList seen;
    fx.steps << [&](QDialog &d) {
      auto *p = qobject_cast<zr::printing::TSelectPrintTableForm *>(&d);
      if (!p)
        return int(QDialog::Rejected);
      // Records the caption, print index, each offered template and each field. The M fields are
      // the volume's and the D fields the loans'.
      seen << p->Title1 << p->PrintIndex;
      for (const auto &r : p->rows())
        seen << r.PrintName;
      for (const auto &x : p->MasterDetailPrintFields)
        seen << x.DataSet + x.FieldName;
      p->RadioGroup->button(0)->setChecked(true);
      // The print dialog that Button_Print raises is accepted by a prepended step.
      fx.steps.prepend([](QDialog &pd) {
        return qobject_cast<QPrintDialog *>(&pd) ? int(QDialog::Accepted) : int(QDialog::Rejected);
      });
      p->Button_Print->click();
      p->Button_Close->click();
      return p->result();
    };
    zr::test::QueryFixture::press(f, Qt::Key_F11);
    zr::report::setPdfPrinter({});
    QCOMPARE(seen.mid(0, 3),
             (QStringList{u"设置档案借阅报表(主从报表模版)"_qs, u"201N"_qs, u"档案借阅单"_qs}));
    QCOMPARE(seen.mid(3),
             (QStringList{u"MARCHIVE_ID"_qs, u"MARCHIVE_NAME"_qs, u"DLEND_ID"_qs, u"DLEND_DATE"_qs,
                          u"DLEND_NAME"_qs, u"DRETURN_LIMIT_DATE"_qs, u"DRETURN_DATE"_qs, u"DNOTE"_qs}));
    QVERIFY2(QFileInfo::exists(pdf), qPrintable(fx.said().join(u'|')));
    QProcess p;
    // With -layout and the output "-", pdftotext writes the text to standard output.
    p.start(u"pdftotext"_qs, {u"-layout"_qs, pdf, u"-"_qs});
    p.waitForFinished(30000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString &s : {u"档案借阅单"_qs, u"W-1"_qs, u"202400000007"_qs, u"张三"_qs})
      QVERIFY2(text.contains(s), qPrintable(text));
  }

  // Overdue loans (due today included) light red, loans without due date pink, returned and
  // not-yet-due ones in the grid's own colours; the highlighted row shows the state in its text.
  void colours() {
    // Due dates are offset from WorkingDate, against which the colours are judged.
    const QDate today = QDate::fromString(zr::db::WorkingDate, u"yyyy-MM-dd"_qs);
    auto day = [&](int offset) { return today.addDays(offset).toString(u"yyyy-MM-dd"_qs); };
    fx.loan(u"A1"_qs, u"L1"_qs, day(-1));
    fx.loan(u"A1"_qs, u"L2"_qs, day(0));
    fx.loan(u"A1"_qs, u"L3"_qs, day(1));
    fx.loan(u"A1"_qs, u"L4"_qs, {});
    fx.loan(u"A1"_qs, u"L5"_qs, day(-9), day(-1));
    auto *f = openList();
    QCOMPARE(f->Query->recordCount(), 5);
    auto *model = f->DBGrid->model();
    const QColor red = zr::fw::fromTColor(kOverdueColor), pink = zr::fw::fromTColor(kNoDueDateColor);
    // Expected colours in row order L1 to L5: due yesterday and due today are red, due tomorrow is
    // plain, no due date is pink, and returned is plain. An invalid QColor stands for the grid's
    // own colour.
    const QList<QColor> expected{red, red, QColor(), pink, QColor()};
    for (int row = 0; row < 5; ++row) {
      const auto plain = f->DBGrid->cellAttributes(model->index(row, 1), QStyle::State_None);
      QCOMPARE(plain.background, expected[row]);
      if (expected[row].isValid())
        QCOMPARE(plain.foreground, QColor(Qt::black));
    }
    // On the selected pink row only the text colour changes; the background is left invalid so the
    // selection colour shows.
    const auto high = f->DBGrid->cellAttributes(model->index(3, 1), QStyle::State_Selected);
    QCOMPARE(high.foreground, zr::fw::fromTColor(kNoDueDateTextColor));
    QVERIFY(!high.background.isValid());
  }
};

QTEST_MAIN(TestLendForms)
#include "tst_lendforms.moc"
