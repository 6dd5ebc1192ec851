// The archive browser over a large category, driven as a clerk drives it, beside plain SQLite
// reading the same first screen on the same connection:
//   bench_browser_list [volumes=1000000] [runs=5]
// - opening a top-level category from another one (layout, columns, the order chosen, the
//   list opened and its first screen painted) against the plain statement's first page
//   (goal 1.2 x page + 30 ms); the footers' totals follow the screen and are timed apart;
// - every sortable column of the layout, chosen after a find: the first sorted screen (goal
//   under 50 ms), with the plain ORDER BY page beside it;
// - a find with LIKE '%text%' on the title: the first screen against the plain statement's
//   (goal 1.2 x).
// The archive is made once and kept under the build folder (bench-data/browser-N), so later
// runs only measure. Medians of the runs.
//   --server CONNINFO: the same on an empty PostgreSQL database (made afresh each run, nothing
// kept), the plain side being libpq on a connection of its own running the list's statement as
// the engine hands it to the server.
#include "bench/common/plain.h"
#include "catalogue/fieldlayout.h"
#include "catalogue/tselectarchivestyperootform.h"
#include "controls/find/findforms.h"
#include "controls/tzrndbgrid.h"
#include "controls/tzrtreeview.h"
#include "db/globals.h"
#include "db/installer.h"
#include "framework/zrquery.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"
#include "platform/ui/modal.h"
#include "platform/ui/prompter.h"
#include "records/tarchiveform.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <algorithm>
#include <cstdio>
#include <memory>

#ifndef ZR_BENCH_DATA
#define ZR_BENCH_DATA "bench-data"
#endif

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

const char *const kWords[] = {"关于", "年度", "工作", "计划", "总结", "报告", "会议", "纪要", "通知", "请示",
                              "批复", "合同", "财务", "人事", "设备", "基建", "档案", "管理", "规定", "办法"};

// volumes in 201 and its ten sub-categories, a hundred in 202; titles of four words and a number.
void fill(zr::bench::Plain &plain, int volumes) {
  plain.exec("BEGIN");
  for (int c = 1; c <= 10; ++c) {
    const QByteArray values = "VALUES('201" + QByteArray::number(c).rightJustified(3, '0') + "','子类" +
                              QByteArray::number(c) + "'," + QByteArray::number(c) + ",'201')";
    plain.exec(QByteArray(plain.pick("INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,"
                                     "ORDER_ID,PRIOR_ID) ",
                                     "INSERT INTO \"ZR_ARCHIVE_TYPE_TABLE\"(\"ARCHIVE_TYPE_ID\","
                                     "\"ARCHIVE_TYPE_NAME\",\"ORDER_ID\",\"PRIOR_ID\") ") +
                          values)
                   .constData());
  }
  const char *insert = plain.pick(
      "INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
      "DATE_FIELD1,TEXT_FIELD1,TEXT_FIELD2,TEXT_NOTE,CREATE_NAME,CREATE_DATE) "
      "VALUES(?,?,?,?,?,?,?,?,'管理员','2024-01-01')",
      "INSERT INTO \"ZR_ARCHIVE_MASTER_TABLE\"(\"ARCHIVE_RECORD_ID\",\"ARCHIVE_TYPE_ID\",\"ARCHIVE_ID\","
      "\"ARCHIVE_NAME\",\"DATE_FIELD1\",\"TEXT_FIELD1\",\"TEXT_FIELD2\",\"TEXT_NOTE\",\"CREATE_NAME\","
      "\"CREATE_DATE\") VALUES($1,$2,$3,$4,$5,$6,$7,$8,'管理员','2024-01-01')");
  QRandomGenerator rng(7);
  const char *levels[] = {"公开", "内部", "秘密", "机密"};
  QList<QList<QVariant>> rows;
  QList<QVariant> row;
  auto bind = [&row](const QByteArray &v) { row << QString::fromUtf8(v); };
  for (int i = 0; i < volumes + 100; ++i) {
    const bool other = i >= volumes;
    const int sub = int(rng.bounded(11));
    row.clear();
    bind("A" + QByteArray::number(i).rightJustified(12, '0'));
    bind(other      ? QByteArray("202")
         : sub == 0 ? QByteArray("201")
                    : "201" + QByteArray::number(sub).rightJustified(3, '0'));
    bind(QByteArray::number(2000 + int(rng.bounded(25))) + "-" +
         QByteArray::number(rng.bounded(1000000)).rightJustified(6, '0'));
    QByteArray name;
    for (int w = 0; w < 4; ++w)
      name += kWords[rng.bounded(20)];
    bind(name + QByteArray::number(i % 997));
    bind(QByteArray::number(2000 + int(rng.bounded(25))) + "-" +
         QByteArray::number(1 + rng.bounded(12)).rightJustified(2, '0') + "-" +
         QByteArray::number(1 + rng.bounded(28)).rightJustified(2, '0'));
    bind(levels[rng.bounded(4)]);
    bind("第" + QByteArray::number(rng.bounded(400)) + "号架");
    bind("备注" + QByteArray::number(rng.bounded(100000)));
    rows << row;
    if (rows.size() == 10000 || i + 1 == volumes + 100) {
      plain.fill(insert, rows);
      rows.clear();
    }
  }
  plain.exec("COMMIT");
}

// The first screen of a plain statement: the rows read, every column; the time taken.
double plainPage(zr::bench::Plain &plain, const QByteArray &sql, int rows, int *read = nullptr) {
  QElapsedTimer t;
  t.start();
  const QByteArray limited = sql + " LIMIT " + QByteArray::number(rows);
  const int n = plain.walk(limited.constData());
  const double ms = t.nsecsElapsed() / 1e6;
  if (read)
    *read = n;
  return ms;
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList args = app.arguments();
  const QString server = zr::bench::takeServer(args);
  const int volumes = args.size() > 1 ? args[1].toInt() : 1000000;
  const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
  QTemporaryDir scratch;
  const QString home = server.isEmpty()
                           ? QStringLiteral(ZR_BENCH_DATA) + u"/browser-" + QString::number(volumes)
                           : scratch.path();
  const QString dataDir = home + u"/data";
  const QString ini = home + u"/ZRSOFTWARE.ini";
  qputenv("ZR_SETTINGS_FILE", ini.toLocal8Bit());
  zr::os::SettingsStore store(ini);
  zr::sql::Database db;
  std::unique_ptr<zr::bench::Plain> plainSide;
  QElapsedTimer t;
  t.start();
  if (!server.isEmpty() || !QFile::exists(home + u"/complete")) {
    if (server.isEmpty())
      QDir(home).removeRecursively();
    QDir().mkpath(home);
    if (!zr::db::install(dataDir, store, home + u"/no-seeds", {}, server).ok) {
      std::fprintf(stderr, "install failed\n");
      return 1;
    }
    db.open(dataDir);
    plainSide = std::make_unique<zr::bench::Plain>(db.handle(), server);
    fill(*plainSide, volumes);
    // the layout rows and the indexes of its sortable columns, as the first opening makes them
    zr::catalogue::LoadLayout(db, zr::catalogue::LayoutLevel::Volume, u"201"_qs);
    zr::catalogue::LoadLayout(db, zr::catalogue::LayoutLevel::Volume, u"202"_qs);
    plainSide->exec("ANALYZE");
    if (server.isEmpty())
      QFile(home + u"/complete").open(QIODevice::WriteOnly);
    std::printf("archive of %d volumes made in %.1f s under %s\n", volumes, t.elapsed() / 1000.0,
                server.isEmpty() ? qPrintable(home) : "the server");
  } else {
    db.open(dataDir);
    plainSide = std::make_unique<zr::bench::Plain>(db.handle(), server);
    std::printf("archive of %d volumes reused from %s\n", volumes, qPrintable(home));
  }
  // On the file the engine's own connection, so that only the path through differs.
  zr::bench::Plain &plain = *plainSide;
  zr::sql::Database::registerNamed(QString::fromUtf16(zr::sql::kDatabaseName), &db);
  zr::ui::ScriptedPrompterGuard prompts;
  zr::db::CurrentUserId = u"S1"_qs;
  zr::db::CurrentUserName = u"管理员"_qs;
  zr::db::CurrentUserIsSystem = true;
  zr::db::DataDirectory = dataDir;
  zr::db::ProgramDirectory = home;
  zr::db::WorkingDate = u"2026-12-12"_qs;
  db.exec(u"DELETE FROM SYS_ARCHIVE_DBGRID_TABLE"_qs);

  // What the clerk answers: the top-level category, the find, the order.
  QString root = u"202"_qs;
  int sortChoice = 1;
  QString likeText;
  zr::ui::ModalHandlerGuard modal([&](QDialog &d) -> int {
    if (auto *r = qobject_cast<zr::catalogue::TSelectArchivesTypeRootForm *>(&d)) {
      r->ZRTreeView->setCurrentItem(r->ZRTreeView->FindNode(root));
      r->Button_ok->click();
    } else if (auto *f = qobject_cast<zr::ctl::TZRFindForm *>(&d)) {
      if (likeText.isEmpty()) {
        f->ButtonAll->click();
      } else {
        f->conditions.reset(); // a fresh condition each run, not joined to the last
        f->refreshList();
        f->ComboBoxField->setCurrentIndex(f->ComboBoxField->findText(u"档案名称"_qs));
        f->ComboBoxRelation->setCurrentIndex(f->ComboBoxRelation->findText(u"相似"_qs));
        f->EditValue->setText(likeText);
        f->ButtonAdd->click();
        f->ButtonOk->click();
      }
    } else if (auto *s = qobject_cast<zr::ctl::TSelectItemForm *>(&d)) {
      s->RadioGroup->button(sortChoice)->setChecked(true);
      s->ButtonOk->click();
    } else {
      return QDialog::Rejected;
    }
    return d.result();
  });

  QWidget main;
  main.resize(1280, 900);
  auto *form = new zr::records::TArchiveForm(&main);
  form->resize(1270, 860);
  main.show();
  form->show();
  while (!form->ShowDone)
    app.processEvents();
  zr::controls::TZRNDBGrid *grid = form->DBGrid1;
  auto select = [&](const QString &id) {
    QTreeWidgetItem *n = form->ZRTreeView->FindNode(id);
    form->ZRTreeView->setCurrentItem(n);
  };
  auto screenRows = [&] {
    const int r = grid->rowAt(grid->viewport()->height() - 1) + 1;
    return r > 0 ? r : int(form->Query->fetchedCount());
  };
  // Like for like: the statement the list runs, as the engine hands it to SQLite (or the server),
  // read to the same number of rows.
  auto listed = [&] { return db.translateStatement(form->Query->sql()).sql.toUtf8(); };
  // The rows of the list by plain SQL, untimed, to hold the footer's count to.
  auto plainCount = [&] {
    return plain.count(QByteArray("SELECT COUNT(*) FROM (" + listed() + ") L").constData());
  };
  // A plain page that read fewer rows than the screen shows is a different answer.
  auto checkPage = [](const char *what, int read, int screen) {
    if (read != screen)
      std::printf("%s: plain read %d rows for a screen of %d: ANSWERS DIFFER\n", what, read, screen);
  };

  // 1. opening the top-level category 201 from 202, ordered by the archive number
  std::vector<double> open, page, naive, totals;
  int rows = 0;
  for (int r = 0; r < runs; ++r) {
    select(u"202"_qs);
    app.processEvents();
    sortChoice = 1;
    t.restart();
    select(u"201"_qs);
    grid->viewport()->repaint();
    open.push_back(t.nsecsElapsed() / 1e6);
    if (grid->totalsKnown())
      std::printf("run %d: the totals did not wait for the first screen\n", r);
    while (!grid->totalsKnown())
      app.processEvents();
    totals.push_back(t.nsecsElapsed() / 1e6);
    rows = screenRows();
    int read = 0;
    page.push_back(plainPage(plain, listed(), rows, &read));
    checkPage("open 201", read, rows);
    if (r == 0) // the category's index range and a sort, as SQLite plans the simplest statement
      naive.push_back(plainPage(
          plain,
          plain.pick(
              "SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID >= '201' AND ARCHIVE_TYPE_ID < "
              "'202' ORDER BY ARCHIVE_ID",
              "SELECT * FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE \"ARCHIVE_TYPE_ID\" >= '201' AND "
              "\"ARCHIVE_TYPE_ID\" < '202' ORDER BY zr.gbk(\"ARCHIVE_ID\") NULLS FIRST"),
          rows));
  }
  const double o = median(open), p = median(page);
  if (const qint64 n = plainCount(); n != form->Query->recordCount())
    std::printf("open 201: the list counts %lld volumes, plain SQL %lld: ANSWERS DIFFER\n",
                qlonglong(form->Query->recordCount()), qlonglong(n));
  std::printf(
      "open 201 (%lld volumes listed, %d rows on screen): first screen %.2f ms; plain first page %.3f ms; "
      "goal %.2f ms (1.2 x page + 30 ms): %s; footers (count %s) shown %.0f ms after opening\n",
      qlonglong(form->Query->recordCount()), rows, o, p, 1.2 * p + 30, o <= 1.2 * p + 30 ? "met" : "MISSED",
      qPrintable(grid->footerText(grid->columnOf(u"ARCHIVE_ID"_qs))), median(totals));
  std::printf("  (the plain statement on the category's index, sorted, first page once: %.1f ms)\n",
              naive[0]);

  // A picture of the window on the large category (ZR_SHOT names the file).
  if (const QString shot = qEnvironmentVariable("ZR_SHOT"); !shot.isEmpty()) {
    for (int i = 0; i < 20; ++i)
      app.processEvents();
    form->grab().save(shot);
  }

  // 2. every sortable column: find all, then the order chosen
  for (int k = 1; k <= form->SortFieldNames.size(); ++k) {
    const QString field = form->SortFieldNames[k - 1];
    std::vector<double> sorted, plainT;
    for (int r = 0; r < runs; ++r) {
      sortChoice = k;
      t.restart();
      form->button_findClick();
      grid->viewport()->repaint();
      sorted.push_back(t.nsecsElapsed() / 1e6);
      while (!grid->totalsKnown())
        app.processEvents();
      int read = 0;
      plainT.push_back(plainPage(plain, listed(), screenRows(), &read));
      checkPage(qPrintable(u"sorted by " + field), read, screenRows());
    }
    const double s = median(sorted);
    std::printf("sorted by %s: first screen %.2f ms (goal 50 ms: %s); plain page %.3f ms\n",
                qPrintable(field), s, s < 50 ? "met" : "MISSED", median(plainT));
  }

  // 3. find with LIKE '%text%' on the title, ordered by the number
  likeText = u"纪要请示合同"_qs;
  std::vector<double> found, plainFound;
  qint64 hits = 0;
  for (int r = 0; r < runs; ++r) {
    sortChoice = 1;
    t.restart();
    form->button_findClick();
    grid->viewport()->repaint();
    found.push_back(t.nsecsElapsed() / 1e6);
    if (qEnvironmentVariableIsSet("ZR_BENCH_SHOW_SQL"))
      std::printf("  find run %d: %.1f ms, %lld rows read for %d on screen\n  %s\n", r, found.back(),
                  qlonglong(form->Query->fetchedCount()), screenRows(), listed().constData());
    while (!grid->totalsKnown())
      app.processEvents();
    hits = grid->footerText(grid->columnOf(u"ARCHIVE_ID"_qs)).toLongLong();
    int read = 0;
    plainFound.push_back(plainPage(plain, listed(), screenRows(), &read));
    checkPage("find", read, screenRows());
  }
  if (const qint64 n = plainCount(); n != hits)
    std::printf("find: the footer counts %lld, plain SQL %lld: ANSWERS DIFFER\n", qlonglong(hits),
                qlonglong(n));
  const double fnd = median(found), pf = median(plainFound);
  std::printf(
      "find title LIKE '%%%s%%' (%lld found): first screen %.2f ms; plain %.2f ms; ratio %.2f (goal 1.2)\n",
      qPrintable(likeText), qlonglong(hits), fnd, pf, fnd / pf);
  if (!prompts.get().texts().isEmpty())
    std::printf("messages: %s\n", qPrintable(prompts.get().texts().join(u" | ")));
  form->close();
  return 0;
}
