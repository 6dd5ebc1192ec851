// The two workbook import windows driven as a user drives them, on workbooks LibreOffice wrote:
// the file chooser, the pairs dialog, the question, the list of failed rows, and the rows in
// the database afterwards.
#include "controls/zredits.h"
#include "db/globals.h"
#include "db/idsettings.h"
#include "excel/tselectarchivesdetailexcelintoform.h"
#include "excel/tselectexcelfieldform.h"
#include "excel/tselectexcelintoform.h"
#include "framework/zrquery.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/terrormsgform.h"
#include "platform/workbook/sheetreader.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

using namespace zr::excel;
using zr::ui::Answer;

namespace {

QString fixture(const QString &name) {
  return qEnvironmentVariable("ZR_TEST_FIXTURES") + u"/excel/" + name;
}

QStringList listItems(const QListWidget *l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i)
    out << l->item(i)->text();
  return out;
}

// Picks a worksheet column and an archive column and presses the add button.
void addPair(TSelectExcelFieldForm &f, const QString &heading, const QString &caption) {
  f.ZRComboBox1->setCurrentIndex(f.ZRComboBox1->findText(heading));
  f.ZRComboBox2->setCurrentIndex(f.ZRComboBox2->findText(caption));
  QTest::mouseClick(f.Button_Right1, Qt::LeftButton);
}

} // namespace

class TestImportForms : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;
  QStringList m_errorLines; // what the message list showed
  int m_dialogs = 0;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  QStringList texts() { return m_prompts->get().texts(); }

  // A handler for every modal window of an import: the pairs dialog runs pairs, the message
  // list is read and closed.
  zr::ui::ModalHandler handler(std::function<int(TSelectExcelFieldForm &)> pairs) {
    return [this, pairs](QDialog &d) -> int {
      ++m_dialogs;
      if (auto *f = dynamic_cast<TSelectExcelFieldForm *>(&d))
        return pairs(*f);
      if (auto *list = dynamic_cast<zr::ui::TErrorMsgForm *>(&d)) {
        m_errorLines = list->lines();
        return QDialog::Accepted;
      }
      return QDialog::Rejected;
    };
  }
  void choose(TExcelIntoForm &f, const QString &path) {
    m_prompts->get().queueFile(path);
    f.ZRComboEdit1->clickButton();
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
    zr::db::WorkingDate = u"2026-12-12"_qs;
    zr::db::ArchiveNumberingMode = 0;
    zr::db::ItemTitle = u"档案明细资料"_qs;
    m_errorLines.clear();
    m_dialogs = 0;
  }
  void cleanup() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zr::sql::Database::unregisterNamed(QString::fromUtf16(zr::sql::kDatabaseName));
    m_prompts.reset();
    m_env.reset();
  }

  // The pairs dialog pairs only columns that exist: typed names are no entries of its lists.
  void pairsComeFromTheLists() {
    TSelectExcelFieldForm f(nullptr,
                            {{u"档案编号"_qs, u"ARCHIVE_ID"_qs}, {u"档案名称"_qs, u"ARCHIVE_NAME"_qs}},
                            {u"档号"_qs, u"题名"_qs}, u"typed-names"_qs);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.ZRComboBox1->setFocus();
    for (const QChar ch : u"不存在的列"_qs) // typed characters as an input method delivers them
      QTest::sendKeyEvent(QTest::Click, f.ZRComboBox1, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    f.ZRComboBox2->setFocus();
    for (const QChar ch : u"别的字段"_qs) // typed characters as an input method delivers them
      QTest::sendKeyEvent(QTest::Click, f.ZRComboBox2, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QTest::mouseClick(f.Button_Right1, Qt::LeftButton);
    QCOMPARE(listItems(f.ZRListBox1), QStringList{u"档号"_qs});
    QCOMPARE(listItems(f.ZRListBox2), QStringList{u"档案编号"_qs});
    QVERIFY(texts().isEmpty());
  }

  void volumes_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << u"volumes.xlsx"_qs;
    QTest::newRow("xls") << u"volumes.xls"_qs;
  }
  // The category's staged rows give way to the sheet's; another category's stay. The row whose
  // date is no date is listed by its sheet row and the others are written whole.
  void volumes() {
    QFETCH(QString, file);
    m_db->exec(
        u"INSERT INTO ZR_TARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('OLD201','201','X-1','旧的'),('OLD202','202','Y-1','别的类别')"_qs);
    TSelectExcelIntoForm f(nullptr, u"201"_qs, u"文书档案"_qs);
    f.show();
    QCOMPARE(f.windowTitle(), u"档案资料从Excel文件导入临时中转库窗口"_qs);
    QCOMPARE(f.ZRComboEdit2->text(), u"文书档案"_qs);
    QCOMPARE(f.GridPages->currentWidget(), f.DBGridShow);
    choose(f, fixture(file));
    QCOMPARE(m_prompts->get().fileRequests().last().caption, u"选择记录客户资料的Excel文件"_qs);
    QCOMPARE(f.ZRComboEdit1->text(), fixture(file));
    QCOMPARE(f.GridPages->currentWidget(), f.DBGrid1);
    QCOMPARE(f.DBGrid1->columnCount(), 6);
    QCOMPARE(f.DBGrid1->horizontalHeaderItem(5)->text(), u" 备注 "_qs);
    QCOMPARE(f.DBGrid1->rowCount(), 6);
    QCOMPARE(f.DBGrid1->item(1, 4)->text(), u"24"_qs); // a formula's stored result
    QCOMPARE(f.DBGrid1->item(5, 0)->text(), u"12345678901"_qs);
    QCOMPARE(f.ProgressBar1->maximum(), 6);

    QStringList refusals, seen;
    zr::ui::ModalHandlerGuard guard(handler([&](TSelectExcelFieldForm &d) -> int {
      // the layout's captions, the category's name column left out
      seen << d.windowTitle() << d.Label2->text() << listItems(d.ZRListBox1).join(u',')
           << QString::number(d.ZRComboBox2->count());
      addPair(d, u"档号"_qs, u"档案编号"_qs);
      addPair(d, u"题名"_qs, u"档案名称"_qs);
      addPair(d, u"档号"_qs, u"存放位置"_qs); // the worksheet column twice
      addPair(d, u"密级"_qs, u"档案编号"_qs); // the archive column twice
      addPair(d, u"形成日期"_qs, u"档案日期"_qs);
      addPair(d, u"密级"_qs, u"保密等级"_qs);
      addPair(d, u" 备注 "_qs, u"档案备注"_qs);
      refusals = texts();
      m_prompts->get().queueAnswer(Answer::Yes); // to the question that follows the dialog
      QTest::mouseClick(d.Button_ok, Qt::LeftButton);
      return d.result();
    }));
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(seen, (QStringList{u"EXCEL导入字段设置窗口"_qs, u"档案字段"_qs, QString(), u"6"_qs}));
    QCOMPARE(refusals, (QStringList{u"已有此项EXCEL导入字段"_qs, u"已有此项档案导入字段"_qs}));
    QCOMPARE(f.result(), int(QDialog::Accepted));
    QCOMPARE(rows(u"SELECT EXCEL_FIELD_NAME,TABLE_FIELD_NAME,FIELD_ORDER FROM ZR_INTO_ARCHIVE_FIELD_TABLE "
                  u"WHERE ARCHIVE_TYPE_ID = '201' ORDER BY FIELD_ORDER"_qs),
             (QStringList{u"档号|ARCHIVE_ID|0"_qs, u"题名|ARCHIVE_NAME|1"_qs, u"形成日期|DATE_FIELD1|2"_qs,
                          u"密级|TEXT_FIELD1|3"_qs,
                          u" 备注|TEXT_NOTE|4"_qs})); // the engine keeps no trailing blanks
    const QStringList said = texts().mid(2);
    QCOMPARE(said.size(), 2);
    QCOMPARE(said[0],
             u"档案类别: 文书档案\n\r导入新的EXCEL文件中的资料时档案临时中转库该类别下的档案记录将被删除,"
             u"是否开始导入 ?"_qs);
    QCOMPARE(said[1], u"档案资料导入完成\n导入3条,失败1条,未读0行"_qs);
    QCOMPARE(m_errorLines.size(), 3);
    QCOMPARE(m_errorLines[0], u"档案记录:第4行"_qs);
    QVERIFY(m_errorLines[1].startsWith(u"该档案资料导入过程发生错误，没能导入到临时库中"_qs));
    QCOMPARE(
        rows(u"SELECT ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,DATE_FIELD1,TEXT_FIELD1,TEXT_NOTE,CREATE_NAME,"
             u"CREATE_DATE FROM ZR_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_TYPE_ID,ARCHIVE_ID"_qs),
        (QStringList{
            u"201|12345678901|空行之后的预算表|2024-12-31|机密|副本|管理员|2026-12-12"_qs,
            u"201|WS-001|关于年度计划的通知|2023-01-05|秘密|正本|管理员|2026-12-12"_qs,
            u"201|WS-002|第一次会议纪要|2023-02-10|公开||管理员|2026-12-12"_qs,
            u"202|Y-1|别的类别|||||"_qs,
        }));
    QCOMPARE(m_prompts->get().unexpected(), 0);
  }

  // The next workbook of the same shape finds its pairs again; a pair whose column has left the
  // layout is not offered and goes at the save.
  void rememberedPairs() {
    m_db->exec(u"INSERT INTO ZR_INTO_ARCHIVE_FIELD_TABLE(ARCHIVE_TYPE_ID,TABLE_FIELD_NAME,EXCEL_FIELD_NAME,"
               u"FIELD_ORDER) VALUES('201','ARCHIVE_NAME','题名',0),('201','TEXT_FIELD9','页数',1),"
               u"('201','ARCHIVE_ID','档号',2)"_qs);
    TSelectExcelIntoForm f(nullptr, u"201003"_qs, u"收文"_qs);
    choose(f, fixture(u"volumes.xlsx"_qs));
    QStringList shown, captions;
    int followed = -1;
    zr::ui::ModalHandlerGuard guard(handler([&](TSelectExcelFieldForm &d) -> int {
      shown = listItems(d.ZRListBox1);
      captions = listItems(d.ZRListBox2);
      // choosing a line in one list chooses it in the other, and the delete button takes both
      d.ZRListBox2->setCurrentRow(0);
      followed = d.ZRListBox1->currentRow();
      QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
      QTest::mouseClick(d.Button_ok, Qt::LeftButton);
      return d.result();
    }));
    m_prompts->get().queueAnswer(Answer::No); // not now: nothing is written
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(followed, 0);
    QCOMPARE(shown, (QStringList{u"题名"_qs, u"档号"_qs}));
    QCOMPARE(captions, (QStringList{u"档案名称"_qs, u"档案编号"_qs}));
    QCOMPARE(rows(u"SELECT TABLE_FIELD_NAME FROM ZR_INTO_ARCHIVE_FIELD_TABLE ORDER BY FIELD_ORDER"_qs),
             QStringList{u"ARCHIVE_ID"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_TARCHIVE_MASTER_TABLE"_qs), QStringList{u"0"_qs});
    QVERIFY(f.result() != int(QDialog::Accepted)); // the window stays after "no"
  }

  void startChecks_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("no file") << QString() << u"201"_qs
                             << QStringList{u"必须选择要导入档案资料的Excel文件"_qs};
    const QString bad = fixture(u"README.md"_qs);
    QTest::newRow("unreadable") << bad << u"201"_qs
                                << QStringList{zr::workbook::openFailureMessage(bad),
                                               u"Excel文件里没有档案资料"_qs};
    QTest::newRow("no category") << fixture(u"volumes.xls"_qs) << QString()
                                 << QStringList{u"必须选择档案类别"_qs};
    QTest::newRow("the root") << fixture(u"volumes.xls"_qs) << u"G001"_qs
                              << QStringList{u"必须选择档案类别"_qs};
  }
  void startChecks() {
    QFETCH(QString, file);
    QFETCH(QString, category);
    QFETCH(QStringList, said);
    TSelectExcelIntoForm f(nullptr, category, QString());
    if (!file.isEmpty())
      choose(f, file);
    zr::ui::ModalHandlerGuard guard(handler([](TSelectExcelFieldForm &) { return int(QDialog::Rejected); }));
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(texts(), said);
    QCOMPARE(m_dialogs, 0);
    QCOMPARE(f.GridPages->currentWidget(),
             file == fixture(u"README.md"_qs) || file.isEmpty() ? f.DBGridShow : f.DBGrid1);
  }

  // Closing the pairs dialog ends the import window as well, with nothing written.
  void pairsDialogClosed() {
    m_db->exec(
        u"INSERT INTO ZR_TARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID) VALUES('OLD','201')"_qs);
    TSelectExcelIntoForm f(nullptr, u"201"_qs, u"文书档案"_qs);
    choose(f, fixture(u"volumes.xlsx"_qs));
    zr::ui::ModalHandlerGuard guard(handler([](TSelectExcelFieldForm &d) -> int {
      addPair(d, u"档号"_qs, u"档案编号"_qs);
      QTest::mouseClick(d.Button_Close, Qt::LeftButton);
      return d.result();
    }));
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(f.result(), int(QDialog::Accepted));
    QVERIFY(texts().isEmpty());
    QCOMPARE(rows(u"SELECT ARCHIVE_RECORD_ID FROM ZR_TARCHIVE_MASTER_TABLE"_qs), QStringList{u"OLD"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_INTO_ARCHIVE_FIELD_TABLE"_qs), QStringList{u"0"_qs});
  }

  void items_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << u"items.xlsx"_qs;
    QTest::newRow("xls") << u"items.xls"_qs;
  }
  // Items go into the volume given; the title too long for its column is listed by its row.
  void items() {
    QFETCH(QString, file);
    zr::db::ItemTitle = u"卷内文件"_qs;
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('A1','201001','WS-9','一卷')"_qs);
    TSelectArchivesDetailExcelIntoForm f(nullptr, nullptr, u"A1"_qs, u"201"_qs);
    QCOMPARE(f.windowTitle(), u"卷内文件从Excel文件导入窗口"_qs);
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(texts(), QStringList{u"必须选择要导入档案明细的Excel文件"_qs});
    m_prompts->get().clear();
    choose(f, fixture(file));
    QCOMPARE(f.DBGrid1->rowCount(), 3);
    QStringList refusals, labels;
    zr::ui::ModalHandlerGuard guard(handler([&](TSelectExcelFieldForm &d) -> int {
      labels << d.Label2->text() << d.Label3->text();
      addPair(d, u"件号"_qs, u"资料编号"_qs);
      addPair(d, u"说明"_qs, u"资料编号"_qs);
      addPair(d, u"文件题名"_qs, u"资料名称"_qs);
      addPair(d, u"说明"_qs, u"备注"_qs);
      refusals = texts();
      m_prompts->get().queueAnswer(Answer::Yes); // to the question that follows the dialog
      QTest::mouseClick(d.Button_ok, Qt::LeftButton);
      return d.result();
    }));
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(labels,
             (QStringList{u"卷内文件字段"_qs,
                          u"注意: 卷内文件的日期字段只能导入Excel 里的日期资料,数据字段只能导入"_qs}));
    QCOMPARE(refusals, QStringList{u"已有此项学生导入字段"_qs});
    QCOMPARE(texts().mid(1),
             (QStringList{u"是否开始导入 ?"_qs, u"卷内文件导入完成\n导入2条,失败1条,未读0行"_qs}));
    QCOMPARE(m_errorLines.value(0), u"档案明细:第4行"_qs);
    QCOMPARE(m_errorLines.value(1),
             u"该档案明细导入过程发生错误，没能导入到数据库中: 资料名称: 最多180字节, 此行有182字节"_qs);
    QCOMPARE(rows(u"SELECT ARCHIVE_RECORD_ID,DETAIL_ARCHIVE_ID,DETAIL_ARCHIVE_NAME,DETAIL_TEXT_NOTE "
                  u"FROM ZR_ARCHIVE_DETAIL_TABLE ORDER BY DETAIL_ARCHIVE_ID"_qs),
             (QStringList{u"A1|1|请示报告|原件"_qs, u"A1|2|领导批示|"_qs}));
    const QStringList keys = rows(u"SELECT DETAIL_RECORD_ID FROM ZR_ARCHIVE_DETAIL_TABLE"_qs);
    for (const QString &k : keys)
      QVERIFY2(k.size() == 16 && k.startsWith(u'C'), qPrintable(k));
    // the pairs are kept under the top-level category, where the item layout lives
    QCOMPARE(rows(u"SELECT DISTINCT ARCHIVE_TYPE_ID FROM ZR_INTO_ARCHIVE_DETAIL_FIELD_TABLE"_qs),
             QStringList{u"201"_qs});
    QCOMPARE(m_prompts->get().unexpected(), 0);
  }

  // When the system numbers items, a row without a number of its own gets the item list's next
  // number in the volume, after the items already there; a row with a number keeps it.
  void itemsNumberedAsTheList() {
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('A1','201001','WS-9','一卷'),('A2','201001','WS-8','另一卷')"_qs);
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID) VALUES "
        u"('A1','C1','0001'),('A2','C2','0007')"_qs);
    QVERIFY(zr::db::WriteIdSetting(*m_db, u"档案明细编号"_qs, u"是"_qs));
    zr::fw::TZRQuery items;
    items.setDatabase(m_db);
    items.setTableName(u"ZR_ARCHIVE_DETAIL_TABLE"_qs);
    items.setSql(u"SELECT * FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"_qs);
    QVERIFY(items.OpenData());
    TSelectArchivesDetailExcelIntoForm f(nullptr, &items, u"A1"_qs, u"201"_qs);
    choose(f, fixture(u"items.xlsx"_qs));
    zr::ui::ModalHandlerGuard guard(handler([&](TSelectExcelFieldForm &d) -> int {
      addPair(d, u"文件题名"_qs, u"资料名称"_qs);
      m_prompts->get().queueAnswer(Answer::Yes);
      QTest::mouseClick(d.Button_ok, Qt::LeftButton);
      return d.result();
    }));
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(
        rows(u"SELECT ARCHIVE_RECORD_ID,DETAIL_ARCHIVE_ID,DETAIL_ARCHIVE_NAME FROM ZR_ARCHIVE_DETAIL_TABLE "
             u"WHERE DETAIL_RECORD_ID NOT IN ('C1','C2') ORDER BY DETAIL_ARCHIVE_ID"_qs),
        (QStringList{u"A1|0002|请示报告"_qs, u"A1|0003|领导批示"_qs}));
    QCOMPARE(m_errorLines.value(0), u"档案明细:第4行"_qs); // the title too long, as before
  }

  // A second import of the same workbook into the volume: every numbered row repeats a number of
  // the volume, fails with the item list's message and is listed by its sheet row; nothing is
  // written twice.
  void itemsImportedTwice() {
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('A1','201001','WS-9','一卷')"_qs);
    for (int run = 0; run < 2; ++run) {
      TSelectArchivesDetailExcelIntoForm f(nullptr, nullptr, u"A1"_qs, u"201"_qs);
      choose(f, fixture(u"items.xlsx"_qs));
      zr::ui::ModalHandlerGuard guard(handler([&](TSelectExcelFieldForm &d) -> int {
        if (d.ZRListBox1->count() == 0) {
          addPair(d, u"件号"_qs, u"资料编号"_qs);
          addPair(d, u"文件题名"_qs, u"资料名称"_qs);
        }
        m_prompts->get().queueAnswer(Answer::Yes);
        QTest::mouseClick(d.Button_ok, Qt::LeftButton);
        return d.result();
      }));
      m_errorLines.clear();
      QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    }
    QCOMPARE(texts().last(), u"档案明细资料导入完成\n导入0条,失败3条,未读0行"_qs);
    QCOMPARE(
        m_errorLines.mid(0, 6),
        (QStringList{u"档案明细:第2行"_qs, u"该档案明细导入过程发生错误，没能导入到数据库中: 资料编号重复"_qs,
                     u"--------------------------------------------------"_qs, u"档案明细:第3行"_qs,
                     u"该档案明细导入过程发生错误，没能导入到数据库中: 资料编号重复"_qs,
                     u"--------------------------------------------------"_qs}));
    QCOMPARE(rows(u"SELECT DETAIL_ARCHIVE_ID FROM ZR_ARCHIVE_DETAIL_TABLE ORDER BY DETAIL_ARCHIVE_ID"_qs),
             (QStringList{u"1"_qs, u"2"_qs}));
  }

  // When the system numbers volumes, a workbook without a number column gives each staged
  // volume the next number of its scope, past the archive's and those already staged, so that
  // the volumes pass the staging window's check.
  void volumesNumberedBySystem() {
    QVERIFY(zr::db::WriteIdSetting(*m_db, u"档案编号"_qs, u"是"_qs));
    zr::db::ArchiveNumberingMode = 1;
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('A1','201001','2026000004','本类'),('A2','202','2026000040','别的一级类别')"_qs);
    m_db->exec(
        u"INSERT INTO ZR_TARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('S1','201002','2026000006','已在中转库')"_qs);
    TSelectExcelIntoForm f(nullptr, u"201001"_qs, u"收文"_qs);
    choose(f, fixture(u"volumes.xlsx"_qs));
    zr::ui::ModalHandlerGuard guard(handler([&](TSelectExcelFieldForm &d) -> int {
      addPair(d, u"题名"_qs, u"档案名称"_qs);
      m_prompts->get().queueAnswer(Answer::Yes);
      QTest::mouseClick(d.Button_ok, Qt::LeftButton);
      return d.result();
    }));
    QTest::mouseClick(f.Button_ok, Qt::LeftButton);
    QCOMPARE(rows(u"SELECT ARCHIVE_ID FROM ZR_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '201001' "
                  u"ORDER BY ARCHIVE_ID"_qs),
             (QStringList{u"2026000007"_qs, u"2026000008"_qs, u"2026000009"_qs, u"2026000010"_qs}));
  }
};

QTEST_MAIN(TestImportForms)
#include "tst_importforms.moc"
