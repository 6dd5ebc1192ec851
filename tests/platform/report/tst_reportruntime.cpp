// The runtime on page primitives: markers, pagination, totals, empty ruled rows, master-detail.
#include "platform/report/reportruntime.h"

#include <QtTest/QtTest>

using namespace zr::report;

namespace {

// A4 portrait, 10 mm margins; columns 20/40/30 mm from x = 10.
// Bands: report header 10, page header 5, heading 6, detail 8 (or 8+8), page footer 5,
// report footer 6. The body of a page thus ends at 297 - 10 - 5 = 282.
Template listTemplate(int detailRows = 1) {
  // Every list test builds on this template, and the test numbers follow from its layout. It has
  // three columns at x = 10, 30 and 70. Down the page come the page header at y = 10, the report
  // header at 15 and the headings at 25, and the rows start at 31.
  Template t;
  t.page.top = t.page.bottom = t.page.left = t.page.right = 10;
  // Zero rows and three columns, so the rows that add appends are the only rows and their order is
  // the band order.
  t.resize(0, 3);
  t.columns = {20, 40, 30};
  // add appends one row of the given band and height. The texts fill cells from the left, and only
  // the cells given a text get the borders; the others stay blank and unruled.
  auto add = [&](Band b, double h, QStringList texts, unsigned borders = BorderNone) {
    Row r;
    r.band = b;
    r.height = h;
    r.cells.resize(3);
    for (int c = 0; c < texts.size(); ++c) {
      r.cells[c].text = texts[c];
      r.cells[c].borders = borders;
    }
    t.rows.append(r);
  };
  add(Band::ReportHeader, 10, {QStringLiteral("<单位名称>")});
  // The report header spans all three columns, so its box is 20 + 40 + 30 = 90 mm wide (checked in
  // mergedCellSpansColumns).
  t.merge(0, 0, 1, 3);
  add(Band::PageHeader, 5, {QStringLiteral("<PageNum/>")});
  add(Band::ColumnHeading, 6, {QStringLiteral("序号"), QStringLiteral("名称"), QStringLiteral("数量")});
  add(Band::Detail, 8, {QStringLiteral("<序号>"), QStringLiteral("{名称}"), QStringLiteral("{数量}")},
      BorderAll);
  // Each extra detail row adds another 8 mm to one record's block, with "续" in its first column;
  // serials skips these boxes.
  for (int i = 1; i < detailRows; ++i)
    add(Band::Detail, 8, {QStringLiteral("续")}, BorderAll);
  // The page total sits in the third column, whose left edge is 10 + 20 + 40 = 70 mm;
  // pageAndReportTotals checks this x.
  add(Band::PageFooter, 5, {{}, QStringLiteral("本页合计"), QStringLiteral("<SumPage()>")});
  add(Band::ReportFooter, 6, {{}, QStringLiteral("总计"), QStringLiteral("<Sum()>")});
  return t;
}

// Record i has the name 档案i and the quantity i, so the totals of any run of records are sums of
// consecutive integers; records 1 to 100 give 5050.
TableSource numberedRows(int n) {
  TableSource s({QStringLiteral("名称"), QStringLiteral("数量")});
  for (int i = 1; i <= n; ++i)
    s.addRow({QStringLiteral("档案%1").arg(i), double(i)});
  return s;
}

QStringList textsIn(const Page &p) {
  QStringList out;
  for (const TextBox &t : p.texts)
    out << t.text;
  return out;
}

// The pointer points into p.texts, so it is valid only while that Page object lives.
const TextBox *find(const Page &p, const QString &text) {
  for (const TextBox &t : p.texts)
    if (t.text == text)
      return &t;
  return nullptr;
}

// Serial numbers of the detail rows on a page, in drawing order.
QList<int> serials(const Page &p) {
  // Detail serials are picked by position and size: boxes in the first column (x = 10) that are 8
  // mm tall, minus the "续" boxes of the extra rows.
  QList<int> out;
  for (const TextBox &t : p.texts)
    if (t.rect.x() == 10 && t.rect.height() == 8 && t.text != u"续")
      out << t.text.toInt();
  return out;
}

} // namespace

// Each slot builds a template and a TableSource, runs a TReportRunTime and checks the text boxes
// and lines of the pages it returns.
class TestReportRuntime : public QObject {
  Q_OBJECT
private slots:
  void markers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("master field") << QStringLiteral("{名称}") << QStringLiteral("档案1");
    QTest::newRow("field in text") << QStringLiteral("名称:{名称}。") << QStringLiteral("名称:档案1。");
    QTest::newRow("dropped field") << QStringLiteral("#T1.名称") << QStringLiteral("档案1");
    QTest::newRow("number field") << QStringLiteral("{数量}") << QStringLiteral("1");
    QTest::newRow("organisation") << QStringLiteral("<单位名称>") << QStringLiteral("某市档案馆");
    QTest::newRow("extra variable") << QStringLiteral("经办:<经办人>") << QStringLiteral("经办:王五");
    QTest::newRow("serial") << QStringLiteral("<序号>") << QStringLiteral("1");
    QTest::newRow("page") << QStringLiteral("第<PageNum>页") << QStringLiteral("第1页");
    QTest::newRow("page of count") << QStringLiteral("<PageNum/>") << QStringLiteral("1/1");
    QTest::newRow("page words") << QStringLiteral("<PageNum->") << QStringLiteral("第1页 共1页");
    QTest::newRow("date") << QStringLiteral("<Date>") << QStringLiteral("2024-05-01");
    QTest::newRow("time") << QStringLiteral("<Time>") << QStringLiteral("14:05:09");
    QTest::newRow("date time") << QStringLiteral("<DateTime>") << QStringLiteral("2024-05-01 14:05:09");
    QTest::newRow("no such field") << QStringLiteral("{无此字段}") << QString();
    QTest::newRow("no such field in text") << QStringLiteral("甲{无此字段}乙") << QStringLiteral("甲乙");
    QTest::newRow("unset variable") << QStringLiteral("<无此变量>") << QString();
    QTest::newRow("unclosed brace is text") << QStringLiteral("{名称") << QStringLiteral("{名称");
  }
  // One 1 x 1 cell is run against a single record, so each marker resolves to record 1, page 1 of
  // 1, and the two variables.
  void markers() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    Template t;
    t.resize(1, 1);
    t.cell(0, 0).text = text;
    TableSource rows = numberedRows(1);
    TReportRunTime rt;
    rt.setTemplate(t);
    rt.addDataSource(QStringLiteral("ArchiveForm.Query"), &rows);
    // The SetData script binds the source registered under that name as the master data set M,
    // which is what the {} markers read.
    rt.SetData << QStringLiteral("SetDataSet(M,ArchiveForm.Query);");
    rt.setVariable(QStringLiteral("单位名称"), QStringLiteral("某市档案馆"));
    rt.setVariable(QStringLiteral("经办人"), QStringLiteral("王五"));
    // A fixed clock makes the Date, Time and DateTime rows exact.
    rt.setClock(QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9)));
    const Page p = rt.run().page(0);
    // An empty expected value means no text box at all is drawn, not a box with empty text.
    QCOMPARE(textsIn(p), expected.isEmpty() ? QStringList() : QStringList{expected});
  }

  void pagination_data() {
    QTest::addColumn<int>("detailRows");
    QTest::addColumn<int>("records");
    QTest::addColumn<QList<int>>("perPage");
    // Page 1: 282 - 10 (top) - 5 - 10 - 6 = 251 mm for rows; later pages 282 - 10 - 5 - 6 = 261.
    QTest::newRow("one-row band") << 1 << 100 << QList<int>{31, 32, 32, 5};
    // 31 + 32 = 63 records fill both pages exactly, with nothing left for the report footer.
    QTest::newRow("exactly full pages") << 1 << 63 << QList<int>{31, 32};
    // A 16 mm block gives 251 / 16 = 15.7, so 15 blocks fit on the first page and 261 / 16 = 16.3,
    // so 16 on the second; 40 - 15 - 16 leaves 9 for the third.
    QTest::newRow("two-row band kept whole") << 2 << 40 << QList<int>{15, 16, 9};
    // With no records there is still one page, holding the header, the headings and the footers.
    QTest::newRow("no records") << 1 << 0 << QList<int>{0};
  }
  void pagination() {
    QFETCH(int, detailRows);
    QFETCH(int, records);
    QFETCH(QList<int>, perPage);
    TableSource rows = numberedRows(records);
    TReportRunTime rt;
    rt.setTemplate(listTemplate(detailRows));
    rt.setDataSet(&rows);
    const Document doc = rt.run();
    // The report footer does not fit under a full last page: it takes a page of its own.
    const int pages = records == 63 ? 3 : int(perPage.size());
    QCOMPARE(doc.pageCount(), pages);
    int next = 1;
    for (int i = 0; i < doc.pageCount(); ++i) {
      const Page p = doc.page(i);
      const QList<int> s = serials(p);
      // Pages past perPage must have no serials, as on the footer-only third page of the 63-record
      // case.
      QCOMPARE(s.size(), i < perPage.size() ? perPage[i] : 0);
      for (int n : s)
        QCOMPARE(n, next++);
      // The page header, with the page count known from the first page on.
      const TextBox *head = find(p, QString::number(i + 1) % u'/' % QString::number(pages));
      QVERIFY(head);
      // The page header is expected at the top margin on every page.
      QCOMPARE(head->rect.y(), 10.0);
      // Headings repeat above the rows of every page that has rows.
      const TextBox *heading = find(p, QStringLiteral("名称"));
      // The first page keeps its headings even when there are no records at all.
      QCOMPARE(bool(heading), !s.isEmpty() || i == 0);
      for (const TextBox &t : p.texts) {
        if (heading && t.rect.height() == 8)
          QVERIFY(t.rect.top() >= heading->rect.bottom() - 1e-9);
        // Nothing of the body runs into the page footer.
        if (t.text != u"本页合计" && t.rect.height() != 5)
          QVERIFY2(t.rect.bottom() <= 282 + 1e-9, qPrintable(t.text));
      }
      // Every page, including one holding only the report footer, carries the page-total label.
      QVERIFY(find(p, QStringLiteral("本页合计")));
    }
    // Serials ran from 1 without gaps or repeats across all pages, so every record was printed
    // exactly once.
    QCOMPARE(next, records + 1);
    QVERIFY(find(doc.page(doc.pageCount() - 1), QStringLiteral("总计")));
  }

  void pageAndReportTotals() {
    TableSource rows = numberedRows(100);
    rows.addRow({QStringLiteral("无数量"), QVariant()}); // a blank number counts as nothing
    TReportRunTime rt;
    rt.setTemplate(listTemplate());
    rt.setDataSet(&rows);
    const Document doc = rt.run();
    // The pages hold records 1–31, 32–63, 64–95 and 96–100 plus the blank one: 496, (32 + 63) × 16
    // = 1520, (64 + 95) × 16 = 2544 and 490; the report total stays 5050.
    const QList<int> sums{496, 1520, 2544, 490};
    for (int i = 0; i < 4; ++i) {
      const Page p = doc.page(i);
      const TextBox *label = find(p, QStringLiteral("本页合计"));
      QVERIFY(label);
      const TextBox *sum = find(p, QString::number(sums[i]));
      QVERIFY2(sum, qPrintable(QString::number(i)));
      // Each page total is drawn on the same line as its label, in the third column.
      QCOMPARE(sum->rect.y(), label->rect.y());
      QCOMPARE(sum->rect.x(), 70.0);
    }
    QVERIFY(find(doc.page(3), QStringLiteral("5050")));
  }

  void decimalTotalsHaveNoBinaryNoise() {
    TableSource rows({QStringLiteral("名称"), QStringLiteral("数量")});
    rows.addRow({QStringLiteral("a"), 0.1});
    // A quantity given as text must still add into the totals; 0.1 + "0.2" must print as 0.3.
    rows.addRow({QStringLiteral("b"), QStringLiteral("0.2")});
    TReportRunTime rt;
    rt.setTemplate(listTemplate());
    rt.setDataSet(&rows);
    // Once for the page, once for the report.
    QCOMPARE(textsIn(rt.run().page(0)).count(QStringLiteral("0.3")), 2);
  }

  // Values and totals read as a person writes them: never an exponent.
  void numbersAsWritten() {
    TableSource rows({QStringLiteral("名称"), QStringLiteral("数量")});
    rows.addRow({QStringLiteral("a"), 100000.0});
    rows.addRow({QStringLiteral("b"), 0.00001});
    rows.addRow({QStringLiteral("c"), 1e20});
    TReportRunTime rt;
    rt.setTemplate(listTemplate());
    rt.setDataSet(&rows);
    const QStringList texts = textsIn(rt.run().page(0));
    // 1e20 must come out as all twenty zeros, and 0.00001 as five decimal places.
    for (const QString &n : {u"100000"_qs, u"0.00001"_qs, u"100000000000000000000"_qs})
      QVERIFY2(texts.contains(n), qPrintable(n + u" not in " + texts.join(u'|')));
    for (const QString &t : texts)
      QVERIFY2(!t.contains(u"e+") && !t.contains(u"e-"), qPrintable(t));
  }

  void pageCountToken() {
    TableSource rows = numberedRows(100);
    Template t = listTemplate();
    // Row 1 is the page header band; its middle cell now holds both page tokens.
    t.rows[1].cells[1].text = QStringLiteral("共<PageCount>页 第<PageNum>页");
    TReportRunTime rt;
    rt.setTemplate(t);
    rt.setDataSet(&rows);
    const Document doc = rt.run();
    QVERIFY(doc.pageCount() > 1);
    // On the last page the page number equals the page count.
    const QString last =
        u"共" % QString::number(doc.pageCount()) % u"页 第" % QString::number(doc.pageCount()) % u"页";
    QVERIFY(textsIn(doc.page(doc.pageCount() - 1)).contains(last));
    // An empty list means every marker in the template, PageCount included, is known given the two
    // master fields and the one variable.
    QVERIFY(
        t.unknownMarkers({QStringLiteral("名称"), QStringLiteral("数量")}, {}, {QStringLiteral("单位名称")})
            .isEmpty());
  }

  void addSpaceFillsLastPage() {
    TableSource rows = numberedRows(5);
    TReportRunTime rt;
    rt.setTemplate(listTemplate());
    rt.setDataSet(&rows);
    // With AddSpace set, empty ruled detail rows fill the last page down to the report footer.
    rt.AddSpace = true;
    const Document doc = rt.run();
    QCOMPARE(doc.pageCount(), 1);
    const Page p = doc.page(0);
    // Left rules of detail rows: 5 with data and empty ones down to the report footer.
    // (251 - 6) / 8 = 30 rows fit above it.
    int ruled = 0;
    double lowest = 0;
    for (const QLineF &l : p.lines)
      if (l.x1() == 10 && l.x2() == 10 && qFuzzyCompare(l.dy(), 8.0)) {
        ++ruled;
        lowest = std::max(lowest, l.y2());
      }
    QCOMPARE(ruled, 30);
    QCOMPARE(serials(p), (QList<int>{1, 2, 3, 4, 5}));
    const TextBox *footer = find(p, QStringLiteral("总计"));
    QVERIFY(footer);
    // The report footer must sit below the lowest ruled row and still inside the body.
    QVERIFY(footer->rect.top() >= lowest - 1e-9);
    QVERIFY(footer->rect.bottom() <= 282 + 1e-9);

    // The same runtime run again without AddSpace draws rules only for the five data rows.
    rt.AddSpace = false;
    int plain = 0;
    for (const QLineF &l : rt.run().page(0).lines)
      plain += l.x1() == 10 && l.x2() == 10 && qFuzzyCompare(l.dy(), 8.0);
    QCOMPARE(plain, 5);
  }

  void masterDetail() {
    Template t;
    t.type = QStringLiteral("MD");
    t.resize(4, 2);
    // The Detail band prints the master record with {} markers; the SubDetail rows take [] markers
    // from the D data set.
    t.rows[0].band = Band::Detail;
    t.cell(0, 0).text = QStringLiteral("档案名称:{档案名称}");
    t.rows[1].band = Band::ColumnHeading;
    t.cell(1, 0).text = QStringLiteral("借阅人员");
    t.rows[2].band = Band::SubDetail;
    t.cell(2, 0).text = QStringLiteral("[借阅人员]");
    t.cell(2, 1).text = QStringLiteral("[天数]");
    t.rows[3].band = Band::ReportFooter;
    // Sum() here totals the detail quantities: 3 + 4 = 7.
    t.cell(3, 1).text = QStringLiteral("<Sum()>");

    TableSource volumes({QStringLiteral("档案名称")});
    volumes.addRow({QStringLiteral("第一卷")});
    volumes.addRow({QStringLiteral("第二卷")});
    // The master row set as current is the only one printed: the page shows 第二卷 and not 第一卷.
    volumes.setCurrentRow(1);
    TableSource loans({QStringLiteral("借阅人员"), QStringLiteral("天数")});
    loans.addRow({QStringLiteral("张三"), 3});
    loans.addRow({QStringLiteral("李四"), 4});
    TReportRunTime rt;
    rt.setTemplate(t);
    rt.addDataSource(QStringLiteral("ArchiveForm.Query"), &volumes);
    rt.addDataSource(QStringLiteral("LendForm.Query"), &loans);
    rt.SetData << QStringLiteral("SetDataSet(M,ArchiveForm.Query);")
               << QStringLiteral("SetDataSet(D,LendForm.Query);");
    const Document doc = rt.run();
    QCOMPARE(doc.pageCount(), 1);
    const Page p = doc.page(0);
    QCOMPARE(textsIn(p), (QStringList{QStringLiteral("档案名称:第二卷"), QStringLiteral("借阅人员"),
                                      QStringLiteral("张三"), QStringLiteral("3"), QStringLiteral("李四"),
                                      QStringLiteral("4"), QStringLiteral("7")}));
    // The master block, then the heading above the detail rows.
    QVERIFY(find(p, QStringLiteral("借阅人员"))->rect.y() >
            find(p, QStringLiteral("档案名称:第二卷"))->rect.y());
    QVERIFY(find(p, QStringLiteral("张三"))->rect.y() > find(p, QStringLiteral("借阅人员"))->rect.y());

    // With the D binding removed, the run must fail with a TemplateError.
    rt.SetData.removeLast();
    QVERIFY_THROWS_EXCEPTION(TemplateError, rt.run());
  }

  void oversizedBlockDoesNotLoop() {
    // A detail band taller than a page is printed cut, one record a page.
    Template t;
    t.resize(1, 1);
    // The band is 400 mm tall, more than the 297 mm page.
    t.rows[0].height = 400;
    t.cell(0, 0).text = QStringLiteral("{名称}");
    TableSource rows = numberedRows(3);
    TReportRunTime rt;
    rt.setTemplate(t);
    rt.setDataSet(&rows);
    // Three records give three pages, so the run ends instead of retrying a block that can never
    // fit.
    QCOMPARE(rt.run().pageCount(), 3);
  }

  void mergedCellSpansColumns() {
    TableSource rows = numberedRows(1);
    TReportRunTime rt;
    rt.setTemplate(listTemplate());
    rt.setDataSet(&rows);
    rt.setVariable(QStringLiteral("单位名称"), QStringLiteral("某市档案馆"));
    // The page is kept while the box found in it is read.
    const Page page = rt.run().page(0);
    const TextBox *org = find(page, QStringLiteral("某市档案馆"));
    QVERIFY(org);
    // The box is at x = 10 (left margin) and y = 15 (10 + the 5 mm page header). It is 90 wide
    // (all three columns) and 10 high (the band height).
    QCOMPARE(org->rect, QRectF(10, 15, 90, 10));
  }
};

QTEST_MAIN(TestReportRuntime)
#include "tst_reportruntime.moc"
