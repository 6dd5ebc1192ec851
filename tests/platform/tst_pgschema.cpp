// The server's schema and functions hold the same rules as SQLite's tables: GBK widths and
// order, blank text, real dates, the dialect's SUBSTRING, and the same rows in the same order for
// the same ORDER BY.
#include "db/schema.h"
#include "platform/os/gbk.h"
#include "platform/sql/database.h"
#include "platform/sql/pgschema.h"
#include "platform/sql/translator.h"
#include "platform/sql/values.h"
#include "tests/support/pgtest.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <sqlite3.h>

#include <algorithm>

using namespace zr::sql;

namespace {

// A table with a column of each kind, for the checks and the order.
TableDef sampleTable() {
  return TableDef{QStringLiteral("T_SAMPLE"),
                  {ColumnDef::integer(QStringLiteral("ID")), ColumnDef::text(QStringLiteral("NAME"), 10),
                   ColumnDef::date(QStringLiteral("D")), ColumnDef::real(QStringLiteral("F")),
                   ColumnDef::integer(QStringLiteral("N")), ColumnDef::blob(QStringLiteral("B"))},
                  {QStringLiteral("ID")},
                  {{QStringLiteral("NAME")}}};
}

// A fresh server database with the engine's functions, or an empty message when it failed.
QString setUp(zr::test::PgDatabase &pg, const QList<TableDef> &tables) {
  if (!pg.isOpen())
    return pg.error();
  for (const QString &s : pg::setupStatements())
    if (QString e = pg.exec(s); !e.isEmpty())
      return e % u"\n" % s;
  for (const TableDef &t : tables)
    for (const QString &s : pg::createTableStatements(t, t.name))
      if (QString e = pg.exec(s); !e.isEmpty())
        return e % u"\n" % s;
  return {};
}

// SQLite with the engine's functions and collation, in memory.
struct Lite {
  sqlite3 *db = nullptr;
  Lite() {
    sqlite3_open(":memory:", &db);
    Database::registerFunctions(db);
  }
  ~Lite() { sqlite3_close(db); }
  // The first column of every row; "<NULL>" for NULL; "<ERROR>" when the statement failed.
  QStringList column(const QString &sql) {
    sqlite3_stmt *st = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
      return {QStringLiteral("<ERROR>")};
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      out << (sqlite3_column_type(st, 0) == SQLITE_NULL
                  ? QStringLiteral("<NULL>")
                  : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
      return {QStringLiteral("<ERROR>")};
    return out;
  }
};

QString values(const QStringList &texts) {
  QStringList v;
  for (const QString &t : texts)
    v << u'(' % sqlQuote(t) % u')';
  return v.join(u", ");
}

} // namespace

class TestPgSchema : public QObject {
  Q_OBJECT

private slots:
  // Every table of the delivered schema builds, with its indexes, beside the dictionary.
  void everyTableBuilds() {
    ZR_PG_OR_SKIP(conninfo);
    zr::test::PgDatabase pg(conninfo);
    const QString failed = setUp(pg, zr::db::archiveSchema());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(pg.rows(u"SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tablename <> "
                     u"'zr_dictionary'"_qs),
             QStringList{QString::number(zr::db::archiveSchema().size())});
    // the hidden rowid: the key where the table has none, unique beside a key
    QCOMPARE(pg.rows(u"INSERT INTO \"SYS_LOGON_TABLE\"(\"USE_ID\") VALUES ('a'), ('b') RETURNING rowid"_qs),
             (QStringList{u"1"_qs, u"2"_qs}));
    QCOMPARE(pg.exec(u"INSERT INTO \"SYS_LOGON_TABLE\"(\"USE_ID\", rowid) VALUES ('c', 1)"_qs).isEmpty(),
             false);
    QCOMPARE(pg.lastState(), u"23505"_qs);
  }

  // Each write the column refuses, the SQLSTATE the server gives and the record the engine raises.
  void checks_data() {
    QTest::addColumn<QString>("row");    // values for (ID, NAME, D, N)
    QTest::addColumn<QString>("state");  // empty: stored
    QTest::addColumn<int>("recordCode"); // the engine record of a violated check, 0 for none
    QTest::newRow("ten GBK bytes fit") << u"1, '一二三四五', NULL, NULL"_qs << QString() << 0;
    QTest::newRow("ten ascii and more") << u"1, 'abcdefghij', NULL, NULL"_qs << QString() << 0;
    QTest::newRow("eleven bytes: data too big") << u"1, 'abcdefghi一', NULL, NULL"_qs << u"23514"_qs << 10029;
    QTest::newRow("six chinese: data too big") << u"1, '一二三四五六', NULL, NULL"_qs << u"23514"_qs << 10029;
    QTest::newRow("empty text") << u"1, '', NULL, NULL"_qs << u"23514"_qs << 9733;
    QTest::newRow("trailing blank") << u"1, 'ab ', NULL, NULL"_qs << u"23514"_qs << 9733;
    QTest::newRow("leading blank kept") << u"1, ' ab', NULL, NULL"_qs << QString() << 0;
    QTest::newRow("not GBK") << u"1, '😀', NULL, NULL"_qs << u"22P05"_qs << 0;
    QTest::newRow("private use is not GBK") << u"1, '\uE000', NULL, NULL"_qs << u"22P05"_qs << 0;
    QTest::newRow("leap day") << u"1, NULL, '2024-02-29', NULL"_qs << QString() << 0;
    QTest::newRow("no such leap day") << u"1, NULL, '2023-02-29', NULL"_qs << u"22007"_qs << 0;
    QTest::newRow("april 31") << u"1, NULL, '2024-04-31', NULL"_qs << u"22007"_qs << 0;
    QTest::newRow("century without leap day") << u"1, NULL, '1900-02-29', NULL"_qs << u"22007"_qs << 0;
    QTest::newRow("400 years with leap day") << u"1, NULL, '2000-02-29', NULL"_qs << QString() << 0;
    QTest::newRow("single-digit parts") << u"1, NULL, '2024-2-9', NULL"_qs << u"22007"_qs << 0;
    QTest::newRow("the dialect's literal form") << u"1, NULL, '02/09/2024', NULL"_qs << u"22007"_qs << 0;
    QTest::newRow("month 13") << u"1, NULL, '2024-13-01', NULL"_qs << u"22007"_qs << 0;
    QTest::newRow("largest integer") << u"1, NULL, NULL, 2147483647"_qs << QString() << 0;
    QTest::newRow("integer out of range") << u"1, NULL, NULL, 2147483648"_qs << u"22003"_qs << 0;
    QTest::newRow("key missing") << u"NULL, 'a', NULL, NULL"_qs << u"23502"_qs << 0;
  }
  void checks() {
    QFETCH(QString, row);
    QFETCH(QString, state);
    QFETCH(int, recordCode);
    ZR_PG_OR_SKIP(conninfo);
    zr::test::PgDatabase pg(conninfo);
    const QString failed = setUp(pg, {sampleTable()});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QString error =
        pg.exec(u"INSERT INTO \"T_SAMPLE\"(\"ID\", \"NAME\", \"D\", \"N\") VALUES (" % row % u')');
    QCOMPARE(pg.lastState(), state);
    if (state.isEmpty())
      return;
    if (state == u"22007")
      QVERIFY2(error.contains(u"' is not a valid date"), qPrintable(error));
    const auto record = pg::constraintRecord(pg.lastConstraint(), error);
    QCOMPARE(record.has_value(), recordCode != 0);
    if (record)
      QCOMPARE(record->errorCode, recordCode);
  }

  void constraintNames() {
    // names the server cut at 63 bytes keep their kind
    const QString longName = QString(70, u'X');
    QCOMPARE(pg::constraintRecord(u"blank:"_qs + longName.left(57), {})->errorCode, 9733);
    QCOMPARE(pg::constraintRecord(longName.left(30) + u'.' + longName.left(32), {})->errorCode, 10029);
    QCOMPARE(pg::constraintRecord(u"T_SAMPLE.NAME"_qs, {})->message,
             u"Field value too big: T_SAMPLE.NAME"_qs);
    QVERIFY(!pg::constraintRecord(u"T_SAMPLE_pkey"_qs, {}));
  }

  // zr.substring on the server and zr_substring on SQLite give the same text for every start and
  // length, below 1 and beyond the end included; a negative length is an error on both.
  void substring_data() {
    QTest::addColumn<QString>("args");
    for (const char *a : {"1",
                          "0",
                          "-2",
                          "3",
                          "5",
                          "6",
                          "7",
                          "100",
                          "9223372036854775807",
                          "1, 0",
                          "1, 2",
                          "0, 3",
                          "-1, 3",
                          "-5, 3",
                          "2, 100",
                          "5, 1",
                          "6, 1",
                          "4, 9223372036854775807",
                          "-9223372036854775807, 9223372036854775807",
                          "3000000000, 2"})
      QTest::newRow(a) << QString::fromLatin1(a);
  }
  void substring() {
    QFETCH(QString, args);
    ZR_PG_OR_SKIP(conninfo);
    zr::test::PgDatabase pg(conninfo);
    const QString failed = setUp(pg, {});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    Lite lite;
    const QString text = u"'ab档案c'"_qs;
    const QStringList expected = lite.column(u"SELECT zr_substring(" % text % u", " % args % u')');
    QVERIFY(expected != QStringList{u"<ERROR>"_qs});
    QCOMPARE(pg.rows(u"SELECT zr.substring(" % text % u", " % args % u')'), expected);
    QCOMPARE(pg.rows(u"SELECT zr.substring(NULL, " % args % u')'), QStringList{u"<NULL>"_qs});
  }
  void substringNegativeLength() {
    ZR_PG_OR_SKIP(conninfo);
    zr::test::PgDatabase pg(conninfo);
    QVERIFY(setUp(pg, {}).isEmpty());
    Lite lite;
    QCOMPARE(lite.column(u"SELECT zr_substring('abc', 1, -1)"_qs), QStringList{u"<ERROR>"_qs});
    QVERIFY(!pg.exec(u"SELECT zr.substring('abc', 1, -1)"_qs).isEmpty());
    QCOMPARE(pg.lastState(), u"22011"_qs);
  }

  // Text sorts in GBK byte order on both back ends: the server's ORDER BY zr.gbk(...) gives the
  // order of the engine's GBK collation on SQLite and of the GBK bytes themselves.
  void gbkOrder() {
    ZR_PG_OR_SKIP(conninfo);
    zr::test::PgDatabase pg(conninfo);
    QVERIFY(setUp(pg, {}).isEmpty());
    QStringList texts{
        u""_qs,       u"a"_qs,  u"ab"_qs, u"abc"_qs, u"A"_qs,  u"AB"_qs,   u"B"_qs,   u"b"_qs,
        u"Z"_qs,      u"z"_qs,  u"0"_qs,  u"09"_qs,  u"1"_qs,  u"10"_qs,   u"9"_qs,   u" "_qs,
        u" a"_qs,     u"!"_qs,  u"~"_qs,  u"-"_qs,   u"_"_qs,  u"'"_qs,    u"０"_qs,  u"９"_qs,
        u"１２"_qs,   u"Ａ"_qs, u"ａ"_qs, u"Ｚ"_qs,  u"啊"_qs, u"阿"_qs,   u"张"_qs,  u"张三"_qs,
        u"张三丰"_qs, u"王"_qs, u"李"_qs, u"赵"_qs,  u"一"_qs, u"档案"_qs, u"档"_qs,  u"丂"_qs,
        u"亐"_qs,     u"龥"_qs, u"兀"_qs, u"€"_qs,   u"、"_qs, u"。"_qs,   u"·"_qs,   u"—"_qs,
        u"é"_qs,      u"α"_qs,  u"Я"_qs,  u"①"_qs,   u"ⅰ"_qs,  u"a张"_qs,  u"张a"_qs, u"张A"_qs,
        u"a一"_qs,    u"aa"_qs, u"a "_qs, u"a!"_qs,  u"〇"_qs, u"﹏"_qs,   u"￥"_qs,  u"鿿"_qs};
    texts.removeAll(u"鿿"_qs); // not GBK: the order is over text both can store
    // by the GBK bytes
    QStringList byBytes = texts;
    std::sort(byBytes.begin(), byBytes.end(), [](const QString &a, const QString &b) {
      bool ok = false;
      return zr::gbk::encode(a, &ok) < zr::gbk::encode(b, &ok);
    });
    // by the engine's collation on SQLite
    Lite lite;
    QCOMPARE(sqlite3_exec(lite.db, "CREATE TABLE t(s TEXT COLLATE GBK)", nullptr, nullptr, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_exec(lite.db, (u"INSERT INTO t VALUES " % values(texts)).toUtf8().constData(), nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    QCOMPARE(lite.column(u"SELECT s FROM t ORDER BY s"_qs), byBytes);
    // on the server
    QCOMPARE(pg.exec(u"CREATE TABLE t(s text)"_qs), QString());
    QCOMPARE(pg.exec(u"INSERT INTO t VALUES " % values(texts)), QString());
    QCOMPARE(pg.rows(u"SELECT s FROM t ORDER BY zr.gbk(s)"_qs), byBytes);
    // and a few landmarks of that order, said plainly
    auto before = [&](const QString &a, const QString &b) { return byBytes.indexOf(a) < byBytes.indexOf(b); };
    QVERIFY(before(u""_qs, u"a"_qs) && before(u"a"_qs, u"ab"_qs) && before(u"Z"_qs, u"a"_qs));
    QVERIFY(before(u"9"_qs, u"A"_qs) && before(u"z"_qs, u"丂"_qs) && before(u"丂"_qs, u"０"_qs));
    QVERIFY(before(u"０"_qs, u"啊"_qs) && before(u"啊"_qs, u"阿"_qs) && before(u"张三"_qs, u"张三丰"_qs));
  }

  // One rule for both back ends: text is stored only if the server's GBK conversion takes it, so
  // zr::gbk refuses exactly what the server refuses, and both encode alike.
  void gbkRepertoireMatchesServer() {
    ZR_PG_OR_SKIP(conninfo);
    zr::test::PgDatabase pg(conninfo);
    QVERIFY(setUp(pg, {}).isEmpty());
    QCOMPARE(
        pg.exec(u"CREATE FUNCTION pg_temp.gbk_or_null(c integer) RETURNS bytea LANGUAGE plpgsql AS $$ "
                u"BEGIN RETURN convert_to(chr(c), 'GBK'); EXCEPTION WHEN others THEN RETURN NULL; END $$"_qs),
        QString());
    QString error;
    const QStringList rows =
        pg.rows(u"SELECT c, encode(pg_temp.gbk_or_null(c), 'hex') FROM "
                u"generate_series(1, 65535) c WHERE c NOT BETWEEN 55296 AND 57343 ORDER BY c"_qs,
                &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), 65535 - 2048);
    QStringList differ;
    int encodable = 0;
    for (const QString &r : rows) {
      const char32_t cp = r.section(u'|', 0, 0).toUInt();
      const QString server = r.section(u'|', 1);
      const std::uint16_t code = zr::gbk::code(cp);
      const QString ours = code == 0      ? u"<NULL>"_qs
                           : code < 0x100 ? QString::asprintf("%02x", code)
                                          : QString::asprintf("%04x", code);
      if (ours != server)
        differ << QString::asprintf("U+%04X ours %s server %s", uint(cp), qPrintable(ours),
                                    qPrintable(server));
      encodable += code != 0;
    }
    QVERIFY2(differ.isEmpty(), qPrintable(QString::number(differ.size()) % u" differ, first: " %
                                          differ.mid(0, 20).join(u"; ")));
    QVERIFY(encodable > 21000);
  }

  // The same statement of the dialect on both back ends, over the same rows, gives the same rows
  // in the same order: NULL first ascending and last descending, text in GBK order.
  void sameOrderOnBothBackEnds_data() {
    QTest::addColumn<QString>("statement");
    const char16_t *const statements[] = {
        u"SELECT ID, NAME FROM T_SAMPLE ORDER BY NAME, ID",
        u"SELECT ID, NAME FROM T_SAMPLE ORDER BY NAME DESC, ID",
        u"SELECT ID, D FROM T_SAMPLE ORDER BY D, ID",
        u"SELECT ID, D FROM T_SAMPLE ORDER BY D DESC, ID DESC",
        u"SELECT ID, F FROM T_SAMPLE ORDER BY F, ID",
        u"SELECT ID, F FROM T_SAMPLE ORDER BY F DESC, ID",
        u"SELECT ID, N, NAME FROM T_SAMPLE ORDER BY N DESC, NAME",
        u"SELECT NAME, ID FROM T_SAMPLE ORDER BY 1",
        u"SELECT NAME AS X, ID FROM T_SAMPLE ORDER BY X DESC",
        u"SELECT DISTINCT N FROM T_SAMPLE ORDER BY N",
        u"SELECT DISTINCT NAME FROM T_SAMPLE ORDER BY NAME DESC",
        u"SELECT ID FROM T_SAMPLE WHERE NAME > 'Z' ORDER BY ID",
        u"SELECT ID FROM T_SAMPLE WHERE NAME <= 'ab' ORDER BY ID",
        u"SELECT NAME FROM T_SAMPLE WHERE NAME BETWEEN 'a' AND '张' ORDER BY NAME",
        u"SELECT MAX(NAME), MIN(NAME) FROM T_SAMPLE",
        u"SELECT MAX(SUBSTRING(NAME FROM 2 FOR 1)) FROM T_SAMPLE",
        u"SELECT ID FROM T_SAMPLE ORDER BY SUBSTRING(NAME FROM 2 FOR 1), ID",
        u"SELECT ID FROM T_SAMPLE WHERE SUBSTRING(NAME FROM 1 FOR 1) = '张' ORDER BY ID",
        u"SELECT ID FROM T_SAMPLE WHERE SUBSTRING(NAME FROM 1 FOR 2) = 'ab' ORDER BY ID",
        u"SELECT N, COUNT(*) FROM T_SAMPLE GROUP BY N ORDER BY N",
        u"SELECT ID FROM T_SAMPLE ORDER BY NAME LIMIT 3 OFFSET 2",
        u"SELECT ID FROM T_SAMPLE WHERE NAME LIKE 'a%' ORDER BY NAME DESC",
        u"SELECT COUNT(*) FROM (SELECT DISTINCT D FROM T_SAMPLE)",
        u"SELECT (SELECT MAX(B.NAME) FROM T_SAMPLE B WHERE B.ID <= A.ID) AS NAME, ID FROM T_SAMPLE A ORDER "
        u"BY NAME DESC, "
        u"ID",
        u"SELECT (SELECT B.NAME FROM T_SAMPLE B WHERE B.ID = A.ID + 1) AS NAME, ID FROM T_SAMPLE A ORDER BY "
        u"NAME DESC, "
        u"ID",
    };
    for (const char16_t *s : statements)
      QTest::newRow(QString::fromUtf16(s).toUtf8().constData()) << QString::fromUtf16(s);
  }
  void sameOrderOnBothBackEnds() {
    QFETCH(QString, statement);
    ZR_PG_OR_SKIP(conninfo);
    const QStringList inserts{
        u"(1, '张三', '01/05/2024', 1.5, 3)"_qs,  u"(2, NULL, NULL, NULL, NULL)"_qs,
        u"(3, 'abc', '12/31/2023', -2, 1)"_qs,    u"(4, 'ABC', NULL, 10, NULL)"_qs,
        u"(5, '阿', '01/05/2024', NULL, 2)"_qs,   u"(6, '啊', '02/29/2024', 0, 3)"_qs,
        u"(7, 'ab', NULL, 1.5, NULL)"_qs,         u"(8, '１２', '06/01/2022', 7, 1)"_qs,
        u"(9, '丂', NULL, NULL, 2)"_qs,           u"(10, 'Z9', '01/05/2024', 3, NULL)"_qs,
        u"(11, 'a一', '01/01/2000', -0.5, 0)"_qs, u"(12, '张', NULL, 2, 0)"_qs,
        u"(13, 'a', '01/01/1999', NULL, NULL)"_qs};
    // SQLite, through the engine
    QTemporaryDir dir;
    Database lite;
    lite.open(dir.path(), true);
    lite.createTable(sampleTable());
    // the server, through the translator
    zr::test::PgDatabase pg(conninfo);
    const QString failed = setUp(pg, {sampleTable()});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    Catalog catalog;
    catalog.add(sampleTable());
    for (const QString &row : inserts) {
      const QString insert = u"INSERT INTO T_SAMPLE(ID, NAME, D, F, N) VALUES " % row;
      lite.exec(insert);
      const QString pgInsert = translate(insert, catalog, Dialect::Postgres).sql;
      QCOMPARE(pg.exec(pgInsert), QString());
    }
    QStringList expected;
    {
      Query q(lite, statement);
      while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.columnCount(); ++i)
          cols << (q.isNull(i)                            ? u"<NULL>"_qs
                   : q.storage(i) == Query::Storage::Real ? shortestNumber(q.real(i))
                                                          : q.value(i).toString());
        expected << cols.join(u'|');
      }
    }
    QVERIFY(!expected.isEmpty());
    const Translation tr = translate(statement, catalog, Dialect::Postgres);
    QString error;
    const QStringList actual = pg.rows(tr.sql, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error % u"\n" % tr.sql));
    QCOMPARE(actual, expected);
  }
};

QTEST_APPLESS_MAIN(TestPgSchema)
#include "tst_pgschema.moc"
