#include "controls/tzrndbgrid.h"
#include "framework/zrquery.h"
#include "platform/dataset/datasetmodel.h"
#include "platform/ui/prompter.h"
#include "tests/support/testenv.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>

using namespace zr::controls;
using zr::fw::TFieldsData;
using zr::fw::TZRQuery;

namespace {
constexpr char16_t kLayout[] = u"SYS_ARCHIVE_DBGRID_TABLE";

TFieldsData col(const QString &name, const QString &caption, int width, const QString &kind = u"C"_qs) {
  TFieldsData f;
  f.FieldName = name;
  f.Caption = caption;
  f.Width = width;
  f.DataKind = kind;
  return f;
}
// The print names counted and their top margins summed in the footer, on screen.
bool showPrintTotals(TZRNDBGrid &grid, zr::data::Dataset &ds) {
  TFieldsData name = col(u"PRINT_NAME"_qs, u"名称"_qs, 10),
              top = col(u"TOP_MARGIN"_qs, u"上边距"_qs, 8, u"N"_qs);
  name.FooterKind = u"@Count"_qs;
  top.FooterKind = u"@Sum"_qs;
  grid.SetColumnList({name, top});
  grid.setDataSource(&ds);
  grid.resize(400, 300);
  grid.show();
  return QTest::qWaitForWindowExposed(&grid);
}
} // namespace

class TestGrid : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  std::unique_ptr<zr::ui::ScriptedPrompterGuard> m_prompts;

  // A window's grid over the category table: name, order number (totalled) and note.
  struct Window {
    std::unique_ptr<TZRQuery> query;
    std::unique_ptr<TZRNDBGrid> grid;
  };
  Window open(const QString &user, const QString &form = u"TArchiveTypeForm"_qs, bool withOrder = false) {
    Window w;
    w.query = std::make_unique<TZRQuery>();
    w.query->setDatabase(m_db);
    w.query->setTableName(u"ZR_ARCHIVE_TYPE_TABLE"_qs);
    w.grid = std::make_unique<TZRNDBGrid>();
    w.grid->setObjectName(u"DBGrid1"_qs);
    w.grid->LayoutTable = QString::fromUtf16(kLayout);
    w.grid->LayoutUserId = user;
    w.grid->LayoutFormName = form;
    w.grid->LayoutWithOrder = withOrder;
    TFieldsData order = col(u"ORDER_ID"_qs, u"序号"_qs, 6, u"N"_qs);
    order.FooterKind = u"@Sum"_qs;
    TFieldsData name = col(u"ARCHIVE_TYPE_NAME"_qs, u"档案类别"_qs, 20);
    name.FooterKind = u"@Count"_qs;
    name.FooterFormat = u"共%d类"_qs;
    TFieldsData note = col(u"NOTE"_qs, u"备注"_qs, 30);
    note.FooterKind = u"合计"_qs;
    w.grid->SetColumnList({order, name, note, col(u"ARCHIVE_TYPE_ID"_qs, u"记录编号"_qs, 12)});
    w.grid->setDataSource(w.query.get());
    w.grid->resize(700, 300);
    w.query->OpenData();
    return w;
  }
  int width(Window &w, const char16_t *field) {
    return w.grid->columnWidth(w.grid->columnOf(QString::fromUtf16(field)));
  }
  bool hidden(Window &w, const char16_t *field) {
    return w.grid->isColumnHidden(w.grid->columnOf(QString::fromUtf16(field)));
  }
  int savedRows(const QString &user) {
    zr::sql::Query q(*m_db, u"SELECT COUNT(*) FROM SYS_ARCHIVE_DBGRID_TABLE WHERE USE_ID = '" + user + u"'");
    q.next();
    return q.value(0).toInt();
  }
  void resize(Window &w, const char16_t *field, int px) {
    w.grid->horizontalHeader()->resizeSection(w.grid->columnOf(QString::fromUtf16(field)), px);
  }
  // n print settings P00000, P00001 ... whose top margins are 2 and 1 in turn
  void printRows(int n) {
    zr::sql::Transaction tx(*m_db);
    zr::sql::Query ins(*m_db, u"INSERT INTO SYS_PRINT_TABLE(PRINT_NAME,TOP_MARGIN) VALUES(:N,:M)"_qs);
    for (int i = 0; i < n; ++i) {
      ins.reset();
      ins.bind(u"N"_qs, QString(u"P"_qs + QString::number(i).rightJustified(5, u'0')));
      ins.bind(u"M"_qs, i % 2 ? 1 : 2);
      ins.exec();
    }
    tx.commit();
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    m_prompts = std::make_unique<zr::ui::ScriptedPrompterGuard>();
    // the fixture's own categories replace the four a new database holds
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID,NOTE) VALUES"
        u"('201','文书档案',1,'G001','x'),('202','科技档案',2,'G001',NULL),('203','会计档案',4,'G001',NULL)"_qs);
  }
  void cleanup() {
    m_prompts.reset();
    m_env.reset();
  }

  // A date column the layout gives ten characters shows the whole date: digits are wider than
  // the average character the widths count. Text columns keep the width they were given.
  void dateColumnShowsWholeDate() {
    TZRQuery q;
    q.setDatabase(m_db);
    q.setSql(u"SELECT ARCHIVE_TYPE_NAME, '2026-12-12' AS D FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
    TZRNDBGrid grid;
    grid.SetColumnList(
        {col(u"ARCHIVE_TYPE_NAME"_qs, u"档案类别"_qs, 10), col(u"D"_qs, u"日期"_qs, 10, u"D"_qs)});
    grid.setDataSource(&q);
    grid.resize(600, 200);
    q.OpenData();
    const int date = grid.columnWidth(grid.columnOf(u"D"_qs));
    QVERIFY2(date > grid.fontMetrics().horizontalAdvance(u"2026-12-12"_qs),
             qPrintable(QString::number(date)));
    QCOMPARE(grid.columnWidth(grid.columnOf(u"ARCHIVE_TYPE_NAME"_qs)), TZRNDBGrid::pixelsOf(10));
  }

  void columnsFromTheColumnList() {
    Window w = open(u"u1"_qs);
    QAbstractItemModelTester tester(w.grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int name = w.grid->columnOf(u"ARCHIVE_TYPE_NAME"_qs);
    QCOMPARE(w.grid->model()->headerData(name, Qt::Horizontal).toString(), u"档案类别"_qs);
    QCOMPARE(width(w, u"ARCHIVE_TYPE_NAME"), TZRNDBGrid::pixelsOf(20));
    QVERIFY(hidden(w, u"PRIOR_ID")); // not in the list
    QVERIFY(!hidden(w, u"NOTE"));
    QCOMPARE(w.grid->selectionBehavior(), QAbstractItemView::SelectRows);
  }

  // The query owns its column list: a grid given the query afterwards reads it, whatever the
  // order of the two calls, and keeps the checks and captions the query declared.
  void queryKeepsItsColumnList() {
    TZRQuery query;
    query.setDatabase(m_db);
    query.setTableName(u"ZR_ARCHIVE_TYPE_TABLE"_qs);
    query.SetColumnList({zr::fw::column(u"ARCHIVE_TYPE_NAME"_qs).caption(u"档案类别"_qs).required(),
                         zr::fw::column(u"ORDER_ID"_qs).caption(u"序号"_qs).number()});
    TZRNDBGrid grid;
    grid.setDataSource(&query);
    QCOMPARE(query.ColumnList().size(), 2);
    QVERIFY(query.ColumnList()[0].Required);
    QCOMPARE(grid.ColumnList().size(), 2);
    QVERIFY(query.OpenData());
    const int name = grid.columnOf(u"ARCHIVE_TYPE_NAME"_qs);
    QCOMPARE(grid.model()->headerData(name, Qt::Horizontal).toString(), u"档案类别"_qs);
    QVERIFY(grid.isColumnHidden(grid.columnOf(u"NOTE"_qs)));
    // the Required check still runs
    QVERIFY(query.EditRecord());
    query.fieldByName(u"ARCHIVE_TYPE_NAME"_qs)->setValue(QVariant());
    QVERIFY(!query.SaveRecord());
    QCOMPARE(m_prompts->get().texts(), QStringList{u"档案类别必须有一个值"_qs});
  }

  void savedLayoutBelongsToUserAndForm() {
    {
      Window w = open(u"u1"_qs);
      resize(w, u"ARCHIVE_TYPE_NAME", 250);
      w.grid->SaveLayout();
    }
    Window same = open(u"u1"_qs);
    QCOMPARE(width(same, u"ARCHIVE_TYPE_NAME"), 250);
    Window other = open(u"u2"_qs);
    QCOMPARE(width(other, u"ARCHIVE_TYPE_NAME"), TZRNDBGrid::pixelsOf(20));
    Window otherForm = open(u"u1"_qs, u"TOtherForm"_qs);
    QCOMPARE(width(otherForm, u"ARCHIVE_TYPE_NAME"), TZRNDBGrid::pixelsOf(20));
  }

  // A quote in a user's number must not break the statements.
  void userTextIsQuoted() {
    {
      Window w = open(u"o'k"_qs);
      resize(w, u"NOTE", 300);
      w.grid->SaveLayout();
    }
    Window again = open(u"o'k"_qs);
    QCOMPARE(width(again, u"NOTE"), 300);
  }

  void widthTolerance_data() {
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("saved");
    QTest::newRow("wide column, one character more: kept") << 21 << 0;
    QTest::newRow("wide column, two characters more: saved") << 22 << 1;
    QTest::newRow("narrow column, one character more: saved") << 8 << 1;
  }
  void widthTolerance() {
    QFETCH(int, chars);
    QFETCH(int, saved);
    {
      Window w = open(u"u1"_qs);
      resize(w, u"ARCHIVE_TYPE_NAME", TZRNDBGrid::pixelsOf(20));
      w.grid->SaveLayout(); // nothing changed beyond the declared width
    }
    QCOMPARE(savedRows(u"u1"_qs), 0);
    {
      Window w = open(u"u1"_qs);
      resize(w, u"ARCHIVE_TYPE_NAME", TZRNDBGrid::pixelsOf(7)); // a first saved width
      w.grid->SaveLayout();
    }
    {
      Window w = open(u"u1"_qs);
      resize(w, u"ARCHIVE_TYPE_NAME", TZRNDBGrid::pixelsOf(chars == 8 ? 7 : 20));
      w.grid->SaveLayout();
    }
    const int base = TZRNDBGrid::pixelsOf(chars == 8 ? 7 : 20);
    Window w = open(u"u1"_qs);
    resize(w, u"ARCHIVE_TYPE_NAME", TZRNDBGrid::pixelsOf(chars));
    w.grid->SaveLayout();
    Window back = open(u"u1"_qs);
    QCOMPARE(width(back, u"ARCHIVE_TYPE_NAME"), saved ? TZRNDBGrid::pixelsOf(chars) : base);
  }

  void narrowedColumnsNextTime() {
    {
      Window w = open(u"u1"_qs);
      resize(w, u"NOTE", 6);
      resize(w, u"ORDER_ID", 6); // a totals column
      w.grid->SaveLayout();
    }
    Window w = open(u"u1"_qs);
    QVERIFY(hidden(w, u"NOTE"));
    QVERIFY(!hidden(w, u"ORDER_ID"));
    QCOMPARE(width(w, u"ORDER_ID"), 0);
    zr::sql::Query q(*m_db, u"SELECT COUNT(*) FROM SYS_ARCHIVE_DBGRID_TABLE WHERE FIELD_NAME = 'NOTE'"_qs);
    q.next();
    QCOMPARE(q.value(0).toInt(), 0);
  }

  void restoreDefaultStopsLaterSaves() {
    {
      Window w = open(u"u1"_qs);
      resize(w, u"NOTE", 300);
      w.grid->SaveLayout();
    }
    QCOMPARE(savedRows(u"u1"_qs), 1);
    Window w = open(u"u1"_qs);
    w.grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.grid.get()));
    m_prompts->get().queueAnswer(zr::ui::Answer::Yes);
    QTest::mouseClick(w.grid->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    QCOMPARE(m_prompts->get().texts(),
             (QStringList{u"是否恢复默认显示设置 ?"_qs, u"请关闭窗口后再重新打开"_qs}));
    QCOMPARE(savedRows(u"u1"_qs), 0);
    resize(w, u"NOTE", 400);
    w.grid->SaveLayout();
    QCOMPARE(savedRows(u"u1"_qs), 0);
    Window again = open(u"u1"_qs);
    QCOMPARE(width(again, u"NOTE"), TZRNDBGrid::pixelsOf(30));
  }

  void declinedRestoreKeepsTheLayout() {
    {
      Window w = open(u"u1"_qs);
      resize(w, u"NOTE", 300);
      w.grid->SaveLayout();
    }
    Window w = open(u"u1"_qs);
    m_prompts->get().queueAnswer(zr::ui::Answer::No);
    w.grid->RestoreDefaultLayout();
    QCOMPARE(savedRows(u"u1"_qs), 1);
    QVERIFY(!w.grid->RestoreRequested);
  }

  void forgetForAllUsersAndDeleteOneColumn() {
    for (const QString &u : {u"u1"_qs, u"u2"_qs}) {
      Window w = open(u);
      resize(w, u"NOTE", 300);
      resize(w, u"ARCHIVE_TYPE_NAME", 300);
      w.grid->SaveLayout();
    }
    Window w = open(u"u1"_qs);
    w.grid->DeleteSavedColumn(u"NOTE"_qs);
    QCOMPARE(savedRows(u"u1"_qs), 1);
    w.grid->ForgetLayoutOfAllUsers();
    QCOMPARE(savedRows(u"u1"_qs) + savedRows(u"u2"_qs), 0);
    QVERIFY(w.grid->RestoreRequested);
  }

  void columnOrderIsRemembered() {
    {
      Window w = open(u"u1"_qs, u"TArchiveTypeForm"_qs, true);
      QHeaderView *h = w.grid->horizontalHeader();
      h->moveSection(h->visualIndex(w.grid->columnOf(u"NOTE"_qs)), 0);
      w.grid->SaveLayout();
    }
    Window w = open(u"u1"_qs, u"TArchiveTypeForm"_qs, true);
    QCOMPARE(w.grid->horizontalHeader()->visualIndex(w.grid->columnOf(u"NOTE"_qs)), 0);
  }

  void footersFromOneAggregateStatement() {
    Window w = open(u"u1"_qs);
    QCOMPARE(w.grid->footerText(w.grid->columnOf(u"ORDER_ID"_qs)), u"7"_qs);
    QCOMPARE(w.grid->footerText(w.grid->columnOf(u"ARCHIVE_TYPE_NAME"_qs)), u"共3类"_qs);
    QCOMPARE(w.grid->footerText(w.grid->columnOf(u"NOTE"_qs)), u"合计"_qs);
    QCOMPARE(w.grid->footerAlignment(w.grid->columnOf(u"ORDER_ID"_qs)), Qt::AlignRight);
    QCOMPARE(w.grid->footerAlignment(w.grid->columnOf(u"NOTE"_qs)), Qt::AlignLeft);
    QVERIFY(w.grid->footerStatements > 0);
    QCOMPARE(w.grid->footerWalks, 0);
    // a change still in the cache is counted from the rows
    w.query->DeferWrite = true;
    w.query->EditRecord();
    w.query->fieldByName(u"ORDER_ID"_qs)->setValue(10);
    QVERIFY(w.query->SaveRecord());
    QCOMPARE(w.grid->footerText(w.grid->columnOf(u"ORDER_ID"_qs)), u"16"_qs);
  }

  // The totals row stays in sight when the columns are wider than the grid: between the rows
  // and the horizontal scroll bar, never under it.
  void totalsAboveTheScrollBar() {
    Window w = open(u"u1"_qs);
    w.grid->resize(160, 200);
    w.grid->show();
    QTRY_VERIFY(w.grid->horizontalScrollBar()->isVisible());
    auto *footer = w.grid->findChild<QWidget *>(u"Footer"_qs);
    QVERIFY(footer);
    const int barTop = w.grid->horizontalScrollBar()->mapTo(w.grid.get(), QPoint(0, 0)).y();
    QCOMPARE(footer->geometry().top(), w.grid->viewport()->geometry().bottom() + 1);
    QVERIFY(footer->geometry().bottom() < barTop);
  }

  // A save through the window's query moves the totals by what the record changed; nothing is
  // totalled again, and the totals agree with the table.
  void saveMovesTheTotals_data() {
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("count");
    QTest::newRow("edit saved") << false << true << u"16"_qs << u"共3类"_qs;
    QTest::newRow("edit cancelled") << false << false << u"7"_qs << u"共3类"_qs;
    QTest::newRow("insert saved") << true << true << u"12"_qs << u"共4类"_qs;
    QTest::newRow("insert cancelled") << true << false << u"7"_qs << u"共3类"_qs;
  }
  void saveMovesTheTotals() {
    QFETCH(bool, insert);
    QFETCH(bool, save);
    QFETCH(QString, sum);
    QFETCH(QString, count);
    Window w = open(u"u1"_qs);
    const int statements = w.grid->footerStatements;
    if (insert) {
      QVERIFY(w.query->AddRecord());
      w.query->fieldByName(u"ARCHIVE_TYPE_ID"_qs)->setValue(u"204"_qs);
      w.query->fieldByName(u"ARCHIVE_TYPE_NAME"_qs)->setValue(u"人事档案"_qs);
      w.query->fieldByName(u"PRIOR_ID"_qs)->setValue(u"G001"_qs);
      w.query->fieldByName(u"ORDER_ID"_qs)->setValue(5);
    } else {
      w.query->first();
      QVERIFY(w.query->EditRecord());
      w.query->fieldByName(u"ORDER_ID"_qs)->setValue(10); // was 1
    }
    QVERIFY(save ? w.query->SaveRecord() : w.query->CancelRecord());
    QCOMPARE(w.grid->footerText(w.grid->columnOf(u"ORDER_ID"_qs)), sum);
    QCOMPARE(w.grid->footerText(w.grid->columnOf(u"ARCHIVE_TYPE_NAME"_qs)), count);
    QCOMPARE(w.grid->footerStatements, statements);
    QCOMPARE(zr::test::column(*m_db, u"SELECT SUM(ORDER_ID) FROM ZR_ARCHIVE_TYPE_TABLE"_qs),
             QStringList{sum});
  }

  // A deleted record leaves the totals.
  void deleteLeavesTheTotals() {
    Window w = open(u"u1"_qs);
    w.query->first();
    w.query->SkipDeleteConfirm = true;
    QVERIFY(w.query->DeleteRecord());
    QCOMPARE(w.grid->footerText(w.grid->columnOf(u"ORDER_ID"_qs)), u"6"_qs);
    QCOMPARE(w.grid->footerText(w.grid->columnOf(u"ARCHIVE_TYPE_NAME"_qs)), u"共2类"_qs);
  }

  // Every result gets its own totals, also when the layout is not applied again.
  void totalsOfEachResult() {
    Window w = open(u"u1"_qs);
    zr::data::Dataset ds;
    ds.setDatabase(m_db);
    TZRNDBGrid grid;
    grid.SetColumnList(w.grid->ColumnList());
    grid.setDataSource(&ds);
    for (const auto &[where, sum, count] : {std::tuple{u" WHERE ORDER_ID > 1"_qs, u"6"_qs, u"共2类"_qs},
                                            std::tuple{u""_qs, u"7"_qs, u"共3类"_qs},
                                            std::tuple{u" WHERE ORDER_ID = 4"_qs, u"4"_qs, u"共1类"_qs}}) {
      for (TZRNDBGrid *g : {w.grid.get(), &grid}) {
        auto *d = g->dataset();
        d->close();
        d->setSql(u"SELECT * FROM ZR_ARCHIVE_TYPE_TABLE"_qs + where);
        d->open();
        QCOMPARE(g->footerText(g->columnOf(u"ORDER_ID"_qs)), sum);
        QCOMPARE(g->footerText(g->columnOf(u"ARCHIVE_TYPE_NAME"_qs)), count);
      }
    }
  }

  // A result larger than the first screen shows its rows first and its totals after them.
  void totalsFollowTheFirstScreen() {
    {
      zr::sql::Transaction tx(*m_db);
      zr::sql::Query ins(*m_db, u"INSERT INTO SYS_PRINT_TABLE(PRINT_NAME,TOP_MARGIN) VALUES(:N,1)"_qs);
      for (int i = 0; i < 3000; ++i) {
        ins.reset();
        ins.bind(u"N"_qs, QString(u"P"_qs + QString::number(i)));
        ins.exec();
      }
      tx.commit();
    }
    zr::data::Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(u"SELECT PRINT_NAME,TOP_MARGIN FROM SYS_PRINT_TABLE"_qs);
    TZRNDBGrid grid;
    QVERIFY(showPrintTotals(grid, ds));
    ds.open();
    QVERIFY(ds.canFetchMore());
    QVERIFY(!grid.totalsKnown());
    QCOMPARE(grid.footerText(0), QString());
    QTRY_VERIFY(grid.totalsKnown());
    QCOMPARE(grid.footerText(0), u"3000"_qs);
    QCOMPARE(grid.footerText(1), u"3000"_qs);
  }

  // The totals of a large result come from the background and belong to the result shown: a
  // result opened while they ran gets its own; "末条" before the count puts the cursor on the
  // last row at once, and the grid shows that row (in a window at the end, not every row) once
  // the count has come.
  void backgroundTotalsAndTheEnd_data() {
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<bool>("jumpToEnd");
    QTest::newRow("totals of the result shown") << false << false;
    QTest::newRow("another result opened meanwhile") << true << false;
    QTest::newRow("last row before the count") << false << true;
  }
  void backgroundTotalsAndTheEnd() {
    QFETCH(bool, reopen);
    QFETCH(bool, jumpToEnd);
    printRows(5000);
    zr::data::Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(u"SELECT PRINT_NAME,TOP_MARGIN FROM SYS_PRINT_TABLE ORDER BY PRINT_NAME"_qs);
    TZRNDBGrid grid;
    QVERIFY(showPrintTotals(grid, ds));
    ds.open();
    // one screen read, not a chunk (the horizontal scroll bar may take a row once columns are set)
    QVERIFY(ds.fetchedCount() <= grid.screenRows() + 1);
    if (reopen) {
      QTRY_VERIFY(grid.totalsRunning() || grid.totalsKnown());
      ds.close();
      ds.setSql(
          u"SELECT PRINT_NAME,TOP_MARGIN FROM SYS_PRINT_TABLE WHERE TOP_MARGIN = 2 ORDER BY PRINT_NAME"_qs);
      ds.open();
    }
    if (jumpToEnd) {
      ds.last();
      QCOMPARE(ds.fieldByName(u"PRINT_NAME"_qs)->asString(), u"P04999"_qs);
      QVERIFY(!ds.positionKnown()); // nothing counted in the view
      QTRY_COMPARE(grid.currentIndex().siblingAtColumn(0).data().toString(), u"P04999"_qs);
      QCOMPARE(ds.recNo(), 4999);
      QVERIFY(grid.model()->rowCount() < 5000);
    }
    QTRY_VERIFY(grid.totalsKnown());
    QCOMPARE(grid.footerText(0), reopen ? u"2500"_qs : u"5000"_qs);
    QCOMPARE(grid.footerText(1), reopen ? u"5000"_qs : u"7500"_qs);
    QVERIFY(grid.footerWalks == 0);
  }

  // "末一条" right after opening, before the background count: the grid shows the last rows at once
  // with the cursor on the last one and the view at the bottom; the rows carry no numbers and the
  // footer no count until the count comes. Then the same record stays current on the same row,
  // and the rows take their numbers without moving. Moving back, a click and the first row work
  // before the count as after it; a new result meanwhile leaves the end behind.
  void endBeforeTheCount_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << QString();
    QTest::newRow("上一条 twice") << u"prior"_qs;
    QTest::newRow("a row clicked") << u"click"_qs;
    QTest::newRow("scrolled up past the rows read") << u"scroll"_qs;
    QTest::newRow("头一条") << u"first"_qs;
    QTest::newRow("a new find") << u"reopen"_qs;
  }
  void endBeforeTheCount() {
    QFETCH(QString, meanwhile);
    printRows(5000);
    zr::data::Dataset ds;
    ds.setDatabase(m_db);
    // a column the grid does not show comes first, as the keys of a window's list do
    ds.setSql(u"SELECT LEFT_MARGIN,PRINT_NAME,TOP_MARGIN FROM SYS_PRINT_TABLE ORDER BY PRINT_NAME"_qs);
    TZRNDBGrid grid;
    QVERIFY(showPrintTotals(grid, ds));
    zr::data::DatasetModel *model = grid.datasetModel();
    auto shown = [&](int row) { return model->index(row, 1).data().toString(); };
    auto number = [&](int row) { return model->headerData(row, Qt::Vertical).toString(); };
    QScrollBar *bar = grid.verticalScrollBar();

    // no event is processed from the opening to the checks: nothing counted has come
    ds.open();
    ds.last();
    QVERIFY(!ds.positionKnown());
    const int rows = model->rowCount();
    QVERIFY(rows > grid.screenRows() && rows < 5000);
    QCOMPARE(grid.currentIndex().row(), rows - 1);
    QCOMPARE(shown(rows - 1), u"P04999"_qs);
    QCOMPARE(shown(rows - 2), u"P04998"_qs);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(grid.viewport()->rect().contains(grid.visualRect(grid.currentIndex())));
    QCOMPARE(number(rows - 1), QString());
    QCOMPARE(grid.footerText(1), QString());
    QVERIFY(ds.fetchedCount() < 100); // the rows in between were not read

    QString record = u"P04999"_qs;
    if (meanwhile == u"prior") {
      ds.prior();
      ds.prior();
      record = u"P04997"_qs;
      QCOMPARE(grid.currentIndex().row(), rows - 3);
    } else if (meanwhile == u"click") {
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                        grid.visualRect(model->index(rows - 4, 2)).center());
      record = u"P04996"_qs;
      QCOMPARE(ds.fieldByName(u"PRINT_NAME"_qs)->asString(), record);
    } else if (meanwhile == u"scroll") {
      // at the top of the rows read from the end more come above, and the view stays on its rows
      bar->setValue(bar->minimum());
      QVERIFY(model->rowCount() > rows);
      QCOMPARE(shown(grid.rowAt(0)), shown(model->rowCount() - rows));
      QCOMPARE(shown(model->rowCount() - rows), QString(u"P0" + QString::number(5000 - rows)));
      QCOMPARE(grid.currentIndex().row(), model->rowCount() - 1);
    } else if (meanwhile == u"first") {
      ds.first();
      record = u"P00000"_qs;
      QCOMPARE(grid.currentIndex().row(), 0);
      QCOMPARE(number(0), u"1"_qs);
    } else if (meanwhile == u"reopen") {
      ds.close();
      ds.setSql(
          u"SELECT LEFT_MARGIN,PRINT_NAME,TOP_MARGIN FROM SYS_PRINT_TABLE WHERE TOP_MARGIN = 2 ORDER BY PRINT_NAME"_qs);
      ds.open();
      record = u"P00000"_qs;
      QCOMPARE(shown(1), u"P00002"_qs);
    }
    const bool atTheEnd = meanwhile != u"first" && meanwhile != u"reopen";
    QCOMPARE(ds.positionKnown(), !atTheEnd);
    QCOMPARE(ds.fieldByName(u"PRINT_NAME"_qs)->asString(), record);
    QCOMPARE(shown(grid.currentIndex().row()), record);
    const int row = grid.currentIndex().row();
    const int scrolled = bar->value();
    const int shownRows = model->rowCount();

    QTRY_VERIFY(grid.totalsKnown());
    QVERIFY(ds.positionKnown());
    QCOMPARE(ds.fieldByName(u"PRINT_NAME"_qs)->asString(), record);
    QCOMPARE(grid.currentIndex().row(), row);
    QCOMPARE(shown(row), record);
    QCOMPARE(number(row), QString::number(ds.recNo() + 1));
    QCOMPARE(grid.footerText(1), meanwhile == u"reopen" ? u"2500"_qs : u"5000"_qs);
    // the numbers fit beside the rows, and the captions stay over their columns
    QTRY_VERIFY(grid.verticalHeader()->width() >= grid.verticalHeader()->sizeHint().width());
    QCOMPARE(grid.horizontalHeader()->x(), grid.viewport()->x());
    if (atTheEnd) {
      // the same rows in the same places, numbered now
      QCOMPARE(model->rowCount(), shownRows);
      QCOMPARE(bar->value(), scrolled);
      QCOMPARE(number(shownRows - 1), u"5000"_qs);
      const qint64 at = ds.recNo();
      QCOMPARE(at, 4999 - (shownRows - 1 - row));
      ds.next(); // on from there, or at the end already
      QCOMPARE(ds.recNo(), qMin<qint64>(at + 1, 4999));
      QCOMPARE(shown(grid.currentIndex().row()),
               QString(u"P" + QString::number(ds.recNo()).rightJustified(5, u'0')));
    }
    ds.first();
    QCOMPARE(grid.currentIndex().row(), 0);
    QCOMPARE(shown(0), u"P00000"_qs);
    QCOMPARE(number(0), u"1"_qs);
  }

  // A list of 50,000 rows: the scroll bar the user sees spans all of them once the count has come
  // in the background, the bar dragged anywhere shows the rows there (numbered as they are in the
  // list), its bottom shows the last row, and Ctrl+End / Ctrl+Home reach the ends, before the
  // count as after it. The view never takes on every row.
  void longListEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("beforeCount");
    QTest::newRow("bar to the middle") << u"middle"_qs << false;
    QTest::newRow("bar to the bottom") << u"bottom"_qs << false;
    QTest::newRow("bar to the bottom, back to the top") << u"bottomTop"_qs << false;
    QTest::newRow("Ctrl+End") << u"ctrlEnd"_qs << false;
    QTest::newRow("Ctrl+End before the count") << u"ctrlEnd"_qs << true;
    QTest::newRow("Ctrl+End, then Ctrl+Home") << u"ctrlEndHome"_qs << false;
  }
  void longListEnds() {
    QFETCH(QString, how);
    QFETCH(bool, beforeCount);
    constexpr int kRows = 50000;
    printRows(kRows);
    zr::data::Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(u"SELECT LEFT_MARGIN,PRINT_NAME,TOP_MARGIN FROM SYS_PRINT_TABLE ORDER BY PRINT_NAME"_qs);
    TZRNDBGrid grid;
    QVERIFY(showPrintTotals(grid, ds));
    zr::data::DatasetModel *model = grid.datasetModel();
    auto name = [](int pos) { return QString(u"P" + QString::number(pos).rightJustified(5, u'0')); };
    // what the user sees: the first and last rows inside the rows' area, and the scroll bar shown
    auto topShown = [&] { return grid.indexAt(QPoint(5, 2)).siblingAtColumn(1).data().toString(); };
    auto bottomShown = [&] {
      const QModelIndex last = grid.indexAt(QPoint(5, grid.viewport()->height() - 3));
      const QModelIndex i = last.isValid() ? last : model->index(model->rowCount() - 1, 1);
      return grid.viewport()->rect().contains(grid.visualRect(i).bottomLeft())
                 ? i.siblingAtColumn(1).data().toString()
                 : QString();
    };
    auto shownBar = [&]() -> QScrollBar * {
      for (QScrollBar *b : grid.findChildren<QScrollBar *>())
        if (b->orientation() == Qt::Vertical && b->isVisible())
          return b;
      return nullptr;
    };
    auto drag = [](QScrollBar *b, int value) {
      b->setSliderDown(true);
      b->setSliderPosition(value);
      b->setSliderDown(false);
    };
    ds.open();
    if (!beforeCount)
      QTRY_VERIFY(grid.totalsKnown());
    if (how == u"middle" || how == u"bottom" || how == u"bottomTop") {
      QScrollBar *bar = shownBar();
      QVERIFY(bar);
      // the bar spans the list: its range and a page make the whole list
      QVERIFY2(bar->maximum() + bar->pageStep() >= kRows && bar->maximum() < kRows,
               qPrintable(QString::number(bar->maximum())));
      if (how == u"middle") {
        drag(bar, 25000);
        QCOMPARE(topShown(), name(25000));
        QCOMPARE(model->headerData(grid.rowAt(2), Qt::Vertical).toString(), u"25001"_qs);
      } else {
        drag(bar, bar->maximum());
        QCOMPARE(bottomShown(), name(kRows - 1));
        QCOMPARE(model->headerData(model->rowCount() - 1, Qt::Vertical).toString(), QString::number(kRows));
        if (how == u"bottomTop") {
          drag(bar, 0);
          QCOMPARE(topShown(), name(0));
        }
      }
      QCOMPARE(ds.fieldByName(u"PRINT_NAME"_qs)->asString(), name(0)); // scrolling leaves the cursor
    } else {
      grid.setFocus();
      QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
      QCOMPARE(ds.fieldByName(u"PRINT_NAME"_qs)->asString(), name(kRows - 1));
      QTRY_VERIFY(grid.totalsKnown());
      QTRY_COMPARE(grid.currentIndex().siblingAtColumn(1).data().toString(), name(kRows - 1));
      QTRY_COMPARE(bottomShown(), name(kRows - 1));
      QScrollBar *bar = shownBar();
      QVERIFY(bar);
      QCOMPARE(bar->value(), bar->maximum());
      QVERIFY(bar->maximum() + bar->pageStep() >= kRows);
      if (how == u"ctrlEndHome") {
        QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(ds.fieldByName(u"PRINT_NAME"_qs)->asString(), name(0));
        QCOMPARE(topShown(), name(0));
        QCOMPARE(bar->value(), 0);
      }
    }
    QVERIFY(model->rowCount() < kRows / 4);
    QCOMPARE(grid.footerText(1), QString::number(kRows));
  }

  // A click on a heading sorts the list by that column, a second click the other way round; a
  // grid whose window keeps no order re-sorts its own statement (its former order replaced), and
  // shows which column and which way. An order given otherwise puts the indicator away.
  void headingSorts() {
    TZRQuery q;
    q.setDatabase(m_db);
    q.setSql(
        u"SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID FROM ZR_ARCHIVE_TYPE_TABLE ORDER BY ARCHIVE_TYPE_ID"_qs);
    TZRNDBGrid grid;
    grid.SetColumnList({col(u"ARCHIVE_TYPE_ID"_qs, u"编号"_qs, 8),
                        col(u"ARCHIVE_TYPE_NAME"_qs, u"名称"_qs, 10),
                        col(u"ORDER_ID"_qs, u"序号"_qs, 6, u"N"_qs)});
    grid.setDataSource(&q);
    grid.resize(500, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    q.OpenData();
    QHeaderView *h = grid.horizontalHeader();
    auto click = [&](const QString &field) {
      const int c = grid.columnOf(field);
      QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                        QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
    };
    auto ids = [&] {
      QStringList out;
      for (int r = 0; r < grid.model()->rowCount(); ++r)
        out << grid.model()->index(r, 0).data().toString();
      return out;
    };
    QCOMPARE(ids(), (QStringList{u"201"_qs, u"202"_qs, u"203"_qs}));
    QVERIFY(!h->isSortIndicatorShown());
    click(u"ORDER_ID"_qs);
    QCOMPARE(
        q.sql(),
        u"SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID FROM ZR_ARCHIVE_TYPE_TABLE ORDER BY ORDER_ID"_qs);
    QCOMPARE(ids(), (QStringList{u"201"_qs, u"202"_qs, u"203"_qs}));
    click(u"ORDER_ID"_qs);
    QCOMPARE(ids(), (QStringList{u"203"_qs, u"202"_qs, u"201"_qs}));
    QVERIFY(h->isSortIndicatorShown());
    QCOMPARE(h->sortIndicatorSection(), grid.columnOf(u"ORDER_ID"_qs));
    QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(grid.sortField(), u"ORDER_ID"_qs);
    QVERIFY(grid.sortDescending());
    click(u"ORDER_ID"_qs);
    QCOMPARE(ids(), (QStringList{u"201"_qs, u"202"_qs, u"203"_qs}));
    QCOMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
    // another column starts ascending
    click(u"ARCHIVE_TYPE_NAME"_qs);
    QVERIFY(q.sql().endsWith(u" ORDER BY ARCHIVE_TYPE_NAME"_qs));
    QVERIFY(!grid.sortDescending());
    // the window's own order (the sort chooser's) ends the heading's
    q.CloseData();
    q.setSql(
        u"SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID FROM ZR_ARCHIVE_TYPE_TABLE ORDER BY ARCHIVE_TYPE_ID"_qs);
    q.OpenData();
    QVERIFY(!h->isSortIndicatorShown());
    QVERIFY(grid.sortField().isEmpty());
  }

  void footerRounding_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("五舍六入, 5 goes down") << u"五舍六入"_qs << 2.15 << u"2.1"_qs;
    QTest::newRow("五舍六入, 6 goes up") << u"五舍六入"_qs << 2.16 << u"2.2"_qs;
    QTest::newRow("三舍四入, 4 goes up") << u"三舍四入"_qs << 2.14 << u"2.2"_qs;
    QTest::newRow("三舍四入, 3 goes down") << u"三舍四入"_qs << 2.13 << u"2.1"_qs;
    QTest::newRow("二舍三入, 3 goes up") << u"二舍三入"_qs << 2.13 << u"2.2"_qs;
    QTest::newRow("一舍二入, 2 goes up") << u"一舍二入"_qs << 2.12 << u"2.2"_qs;
    QTest::newRow("一舍二入, 1 goes down") << u"一舍二入"_qs << 2.11 << u"2.1"_qs;
    QTest::newRow("other word, half up") << u"四舍五入"_qs << 2.15 << u"2.2"_qs;
  }
  void footerRounding() {
    QFETCH(QString, word);
    QFETCH(double, value);
    QFETCH(QString, shown);
    m_db->exec(u"INSERT INTO SYS_PRINT_TABLE(PRINT_NAME,TOP_MARGIN) VALUES('a'," + QString::number(value) +
               u")");
    zr::data::Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(u"SELECT PRINT_NAME,TOP_MARGIN FROM SYS_PRINT_TABLE"_qs);
    TZRNDBGrid grid;
    TFieldsData top = col(u"TOP_MARGIN"_qs, u"上边距"_qs, 8, u"N"_qs);
    top.FooterKind = u"@Sum"_qs;
    top.RoundDecimals = u"1"_qs;
    top.RoundWord = word;
    grid.SetColumnList({col(u"PRINT_NAME"_qs, u"名称"_qs, 10), top});
    grid.setDataSource(&ds);
    ds.open();
    QCOMPARE(grid.footerText(1), shown);
  }

  // Removing the current row leaves the other rows in place: the grid's own move of its current
  // cell during the removal does not move the cursor.
  void removingTheCurrentRow() {
    for (const char16_t *name : {u"a", u"b", u"c"})
      m_db->exec(u"INSERT INTO SYS_PRINT_TABLE(PRINT_NAME) VALUES('"_qs % QString::fromUtf16(name) % u"')");
    zr::data::Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(u"SELECT PRINT_NAME FROM SYS_PRINT_TABLE ORDER BY PRINT_NAME"_qs);
    TZRNDBGrid grid;
    grid.SetColumnList({col(u"PRINT_NAME"_qs, u"名称"_qs, 10)});
    grid.setDataSource(&ds);
    ds.open();
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    ds.moveTo(1);
    QCOMPARE(grid.currentIndex().row(), 1);
    ds.remove();
    QCOMPARE(ds.valueAt(0, 0).toString(), u"a"_qs);
    QCOMPARE(ds.valueAt(1, 0).toString(), u"c"_qs);
    QCOMPARE(grid.model()->rowCount(), 2);
  }

  void rowColouredByTheWindow() {
    Window w = open(u"u1"_qs);
    w.grid->OnApplyCellAttr = [](TZRNDBGrid *g, zr::data::Field *, CellAttr &a, qint64 row, QStyle::State) {
      if (g->dataset()->valueAt(row, g->columnOf(u"ARCHIVE_TYPE_ID"_qs)).toString() == u"202")
        a.background = QColor(255, 0, 0);
    };
    w.grid->setCurrentIndex({});
    w.grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.grid.get()));
    const QImage img = w.grid->viewport()->grab().toImage();
    const int nameCol = w.grid->columnOf(u"NOTE"_qs);
    auto pixel = [&](int row) {
      const QRect r = w.grid->visualRect(w.grid->model()->index(row, nameCol));
      return img.pixelColor(r.right() - 3, r.center().y());
    };
    QCOMPARE(pixel(1), QColor(255, 0, 0));
    QVERIFY(pixel(2) != QColor(255, 0, 0));
  }
};

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
