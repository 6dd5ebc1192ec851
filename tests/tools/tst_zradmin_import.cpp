// zradmin import volumes/items on workbooks made here: what is written, what is kept, which rows
// fail and how they are named, and the exit status.
#include "tests/platform/workbook/fixtures.h"
#include "tests/support/testenv.h"
#include "tests/support/zradminrun.h"

#include <QtCore/QSet>
#include <QtTest/QtTest>

namespace {
using Result = zr::test::AdminResult;
using zr::test::zradmin;
QByteArray cell(int col, int row, const QString &text) {
  const QByteArray ref = QByteArray(1, char('A' + col)) + QByteArray::number(row);
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + zr::test::xmlEscaped(text) + "</t></is></c>";
}
// Rows of text from the first row (the headings) down; an empty row leaves its number unused.
QByteArray sheetRows(const QList<QStringList> &rows) {
  QByteArray out;
  for (int r = 0; r < rows.size(); ++r) {
    if (rows[r].isEmpty())
      continue;
    out += "<row r=\"" + QByteArray::number(r + 1) + "\">";
    for (int c = 0; c < rows[r].size(); ++c)
      out += cell(c, r + 1, rows[r][c]);
    out += "</row>";
  }
  return out;
}
} // namespace

class TestZrAdminImport : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;

  QString book(const QString &name, const QList<QStringList> &rows) {
    zr::test::XlsxParts p;
    p.rows = sheetRows(rows);
    const QString path = m_env->dataDir() + u"/../" + name;
    zr::test::writeXlsx(path, p);
    return path;
  }
  QString sql(const QString &statement) {
    const Result r = zradmin({u"sql"_qs, u"--data"_qs, m_env->dataDir(), statement});
    return r.out + r.err;
  }
  Result import(const QString &what, const QString &ownerFlag, const QString &owner, const QStringList &maps,
                const QString &file) {
    QStringList args{u"import"_qs, what, u"--data"_qs, m_env->dataDir(), ownerFlag, owner};
    for (const QString &m : maps)
      args << u"--map"_qs << m;
    return zradmin(args << file);
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    QCOMPARE(zr::test::zradminInstall(*m_env).rc, 0);
  }
  void cleanup() { m_env.reset(); }

  // Volumes land in staging under the category; a row the engine refuses is named by its sheet
  // row and the others are kept; the mapping is remembered; only the category's staged rows are
  // replaced by the next import.
  void volumesIntoStaging() {
    sql(u"INSERT INTO ZR_TARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('K1','202','B001','其他类别')"_qs);
    const QString f = book(u"v.xlsx"_qs, {{u"编号"_qs, u"题名"_qs, u"日期"_qs},
                                          {u"A001"_qs, u"张三"_qs, u"2020-01-05"_qs},
                                          {u"A002"_qs, u"李四"_qs, u"不是日期"_qs},
                                          {},
                                          {u"A003"_qs, u"王五"_qs, QString()}});
    const QStringList maps{u"编号=ARCHIVE_ID"_qs, u"题名=ARCHIVE_NAME"_qs, u" 日期 =DATE_FIELD1"_qs};
    Result r = import(u"volumes"_qs, u"--category"_qs, u"201"_qs, maps, f);
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, u"imported 2 failed 1\n"_qs);
    QVERIFY2(r.err.startsWith(u"row 3: "_qs) && r.err.count(u'\n') == 1, qPrintable(r.err));
    QCOMPARE(
        sql(u"SELECT ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, DATE_FIELD1 FROM ZR_TARCHIVE_MASTER_TABLE "
            u"ORDER BY ARCHIVE_ID"_qs),
        u"ARCHIVE_TYPE_ID\tARCHIVE_ID\tARCHIVE_NAME\tDATE_FIELD1\n201\tA001\t张三\t2020-01-05\n"
        u"201\tA003\t王五\t\n202\tB001\t其他类别\t\n"_qs);
    QCOMPARE(sql(u"SELECT TABLE_FIELD_NAME, EXCEL_FIELD_NAME, FIELD_ORDER FROM ZR_INTO_ARCHIVE_FIELD_TABLE "
                 u"WHERE ARCHIVE_TYPE_ID = '201' ORDER BY FIELD_ORDER"_qs),
             u"TABLE_FIELD_NAME\tEXCEL_FIELD_NAME\tFIELD_ORDER\nARCHIVE_ID\t编号\t0\nARCHIVE_NAME\t题名\t1\n"
             u"DATE_FIELD1\t 日期\t2\n"_qs); // the engine keeps no trailing blanks
    // Again without --map, into a sub-category sharing the top-level mapping.
    r = import(u"volumes"_qs, u"--category"_qs, u"201"_qs, {}, f);
    QCOMPARE(r.out, u"imported 2 failed 1\n"_qs);
    QCOMPARE(sql(u"SELECT COUNT(*) AS N FROM ZR_TARCHIVE_MASTER_TABLE"_qs), u"N\n3\n"_qs);
  }

  // Staged archive numbers against the archive: refused, or with no duplicate checks (mode 3)
  // imported and still reported.
  void archiveNumberCollisions_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("out");
    QTest::newRow("one numbering") << 0 << u"imported 1 failed 1\n"_qs;
    QTest::newRow("no duplicate checks") << 3 << u"imported 2 failed 0\n"_qs;
  }
  void archiveNumberCollisions() {
    QFETCH(int, mode);
    QFETCH(QString, out);
    sql(u"INSERT INTO SYS_ID_TABLE(NAME_ID, AUTO_ID) VALUES('分类编号', '"_qs + QString::number(mode) +
        u"')");
    sql(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('V1','201','A001','已有')"_qs);
    const QString f =
        book(u"c.xlsx"_qs, {{u"编号"_qs, u"题名"_qs}, {u"A001"_qs, u"重号"_qs}, {u"A009"_qs, u"新号"_qs}});
    const Result r = import(u"volumes"_qs, u"--category"_qs, u"201"_qs,
                            {u"编号=ARCHIVE_ID"_qs, u"题名=ARCHIVE_NAME"_qs}, f);
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, out);
    QVERIFY2(r.err.startsWith(u"row 2: "_qs) && r.err.contains(u"A001"), qPrintable(r.err));
  }

  // The archive's numbers are asked for a stretch of rows at once: every taken number is refused
  // at its own row, wherever it falls among the stretches, a repeat late in the sheet and one
  // written with blanks around it included.
  void archiveNumberCollisionsAcrossStretches() {
    QStringList taken;
    QList<QStringList> rows{{u"编号"_qs, u"题名"_qs}};
    for (int i = 0; i < 300; ++i) {
      const QString id = u"A"_qs + QString::number(i).rightJustified(4, u'0');
      if (i % 7 == 3)
        taken << id;
      rows << QStringList{i == 150 ? u"  "_qs + id + u" "_qs : id, u"题"_qs + QString::number(i)};
    }
    rows << QStringList{taken.first(), u"重复"_qs};
    for (const QString &id : std::as_const(taken))
      sql(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
          u"VALUES('V"_qs + id + u"','201','"_qs + id + u"','已有')"_qs);
    const Result r = import(u"volumes"_qs, u"--category"_qs, u"201"_qs,
                            {u"编号=ARCHIVE_ID"_qs, u"题名=ARCHIVE_NAME"_qs}, book(u"s.xlsx"_qs, rows));
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, u"imported "_qs + QString::number(300 - taken.size()) + u" failed "_qs +
                        QString::number(taken.size() + 1) + u'\n');
    QStringList expected;
    for (int i = 0; i < 300; ++i)
      if (i % 7 == 3)
        expected << u"row "_qs + QString::number(i + 2) + u": "_qs;
    expected << u"row 302: "_qs;
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), expected.size());
    for (int k = 0; k < lines.size(); ++k)
      QVERIFY2(lines[k].startsWith(expected[k]) && lines[k].contains(u"档案编号重复"), qPrintable(lines[k]));
    QCOMPARE(sql(u"SELECT ARCHIVE_ID FROM ZR_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID IN ('A0150','A0151') "
                 u"ORDER BY ARCHIVE_ID"_qs),
             u"ARCHIVE_ID\nA0151\n"_qs);
  }

  // Item keys stay unique and within their 16 characters past the thousandth row.
  void itemsOfALargeSheet() {
    sql(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('V1','201','A001','卷')"_qs);
    QList<QStringList> rows{{u"件号"_qs, u"题名"_qs}};
    for (int i = 1; i <= 1500; ++i)
      rows << QStringList{u"D"_qs + QString::number(i), u"件"_qs + QString::number(i)};
    const QString f = book(u"i.xlsx"_qs, rows);
    const Result r = import(u"items"_qs, u"--volume"_qs, u"V1"_qs,
                            {u"件号=DETAIL_ARCHIVE_ID"_qs, u"题名=DETAIL_ARCHIVE_NAME"_qs}, f);
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, u"imported 1500 failed 0\n"_qs);
    QCOMPARE(sql(u"SELECT COUNT(*) AS N, COUNT(DISTINCT DETAIL_RECORD_ID) AS D, "
                 u"MAX(LENGTH(DETAIL_RECORD_ID)) AS L "
                 u"FROM ZR_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'V1'"_qs),
             u"N\tD\tL\n1500\t1500\t16\n"_qs);
  }

  // When the system numbers items, a row without a number takes the volume's next one, counted
  // after the rows before it and past a number typed in the sheet; other volumes' numbers and
  // numbers with letters do not count. Without the setting, a row keeps no number.
  void itemsNumberedAsTheListNumbersThem_data() {
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("numbers");
    QTest::newRow("numbered by the system") << true << u"0001,0002,0003,0004,0007,0008,A9"_qs;
    QTest::newRow("numbers as typed") << false << u"-,-,-,0001,0003,0007,A9"_qs;
  }
  void itemsNumberedAsTheListNumbersThem() {
    QFETCH(bool, automatic);
    QFETCH(QString, numbers);
    if (automatic)
      sql(u"INSERT INTO SYS_ID_TABLE(NAME_ID, AUTO_ID) VALUES('档案明细编号', '是')"_qs);
    sql(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('V1','201','A001','卷'),('V2','201','A002','另一卷')"_qs);
    sql(u"INSERT INTO ZR_ARCHIVE_DETAIL_TABLE(ARCHIVE_RECORD_ID,DETAIL_RECORD_ID,DETAIL_ARCHIVE_ID) "
        u"VALUES('V1','C1','0001'),('V1','C2','A9'),('V2','C3','0040')"_qs);
    const QString f = book(u"n.xlsx"_qs, {{u"件号"_qs, u"题名"_qs},
                                          {QString(), u"甲"_qs},
                                          {u"0003"_qs, u"乙"_qs},
                                          {QString(), u"丙"_qs},
                                          {u"0007"_qs, u"丁"_qs},
                                          {QString(), u"戊"_qs}});
    const Result r = import(u"items"_qs, u"--volume"_qs, u"V1"_qs,
                            {u"件号=DETAIL_ARCHIVE_ID"_qs, u"题名=DETAIL_ARCHIVE_NAME"_qs}, f);
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, u"imported 5 failed 0\n"_qs);
    const QString listed = sql(u"SELECT COALESCE(DETAIL_ARCHIVE_ID, '-') AS N FROM ZR_ARCHIVE_DETAIL_TABLE "
                               u"WHERE ARCHIVE_RECORD_ID = 'V1' ORDER BY 1"_qs);
    const QStringList got = listed.split(u'\n', Qt::SkipEmptyParts).mid(1);
    QStringList want = numbers.split(u',');
    std::sort(want.begin(), want.end());
    QCOMPARE(got, want);
  }

  // Items pass the item list's rules: a number repeated in the volume (a second import of the
  // same sheet) is a failed row named by its sheet row; typed numbers are kept in the list's own
  // form when the system numbers items, so that a row without one takes the next after them.
  void itemNumbersAsTheListKeepsThem_data() {
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("stored");
    QTest::newRow("numbered: list form, then the next")
        << true << QStringList{u"1"_qs, u"2"_qs, u"4"_qs, u"6"_qs, QString()} << QStringList{QString()}
        << u"imported 1 failed 0\n"_qs << QString() << u"0001,0002,0004,0006,0007,0008"_qs;
    QTest::newRow("numbered: the same sheet again")
        << true << QStringList{u"1"_qs, u"0002"_qs} << QStringList{u"0001"_qs, u"2"_qs, u"3"_qs}
        << u"imported 1 failed 2\n"_qs << u"row 2: 资料编号重复\nrow 3: 资料编号重复\n"_qs
        << u"0001,0002,0003"_qs;
    QTest::newRow("typed: the same sheet again")
        << false << QStringList{u"1"_qs, u"W-2"_qs, QString()} << QStringList{u"1"_qs, u"W-2"_qs, QString()}
        << u"imported 1 failed 2\n"_qs << u"row 2: 资料编号重复\nrow 3: 资料编号重复\n"_qs << u"-,-,1,W-2"_qs;
  }
  void itemNumbersAsTheListKeepsThem() {
    QFETCH(bool, automatic);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, stored);
    if (automatic)
      sql(u"INSERT INTO SYS_ID_TABLE(NAME_ID, AUTO_ID) VALUES('档案明细编号', '是')"_qs);
    sql(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('V1','201','A001','卷')"_qs);
    const QStringList maps{u"件号=DETAIL_ARCHIVE_ID"_qs, u"题名=DETAIL_ARCHIVE_NAME"_qs};
    auto sheet = [&](const QString &name, const QStringList &numbers) {
      QList<QStringList> rows{{u"件号"_qs, u"题名"_qs}};
      for (const QString &n : numbers)
        rows << QStringList{n, u"件"_qs};
      return book(name, rows);
    };
    QCOMPARE(import(u"items"_qs, u"--volume"_qs, u"V1"_qs, maps, sheet(u"1.xlsx"_qs, first)).rc, 0);
    const Result r = import(u"items"_qs, u"--volume"_qs, u"V1"_qs, maps, sheet(u"2.xlsx"_qs, second));
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, err);
    const QString listed = sql(u"SELECT COALESCE(DETAIL_ARCHIVE_ID, '-') AS N FROM ZR_ARCHIVE_DETAIL_TABLE "
                               u"ORDER BY 1"_qs);
    QCOMPARE(listed.split(u'\n', Qt::SkipEmptyParts).mid(1).join(u','), stored);
  }

  // When the system numbers volumes, a staged volume without a number takes the next one of its
  // scope (past the archive's and the staged ones), as the browser's add gives it; a typed one
  // is kept.
  void volumesNumberedBySystem_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("numbers");
    QTest::newRow("one numbering") << 0 << u"000041,A-7,000042"_qs;
    QTest::newRow("per top-level category") << 1 << u"000006,A-7,000007"_qs;
  }
  void volumesNumberedBySystem() {
    QFETCH(int, mode);
    QFETCH(QString, numbers);
    const QString year = QString::number(QDate::currentDate().year());
    sql(u"INSERT INTO SYS_ID_TABLE(NAME_ID, AUTO_ID) VALUES('档案编号', '是'), ('分类编号', '"_qs +
        QString::number(mode) + u"')");
    sql(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('V1','201','"_qs +
        year + u"000004','本类'),('V2','202','" + year + u"000040','别的类别')");
    sql(u"INSERT INTO ZR_TARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('K1','201001','"_qs +
        year + u"000005','中转库里的')");
    const QString f =
        book(u"v.xlsx"_qs,
             {{u"编号"_qs, u"题名"_qs}, {QString(), u"甲"_qs}, {u"A-7"_qs, u"乙"_qs}, {QString(), u"丙"_qs}});
    const Result r = import(u"volumes"_qs, u"--category"_qs, u"201"_qs,
                            {u"编号=ARCHIVE_ID"_qs, u"题名=ARCHIVE_NAME"_qs}, f);
    QCOMPARE(r.out, u"imported 3 failed 0\n"_qs);
    QStringList want = numbers.split(u',');
    for (QString &n : want)
      if (n.size() == 6)
        n.prepend(year);
    // in the sheet's order, as the record keys are made
    const QString listed =
        sql(u"SELECT ARCHIVE_ID FROM ZR_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '201' "
            u"ORDER BY ARCHIVE_RECORD_ID"_qs);
    QCOMPARE(listed.split(u'\n', Qt::SkipEmptyParts).mid(1), want);
  }

  // Dates as offices type them are read as dates; a value a column cannot take fails its row
  // with the column's caption and, for a text too long, its limit.
  void valuesAsTheEditorsReadThem() {
    QList<QStringList> rows{{u"编号"_qs, u"题名"_qs, u"日期"_qs, u"数量"_qs}};
    rows << QStringList{u"A1"_qs, u"斜线"_qs, u"2024/4/1"_qs, QString()}
         << QStringList{u"A2"_qs, u"年月日"_qs, u"2024年5月6日"_qs, u"1,200"_qs}
         << QStringList{u"A3"_qs, u"连写"_qs, u"20240607"_qs, QString()}
         << QStringList{u"A4"_qs, u"没有这天"_qs, u"2024-02-30"_qs, QString()}
         << QStringList{u"A5"_qs, QString(130, u'长'), QString(), QString()}
         << QStringList{u"A6"_qs, u"数"_qs, QString(), u"很多"_qs};
    const QString f = book(u"d.xlsx"_qs, rows);
    const Result r = import(
        u"volumes"_qs, u"--category"_qs, u"201"_qs,
        {u"编号=ARCHIVE_ID"_qs, u"题名=ARCHIVE_NAME"_qs, u"日期=DATE_FIELD1"_qs, u"数量=NUMBER_FIELD1"_qs},
        f);
    QCOMPARE(r.out, u"imported 3 failed 3\n"_qs);
    QCOMPARE(r.err, u"row 5: 档案日期是错误的数据: 2024-02-30\n"
                    u"row 6: 档案名称: 最多180字节, 此行有260字节\n"
                    u"row 7: NUMBER_FIELD1是错误的数据: 很多\n"_qs);
    QCOMPARE(
        sql(u"SELECT ARCHIVE_ID, DATE_FIELD1, NUMBER_FIELD1 FROM ZR_TARCHIVE_MASTER_TABLE ORDER BY 1"_qs),
        u"ARCHIVE_ID\tDATE_FIELD1\tNUMBER_FIELD1\nA1\t2024-04-01\t\nA2\t2024-05-06\t1200\n"
        u"A3\t2024-06-07\t\n"_qs);
  }

  // A legacy .xls goes through the worker beside the program, from the command line as from the
  // window; a file the worker cannot read is refused with the system's message.
  void legacyWorkbookThroughTheWorker() {
    sql(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('V1','201','A001','卷')"_qs);
    const QStringList maps{u"件号=DETAIL_ARCHIVE_ID"_qs, u"文件题名=DETAIL_ARCHIVE_NAME"_qs};
    Result r = import(u"items"_qs, u"--volume"_qs, u"V1"_qs, maps,
                      qEnvironmentVariable("ZR_TEST_FIXTURES") + u"/excel/items.xls");
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, u"imported 2 failed 1\n"_qs);
    QCOMPARE(r.err, u"row 4: 资料名称: 最多180字节, 此行有182字节\n"_qs);
    const QString bad = m_env->dataDir() + u"/../bad.xls";
    {
      QFile f(bad);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, 'x'));
    }
    r = import(u"items"_qs, u"--volume"_qs, u"V1"_qs, maps, bad);
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains(u"该文件打开过程发生错误,数据不能导入"_qs), qPrintable(r.err));
  }

  // Only an unbroken run of 100 blank rows ends the sheet; scattered blanks do not.
  void blankRows_data() {
    QTest::addColumn<int>("run");
    QTest::addColumn<QString>("out");
    QTest::newRow("99 blank rows in a run") << 99 << u"imported 62 failed 0\n"_qs;
    QTest::newRow("100 blank rows in a run") << 100 << u"imported 61 failed 0\n"_qs;
  }
  void blankRows() {
    QFETCH(int, run);
    QFETCH(QString, out);
    QList<QStringList> rows{{u"编号"_qs, u"题名"_qs}};
    // 60 scattered blank rows first, each between two filled ones.
    for (int i = 0; i < 60; ++i)
      rows << QStringList{QString(), QString()} << QStringList{u"X"_qs + QString::number(i), u"x"_qs};
    rows << QStringList{u"A001"_qs, u"甲"_qs};
    for (int i = 0; i < run; ++i)
      rows << QStringList{QString(), QString()};
    rows << QStringList{u"A002"_qs, u"乙"_qs};
    const QString f = book(u"b.xlsx"_qs, rows);
    const Result r = import(u"volumes"_qs, u"--category"_qs, u"201"_qs, {u"编号=ARCHIVE_ID"_qs}, f);
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, out);
  }

  // Wrong input: the file cannot be read, a heading longer than its column, no mapping at all,
  // an unknown category.
  void refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a workbook") << QStringList{u"编号=ARCHIVE_ID"_qs, u"@text"_qs}
                                    << u"该文件打开过程发生错误"_qs;
    QTest::newRow("heading longer than its column")
        << QStringList{QString(16, u'长') + u"=ARCHIVE_ID", u"@book"_qs} << u"太长"_qs;
    QTest::newRow("no mapping") << QStringList{u"@book"_qs} << u"没有设置要导入的字段"_qs;
  }
  void refusals() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const QString text = m_env->dataDir() + u"/../t.xlsx";
    {
      QFile t(text);
      QVERIFY(t.open(QIODevice::WriteOnly));
      t.write("编号,题名\n");
    }
    const QString f = book(u"r.xlsx"_qs, {{u"编号"_qs}, {u"A001"_qs}});
    const QString file = args.takeLast() == u"@text" ? text : f;
    const Result r = import(u"volumes"_qs, u"--category"_qs, u"201"_qs, args, file);
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(sql(u"SELECT COUNT(*) AS N FROM ZR_TARCHIVE_MASTER_TABLE"_qs), u"N\n0\n"_qs);
  }

  // A sheet damaged below its first rows: the rows above are kept, the import stops naming the
  // row, and the exit status says the file could not be read.
  void damagedSheetStopsAtItsRow() {
    zr::test::XlsxParts p;
    p.rows =
        sheetRows({{u"编号"_qs}, {u"A001"_qs}, {u"A002"_qs}}) + "<row r=\"4\"><c r=\"A4\"><v>1</c></row>";
    const QString f = m_env->dataDir() + u"/../d.xlsx";
    zr::test::writeXlsx(f, p);
    const Result r = import(u"volumes"_qs, u"--category"_qs, u"201"_qs, {u"编号=ARCHIVE_ID"_qs}, f);
    QCOMPARE(r.rc, 1);
    QCOMPARE(r.out, u"imported 2 failed 0\n"_qs);
    QVERIFY2(r.err.contains(u"第4行"_qs), qPrintable(r.err));
  }
};

QTEST_GUILESS_MAIN(TestZrAdminImport)
#include "tst_zradmin_import.moc"
