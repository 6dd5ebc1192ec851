// Shows one window of the workbook import over a stand-in main window, with data, for a few
// seconds, so a screen grab can look at it on a real display. Not a test: nothing is asserted.
// usage: excel_shot staging|editor|import|pairs|items|errors|again [fixtures]; ZR_SHOT_PNG=FILE grabs
#include "controls/find/findforms.h"
#include "db/globals.h"
#include "excel/teditintoarchivesform.h"
#include "excel/tintoarchiveform.h"
#include "excel/tselectarchivesdetailexcelintoform.h"
#include "excel/tselectexcelfieldform.h"
#include "excel/tselectexcelintoform.h"
#include "framework/zrquery.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "platform/ui/terrormsgform.h"
#include "tests/support/testenv.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>

// The first argument picks the window: "staging" and "editor" open the staged list, "import" and
// "pairs" the volume import, "items" and "again" the item import, and any other word a filled list
// of failed rows. The second argument is the fixtures root, under which the workbooks are read
// from its excel folder.
int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"staging"_qs;
  const QString fixtures = QString::fromLocal8Bit(argc > 2 ? argv[2] : "tests/fixtures") + u"/excel/";
  zr::test::TestEnv env;
  zr::sql::Database &db = env.installAndOpen();
  // The windows below are constructed without a database, so the opened one is registered under
  // the library's shared name.
  zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db);
  // A system user, with a rights row for that user inserted next.
  zr::db::CurrentUserId = u"U01"_qs;
  zr::db::CurrentUserName = u"管理员"_qs;
  zr::db::CurrentUserIsSystem = true;
  zr::db::ItemTitle = u"卷内文件"_qs;
  db.exec(u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT,VERIFY_RIGHT) "
          u"VALUES('U01',1,6,'是','是','是')"_qs);
  db.exec(u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) "
          u"VALUES('201001','收文',1,'201'),('201002','发文',2,'201')"_qs);
  const char16_t *names[] = {u"关于年度计划的通知", u"第一次会议纪要", u"预算执行情况报告", u"人事任免决定",
                             u"档案移交清单",       u"设备采购合同",   u"年度工作总结",     u"安全检查记录"};
  // Eight staged volumes alternate between the two categories and spread over three shelves. For
  // example, i = 3 gives record S3, category 201002 (1 + 3 % 2 = 2), number WS-004, date
  // 2023-04-15 and shelf A架1层 (1 + 3 % 3 = 1).
  for (int i = 0; i < 8; ++i)
    db.exec(u"INSERT INTO ZR_TARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
            u"DATE_FIELD1,TEXT_FIELD1,TEXT_FIELD2,CREATE_NAME,CREATE_DATE) VALUES('S"_qs +
            QString::number(i) + u"','20100" + QString::number(1 + i % 2) + u"','WS-00" +
            QString::number(i + 1) + u"','" + QString::fromUtf16(names[i]) + u"','2023-0" +
            QString::number(1 + i) + u"-15','秘密','A架" + QString::number(1 + i % 3) +
            u"层','管理员','2026-12-12')");

  QMainWindow main;
  main.setWindowTitle(u"市档案馆典藏库房管理系统"_qs);
  main.setGeometry(0, 0, 1270, 1000);
  main.show();
  QWidget *shown = nullptr;
  if (which == u"staging" || which == u"editor") {
    // the list in its first order, without the sort chooser over it
    zr::ui::setModalHandler([](QDialog &d) {
      if (qobject_cast<zr::ctl::TSelectItemForm *>(&d))
        return int(QDialog::Rejected);
      return d.exec();
    });
    auto *f = new zr::excel::TIntoArchiveForm(&main);
    f->setGeometry(20, 80, 1200, 640);
    f->show();
    shown = f;
    if (which == u"editor") {
      // The staged query is moved before the editor is prepared, so the editor opens on that row
      // rather than the first.
      f->Query->moveTo(2);
      auto *e = new zr::excel::TEditIntoArchivesForm(f);
      f->PrepareEditor(*e, true);
      e->show();
      shown = e;
    }
  } else if (which == u"import" || which == u"pairs") {
    auto *f = new zr::excel::TSelectExcelIntoForm(&main, u"201001"_qs, u"收文"_qs);
    // The workbook is opened directly, without the file chooser that a user would go through.
    f->OpenWorkbook(fixtures + u"volumes.xlsx");
    f->show();
    shown = f;
    if (which == u"pairs") {
      // The pairs are stored under the top-level category 201, so the pairs dialog opens with
      // three of them already listed.
      db.exec(u"INSERT INTO ZR_INTO_ARCHIVE_FIELD_TABLE(ARCHIVE_TYPE_ID,TABLE_FIELD_NAME,EXCEL_FIELD_NAME,"
              u"FIELD_ORDER) VALUES('201','ARCHIVE_ID','档号',0),('201','ARCHIVE_NAME','题名',1),"
              u"('201','DATE_FIELD1','形成日期',2)"_qs);
      // The offered columns are the volume layout of category 201, and the headings are those of
      // the workbook just opened.
      auto *d = new zr::excel::TSelectExcelFieldForm(
          f, zr::excel::MappableColumns(zr::excel::Target::Volumes, u"201"_qs), f->Headings(), u"201"_qs);
      d->move(300, 200);
      d->show();
      shown = d;
    }
  } else if (which == u"items") {
    auto *f = new zr::excel::TSelectArchivesDetailExcelIntoForm(&main, nullptr, u"S1"_qs, u"201"_qs);
    f->OpenWorkbook(fixtures + u"items.xls");
    f->show();
    shown = f;
  } else if (which == u"again") {
    // The same workbook imported twice into one volume, through the window with its remembered
    // pairs and a yes to each question: the list of failed rows the second time stays on screen.
    db.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
            u"VALUES('V1','201001','WS-9','一卷')"_qs);
    db.exec(
        u"INSERT INTO ZR_INTO_ARCHIVE_DETAIL_FIELD_TABLE(ARCHIVE_TYPE_ID,TABLE_FIELD_NAME,EXCEL_FIELD_NAME,"
        u"FIELD_ORDER) VALUES('201','DETAIL_ARCHIVE_ID','件号',0),('201','DETAIL_ARCHIVE_NAME','文件题名',1)"_qs);
    // Both are static, so they last until the program exits. This also lets the handler reach kept
    // without capturing it.
    static zr::ui::ScriptedPrompterGuard answers;
    static zr::ui::TErrorMsgForm *kept = nullptr;
    // Each failed-rows list is copied line by line into a new window owned by main, and the
    // previous copy is deleted. As a result only the second run's list survives. Every dialog is
    // accepted.
    zr::ui::setModalHandler([&main](QDialog &d) {
      if (auto *list = dynamic_cast<zr::ui::TErrorMsgForm *>(&d)) {
        delete kept;
        kept = new zr::ui::TErrorMsgForm(&main);
        for (const QString &line : list->lines())
          kept->addLine(line);
        return int(QDialog::Accepted);
      }
      return int(QDialog::Accepted); // the pairs dialog as remembered
    });
    // Each run queues one Yes for the question before the import. The form lives on the stack and
    // is destroyed at the end of each pass, which is why the failed-rows lines are copied out.
    for (int run = 0; run < 2; ++run) {
      answers->queueAnswer(zr::ui::Answer::Yes);
      zr::excel::TSelectArchivesDetailExcelIntoForm f(&main, nullptr, u"V1"_qs, u"201"_qs);
      f.OpenWorkbook(fixtures + u"items.xlsx");
      f.Button_ok->click();
    }
    kept->show();
    shown = kept;
  } else {
    // These three lines have the shape of the entry that one failed row produces.
    auto *l = new zr::ui::TErrorMsgForm(&main);
    for (const QString &line :
         {u"档案记录:第4行"_qs, u"该档案资料导入过程发生错误，没能导入到临时库中: 日期格式错误: 去年冬天"_qs,
          u"--------------------------------------------------"_qs})
      l->addLine(line);
    l->show();
    shown = l;
  }
  shown->raise();
  // ZR_SHOT_PNG=FILE: the window as it paints itself, written to FILE, where no screen can be read
  if (const QString png = qEnvironmentVariable("ZR_SHOT_PNG"); !png.isEmpty()) {
    QTimer::singleShot(1500, &app, [&app, shown, png] {
      shown->grab().save(png);
      app.quit();
    });
    return app.exec();
  }
  // Without a file to write, the window stays up for 15 seconds so that an outside grab can catch
  // it.
  QTimer::singleShot(15000, &app, &QApplication::quit);
  return app.exec();
}
