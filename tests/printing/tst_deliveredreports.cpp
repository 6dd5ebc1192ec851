// Every delivered template, printed from each window that offers it over a list with rows, as a
// clerk prints it: F11 in the window, the template chosen in the print selection, "打印到PDF文件"
// into a file. The text read back from the PDF holds each row's values on one line. And a template
// designed over the loan query with the palette prints its rows as well.
#include "catalogue/tselectarchivestyperootform.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrtreeview.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/zrquery.h"
#include "platform/report/reportdesigner.h"
#include "platform/report/reportpreview.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "printing/tcreportform.h"
#include "printing/tsaveprinttableform.h"
#include "printing/tselectprinttableform.h"
#include "query/tqueryarchivedetailform.h"
#include "query/tqueryarchivelendform.h"
#include "query/tselectarchiveslendform.h"
#include "records/tarchiveform.h"
#include "records/tselectarchivesdetailform.h"
#include "tests/printing/deliveredfixture.h"
#include "tests/support/testenv.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

using zr::printing::TSelectPrintTableForm;

namespace {

QString pdfText(const QString &pdf) {
  QProcess p;
  p.start(u"pdftotext"_qs, {u"-layout"_qs, pdf, u"-"_qs});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The line of the text that holds the values in their order, or an empty string.
QString lineWith(const QString &text, const QStringList &values) {
  for (const QString &line : text.split(u'\n')) {
    qsizetype at = 0;
    bool all = true;
    for (const QString &v : values) {
      at = line.indexOf(v, at);
      if (at < 0) {
        all = false;
        break;
      }
      at += v.size();
    }
    if (all)
      return line;
  }
  return {};
}

} // namespace

class TestDeliveredReports : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  std::unique_ptr<zr::ui::ModalHandlerGuard> m_modal;
  std::unique_ptr<QWidget> m_main;
  QStringList m_unexpected; // windows no step of the test was waiting for
  // What the user does in the list window the browser opens, and in the print selection.
  std::function<void(QDialog &)> m_inList;
  std::function<void(TSelectPrintTableForm &)> m_inSelection;
  std::function<int(QDialog &)> m_other;

  QString pdfPath() const { return m_env->root() + u"/report.pdf"; }

  // The windows on the way answered as a clerk would: category 201, all data, the first order.
  int answer(QDialog &d) {
    d.show();
    if (auto *root = qobject_cast<zr::catalogue::TSelectArchivesTypeRootForm *>(&d)) {
      root->ZRTreeView->setCurrentItem(root->ZRTreeView->FindNode(u"201"_qs));
      root->Button_ok->click();
    } else if (auto *find = qobject_cast<zr::ctl::TZRFindForm *>(&d)) {
      find->ButtonAll->click();
    } else if (auto *sort = qobject_cast<zr::ctl::TSelectItemForm *>(&d)) {
      sort->RadioGroup->button(1)->setChecked(true);
      sort->ButtonOk->click();
    } else if (auto *p = qobject_cast<TSelectPrintTableForm *>(&d)) {
      QApplication::setActiveWindow(p);
      if (m_inSelection)
        m_inSelection(*p);
      p->Button_Close->click();
    } else if (m_inList && (qobject_cast<zr::records::TSelectArchivesDetailForm *>(&d) ||
                            qobject_cast<zr::query::TSelectArchivesLendForm *>(&d))) {
      QApplication::setActiveWindow(&d);
      m_inList(d);
      d.reject();
    } else if (m_other) {
      return m_other(d);
    } else {
      m_unexpected << d.windowTitle();
      d.reject();
    }
    return d.result();
  }

  // In the print selection: the template of that title, printed into the PDF file.
  void printToPdf(const QString &title) {
    QFile::remove(pdfPath());
    m_inSelection = [this, title](TSelectPrintTableForm &p) {
      QAbstractButton *chosen = nullptr;
      for (QAbstractButton *r : p.RadioGroup->buttons())
        if (r->isVisible() && r->text() == title)
          chosen = r;
      if (!chosen) {
        m_unexpected << u"no template " + title;
        return;
      }
      chosen->click();
      m_prompts->get().queueFile(pdfPath());
      p.Button_Pdf->click();
    };
  }

  template <typename W> W *openQuery() {
    auto *w = new W(m_main.get());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    QApplication::setActiveWindow(w);
    return w;
  }

  zr::records::TArchiveForm *openBrowser() {
    auto *f = new zr::records::TArchiveForm(m_main.get());
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->resize(1100, 600);
    f->show();
    QApplication::setActiveWindow(f);
    if (!QTest::qWaitFor([f] { return f->ShowDone; }, 5000))
      qFatal("the browser did not finish showing");
    // the first volume, W-001, is the current one
    f->Query->first();
    return f;
  }

  // A key pressed where the keyboard is: the focused control of the window, else the widget.
  static void press(QWidget *widget, Qt::Key key) {
    QApplication::setActiveWindow(widget->window());
    widget->setFocus();
    QWidget *w = QApplication::focusWidget();
    QTest::keyClick(w && w->window() == widget->window() ? w : widget, key);
  }

  // The text of the PDF printed, with every expected row on a line of its own.
  void checkPdf(const QList<QStringList> &rows, const QStringList &absent = {}) {
    QVERIFY2(m_unexpected.isEmpty(), qPrintable(m_unexpected.join(u'|')));
    QVERIFY2(QFileInfo::exists(pdfPath()), qPrintable(m_prompts->get().texts().join(u'|')));
    const QString text = pdfText(pdfPath());
    for (const QStringList &row : rows)
      QVERIFY2(!lineWith(text, row).isEmpty(), qPrintable(row.join(u' ') + u" not in:\n" + text));
    for (const QString &s : absent)
      QVERIFY2(!text.contains(s), qPrintable(s + u" printed:\n" + text));
  }

private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable(u"pdftotext"_qs).isEmpty())
      QSKIP("pdftotext (poppler-utils) is not installed");
  }
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    m_unexpected.clear();
    m_inList = nullptr;
    m_inSelection = nullptr;
    m_other = nullptr;
    m_modal = std::make_unique<zr::ui::ModalHandlerGuard>([this](QDialog &d) { return answer(d); });
    QVERIFY(zr::test::delivered::fill(*m_db, m_env->dataDir(), m_env->root()));
    zr::report::setPdfPrinter({});
    zr::test::delivered::registerLinkedWindows();
    m_main = std::make_unique<QWidget>();
    m_main->resize(1200, 800);
    m_main->show();
  }
  void cleanup() {
    m_main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::test::delivered::unregisterLinkedWindows();
    m_modal.reset();
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  // The browser's list with "档案资料": every volume of the category, no other.
  void volumeListFromTheBrowser() {
    auto *b = openBrowser();
    printToPdf(u"档案资料"_qs);
    press(b->DBGrid1, Qt::Key_F11);
    checkPdf({{u"1"_qs, u"W-001"_qs, u"会议纪要汇编"_qs, u"永久保存"_qs},
              {u"2"_qs, u"W-002"_qs, u"年度工作总结"_qs, u"长期保存"_qs}},
             {u"K-001"_qs});
    b->close();
  }

  // The items of a volume with "档案明细资料报表": the volume above, its items in rows.
  void itemsOfAVolume() {
    auto *b = openBrowser();
    printToPdf(u"档案明细资料报表"_qs);
    m_inList = [](QDialog &d) { press(&d, Qt::Key_F11); };
    b->SpeedButton1->click();
    checkPdf({{u"档案编号:W-001"_qs},
              {u"档案名称:会议纪要汇编"_qs},
              {u"1"_qs, u"0001"_qs, u"请示报告"_qs, u"原件"_qs},
              {u"2"_qs, u"0002"_qs, u"领导批示"_qs, u"复印件"_qs}},
             {u"总结正文"_qs, u"总装图"_qs});
    b->close();
  }

  // The loans of a volume with "档案借阅单": the volume above, its loans in rows.
  void loanSlipOfAVolume() {
    auto *b = openBrowser();
    printToPdf(u"档案借阅单"_qs);
    m_inList = [](QDialog &d) {
      auto &l = static_cast<zr::query::TSelectArchivesLendForm &>(d);
      l.Button_Print->click();
    };
    b->SpeedButton2->click();
    checkPdf({{u"档案编号:W-001"_qs},
              {u"1"_qs, u"202400000001"_qs, u"2024-01-02"_qs, u"张三"_qs, u"2024-02-01"_qs, u"加急"_qs}},
             {u"李四"_qs, u"王五"_qs});
    b->close();
  }

  // The item query with "档案明细资料查询报表": every item of the category, across volumes.
  void itemQueryList() {
    auto *w = openQuery<zr::query::TQueryArchiveDetailForm>();
    QCOMPARE(w->Query->recordCount(), 3);
    printToPdf(u"档案明细资料查询报表"_qs);
    w->button_print->click();
    checkPdf({{u"0001"_qs, u"请示报告"_qs, u"原件"_qs},
              {u"0002"_qs, u"领导批示"_qs, u"复印件"_qs},
              {u"0001"_qs, u"总结正文"_qs, u"定稿"_qs}},
             {u"总装图"_qs});
    w->close();
  }

  // The loan query with "档案借阅资料", the overdue list an office prints: every loan with its
  // volume's number and name.
  void loanQueryList() {
    auto *w = openQuery<zr::query::TQueryArchiveLendForm>();
    QCOMPARE(w->Query->recordCount(), 2);
    printToPdf(u"档案借阅资料"_qs);
    w->button_print->click();
    checkPdf({{u"202400000001"_qs, u"W-001"_qs, u"会议纪要汇编"_qs, u"2024-01-02"_qs, u"张三"_qs,
               u"2024-02-01"_qs, u"加急"_qs},
              {u"202400000002"_qs, u"W-002"_qs, u"年度工作总结"_qs, u"2024-03-04"_qs, u"李四"_qs,
               u"2024-04-05"_qs, u"复核"_qs}},
             {u"王五"_qs});
    w->close();
  }

  // A template designed over the loan query: the palette lists captions (no column names), the
  // fields put into a detail row print each loan's values.
  void templateDesignedOverTheLoanQuery() {
    auto *w = openQuery<zr::query::TQueryArchiveLendForm>();
    QStringList master;
    m_other = [&](QDialog &d) {
      if (auto *c = qobject_cast<zr::ctl::TSelectReportForm *>(&d)) { // where to keep it: the catalogue
        c->RadioButton1->click();
        c->ButtonOk->click();
        return c->result();
      }
      if (auto *t = qobject_cast<zr::printing::TSavePrintTableForm *>(&d)) {
        t->ZREdit1->setText(u"逾期清单"_qs);
        t->Button_Ok->click();
        return t->result();
      }
      auto *designer = qobject_cast<zr::printing::TCreportForm *>(&d);
      if (!designer) {
        m_unexpected << d.windowTitle();
        return int(QDialog::Rejected);
      }
      for (int i = 0; i < designer->MasterListBox->count(); ++i)
        master << designer->MasterListBox->item(i)->text();
      designer->CReport->setReport([] {
        zr::report::Template t;
        t.resize(1, 3);
        return t;
      }());
      const QStringList fields{u"借阅编号"_qs, u"借阅人员"_qs, u"借阅备注"_qs};
      for (int c = 0; c < fields.size(); ++c) {
        designer->CReport->selectCells(0, c);
        designer->MasterListBox->setCurrentRow(int(master.indexOf(fields[c])));
        designer->Button_AddField->click();
      }
      designer->Button_Save->click();
      designer->Button_Close->click();
      return designer->result();
    };
    m_inSelection = [](TSelectPrintTableForm &p) { p.button_Add->click(); };
    w->button_print->click();
    QVERIFY2(m_unexpected.isEmpty(), qPrintable(m_unexpected.join(u'|')));
    for (const QString &caption : master)
      QVERIFY2(!QRegularExpression(u"^[A-Z_0-9]+$"_qs).match(caption).hasMatch(), qPrintable(caption));
    QVERIFY(master.contains(u"档案记录编号"_qs) && master.contains(u"借阅备注"_qs));
    QCOMPARE(zr::test::rows(*m_db, u"SELECT PRINT_NAME FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = '201L' "
                                   u"ORDER BY PRINT_NAME"_qs),
             (QStringList{u"档案借阅资料"_qs, u"逾期清单"_qs}));
    printToPdf(u"逾期清单"_qs);
    w->button_print->click();
    checkPdf({{u"202400000001"_qs, u"张三"_qs, u"加急"_qs}, {u"202400000002"_qs, u"李四"_qs, u"复核"_qs}});
    w->close();
  }
};

QTEST_MAIN(TestDeliveredReports)
#include "tst_deliveredreports.moc"
