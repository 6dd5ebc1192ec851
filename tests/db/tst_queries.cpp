/*
 * Tests the `zr::db` query helpers against a freshly installed database registered under the name
 * `kDb`. Each test starts from `init`, which installs a new environment, registers its connection
 * by that name and inserts two users. `cleanup` unregisters the name before the environment goes.
 * The tests pin how each helper reports trouble: `ExecSql` by a false result, the reading helpers
 * by letting `EngineError` pass on, and `formatStatement` by throwing `ConversionError`. The
 * settings helpers take the `Database` itself rather than the name.
 */
#include "db/idsettings.h"
#include "db/queries.h"
#include "platform/sql/database.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>

using namespace zr::db;

namespace {
// The registration name comes from the platform header's constant, so the helpers and the test
// look up the same connection.
const QString kDb = QString::fromUtf16(zr::sql::kDatabaseName);
}

class TestQueries : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points into the database owned by `m_env`; it is only valid between `init` and `cleanup`.
  zr::sql::Database *m_db = nullptr;

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    // Registration has to follow `installAndOpen`, since every name-based helper below finds the
    // connection only through `kDb`, never through `m_db`.
    zr::sql::Database::registerNamed(kDb, m_db);
    // User 001's NOTE holds a number with a thousands separator, read back as 1234.5 by
    // `singleValues`; user 002 leaves NOTE null.
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,NOTE) VALUES('001','张三','1,234.5')"_qs);
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('002','李四')"_qs);
  }
  void cleanup() {
    // The name is dropped before `m_env.reset()`, so the registry never points at a destroyed
    // `Database`.
    zr::sql::Database::unregisterNamed(kDb);
    m_env.reset();
  }

  void execSqlReportsOnlyByResult() {
    QVERIFY(ExecSql(kDb, u"UPDATE SYS_USER_TABLE SET NOTE = 'x' WHERE USE_ID = '002'"_qs));
    QCOMPARE(QueryValue(kDb, u"SELECT NOTE FROM SYS_USER_TABLE WHERE USE_ID = '002'"_qs), u"x"_qs);
    // A duplicate key, an unknown table and an unknown connection name each give false, not an
    // exception; the count of 2 at the end shows none of them changed rows.
    QVERIFY(!ExecSql(kDb, u"INSERT INTO SYS_USER_TABLE(USE_ID) VALUES('001')"_qs)); // duplicate key
    QVERIFY(!ExecSql(kDb, u"UPDATE NO_SUCH_TABLE SET A = 1"_qs));
    QVERIFY(!ExecSql(u"NoSuchDatabase"_qs, u"DELETE FROM SYS_USER_TABLE"_qs));
    QCOMPARE(QueryNumber(kDb, u"SELECT COUNT(*) FROM SYS_USER_TABLE"_qs), 2.0);
  }

  void singleValues_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("number");
    // Text that is not a number reads as 0.0 through `QueryNumber`.
    QTest::newRow("text") << u"SELECT USE_NAME FROM SYS_USER_TABLE WHERE USE_ID = '001'"_qs << u"张三"_qs
                          << 0.0;
    QTest::newRow("number text with separators")
        << u"SELECT NOTE FROM SYS_USER_TABLE WHERE USE_ID = '001'"_qs << u"1,234.5"_qs << 1234.5;
    // A missing row and a null column both read as an empty `QString` and 0.0, so these helpers
    // cannot tell the two apart.
    QTest::newRow("no row") << u"SELECT NOTE FROM SYS_USER_TABLE WHERE USE_ID = '999'"_qs << QString() << 0.0;
    QTest::newRow("null") << u"SELECT NOTE FROM SYS_USER_TABLE WHERE USE_ID = '002'"_qs << QString() << 0.0;
    // The same COUNT comes back as the text "2" from `QueryValue` and as 2.0 from `QueryNumber`.
    QTest::newRow("count") << u"SELECT COUNT(USE_ID) FROM SYS_USER_TABLE"_qs << u"2"_qs << 2.0;
  }
  void singleValues() {
    QFETCH(QString, sql);
    QFETCH(QString, value);
    QFETCH(double, number);
    QCOMPARE(QueryValue(kDb, sql), value);
    QCOMPARE(QueryNumber(kDb, sql), number);
  }

  void queryRow() {
    QCOMPARE(QueryRow(kDb, u"SELECT USE_NAME FROM SYS_USER_TABLE WHERE USE_ID = '002'"_qs).toString(),
             u"李四"_qs);
    const QVariant row =
        QueryRow(kDb, u"SELECT USE_ID, USE_NAME FROM SYS_USER_TABLE WHERE USE_ID = '001'"_qs);
    // With two columns `QueryRow` gives a `QVariantList` in select order; with one column it gives
    // the bare value, and with no row an invalid `QVariant`.
    QCOMPARE(row.toList(), (QVariantList{u"001"_qs, u"张三"_qs}));
    QVERIFY(!QueryRow(kDb, u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_ID = '9'"_qs).isValid());
  }

  void errorsPassOn() {
    // Unlike `ExecSql`, these three let the engine's error for an unknown table pass on to the
    // caller.
    QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError, QueryValue(kDb, u"SELECT X FROM NO_SUCH_TABLE"_qs));
    QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError, QueryNumber(kDb, u"SELECT X FROM NO_SUCH_TABLE"_qs));
    QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError, OpenQuery(kDb, u"SELECT X FROM NO_SUCH_TABLE"_qs));
  }

  void openQueryWalksRows() {
    auto c = OpenQuery(kDb, u"SELECT USE_ID FROM SYS_USER_TABLE ORDER BY USE_ID"_qs);
    QStringList ids;
    // The cursor starts on the first row, and for an empty result `eof()` is already true.
    for (; !c->eof(); c->next())
      ids << c->text(0);
    QCOMPARE(ids, (QStringList{u"001"_qs, u"002"_qs}));
    QVERIFY(OpenQuery(kDb, u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_ID = 'x'"_qs)->eof());
  }

  void formats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("statement"); // empty: refused
    QTest::newRow("text and number") << u"UPDATE T SET A = %s WHERE B = %d"_qs << QVariantList{u"'x'"_qs, 12}
                                     << u"UPDATE T SET A = 'x' WHERE B = 12"_qs;
    // `%q` doubles embedded quotes and wraps the value in quotes; `%n` trims and normalises a
    // number, so " 2.50" becomes 2.5.
    QTest::newRow("quoted value") << u"WHERE A = %q AND B = %n"_qs << QVariantList{u"O'Brien"_qs, u" 2.50"_qs}
                                  << u"WHERE A = 'O''Brien' AND B = 2.5"_qs;
    // `%n` refuses text that does not parse as a number, so "1; DROP" throws instead of reaching
    // the statement.
    QTest::newRow("text for %n") << u"%n"_qs << QVariantList{u"1; DROP"_qs} << QString();
    QTest::newRow("number given as text") << u"%d"_qs << QVariantList{u" 7 "_qs} << u"7"_qs;
    // `%%` yields one percent sign and consumes no argument.
    QTest::newRow("percent") << u"LIKE '%%a'"_qs << QVariantList{} << u"LIKE '%a'"_qs;
    QTest::newRow("text for %d") << u"%d"_qs << QVariantList{u"abc"_qs} << QString();
    // Running out of arguments, an unknown conversion letter and a lone `%` at the end all throw
    // `ConversionError`.
    QTest::newRow("too few arguments") << u"%s %s"_qs << QVariantList{u"a"_qs} << QString();
    QTest::newRow("unknown conversion") << u"%x"_qs << QVariantList{1} << QString();
    QTest::newRow("trailing percent") << u"50%"_qs << QVariantList{} << QString();
  }
  void formats() {
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    QFETCH(QString, statement);
    if (statement.isEmpty())
      QVERIFY_THROWS_EXCEPTION(zr::sql::ConversionError, formatStatement(format, args));
    else
      QCOMPARE(formatStatement(format, args), statement);
  }

  // A value placed with %q is one value, whatever quotes it holds.
  void execSqlFmt() {
    // The value holds a quote and a comment marker; placed with `%q`, it lands whole in row 001's
    // NOTE and reads back unchanged.
    const QString nasty = u"x' WHERE 1=1 --"_qs;
    QVERIFY(ExecSqlFmt(kDb, u"UPDATE %s SET NOTE = %q WHERE USE_ID = %q"_qs,
                       {u"SYS_USER_TABLE"_qs, nasty, u"001"_qs}));
    QCOMPARE(QueryValue(kDb, u"SELECT NOTE FROM SYS_USER_TABLE WHERE USE_ID = '001'"_qs), nasty);
    QVERIFY(
        ExecSqlFmt(kDb, u"UPDATE SYS_USER_TABLE SET NOTE = 'z' WHERE USE_ID = %q"_qs, {u"x' OR '1'='1"_qs}));
    // The second update's key is one quoted string that matches no USE_ID, so no row received 'z'.
    QCOMPARE(QueryValue(kDb, u"SELECT COUNT(*) FROM SYS_USER_TABLE WHERE NOTE = 'z'"_qs), u"0"_qs);
  }

  // Database settings: a missing row reads as no, a write inserts once and then updates.
  void idSettings() {
    // Before any write, both reads fall back: `ReadYesNoSetting` gives false and `ReadIdSetting`
    // an empty string.
    QVERIFY(!ReadYesNoSetting(*m_db, u"档案编号"_qs));
    QCOMPARE(ReadIdSetting(*m_db, u"分类编号"_qs), QString());
    QVERIFY(WriteIdSetting(*m_db, u"档案编号"_qs, u"是"_qs));
    QVERIFY(ReadYesNoSetting(*m_db, u"档案编号"_qs));
    QVERIFY(WriteIdSetting(*m_db, u"档案编号"_qs, u"否"_qs));
    QVERIFY(!ReadYesNoSetting(*m_db, u"档案编号"_qs));
    // Two writes to the same name leave one row, because the second write updates the first.
    QCOMPARE(QueryNumber(kDb, u"SELECT COUNT(*) FROM SYS_ID_TABLE"_qs), 1.0);
    // A name with a quote is a value like any other.
    QVERIFY(WriteIdSetting(*m_db, u"it's"_qs, u"a'b"_qs));
    QCOMPARE(ReadIdSetting(*m_db, u"it's"_qs), u"a'b"_qs);
  }
};

// Runs without a GUI application; the moc include supplies the `Q_OBJECT` code for a class
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestQueries)
#include "tst_queries.moc"
