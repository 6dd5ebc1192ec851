// The preview window driven as a user would: its keys and buttons, the margin dialog (refusals,
// the row saved then updated, the next preview laid out with it), report variants, a custom
// paper size in the designer's page setup, and "导到Excel" read back.
#include "controls/find/findforms.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "platform/report/reportdesigner.h"
#include "platform/report/reportpreview.h"
#include "platform/ui/common.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/workbook/sheetreader.h"
#include "printing/fixedlists.h"
#include "printing/printpreviews.h"
#include "printing/tprevform.h"
#include "printing/tsetprintform.h"
#include "printing/tsetprintpaperform.h"
#include "tests/support/testenv.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

using namespace zr::printing;

// Drives the print preview window, the margin dialog, report variants, the Excel export, the
// category print chooser and the designer's custom paper setup through their own buttons and keys.
// m_prompts scripts every message box and file dialog: it records each prompt's text and hands out
// queued file names and answers. ModalHandlerGuard routes each modal dialog to a lambda that fills
// and closes it and returns its result code. init builds the environment, registers its database
// and installs the prompter, in that order. cleanup first deletes forms that closed during the
// test, while the database and prompter still exist.
class TestPrevForm : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points into m_env's database and is valid only between init and cleanup.
  zr::sql::Database *m_db = nullptr;
  // The scripted prompter is recreated per test, so texts() holds only that test's prompts until
  // cleared.
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;

  // Returns each result row as one string, with its fields joined by '|'.
  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  // IDs run U10, U11 and so on. The day cycles 1–9 through i % 9 + 1, so the tenth user (i = 9,
  // U19) again gets day 01.
  void addUsers(int n) {
    for (int i = 0; i < n; ++i)
      m_db->exec(QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,STOP_RIGHT,NOTE,CREATE_DATE) "
                                "VALUES('U%1','用户%1','有效','备注%1','2024-05-0%2')")
                     .arg(i + 10)
                     .arg(i % 9 + 1));
  }
  static void type(QWidget *edit, const QString &text) {
    // The static cast assumes the widget is a TZREdit.
    auto *e = static_cast<zr::controls::TZREdit *>(edit);
    e->setFocus();
    e->selectAll();
    // Select-all then Delete empties the box, and real key clicks go through the edit's own key
    // handling. An empty string therefore leaves the box empty.
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    zr::db::OrganisationName = QStringLiteral("某市档案馆");
  }
  void cleanup() {
    // Forms closed during the test are deleted here while their database and prompter still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  void keysAndNavigation() {
    // Sixty users give the preview at least two pages, so navigation between pages can be checked.
    addUsers(60);
    QPointer<TPrevForm> f = PreviewUserList(nullptr);
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), u"打印预览窗口"_qs);
    QCOMPARE(f->height(), 575);
    QVERIFY(f->OwnQRPre->pageCount() >= 2);
    const QString n = QString::number(f->OwnQRPre->pageCount());
    // The first status line has no space after the comma. After navigating, the text shows "页,
    // 第N页" with a space, and both forms are pinned.
    QCOMPARE(f->sbarPrint->text(), u"总共" + n + u"页,第1页");
    for (QToolButton *b : {f->sbtn100, f->sbtnAll, f->sbtnFirst, f->sbtnPre, f->sbtnNext, f->sbtnEnd,
                           f->PrintSB, f->Button_Set, f->Button_Excel, f->CloseSB})
      QVERIFY2(b->isVisible(), qPrintable(b->objectName()));
    QStringList captions;
    for (QToolButton *b : {f->sbtn100, f->sbtnAll, f->sbtnFirst, f->sbtnPre, f->sbtnNext, f->sbtnEnd,
                           f->PrintSB, f->Button_Set, f->Button_Excel, f->CloseSB})
      captions << b->text();
    QCOMPARE(captions,
             (QStringList{u"按1:1显示"_qs, u"整页显示"_qs, u"第一页"_qs, u"前一页"_qs, u"下一页"_qs,
                          u"末一页"_qs, u"F11 打印"_qs, u"打印设置"_qs, u"导到Excel"_qs, u"F4 关闭"_qs}));
    f->sbtnNext->click();
    QCOMPARE(f->sbarPrint->text(), u"总共" + n + u"页, 第2页");
    f->sbtnEnd->click();
    QCOMPARE(f->OwnQRPre->currentPage(), f->OwnQRPre->pageCount());
    // Next on the last page keeps the page, so the status still shows the last page.
    f->sbtnNext->click(); // stays on the last page
    QCOMPARE(f->sbarPrint->text(), u"总共" + n + u"页, 第" + n + u"页");
    f->sbtnFirst->click();
    // Previous on the first page stays on page 1.
    f->sbtnPre->click();
    QCOMPARE(f->sbarPrint->text(), u"总共" + n + u"页, 第1页");

    // The pop-up menu's items and zoom steps; 1:1 and whole page.
    QCOMPARE(f->PopupMenu->actions().size(), 3);
    QCOMPARE(f->PrinterSetupItem->text(), u"打印机设定"_qs);
    f->ZoomInItem->trigger();
    QVERIFY(f->OwnQRPre->zoom() > 1.0);
    f->ZoomOutItem->trigger();
    f->ZoomOutItem->trigger();
    QVERIFY(f->OwnQRPre->zoom() < 1.0);
    f->sbtn100->click();
    // 1:1 sets the zoom to exactly 1.0. Whole-page then shrinks the sheet to fit the window.
    QCOMPARE(f->OwnQRPre->zoom(), 1.0);
    f->sbtnAll->click();
    QVERIFY(f->OwnQRPre->zoom() < 1.0);

    // Ctrl+P redraws without a question; F11 without a printer says so; F4 and Esc close.
    QTest::keyClick(f, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(m_prompts->get().texts().isEmpty());
    // The printer message is checked only where no printer is installed.
    if (!zr::report::printerInstalled()) {
      QTest::keyClick(f, Qt::Key_F11);
      QCOMPARE(m_prompts->get().texts(), QStringList{u"未安装打印机"_qs});
    }
    QTest::keyClick(f, Qt::Key_F4);
    // Closing defers the delete. Flushing it clears the QPointer, proving the window went away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f);
    f = PreviewUserList(nullptr);
    QTest::keyClick(f, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f);
  }

  // "打印到PDF文件" needs no printer: the list goes into the file named, under the report's title.
  void printToPdfFile() {
    addUsers(3);
    QPointer<TPrevForm> f = PreviewUserList(nullptr);
    QVERIFY(f);
    QVERIFY(f->PdfSB->isVisible());
    QCOMPARE(f->PdfSB->text(), u"打印到PDF文件"_qs);
    // The path is given without an extension, and the form adds ".pdf".
    const QString pdf = m_env->root() + u"/users";
    m_prompts->get().queueFile(pdf);
    f->PdfSB->click();
    QCOMPARE(m_prompts->get().texts(), QStringList());
    QCOMPARE(m_prompts->get().fileRequests().size(), 1);
    // The file dialog's suggested name is the report title plus ".pdf".
    QCOMPARE(m_prompts->get().fileRequests().first().directory, u"用户列表.pdf"_qs);
    QVERIFY(QFileInfo(pdf + u".pdf").size() > 0);
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void marginsRefused_data() {
    QTest::addColumn<QStringList>("typed"); // top, bottom, left, right
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // An empty top margin gets its own message, while an empty bottom margin (next row) is
    // reported as not greater than zero.
    QTest::newRow("top empty") << QStringList{u""_qs, u"10"_qs, u"10"_qs, u"10"_qs} << u"必须输入上边距"_qs
                               << u"ZREdit1"_qs;
    QTest::newRow("top zero") << QStringList{u"0"_qs, u"10"_qs, u"10"_qs, u"10"_qs}
                              << u"上边距不能小于等于零"_qs << u"ZREdit1"_qs;
    QTest::newRow("bottom empty") << QStringList{u"10"_qs, u""_qs, u"10"_qs, u"10"_qs}
                                  << u"下边距不能小于等于零"_qs << u"ZREdit2"_qs;
    QTest::newRow("left empty") << QStringList{u"10"_qs, u"10"_qs, u""_qs, u"10"_qs} << u"必须输入左边距"_qs
                                << u"ZREdit3"_qs;
    QTest::newRow("left zero") << QStringList{u"10"_qs, u"10"_qs, u"0"_qs, u"10"_qs}
                               << u"左边距不能小于等于零"_qs << u"ZREdit3"_qs;
    QTest::newRow("right zero") << QStringList{u"10"_qs, u"10"_qs, u"10"_qs, u"0"_qs}
                                << u"右边距不能小于等于零"_qs << u"ZREdit4"_qs;
    // A top margin past the sheet used to turn the bottom negative; now the pair is refused.
    QTest::newRow("top and bottom fill the height")
        << QStringList{u"290"_qs, u"7"_qs, u"10"_qs, u"10"_qs}
        << u"上边距与下边距之和必须小于纸张高度297毫米"_qs << u"ZREdit2"_qs;
    // 100 + 110 = 210 equals the sheet width, so the pair is refused and focus goes to the right
    // box.
    QTest::newRow("left and right fill the width")
        << QStringList{u"10"_qs, u"10"_qs, u"100"_qs, u"110"_qs}
        << u"左边距与右边距之和必须小于纸张宽度210毫米"_qs << u"ZREdit4"_qs;
  }
  void marginsRefused() {
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TSetPrintForm f;
    // The sheet size is in millimetres: A4 portrait.
    f.setPageSize(210, 297);
    f.setMargins({10, 10, 10, 10});
    f.show();
    // Making the dialog active lets it take keyboard focus for the focus checks.
    QApplication::setActiveWindow(&f);
    const QList<zr::controls::TZREdit *> boxes{f.ZREdit1, f.ZREdit2, f.ZREdit3, f.ZREdit4};
    for (int i = 0; i < 4; ++i)
      type(boxes[i], typed[i]);
    f.Button_Ok->click();
    // A refusal shows exactly one message, returns Rejected and leaves the dialog open.
    QCOMPARE(m_prompts->get().texts(), QStringList{message});
    QCOMPARE(f.result(), int(QDialog::Rejected));
    QVERIFY(f.isVisible());
    // QTRY polls, because focus moves through events after the click.
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
  }

  void marginsIndependentAndEnterMoves() {
    TSetPrintForm f;
    f.setPageSize(210, 297);
    f.setMargins({12, 15, 18, 20});
    f.show();
    QApplication::setActiveWindow(&f);
    type(f.ZREdit1, u"30"_qs);
    QCOMPARE(f.ZREdit2->text(), u"15"_qs); // the bottom stays what it was
    // Return moves focus to the next margin box.
    QTest::keyClick(f.ZREdit1, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.ZREdit2));
    type(f.ZREdit3, u"25"_qs);
    QCOMPARE(f.ZREdit4->text(), u"20"_qs);
    f.Button_Ok->click();
    QCOMPARE(f.result(), int(QDialog::Accepted));
    // The margins come back as top, bottom, left, right.
    QCOMPARE(f.margins(), (Margins{30, 15, 25, 20}));
  }

  // The first change inserts the report's row, the next updates it, and the next preview of
  // that report is laid out with them.
  void marginsSavedAndApplied() {
    addUsers(3);
    const QString name = QString::fromUtf16(kUserListName);
    QList<QStringList> typed{{u"20"_qs, u"25"_qs, u"30"_qs, u"15"_qs},
                             {u"12"_qs, u"14"_qs, u"16"_qs, u"18"_qs}};
    // Round 0 inserts the list's row, and round 1 updates the same row.
    for (int round = 0; round < 2; ++round) {
      QPointer<TPrevForm> f = PreviewUserList(nullptr);
      int shown = 0;
      zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
        auto *s = qobject_cast<TSetPrintForm *>(&d);
        // The handler answers only the margin dialog, and any other modal dialog is rejected.
        if (!s)
          return int(QDialog::Rejected);
        ++shown;
        if (round == 1)
          [&] { QCOMPARE(s->margins(), (Margins{20, 25, 30, 15})); }(); // what the first round stored
        const QList<zr::controls::TZREdit *> boxes{s->ZREdit1, s->ZREdit2, s->ZREdit3, s->ZREdit4};
        // setText skips key events, which is enough here because the validation is exercised in
        // marginsRefused.
        for (int i = 0; i < 4; ++i)
          boxes[i]->setText(typed[round][i]);
        s->Button_Ok->click();
        return s->result();
      });
      f->Button_Set->click();
      QCOMPARE(shown, 1);
      // The preview is not laid out again, so the user is told to reopen it.
      QCOMPARE(m_prompts->get().texts(), QStringList{u"请关闭打印预览窗口后，再重新打开"_qs});
      m_prompts->get().clear();
      // Exactly one row after each round, holding the name and the margins as typed.
      QCOMPARE(
          rows(
              u"SELECT PRINT_NAME,TOP_MARGIN,BUTTOM_MARGIN,LEFT_MARGIN,RIGHT_MARGIN FROM SYS_PRINT_TABLE"_qs),
          QStringList{name + u'|' + typed[round].join(u'|')});
      f->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The next preview: the page's margins and the first text's place follow the stored row.
    QPointer<TPrevForm> f = PreviewUserList(nullptr);
    QCOMPARE(f->report().page.top, 12.0);
    QCOMPARE(f->report().page.left, 16.0);
    QCOMPARE(f->report().page.right, 18.0);
    const zr::report::Page page = f->OwnQRPre->document().page(0);
    // Page coordinates are in millimetres on the 210 mm wide sheet, so the ruled lines' horizontal
    // span should run from 16 to 210 − 18 = 192.
    double minX = 1e9, minY = 1e9, maxX = 0;
    for (const QLineF &l : page.lines) {
      minX = std::min({minX, l.x1(), l.x2()});
      maxX = std::max({maxX, l.x1(), l.x2()});
    }
    for (const auto &t : page.texts)
      minY = std::min(minY, t.rect.top());
    // Comparing hundredths avoids floating-point noise in the layout.
    QCOMPARE(qRound(minX * 100), 1600);
    QCOMPARE(qRound(maxX * 100), qRound((210 - 18) * 100.0));
    QCOMPARE(qRound(minY * 100), 1200);
    f->close();
  }

  void marginSaveFailureStillAsks() {
    addUsers(1);
    QPointer<TPrevForm> f = PreviewUserList(nullptr);
    // Without the table, saving the margins fails.
    m_db->exec(u"DROP TABLE SYS_PRINT_TABLE"_qs);
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      auto *s = qobject_cast<TSetPrintForm *>(&d);
      s->Button_Ok->click();
      return s->result();
    });
    f->Button_Set->click();
    // The save error comes first, and the reopen message still follows.
    QCOMPARE(m_prompts->get().texts(),
             (QStringList{u"设置参数保存错误"_qs, u"请关闭打印预览窗口后，再重新打开"_qs}));
    f->close();
  }

  void noReport() {
    // A form never given a report answers the settings button with a message.
    TPrevForm f;
    f.Button_Set->click();
    QCOMPARE(m_prompts->get().texts(), QStringList{u"没有报表对象"_qs});
  }

  void variants() {
    addUsers(1);
    QPointer<TPrevForm> f = PreviewUserList(nullptr);
    // Variants are separated by semicolons. The dialog offers "设置:纵向打印" as 纵向打印, as the offered
    // list shows.
    f->Variants = QStringLiteral("横向打印;设置:纵向打印;竖排");
    f->CurrentVariant = 0;
    f->VariantValueName = QStringLiteral("ZRUserPrint");
    QStringList offered;
    QString title;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      title = d.windowTitle();
      auto *s = qobject_cast<zr::ctl::TSelectItemForm *>(&d);
      if (!s)
        return int(QDialog::Rejected);
      offered.clear();
      for (QAbstractButton *b : s->RadioGroup->buttons())
        offered << b->text() + (b->isChecked() ? u"*" : u"");
      // Button index 2 is the third choice, 竖排.
      s->RadioGroup->button(2)->click();
      s->ButtonOk->click();
      return s->result();
    });
    f->Button_Set->click();
    QCOMPARE(title, u"打印设置"_qs);
    QCOMPARE(offered, (QStringList{u"横向打印*"_qs, u"纵向打印"_qs, u"竖排"_qs}));
    // The choice is stored under VariantValueName and read back from the settings.
    QCOMPARE(zr::ui::ReadSetting(u"ZRUserPrint"_qs), u"Set1"_qs);
    QCOMPARE(m_prompts->get().texts(), QStringList{u"请关闭打印预览窗口后，再重新打开"_qs});
    f->close();
  }

  void exportToExcel() {
    addUsers(3);
    // A numeric-looking note must come back from the workbook as the text 100000.
    m_db->exec(u"UPDATE SYS_USER_TABLE SET NOTE = '100000' WHERE USE_ID = 'U10'"_qs);
    QPointer<TPrevForm> f = PreviewUserList(nullptr);
    const QString path = m_env->root() + u"/users.xlsx";
    m_prompts->get().queueFile(path);
    // Answering No keeps the exported file from being opened.
    m_prompts->get().queueAnswer(zr::ui::Answer::No); // not opened now
    f->Button_Excel->click();
    QCOMPARE(m_prompts->get().texts(),
             QStringList{u"数据已导出到Excel文件:"_qs + path + u"\n是否打开这个文件 ?"});
    auto book = zr::workbook::SheetReader::open(path);
    // The headings come from the exported columns: 备注 and 建档日期 here.
    QCOMPARE(book->headings(),
             (QStringList{u"用户编号"_qs, u"用户姓名"_qs, u"用户状态"_qs, u"备注"_qs, u"建档日期"_qs}));
    QStringList got;
    QStringList fields;
    // next fills fields with one row at a time until the rows run out.
    while (book->next(fields))
      got << fields.join(u'|');
    QCOMPARE(got,
             (QStringList{u"U10|用户10|有效|100000|2024-05-01"_qs, u"U11|用户11|有效|备注11|2024-05-02"_qs,
                          u"U12|用户12|有效|备注12|2024-05-03"_qs}));
    // Cancelling the file dialog writes nothing.
    m_prompts->get().queueFile(QString());
    QFile::remove(path);
    f->Button_Excel->click();
    QVERIFY(!QFileInfo::exists(path));
    f->close();
  }

  // The category window's print: "打印选择窗口" first; closing it prints nothing, "打印序号" adds
  // the 序号 column, and a list without lines says so.
  void categoryListChooser() {
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,PRIOR_ID,ORDER_ID,ARCHIVE_TYPE_NAME) VALUES"
        u"('201','G001',1,'文书档案'),('201001','201',1,'一期')"_qs);
    // 0 rejects the chooser, 1 checks RadioButton1, and 2 checks RadioButton2, which adds the 序号
    // column.
    int answer = 0;
    QString title;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      title = d.windowTitle();
      auto *c = qobject_cast<zr::ctl::TSelectReportForm *>(&d);
      if (!c || answer == 0)
        return int(QDialog::Rejected);
      (answer == 1 ? c->RadioButton1 : c->RadioButton2)->setChecked(true);
      c->ButtonOk->click();
      return c->result();
    });
    // A rejected chooser prints nothing and returns no form.
    QVERIFY(!PrintCategoryList(nullptr, u"G001"_qs));
    QCOMPARE(title, u"打印选择窗口"_qs);
    answer = 2;
    QPointer<TPrevForm> f = PrintCategoryList(nullptr, u"201"_qs);
    QVERIFY(f);
    QCOMPARE(f->reportName(), u"档案类别列表"_qs);
    QStringList texts;
    for (const auto &t : f->OwnQRPre->document().page(0).texts)
      texts << t.text;
    // With 序号, names are unnumbered but indented ("  一期"), and "1" and "2" are the sequence
    // numbers.
    for (const QString &e :
         {u"序号"_qs, u"档案类别"_qs, u"文书档案"_qs, u"  一期"_qs, u"某市档案馆"_qs, u"1"_qs, u"2"_qs})
      QVERIFY2(texts.contains(e), qPrintable(e + u" not in " + texts.join(u'|')));
    f->close();
    answer = 1;
    // Category 999 has no lines, so the call shows 没有数据 and returns no form.
    QVERIFY(!PrintCategoryList(nullptr, u"999"_qs));
    QCOMPARE(m_prompts->get().texts(), QStringList{u"没有数据"_qs});
  }

  void customPaperSize() {
    zr::report::ReportDesigner designer;
    // Hooks the custom paper dialog into the designer's page setup.
    installPaperSetup(&designer);
    QStringList seen;
    int paperShown = 0;
    // The dialogs open nested: page setup, then the chooser from its Setup button, then the paper
    // form. The handler tells them apart by type.
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      seen << d.windowTitle();
      if (auto *c = qobject_cast<zr::ctl::TSelectReportForm *>(&d)) {
        c->RadioButton1->setChecked(true);
        c->ButtonOk->click();
        return c->result();
      }
      if (auto *p = qobject_cast<TSetPrintPaperForm *>(&d)) {
        // The sheet shows in millimetres, with no conversion factor.
        if (paperShown++ == 0) {
          [&] {
            QCOMPARE(p->ZREdit1->text(), u"210"_qs);
            QCOMPARE(p->ZREdit2->text(), u"297"_qs);
          }();
          p->ZREdit1->clear();
          p->Button_Ok->click(); // refused: no width
          p->ZREdit1->setText(u"241"_qs);
          p->ZREdit2->setText(u"280"_qs);
        }
        p->Button_Ok->click();
        return p->result();
      }
      // The designer's page setup: "Setup", then OK.
      auto *setup = d.findChild<QPushButton *>(u"Setup"_qs);
      if (!setup)
        return int(QDialog::Rejected);
      // The click opens the chooser modally, which re-enters this handler before page setup is
      // accepted.
      setup->click();
      d.accept();
      return int(QDialog::Accepted);
    });
    QVERIFY(designer.pageSetupDialog());
    // The titles arrive in the order the dialogs open.
    QCOMPARE(seen, (QStringList{u"页面设置"_qs, u"设置选择窗口"_qs, u"自定义纸张大小设置窗口"_qs}));
    QCOMPARE(m_prompts->get().texts(), QStringList{u"必须输入纸张宽度"_qs});
    // The chosen size is stored as "Custom" with width and height in millimetres, in portrait.
    QCOMPARE(designer.report().page.paper, u"Custom"_qs);
    QCOMPARE(designer.report().page.width, 241.0);
    QCOMPARE(designer.report().page.height, 280.0);
    QVERIFY(!designer.report().page.landscape);
  }
};

// Generates main(), which creates the application object and runs every private slot in turn.
QTEST_MAIN(TestPrevForm)
#include "tst_prevform.moc"
