// The first-worksheet reader on small workbooks made here: what each kind of cell reads as, which
// rows and columns the sheet has, and how damaged or hostile files are refused.
#include "platform/workbook/sheetreader.h"
#include "platform/workbook/xlsworker.h"
#include "tests/platform/workbook/fixtures.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtTest/QtTest>

using namespace zr::workbook;
using zr::test::XlsxParts;

namespace {

// The whole of what the reader gives out for one file, kept so a test can compare the headings,
// the row count promised up front and the rows actually delivered.
struct Sheet {
  QStringList headings;
  QList<QStringList> rows;
  qint64 rowCount = 0;
};

// Opens through SheetReader::open, which picks the format itself, then reads every row. rowCount
// is taken before any row is read, so a count that differs from what next yields shows up as
// rowCount != rows.size(). A ReadError from open or next passes through to the caller, and the
// refusal tests rely on that.
Sheet readAll(const QString &path, const ReadLimits &limits = {}) {
  auto r = SheetReader::open(path, limits);
  Sheet s;
  s.headings = r->headings();
  s.rowCount = r->rowCount();
  QStringList row;
  while (r->next(row))
    s.rows << row;
  return s;
}

// Builds one inline-string cell at the given reference. The text is XML-escaped, so characters
// such as < or & land as content rather than markup.
QByteArray inl(const char *ref, const QString &text) {
  return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + zr::test::xmlEscaped(text) +
         "</t></is></c>";
}

// Styles shared by the cell cases: index -> number format.
XlsxParts withStyles(const QByteArray &rows) {
  XlsxParts p;
  p.rows = rows;
  // Style index i means number format styles[i]. 14, 31 and 22 are built-in date formats and 49 is
  // the built-in text format. 164 to 168 are these five custom codes in order, so style 2 is
  // yyyy-mm-dd hh:mm:ss, 4 is [h]:mm, 5 is 0.00, 7 the 年月日 date and 8 the two colour sections. The
  // cell cases below depend on this mapping.
  p.formatCodes = {QStringLiteral("yyyy-mm-dd hh:mm:ss"), QStringLiteral("[h]:mm"), QStringLiteral("0.00"),
                   QStringLiteral("yyyy\"年\"m\"月\"d\"日\""), QStringLiteral("[Red]0.00;[Blue]-0.00")};
  //          0  1   2    3   4    5    6   7    8    9
  p.styles = {0, 14, 164, 31, 165, 166, 49, 167, 168, 22};
  return p;
}

} // namespace

class TestSheetReader : public QObject {
  Q_OBJECT

private:
  // Every file a test writes lives here and goes away with the test object. Names such as
  // cell.xlsx are reused by every row of a data-driven test.
  QTemporaryDir m_dir;
  QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
  void readsTheFirstWorksheet();
  // QtTest runs each slot once per row added by the matching _data slot, and QFETCH reads that
  // row's columns by name.
  void cellValues_data();
  void cellValues();
  void dateSystem1904();
  void extent_data();
  void extent();
  void emptySheetOpens();
  void declaredDimensionIsNotTrusted();
  void legacyXls();
  void legacyXlsFormulas();
  void refusedXlsLeavesNoHandleOpen();
  void xlsWorkerFailures_data();
  void xlsWorkerFailures();
  void xlsWorkerStream_data();
  void xlsWorkerStream();
  void hostileInputIsRefused_data();
  void hostileInputIsRefused();
  void dateFormatCodes_data();
  void dateFormatCodes();
};

void TestSheetReader::readsTheFirstWorksheet() {
  // Chinese text, shared and inline strings, an empty heading, a blank row between data rows,
  // a formula, dates, and a second worksheet that must not be read (it comes first in the zip).
  XlsxParts p = withStyles(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"D1\" t=\"s\"><v>2</v></c>" +
      inl("E1", u"时间"_qs) + inl("F1", u"金额"_qs) + inl("G1", u"公式"_qs) +
      "</row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>3</v></c>" +
      inl("B2", u"张三"_qs) +
      "<c r=\"D2\" s=\"1\"><v>45000</v></c><c r=\"E2\" s=\"2\"><v>45000.75</v></c>"
      "<c r=\"F2\"><v>4567.5</v></c><c r=\"G2\"><f>F2*2</f><v>9135</v></c></row>"
      "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>4</v></c><c r=\"B4\" t=\"s\"><v>5</v></c><c r=\"C4\"><v>3</v></c>"
      "<c r=\"F4\"><v>0.10000000000000001</v></c><c r=\"G4\" "
      "t=\"str\"><f>\"合\"&amp;\"计\"</f><v>合计</v></c></row>");
  // The rows refer to these by index. 0 to 2 are headings; 3 is an 18-digit number kept as text,
  // so no digit is lost; 4 keeps its leading zeros.
  p.sharedStrings = {u"编号"_qs, u"名称"_qs,    u"日期"_qs, u"123456789012345678"_qs,
                     u"0012"_qs, u"档案资料"_qs};
  p.secondSheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>其他</t></is></c></row>"
                  "<row r=\"9\"><c r=\"A9\"><v>1</v></c></row>";
  zr::test::writeXlsx(path(u"book.xlsx"_qs), p);

  const Sheet s = readAll(path(u"book.xlsx"_qs));
  // Column C has no heading cell, so it is named F3: F plus the column's number, counting from 1.
  QCOMPARE(s.headings,
           QStringList({u"编号"_qs, u"名称"_qs, u"F3"_qs, u"日期"_qs, u"时间"_qs, u"金额"_qs, u"公式"_qs}));
  // Rows 2, 3 and 4 count. Row 3 has no element but lies between data rows, so it reads as seven
  // empty fields (rows[1]).
  QCOMPARE(s.rowCount, 3);
  QCOMPARE(s.rows.size(), 3);
  // D2 under style 1 (format 14) gives the date only. E2 under style 2 keeps the time: 0.75 of a
  // day is 18 hours. G2 gives the cached 9135, not its formula.
  QCOMPARE(s.rows[0], QStringList({u"123456789012345678"_qs, u"张三"_qs, QString(), u"2023-03-15"_qs,
                                   u"2023-03-15 18:00:00"_qs, u"4567.5"_qs, u"9135"_qs}));
  QCOMPARE(s.rows[1], QStringList(7));
  // C4 fills the column under F3. F4's 0.10000000000000001 reads as 0.1. G4 is a text formula
  // result (t="str") read from its cached value.
  QCOMPARE(s.rows[2],
           QStringList({u"0012"_qs, u"档案资料"_qs, u"3"_qs, QString(), QString(), u"0.1"_qs, u"合计"_qs}));
}

void TestSheetReader::cellValues_data() {
  QTest::addColumn<QByteArray>("cell");
  QTest::addColumn<QString>("expected");
  QTest::newRow("integer") << QByteArray("<c r=\"A2\"><v>3</v></c>") << u"3"_qs;
  QTest::newRow("decimal") << QByteArray("<c r=\"A2\"><v>4567.5</v></c>") << u"4567.5"_qs;
  // 0.10000000000000001 and 0.1 parse to the same double, and the shortest text for that double is
  // what comes out.
  QTest::newRow("17 digits written") << QByteArray("<c r=\"A2\"><v>0.10000000000000001</v></c>") << u"0.1"_qs;
  // Numbers are written without an exponent: 1E+20 becomes 21 digits.
  QTest::newRow("exponent") << QByteArray("<c r=\"A2\"><v>1E+20</v></c>") << u"100000000000000000000"_qs;
  QTest::newRow("negative") << QByteArray("<c r=\"A2\" t=\"n\"><v>-2.5</v></c>") << u"-2.5"_qs;
  QTest::newRow("leading zeros") << QByteArray("<c r=\"A2\"><v>007</v></c>") << u"7"_qs;
  QTest::newRow("negative zero") << QByteArray("<c r=\"A2\"><v>-0</v></c>") << u"0"_qs;
  QTest::newRow("15 digits") << QByteArray("<c r=\"A2\"><v>-123456789012345</v></c>")
                             << u"-123456789012345"_qs;
  // No double holds 12345678901234567 exactly; the nearest is 12345678901234568, which is what is
  // printed, so integers above 2^53 can change in their last digit.
  QTest::newRow("17 digits, beyond a double")
      << QByteArray("<c r=\"A2\"><v>12345678901234567</v></c>") << u"12345678901234568"_qs;
  QTest::newRow("whole number written as decimal")
      << QByteArray("<c r=\"A2\"><v>-2.5E3</v></c>") << u"-2500"_qs;
  QTest::newRow("spaces around") << QByteArray("<c r=\"A2\"><v> 42 </v></c>") << u"42"_qs;
  QTest::newRow("number format 0.00") << QByteArray("<c r=\"A2\" s=\"5\"><v>3</v></c>") << u"3"_qs;
  QTest::newRow("colour sections") << QByteArray("<c r=\"A2\" s=\"8\"><v>3.25</v></c>") << u"3.25"_qs;
  QTest::newRow("text format, number") << QByteArray("<c r=\"A2\" s=\"6\"><v>12</v></c>") << u"12"_qs;
  QTest::newRow("date") << QByteArray("<c r=\"A2\" s=\"1\"><v>45000</v></c>") << u"2023-03-15"_qs;
  QTest::newRow("date format, time part")
      << QByteArray("<c r=\"A2\" s=\"1\"><v>45000.5</v></c>") << u"2023-03-15 12:00:00"_qs;
  QTest::newRow("date-time at midnight")
      << QByteArray("<c r=\"A2\" s=\"2\"><v>45000</v></c>") << u"2023-03-15"_qs;
  // 0.9999884259 of a day is 86399 seconds to within rounding, so the time is 23:59:59.
  QTest::newRow("last second of the day")
      << QByteArray("<c r=\"A2\" s=\"1\"><v>45000.9999884259</v></c>") << u"2023-03-15 23:59:59"_qs;
  // Serial 2958465 still reads as a date; a much larger serial under the same style (1E+10 below)
  // stays a plain number.
  QTest::newRow("last day of year 9999")
      << QByteArray("<c r=\"A2\" s=\"1\"><v>2958465</v></c>") << u"9999-12-31"_qs;
  // The day fraction is rounded to whole seconds: 0.999999999 × 86400 is 86399.9999, which rounds
  // to 86400 and carries into the next day. Landing exactly on midnight, the result has no time
  // part.
  QTest::newRow("rounds to the next day")
      << QByteArray("<c r=\"A2\" s=\"2\"><v>45000.999999999</v></c>") << u"2023-03-16"_qs;
  QTest::newRow("built-in 22") << QByteArray("<c r=\"A2\" s=\"9\"><v>45000.25</v></c>")
                               << u"2023-03-15 06:00:00"_qs;
  QTest::newRow("east asian built-in")
      << QByteArray("<c r=\"A2\" s=\"3\"><v>36526</v></c>") << u"2000-01-01"_qs;
  QTest::newRow("quoted 年月日") << QByteArray("<c r=\"A2\" s=\"7\"><v>36526</v></c>") << u"2000-01-01"_qs;
  // Style 4 is [h]:mm. Serial 0.5 is day 0, which in the 1900 system is 1899-12-30, plus 12 hours.
  QTest::newRow("elapsed time") << QByteArray("<c r=\"A2\" s=\"4\"><v>0.5</v></c>")
                                << u"1899-12-30 12:00:00"_qs;
  QTest::newRow("date style, no date")
      << QByteArray("<c r=\"A2\" s=\"1\"><v>1E+10</v></c>") << u"10000000000"_qs;
  // A negative serial under a date style stays a plain number.
  QTest::newRow("negative with date style") << QByteArray("<c r=\"A2\" s=\"1\"><v>-1</v></c>") << u"-1"_qs;
  QTest::newRow("boolean") << QByteArray("<c r=\"A2\" t=\"b\"><v>1</v></c>") << u"TRUE"_qs;
  QTest::newRow("error") << QByteArray("<c r=\"A2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>") << u"#DIV/0!"_qs;
  // A formula with no <v> reads as empty; nothing is evaluated.
  QTest::newRow("formula, no cached value") << QByteArray("<c r=\"A2\" s=\"5\"><f>B2+1</f></c>") << QString();
  QTest::newRow("iso date") << QByteArray("<c r=\"A2\" t=\"d\"><v>2023-03-15T00:00:00</v></c>")
                            << u"2023-03-15"_qs;
  QTest::newRow("iso date-time") << QByteArray("<c r=\"A2\" t=\"d\"><v>2023-03-15T08:30:00</v></c>")
                                 << u"2023-03-15 08:30:00"_qs;
  QTest::newRow("rich inline runs")
      << QByteArray(
             "<c r=\"A2\" t=\"inlineStr\"><is><r><t>档案</t></r><r><rPr><b/></rPr><t>资料</t></r></is></c>")
      << u"档案资料"_qs;
  // Shared string 0 carries an rPh phonetic run; only the base text 东京 is read.
  QTest::newRow("shared, phonetic run left out")
      << QByteArray("<c r=\"A2\" t=\"s\"><v>0</v></c>") << u"东京"_qs;
  // _x000D_ is the escape for code point 0x000D and is turned back into a carriage return.
  QTest::newRow("escaped carriage return")
      << QByteArray("<c r=\"A2\" t=\"inlineStr\"><is><t>a_x000D_b</t></is></c>") << u"a\rb"_qs;
  QTest::newRow("blanks kept")
      << QByteArray("<c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x </t></is></c>")
      << u" x "_qs;
  QTest::newRow("prefixed namespace") << QByteArray("<c r=\"A2\" t=\"s\"><v>1</v></c>") << u"第二"_qs;
}

void TestSheetReader::cellValues() {
  QFETCH(QByteArray, cell);
  QFETCH(QString, expected);
  // Each case sits in A2 under a one-column heading H, so field 0 of the only row is the cell
  // under test. The first shared string is given as its <si> markup with a phonetic run, the
  // second as plain text.
  XlsxParts p = withStyles("<row r=\"1\">" + inl("A1", u"H"_qs) + "</row><row r=\"2\">" + cell + "</row>");
  p.sharedStrings = {u"<si><t>东京</t><rPh sb=\"0\" eb=\"2\"><t>とうきょう</t></rPh></si>"_qs, u"第二"_qs};
  zr::test::writeXlsx(path(u"cell.xlsx"_qs), p);
  const Sheet s = readAll(path(u"cell.xlsx"_qs));
  QCOMPARE(s.headings, QStringList({u"H"_qs}));
  QCOMPARE(s.rows.size(), 1);
  QCOMPARE(s.rows[0].value(0), expected);
}

void TestSheetReader::dateSystem1904() {
  // The cell has no r attribute, so it takes the next column, A. With date1904 set, serial 0 is
  // 1904-01-01 rather than 1899-12-30.
  XlsxParts p =
      withStyles("<row r=\"1\">" + inl("A1", u"H"_qs) + "</row><row r=\"2\"><c s=\"1\"><v>0</v></c></row>");
  p.date1904 = true;
  zr::test::writeXlsx(path(u"d1904.xlsx"_qs), p);
  QCOMPARE(readAll(path(u"d1904.xlsx"_qs)).rows.value(0).value(0), u"1904-01-01"_qs);
}

void TestSheetReader::extent_data() {
  QTest::addColumn<QByteArray>("rows");
  QTest::addColumn<QStringList>("headings");
  QTest::addColumn<int>("rowCount");
  const QByteArray head = "<row r=\"1\">" + inl("A1", u"甲"_qs) + inl("B1", u"乙"_qs) + "</row>";
  // B6 has style 1, so although empty it counts as used. Rows 2 to 6 make five data rows, with
  // rows 3 to 6 empty apart from it.
  QTest::newRow("formatted empty cell ends the sheet")
      << head + "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"6\"><c r=\"B6\" s=\"1\"/></row>"
      << QStringList{u"甲"_qs, u"乙"_qs} << 5;
  // A row element with customFormat counts too: rows 2 to 4 make three rows.
  QTest::newRow("formatted row ends the sheet")
      << head + "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"4\" s=\"1\" customFormat=\"1\"/>"
      << QStringList{u"甲"_qs, u"乙"_qs} << 3;
  // None of these adds a row: a height-only row, a cell with the default style 0, or a formula
  // with no cached value. Only row 2 counts.
  QTest::newRow("empty row elements do not count")
      << head + "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"3\" ht=\"20\" customHeight=\"1\"/>"
                "<row r=\"5\"><c r=\"A5\" s=\"0\"/><c r=\"B5\"><f>A1</f></c></row>"
      << QStringList{u"甲"_qs, u"乙"_qs} << 1;
  // D3 lies past the two headings, so columns C and D are added as F3 and F4, and rows 2 and 3
  // count.
  QTest::newRow("a value beyond the headings adds a column")
      << head + "<row r=\"3\"><c r=\"D3\"><v>7</v></c></row>"
      << QStringList{u"甲"_qs, u"乙"_qs, u"F3"_qs, u"F4"_qs} << 2;
  // Rows and cells without r take the next position in order. The empty <c/> stands for column B,
  // named F2.
  QTest::newRow("references left out")
      << QByteArray("<row><c t=\"inlineStr\"><is><t>甲</t></is></c><c/><c "
                    "t=\"inlineStr\"><is><t>丙</t></is></c></row><row><c><v>1</v></c></row>")
      << QStringList{u"甲"_qs, u"F2"_qs, u"丙"_qs} << 1;
  // A heading row alone gives its headings and zero rows.
  QTest::newRow("headings only") << head << QStringList{u"甲"_qs, u"乙"_qs} << 0;
  // With no row 1, every heading is made from its column number. Row 2 becomes an empty data row
  // before row 3.
  QTest::newRow("data without a first row")
      << QByteArray("<row r=\"3\"><c r=\"B3\"><v>1</v></c></row>") << QStringList{u"F1"_qs, u"F2"_qs} << 2;
}

void TestSheetReader::extent() {
  QFETCH(QByteArray, rows);
  QFETCH(QStringList, headings);
  QFETCH(int, rowCount);
  zr::test::writeXlsx(path(u"extent.xlsx"_qs), withStyles(rows));
  const Sheet s = readAll(path(u"extent.xlsx"_qs));
  QCOMPARE(s.headings, headings);
  QCOMPARE(s.rowCount, rowCount);
  QCOMPARE(s.rows.size(), rowCount);
  // Every row, even an empty one, has exactly one field per heading.
  for (const QStringList &r : s.rows)
    QCOMPARE(r.size(), headings.size());
}

// A workbook with default parts and no cells opens and gives nothing, rather than being refused.
void TestSheetReader::emptySheetOpens() {
  zr::test::writeXlsx(path(u"empty.xlsx"_qs), XlsxParts{});
  const Sheet s = readAll(path(u"empty.xlsx"_qs));
  QVERIFY(s.headings.isEmpty());
  QCOMPARE(s.rowCount, 0);
  QVERIFY(s.rows.isEmpty());
}

void TestSheetReader::declaredDimensionIsNotTrusted() {
  // A dimension claiming the whole grid costs nothing: the sheet is as large as its cells.
  XlsxParts p;
  p.beforeData = "<dimension ref=\"A1:XFD1048576\"/>";
  p.rows = "<row r=\"1\">" + inl("A1", u"甲"_qs) + "</row><row r=\"2\"><c r=\"A2\"><v>5</v></c></row>";
  zr::test::writeXlsx(path(u"dim.xlsx"_qs), p);
  QElapsedTimer t;
  t.start();
  const Sheet s = readAll(path(u"dim.xlsx"_qs));
  // The 2 s bound would be broken if anything were sized by the declared A1:XFD1048576 range of
  // 16384 columns by 1048576 rows.
  QVERIFY(t.elapsed() < 2000);
  QCOMPARE(s.headings, QStringList{u"甲"_qs});
  QCOMPARE(s.rows, QList<QStringList>{QStringList{u"5"_qs}});
}

void TestSheetReader::legacyXls() {
  QFile f(path(u"old.xls"_qs));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(zr::test::xlsBytes({{u"编号"_qs, QString(), u"金额"_qs},
                              {u"A001"_qs, u"张三"_qs, u"4567.5"_qs},
                              {QString(), QString(), QString()},
                              {u"A002"_qs, u"李四"_qs, u"3"_qs}}));
  f.close();
  const Sheet s = readAll(path(u"old.xls"_qs));
  // The empty second heading is named F2 as in .xlsx. The all-empty data row still counts, giving
  // rowCount 3.
  QCOMPARE(s.headings, QStringList({u"编号"_qs, u"F2"_qs, u"金额"_qs}));
  QCOMPARE(s.rowCount, 3);
  QCOMPARE(s.rows, QList<QStringList>({{u"A001"_qs, u"张三"_qs, u"4567.5"_qs},
                                       {QString(), QString(), QString()},
                                       {u"A002"_qs, u"李四"_qs, u"3"_qs}}));
}

void TestSheetReader::legacyXlsFormulas() {
  // Formula cells keep the results the writing program cached with them.
  QFile f(path(u"formulas.xls"_qs));
  QVERIFY(f.open(QIODevice::WriteOnly));
  // Texts beginning with = are expected back as their results alone, 12.5 and 张三, never as formula
  // text.
  f.write(zr::test::xlsBytes({{u"编号"_qs, u"合计"_qs, u"名称"_qs},
                              {u"A001"_qs, u"=12.5"_qs, u"=张三"_qs},
                              {u"A002"_qs, u"=3"_qs, u"=abc"_qs}}));
  f.close();
  const Sheet s = readAll(path(u"formulas.xls"_qs));
  QCOMPARE(s.rows,
           QList<QStringList>({{u"A001"_qs, u"12.5"_qs, u"张三"_qs}, {u"A002"_qs, u"3"_qs, u"abc"_qs}}));
}

void TestSheetReader::refusedXlsLeavesNoHandleOpen() {
  // A text result whose STRING record is missing: FreeXL opens the file, the reader refuses it
  // naming the cell, and the file FreeXL opened is closed again.
  QByteArray d = zr::test::xlsBytes({{u"编号"_qs, u"名称"_qs}, {u"A001"_qs, u"=abc"_qs}});
  const qsizetype str = d.indexOf(QByteArray::fromHex("0702"));
  QVERIFY(str > 0);
  d[str] = char(0xEF); // the STRING record becomes one readers pass over
  d[str + 1] = char(0x10);
  QFile f(path(u"broken-formula.xls"_qs));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(d);
  f.close();
  // Counts this process's open descriptors through /proc/self/fd, so the check depends on that
  // directory existing, as on Linux.
  const auto openFiles = [] {
    return QDir(u"/proc/self/fd"_qs).entryList(QDir::Files | QDir::System).size();
  };
  const qsizetype before = openFiles();
  // Five refusals in a row: a descriptor left open per attempt would raise the count by five
  // instead of leaving it level.
  for (int i = 0; i < 5; ++i) {
    try {
      readAll(path(u"broken-formula.xls"_qs));
      QFAIL("the file was read");
    } catch (const ReadError &e) {
      // The error must name B2, the cell whose text result could not be found.
      QVERIFY2(QString::fromUtf8(e.what()).contains(u"B2"), e.what());
    }
  }
  QCOMPARE(openFiles(), before);
}

// A .xls is read by the worker beside the program, under limits; a worker that crashes, hangs,
// floods its output, runs out of memory or writes nonsense costs that file and no more: the
// next file reads as usual.
void TestSheetReader::xlsWorkerFailures_data() {
  QTest::addColumn<QString>("script"); // empty: the real worker
  QTest::addColumn<qint64>("memory");
  QTest::addColumn<qint64>("output");
  QTest::addColumn<QString>("reason");
  // Rows that do not test a limit use the defaults, so only the limit under test can trip.
  const qint64 mem = ReadLimits{}.xlsMemoryBytes, out = ReadLimits{}.xlsOutputBytes;
  // $$ is the shell's own pid, so the worker kills itself with SIGSEGV.
  QTest::newRow("killed by a signal") << u"kill -SEGV $$"_qs << mem << out << u"stopped on this file"_qs;
  // exec replaces the shell with sleep, so the process to be stopped is the sleeper itself.
  // xlsSeconds is set to 1 below, which is why the reason names 1 s.
  QTest::newRow("hangs") << u"exec sleep 30"_qs << mem << out << u"took longer than 1 s"_qs;
  // 1 << 20 is 1048576, the figure the refusal text must contain.
  QTest::newRow("writes without end")
      << u"exec cat /dev/zero"_qs << mem << qint64(1 << 20) << u"wrote more than 1048576 bytes"_qs;
  QTest::newRow("writes nonsense") << u"echo hello"_qs << mem << out << u"wrote no sheet"_qs;
  QTest::newRow("ends with a failure") << u"exit 3"_qs << mem << out << u"ended with status 3"_qs;
  // "-" is not run as a script; the slot points the worker at a path where nothing exists.
  QTest::newRow("not there") << u"-"_qs << mem << out << u"could not be started"_qs;
  // The real worker runs under an 8 MiB (8 << 20) memory limit; only the .xls reader has to be
  // named.
  QTest::newRow("out of memory") << QString() << qint64(8 << 20) << out << u"the .xls reader"_qs;
  // The real worker's output for good.xls is longer than 40 bytes, so it is stopped on length
  // alone.
  QTest::newRow("output beyond its limit")
      << QString() << mem << qint64(40) << u"wrote more than 40 bytes"_qs;
}

void TestSheetReader::xlsWorkerFailures() {
  QFETCH(QString, script);
  QFETCH(qint64, memory);
  QFETCH(qint64, output);
  QFETCH(QString, reason);
  // Only rows that change the memory limit are skipped when kXlsMemoryLimited is false; the others
  // still run.
  if (!kXlsMemoryLimited && memory != ReadLimits{}.xlsMemoryBytes)
    QSKIP("an address-sanitized worker cannot have its memory limited");
  QVERIFY(QFile::exists(xlsWorkerPath()));
  QFile f(path(u"good.xls"_qs));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(zr::test::xlsBytes({{u"编号"_qs, u"名称"_qs}, {u"A001"_qs, u"张三"_qs}}));
  f.close();
  ReadLimits limits;
  limits.xlsSeconds = 1;
  limits.xlsMemoryBytes = memory;
  limits.xlsOutputBytes = output;
  if (script == u"-") {
    limits.xlsWorker = path(u"no-such-worker"_qs);
  } else if (!script.isEmpty()) {
    // Any other script becomes a /bin/sh file, made executable by its owner and run in place of
    // the worker.
    limits.xlsWorker = path(u"worker.sh"_qs);
    QFile w(limits.xlsWorker);
    QVERIFY(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
    w.write("#!/bin/sh\n" + script.toUtf8() + "\n");
    w.close();
    w.setPermissions(w.permissions() | QFile::ExeOwner);
  }
  QElapsedTimer clock;
  clock.start();
  try {
    // good.xls is well formed, so any refusal comes from the worker as this row sets it up.
    readAll(path(u"good.xls"_qs), limits);
    QFAIL("the file was read");
  } catch (const ReadError &e) {
    QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
  }
  // Ten seconds leaves room around the one-second limit; a reader that waited out sleep 30 would
  // fail here.
  QVERIFY2(clock.elapsed() < 10000, "the worker was not stopped in time");
  // the program goes on: the same file through the worker beside it
  QCOMPARE(readAll(path(u"good.xls"_qs)).rows, QList<QStringList>({{u"A001"_qs, u"张三"_qs}}));
}

// What the worker writes is checked whole before a row is believed.
void TestSheetReader::xlsWorkerStream_data() {
  QTest::addColumn<QByteArray>("stream");
  QTest::addColumn<QString>("refusal"); // empty: reads
  // A text field is its byte length as a little-endian 32-bit number, then the bytes; the C
  // strings here are UTF-8.
  auto text = [](const QByteArray &s) -> QByteArray {
    QByteArray n(4, 0);
    qToLittleEndian(quint32(s.size()), n.data());
    return n + s;
  };
  auto u32 = [](quint32 v) -> QByteArray {
    QByteArray n(4, 0);
    qToLittleEndian(v, n.data());
    return n;
  };
  // The stream opens with the ZRXL1 line. H starts the header, with two 32-bit numbers before the
  // heading texts.
  const QByteArray head = "ZRXL1\nH" + u32(2) + u32(2) + text("编号") + text("名称");
  // R starts a row with one text per column; E marks the end of the sheet.
  const QByteArray row = "R" + text("A001") + text("张三");
  QTest::newRow("whole") << head + row + "E" << QString();
  // X in place of H carries the worker's own reason, which must reach the ReadError.
  QTest::newRow("the worker's reason") << "ZRXL1\nX" + text("FreeXL error -2") << u"FreeXL error -2"_qs;
  // row.left(8) stops inside a cell: R, four length bytes and three of the four bytes of A001.
  QTest::newRow("cut in a row") << head + row.left(8) << u"ends early"_qs;
  QTest::newRow("no end") << head + row << u"ends early"_qs;
  QTest::newRow("after the end") << head + row + "E" + row << u"past its end"_qs;
  // A declared length of 2^31 is refused by its size alone, with E right behind it.
  QTest::newRow("a cell longer than its length")
      << head + "R" + text("A001") + u32(1u << 31) + "E" << u"beyond a cell's size"_qs;
  // The stream stops after 100000, yet the refusal must say too many columns, so that number is
  // checked before anything else is missed.
  QTest::newRow("too many columns") << "ZRXL1\nH" + u32(1) + u32(100000) << u"too many columns"_qs;
  QTest::newRow("no sheet") << QByteArray("hello\n") << u"wrote no sheet"_qs;
}

void TestSheetReader::xlsWorkerStream() {
  QFETCH(QByteArray, stream);
  QFETCH(QString, refusal);
  try {
    // sheetFromXlsStream takes the worker's bytes directly, with no process or file involved.
    auto sheet = sheetFromXlsStream(stream);
    QVERIFY2(refusal.isEmpty(), "a damaged stream was read");
    QCOMPARE(sheet->headings(), (QStringList{u"编号"_qs, u"名称"_qs}));
    QCOMPARE(sheet->rowCount(), 1);
    QStringList fields;
    QVERIFY(sheet->next(fields));
    QCOMPARE(fields, (QStringList{u"A001"_qs, u"张三"_qs}));
    // After the single row next returns false.
    QVERIFY(!sheet->next(fields));
  } catch (const ReadError &e) {
    QVERIFY2(!refusal.isEmpty() && QString::fromUtf8(e.what()).contains(refusal), e.what());
  }
}

void TestSheetReader::hostileInputIsRefused_data() {
  QTest::addColumn<int>("kind");
  QTest::newRow("zip bomb: entry longer than declared") << 0;
  QTest::newRow("declared size beyond the limit") << 1;
  QTest::newRow("entry name with ../") << 2;
  QTest::newRow("entity expansion in shared strings") << 3;
  QTest::newRow("entity declared in the worksheet") << 4;
  QTest::newRow("a cell at XFD1048576") << 5;
  QTest::newRow("truncated file") << 6;
  QTest::newRow(".xls with a looping sector chain") << 7;
  QTest::newRow(".xls with a chain leaving the file") << 8;
  QTest::newRow("not a workbook") << 9;
  QTest::newRow("empty file") << 10;
  QTest::newRow("shared string that does not exist") << 11;
  QTest::newRow("rows out of order") << 12;
  QTest::newRow("malformed worksheet XML") << 13;
  QTest::newRow("zip without a workbook") << 14;
  QTest::newRow("shared string longer than a cell holds") << 15;
  QTest::newRow("inline string longer than a cell holds") << 16;
  QTest::newRow("shared strings beyond their total") << 17;
}

void TestSheetReader::hostileInputIsRefused() {
  QFETCH(int, kind);
  const QString file = path(u"hostile"_qs + QString::number(kind));
  ReadLimits limits;
  XlsxParts p;
  // Every case starts from this valid two-row sheet and damages it one way.
  p.rows = "<row r=\"1\">" + inl("A1", u"甲"_qs) + "</row><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>";
  // Each entity is 16 of the one before, so e expands to 40 × 16^4 = 2621440 characters from a few
  // hundred bytes.
  const QByteArray laughs = "<!DOCTYPE lolz [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                            "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                            "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>";
  auto writeBytes = [&](const QByteArray &d) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(d);
  };
  switch (kind) {
  case 0:
  case 1: {
    QByteArray rows = p.rows;
    // About 200000 rows make the sheet entry large. Kind 0 then declares 4000 bytes, far fewer
    // than the entry holds; kind 1 declares 0xF0000000, beyond the limit.
    for (int i = 3; i < 200000; ++i)
      rows += "<row r=\"" + QByteArray::number(i) + "\"><c r=\"A" + QByteArray::number(i) +
              "\"><v>1</v></c></row>";
    p.rows = rows;
    zr::test::writeXlsx(file, p);
    zr::test::patchDeclaredSize(file, u"xl/worksheets/sheet1.xml"_qs, kind == 0 ? 4000u : 0xF0000000u);
    break;
  }
  case 2: {
    auto entries = zr::test::xlsxEntries(p);
    // An entry whose name climbs out of the archive's directory.
    entries << zr::test::ZipEntry{u"../../evil.txt"_qs, "x"};
    zr::test::writeZip(file, entries);
    break;
  }
  case 3: {
    auto entries = zr::test::xlsxEntries(p);
    entries << zr::test::ZipEntry{u"xl/sharedStrings.xml"_qs,
                                  "<?xml version=\"1.0\"?>" + laughs + "<sst><si><t>&e;</t></si></sst>"};
    // The relationship to the shared strings is only written when there are some.
    p.sharedStrings = {u"x"_qs};
    entries = zr::test::xlsxEntries(p);
    // The last entry is dropped and the expanding shared strings are added in its place.
    entries.removeLast();
    entries << zr::test::ZipEntry{u"xl/sharedStrings.xml"_qs,
                                  "<?xml version=\"1.0\"?>" + laughs + "<sst><si><t>&e;</t></si></sst>"};
    zr::test::writeZip(file, entries);
    break;
  }
  case 4: {
    auto entries = zr::test::xlsxEntries(p);
    for (auto &e : entries)
      if (e.name == u"xl/worksheets/sheet1.xml")
        e.data =
            "<?xml version=\"1.0\"?>" + laughs +
            "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>&e;</t></is></c></row></sheetData>"
            "</worksheet>";
    zr::test::writeZip(file, entries);
    break;
  }
  case 5:
    // A declared full-grid dimension plus a formatted cell at the grid's last position would make
    // a 16384 by 1048576 sheet. Styles {0, 14} give style 1 a date format, so the cell counts as
    // formatted.
    p.beforeData = "<dimension ref=\"A1:XFD1048576\"/>";
    p.rows += "<row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\"/></row>";
    p.styles = {0, 14};
    zr::test::writeXlsx(file, p);
    break;
  case 6: {
    zr::test::writeXlsx(file, p);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Halving the file cuts off the end of the zip, where its central directory lies.
    f.resize(f.size() / 2);
    break;
  }
  case 7:
  case 8: {
    QByteArray d = zr::test::xlsBytes({{u"编号"_qs}, {u"A001"_qs}});
    const qint64 at = zr::test::xlsFatEntryOffset(2);
    qToLittleEndian<quint32>(kind == 7 ? 3u : 100000u, d.data() + at); // sector 4 -> back to 3, or far away
    writeBytes(d);
    break;
  }
  // CSV text is neither a zip nor an .xls.
  case 9: writeBytes("编号,名称\nA001,张三\n"); break;
  case 10: writeBytes({}); break;
  case 11:
    // Index 99 points into a one-string table.
    p.rows += "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>99</v></c></row>";
    p.sharedStrings = {u"x"_qs};
    zr::test::writeXlsx(file, p);
    break;
  case 12:
    // A second row 2 after row 2 goes backwards in order.
    p.rows += "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>";
    zr::test::writeXlsx(file, p);
    break;
  case 13:
    // <v> is closed by </c>, so the elements do not nest.
    p.rows += "<row r=\"3\"><c r=\"A3\"><v>1</c></row>";
    zr::test::writeXlsx(file, p);
    break;
  case 14: zr::test::writeZip(file, {{u"readme.txt"_qs, "hello"}}); break;
  case 15:
    // One character over kMaxCellChars, for the shared and inline (case 16) paths alike.
    p.sharedStrings = {QString(kMaxCellChars + 1, u'x')};
    p.rows += "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c></row>";
    zr::test::writeXlsx(file, p);
    break;
  case 16:
    p.rows += "<row r=\"3\">" + inl("A3", QString(kMaxCellChars + 1, u'x')) + "</row>";
    zr::test::writeXlsx(file, p);
    break;
  case 17:
    // A low total for all shared strings together, while each string alone is short.
    limits.maxSharedStringChars = 2000;
    for (int i = 0; i < 200; ++i)
      p.sharedStrings << u"名称"_qs + QString::number(i);
    zr::test::writeXlsx(file, p);
    break;
  }

  QElapsedTimer t;
  t.start();
  bool refused = false;
  try {
    readAll(file, limits);
  } catch (const ReadError &) {
    refused = true;
  }
  QVERIFY(refused);
  // The refusal must also come within 5 s, so a reader that expands or walks the whole input
  // before failing still fails the test.
  QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
}

void TestSheetReader::dateFormatCodes_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<bool>("date");
  QTest::newRow("General") << u"General"_qs << false;
  QTest::newRow("0.00") << u"0.00"_qs << false;
  QTest::newRow("scientific") << u"0.00E+00"_qs << false;
  QTest::newRow("yyyy/m/d") << u"yyyy/m/d"_qs << true;
  QTest::newRow("h:mm AM/PM") << u"h:mm AM/PM"_qs << true;
  QTest::newRow("[h]:mm:ss") << u"[h]:mm:ss"_qs << true;
  // Bracketed text that is not a duration, such as a colour or locale, is not read as date
  // letters.
  QTest::newRow("currency with locale") << u"[$¥-804]#,##0.00"_qs << false;
  // Letters inside quotes or after a backslash are literal text.
  QTest::newRow("quoted letters") << u"0\" days\""_qs << false;
  QTest::newRow("escaped letter") << u"0\\d"_qs << false;
  QTest::newRow("colour then date") << u"[Red]yyyy-mm-dd"_qs << true;
  // Magenta starts with m and Black contains h, yet as colours they count as neither month nor
  // hour.
  QTest::newRow("colour starting like a month") << u"[Magenta]0.00"_qs << false;
  QTest::newRow("colour starting like an hour") << u"[Black]#,##0"_qs << false;
  QTest::newRow("elapsed minutes") << u"[mm]:ss"_qs << true;
  // Only the first section decides, so 0;yyyy is a number format.
  QTest::newRow("date only in second section") << u"0;yyyy"_qs << false;
  QTest::newRow("chinese date") << u"yyyy\"年\"m\"月\"d\"日\""_qs << true;
}

void TestSheetReader::dateFormatCodes() {
  QFETCH(QString, code);
  QFETCH(bool, date);
  // isDateFormatCode is called directly, with no workbook around it.
  QCOMPARE(isDateFormatCode(code), date);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestSheetReader)
#include "tst_sheetreader.moc"
