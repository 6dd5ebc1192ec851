// Shows the loan and query windows with data, one after another, and saves a grab of the screen
// for each, so their captions, colours and layouts can be looked at on a real display (run under
// Xvfb). Not a test: nothing is asserted.
//   query_shot OUTDIR
// With a number of items, only the item query over that many items instead: "末一条" pressed as
// soon as the list has opened, grabbed before the background count has come and again after it.
//   query_shot OUTDIR ITEMS
#include "catalogue/archivetypes.h"
#include "catalogue/tselectarchivestyperootform.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrtreeview.h"
#include "db/globals.h"
#include "framework/zrquery.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "query/lending.h"
#include "query/teditarchiveslendform.h"
#include "query/tqueryarchivedetailform.h"
#include "query/tqueryarchivelendform.h"
#include "query/tselectarchiveslendform.h"
#include "tests/support/testenv.h"

#include <QtCore/QDate>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <cstdio>

namespace {

// Seeds two sub-categories of 201, six volumes with four items each, and seven loans dated
// relative to today. It then shows the loan list, the loan form, the loan query with an overdue
// preset and the item query in turn, with shoot grabbing the screen after each. Given an item
// count instead, fillItems makes that many items and only the item query opens. Its last-record
// button is clicked shortly after opening, and the screen is grabbed at once and again after the
// query position and the grid totals are known. The modal handler answers the category, find and
// order dialogs that the query windows raise.
void shoot(const QString &file) {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(25);
  }
  QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

// items items, ten to a volume, in the two sub-categories of 201; item numbers in no order of
// insertion
void fillItems(zr::sql::Database &db, int items) {
  // There is one volume per ten items: for 25 items v runs from 0 to 2, and the last volume holds
  // items 20 to 24.
  zr::sql::Transaction tx(db);
  zr::sql::Query vol(db, u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,"
                         u"ARCHIVE_NAME,CREATE_NAME) VALUES(:K,:T,:N,:M,'管理员')"_qs);
  zr::sql::Query item(db,
                      u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,"
                      u"DETAIL_ARCHIVE_ID,DETAIL_ARCHIVE_NAME,CREATE_NAME) VALUES(:K,:D,:I,:M,'张三')"_qs);
  quint32 seed = 12345;
  for (int v = 0; v * 10 < items; ++v) {
    const QString key = u"B" + QString::number(v).rightJustified(11, u'0');
    vol.reset();
    vol.bind(u"K"_qs, key);
    // Odd volumes go to 201001 and even ones to 201002.
    vol.bind(u"T"_qs, v % 2 ? u"201001"_qs : u"201002"_qs);
    vol.bind(u"N"_qs, QString(u"WS-" + QString::number(v)));
    vol.bind(u"M"_qs, QString(u"卷" + QString::number(v)));
    vol.exec();
    for (int i = 0; i < 10 && v * 10 + i < items; ++i) {
      const int n = v * 10 + i;
      // A linear congruential step, wrapping mod 2^32 in quint32, gives each item an eight-digit
      // number unrelated to insertion order. A "-" and n modulo 100 are appended. The fixed seed
      // repeats the same sequence on every run.
      seed = seed * 1103515245u + 12345u;
      item.reset();
      item.bind(u"K"_qs, key);
      item.bind(u"D"_qs, QString(u"D" + QString::number(n).rightJustified(11, u'0')));
      item.bind(u"I"_qs, QString(QString::number(seed % 100000000u).rightJustified(8, u'0') + u'-' +
                                 QString::number(n % 100)));
      item.bind(u"M"_qs, QString(u"会议纪要" + QString::number(n)));
      item.exec();
    }
  }
  tx.commit();
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"."_qs;
  // atoi gives 0 for a missing or non-numeric count, and 0 selects the full window tour.
  const int items = argc > 2 ? std::atoi(argv[2]) : 0;
  zr::test::TestEnv env;
  zr::sql::Database &db = env.installAndOpen();
  zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db);
  zr::ui::ScriptedPrompterGuard prompts;
  zr::db::CurrentUserId = u"U1"_qs;
  zr::db::CurrentUserName = u"管理员"_qs;
  zr::db::WorkingDate = zr::db::today();
  for (int program = 1; program <= 7; ++program)
    db.exec(u"INSERT INTO SYS_RIGHT_TABLE VALUES('U1',1," % QString::number(program) %
            u",'是','是','是','是','是','是','是')");
  // Adds the two sub-categories of 201 that the volumes below are filed under by type id.
  zr::catalogue::AddArchiveType(db, env.dataDir(), u"201"_qs, u"收文"_qs, {}, u"管理员"_qs,
                                zr::db::WorkingDate);
  zr::catalogue::AddArchiveType(db, env.dataDir(), u"201"_qs, u"发文"_qs, {}, u"管理员"_qs,
                                zr::db::WorkingDate);
  const QDate today = QDate::currentDate();
  // Dates are ISO strings offset from the real current date, so day(-40) is forty days ago.
  auto day = [&](int d) { return today.addDays(d).toString(u"yyyy-MM-dd"_qs); };
  const QStringList names{u"关于档案整理工作的通知"_qs, u"年度工作总结"_qs, u"会议纪要汇编"_qs,
                          u"财务审计报告"_qs,           u"基建项目图纸"_qs, u"人事任免文件"_qs};
  // Volumes A0 to A2 go to 201001 and A3 to A5 to 201002, numbered WS-2024000 to WS-2024005. Each
  // volume gets four items keyed C{v*10+i}; for example volume 2 has C21 to C24, numbered 0021 to
  // 0024.
  for (int v = 0; v < 6; ++v) {
    const QString key = u"A" + QString::number(v);
    db.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
            u"CREATE_NAME,CREATE_DATE) VALUES('" %
            key % u"','" % (v < 3 ? u"201001"_qs : u"201002"_qs) % u"','WS-" % QString::number(2024000 + v) %
            u"','" % names[v] % u"','管理员','" % day(-40) % u"')");
    for (int i = 1; i <= 4; ++i)
      db.exec(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID,"
              u"DETAIL_ARCHIVE_NAME,DETAIL_TEXT_NOTE,CREATE_NAME,CREATE_DATE) VALUES('" %
              key % u"','C" % QString::number(v * 10 + i) % u"','" %
              QString::number(v * 10 + i).rightJustified(4, u'0') % u"','" % names[v] % u"之" %
              QString::number(i) % u"','第" % QString::number(i) % u"件','张三','" % day(-30) % u"')");
  }
  const QStringList borrowers{u"王小明"_qs, u"李红"_qs, u"赵刚"_qs, u"陈静"_qs, u"刘洋"_qs};
  // n numbers the loans. Each loan id is the current year followed by n padded to eight digits,
  // and n goes up by one per loan.
  int n = 1;
  auto loan = [&](const QString &vol, const QString &who, int lent, const QString &limit,
                  const QString &back) {
    // An empty date becomes SQL NULL; any other date becomes a quoted literal.
    auto lit = [](const QString &d) { return d.isEmpty() ? u"NULL"_qs : u'\'' % d % u'\''; };
    db.exec(
        u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_DATE,LEND_NAME,RETURN_LIMIT_DATE,"
        u"RETURN_DATE,NOTE,CREATE_NAME,CREATE_DATE) VALUES('" %
        vol % u"','" % today.toString(u"yyyy"_qs) % QString::number(n++).rightJustified(8, u'0') % u"','" %
        day(lent) % u"','" % who % u"'," % lit(limit) % u',' % lit(back) % u",'查阅','管理员','" % day(lent) %
        u"')");
  };
  loan(u"A0"_qs, borrowers[0], -20, day(-3), {});      // overdue
  loan(u"A0"_qs, borrowers[1], -10, {}, {});           // no due date
  loan(u"A0"_qs, borrowers[2], -15, day(-5), day(-6)); // returned
  loan(u"A0"_qs, borrowers[3], -2, day(10), {});       // out, not due
  loan(u"A0"_qs, borrowers[4], -7, day(0), {});        // due today
  loan(u"A3"_qs, borrowers[1], -30, day(-9), {});      // overdue, another sub-category
  loan(u"A4"_qs, borrowers[2], -1, day(20), {});

  QMainWindow main;
  main.setWindowTitle(u"市档案馆典藏库房管理系统"_qs);
  main.setGeometry(0, 0, 1270, 1000);
  main.show();
  zr::db::MainClientWidth = 1260;
  zr::db::MainClientHeight = 900;

  // the query windows ask for a category, a find and an order as they open
  zr::ui::ModalHandlerGuard modal([items](QDialog &d) {
    // Each dialog is shown before it is answered. The category dialog is accepted with whatever is
    // current, and the find form gets its all button.
    d.show();
    if (auto *c = qobject_cast<zr::catalogue::TSelectArchivesTypeRootForm *>(&d)) {
      c->Button_ok->click();
      return c->result();
    }
    if (auto *f = qobject_cast<zr::ctl::TZRFindForm *>(&d)) {
      f->ButtonAll->click();
      return f->result();
    }
    if (auto *s = qobject_cast<zr::ctl::TSelectItemForm *>(&d)) {
      s->RadioGroup->button(items > 0 ? 0 : 1)->setChecked(true); // the large list by item number
      s->ButtonOk->click();
      return s->result();
    }
    // Any other dialog is refused without a click.
    return int(QDialog::Rejected);
  });

  // In item-count mode, this block runs instead of the window tour and returns from main.
  if (items > 0) {
    QElapsedTimer t;
    t.start();
    fillItems(db, items);
    std::printf("%d items made in %.1f s\n", items, t.elapsed() / 1000.0);
    auto *q = new zr::query::TQueryArchiveDetailForm(&main);
    // The Qt::Window flag makes the child form a top-level window, so it can be placed at the
    // screen corner.
    q->setWindowFlag(Qt::Window, true);
    q->move(5, 5);
    q->show();
    for (int i = 0; i < 4; ++i) { // laid out and painted; the count has only just started
      QApplication::processEvents();
      QThread::msleep(25);
    }
    // The timer is restarted so that pressed measures only the click itself.
    t.restart();
    q->button_Last->click();
    const double pressed = t.nsecsElapsed() / 1e6;
    for (int i = 0; i < 5; ++i) { // what the screen shows a moment later; the count takes seconds
      QApplication::processEvents();
      QThread::msleep(20);
    }
    QGuiApplication::primaryScreen()->grabWindow(0).save(out + u"/6-item-query-last-before-count.png");
    // Prints the query position (known or not yet counted), the grid's current row and row count,
    // the scroll bar, the current item's number, its row label and the footer of the
    // DETAIL_ARCHIVE_NAME column. It is called before and after the count so the two lines can be
    // compared.
    auto state = [q](const char *when, double ms) {
      const QModelIndex c = q->DBGrid1->currentIndex();
      const QAbstractItemModel *m = q->DBGrid1->model();
      const QScrollBar *bar = q->DBGrid1->verticalScrollBar();
      std::printf("%s (%.1f ms): position %s, current row %d of %d, scroll bar %d of %d, item %s, row number "
                  "'%s', footer '%s'\n",
                  when, ms, q->Query->positionKnown() ? "known" : "not counted yet", c.row(), m->rowCount(),
                  bar->value(), bar->maximum(),
                  qPrintable(q->Query->fieldByName(u"DETAIL_ARCHIVE_ID"_qs)->asString()),
                  qPrintable(m->headerData(c.row(), Qt::Vertical).toString()),
                  qPrintable(q->DBGrid1->footerText(q->DBGrid1->columnOf(u"DETAIL_ARCHIVE_NAME"_qs))));
    };
    state("末一条 pressed", pressed);
    // Spins until both the position and the grid totals are known. There is no timeout, so the run
    // waits as long as the count takes.
    while (!q->Query->positionKnown() || !q->DBGrid1->totalsKnown()) {
      QApplication::processEvents();
      QThread::msleep(20);
    }
    state("the count came", t.nsecsElapsed() / 1e6);
    shoot(out + u"/7-item-query-last-counted.png");
    q->close();
    // The form is deleted here, while main still lives on the stack.
    delete q;
    return 0;
  }

  // 1. a volume's loans
  zr::fw::TZRQuery volumes;
  // The volume query, ordered by ARCHIVE_ID, is opened before the list form is given it.
  volumes.setDatabase(&db);
  volumes.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_qs);
  volumes.OpenData();
  {
    zr::query::TSelectArchivesLendForm list(&main);
    list.VolumeQuery = &volumes;
    list.ArchiveIdCaption = u"档案编号"_qs;
    list.ArchiveNameCaption = u"档案名称"_qs;
    list.TopCategoryId = u"201"_qs;
    list.move(60, 60);
    list.show();
    list.Query->moveTo(3);
    shoot(out + u"/1-loan-list.png");
    // 2. one loan, being returned
    zr::query::TEditArchivesLendForm form(&list);
    // The loan form works on the list's own loan query, for volume A0, and starts in edit.
    form.DataSet = list.Query;
    form.VolumeKey = u"A0"_qs;
    form.StartEdit = true;
    form.show();
    form.move(200, 120);
    shoot(out + u"/2-loan-form.png");
    // Cancel comes before hide, so the edit the form started is dropped and nothing is written.
    form.button_cancel->click();
    form.hide();
  }
  // 3. the loan query opened by the overdue reminder
  {
    auto *q = new zr::query::TQueryArchiveLendForm(&main);
    q->setWindowFlag(Qt::Window, true);
    // The query opens already filtered by the overdue condition for the working date, as the
    // reminder would open it.
    q->ApplyPreset({zr::query::OverdueCondition(zr::db::WorkingDate), {}});
    q->move(5, 5);
    q->show();
    shoot(out + u"/3-loan-query-overdue.png");
    // Expands the first category and selects its first child, narrowing the grab to one
    // sub-category.
    q->ZRTreeView->topLevelItem(0)->setExpanded(true);
    q->ZRTreeView->setCurrentItem(q->ZRTreeView->topLevelItem(0)->child(0));
    shoot(out + u"/4-loan-query-subcategory.png");
    q->close();
    delete q;
  }
  // 4. the item query
  {
    // The item query opens last and is grabbed with whatever the order dialog picked (button 1 in
    // this mode).
    auto *q = new zr::query::TQueryArchiveDetailForm(&main);
    q->setWindowFlag(Qt::Window, true);
    q->move(5, 5);
    q->show();
    shoot(out + u"/5-item-query.png");
    q->close();
    delete q;
  }
  return 0;
}
