// The long list and the sorted lists on a real display (run under Xvfb): the archive browser over
// VOLUMES volumes taken to its last row by the scroll bar and by Ctrl+End, then sorted by a click
// on a heading; the item query with its volume columns. Saves a grab of the screen for each step
// and prints what the list shows. Not a test: nothing is asserted.
//   list_shot OUTDIR [VOLUMES]
#include "catalogue/archivetypes.h"
#include "catalogue/tselectarchivestyperootform.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrtreeview.h"
#include "db/globals.h"
#include "framework/zrquery.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "query/tqueryarchivedetailform.h"
#include "records/tarchiveform.h"
#include "tests/support/testenv.h"

#include <QtCore/QThread>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <cstdio>

namespace {

// Fills a fresh database with the given number of volumes, two items in each of the first three,
// and opens the archive browser on them. It then drives the browser's list grid to its last row
// twice: once by dragging the scroll bar and once by Ctrl+End. Next it clicks the name heading
// twice to sort, and finally opens the item query. The modal handler answers each dialog that the
// windows raise as they open. After each step, tell prints where the list stands and shoot saves a
// grab of the whole screen once events have settled.
void settle(int rounds = 20) {
  for (int i = 0; i < rounds; ++i) {
    QApplication::processEvents();
    QThread::msleep(25);
  }
}
// Events are processed first, 20 rounds of 25 ms, so the grab shows the repainted state.
// grabWindow(0) takes the whole screen rather than one window.
void shoot(const QString &file) {
  settle();
  QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}
// Reads the rows just inside the viewport's top edge (2 px down) and bottom edge (3 px up) and
// prints their vertical header labels. It also prints the scroll bar's value and maximum and the
// footer of the ARCHIVE_ID column.
void tell(const char *step, zr::controls::TZRNDBGrid *g) {
  const QModelIndex top = g->indexAt(QPoint(5, 2));
  const QModelIndex bottom = g->indexAt(QPoint(5, g->viewport()->height() - 3));
  std::printf("%s: bar %d of %d, rows %s .. %s, footer %s\n", step, g->listScrollBar()->value(),
              g->listScrollBar()->maximum(),
              qPrintable(g->model()->headerData(top.row(), Qt::Vertical).toString()),
              qPrintable(g->model()->headerData(bottom.row(), Qt::Vertical).toString()),
              qPrintable(g->footerText(g->columnOf(u"ARCHIVE_ID"_qs))));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // The output directory defaults to the current one and the volume count to 50000. A non-numeric
  // count gives toInt's 0, which makes no volumes.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"."_qs;
  const int volumes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50000;
  zr::test::TestEnv env;
  zr::sql::Database &db = env.installAndOpen();
  // The opened database is registered under the application's named connection, where the windows
  // look for it.
  zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db);
  zr::ui::ScriptedPrompterGuard prompts;
  zr::db::CurrentUserId = u"U1"_qs;
  zr::db::CurrentUserName = u"管理员"_qs;
  zr::db::WorkingDate = zr::db::today();
  // Gives user U1 a rights row for each of programs 1 to 7.
  for (int program = 1; program <= 7; ++program)
    db.exec(u"INSERT INTO SYS_RIGHT_TABLE VALUES('U1',1," % QString::number(program) %
            u",'是','是','是','是','是','是','是')");
  {
    // All inserts run in one transaction, with both statements prepared once and rebound for each
    // row, and are committed together at the end.
    zr::sql::Transaction tx(db);
    zr::sql::Query vol(db,
                       u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,"
                       u"ARCHIVE_NAME,CREATE_NAME) VALUES(:K,'201',:N,:M,'管理员')"_qs);
    zr::sql::Query item(db,
                        u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,"
                        u"DETAIL_ARCHIVE_ID,DETAIL_ARCHIVE_NAME,CREATE_NAME) VALUES(:K,:D,:I,:M,'张三')"_qs);
    for (int v = 0; v < volumes; ++v) {
      // Keys are zero-padded to twelve digits, so volume 7 gets A000000000007. Archive numbers
      // count from 1, so volume 0 gets 2026000001.
      const QString key = u"A" + QString::number(v).rightJustified(12, u'0');
      vol.reset();
      vol.bind(u"K"_qs, key);
      vol.bind(u"N"_qs, QString(u"2026" + QString::number(v + 1).rightJustified(6, u'0')));
      vol.bind(u"M"_qs, QString(u"会议纪要第" + QString::number(v + 1) + u"卷"));
      vol.exec();
      for (int i = 0; v < 3 && i < 2; ++i) { // two items in each of the first three volumes
        item.reset();
        item.bind(u"K"_qs, key);
        // Item keys are C plus twelve digits of v*2+i, so the six items get C000000000000 to
        // C000000000005 with no clash.
        item.bind(u"D"_qs, QString(u"C" + QString::number(v * 2 + i).rightJustified(12, u'0')));
        item.bind(u"I"_qs, QString::number(i + 1).rightJustified(4, u'0'));
        item.bind(u"M"_qs, QString(u"文件" + QString::number(i + 1)));
        item.exec();
      }
    }
    tx.commit();
  }
  // the windows' questions: the top category, all data, the first sort choice
  zr::ui::ModalHandlerGuard modal([](QDialog &d) {
    d.show();
    // Four settle rounds let the dialog lay out before its controls are clicked.
    settle(4);
    // The first top-level category is chosen, the find form gets its all button, and the sort
    // choice gets the button with id 1. Any other dialog is rejected.
    if (auto *c = qobject_cast<zr::catalogue::TSelectArchivesTypeRootForm *>(&d)) {
      c->ZRTreeView->setCurrentItem(c->ZRTreeView->topLevelItem(0));
      c->Button_ok->click();
    } else if (auto *f = qobject_cast<zr::ctl::TZRFindForm *>(&d)) {
      f->ButtonAll->click();
    } else if (auto *s = qobject_cast<zr::ctl::TSelectItemForm *>(&d)) {
      s->RadioGroup->button(1)->setChecked(true);
      s->ButtonOk->click();
    } else {
      d.reject();
    }
    // The dialog's result after the click becomes the handler's return value.
    return d.result();
  });
  QWidget main;
  main.resize(1260, 980);
  main.show();

  auto *browser = new zr::records::TArchiveForm(&main);
  browser->resize(1240, 900);
  browser->show();
  // Waits up to 10 s for the browser to open and then for the grid's totals, so the first report
  // sees the full scroll range.
  QTest::qWaitFor([browser] { return browser->ShowDone; }, 10000);
  zr::controls::TZRNDBGrid *grid = browser->DBGrid1;
  QTest::qWaitFor([grid] { return grid->totalsKnown(); }, 10000);
  settle();
  tell("opened", grid);
  QScrollBar *bar = grid->listScrollBar();
  // Pressing the slider, moving it and releasing it acts like a drag to the bottom rather than a
  // single value change.
  bar->setSliderDown(true);
  bar->setSliderPosition(bar->maximum());
  bar->setSliderDown(false);
  tell("bar at the bottom", grid);
  shoot(out + u"/list-bar-bottom.png");
  // Ctrl+Home comes first so that Ctrl+End starts from the top and not from where the drag left
  // the list.
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  tell("Ctrl+Home", grid);
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  tell("Ctrl+End", grid);
  shoot(out + u"/list-ctrl-end.png");
  QHeaderView *h = grid->horizontalHeader();
  const int col = grid->columnOf(u"ARCHIVE_NAME"_qs);
  // Clicks twice at the centre of the ARCHIVE_NAME heading, settling after each click. The report
  // then labels the order as descending.
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2));
    settle();
  }
  tell("sorted by 档案名称, descending", grid);
  shoot(out + u"/list-heading-sorted.png");
  browser->close();
  settle();

  // The item query opens only after the browser has closed, and gets 40 settle rounds before its
  // grab.
  auto *items = new zr::query::TQueryArchiveDetailForm(&main);
  items->resize(1240, 900);
  items->show();
  settle(40);
  shoot(out + u"/item-query-volume-columns.png");
  items->close();
  settle();
  return 0;
}
