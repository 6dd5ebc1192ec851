// The template model and its file format: round trips, refused bodies, merges.
#include "platform/report/reportruntime.h"
#include "platform/report/reporttemplate.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace zr::report;

namespace {

// A template using every feature the format stores.
Template richTemplate() {
  Template t;
  t.title = QStringLiteral("档案借阅单");
  t.type = QStringLiteral("MD");
  t.font = QStringLiteral("黑体");
  t.fontSize = 10.5;
  t.page.setPaper(QStringLiteral("Custom"));
  t.page.width = 241;
  t.page.height = 140;
  t.page.landscape = true;
  t.page.top = 12.5;
  t.page.left = 8;
  // There are seven rows of three columns. Row b gets band b for every b below kBandCount, so each
  // band appears in the stored body.
  t.resize(7, 3);
  t.columns = {30, 55.5, 40};
  for (int b = 0; b < kBandCount; ++b)
    t.rows[b].band = Band(b);
  t.rows[0].height = 12;
  Cell &c = t.cell(0, 0);
  c.text = QStringLiteral("<单位名称>借阅单");
  c.font = QStringLiteral("宋体");
  c.size = 18;
  c.bold = true;
  c.align = HAlign::Center;
  c.valign = VAlign::Bottom;
  // Row 0 is merged across all three columns. Several damaged-body cases edit the body text
  // "colSpan": 3 that this merge writes, so a refused merge stops the run.
  if (!t.merge(0, 0, 1, 3))
    qFatal("fixture merge refused");
  t.cell(2, 1).text = QStringLiteral("档案名称");
  // The bad-border case looks for this all-sides border in the body as "LTRB".
  t.cell(2, 1).borders = BorderAll;
  t.cell(4, 2).text = QStringLiteral("[借阅人员]");
  t.cell(4, 2).wrap = true;
  t.cell(4, 2).align = HAlign::Right;
  t.cell(4, 2).valign = VAlign::Top;
  // A two-sided border, so a mask that is neither none nor all is also stored.
  t.cell(4, 0).borders = BorderLeft | BorderBottom;
  return t;
}

QByteArray validBody() {
  return richTemplate().toBytes();
}

// The body with one JSON member replaced, for damaged-body cases.
QByteArray edited(const QString &from, const QString &to) {
  // Only the first occurrence is replaced.
  QByteArray b = validBody();
  const QByteArray f = from.toUtf8();
  // A missing text stops the run, so a case never silently tests the undamaged body.
  if (!b.contains(f))
    qFatal("fixture text not found");
  b.replace(b.indexOf(f), f.size(), to.toUtf8());
  return b;
}

} // namespace

class TestReportTemplate : public QObject {
  Q_OBJECT
private slots:
  void roundTripBytesAndFile() {
    const Template t = richTemplate();
    QCOMPARE(Template::fromBytes(t.toBytes()), t);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BX240501120000"));
    // Saving to a file and loading it back must give the same template as the byte round trip.
    t.save(path);
    QCOMPARE(Template::load(path), t);
    // Text survives as Chinese in the body, not as escapes a reader cannot follow.
    QVERIFY(t.toBytes().contains(QStringLiteral("档案借阅单").toUtf8()));
  }

  void refusesDamagedBody_data() {
    QTest::addColumn<QByteArray>("body");
    const QByteArray good = validBody();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not json") << QByteArray("PK\x03\x04 binary");
    QTest::newRow("truncated") << good.left(good.size() / 2);
    QTest::newRow("json array") << QByteArray("[1,2,3]");
    // The body must name the zr-grid-report format; any other name is refused.
    QTest::newRow("other format") << edited(QStringLiteral("zr-grid-report"), QStringLiteral("other"));
    QTest::newRow("newer version") << edited(QStringLiteral("\"version\": 1"),
                                             QStringLiteral("\"version\": 2"));
    QTest::newRow("version as text") << edited(QStringLiteral("\"version\": 1"),
                                               QStringLiteral("\"version\": \"1\""));
    QTest::newRow("unknown type") << edited(QStringLiteral("\"type\": \"MD\""),
                                            QStringLiteral("\"type\": \"X\""));
    QTest::newRow("negative column") << edited(QStringLiteral("55.5"), QStringLiteral("-55.5"));
    QTest::newRow("column as text") << edited(QStringLiteral("55.5"), QStringLiteral("\"wide\""));
    QTest::newRow("unknown band") << edited(QStringLiteral("\"pageFooter\""), QStringLiteral("\"sideBar\""));
    // Column index 2 is the last of three, so 3 lies outside the grid.
    QTest::newRow("cell past last column")
        << edited(QStringLiteral("\"col\": 2"), QStringLiteral("\"col\": 3"));
    QTest::newRow("merge past grid") << edited(QStringLiteral("\"colSpan\": 3"),
                                               QStringLiteral("\"colSpan\": 4"));
    // A rowSpan of 2 on row 0 reaches row 1, which belongs to another band.
    QTest::newRow("merge across bands")
        << edited(QStringLiteral("\"colSpan\": 3"), QStringLiteral("\"colSpan\": 3, \"rowSpan\": 2"));
    QTest::newRow("bad border") << edited(QStringLiteral("\"borders\": \"LTRB\""),
                                          QStringLiteral("\"borders\": \"LX\""));
    QTest::newRow("bold as number") << edited(QStringLiteral("\"bold\": true"),
                                              QStringLiteral("\"bold\": 1"));
    // A 500 mm top margin is larger than the 140 mm paper height, leaving no room for the body.
    QTest::newRow("margins larger than paper")
        << edited(QStringLiteral("\"top\": 12.5"), QStringLiteral("\"top\": 500"));
    // Renaming the key leaves the body without a rows member.
    QTest::newRow("no rows") << edited(QStringLiteral("\"rows\""), QStringLiteral("\"rowz\""));
  }
  void refusesDamagedBody() {
    QFETCH(QByteArray, body);
    QVERIFY_THROWS_EXCEPTION(TemplateError, Template::fromBytes(body));
    // A runtime that refused a body keeps the template it had.
    TReportRunTime rt;
    rt.setTemplate(richTemplate());
    QVERIFY_THROWS_EXCEPTION(TemplateError, rt.loadFromStream(body));
    QCOMPARE(rt.report(), richTemplate());
  }

  void overlappingMergesRefused() {
    // Two cells claiming the same cell: the second merge would be drawn over the first.
    Template t;
    t.resize(2, 3);
    t.cell(0, 0).colSpan = 2;
    t.cell(0, 1).colSpan = 2;
    // The spans are set directly on the cells, without calling merge. Column 1 of row 0 is covered
    // by both, so the body is refused when it is read back.
    QVERIFY_THROWS_EXCEPTION(TemplateError, Template::fromBytes(t.toBytes()));
  }

  void missingFileNamesThePath() {
    try {
      Template::load(QStringLiteral("/nonexistent/BX1"));
      QFAIL("no error");
    } catch (const TemplateError &e) {
      QVERIFY(e.message().contains(u"/nonexistent/BX1"));
      // The message must hold both the path and the fixed not-found text.
      QVERIFY(e.message().contains(u"没有找到报表模版文件"));
    }
  }

  void mergeAndSplit() {
    Template t;
    t.resize(4, 4);
    t.rows[3].band = Band::PageFooter;
    // Row 2 and row 3 lie in different bands, since row 3 is now a page footer.
    QVERIFY(!t.merge(2, 0, 2, 1)); // a merge never crosses a band
    QVERIFY(t.merge(0, 0, 2, 2));
    QVERIFY(!t.merge(1, 1, 2, 2)); // partly over the first merge
    // The 3 x 3 merge covers all of the 2 x 2 one, so it replaces it instead of clashing with it.
    QVERIFY(t.merge(0, 0, 3, 3));  // a larger merge swallows it whole
    int r, c;
    // Any cell inside a merge reports the merge's top-left cell as its owner.
    t.owner(2, 2, &r, &c);
    QCOMPARE(QPoint(c, r), QPoint(0, 0));
    // Splitting at any cell inside a merge undoes the whole merge, so (2, 2) is its own owner
    // again.
    t.split(1, 2);
    QCOMPARE(t.cell(0, 0).rowSpan, 1);
    QCOMPARE(t.cell(0, 0).colSpan, 1);
    t.owner(2, 2, &r, &c);
    QCOMPARE(QPoint(c, r), QPoint(2, 2));
    // Column 3 plus two columns would reach column 5 of a 4-column grid.
    QVERIFY(!t.merge(0, 3, 1, 2)); // past the grid
  }

  // Rows and columns put in or taken out anywhere; merges follow, and the template stays valid.
  void insertAndRemoveRowsAndColumns_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("at");
    QTest::addColumn<QSize>("grid");   // columns x rows afterwards
    QTest::addColumn<QPoint>("owner"); // where the merge's top-left cell is afterwards (col, row)
    QTest::addColumn<QSize>("span");   // its colSpan x rowSpan
    QTest::addColumn<QString>("ownerText");
    // a 4 x 4 grid, a 2 x 2 merge at (1, 1) holding "合"
    QTest::newRow("row before the merge")
        << u"insertRow"_qs << 0 << QSize(4, 5) << QPoint(1, 2) << QSize(2, 2) << u"合"_qs;
    // Inserting a row at 2, inside the rows 1–2 of the merge, makes the merge one row taller.
    QTest::newRow("row inside the merge")
        << u"insertRow"_qs << 2 << QSize(4, 5) << QPoint(1, 1) << QSize(2, 3) << u"合"_qs;
    // A position equal to the row count appends a row, which leaves the merge untouched.
    QTest::newRow("row appended") << u"insertRow"_qs << 4 << QSize(4, 5) << QPoint(1, 1) << QSize(2, 2)
                                  << u"合"_qs;
    // Removing either row of the merge shrinks it to one row. The owner's text, bold and place at
    // (1, 1) stay.
    QTest::newRow("row of the merge's top")
        << u"removeRow"_qs << 1 << QSize(4, 3) << QPoint(1, 1) << QSize(2, 1) << u"合"_qs;
    QTest::newRow("row of the merge's bottom")
        << u"removeRow"_qs << 2 << QSize(4, 3) << QPoint(1, 1) << QSize(2, 1) << u"合"_qs;
    // Removing a row above the merge moves its owner up by one.
    QTest::newRow("row above") << u"removeRow"_qs << 0 << QSize(4, 3) << QPoint(1, 0) << QSize(2, 2)
                               << u"合"_qs;
    QTest::newRow("column inside the merge")
        << u"insertColumn"_qs << 2 << QSize(5, 4) << QPoint(1, 1) << QSize(3, 2) << u"合"_qs;
    QTest::newRow("column before") << u"insertColumn"_qs << 0 << QSize(5, 4) << QPoint(2, 1) << QSize(2, 2)
                                   << u"合"_qs;
    // Removing the merge's left column leaves a one-column merge that keeps the owner's text at
    // (1, 1).
    QTest::newRow("column of the merge's left")
        << u"removeColumn"_qs << 1 << QSize(3, 4) << QPoint(1, 1) << QSize(1, 2) << u"合"_qs;
    QTest::newRow("column after") << u"removeColumn"_qs << 3 << QSize(3, 4) << QPoint(1, 1) << QSize(2, 2)
                                  << u"合"_qs;
  }
  void insertAndRemoveRowsAndColumns() {
    QFETCH(QString, op);
    QFETCH(int, at);
    QFETCH(QSize, grid);
    QFETCH(QPoint, owner);
    QFETCH(QSize, span);
    QFETCH(QString, ownerText);
    Template t;
    t.resize(4, 4);
    t.columns = {10, 20, 30, 40};
    QVERIFY(t.merge(1, 1, 2, 2));
    t.cell(1, 1).text = u"合"_qs;
    t.cell(1, 1).bold = true;
    // Each op is called on its own; the row data picks one by name.
    const bool done = op == u"insertRow"      ? t.insertRow(at)
                      : op == u"removeRow"    ? t.removeRow(at)
                      : op == u"insertColumn" ? t.insertColumn(at)
                                              : t.removeColumn(at);
    QVERIFY(done);
    t.validate();
    QCOMPARE(QSize(t.columnCount(), t.rowCount()), grid);
    const Cell &o = t.cell(owner.y(), owner.x());
    QCOMPARE(QSize(o.colSpan, o.rowSpan), span);
    QCOMPARE(o.text, ownerText);
    QVERIFY(o.bold);
    // the bytes read back as the same template
    QCOMPARE(Template::fromBytes(t.toBytes()), t);
  }

  void insertAndRemoveLimits() {
    Template t;
    t.resize(1, 1);
    // A grid keeps at least one row and one column.
    QVERIFY(!t.removeRow(0)); // the last row and column stay
    QVERIFY(!t.removeColumn(0));
    // Inserting is allowed from 0 up to the count, so 2 in a one-row grid and -1 are both refused.
    QVERIFY(!t.insertRow(2));
    QVERIFY(!t.insertColumn(-1));
    t.rows[0].band = Band::PageFooter;
    QVERIFY(t.insertRow(0));
    QCOMPARE(t.rows[0].band, Band::PageFooter); // a new row joins the band it is put into
    // A column inserted with a width gets that width; the first column keeps its default of 20.
    QVERIFY(t.insertColumn(1, 35));
    QCOMPARE(t.columns, (QList<double>{20, 35}));
  }

  void unknownMarkersReported() {
    Template t;
    t.resize(1, 6);
    const QStringList texts{QStringLiteral("{档案编号}"),
                            QStringLiteral("{无此字段}"),
                            QStringLiteral("[借阅人员]"),
                            QStringLiteral("[档案编号]"),
                            QStringLiteral("<PageNum/>第<未知函数>"),
                            QStringLiteral("#T1.丢失")};
    for (int c = 0; c < texts.size(); ++c)
      t.cell(0, c).text = texts[c];
    const QStringList unknown =
        t.unknownMarkers({QStringLiteral("档案编号")}, {QStringLiteral("借阅人员")}, {});
    // Only the unknown markers are reported, in cell order. [档案编号] is unknown because 档案编号 is only
    // a master field. #T1.丢失 is unknown because 丢失 is not a field.
    QCOMPARE(unknown, (QStringList{QStringLiteral("{无此字段}"), QStringLiteral("[档案编号]"),
                                   QStringLiteral("<未知函数>"), QStringLiteral("#T1.丢失")}));
  }
};

QTEST_GUILESS_MAIN(TestReportTemplate)
#include "tst_reporttemplate.moc"
