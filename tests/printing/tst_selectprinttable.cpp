// The print selection window and the designer driven as a user would: a template designed from
// the blank one, saved to the catalogue, printed to PDF over a list of volumes and read back,
// and deleted; the catalogue rows and body files (or blobs) checked after each step. Also the
// refusals, the limit of templates, shared titles, missing bodies, the status gate, the modes
// of the window, the whole-page box and the designer's open, save and close choices.
#include "catalogue/archivetypes.h"
#include "controls/find/findforms.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "db/installer.h"
#include "platform/dataset/dataset.h"
#include "platform/report/reportdesigner.h"
#include "platform/report/reportpreview.h"
#include "platform/report/reportruntime.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "printing/tcreportform.h"
#include "printing/tsaveprinttableeditform.h"
#include "printing/tsaveprinttableform.h"
#include "printing/tselectprinttableform.h"
#include "tests/support/testenv.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtPrintSupport/QPrintDialog>
#include <QtTest/QtTest>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

using namespace zr::printing;
using zr::ui::Answer;

namespace {

// Runs pdftotext in layout mode with "-" as the output so the text arrives on standard output,
// waits up to 30 seconds and decodes it as UTF-8; if the tool produces nothing, the result is
// empty and the caller's contains checks fail with the text shown.
QString pdfText(const QString &pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Every text of every page of a laid-out report.
QStringList documentTexts(const zr::report::Document &doc) {
  QStringList out;
  // Pages are walked in order from 0, so texts of earlier pages come first; a document of no pages
  // gives an empty list.
  for (int i = 0; i < doc.pageCount(); ++i)
    for (const zr::report::TextBox &t : doc.page(i).texts)
      out << t.text;
  return out;
}

// A one-row list template: a heading row and a detail row of the two volume fields.
zr::report::Template listTemplate(const QString &heading, double detailHeight = 6) {
  zr::report::Template t;
  t.resize(2, 2);
  // Only row 0 is given a band; row 1 keeps the template's default band and carries the per-volume
  // fields.
  t.rows[0].band = zr::report::Band::ReportHeader;
  t.cell(0, 0).text = heading;
  // The braces hold the captions from volumeFields, not column names: "档案编号" is the caption of
  // ARCHIVE_ID and "档案名称" of ARCHIVE_NAME.
  t.cell(1, 0).text = u"{档案编号}"_qs;
  t.cell(1, 1).text = u"{档案名称}"_qs;
  // longListAsksFirst passes 250 here so that each volume fills a page of its own and the page
  // count grows with the list.
  t.rows[1].height = detailHeight;
  return t;
}

} // namespace

// Each test starts from a freshly installed database with the seed template of kind "201", a
// scripted prompter that records every message and answers from a queue, a dataset over the kind's
// volumes and a PDF printer that writes to m_pdf.
class TestSelectPrintTable : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  // Records the texts and captions of messages and file requests, and hands out the answers and
  // file names queued on it.
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  // Volumes of kind "201" in ARCHIVE_ID order; the selection window prints over it and the tests
  // move its cursor.
  std::unique_ptr<zr::data::Dataset> m_volumes;
  QString m_pdf;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  // Every message shown since init, in the order shown; tests compare the whole list, so an
  // unexpected message fails them.
  QStringList texts() { return m_prompts->get().texts(); }
  QString dir() const { return m_env->dataDir(); }
  // In file mode a template's body is a file in the data directory named by its PRINT_ID.
  bool bodyFile(const QString &id) const { return QFileInfo::exists(dir() + u'/' + id); }

  // Volume i gets record id A followed by 240000000000 + i and the four-digit number i, so i = 3
  // gives WS-0003 and 卷名0003; the zero padding keeps ORDER BY ARCHIVE_ID in numeric order up to
  // 9999.
  void addVolumes(int n) {
    for (int i = 1; i <= n; ++i)
      m_db->exec(
          QStringLiteral("INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,"
                         "ARCHIVE_NAME) VALUES('A%1','201','WS-%2','卷名%2')")
              .arg(240000000000 + i)
              .arg(i, 4, 10, QLatin1Char('0')));
    // Reopening makes the dataset run its statement again, so the rows just inserted are seen.
    m_volumes->close();
    m_volumes->open();
  }
  // A catalogue row with a body file of the given template.
  void addTemplate(const QString &index, const QString &id, const QString &title, const QString &type,
                   const zr::report::Template &body) {
    // Test values only, joined straight into the statement; the body is written beside the row so
    // file mode finds it under the id.
    m_db->exec(u"INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,PRINT_NAME,PRINT_TYPE) VALUES('" +
               index + u"','" + id + u"','" + title + u"','" + type + u"')");
    body.save(dir() + u'/' + id);
  }

  // Three fields in palette order; the designer's field list shows these three, and TEXT_FIELD1 is
  // the column statusGate writes the status into.
  zr::fw::TPrintFieldsArray volumeFields() const {
    return {{u"ARCHIVE_ID"_qs, u"档案编号"_qs, u"M"_qs, true, false},
            {u"ARCHIVE_NAME"_qs, u"档案名称"_qs, u"M"_qs, true, false},
            {u"TEXT_FIELD1"_qs, u"保管期限"_qs, u"M"_qs, true, false}};
  }
  // The browser's print selection: the volume list, its templates in the data directory.
  std::unique_ptr<TSelectPrintTableForm> browserSelection(const QString &index = u"201"_qs) {
    // Each call builds a new window over the same dataset and data directory; wholePageBox relies
    // on that to read a stored setting back.
    auto f = std::make_unique<TSelectPrintTableForm>();
    f->PrintIndex = index;
    f->Title1 = u"设置档案资料报表(单表报表模版)"_qs;
    f->ReportKind = 1;
    f->PrintFields = volumeFields();
    f->SetDataReference(u"M,ArchiveForm.Query"_qs, m_volumes.get());
    // Sets file mode; TemplateTable stays empty unless a test sets it, as missingBody does for
    // table mode.
    f->TemplateFolder = dir();
    f->PrintDataSet = m_volumes.get();
    // Shown so that the visibility checks in titles and choose see the buttons that carry
    // templates.
    f->show();
    return f;
  }
  static QStringList titles(const TSelectPrintTableForm &f) {
    QStringList out;
    // The window has eight radio buttons; those without a template are hidden, so at most eight
    // titles come back, in button order.
    for (int i = 0; i < 8; ++i)
      if (f.RadioGroup->button(i)->isVisible())
        out << f.RadioGroup->button(i)->text();
    return out;
  }
  static void choose(TSelectPrintTableForm &f, const QString &title, int nth = 1) {
    // nth counts down over visible buttons with the title; for titles 档案资料, 同名, 同名 and nth = 2,
    // the first 同名 takes nth to 1 and the second reaches 0 and is clicked.
    for (int i = 0; i < 8; ++i)
      if (f.RadioGroup->button(i)->isVisible() && f.RadioGroup->button(i)->text() == title && --nth == 0)
        return f.RadioGroup->button(i)->click();
    QFAIL("no such title");
  }
  // Answers the chooser of "打开"/"另存为"/"新增报表" with the first or second option.
  static int answerChooser(QDialog &d, int option) {
    // Any other dialog is rejected, so an unexpected window ends at once instead of waiting.
    auto *c = qobject_cast<zr::ctl::TSelectReportForm *>(&d);
    if (!c)
      return QDialog::Rejected;
    (option == 1 ? c->RadioButton1 : c->RadioButton2)->click();
    c->ButtonOk->click();
    // The value returned stands in for what exec would have returned to the code that opened the
    // dialog.
    return c->result();
  }
  static int typeTitle(QDialog &d, const QString &title) {
    auto *t = qobject_cast<TSavePrintTableForm *>(&d);
    if (!t)
      return QDialog::Rejected;
    // The title edit is filled before OK is pressed, so the window saves under that title.
    t->ZREdit1->setText(title);
    t->Button_Ok->click();
    return t->result();
  }
  // The print dialog as a user leaves it: all pages, OK.
  static int acceptPrintDialog(QDialog &d) {
    if (!qobject_cast<QPrintDialog *>(&d))
      return QDialog::Rejected;
    // The dialog is not touched, so printing goes on with its defaults into the PDF printer set in
    // init.
    return QDialog::Accepted;
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    // Registered under the library's database name so that code looking the database up by that
    // name finds this test database.
    zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), m_db);
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    // Becomes the 单位名称 variable of reports: a heading "卷宗目录 <单位名称>" prints as "卷宗目录 某市档案馆".
    zr::db::OrganisationName = QStringLiteral("某市档案馆");
    zr::db::DataDirectory = dir();
    // the seed bodies the installer delivers, made into the first category's templates
    const QDir seeds(zr::db::defaultSeedDirectory());
    // QFile::copy refuses to overwrite, so a seed that could not be copied fails the test here
    // rather than later.
    for (const QString &name : seeds.entryList(QDir::Files))
      if (name != u"README.md")
        QVERIFY(QFile::copy(seeds.filePath(name), dir() + u'/' + name));
    // The test requires the returned list to be empty; afterwards kind "201" has the template with
    // id "201" and title 档案资料, whose body is the file dir() + "/201".
    QCOMPARE(zr::catalogue::CreateCategoryTemplates(*m_db, dir(), u"201"_qs), QStringList());
    m_volumes = std::make_unique<zr::data::Dataset>();
    m_volumes->setDatabase(m_db);
    m_volumes->setSql(
        u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '201' ORDER BY ARCHIVE_ID"_qs);
    m_volumes->open();
    m_pdf = m_env->root() + u"/printed.pdf";
    // From here on every print lands in m_pdf; tests that need no printer clear this again.
    zr::report::setPdfPrinter(m_pdf);
  }
  void cleanup() {
    // The printer is cleared first so no later test inherits this file.
    zr::report::setPdfPrinter({});
    // Widgets scheduled for deletion are destroyed now, while the dataset and database they may
    // refer to still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_volumes.reset();
    // The dataset goes before the database is unregistered and the environment removed, so nothing
    // refers to a database that is gone.
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  void showsTheKindsTemplates() {
    auto f = browserSelection();
    QCOMPARE(f->windowTitle(), u"打印报表选择窗口"_qs);
    QCOMPARE(titles(*f), QStringList{u"档案资料"_qs});
    // With no click at all, the first template is the current choice.
    QVERIFY(f->RadioGroup->button(0)->isChecked());
    QStringList captions;
    for (QPushButton *b :
         {f->Button_Print, f->Button_Pre, f->button_Add, f->button_Edit, f->Button_Delete, f->Button_Close})
      captions << b->text();
    QCOMPARE(captions, (QStringList{u"打印[F11]"_qs, u"打印预览"_qs, u"新增报表"_qs, u"修改报表"_qs,
                                    u"删除报表"_qs, u"关闭[F12]"_qs}));
    // The export button is shown only after SetExcel, as excelExport does.
    QVERIFY(!f->Button_Excel->isVisible()); // no export asked for
    QCOMPARE(f->CheckBox1->text(), u"不满整页按整页打印"_qs);
    QVERIFY(!f->CheckBox1->isChecked());
    QCOMPARE(texts(), QStringList());
  }

  void functionKeys() {
    // Kind "209" has no templates, so the keys meet the same refusal as the buttons.
    auto f = browserSelection(u"209"_qs);
    // The key goes to a radio button and still reaches the window: F11 prints and F12 closes.
    QTest::keyClick(f->RadioGroup->button(0), Qt::Key_F11);
    QCOMPARE(texts(), QStringList{u"没有报表模版记录,不能打印报表"_qs});
    QTest::keyClick(f->RadioGroup->button(0), Qt::Key_F12);
    QVERIFY(!f->isVisible());
  }

  void refusals_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("said");
    const QStringList noKind{u"没有GPRINT_INDEX"_qs};
    // An empty kind gives two messages, first about the missing index and then about having no
    // templates.
    QTest::newRow("no kind, print") << QString() << u"Button_Print"_qs
                                    << noKind + QStringList{u"没有报表模版记录,不能打印报表"_qs};
    QTest::newRow("empty kind, print")
        << u"209"_qs << u"Button_Print"_qs << QStringList{u"没有报表模版记录,不能打印报表"_qs};
    QTest::newRow("empty kind, preview")
        << u"209"_qs << u"Button_Pre"_qs << QStringList{u"没有报表模版记录,不能预览报表"_qs};
    QTest::newRow("empty kind, modify")
        << u"209"_qs << u"button_Edit"_qs << QStringList{u"没有报表模版记录,不能修改报表模版"_qs};
    QTest::newRow("empty kind, delete")
        << u"209"_qs << u"Button_Delete"_qs << QStringList{u"没有报表模版记录,不能删除报表模版"_qs};
  }
  void refusals() {
    QFETCH(QString, index);
    QFETCH(QString, button);
    QFETCH(QStringList, said);
    auto f = browserSelection(index);
    // Buttons are found by object name, which must equal the member names used here.
    f->findChild<QPushButton *>(button)->click();
    QCOMPARE(texts(), said);
  }

  // The whole life of a template, as the issue asks for it.
  void designPrintAndDelete() {
    // Without pdftotext the printed PDF cannot be read back, so the test is skipped.
    if (QStandardPaths::findExecutable(u"pdftotext"_qs).isEmpty())
      QSKIP("pdftotext (poppler-utils) is not installed");
    addVolumes(3);
    auto f = browserSelection();
    int designerShown = 0;
    {
      // The handler stands in for every modal loop opened while the guard lives; only the designer
      // is worked, any other dialog is rejected.
      zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
        auto *designer = qobject_cast<TCreportForm *>(&d);
        if (!designer)
          return int(QDialog::Rejected);
        ++designerShown;
        // Shown so that widget visibility inside the designer behaves as it would under exec.
        designer->show(); // as the modal loop would
        // QCOMPARE and QVERIFY return from the function they fail in; inside this void lambda a
        // failure only leaves the lambda, and the handler still closes the designer and returns an
        // int.
        [&] {
          QCOMPARE(designer->windowTitle(), u"报表设置"_qs);
          QCOMPARE(designer->LabelTitle->text(), u"[无报表]"_qs);
          QCOMPARE(designer->PrintType, u"M"_qs);
          QCOMPARE(designer->MasterListBox->count(), 3);
          QCOMPARE(designer->CReport->fontBox()->currentText(), u"宋体"_qs);
          QCOMPARE(designer->CReport->sizeBox()->currentText(), u"9"_qs);
          zr::report::ReportDesigner *grid = designer->CReport;
          // From the blank 10 x 6 grid: two columns, a heading row and one detail row.
          grid->selectCells(0, 0);
          for (int i = 0; i < 4; ++i)
            QVERIFY(grid->deleteColumn());
          for (int i = 0; i < 8; ++i)
            QVERIFY(grid->deleteRow());
          QCOMPARE(grid->report().rowCount(), 2);
          QCOMPARE(grid->report().columnCount(), 2);
          grid->selectCells(0, 0);
          grid->setRowBand(zr::report::Band::ReportHeader);
          QVERIFY(grid->putText(u"卷宗目录 <单位名称>"_qs));
          // the palette: no field chosen, then the two fields of the detail row
          grid->selectCells(1, 0);
          // With no field selected the add button only says so, and the message stays in texts for
          // the checks below.
          designer->MasterListBox->clearSelection();
          designer->Button_AddField->click();
          QCOMPARE(texts().last(), u"没有选择数据字段"_qs);
          // Row 0 of the list is 档案编号 and row 1 档案名称, in volumeFields order; each is put into the
          // selected cell as {caption}.
          designer->MasterListBox->setCurrentRow(0);
          designer->Button_AddField->click();
          grid->selectCells(1, 1);
          designer->MasterListBox->setCurrentRow(1);
          designer->Button_AddField->click();
          QCOMPARE(grid->report().cell(1, 0).text, u"{档案编号}"_qs);
          QCOMPARE(grid->report().cell(1, 1).text, u"{档案名称}"_qs);
          QVERIFY(grid->isModified());
          // "另存为" into the catalogue under a title
          zr::ui::ModalHandlerGuard inner([&](QDialog &dd) {
            if (qobject_cast<zr::ctl::TSelectReportForm *>(&dd)) {
              [&] { QCOMPARE(dd.windowTitle(), u"操作选择窗口"_qs); }();
              return answerChooser(dd, 1);
            }
            [&] { QCOMPARE(dd.windowTitle(), u"报表模板标题录入编辑选择窗口"_qs); }();
            return typeTitle(dd, u"卷宗目录"_qs);
          });
          designer->Button_SaveAs->click();
          QVERIFY(!grid->isModified());
          // The new id is BX followed by twelve digits, 14 characters in all.
          QVERIFY(designer->PrintId.startsWith(u"BX"));
          QCOMPARE(designer->PrintId.size(), 14);
          QCOMPARE(designer->LabelTitle->text(), u"[卷宗目录]"_qs);
        }();
        // The grid was saved and is unmodified, so closing asks nothing and the designer's result
        // goes back to the window.
        designer->Button_Close->click(); // nothing unsaved: no question
        return designer->result();
      });
      f->button_Add->click();
    }
    // The only message in the whole design was the warning about no field; saving showed none.
    QCOMPARE(designerShown, 1);
    QCOMPARE(texts(), QStringList{u"没有选择数据字段"_qs});
    // saved: a row of the kind and a body file named by its key
    const QStringList saved = rows(u"SELECT PRINT_ID, PRINT_NAME, PRINT_TYPE FROM SYS_PRINT_NAME_TABLE "
                                   u"WHERE PRINT_INDEX = '201' AND PRINT_ID LIKE 'BX%'"_qs);
    QCOMPARE(saved.size(), 1);
    // Rows come as "id|name|type", so section 0 is the id and the rest is name and type.
    const QString id = saved[0].section(u'|', 0, 0);
    QCOMPARE(saved[0].section(u'|', 1), u"卷宗目录|M"_qs);
    QVERIFY(bodyFile(id));
    QCOMPARE(zr::report::Template::load(dir() + u'/' + id).cell(1, 1).text, u"{档案名称}"_qs);
    // The new title takes the button after the seed template.
    QCOMPARE(titles(*f), (QStringList{u"档案资料"_qs, u"卷宗目录"_qs}));

    // printed to the PDF printer over the volumes; the cursor stays on the volume it was on
    m_volumes->moveTo(1);
    choose(*f, u"卷宗目录"_qs);
    {
      zr::ui::ModalHandlerGuard guard(acceptPrintDialog);
      f->Button_Print->click();
    }
    // Printing leaves the volume cursor where it was.
    QCOMPARE(m_volumes->recNo(), 1);
    QVERIFY(QFileInfo::exists(m_pdf));
    const QString text = pdfText(m_pdf);
    for (const QString &s :
         {u"卷宗目录 某市档案馆"_qs, u"WS-0001"_qs, u"卷名0001"_qs, u"WS-0003"_qs, u"卷名0003"_qs})
      QVERIFY2(text.contains(s), qPrintable(text));
    QCOMPARE(texts(), QStringList{u"没有选择数据字段"_qs});

    // deleted: the row and, after it, the body
    m_prompts->get().queueAnswer(Answer::Yes);
    choose(*f, u"卷宗目录"_qs);
    f->Button_Delete->click();
    QCOMPARE(texts().last(), u"请确认是否删除 ?"_qs);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = '"_qs + id + u"'"),
             QStringList{u"0"_qs});
    QVERIFY(!bodyFile(id));
    QCOMPARE(titles(*f), QStringList{u"档案资料"_qs});
    // Deleting one template leaves the seed template's body file alone.
    QVERIFY(bodyFile(u"201"_qs)); // the other template keeps its body
  }

  // Without a printer, printing says so, in the selection and in the preview; "打印到PDF文件" is
  // offered in both all the same and writes the report into the file named.
  void noPrinter() {
    // The PDF printer from init is cleared so the check below sees only real printers.
    zr::report::setPdfPrinter({});
    if (zr::report::printerInstalled())
      QSKIP("a printer is installed here");
    addVolumes(2);
    auto f = browserSelection();
    f->Button_Print->click();
    QCOMPARE(texts(), QStringList{u"未安装打印机"_qs});
    QCOMPARE(m_prompts->get().entries().last().caption, u"提示信息"_qs);

    QVERIFY(f->Button_Pdf->isVisible() && f->Button_Pdf->isEnabled());
    QCOMPARE(f->Button_Pdf->text(), u"打印到PDF文件"_qs);
    const QString fromSelection = m_env->root() + u"/selection.pdf";
    // The queued path answers the save dialog the button opens.
    m_prompts->get().queueFile(fromSelection);
    f->Button_Pdf->click();
    QCOMPARE(m_prompts->get().fileRequests().size(), 1);
    QCOMPARE(m_prompts->get().fileRequests().last().kind, zr::ui::FileDialogKind::Save);
    // The request's directory holds the suggested name, the chosen title followed by .pdf.
    QCOMPARE(m_prompts->get().fileRequests().last().directory, u"档案资料.pdf"_qs);
    QVERIFY(QFileInfo(fromSelection).size() > 0);

    const QString fromPreview = m_env->root() + u"/preview.pdf";
    QStringList buttons;
    // In the preview, F11 gives a second "no printer" message; then the PDF button, found by
    // object name PdfSB, writes fromPreview.
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      auto *p = qobject_cast<zr::report::ReportPreview *>(&d);
      if (!p)
        return int(QDialog::Rejected);
      p->show();
      for (auto *b : p->findChildren<QToolButton *>())
        buttons << b->text();
      QTest::keyClick(p, Qt::Key_F11);
      m_prompts->get().queueFile(fromPreview);
      if (auto *pdf = p->findChild<QToolButton *>(u"PdfSB"_qs))
        pdf->click();
      return int(QDialog::Rejected);
    });
    f->Button_Pre->click();
    QVERIFY2(buttons.contains(u"打印到PDF文件"_qs), qPrintable(buttons.join(u'|')));
    QCOMPARE(texts(), (QStringList{u"未安装打印机"_qs, u"未安装打印机"_qs}));
    QVERIFY(QFileInfo(fromPreview).size() > 0);
    // Without pdftotext the files are only checked to be non-empty.
    if (QStandardPaths::findExecutable(u"pdftotext"_qs).isEmpty())
      return;
    for (const QString &pdf : {fromSelection, fromPreview}) {
      const QString text = pdfText(pdf);
      for (const QString &s : {u"WS-0001"_qs, u"卷名0001"_qs, u"WS-0002"_qs, u"卷名0002"_qs})
        QVERIFY2(text.contains(s), qPrintable(pdf + u":\n" + text));
    }
  }

  // Two templates may share a title: each radio button runs its own template.
  void sharedTitlesRunTheirOwnTemplate() {
    addVolumes(1);
    addTemplate(u"201"_qs, u"BX240101000001"_qs, u"同名"_qs, u"M"_qs, listTemplate(u"第一个"_qs));
    addTemplate(u"201"_qs, u"BX240101000002"_qs, u"同名"_qs, u"M"_qs, listTemplate(u"第二个"_qs));
    auto f = browserSelection();
    QCOMPARE(titles(*f), (QStringList{u"档案资料"_qs, u"同名"_qs, u"同名"_qs}));
    // Each button with the shared title is chosen in turn; its preview must show its own heading,
    // so templates are picked by button and not by title.
    for (int nth : {1, 2}) {
      QStringList shown;
      zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
        // The document is read before rejecting, while the preview still holds it.
        if (auto *p = qobject_cast<zr::report::ReportPreview *>(&d))
          shown = documentTexts(p->document());
        return int(QDialog::Rejected);
      });
      choose(*f, u"同名"_qs, nth);
      f->Button_Pre->click();
      QVERIFY2(shown.contains(nth == 1 ? u"第一个"_qs : u"第二个"_qs), qPrintable(shown.join(u',')));
      QVERIFY(shown.contains(u"卷名0001"_qs));
    }
    QCOMPARE(texts(), QStringList());
  }

  void eightTemplatesAtMost() {
    // Ids end in 1 to 8; templates 1 to 4 are of type MD and 5 to 8 of type M.
    for (int i = 1; i <= 8; ++i)
      addTemplate(u"201"_qs, u"BX24010100000"_qs + QString::number(i), u"模板"_qs + QString::number(i),
                  i <= 4 ? u"MD"_qs : u"M"_qs, listTemplate(u"x"_qs));
    auto f = browserSelection();
    // nine rows: the first eight in type order ("M" before "MD")
    QCOMPARE(titles(*f), (QStringList{u"档案资料"_qs, u"模板5"_qs, u"模板6"_qs, u"模板7"_qs, u"模板8"_qs,
                                      u"模板1"_qs, u"模板2"_qs, u"模板3"_qs}));
    int designers = 0;
    // The comma expression counts the dialog and rejects it; the count must stay 0 because Add is
    // refused before the designer opens.
    zr::ui::ModalHandlerGuard guard([&](QDialog &) { return ++designers, int(QDialog::Rejected); });
    f->button_Add->click();
    QCOMPARE(texts(), QStringList{u"不能超过8个报表"_qs});
    QCOMPARE(designers, 0);
  }

  void missingBody_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("table");
    QTest::newRow("print, file") << u"Button_Print"_qs << QString();
    QTest::newRow("preview, file") << u"Button_Pre"_qs << QString();
    QTest::newRow("print, table") << u"Button_Print"_qs << u"SYS_PRINT_DATA_TABLE"_qs;
    QTest::newRow("preview, table") << u"Button_Pre"_qs << u"SYS_PRINT_DATA_TABLE"_qs;
  }
  void missingBody() {
    QFETCH(QString, button);
    QFETCH(QString, table);
    // The seed body file is removed; in table mode the table holds no body for "201" either, so
    // both modes find nothing.
    QVERIFY(QFile::remove(dir() + u"/201"));
    auto f = browserSelection();
    f->TemplateTable = table;
    zr::ui::ModalHandlerGuard guard([](QDialog &) { return int(QDialog::Rejected); });
    f->findChild<QPushButton *>(button)->click();
    const QString expected =
        table.isEmpty()
            ? u"报表模版文件:"_qs + QDir::toNativeSeparators(dir() + u"/201") + u"\r\n没有找到报表模版文件"
            : u"数据库里没有找到报表模版文件"_qs;
    QCOMPARE(texts(), QStringList{expected});
  }

  void statusGate_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("print") << u"Button_Print"_qs;
    QTest::newRow("preview") << u"Button_Pre"_qs;
    QTest::newRow("add") << u"button_Add"_qs;
  }
  void statusGate() {
    QFETCH(QString, button);
    addVolumes(2);
    // Only WS-0002 holds the status value.
    m_db->exec(u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET TEXT_FIELD1 = '已审核' WHERE ARCHIVE_ID = 'WS-0002'"_qs);
    m_volumes->close();
    m_volumes->open();
    auto f = browserSelection();
    f->StatusDataSet = m_volumes.get();
    f->StatusField = u"TEXT_FIELD1"_qs;
    f->StatusValue = u"已审核"_qs;
    int shown = 0;
    zr::ui::ModalHandlerGuard guard([&](QDialog &) { return ++shown, int(QDialog::Rejected); });
    // The current record does not hold the value, so the button is refused and no dialog opens.
    f->findChild<QPushButton *>(button)->click();
    QCOMPARE(texts(), QStringList{u"状态不是：已审核 的记录不可以打印"_qs});
    QCOMPARE(shown, 0);
    // Position 1 is WS-0002, the second volume in ARCHIVE_ID order.
    m_volumes->moveTo(1); // the record that holds the value passes the gate
    f->findChild<QPushButton *>(button)->click();
    // Passing the gate adds no message; the one from the refusal is still the only one.
    QCOMPARE(texts().size(), 1);
    QCOMPARE(shown, 1);
  }

  void singleTemplate() {
    auto f = browserSelection();
    // The seed template already exists, so a second one is refused.
    f->SingleTemplate = true;
    f->button_Add->click();
    QCOMPARE(texts(), QStringList{u"该报表只能有1个"_qs});
  }

  // Selection only: the chosen template is loaded and the caller prints.
  void selectionOnly() {
    addVolumes(2);
    auto f = browserSelection();
    f->SelectionOnly = true;
    zr::report::setPdfPrinter({}); // no printer is needed to choose
    // In selection mode Print only accepts the window with the chosen template loaded; the caller
    // runs it.
    f->Button_Print->click();
    QCOMPARE(f->result(), int(QDialog::Accepted));
    // The checked button is the first, which holds the seed template.
    QCOMPARE(f->SelectedTemplate.PrintId, u"201"_qs);
    QCOMPARE(f->ReportRunTime1.report().title, u"档案资料"_qs);
    QCOMPARE(f->ReportRunTime1.variable(u"单位名称"_qs), u"某市档案馆"_qs);
    // Running the loaded report lays out every volume of the dataset, WS-0002 among them.
    const QStringList printed = documentTexts(f->ReportRunTime1.run());
    QVERIFY(printed.contains(u"WS-0002"_qs));
    QCOMPARE(texts(), QStringList());
  }

  void wholePageBox() {
    auto f = browserSelection();
    f->CheckBox1->click();
    // Each click stores the box's state at once, 是 when checked and 否 when not, in SYS_ID_TABLE
    // under 整页打印.
    QCOMPARE(rows(u"SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '整页打印'"_qs), QStringList{u"是"_qs});
    f->CheckBox1->click();
    QCOMPARE(rows(u"SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '整页打印'"_qs), QStringList{u"否"_qs});
    f->CheckBox1->click();
    // The third click leaves the box checked; a new window reads that stored value back.
    auto again = browserSelection();
    QVERIFY(again->CheckBox1->isChecked());
  }

  // A list of more pages than a report should hold asks first; "否" prints nothing.
  void longListAsksFirst() {
    // One volume more than kAskAbovePages, each on a page of its own because of the 250 height, so
    // the report exceeds the limit by one page.
    addVolumes(kAskAbovePages + 1);
    addTemplate(u"201"_qs, u"BX240101000001"_qs, u"每页一卷"_qs, u"M"_qs, listTemplate(u"大"_qs, 250));
    auto f = browserSelection();
    choose(*f, u"每页一卷"_qs);
    m_prompts->get().queueAnswer(Answer::No);
    int dialogs = 0;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) { return ++dialogs, acceptPrintDialog(d); });
    f->Button_Print->click();
    // The question is the text from longReportQuestion with " ?" appended.
    QCOMPARE(texts(), QStringList{longReportQuestion(kAskAbovePages + 1) + u" ?"});
    // Answering No ends printing before the print dialog, so no PDF is written.
    QCOMPARE(dialogs, 0);
    QVERIFY(!QFileInfo::exists(m_pdf));
  }

  // A long list is read forward through its statement: the window's own cache stays as it was.
  void longListLeavesTheWindowsCache() {
    // The dataset fetches rows as needed, so after reopening it holds fewer than the 1200 rows.
    addVolumes(1200);
    const qint64 cached = m_volumes->fetchedCount();
    QVERIFY(cached < 1200);
    m_volumes->moveTo(5);
    auto f = browserSelection();
    QStringList lastPage;
    int pages = 0;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      if (auto *p = qobject_cast<zr::report::ReportPreview *>(&d)) {
        pages = p->pageCount();
        // The last page must end with WS-1200, so the report read all rows though the dataset had
        // not.
        for (const auto &t : p->document().page(pages - 1).texts)
          lastPage << t.text;
      }
      return int(QDialog::Rejected);
    });
    f->Button_Pre->click();
    QVERIFY(pages > 1);
    QVERIFY2(lastPage.contains(u"WS-1200"_qs), qPrintable(lastPage.join(u',')));
    // The report reads its rows apart from the dataset: the dataset fetched no more rows and its
    // cursor stayed on the sixth volume.
    QCOMPARE(m_volumes->fetchedCount(), cached);
    QCOMPARE(m_volumes->recNo(), 5);
  }

  void excelExport() {
    addVolumes(2);
    // Built without browserSelection: only the kind and the export are set.
    auto f = std::make_unique<TSelectPrintTableForm>();
    f->PrintIndex = u"201"_qs;
    // Each field gives its column and, third, the heading it gets in the export.
    f->SetExcel(m_volumes.get(), u"档案资料"_qs,
                {{u"ARCHIVE_ID"_qs, {}, u"档案编号"_qs}, {u"ARCHIVE_NAME"_qs, {}, u"档案名称"_qs}});
    f->show();
    QVERIFY(f->Button_Excel->isVisible());
    const QString out = m_env->root() + u"/list.xlsx";
    m_prompts->get().queueFile(out);
    f->Button_Excel->click();
    QVERIFY(QFileInfo(out).size() > 0);
    // The save request suggests the export title followed by .xlsx.
    QCOMPARE(m_prompts->get().fileRequests().first().directory, u"档案资料.xlsx"_qs);
  }
};

// QTEST_MAIN creates the application object the widgets in these tests need.
QTEST_MAIN(TestSelectPrintTable)
#include "tst_selectprinttable.moc"
