/*
 * Checks zr::sql::translate against one catalog filled from the archive schema. Data-driven tables
 * pair an input statement with the exact text expected from the default dialect or from Postgres.
 * Other tests inspect the remaining result fields (positional parameters, rowid return, long
 * result names, parameter targets, tables read) and which exception a bad statement raises.
 * initTestCase must run before any slot calls translate, because it fills the shared catalog and
 * points the statement log at a file in a temporary directory that every slot shares.
 */
#include "db/schema.h"
#include "platform/sql/errors.h"
#include "platform/sql/translator.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using zr::sql::translate;

// Qt Test runs the private slots in declaration order, and each slot ending in _data feeds the
// slot of the same name without the suffix, once per row.
class TestTranslator : public QObject {
  Q_OBJECT
  zr::sql::Catalog m_cat;
  // Holds the statement log for as long as the test object lives, so the path exported in
  // initTestCase stays valid for every slot.
  QTemporaryDir m_logDir;

private slots:
  void initTestCase() {
    // Every table of the archive schema goes into the one catalog all slots translate against;
    // quoting, literal typing and star expansion in the expected outputs depend on it.
    for (const auto &t : zr::db::archiveSchema())
      m_cat.add(t);
    // read once, at the first statement
    qputenv("ZR_STATEMENT_LOG", QFile::encodeName(m_logDir.filePath(u"statements.log"_qs)));
  }

  // Each distinct statement once, one a line, line breaks and backslashes escaped.
  void statementLog() {
    // Mixes \n and \r\n line breaks with a backslash-n written inside a string literal, so the
    // escaping must tell a real line break from the two characters backslash and n.
    const QString multiLine = u"SELECT USE_ID\nFROM SYS_USER_TABLE\r\nWHERE USE_NAME = 'a\\n'"_qs;
    // The same text is translated once per dialect, so the log must hold one line per distinct
    // statement, not one per call or per dialect.
    translate(multiLine, m_cat);
    translate(multiLine, m_cat, zr::sql::Dialect::Postgres);
    translate(u"SELECT NOTE FROM SYS_USER_TABLE"_qs, m_cat);
    QFile f(m_logDir.filePath(u"statements.log"_qs));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.count(zr::sql::escapeStatementLine(multiLine)), 1);
    QCOMPARE(lines.count(u"SELECT NOTE FROM SYS_USER_TABLE"_qs), 1);
    // The round trip must give back the original text, both kinds of line break and the backslash
    // included.
    QCOMPARE(zr::sql::unescapeStatementLine(zr::sql::escapeStatementLine(multiLine)), multiLine);
    QVERIFY(!zr::sql::escapeStatementLine(multiLine).contains(u'\n'));
  }

  void statements_data() {
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QString>("sqlite");
    // A single code point, U+10FFFF, the highest in Unicode; fromUcs4 with length 1 turns it into
    // two UTF-16 units.
    const QString top = QString::fromUcs4(U"\U0010FFFF", 1);
    // Extra and trailing spaces survive, so a statement that needs no rewrite comes back exactly
    // as written.
    QTest::newRow("plain select passes")
        << u"SELECT  *  FROM  SYS_USER_TABLE "_qs << u"SELECT  *  FROM  SYS_USER_TABLE "_qs;
    // FOR 3 matches the three characters of '201', so the test becomes a half-open range whose
    // upper bound bumps the last character: '201' up to, but not including, '202'.
    QTest::newRow("category prefix becomes a range")
        << u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '201'"_qs
        << u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE (ARCHIVE_TYPE_ID >= '201' AND ARCHIVE_TYPE_ID < '202')"_qs;
    // When the prefix ends in a CJK character, the upper bound is the prefix followed by top
    // rather than a bumped last character.
    QTest::newRow("prefix ending in a chinese character")
        << u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE SUBSTRING(ARCHIVE_NAME FROM 1 FOR 2) = '张氏'"_qs
        << u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE (ARCHIVE_NAME >= '张氏' AND ARCHIVE_NAME < '张氏"_qs +
               top + u"')"_qs;
    // With an alias and a further AND condition, only the SUBSTRING comparison is replaced; the
    // double space before it stays.
    QTest::newRow("prefix with alias and more conditions")
        << u"SELECT A.* FROM ZR_ARCHIVE_MASTER_TABLE A WHERE  SUBSTRING(A.ARCHIVE_TYPE_ID FROM 1 FOR 6) = '201001' AND A.ARCHIVE_ID = 'x'"_qs
        << u"SELECT A.* FROM ZR_ARCHIVE_MASTER_TABLE A WHERE  (A.ARCHIVE_TYPE_ID >= '201001' AND A.ARCHIVE_TYPE_ID < '201002') AND A.ARCHIVE_ID = 'x'"_qs;
    // '20' has two characters against FOR 3, so no range is built and the call becomes
    // zr_substring compared under COLLATE GBK.
    QTest::newRow("prefix literal of other length keeps substr")
        << u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '20'"_qs
        << u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE (zr_substring(ARCHIVE_TYPE_ID, 1, 3) COLLATE GBK) = '20'"_qs;
    // A start of 5 also rules out a range; the aggregate additionally gets an AS alias spelled as
    // the input text, mixed case included.
    QTest::newRow("substring from other start")
        << u"SELECT MAX(SubString(ARCHIVE_ID FROM 5 FOR 6)) FROM ZR_ARCHIVE_MASTER_TABLE"_qs
        << u"SELECT MAX((zr_substring(ARCHIVE_ID, 5, 6) COLLATE GBK)) AS \"MAX(SubString(ARCHIVE_ID FROM 5 FOR 6))\" FROM ZR_ARCHIVE_MASTER_TABLE"_qs;
    // Without FOR the rewritten call takes two arguments.
    QTest::newRow("substring without FOR")
        << u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE SUBSTRING(ARCHIVE_ID FROM 2) = 'x'"_qs
        << u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE (zr_substring(ARCHIVE_ID, 2) COLLATE GBK) = 'x'"_qs;
    // EXTRACT becomes integer casts of the text slices 1-4, 6-7 and 9-10 of a 'YYYY-MM-DD' value;
    // 'Month' in mixed case is accepted.
    QTest::newRow("extract and the date number")
        << u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE (10000 * EXTRACT(YEAR FROM DATE_FIELD1) +100 * EXTRACT(Month FROM DATE_FIELD1) + EXTRACT(DAY FROM DATE_FIELD1)) > 20240101"_qs
        << u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE (10000 * CAST(substr(DATE_FIELD1, 1, 4) AS INTEGER) +100 * CAST(substr(DATE_FIELD1, 6, 2) AS INTEGER) + CAST(substr(DATE_FIELD1, 9, 2) AS INTEGER)) > 20240101"_qs;
    // Only the literal compared with the date column is rewritten, from '03/05/2024' to
    // '2024-03-05'.
    QTest::newRow("date literal compared with a date column")
        << u"SELECT COUNT(A.ARCHIVE_RECORD_ID) FROM ZR_ARCHIVE_LEND_TABLE A,ZR_ARCHIVE_MASTER_TABLE B WHERE (A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID) AND (A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < '03/05/2024')"_qs
        << u"SELECT COUNT(A.ARCHIVE_RECORD_ID) FROM ZR_ARCHIVE_LEND_TABLE A,ZR_ARCHIVE_MASTER_TABLE B WHERE (A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID) AND (A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < '2024-03-05')"_qs;
    // A literal on the left with one-digit month and day is padded: '3/5/2024' becomes
    // '2024-03-05'.
    QTest::newRow("date literal on the left, single digits")
        << u"SELECT * FROM ZR_ARCHIVE_LEND_TABLE WHERE '3/5/2024' <= LEND_DATE"_qs
        << u"SELECT * FROM ZR_ARCHIVE_LEND_TABLE WHERE '2024-03-05' <= LEND_DATE"_qs;
    // The column's kind decides, not the literal's shape: a text column keeps the date-like text.
    QTest::newRow("text column keeps a date-like text")
        << u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE TEXT_FIELD1 = '03/05/2024'"_qs
        << u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE TEXT_FIELD1 = '03/05/2024'"_qs;
    // Both BETWEEN bounds and every IN item are converted; an item already in ISO form stays.
    QTest::newRow("between and in on dates")
        << u"SELECT * FROM ZR_ARCHIVE_LEND_TABLE WHERE LEND_DATE BETWEEN '01/01/2024' AND '12/31/2024' OR RETURN_DATE IN ('02/29/2024','2024-03-01')"_qs
        << u"SELECT * FROM ZR_ARCHIVE_LEND_TABLE WHERE LEND_DATE BETWEEN '2024-01-01' AND '2024-12-31' OR RETURN_DATE IN ('2024-02-29','2024-03-01')"_qs;
    // Each value follows its target column: '张三  ' loses its trailing blanks, an all-blank value
    // becomes NULL and the date column gets ISO form.
    QTest::newRow("insert: blank to NULL, trailing blanks, date, number")
        << u"INSERT INTO SYS_USER_TABLE(USE_PASSWORD,USE_ID,USE_NAME,SYS_USER,STOP_RIGHT,CREATE_NAME,CREATE_DATE) VALUES('947','001','张三  ','是','有效','   ','12/11/2026')"_qs
        << u"INSERT INTO SYS_USER_TABLE(USE_PASSWORD,USE_ID,USE_NAME,SYS_USER,STOP_RIGHT,CREATE_NAME,CREATE_DATE) VALUES('947','001','张三','是','有效',NULL,'2026-12-11')"_qs;
    // For float columns a numeric text loses its quotes and blanks (' 12.50' becomes 12.5, '10'
    // becomes 10), a blank becomes NULL, and the unquoted 3 stays.
    QTest::newRow("insert of a numeric text into a float column")
        << u"INSERT INTO SYS_PRINT_TABLE(PRINT_NAME,TOP_MARGIN,BUTTOM_MARGIN,LEFT_MARGIN,RIGHT_MARGIN) VALUES('r',' 12.50','10',' ',3)"_qs
        << u"INSERT INTO SYS_PRINT_TABLE(PRINT_NAME,TOP_MARGIN,BUTTOM_MARGIN,LEFT_MARGIN,RIGHT_MARGIN) VALUES('r',12.5,10,NULL,3)"_qs;
    // A mixed-case column name and VALUES written right after the closing parenthesis pass through
    // untouched.
    QTest::newRow("mixed-case column and unquoted numbers")
        << u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,EDIT_RIGHT,DElETE_RIGHT)VALUES('001',1,2,'是','是','是')"_qs
        << u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,EDIT_RIGHT,DElETE_RIGHT)VALUES('001',1,2,'是','是','是')"_qs;
    // SET values and the compared key get the same treatment as INSERT values: date to ISO, blank
    // to NULL, '0001 ' trimmed.
    QTest::newRow("update: set values and the compared key normalised alike")
        << u"UPDATE ZR_ARCHIVE_LEND_TABLE SET RETURN_DATE = '12/11/2026', NOTE = '  ' WHERE LEND_ID = '0001 '"_qs
        << u"UPDATE ZR_ARCHIVE_LEND_TABLE SET RETURN_DATE = '2026-12-11', NOTE = NULL WHERE LEND_ID = '0001'"_qs;
    // Trailing blanks go from every compared text, the ideographic space included; leading and
    // inner blanks stay, whichever side the literal is on.
    QTest::newRow("text compared without its trailing blanks, inner and leading blanks kept")
        << u"SELECT * FROM SYS_USER_TABLE WHERE USE_NAME IN ('张三 ', ' 李 四　') OR 'U1  ' = USE_ID"_qs
        << u"SELECT * FROM SYS_USER_TABLE WHERE USE_NAME IN ('张三', ' 李 四') OR 'U1' = USE_ID"_qs;
    // Year-first forms with slashes or dashes and one-digit parts also become 'YYYY-MM-DD'.
    QTest::newRow("date literal of another form compared with a date column")
        << u"SELECT * FROM ZR_ARCHIVE_LEND_TABLE WHERE LEND_DATE >= '2024/3/5' AND RETURN_DATE < '2024-3-6'"_qs
        << u"SELECT * FROM ZR_ARCHIVE_LEND_TABLE WHERE LEND_DATE >= '2024-03-05' AND RETURN_DATE < '2024-03-06'"_qs;
    // Trimming works on the literal's value: the doubled quotes stay doubled and only the trailing
    // blank goes.
    QTest::newRow("quotes inside a value survive")
        << u"UPDATE SYS_COMPANY_TABLE SET COMPANY_NAME = 'O''Brien''s ' WHERE COMPANY_ID = '000001'"_qs
        << u"UPDATE SYS_COMPANY_TABLE SET COMPANY_NAME = 'O''Brien''s' WHERE COMPANY_ID = '000001'"_qs;
    // The default dialect leaves named parameters as written, :OLD_ ones included.
    QTest::newRow("named and old parameters pass")
        << u"UPDATE SYS_PRINT_NAME_TABLE SET PRINT_NAME = :PRINT_NAME WHERE PRINT_INDEX = :OLD_PRINT_INDEX AND PRINT_ID = :OLD_PRINT_ID"_qs
        << u"UPDATE SYS_PRINT_NAME_TABLE SET PRINT_NAME = :PRINT_NAME WHERE PRINT_INDEX = :OLD_PRINT_INDEX AND PRINT_ID = :OLD_PRINT_ID"_qs;
    // A date-like text inside a string literal is not compared with any column, so it stays.
    QTest::newRow("a date literal inside a string is left alone")
        << u"SELECT 'LEND_DATE = ''03/05/2024''' FROM ZR_ARCHIVE_LEND_TABLE"_qs
        << u"SELECT 'LEND_DATE = ''03/05/2024''' FROM ZR_ARCHIVE_LEND_TABLE"_qs;
    QTest::newRow("not in sub-select")
        << u"DELETE FROM SYS_RIGHT_TABLE WHERE NOT (USE_ID IN(SELECT USE_ID FROM SYS_USER_TABLE))"_qs
        << u"DELETE FROM SYS_RIGHT_TABLE WHERE NOT (USE_ID IN(SELECT USE_ID FROM SYS_USER_TABLE))"_qs;
  }
  void statements() {
    QFETCH(QString, dialect);
    QFETCH(QString, sqlite);
    // The two-argument call uses the default dialect, whose expected output is the column named
    // sqlite.
    QCOMPARE(translate(dialect, m_cat).sql, sqlite);
  }

  // The server's dialect: each rewrite the statements of this program need there.
  void postgres_data() {
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<QString>("postgres");
    // Names are quoted in the catalog's spelling (use_name becomes "USE_NAME"). Named parameters
    // become $n by first appearance, a name in any case reusing its number (:use_name is $1
    // again), and each is cast to its column's type.
    QTest::newRow("names quoted in the catalog's spelling, parameters numbered and cast")
        << u"UPDATE SYS_USER_TABLE SET use_name = :USE_NAME WHERE USE_ID = :OLD_USE_ID OR USE_NAME = :use_name"_qs
        << u"UPDATE \"SYS_USER_TABLE\" SET \"USE_NAME\" = $1::text WHERE \"USE_ID\" = $2::text OR \"USE_NAME\" = $1::text"_qs;
    // A bare star expands to the table's columns, each quoted.
    QTest::newRow("star becomes the table's columns")
        << u"SELECT * FROM SYS_COMPOSE_TABLE"_qs
        << u"SELECT \"COMPOSE_ID\", \"COMPOSE_NAME\" FROM \"SYS_COMPOSE_TABLE\""_qs;
    QTest::newRow("alias star")
        << u"SELECT C.* FROM SYS_COMPOSE_TABLE C"_qs
        << u"SELECT C.\"COMPOSE_ID\", C.\"COMPOSE_NAME\" FROM \"SYS_COMPOSE_TABLE\" C"_qs;
    // Over two tables every column is qualified, by the alias where there is one, otherwise by the
    // quoted table name.
    QTest::newRow("star over two tables")
        << u"SELECT * FROM SYS_COMPOSE_TABLE A, SYS_ID_TABLE"_qs
        << u"SELECT A.\"COMPOSE_ID\", A.\"COMPOSE_NAME\", \"SYS_ID_TABLE\".\"NAME_ID\", \"SYS_ID_TABLE\".\"AUTO_ID\" FROM \"SYS_COMPOSE_TABLE\" A, \"SYS_ID_TABLE\""_qs;
    // rowid stays unquoted and its parameter gets no cast, unlike parameters compared with catalog
    // columns.
    QTest::newRow("rowid is the hidden column")
        << u"SELECT rowid, USE_ID FROM SYS_USER_TABLE WHERE rowid = :R"_qs
        << u"SELECT rowid, \"USE_ID\" FROM \"SYS_USER_TABLE\" WHERE rowid = $1"_qs;
    // The FROM sub-select gets the generated alias zr_sub1, and an unnamed expression is named by
    // its input text.
    QTest::newRow("sub-select in FROM gets an alias, an expression its SQLite name")
        << u"SELECT COUNT(*) FROM (SELECT DISTINCT USE_ID FROM SYS_USER_TABLE)"_qs
        << u"SELECT COUNT(*) AS \"COUNT(*)\" FROM (SELECT DISTINCT \"USE_ID\" FROM \"SYS_USER_TABLE\") AS zr_sub1"_qs;
    // The GLOB pattern for "holds a non-digit" becomes a regular expression match on the bracket
    // class alone.
    QTest::newRow("digits only as a regular expression")
        << u"SELECT USE_ID FROM SYS_USER_TABLE WHERE NOT (USE_ID GLOB '*[^0-9]*') AND USE_ID <> ''"_qs
        << u"SELECT \"USE_ID\" FROM \"SYS_USER_TABLE\" WHERE NOT (\"USE_ID\" ~ '[^0-9]') AND \"USE_ID\" <> ''"_qs;
    // Text columns sort through zr.gbk. Ascending items get NULLS FIRST and descending ones NULLS
    // LAST; the date column is not wrapped.
    QTest::newRow("order: text by GBK, NULL first ascending, last descending")
        << u"SELECT USE_ID, USE_NAME FROM SYS_USER_TABLE ORDER BY USE_NAME DESC, CREATE_DATE"_qs
        << u"SELECT \"USE_ID\", \"USE_NAME\" FROM \"SYS_USER_TABLE\" ORDER BY zr.gbk(\"USE_NAME\") DESC NULLS LAST, \"CREATE_DATE\" NULLS FIRST"_qs;
    // ORDER BY 2 resolves to the second select item, a text column, and is written as that wrapped
    // column instead of the position.
    QTest::newRow("order by position of a text column")
        << u"SELECT USE_ID, USE_NAME FROM SYS_USER_TABLE ORDER BY 2"_qs
        << u"SELECT \"USE_ID\", \"USE_NAME\" FROM \"SYS_USER_TABLE\" ORDER BY zr.gbk(\"USE_NAME\") NULLS FIRST"_qs;
    // DISTINCT is dropped, leaving a double space, and GROUP BY 1 is added before the GBK
    // ordering.
    QTest::newRow("distinct ordered by GBK groups instead")
        << u"SELECT DISTINCT USE_NAME FROM SYS_USER_TABLE ORDER BY USE_NAME"_qs
        << u"SELECT  \"USE_NAME\" FROM \"SYS_USER_TABLE\" GROUP BY 1 ORDER BY zr.gbk(\"USE_NAME\") NULLS FIRST"_qs;
    // Text comparisons wrap both sides in zr.gbk, including a cast parameter and both BETWEEN
    // bounds; the date column stays bare and its literal goes to ISO form.
    QTest::newRow("text ranges compare GBK")
        << u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_NAME >= :N AND USE_ID BETWEEN 'a' AND 'b' AND CREATE_DATE < '03/05/2024'"_qs
        << u"SELECT \"USE_ID\" FROM \"SYS_USER_TABLE\" WHERE zr.gbk(\"USE_NAME\") >= zr.gbk($1::text) AND zr.gbk(\"USE_ID\") BETWEEN zr.gbk('a') AND zr.gbk('b') AND \"CREATE_DATE\" < '2024-03-05'"_qs;
    QTest::newRow("MAX of a piece of text is GBK's")
        << u"SELECT MAX(SUBSTRING(ARCHIVE_ID FROM 5 FOR 6)) FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = :T"_qs
        << u"SELECT zr.max(zr.substring(\"ARCHIVE_ID\", 5, 6)) AS \"MAX(SUBSTRING(ARCHIVE_ID FROM 5 FOR 6))\" FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE \"ARCHIVE_TYPE_ID\" = $1::text"_qs;
    // The prefix test becomes LIKE: the literal's own _ and % are escaped with backslashes, one
    // unescaped % is appended, and ESCAPE names the backslash.
    QTest::newRow("category prefix as LIKE, its wildcards escaped")
        << u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '2_%'"_qs
        << u"SELECT \"ARCHIVE_ID\" FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE (\"ARCHIVE_TYPE_ID\" LIKE '2\\_\\%%' ESCAPE '\\')"_qs;
    // A slice not starting at position 1 is compared through zr.gbk on both sides.
    QTest::newRow("piece of text compared by GBK")
        << u"SELECT ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE SUBSTRING(ARCHIVE_ID FROM 2 FOR 2) > 'a'"_qs
        << u"SELECT \"ARCHIVE_ID\" FROM \"ZR_ARCHIVE_MASTER_TABLE\" WHERE zr.gbk(zr.substring(\"ARCHIVE_ID\", 2, 2)) > zr.gbk('a')"_qs;
    // Literals take their column's type: 5 against a text column becomes '5', and '1.50' against a
    // float column becomes 1.5.
    QTest::newRow("typed literals")
        << u"SELECT PRINT_NAME FROM SYS_PRINT_TABLE WHERE PRINT_NAME = 5 OR TOP_MARGIN > '1.50'"_qs
        << u"SELECT \"PRINT_NAME\" FROM \"SYS_PRINT_TABLE\" WHERE \"PRINT_NAME\" = '5' OR \"TOP_MARGIN\" > 1.5"_qs;
    // Each LIKE without an escape gets ESCAPE '', so the backslash in 'a\%' is an ordinary
    // character; a parameter inside a concatenation gets no cast.
    QTest::newRow("LIKE without an escape character")
        << u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_NAME LIKE '%' || :N || '%' AND USE_ID LIKE 'a\\%'"_qs
        << u"SELECT \"USE_ID\" FROM \"SYS_USER_TABLE\" WHERE \"USE_NAME\" LIKE '%' || $1 || '%' ESCAPE '' AND \"USE_ID\" LIKE 'a\\%' ESCAPE ''"_qs;
    // An INSERT gains RETURNING rowid; the parameter for the integer column is cast ::integer, and
    // 12 for the text column becomes '12'.
    QTest::newRow("insert returns the rowid, a number into text is text")
        << u"INSERT INTO SYS_COMPOSE_TABLE(COMPOSE_ID, COMPOSE_NAME) VALUES(:ID, 12)"_qs
        << u"INSERT INTO \"SYS_COMPOSE_TABLE\"(\"COMPOSE_ID\", \"COMPOSE_NAME\") VALUES($1::integer, '12') RETURNING rowid"_qs;
    // Aliases are quoted as written, Id keeping its case, and ORDER BY cnt is matched to the alias
    // CNT without regard to case.
    QTest::newRow("result names as written")
        << u"SELECT COUNT(*) CNT, USE_ID AS Id FROM SYS_USER_TABLE GROUP BY USE_ID ORDER BY cnt DESC"_qs
        << u"SELECT COUNT(*) \"CNT\", \"USE_ID\" AS \"Id\" FROM \"SYS_USER_TABLE\" GROUP BY \"USE_ID\" ORDER BY \"CNT\" DESC NULLS LAST"_qs;
    QTest::newRow("IFNULL and CAST")
        << u"SELECT IFNULL(TOP_MARGIN, 0), CAST(LEFT_MARGIN AS REAL) AS L FROM SYS_PRINT_TABLE"_qs
        << u"SELECT COALESCE(\"TOP_MARGIN\", 0) AS \"IFNULL(TOP_MARGIN, 0)\", CAST(\"LEFT_MARGIN\" AS double precision) AS \"L\" FROM \"SYS_PRINT_TABLE\""_qs;
    QTest::newRow("EXTRACT from date text")
        << u"SELECT EXTRACT(YEAR FROM LEND_DATE) FROM ZR_ARCHIVE_LEND_TABLE"_qs
        << u"SELECT CAST(substr(\"LEND_DATE\", 1, 4) AS INTEGER) AS \"EXTRACT(YEAR FROM LEND_DATE)\" FROM \"ZR_ARCHIVE_LEND_TABLE\""_qs;
    // ORDER BY ARCHIVE_ID takes the result alias over the column of table A, and the output is not
    // wrapped in zr.gbk.
    QTest::newRow("order by a result name before a column of that name")
        << u"SELECT (SELECT B.ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE B WHERE B.ARCHIVE_RECORD_ID = A.ARCHIVE_RECORD_ID) AS ARCHIVE_ID FROM ZR_ARCHIVE_DETAIL_TABLE A ORDER BY ARCHIVE_ID DESC"_qs
        << u"SELECT (SELECT B.\"ARCHIVE_ID\" FROM \"ZR_ARCHIVE_MASTER_TABLE\" B WHERE B.\"ARCHIVE_RECORD_ID\" = A.\"ARCHIVE_RECORD_ID\") AS \"ARCHIVE_ID\" FROM \"ZR_ARCHIVE_DETAIL_TABLE\" A ORDER BY \"ARCHIVE_ID\" DESC NULLS LAST"_qs;
    // The index name stays unquoted while the catalog table and its column are quoted.
    QTest::newRow("an index on a catalog table, the table written right before its columns")
        << u"CREATE INDEX IF NOT EXISTS ZRX_TEXT_FIELD7 ON ZR_ARCHIVE_MASTER_TABLE(TEXT_FIELD7)"_qs
        << u"CREATE INDEX IF NOT EXISTS ZRX_TEXT_FIELD7 ON \"ZR_ARCHIVE_MASTER_TABLE\"(\"TEXT_FIELD7\")"_qs;
    // An ORDER BY alias of a text column, matched without regard to case, is replaced by the
    // wrapped column itself.
    QTest::newRow("order by the result name of a text column")
        << u"SELECT USE_NAME N FROM SYS_USER_TABLE ORDER BY n"_qs
        << u"SELECT \"USE_NAME\" \"N\" FROM \"SYS_USER_TABLE\" ORDER BY zr.gbk(\"USE_NAME\") NULLS FIRST"_qs;
  }
  void postgres() {
    QFETCH(QString, dialect);
    QFETCH(QString, postgres);
    QCOMPARE(translate(dialect, m_cat, zr::sql::Dialect::Postgres).sql, postgres);
  }

  void postgresParameters() {
    // :b, :A and :B name only two parameters because names fold to upper case; positional lists
    // them by first appearance, B then A, and the third occurrence reuses the first slot.
    const auto tr = translate(u"UPDATE SYS_USER_TABLE SET USE_NAME = :b WHERE USE_ID = :A AND NOTE = :B"_qs,
                              m_cat, zr::sql::Dialect::Postgres);
    QCOMPARE(tr.positional, (QStringList{u"B"_qs, u"A"_qs}));
    // The UPDATE leaves returningRowid unset, while the INSERT below sets it.
    QVERIFY(!tr.returningRowid);
    QVERIFY(translate(u"INSERT INTO SYS_ID_TABLE(NAME_ID) VALUES('x')"_qs, m_cat, zr::sql::Dialect::Postgres)
                .returningRowid);
    // the server keeps 63 bytes of a name: the engine gets the whole name back by the cut one
    const QString longExpr =
        u"USE_ID || '|' || USE_NAME || '|' || COALESCE(USE_PASSWORD, '-') || '|' || 档案"_qs;
    const auto names = translate(QString(u"SELECT "_qs + longExpr + u" FROM SYS_USER_TABLE"_qs), m_cat,
                                 zr::sql::Dialect::Postgres);
    // The one overlong select item gives one entry, keyed by the name as the server will cut it.
    QCOMPARE(names.longResultNames.size(), 1);
    const QString cut = names.longResultNames.keys().first();
    QCOMPARE(names.longResultNames.value(cut), longExpr);
    // The first 63 characters of longExpr are ASCII and end with the COALESCE call, so the cut
    // must fit 63 UTF-8 bytes and still keep more than 55 characters.
    QVERIFY(cut.toUtf8().size() <= 63 && longExpr.startsWith(cut) && cut.size() > 55);
    // The default dialect builds no positional list and asks no INSERT for its rowid.
    const auto lite = translate(u"INSERT INTO SYS_ID_TABLE(NAME_ID) VALUES(:X)"_qs, m_cat);
    QVERIFY(lite.positional.isEmpty());
    QVERIFY(!lite.returningRowid);
  }

  void parameterTargets() {
    // Names fold to upper case, so :lend_date is found as LEND_DATE; a VALUES parameter is marked
    // as a write and carries its target column, a Date here.
    const auto tr = translate(
        u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(LEND_ID, LEND_DATE) VALUES(:LEND_ID, :lend_date)"_qs, m_cat);
    QVERIFY(tr.params.value(u"LEND_DATE"_qs).write);
    QCOMPARE(tr.params.value(u"LEND_DATE"_qs).column.kind, zr::sql::ColumnKind::Date);
    // A parameter in a WHERE comparison is a read, bound to the column it is compared with.
    const auto where = translate(u"SELECT * FROM ZR_ARCHIVE_LEND_TABLE WHERE RETURN_DATE < :D"_qs, m_cat);
    QVERIFY(!where.params.value(u"D"_qs).write);
    QCOMPARE(where.params.value(u"D"_qs).column.name, u"RETURN_DATE"_qs);
    QCOMPARE(where.tables, QStringList{u"ZR_ARCHIVE_LEND_TABLE"_qs});
    QVERIFY(where.readsRows);
  }

  void refusals_data() {
    QTest::addColumn<QString>("dialect");
    // true expects ConversionError, for a value that cannot be converted for its column; false
    // expects EngineError, for a statement that cannot be parsed.
    QTest::addColumn<bool>("conversion");
    // Month 13 and day 45 cannot become an ISO date, so translation throws instead of passing the
    // literal on.
    QTest::newRow("impossible date compared")
        << u"SELECT * FROM ZR_ARCHIVE_LEND_TABLE WHERE LEND_DATE = '13/45/2024'"_qs << true;
    QTest::newRow("text into a date column")
        << u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(LEND_ID, LEND_DATE) VALUES('1','soon')"_qs << true;
    QTest::newRow("text into a number column")
        << u"UPDATE SYS_PRINT_TABLE SET TOP_MARGIN = 'wide'"_qs << true;
    QTest::newRow("unterminated literal") << u"SELECT * FROM SYS_USER_TABLE WHERE USE_ID = 'x"_qs << false;
    QTest::newRow("extract without from")
        << u"SELECT EXTRACT(YEAR LEND_DATE) FROM ZR_ARCHIVE_LEND_TABLE"_qs << false;
  }
  void refusals() {
    QFETCH(QString, dialect);
    QFETCH(bool, conversion);
    if (conversion)
      QVERIFY_THROWS_EXCEPTION(zr::sql::ConversionError, translate(dialect, m_cat));
    else
      QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError, translate(dialect, m_cat));
  }
};

// Generates main without creating an application object; no test here needs an event loop.
QTEST_APPLESS_MAIN(TestTranslator)
#include "tst_translator.moc"
