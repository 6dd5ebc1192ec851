/*
 * Drives the zradmin command line in-process against a freshly installed data directory for each
 * test function. init creates a TestEnv and runs "zradmin install", onto the test's own server
 * database when the suite targets one, and cleanup discards it before the next test. The tests
 * check the help text and exit codes, the version, the delivered value lists, the refusal of a
 * second install, how "zradmin sql" translates the dialect and formats its output, its error
 * messages, and the --data option. The sql output is a tab-separated header line followed by one
 * line per row.
 */
#include "platform/os/version.h"
#include "tests/support/testenv.h"
#include "tests/support/zradminrun.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

using Result = zr::test::AdminResult;
using zr::test::zradmin;

class TestZrAdmin : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;

  // Passes no --data, so the statement runs on the directory that the environment prepared by init
  // leads the tool to.
  Result sql(const QString &statement) { return zradmin({u"sql"_qs, statement}); }

private slots:
  // QtTest calls this before every test function, so each one starts from a newly installed
  // directory; install prints that directory's absolute path.
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    const Result r = zr::test::zradminInstall(*m_env);
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out.trimmed(), QDir(m_env->dataDir()).absolutePath());
  }
  // Resetting here drops the test's server database before the next init creates another.
  void cleanup() { m_env.reset(); }

  void helpStatesEveryContract() {
    const Result r = zradmin({u"help"_qs});
    QCOMPARE(r.rc, 0);
    for (const char16_t *c : {u"zradmin install DIR", u"zradmin install --server CONNINFO DIR",
                              u"zradmin sql [--data DIR] STATEMENT"})
      QVERIFY(r.out.contains(QStringView(c)));
    // An unknown command is a usage error, exit code 2, distinct from the 1 of a command that
    // fails.
    QCOMPARE(zradmin({u"frobnicate"_qs}).rc, 2);
  }

  // One version, the one the build's project names, printed by --version.
  void version() {
    const Result r = zradmin({u"--version"_qs});
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, u"zradmin "_qs + zr::os::programVersion() + u'\n');
    // The version must begin with at least two numbers joined by a dot, e.g. "3.1".
    QVERIFY2(QRegularExpression(u"^\\d+\\.\\d+"_qs).match(zr::os::programVersion()).hasMatch(),
             qPrintable(zr::os::programVersion()));
    QVERIFY(zradmin({u"help"_qs}).out.contains(u"zradmin --version"));
  }

  // The installed directory's lists: 保密等级 of each delivered category, in its own list.
  void installDeliversValueLists() {
    const Result r =
        sql(u"SELECT ARCHIVE_TYPE_ID, COUNT(*) FROM ZR_TEXT_FIELD1_TABLE GROUP BY ARCHIVE_TYPE_ID "
            u"ORDER BY ARCHIVE_TYPE_ID"_qs);
    QCOMPARE(r.rc, 0);
    // Four categories with five entries each; the header repeats the column expressions as
    // written, e.g. COUNT(*).
    QCOMPARE(r.out, u"ARCHIVE_TYPE_ID\tCOUNT(*)\n201\t5\n202\t5\n203\t5\n204\t5\n"_qs);
    // The second list table is delivered empty, so only its header and the count 0 appear.
    QCOMPARE(sql(u"SELECT COUNT(*) FROM ZR_TEXT_FIELD2_TABLE"_qs).out, u"COUNT(*)\n0\n"_qs);
  }

  void installTwiceRefused() {
    const Result r = zr::test::zradminInstall(*m_env);
    // Exit code 1, the code of a failed operation, because the directory is already installed.
    QCOMPARE(r.rc, 1);
    QVERIFY(r.err.contains(u"已经存在"));
  }

  // Each construct of the dialect, run through the tool against the installed directory.
  void dialect_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("output");
    // A1 has type 201001, which the type table lacks, and A3 has no date. Dates are written
    // MM/DD/YYYY and numbers as text or as numbers, and the two updates name types 201 and 202 for
    // the join below.
    const QStringList volumes{
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,DATE_FIELD1,NUMBER_FIELD1) VALUES('A1','201001','2024000001','张氏家谱','03/05/2024','4567.50')"_qs,
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,DATE_FIELD1,NUMBER_FIELD1) VALUES('A2','201','2024000002','阿城县志','12/31/2023',3)"_qs,
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,NUMBER_FIELD1) VALUES('A3','202','2024000003','李氏 ''族谱''',0.1)"_qs,
        u"UPDATE ZR_ARCHIVE_TYPE_TABLE SET ARCHIVE_TYPE_NAME = '文书' WHERE ARCHIVE_TYPE_ID = '201'"_qs,
        u"UPDATE ZR_ARCHIVE_TYPE_TABLE SET ARCHIVE_TYPE_NAME = '科技' WHERE ARCHIVE_TYPE_ID = '202'"_qs,
    };
    // The first three characters of A1's '201001' and of A2's '201' are both '201', so N is 2.
    QTest::newRow("prefix count")
        << volumes
        << u"SELECT COUNT(*) AS N FROM ZR_ARCHIVE_MASTER_TABLE WHERE SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '201'"_qs
        << u"N\n2\n"_qs;
    // A3's missing date prints as an empty field and 4567.50 as 4567.5; the names sort 阿, 李, 张, in
    // GBK's pinyin order rather than by code point.
    QTest::newRow("numbers shortest, dates iso, NULL empty, GBK order")
        << volumes
        << u"SELECT ARCHIVE_NAME, DATE_FIELD1, NUMBER_FIELD1 FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_NAME"_qs
        << u"ARCHIVE_NAME\tDATE_FIELD1\tNUMBER_FIELD1\n阿城县志\t2023-12-31\t3\n李氏 '族谱'\t\t0.1\n张氏家谱\t2024-03-05\t4567.5\n"_qs;
    QTest::newRow("like search")
        << volumes
        << u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME LIKE '%谱%' ORDER BY ARCHIVE_ID"_qs
        << u"ARCHIVE_ID\n2024000001\n2024000003\n"_qs;
    // '01/01/2024' is read as a date: only A1, on 2024-03-05, is later, A2 is not, and A3's NULL
    // never matches.
    QTest::newRow("date literal and extract")
        << volumes
        << u"SELECT ARCHIVE_RECORD_ID, EXTRACT(YEAR FROM DATE_FIELD1) Y FROM ZR_ARCHIVE_MASTER_TABLE WHERE DATE_FIELD1 > '01/01/2024'"_qs
        << u"ARCHIVE_RECORD_ID\tY\nA1\t2024\n"_qs;
    // A1 gives 20240305, which is too large, A2 gives 20231231, which passes, and A3's NULL date
    // makes the sum NULL, so it is left out.
    QTest::newRow("date number of the find dialogs")
        << volumes
        << u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE (10000 * EXTRACT(YEAR FROM DATE_FIELD1) +100 * EXTRACT(Month FROM DATE_FIELD1) + EXTRACT(DAY FROM DATE_FIELD1)) <= 20231231"_qs
        << u"ARCHIVE_RECORD_ID\nA2\n"_qs;
    // A1's type 201001 has no row in the type table, so the join drops it.
    QTest::newRow("comma join with aliases")
        << volumes
        << u"SELECT A.ARCHIVE_ID, B.ARCHIVE_TYPE_NAME FROM ZR_ARCHIVE_MASTER_TABLE A, ZR_ARCHIVE_TYPE_TABLE B WHERE A.ARCHIVE_TYPE_ID = B.ARCHIVE_TYPE_ID ORDER BY A.ARCHIVE_ID"_qs
        << u"ARCHIVE_ID\tARCHIVE_TYPE_NAME\n2024000002\t文书\n2024000003\t科技\n"_qs;
    // MIN and MAX skip A3's NULL; the aliases keep the case they were written in.
    QTest::newRow("aggregates with aliases")
        << volumes
        << u"SELECT MIN(DATE_FIELD1) As MinDate,MAX(DATE_FIELD1) As MaxDate FROM ZR_ARCHIVE_MASTER_TABLE"_qs
        << u"MinDate\tMaxDate\n2023-12-31\t2024-03-05\n"_qs;
    // A1 is picked because its type is missing from the type table and A3 because its date is
    // NULL; A2 meets neither condition.
    QTest::newRow("not in sub-select and is null")
        << volumes
        << u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE NOT(ARCHIVE_TYPE_ID IN(SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_TYPE_TABLE)) OR DATE_FIELD1 IS NULL ORDER BY ARCHIVE_RECORD_ID"_qs
        << u"ARCHIVE_RECORD_ID\nA1\nA3\n"_qs;
    // A column name in mixed case and a lower-case table still match, the header comes out as
    // DELETE_RIGHT, and the blank '  ' is stored as NULL, so BLANK is 1.
    QTest::newRow("mixed case and blank as NULL")
        << QStringList{u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,EDIT_RIGHT,DElETE_RIGHT)VALUES('001',1,2,'是','  ','是')"_qs}
        << u"SELECT delete_right, EDIT_RIGHT IS NULL AS BLANK FROM sys_right_table"_qs
        << u"DELETE_RIGHT\tBLANK\n是\t1\n"_qs;
    // With no rows, not even the header line is printed.
    QTest::newRow("a query without rows prints nothing")
        << QStringList() << u"SELECT * FROM SYS_USER_TABLE"_qs << QString();
  }
  void dialect() {
    QFETCH(QStringList, setup);
    QFETCH(QString, query);
    QFETCH(QString, output);
    for (const QString &s : setup) {
      const Result r = sql(s);
      // A setup statement must succeed without printing anything.
      QVERIFY2(r.rc == 0 && r.out.isEmpty(), qPrintable(s + u" -> " + r.err));
    }
    const Result r = sql(query);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.out, output);
  }

  void failures_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    // COMPOSE_ID 1 already exists in the installed directory, so this insert breaks the key.
    QTest::newRow("key violation")
        << u"INSERT INTO SYS_COMPOSE_TABLE(COMPOSE_ID,COMPOSE_NAME) VALUES(1,'x')"_qs << u"数据库主键重复"_qs;
    // One byte over the column's limit of 20.
    QTest::newRow("21 bytes into 20")
        << u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('1','" % QString(21, u'a') % u"')"
        << u"数据太大,不能保存数据"_qs;
    // Month 13 makes the date invalid.
    QTest::newRow("bad date")
        << u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(LEND_ID,ARCHIVE_RECORD_ID,LEND_DATE) VALUES('1','A','2024-13-01')"_qs
        << u"请按格式YYYY-MM-DD 输入日期"_qs;
    QTest::newRow("unknown table") << u"SELECT * FROM NOPE"_qs << u"数据库操作错误"_qs;
  }
  void failures() {
    QFETCH(QString, statement);
    QFETCH(QString, message);
    const Result r = sql(statement);
    QCOMPARE(r.rc, 1);
    // Only the start is fixed, so more detail may follow the message.
    QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
  }

  void explicitDataDirectory() {
    const Result r = zradmin(
        {u"sql"_qs, u"--data"_qs, m_env->dataDir(), u"SELECT COUNT(*) AS N FROM SYS_PROGRAM_TABLE"_qs});
    QCOMPARE(r.rc, 0);
    // The installed directory holds nine program rows.
    QCOMPARE(r.out, u"N\n9\n"_qs);
    // A directory that was never created under the test's root makes the open fail with exit code
    // 1.
    const Result missing = zradmin({u"sql"_qs, u"--data"_qs, m_env->root() + u"/none", u"SELECT 1"_qs});
    QCOMPARE(missing.rc, 1);
    QCOMPARE(missing.err.trimmed(), u"数据库打开过程发生错误"_qs);
  }
};

QTEST_GUILESS_MAIN(TestZrAdmin)
#include "tst_zradmin.moc"
