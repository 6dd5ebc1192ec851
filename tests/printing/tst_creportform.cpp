// The designer window and its two small windows driven as a user would: the palette, "打开" and
// "另存为" with both choices, the catalogue window (choose, retitle, add the layout, delete with
// its body), the title window, and the question on closing with unsaved changes; catalogue rows,
// body files and blobs checked afterwards.
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/zredits.h"
#include "db/globals.h"
#include "framework/zrquery.h"
#include "platform/dataset/dataset.h"
#include "platform/report/reportdesigner.h"
#include "platform/report/reportpreview.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "printing/tcreportform.h"
#include "printing/tsaveprinttableeditform.h"
#include "printing/tsaveprinttableform.h"
#include "tests/support/testenv.h"

#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>

using namespace zr::printing;
using zr::ui::Answer;

namespace {

zr::report::Template heading(const QString &text) {
  zr::report::Template t;
  t.resize(2, 2);
  t.rows[0].band = zr::report::Band::ReportHeader;
  t.cell(0, 0).text = text;
  t.cell(1, 0).text = u"{档案编号}"_qs;
  return t;
}

int chooser(QDialog &d, int option) {
  auto *c = qobject_cast<zr::ctl::TSelectReportForm *>(&d);
  if (!c)
    return QDialog::Rejected;
  (option == 1 ? c->RadioButton1 : c->RadioButton2)->click();
  c->ButtonOk->click();
  return c->result();
}

} // namespace

class TestCreportForm : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  QStringList texts() { return m_prompts->get().texts(); }
  QString entriesCaption() { return m_prompts->get().entries().last().caption; }
  QString dir() const { return m_env->dataDir(); }
  void addTemplate(const QString &id, const QString &title, const QString &type = u"M"_qs,
                   const QString &index = u"201"_qs) {
    m_db->exec(u"INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,PRINT_NAME,PRINT_TYPE) VALUES('" +
               index + u"','" + id + u"','" + title + u"','" + type + u"')");
    heading(title).save(dir() + u'/' + id);
  }
  std::unique_ptr<TCreportForm> designer(const QString &table = {}) {
    auto f = std::make_unique<TCreportForm>();
    f->PrintFields = {{u"ARCHIVE_ID"_qs, u"档案编号"_qs, u"M"_qs, true, false},
                      {u"ARCHIVE_NAME"_qs, u"档案名称"_qs, u"M"_qs, true, false},
                      {u"DETAIL_ID"_qs, u"文件编号"_qs, u"D"_qs, false, true}};
    f->PrintIndex = u"201"_qs;
    f->PrintType = u"M"_qs;
    if (table.isEmpty())
      f->TemplateFolder = dir();
    else
      f->TemplateTable = table;
    f->show();
    return f;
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  void palette() {
    auto f = designer();
    QCOMPARE(f->MasterListBox->count(), 2);
    QCOMPARE(f->DetailListBox->count(), 1);
    QCOMPARE(f->DetailListBox->item(0)->text(), u"文件编号"_qs);
    QStringList functions;
    for (int i = 0; i < f->Lsum->count(); ++i)
      functions << f->Lsum->itemText(i);
    QCOMPARE(functions,
             (QStringList{u"单位名称"_qs, u"序号"_qs, u"SumPage()"_qs, u"Sum()"_qs, u"PageNum"_qs,
                          u"PageNum/"_qs, u"PageNum-"_qs, u"Date"_qs, u"Time"_qs, u"DateTime"_qs}));
    // no cell: refused, nothing changes
    f->CReport->grid()->clearSelection();
    f->CReport->grid()->setCurrentCell(-1, -1);
    f->MasterListBox->setCurrentRow(0);
    f->Button_AddField->click();
    QCOMPARE(texts(), QStringList{u"请先选择单元格"_qs});
    QVERIFY(!f->CReport->isModified());
    // master, detail and function markers into the chosen cells
    f->CReport->selectCells(0, 0);
    f->Button_AddField->click();
    f->CReport->selectCells(0, 1);
    f->DetailListBox->setCurrentRow(0);
    f->Button_AddDetailField->click();
    f->CReport->selectCells(0, 2);
    f->Lsum->setCurrentIndex(1);
    emit f->Lsum->activated(1);
    QCOMPARE(f->CReport->report().cell(0, 0).text, u"{档案编号}"_qs);
    QCOMPARE(f->CReport->report().cell(0, 1).text, u"[文件编号]"_qs);
    QCOMPARE(f->CReport->report().cell(0, 2).text, u"<序号>"_qs);
    QVERIFY(f->CReport->isModified());
    QCOMPARE(texts().size(), 1);
    f->CReport->setModified(false);
    f->close();
  }

  // Closing with changes: "否" closes, "取消" stays, "是" saves and closes, or stays when it
  // cannot save.
  void closingWithChanges_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("hasId");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("windows");
    const QString ask = u"保存报表按“是”，不保存报表按“否”，取消本次操作按“取消”"_qs;
    QTest::newRow("no") << int(Answer::No) << true << true << u"原来"_qs << QStringList{ask} << QStringList();
    QTest::newRow("cancel") << int(Answer::Cancel) << true << false << u"原来"_qs << QStringList{ask}
                            << QStringList();
    QTest::newRow("yes") << int(Answer::Yes) << true << true << u"改过"_qs << QStringList{ask}
                         << QStringList();
    // never saved: asked where to keep it, as 另存为 asks; left there, the designer stays
    QTest::newRow("yes, never saved") << int(Answer::Yes) << false << false << u"原来"_qs << QStringList{ask}
                                      << QStringList{u"操作选择窗口"_qs};
  }
  void closingWithChanges() {
    QFETCH(int, answer);
    QFETCH(bool, hasId);
    QFETCH(bool, closed);
    QFETCH(QString, body);
    QFETCH(QStringList, said);
    QFETCH(QStringList, windows);
    addTemplate(u"BX240101000001"_qs, u"原来"_qs);
    QStringList shown;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      shown << d.windowTitle();
      return int(QDialog::Rejected);
    });
    auto f = designer();
    if (hasId)
      QVERIFY(f->OpenTemplate({u"201"_qs, u"BX240101000001"_qs, u"原来"_qs, u"M"_qs}));
    QCOMPARE(f->LabelTitle->text(), hasId ? u"[原来]"_qs : u"[无报表]"_qs);
    f->CReport->selectCells(0, 0);
    f->CReport->putText(u"改过"_qs);
    m_prompts->get().queueAnswer(Answer(answer));
    f->Button_Close->click();
    QCOMPARE(texts(), said);
    QCOMPARE(m_prompts->get().entries().first().caption, u"注意"_qs);
    QCOMPARE(shown, windows);
    QCOMPARE(f->isVisible(), !closed);
    QCOMPARE(zr::report::Template::load(dir() + u"/BX240101000001").cell(0, 0).text, body);
    if (f->isVisible()) {
      f->CReport->setModified(false);
      f->close();
    }
  }

  // "打开" from the catalogue: the kind's rows of the designer's type, the chosen one loaded.
  void openFromCatalogue() {
    addTemplate(u"BX240101000001"_qs, u"甲"_qs);
    addTemplate(u"BX240101000002"_qs, u"乙"_qs);
    addTemplate(u"BX240101000003"_qs, u"主从"_qs, u"MD"_qs);
    addTemplate(u"BX240101000004"_qs, u"别类"_qs, u"M"_qs, u"202"_qs);
    auto f = designer();
    QStringList listed;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      if (qobject_cast<zr::ctl::TSelectReportForm *>(&d)) {
        [&] {
          auto *c = qobject_cast<zr::ctl::TSelectReportForm *>(&d);
          QCOMPARE(c->windowTitle(), u"操作选择窗口"_qs);
          QCOMPARE(c->RadioButton1->text(), u"打开保存在数据库里的报表模板"_qs);
          QCOMPARE(c->RadioButton2->text(), u"打开保存在其它地方的报表模板"_qs);
        }();
        return chooser(d, 1);
      }
      auto *cat = qobject_cast<TSavePrintTableEditForm *>(&d);
      if (!cat)
        return int(QDialog::Rejected);
      cat->show();
      [&] { QCOMPARE(cat->windowTitle(), u"报表模板资料录入编辑窗口"_qs); }();
      for (cat->Query->first(); !cat->Query->eof(); cat->Query->next())
        listed << cat->Query->fieldByName(u"PRINT_NAME"_qs)->asString();
      cat->Query->locate({u"PRINT_NAME"_qs}, {u"乙"_qs});
      cat->button_Ok->click();
      return cat->result();
    });
    f->Button_OpenClick();
    QCOMPARE(listed, (QStringList{u"甲"_qs, u"乙"_qs}));
    QCOMPARE(f->PrintId, u"BX240101000002"_qs);
    QCOMPARE(f->LabelTitle->text(), u"[乙]"_qs);
    QCOMPARE(f->CReport->report().cell(0, 0).text, u"乙"_qs);
    QVERIFY(!f->CReport->isModified());
    QCOMPARE(texts(), QStringList());
  }

  void openWithoutPlaceOrRows() {
    auto f = designer();
    f->TemplateFolder.clear();
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      if (qobject_cast<zr::ctl::TSelectReportForm *>(&d))
        return chooser(d, 1);
      auto *cat = qobject_cast<TSavePrintTableEditForm *>(&d);
      cat->show();
      cat->button_Ok->click(); // an empty list
      cat->button_close->click();
      return cat->result();
    });
    f->Button_OpenClick();
    QCOMPARE(texts(), QStringList{u"没有保存模板的文件或数据表,不能打开报表模板文件"_qs});
    f->TemplateFolder = dir();
    f->Button_OpenClick();
    QCOMPARE(texts().last(), u"必须选择一个记录"_qs);
    QCOMPARE(f->LabelTitle->text(), u"[无报表]"_qs);
  }

  // The catalogue window keeps rows and bodies together: a new row is the layout saved under
  // its title, a retitled row keeps its body, a deleted row takes its body with it.
  void catalogueWindowRows_data() {
    QTest::addColumn<QString>("table");
    QTest::newRow("file") << QString();
    QTest::newRow("table") << u"SYS_PRINT_ARCHIVE_MASTER_TABLE"_qs;
  }
  void catalogueWindowRows() {
    QFETCH(QString, table);
    const TemplatePlace place{table.isEmpty() ? dir() : QString(), table};
    SaveTemplate(*m_db, place, {u"201"_qs, u"BX240101000001"_qs, u"甲"_qs, u"M"_qs},
                 heading(u"甲"_qs).toBytes());
    auto bodyCount = [&] {
      return table.isEmpty() ? int(QDir(dir()).entryList({u"BX*"_qs}, QDir::Files).size())
                             : rows(u"SELECT COUNT(*) FROM "_qs + table).first().toInt();
    };
    QCOMPARE(bodyCount(), 1);
    TSavePrintTableEditForm cat;
    cat.Prepare(u"201"_qs, u"M"_qs, place, heading(u"新的"_qs).toBytes());
    cat.show();
    QStringList captions;
    for (QPushButton *b : {cat.button_add, cat.button_edit, cat.button_delete, cat.button_save,
                           cat.button_cancel, cat.button_Ok, cat.button_close, cat.button_All})
      captions << b->text();
    QCOMPARE(captions, (QStringList{u"增加[F5]"_qs, u"编辑[F6]"_qs, u"删除[F7]"_qs, u"保存[F8]"_qs,
                                    u"取消[F9]"_qs, u"确定[F3]"_qs, u"关闭[F12]"_qs, u"全部数据"_qs}));
    // add: the layout under a new title
    cat.button_add->click();
    QVERIFY(cat.Query->state() == zr::data::State::Insert);
    cat.ZRDBEdit1->setText(u"乙"_qs);
    QVERIFY(!cat.button_close->isEnabled());
    cat.close(); // not while adding
    QVERIFY(cat.isVisible());
    QCOMPARE(texts(), QStringList{u"必须保存或取消新增、修改的数据"_qs});
    cat.button_save->click();
    QCOMPARE(texts().size(), 1);
    QCOMPARE(rows(u"SELECT PRINT_NAME || '|' || PRINT_TYPE FROM SYS_PRINT_NAME_TABLE ORDER BY PRINT_ID"_qs),
             (QStringList{u"甲|M"_qs, u"乙|M"_qs}));
    QCOMPARE(bodyCount(), 2);
    const QString newId = cat.SelectedTemplate().PrintId;
    QCOMPARE(cat.SelectedTemplate().PrintName, u"乙"_qs);
    QCOMPARE(zr::report::Template::fromBytes(LoadTemplateBody(*m_db, place, newId)).cell(0, 0).text,
             u"新的"_qs);
    // edit: a new title, the same body and type
    cat.button_edit->click();
    cat.ZRDBEdit1->setText(u"乙改"_qs);
    cat.button_save->click();
    QCOMPARE(rows(u"SELECT PRINT_NAME || '|' || PRINT_TYPE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = '"_qs +
                  newId + u"'"),
             QStringList{u"乙改|M"_qs});
    QCOMPARE(bodyCount(), 2);
    // delete: the row and its body
    m_prompts->get().queueAnswer(Answer::Yes);
    cat.button_deleteClick();
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = '"_qs + newId + u"'"),
             QStringList{u"0"_qs});
    QCOMPARE(bodyCount(), 1);
    QCOMPARE(texts().last(), u"请确认是否删除 ?"_qs);
    cat.button_close->click();
  }

  // "另存为" into the catalogue: the title window, then a row and a body; in table mode a blob.
  void saveAsCatalogue_data() {
    QTest::addColumn<QString>("table");
    QTest::newRow("file") << QString();
    QTest::newRow("table") << u"SYS_PRINT_DATA_TABLE"_qs;
  }
  void saveAsCatalogue() {
    QFETCH(QString, table);
    auto f = designer(table);
    f->CReport->selectCells(0, 0);
    f->CReport->putText(u"目录"_qs);
    int step = 0;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      if (qobject_cast<zr::ctl::TSelectReportForm *>(&d))
        return chooser(d, 1);
      auto *t = qobject_cast<TSavePrintTableForm *>(&d);
      t->show();
      ++step;
      [&] { QCOMPARE(t->focusWidget(), t->ZREdit1); }();
      if (step == 1) { // cancelled with F4
        QTest::keyClick(t->ZREdit1, Qt::Key_F4);
      } else if (step == 2) { // a blank title is refused, then one is typed
        t->ZREdit1->setText(u"  "_qs);
        t->Button_Ok->click();
        t->ZREdit1->setText(u"案卷目录"_qs);
        QTest::keyClick(t->ZREdit1, Qt::Key_F3);
      }
      return t->result();
    });
    f->Button_SaveAsClick();
    QCOMPARE(texts(), QStringList{u"报表模板没有保存到数据库里"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE"_qs), QStringList{u"0"_qs});
    f->Button_SaveAsClick();
    QCOMPARE(texts(), (QStringList{u"报表模板没有保存到数据库里"_qs, u"必须输入报表模板标题"_qs}));
    const QStringList saved = rows(
        u"SELECT PRINT_INDEX || '|' || PRINT_ID || '|' || PRINT_NAME || '|' || PRINT_TYPE FROM SYS_PRINT_NAME_TABLE"_qs);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved[0].section(u'|', 0, 0), u"201"_qs);
    QCOMPARE(saved[0].section(u'|', 2), u"案卷目录|M"_qs);
    QCOMPARE(f->PrintId, saved[0].section(u'|', 1, 1));
    const zr::report::Template back = zr::report::Template::fromBytes(
        LoadTemplateBody(*m_db, {table.isEmpty() ? dir() : QString(), table}, f->PrintId));
    QCOMPARE(back.cell(0, 0).text, u"目录"_qs);
    QCOMPARE(back.title, u"案卷目录"_qs);
    QVERIFY(!f->CReport->isModified());
    if (!table.isEmpty())
      QCOMPARE(QDir(dir()).entryList({u"BX*"_qs}, QDir::Files), QStringList());
    f->close();
  }

  // "保存" on a new template asks where to keep it, as "另存为" does, the title window offering
  // the title typed in the designer. "另存为" into the catalogue then replaces the template it
  // opened when the user says "是", adds another with "否", and saves nothing with "取消".
  void saveNewThenSaveAsOverIt() {
    auto f = designer();
    QInputMethodEvent typed;
    typed.setCommitString(u"逾期清单"_qs);
    f->CReport->titleEdit()->setFocus();
    QApplication::sendEvent(f->CReport->titleEdit(), &typed);
    f->CReport->selectCells(0, 0);
    f->CReport->putText(u"第一稿"_qs);
    QStringList offered;
    QString retitle;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      if (qobject_cast<zr::ctl::TSelectReportForm *>(&d))
        return chooser(d, 1);
      auto *t = qobject_cast<TSavePrintTableForm *>(&d);
      if (!t)
        return int(QDialog::Rejected);
      offered << t->ZREdit1->text();
      if (!retitle.isEmpty())
        t->ZREdit1->setText(retitle);
      t->Button_Ok->click();
      return t->result();
    });
    auto catalogue = [&] {
      return rows(u"SELECT PRINT_ID || '|' || PRINT_NAME FROM SYS_PRINT_NAME_TABLE ORDER BY PRINT_ID"_qs);
    };
    auto body = [&](const QString &id) {
      return zr::report::Template::load(dir() + u'/' + id).cell(0, 0).text;
    };

    f->Button_Save->click();
    QCOMPARE(texts(), QStringList());
    QCOMPARE(offered, QStringList{u"逾期清单"_qs});
    const QString first = f->PrintId;
    QCOMPARE(catalogue(), QStringList{first + u"|逾期清单"});
    QCOMPARE(body(first), u"第一稿"_qs);
    QCOMPARE(f->LabelTitle->text(), u"[逾期清单]"_qs);
    QVERIFY(!f->CReport->isModified());

    // replaced: the same row, the new body
    f->CReport->putText(u"第二稿"_qs);
    m_prompts->get().queueAnswer(Answer::Yes);
    f->Button_SaveAsClick();
    const QString question =
        u"替换报表模板“逾期清单”按“是”，另存为新的报表模板按“否”，取消本次操作按“取消”"_qs;
    QCOMPARE(texts(), QStringList{question});
    QCOMPARE(catalogue(), QStringList{first + u"|逾期清单"});
    QCOMPARE(body(first), u"第二稿"_qs);
    QCOMPARE(f->PrintId, first);

    // cancelled: nothing saved
    f->CReport->putText(u"第三稿"_qs);
    m_prompts->get().queueAnswer(Answer::Cancel);
    f->Button_SaveAsClick();
    QCOMPARE(catalogue(), QStringList{first + u"|逾期清单"});
    QCOMPARE(body(first), u"第二稿"_qs);

    // kept beside it: a second row under the title typed, the first one untouched
    retitle = u"逾期清单(副本)"_qs;
    m_prompts->get().queueAnswer(Answer::No);
    f->Button_SaveAsClick();
    QCOMPARE(texts(), (QStringList{question, question, question}));
    const QStringList now = catalogue();
    QCOMPARE(now.size(), 2);
    QCOMPARE(now.first(), first + u"|逾期清单");
    QCOMPARE(f->PrintId, now.last().section(u'|', 0, 0));
    QCOMPARE(now.last().section(u'|', 1), u"逾期清单(副本)"_qs);
    QCOMPARE(body(first), u"第二稿"_qs);
    QCOMPARE(body(f->PrintId), u"第三稿"_qs);
    QCOMPARE(entriesCaption(), u"注意"_qs);
    f->close();
  }

  // Outside the catalogue: any file through the file dialogs; such a layout has no catalogue key.
  void saveAndOpenElsewhere() {
    auto f = designer();
    f->CReport->selectCells(1, 1);
    f->CReport->putText(u"别处"_qs);
    const QString path = m_env->root() + u"/elsewhere.zrr";
    m_prompts->get().queueFile(path);
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) { return chooser(d, 2); });
    f->Button_SaveAsClick();
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE"_qs), QStringList{u"0"_qs});
    auto g = designer();
    m_prompts->get().queueFile(path);
    g->Button_OpenClick();
    QCOMPARE(g->CReport->report().cell(1, 1).text, u"别处"_qs);
    QVERIFY(g->PrintId.isEmpty());
    QCOMPARE(texts(), QStringList());
    f->CReport->setModified(false);
  }

  // The designer's preview runs the layout over the caller's rows with the organisation.
  void previewOverRows() {
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('A240000000001','201','WS-1','卷一')"_qs);
    zr::data::Dataset volumes;
    volumes.setDatabase(m_db);
    volumes.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE"_qs);
    volumes.open();
    auto f = designer();
    f->SetDataReference(u"M,ArchiveForm.Query"_qs, &volumes);
    f->CReport->setReport(heading(u"<单位名称>"_qs));
    QStringList shown;
    zr::ui::ModalHandlerGuard guard([&](QDialog &d) {
      if (auto *p = qobject_cast<zr::report::ReportPreview *>(&d))
        for (const auto &t : p->document().page(0).texts)
          shown << t.text;
      return int(QDialog::Rejected);
    });
    f->Button_Pre->click();
    QCOMPARE(texts(), QStringList());
    QCOMPARE(shown, (QStringList{u"某市档案馆"_qs, u"WS-1"_qs}));
    zr::report::setPdfPrinter({});
    if (!zr::report::printerInstalled()) {
      f->Button_Print->click();
      QCOMPARE(texts(), QStringList{u"未安装打印机"_qs});
    }
  }
};

QTEST_MAIN(TestCreportForm)
#include "tst_creportform.moc"
