// "zradmin report pdf" on the seed templates of a fresh data directory: the PDF's text holds
// the rows' values (the seeds name the columns themselves); and the refusals a script meets.
#include "tests/support/testenv.h"
#include "tools/zradmin/commands.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

namespace {

// The master query of the volume list and of both master-detail seeds. ORDER BY ARCHIVE_ID puts
// 2024000001 before 2024000002, so every report prints the two volumes in a fixed order. Its
// ARCHIVE_RECORD_ID column is what a detail query's :ARCHIVE_RECORD_ID binds to.
const QString kVolumes = QStringLiteral("SELECT ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME, TEXT_NOTE "
                                        "FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID");
// Alone it is the item query list. The data rows append a WHERE on :ARCHIVE_RECORD_ID to turn it
// into the detail query of a volume.
const QString kItems = QStringLiteral("SELECT DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME, "
                                      "DETAIL_TEXT_NOTE FROM ZR_ARCHIVE_DETAIL_TABLE");
// Used only as a detail query, always with a WHERE clause appended. That clause binds it to the
// master row, or, in the refusal row, to a parameter the master does not have.
const QString kLoans = QStringLiteral("SELECT LEND_ID, LEND_DATE, LEND_NAME, "
                                      "RETURN_LIMIT_DATE, RETURN_DATE, NOTE "
                                      "FROM ZR_ARCHIVE_LEND_TABLE");

} // namespace

// initTestCase installs one data directory, and every test function shares it. Rows inserted
// there, and those inserted by fixedLists' "users" row, stay for every later row and function.
class TestZradminReport : public QObject {
  Q_OBJECT

private:
  // Owns the temporary root. The data directory and every PDF written here live under it.
  zr::test::TestEnv m_env;
  QString m_data;

  // Calls zradmin's command entry in this process rather than starting the program. The two
  // streams write into the caller's strings and are flushed before returning, so the strings hold
  // all output. The tests below expect 0 on success and 1 on a refusal.
  int run(const QStringList &args, QString &out, QString &err) {
    out.clear();
    err.clear();
    QTextStream o(&out), e(&err);
    const int rc = zr::admin::run(args, o, e);
    o.flush();
    e.flush();
    return rc;
  }
  // Runs one statement through "zradmin sql" on the shared data directory. A nonzero exit fails
  // the current test with zradmin's error text.
  void sql(const QString &statement) {
    QString out, err;
    if (run({QStringLiteral("sql"), QStringLiteral("--data"), m_data, statement}, out, err) != 0)
      QFAIL(qPrintable(err));
  }
  // The PDF's text exactly as pdftotext reads it.
  static QString pdfText(const QString &pdf) {
    // "-layout" keeps the cells of one printed row on one text line, so texts such as "第1页 共1页"
    // stay together. "-" sends the text to standard output. If the program has not finished within
    // 30 s, whatever it wrote so far is returned.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  // Radicals and strokes that look like the ideographs printed (⼀ for 一, ⻚ for 页).
  static bool hasLookAlikes(const QString &text) {
    // U+2E80 to U+2FFF holds the CJK Radicals Supplement, the Kangxi Radicals and the Ideographic
    // Description Characters. Ordinary ideographs start at U+4E00, so correctly printed Chinese
    // text returns false.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x2E80 && c.unicode() < 0x3000; });
  }

private slots:
  // Runs once before any test function. It installs a fresh data directory, checks that the five
  // seed templates are there as files named by number, and fills in the rows every report reads.
  void initTestCase() {
    m_data = m_env.root() + u"/data";
    QString out, err;
    QCOMPARE(run({QStringLiteral("install"), m_data}, out, err), 0);
    // These are the seed files the data rows below pass to --template.
    for (const char16_t *seed :
         {u"200700000007", u"200700000008", u"200700000009", u"200700000010", u"200700000011"})
      QVERIFY2(QFileInfo::exists(m_data + u'/' + QString::fromUtf16(seed)), "seed template not installed");
    // Only this volume has an item and a loan. Its note is the one the volume list must show.
    sql(QStringLiteral(
        "INSERT INTO ZR_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, "
        "TEXT_NOTE) VALUES ('A240501100001','001','2024000001','市政府工作报告','永久保存')"));
    // This volume has no TEXT_NOTE, no item and no loan. The master-detail report still prints its
    // name ("档案名称:城市规划会议纪要") even though no detail lines follow it.
    sql(QStringLiteral(
        "INSERT INTO ZR_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) "
        "VALUES ('A240501100002','001','2024000002','城市规划会议纪要')"));
    sql(QStringLiteral(
        "INSERT INTO ZR_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID, DETAIL_ARCHIVE_ID, "
        "DETAIL_ARCHIVE_NAME, DETAIL_TEXT_NOTE) VALUES ('A240501100001','C240501100001','2024000001-01',"
        "'报告正文','原件')"));
    // The dates go in as '05/02/2024' and '05/16/2024', and the loan list expects "2024-05-02" and
    // "2024-05-16" in the PDF. RETURN_DATE is left out, so that cell prints empty.
    sql(QStringLiteral("INSERT INTO ZR_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_DATE, LEND_NAME, "
                       "RETURN_LIMIT_DATE, NOTE) VALUES "
                       "('202400000001','A240501100001','05/02/2024','张三','05/16/2024','查阅')"));
  }

  // Each row gives a seed file, its master query, a detail query (empty for single-table seeds)
  // and the texts the PDF's text must contain.
  void seedTemplates_data() {
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QStringList>("expected");
    // Joins each loan to its volume through ARCHIVE_RECORD_ID, so the loan list can print the
    // archive number and name beside each loan.
    const QString loanList = QStringLiteral("SELECT A.LEND_ID, B.ARCHIVE_ID, "
                                            "B.ARCHIVE_NAME, A.LEND_DATE, "
                                            "A.LEND_NAME, A.RETURN_LIMIT_DATE, "
                                            "A.RETURN_DATE, A.NOTE "
                                            "FROM ZR_ARCHIVE_LEND_TABLE A, ZR_ARCHIVE_MASTER_TABLE B WHERE "
                                            "A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID");
    // Texts that every seed prints: the value given by --var, the page line of a one-page report
    // and the print-date label.
    const QStringList head{QStringLiteral("某市档案馆"), QStringLiteral("第1页 共1页"),
                           QStringLiteral("打印日期:")};
    QTest::newRow("volume list") << u"200700000007"_qs << kVolumes << QString()
                                 << head + QStringList{u"档案资料"_qs, u"2024000001"_qs, u"市政府工作报告"_qs,
                                                       u"永久保存"_qs, u"城市规划会议纪要"_qs};
    QTest::newRow("item query list") << u"200700000008"_qs << kItems << QString()
                                     << head + QStringList{u"档案明细资料查询报表"_qs, u"2024000001-01"_qs,
                                                           u"报告正文"_qs};
    // The report fills :ARCHIVE_RECORD_ID from the current master row. The first volume shows its
    // item and note, and the second shows only its name line.
    QTest::newRow("items of a volume") << u"200700000009"_qs << kVolumes
                                       << QString(kItems + u" WHERE ARCHIVE_RECORD_ID = :ARCHIVE_RECORD_ID")
                                       << head + QStringList{u"档案名称:市政府工作报告"_qs, u"报告正文"_qs,
                                                             u"原件"_qs, u"档案名称:城市规划会议纪要"_qs};
    QTest::newRow("loan list") << u"200700000011"_qs << loanList << QString()
                               << head + QStringList{u"档案借阅资料"_qs, u"202400000001"_qs, u"2024-05-02"_qs,
                                                     u"张三"_qs, u"2024-05-16"_qs};
    // The slip prints the master's ARCHIVE_ID as "档案编号:2024000001" and the loan row's LEND_NAME
    // and NOTE under it.
    QTest::newRow("loan slip") << u"200700000010"_qs << kVolumes
                               << QString(kLoans + u" WHERE ARCHIVE_RECORD_ID = :ARCHIVE_RECORD_ID")
                               << head + QStringList{u"档案借阅单"_qs, u"档案编号:2024000001"_qs, u"张三"_qs,
                                                     u"查阅"_qs, u"借阅人签字:"_qs};
  }
  // Skips when pdftotext is not on the PATH. Success means exit code 0, nothing on standard error,
  // and standard output beginning with the PDF's path and a tab.
  void seedTemplates() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      QSKIP("pdftotext (poppler-utils) is not installed");
    QFETCH(QString, seed);
    QFETCH(QString, master);
    QFETCH(QString, detail);
    QFETCH(QStringList, expected);
    // One file per seed under the root, outside the data directory, so the rows do not overwrite
    // each other's PDF.
    const QString pdf = m_env.root() + u'/' + seed + u".pdf";
    QStringList args{QStringLiteral("report"),     QStringLiteral("pdf"),
                     QStringLiteral("--data"),     m_data,
                     QStringLiteral("--template"), m_data + u'/' + seed,
                     QStringLiteral("--master"),   master,
                     QStringLiteral("--var"),      QStringLiteral("单位名称=某市档案馆")};
    // Single-table seeds must not get --detail; the refusal rows check that it is refused.
    if (!detail.isEmpty())
      args << QStringLiteral("--detail") << detail;
    args << pdf;
    QString out, err;
    QCOMPARE(run(args, out, err), 0);
    QCOMPARE(err, QString());
    // Only the path and tab are checked here. fixedLists compares the whole line, "\t1\n", for its
    // one-page lists.
    QVERIFY(out.startsWith(pdf + u'\t'));
    const QString text = pdfText(pdf);
    // On failure, the whole extracted text is printed so the misprinted characters can be seen.
    QVERIFY2(!hasLookAlikes(text), qPrintable(text));
    for (const QString &e : expected)
      QVERIFY2(text.contains(e), qPrintable(e + u" missing from:\n" + text));
  }

  // The args follow "report list --data DIR". The organisation and category rows read rows that
  // fixedLists inserts while running the "users" row.
  void fixedLists_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("users") << QStringList{u"users"_qs}
                           << QStringList{u"用户列表"_qs,   u"工日页"_qs, u"一二三"_qs,
                                          u"2024-05-01"_qs, u"共:1页"_qs, u"第:1页"_qs};
    QTest::newRow("organisation") << QStringList{u"company"_qs}
                                  << QStringList{u"单位资料列表"_qs, u"某市档案馆"_qs, u"人民路一号"_qs};
    QTest::newRow("categories") << QStringList{u"categories"_qs}
                                << QStringList{u"档案类别列表"_qs, u"某市档案馆"_qs, u"1.文书档案"_qs,
                                               u"1.一期"_qs, u"共1页"_qs};
    // --category 201 keeps category 201 and its child 201001 (PRIOR_ID '201'). --numbered adds the
    // 序号 column.
    QTest::newRow("a category, numbered")
        << QStringList{u"categories"_qs, u"--category"_qs, u"201"_qs, u"--numbered"_qs}
        << QStringList{u"序号"_qs, u"文书档案"_qs, u"一期"_qs};
  }
  void fixedLists() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      QSKIP("pdftotext (poppler-utils) is not installed");
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    // QtTest runs rows in the order they were added, so these inserts happen once, before the
    // organisation and category rows that need them. The DELETE removes the installed categories,
    // so the category lists hold only 201 and 201001.
    if (QTest::currentDataTag() == QByteArray("users")) {
      sql(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,STOP_RIGHT,NOTE,CREATE_DATE) VALUES('U01','一二三','有效','工日页','2024-05-01')"_qs);
      sql(u"INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME,COMPANY_ADDRESS) VALUES('000001','某市档案馆','人民路一号')"_qs);
      sql(u"DELETE FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
      sql(u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,PRIOR_ID,ORDER_ID,ARCHIVE_TYPE_NAME) VALUES('201','G001',1,'文书档案')"_qs);
      sql(u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,PRIOR_ID,ORDER_ID,ARCHIVE_TYPE_NAME) VALUES('201001','201',1,'一期')"_qs);
    }
    const QString pdf = m_env.root() + u"/list.pdf";
    QString out, err;
    // "+" binds tighter than "<<", so args is joined after the fixed prefix first and the PDF path
    // is appended last.
    QCOMPARE(run(QStringList{u"report"_qs, u"list"_qs, u"--data"_qs, m_data} + args << pdf, out, err), 0);
    QCOMPARE(out, pdf + u"\t1\n");
    const QString text = pdfText(pdf);
    QVERIFY2(!hasLookAlikes(text), qPrintable(text));
    for (const QString &e : expected)
      QVERIFY2(text.contains(e), qPrintable(e + u" missing from:\n" + text));
  }

  // Runs after initTestCase, so m_data is already set. It writes the damaged template under the
  // root. Every row targets the same x.pdf.
  void refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString slip = m_data + u"/200700000010";
    const QString list = m_data + u"/200700000007";
    const QString out = m_env.root() + u"/x.pdf";
    const QString damaged = m_env.root() + u"/damaged";
    // Well-formed JSON whose columns list has one entry while its only cell names col 5. The row
    // below expects the damaged-template message for it.
    QFile f(damaged);
    f.open(QIODevice::WriteOnly);
    f.write("{\"format\": \"zr-grid-report\", \"version\": 1, \"columns\": [10], \"rows\": [{\"cells\": "
            "[{\"col\": 5}]}]}");
    f.close();
    // Builds "report pdf" with a template and a master query, then any extra options, then the
    // output path last.
    auto a = [&](QString templ, QString master, QStringList more = {}) {
      return QStringList{u"report"_qs,     u"pdf"_qs, u"--data"_qs,   m_data,
                         u"--template"_qs, templ,     u"--master"_qs, master} +
                 more
             << out;
    };
    // The loan slip seed is master-detail, so it needs --detail. The volume list seed is
    // single-table, so it refuses --detail.
    QTest::newRow("master-detail without detail") << a(slip, kVolumes) << u"必须给出 --detail"_qs;
    QTest::newRow("single table with detail")
        << a(list, kVolumes, {u"--detail"_qs, kItems}) << u"不能使用 --detail"_qs;
    // kVolumes has no NOSUCH column. The message must name the unbound parameter.
    QTest::newRow("parameter not a master column")
        << a(slip, kVolumes, {u"--detail"_qs, kLoans + u" WHERE ARCHIVE_RECORD_ID = :NOSUCH"})
        << u":NOSUCH"_qs;
    QTest::newRow("damaged template") << a(damaged, kVolumes) << u"报表模板文件已损坏"_qs;
    QTest::newRow("missing template") << a(m_env.root() + u"/none", kVolumes) << u"没有找到报表模版文件"_qs;
    // The message text comes from the database, so the empty expectation leaves only the exit code
    // and a non-empty standard error to check.
    QTest::newRow("bad statement") << a(list, u"SELECT * FROM NO_SUCH_TABLE"_qs) << QString();
    // No category has the id 999, so the list has no lines and is refused.
    QTest::newRow("category list without lines")
        << QStringList{u"report"_qs,     u"list"_qs,       u"--data"_qs, m_data,
                       u"categories"_qs, u"--category"_qs, u"999"_qs,    out}
        << u"没有数据"_qs;
  }
  // QString::contains is true for an empty message, so the "bad statement" row rests on the
  // !isEmpty check. Every row writes to the same x.pdf, so a PDF left behind by any refusal fails
  // that row.
  void refusals() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QString out, err;
    QCOMPARE(run(args, out, err), 1);
    QVERIFY2(err.contains(message) && !err.isEmpty(), qPrintable(err));
    QCOMPARE(out, QString());
    QVERIFY(!QFileInfo::exists(m_env.root() + u"/x.pdf"));
  }
};

// QTEST_MAIN sets up a GUI application object; the other zradmin tests use QTEST_GUILESS_MAIN.
QTEST_MAIN(TestZradminReport)
#include "tst_zradmin_report.moc"
