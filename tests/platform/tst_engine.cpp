/*
 * A Qt Test suite that drives the SQL layer (Database, Query, Transaction, schema changes and
 * table maintenance) through statements and checks what the engine stores, returns and refuses.
 * Before each test function a fresh TestEnv installs and opens a database. Each test writes rows,
 * reads them back with the column and rows helpers, and compares the results or the thrown
 * EngineError and ConversionError. The same tests run on the embedded SQLite back end or on a
 * server, and onServer picks the expected message text, lock case or skip. A few tests run only on
 * one back end: the Postgres cache test, the query-plan test, the damaged-file test and the
 * maintenance test.
 */
#include "db/errortext.h"
#include "platform/sql/database.h"
#include "platform/sql/schemachange.h"
#include "platform/sql/tablemaintenance.h"
#include "tests/support/testenv.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <sqlite3.h>

using namespace zr::sql;

using zr::test::column;
using zr::test::rows;

// Each private slot is one test function. Qt Test calls init before it and cleanup after it, so no
// test sees another's rows.
class TestEngine : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points into the Database owned by m_env and is valid only between init and cleanup.
  Database *m_db = nullptr;
  // An empty server name means the embedded SQLite file is in use. Any other value means a server
  // back end, whose messages and locking differ.
  bool onServer() const { return !m_env->server().isEmpty(); }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    // installAndOpen returns a reference held by m_env, so m_db must not outlive m_env.
    m_db = &m_env->installAndOpen();
  }
  void cleanup() {
    // Cleared before m_env is reset so that m_db never holds the address of a destroyed Database.
    m_db = nullptr;
    m_env.reset();
  }

  // Widths count GBK bytes: 10 Chinese characters fill string(20), 11 are refused whole.
  void widths_data() {
    // The expected widths are for USE_NAME, a string(20) column (readingQueryStaysOpen checks that
    // width is 20). Each Chinese character takes two GBK bytes. For example, 19 ASCII bytes plus
    // one character come to 21 bytes and are refused, even though that is only 20 characters.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");
    QTest::newRow("20 bytes chinese") << u"一二三四五六七八九十"_qs << true;
    QTest::newRow("22 bytes chinese") << u"一二三四五六七八九十一"_qs << false;
    QTest::newRow("20 ascii") << QString(20, u'x') << true;
    QTest::newRow("21 ascii") << QString(21, u'x') << false;
    QTest::newRow("19 ascii + one chinese") << (QString(19, u'x') + u"档"_qs) << false;
  }
  void widths() {
    QFETCH(QString, name);
    QFETCH(bool, fits);
    // sqlQuote turns the name into a single literal, so the only thing under test is the stored
    // width.
    const QString sql = u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('001'," % sqlQuote(name) % u')';
    if (fits) {
      m_db->exec(sql);
      QCOMPARE(column(*m_db, u"SELECT USE_NAME FROM SYS_USER_TABLE"_qs), QStringList{name});
      return;
    }
    try {
      m_db->exec(sql);
      QFAIL("too long a value was stored");
    } catch (const EngineError &e) {
      // A refused width must report exactly this error record and this user message.
      QVERIFY(e.first().is(10029, 39, 45));
      QCOMPARE(zr::db::messageFor(e), u"数据太大,不能保存数据"_qs);
    }
    // The count of zero shows that a refused value is not stored cut short; no row exists at all.
    QCOMPARE(column(*m_db, u"SELECT COUNT(*) FROM SYS_USER_TABLE"_qs), QStringList{u"0"_qs});
  }

  // The check holds on writes the translator cannot see into, too.
  void widthHeldOnExpressions() {
    // Five characters are 10 GBK bytes. Doubling them gives 20 bytes, and the added 'x' makes 21,
    // one past the width, so the UPDATE must fail.
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('001','一二三四五')"_qs);
    QVERIFY_THROWS_EXCEPTION(
        EngineError, m_db->exec(u"UPDATE SYS_USER_TABLE SET USE_NAME = USE_NAME || USE_NAME || 'x'"_qs));
    // The row keeps its old value, so the failed UPDATE changed nothing.
    QCOMPARE(column(*m_db, u"SELECT USE_NAME FROM SYS_USER_TABLE"_qs), QStringList{u"一二三四五"_qs});
  }

  void errorRecords() {
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('001','a')"_qs);
    try {
      m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('001','b')"_qs);
      QFAIL("duplicate key stored");
    } catch (const EngineError &e) {
      // A second row with key '001' must fail with exactly this record and user message.
      QVERIFY(e.first().is(9729, 38, 1));
      QCOMPARE(zr::db::messageFor(e), u"数据库主键重复"_qs);
    }
    // the message names the missing table or column as the statement wrote it
    const std::pair<QString, QString> missing[] = {
        {u"SELECT * FROM NO_SUCH_TABLE"_qs, u"NO_SUCH_TABLE"_qs},
        {u"SELECT No_Such_Column FROM SYS_USER_TABLE"_qs, u"No_Such_Column"_qs}};
    for (const auto &[sql, name] : missing) {
      try {
        m_db->exec(sql);
        QFAIL("missing table or column read");
      } catch (const EngineError &e) {
        // These errors carry code 0, and their text comes from the back end. PostgreSQL says "does
        // not exist" and SQLite says "no such", so only that phrase and the name as written are
        // checked.
        QCOMPARE(e.first().errorCode, 0);
        QVERIFY2(e.message().contains(onServer() ? u"does not exist" : u"no such"), qPrintable(e.message()));
        QVERIFY2(e.message().contains(name), qPrintable(e.message()));
        QVERIFY(zr::db::messageFor(e).startsWith(u"数据库操作错误"));
        // technicalText must begin with this fixed prefix and a tab, whatever the back end's own
        // text is.
        QVERIFY(zr::db::technicalText(e).startsWith(u"EDBEngineError:ErrorCode: (0,0,0,1)\t"));
      }
    }
    // a second connection holding a write lock makes this one's write fail as a locked table (on
    // the server a row lock: the same key written by both)
    Database other;
    // A second connection on the same directory opens a transaction and inserts a row, so it holds
    // a write lock until tx is destroyed at the end of the function.
    other.open(m_db->directory());
    Transaction tx(other);
    other.exec(u"INSERT INTO SYS_USER_TABLE(USE_ID) VALUES('009')"_qs);
    // Only a connection with an SQLite handle gets a 1 ms busy timeout, so the blocked write fails
    // at once instead of retrying.
    if (m_db->handle())
      sqlite3_busy_timeout(m_db->handle(), 1);
    try {
      // On SQLite any write is blocked by the other connection's lock, so a different key is used.
      // On the server only a row lock blocks, so the same key '009' must be written.
      m_db->exec(onServer() ? u"INSERT INTO SYS_USER_TABLE(USE_ID) VALUES('009')"_qs
                            : u"INSERT INTO SYS_USER_TABLE(USE_ID) VALUES('010')"_qs);
      QFAIL("write through a lock");
    } catch (const EngineError &e) {
      QVERIFY(e.first().is(10243, 40, 3));
    }
  }

  void openFailures() {
    Database db;
    try {
      // Opening a directory that does not exist must throw this record rather than create
      // anything.
      db.open(m_env->root() + u"/nowhere");
      QFAIL("opened a missing directory");
    } catch (const EngineError &e) {
      QVERIFY(e.first().is(10770, 42, 18));
    }
    if (onServer())
      QSKIP("a damaged file: the embedded back end only");
    QDir().mkpath(m_env->root() + u"/junk");
    QFile f(m_env->root() + u"/junk/" + QString::fromUtf16(kDatabaseFile));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' are not an SQLite database. Opening the directory must throw, and
    // checkFile must return a non-empty report for this file and an empty one for the real file.
    f.write(QByteArray(8192, 'x'));
    f.close();
    QVERIFY_THROWS_EXCEPTION(EngineError, db.open(m_env->root() + u"/junk"));
    QVERIFY(!Database::checkFile(f.fileName()).isEmpty());
    QVERIFY(Database::checkFile(m_db->filePath()).isEmpty());
  }

  void blankAsNullAndOrder() {
    // The last name is blanks only and is expected to be stored as NULL (row 6). The others must
    // sort in GBK byte order: ASCII "Zoe" comes first because its bytes are below any two-byte
    // character.
    const QStringList names{u"张三"_qs, u"阿明"_qs, u"王五"_qs, u"李四"_qs, u"Zoe"_qs, u"  "_qs};
    int n = 0;
    for (const QString &name : names)
      m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('" % QString::number(++n) % u"'," %
                 sqlQuote(name) % u')');
    QCOMPARE(column(*m_db,
                    u"SELECT USE_NAME FROM SYS_USER_TABLE WHERE NOT (USE_NAME IS NULL) ORDER BY USE_NAME"_qs),
             (QStringList{u"Zoe"_qs, u"阿明"_qs, u"李四"_qs, u"王五"_qs, u"张三"_qs}));
    QCOMPARE(column(*m_db, u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_NAME IS NULL"_qs),
             QStringList{u"6"_qs});
    // MIN skips the NULL from the blank name and returns the lowest in GBK order.
    QCOMPARE(column(*m_db, u"SELECT MIN(USE_NAME) FROM SYS_USER_TABLE"_qs), QStringList{u"Zoe"_qs});
  }

  void datesAndNumbers() {
    // '03/05/2024' is month/day/year and '2024-4-1' has single digits. Both must be stored as ISO
    // dates, and the WHERE must match the stored date through the same literal form.
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_DATE,RETURN_LIMIT_DATE) VALUES('A1','1','03/05/2024','2024-4-1')"_qs);
    QCOMPARE(column(*m_db, u"SELECT LEND_DATE FROM ZR_ARCHIVE_LEND_TABLE WHERE LEND_DATE = '03/05/2024'"_qs),
             QStringList{u"2024-03-05"_qs});
    QCOMPARE(column(*m_db, u"SELECT RETURN_LIMIT_DATE FROM ZR_ARCHIVE_LEND_TABLE"_qs),
             QStringList{u"2024-04-01"_qs});
    // Columns left out of the INSERT stay NULL, so RETURN_DATE starts empty.
    QCOMPARE(column(*m_db, u"SELECT COUNT(*) FROM ZR_ARCHIVE_LEND_TABLE WHERE NOT(RETURN_DATE IS NULL)"_qs),
             QStringList{u"0"_qs});
    // Month 13 cannot be converted, so ConversionError is thrown before anything is written.
    QVERIFY_THROWS_EXCEPTION(ConversionError,
                             m_db->exec(u"UPDATE ZR_ARCHIVE_LEND_TABLE SET RETURN_DATE = '2024-13-01'"_qs));
    // an expression is held to the column's kind as well
    QVERIFY_THROWS_EXCEPTION(
        ConversionError, m_db->exec(u"UPDATE ZR_ARCHIVE_LEND_TABLE SET RETURN_DATE = LEND_DATE || 'x'"_qs));
    // An unknown name on the right-hand side is an engine error, not a conversion error.
    QVERIFY_THROWS_EXCEPTION(EngineError,
                             m_db->exec(u"UPDATE SYS_PRINT_TABLE SET TOP_MARGIN = NOTE_NOT_A_COLUMN"_qs));
  }

  void parameters() {
    // Parameter names are written with a colon and in capitals in the SQL.
    Query ins(
        *m_db,
        u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_DATE,NOTE) VALUES(:A,:L,:D,:N)"_qs);
    ins.bind(u":A"_qs, u"A1"_qs);
    // "l" binds :L and "D" binds :D, so binding ignores case and the leading colon.
    ins.bind(u"l"_qs, u"7"_qs);
    ins.bind(u"D"_qs, QDate(2024, 3, 5));
    // NOTE keeps its trailing blanks here only so that later reads can show how they are stored.
    ins.bind(u"N"_qs, u"备注  "_qs);
    QCOMPARE(ins.exec(), 1);
    Query upd(
        *m_db,
        u"UPDATE ZR_ARCHIVE_LEND_TABLE SET RETURN_DATE = :R, NOTE = :N WHERE LEND_ID = :OLD_LEND_ID AND ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"_qs);
    // A dialect date bound as text is converted to the column's date kind.
    upd.bind(u"R"_qs, u"03/06/2024"_qs);
    upd.bind(u"N"_qs, u" "_qs);
    upd.bind(u"OLD_LEND_ID"_qs, u"7"_qs);
    upd.bind(u"OLD_ARCHIVE_RECORD_ID"_qs, u"A1"_qs);
    QCOMPARE(upd.exec(), 1);
    Query q(*m_db, u"SELECT RETURN_DATE, NOTE FROM ZR_ARCHIVE_LEND_TABLE WHERE RETURN_DATE > :D"_qs);
    // The bound text compares as a date: 2024-03-06 is after 2024-03-05. As plain text,
    // '2024-03-06' against '03/05/2024' would not be a date comparison.
    q.bind(u"D"_qs, u"03/05/2024"_qs);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"2024-03-06"_qs);
    QVERIFY(q.isNull(1));
    QCOMPARE(q.columnDef(0).kind, ColumnKind::Date);
    QVERIFY(!q.next());
    Query bad(*m_db, u"UPDATE ZR_ARCHIVE_LEND_TABLE SET RETURN_DATE = :R"_qs);
    // bind already knows :R is a date column, so bad text throws at bind time, before exec. A name
    // not in the statement throws an EngineError.
    QVERIFY_THROWS_EXCEPTION(ConversionError, bad.bind(u"R"_qs, u"yesterday"_qs));
    QVERIFY_THROWS_EXCEPTION(EngineError, bad.bind(u"NOPE"_qs, 1));
  }

  void quotesNeverBreakAStatement() {
    // The value contains a quote, a semicolon and a comment marker. sqlQuote must keep it one
    // literal, stored and matched unchanged.
    const QString nasty = u"');DELETE FROM SYS_ID_TABLE--"_qs;
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,NOTE) VALUES('1'," % sqlQuote(nasty) % u')');
    QCOMPARE(column(*m_db, u"SELECT NOTE FROM SYS_USER_TABLE WHERE NOTE = " % sqlQuote(nasty)),
             QStringList{nasty});
    // two statements in one text are refused, not run
    QVERIFY_THROWS_EXCEPTION(EngineError,
                             m_db->exec(u"DELETE FROM SYS_USER_TABLE; DELETE FROM SYS_ID_TABLE"_qs));
    // One row remains, so neither DELETE of the two-statement text ran.
    QCOMPARE(column(*m_db, u"SELECT COUNT(*) FROM SYS_USER_TABLE"_qs), QStringList{u"1"_qs});
  }

  void unencodableRefused() {
    try {
      // The emoji has no GBK code, so the INSERT must fail with a ConversionError that names GBK.
      m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('1','a😀')"_qs);
      QFAIL("stored text GBK cannot hold");
    } catch (const ConversionError &e) {
      QVERIFY(e.message().contains(u"GBK"));
    }
  }

  // A refused statement inside a unit of work takes back only itself: the clerk's other rows of the
  // same save go on and commit (the server aborts a whole transaction on any error otherwise).
  void refusedStatementLeavesTheUnitOfWork() {
    {
      // Inside the outer transaction, a duplicate key and a bad column are each refused while
      // '001' stays. The inner transaction commits '002' despite its own refused duplicate.
      Transaction tx(*m_db);
      m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('001','a')"_qs);
      QVERIFY_THROWS_EXCEPTION(
          EngineError, m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('001','b')"_qs));
      QVERIFY_THROWS_EXCEPTION(EngineError, m_db->exec(u"SELECT NO_SUCH_COLUMN FROM SYS_USER_TABLE"_qs));
      {
        Transaction inner(*m_db);
        m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('002','c')"_qs);
        QVERIFY_THROWS_EXCEPTION(
            EngineError, m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('002','d')"_qs));
        inner.commit();
      }
      m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('003','e')"_qs);
      // the same statement again and again, refused in between
      Query ins(*m_db, u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES(:ID,'f')"_qs);
      ins.bind(u"ID"_qs, u"004"_qs);
      ins.exec();
      ins.reset();
      ins.bind(u"ID"_qs, u"004"_qs);
      QVERIFY_THROWS_EXCEPTION(EngineError, ins.exec());
      ins.reset();
      ins.bind(u"ID"_qs, u"005"_qs);
      ins.exec();
      tx.commit();
    }
    // Refused rows 'b' and 'd' and the second 004 are missing. Every other row in the unit of work
    // committed.
    QCOMPARE(rows(*m_db, u"SELECT USE_ID, USE_NAME FROM SYS_USER_TABLE ORDER BY USE_ID"_qs),
             (QStringList{u"001|a"_qs, u"002|c"_qs, u"003|e"_qs, u"004|f"_qs, u"005|f"_qs}));
  }

  // A list reads its rows as it needs them: a query stays open over thousands of rows while other
  // statements read and write on the same connection, and sees the rows as they were when it began.
  // A day's work sends many texts that differ only in a literal; the server keeps a bounded
  // number of them prepared, and each still runs after the others were let go.
  void serverKeepsFewStatementsPrepared() {
    // pg_prepared_statements exists only on PostgreSQL.
    if (m_db->dialect() != Dialect::Postgres)
      QSKIP("the server's prepared statements");
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('001','a')"_qs);
    for (int round = 0; round < 2; ++round) {
      Transaction tx(*m_db);
      // Each of the 1200 UPDATE texts differs only in its literal, so each is a new statement
      // text. 1200 is above the limit of 500 checked below.
      for (int i = 0; i < 1200; ++i)
        QCOMPARE(m_db->exec(u"UPDATE SYS_USER_TABLE SET NOTE = '"_qs % QString::number(i) %
                            u"' WHERE USE_ID = '001'"_qs),
                 1);
      Query held(*m_db, u"SELECT COUNT(*) FROM pg_prepared_statements"_qs);
      QVERIFY(held.next());
      // At most 500 statements may be prepared on the server after 1200 distinct texts in one
      // transaction.
      QVERIFY2(held.integer(0) <= 500, qPrintable(QString::number(held.integer(0))));
      tx.commit();
    }
    // The second round ends with i = 1199, so that value is in NOTE.
    QCOMPARE(column(*m_db, u"SELECT NOTE FROM SYS_USER_TABLE"_qs), QStringList{u"1199"_qs});
  }

  void readingQueryStaysOpen() {
    {
      Transaction tx(*m_db);
      Query ins(*m_db, u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES(:ID,:NAME)"_qs);
      for (int i = 0; i < 2500; ++i) {
        // "%05d" gives ids 00000 to 02499, so ORDER BY USE_ID matches insert order and the loop
        // can check each id with the same format.
        ins.bind(u"ID"_qs, QString::asprintf("%05d", i));
        ins.bind(u"NAME"_qs, QString(u"名" % QString::number(i)));
        ins.exec();
        // reset comes before the next bind, as refusedStatementLeavesTheUnitOfWork requires.
        ins.reset();
      }
      tx.commit();
    }
    Query list(*m_db, u"SELECT USE_ID, USE_NAME FROM SYS_USER_TABLE ORDER BY USE_ID"_qs);
    QCOMPARE(list.columnCount(), 2);
    QCOMPARE(list.columnName(1), u"USE_NAME"_qs);
    QCOMPARE(list.columnDef(1).width, 20);
    int n = 0;
    while (list.next()) {
      QCOMPARE(list.value(0).toString(), QString::asprintf("%05d", n));
      // At n = 0, 700, 1400 and 2100, another statement writes and reads on the same connection
      // while list is still open. Only the first DELETE finds row 02499; later ones delete
      // nothing.
      if (n % 700 == 0) {
        m_db->exec(u"DELETE FROM SYS_USER_TABLE WHERE USE_ID = '02499'"_qs);
        QCOMPARE(column(*m_db, u"SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID < '00010'"_qs),
                 QStringList{u"10"_qs});
      }
      ++n;
    }
    // Either count is accepted, so the test does not require list to see or skip the deleted row.
    // It only requires that reading goes on to the end.
    QVERIFY2(n == 2500 || n == 2499, qPrintable(QString::number(n)));
    // The DELETE took effect for statements after it.
    QCOMPARE(column(*m_db, u"SELECT COUNT(*) FROM SYS_USER_TABLE"_qs), QStringList{u"2499"_qs});
  }

  void transactionsRollBack() {
    {
      Transaction tx(*m_db);
      m_db->exec(u"INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('档案编号','是')"_qs);
      {
        Transaction inner(*m_db);
        m_db->exec(u"INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('分类编号','1')"_qs);
      } // inner rolled back
      tx.commit();
    }
    {
      Transaction tx(*m_db);
      // tx is destroyed without commit, so the DELETE is rolled back like the inner insert above.
      m_db->exec(u"DELETE FROM SYS_ID_TABLE"_qs);
    }
    QCOMPARE(column(*m_db, u"SELECT NAME_ID FROM SYS_ID_TABLE"_qs), QStringList{u"档案编号"_qs});
  }

  void prefixUsesTheIndex() {
    if (onServer())
      QSKIP("SQLite's query plan: the embedded back end only");
    // Column 3 of SQLite's EXPLAIN QUERY PLAN rows is the detail text, and all rows are joined
    // before the search.
    Query plan(
        *m_db,
        u"EXPLAIN QUERY PLAN SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE WHERE SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '201'"_qs);
    QString text;
    while (plan.next())
      text += plan.value(3).toString();
    // A SUBSTRING from position 1 compared with a literal must become a range on ARCHIVE_TYPE_ID,
    // which lets SQLite search its index.
    QVERIFY2(text.contains(u"SEARCH") && text.contains(u"ARCHIVE_TYPE_ID>? AND ARCHIVE_TYPE_ID<?"),
             qPrintable(text));
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID) VALUES('A1','201'),('A2','201003'),('A3','2010'),('A4','202'),('A5','20')"_qs);
    QCOMPARE(
        column(
            *m_db,
            u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '201' ORDER BY ARCHIVE_RECORD_ID"_qs),
        (QStringList{u"A1"_qs, u"A2"_qs, u"A3"_qs}));
  }

  // A value compared with a text column meets it as it was stored: without trailing blanks.
  void textComparedAsStored() {
    // Both values are stored without their trailing blanks ('U1', '张三'), and the compared literal
    // '张三 ' loses its blank too.
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('U1 ','张三  ')"_qs);
    QCOMPARE(column(*m_db, u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_NAME = '张三 '"_qs),
             QStringList{u"U1"_qs});
    Query q(*m_db, u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_NAME = :N AND USE_ID IN (:A, 'x')"_qs);
    // The bound name ends with the full-width blank U+3000, and the bound id ends with an ASCII
    // blank. Both must still match the stored row.
    q.bind(u"N"_qs, u"张三　"_qs);
    q.bind(u"A"_qs, u"U1 "_qs);
    QVERIFY(q.next());
    QCOMPARE(m_db->exec(u"UPDATE SYS_USER_TABLE SET NOTE = 'n' WHERE USE_ID = 'U1 '"_qs), 1);
    QCOMPARE(column(*m_db, u"SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_NAME = ' 张三'"_qs),
             QStringList{u"0"_qs}); // leading blanks are stored, and so compared
  }

  // SUBSTRING as the dialect has it, whatever SQLite's substr does with such arguments.
  void substringAsTheDialect_data() {
    // The expected values follow from 'abcdef' as positions 1 to 6. FROM 0 FOR 3 covers 0 to 2 and
    // gives 'ab'. FROM -1 FOR 3 covers -1 to 1 and gives 'a'. FROM -5 FOR 3 ends at -3, before the
    // text, and gives nothing.
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside") << u"SUBSTRING(USE_NAME FROM 2 FOR 3)"_qs << u"bcd"_qs;
    QTest::newRow("start 0 counts a place before the text")
        << u"SUBSTRING(USE_NAME FROM 0 FOR 3)"_qs << u"ab"_qs;
    QTest::newRow("negative start") << u"SUBSTRING(USE_NAME FROM -1 FOR 3)"_qs << u"a"_qs;
    QTest::newRow("start before the text ends before it")
        << u"SUBSTRING(USE_NAME FROM -5 FOR 3)"_qs << QString();
    QTest::newRow("to the end") << u"SUBSTRING(USE_NAME FROM 5)"_qs << u"ef"_qs;
    QTest::newRow("past the end") << u"SUBSTRING(USE_NAME FROM 7 FOR 2)"_qs << QString();
    QTest::newRow("zero length") << u"SUBSTRING(USE_NAME FROM 2 FOR 0)"_qs << QString();
    // NOTE holds four Chinese characters. Positions count characters, not GBK bytes, so 2 for 2
    // gives the middle two.
    QTest::newRow("characters, not bytes") << u"SUBSTRING(NOTE FROM 2 FOR 2)"_qs << u"案资"_qs;
  }
  void substringAsTheDialect() {
    QFETCH(QString, expr);
    QFETCH(QString, expected);
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,NOTE) VALUES('1','abcdef','档案资料')"_qs);
    // column shows NULL as "<NULL>". Replacing it with an empty string lets NULL and empty results
    // both compare with an empty expected value.
    QCOMPARE(
        column(*m_db, u"SELECT " % expr % u" FROM SYS_USER_TABLE").value(0).replace(u"<NULL>"_qs, QString()),
        expected);
  }

  void substringNegativeLengthRefused() {
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('1','abcdef')"_qs);
    // A negative length must be an error, not an empty result.
    QVERIFY_THROWS_EXCEPTION(
        EngineError, column(*m_db, u"SELECT SUBSTRING(USE_NAME FROM 3 FOR -2) FROM SYS_USER_TABLE"_qs));
  }

  // A piece of a text column sorts and compares by GBK, as the column itself does.
  void expressionsSortByGbk() {
    m_db->exec(
        u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('1','张三'),('2','李四'),('3','阿明')"_qs);
    // First characters 张, 李 and 阿 sort in GBK order as 阿 < 李 < 张, so the ids come out 3, 2, 1. A
    // code-point order would differ.
    QCOMPARE(column(*m_db, u"SELECT USE_ID FROM SYS_USER_TABLE ORDER BY SUBSTRING(USE_NAME FROM 1 FOR 1)"_qs),
             (QStringList{u"3"_qs, u"2"_qs, u"1"_qs}));
    QCOMPARE(column(*m_db, u"SELECT MAX(SUBSTRING(USE_NAME FROM 1 FOR 1)) FROM SYS_USER_TABLE"_qs),
             QStringList{u"张"_qs});
  }

  // Every form of a date literal meets a date column as a date, not as text.
  void dateFormsCompared_data() {
    QTest::addColumn<QString>("literal");
    // Every form must equal 2024-03-05 and be earlier than 2024-11-01. Compared as text,
    // '2024-03-05' would not equal '03/05/2024'.
    QTest::newRow("dialect") << u"03/05/2024"_qs;
    QTest::newRow("iso") << u"2024-03-05"_qs;
    QTest::newRow("slashes, year first") << u"2024/3/5"_qs;
    QTest::newRow("single digits") << u"2024-3-5"_qs;
  }
  void dateFormsCompared() {
    QFETCH(QString, literal);
    m_db->exec(
        u"INSERT INTO SYS_USER_TABLE(USE_ID,CREATE_DATE) VALUES('1','2024-03-05'),('2','2024-11-01')"_qs);
    QCOMPARE(column(*m_db, u"SELECT USE_ID FROM SYS_USER_TABLE WHERE CREATE_DATE = " % sqlQuote(literal)),
             QStringList{u"1"_qs});
    QCOMPARE(column(*m_db, u"SELECT USE_ID FROM SYS_USER_TABLE WHERE CREATE_DATE > " % sqlQuote(literal)),
             QStringList{u"2"_qs});
  }

  // LIKE tells capitals from small letters, as the dialect does.
  void likeIsCaseSensitive() {
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('1','Abc'),('2','abc')"_qs);
    // SQLite's own LIKE ignores ASCII case, so 'abc' must not match here. UPPER is the way to
    // match both cases.
    QCOMPARE(column(*m_db, u"SELECT USE_ID FROM SYS_USER_TABLE WHERE USE_NAME LIKE 'A%'"_qs),
             QStringList{u"1"_qs});
    QCOMPARE(column(*m_db,
                    u"SELECT USE_ID FROM SYS_USER_TABLE WHERE UPPER(USE_NAME) LIKE 'A%' ORDER BY USE_ID"_qs),
             (QStringList{u"1"_qs, u"2"_qs}));
  }

  // A statement still out when its connection is reopened elsewhere never serves the new one.
  void statementOfAClosedConnectionNotReused() {
    // A separate database in a temporary directory gets its own table T with the row 'new'. second
    // is closed when its scope ends.
    QTemporaryDir other;
    {
      Database second;
      second.open(other.path(), true);
      second.createTable({u"T"_qs, {ColumnDef::text(u"V"_qs, 10)}, {}, {}});
      second.exec(u"INSERT INTO T(V) VALUES('new')"_qs);
    }
    m_db->createTable({u"T"_qs, {ColumnDef::text(u"V"_qs, 10)}, {}, {}});
    m_db->exec(u"INSERT INTO T(V) VALUES('old')"_qs);
    const QString sql = u"SELECT V FROM T"_qs;
    {
      // q is still open when m_db is reopened on the other directory. The same SQL text run
      // afterwards must read that directory's 'new' row, not 'old'.
      Query q(*m_db, sql);
      QVERIFY(q.next());
      m_db->open(other.path());
    }
    QCOMPARE(column(*m_db, sql), QStringList{u"new"_qs});
  }

  // The connection keeps statements by their text. A query still open when they are dropped (too
  // many kept, or a new table changing how statements translate) keeps working, its table stays
  // counted as in use until it ends, and a statement translated before its table existed is
  // translated again afterwards.
  void keptStatementsDropped() {
    const QString read = u"SELECT USE_ID FROM SYS_USER_TABLE ORDER BY USE_ID"_qs;
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('001','a')"_qs);
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('002','b')"_qs);
    const QString dated = u"SELECT V FROM T2 WHERE D = '2024-1-5'"_qs;
    QVERIFY_THROWS_EXCEPTION(EngineError, column(*m_db, dated));
    {
      Query open(*m_db, read);
      QVERIFY(open.next());
      // 600 different texts are run while open is still reading SYS_USER_TABLE.
      for (int i = 0; i < 600; ++i)
        QCOMPARE(
            column(*m_db, u"SELECT " % QString::number(i) % u" FROM SYS_USER_TABLE WHERE USE_ID = '001'"),
            QStringList{QString::number(i)});
      // Creating a table while open is unfinished must leave open readable and its table listed in
      // tablesInUse.
      m_db->createTable({u"T2"_qs, {ColumnDef::text(u"V"_qs, 10), ColumnDef::date(u"D"_qs)}, {}, {}});
      QVERIFY(m_db->tablesInUse().contains(u"SYS_USER_TABLE"_qs, Qt::CaseInsensitive));
      QVERIFY(open.next());
      QCOMPARE(open.value(0).toString(), u"002"_qs);
      QCOMPARE(column(*m_db, read), (QStringList{u"001"_qs, u"002"_qs}));
    }
    // When open is destroyed, its table is no longer listed.
    QVERIFY(m_db->tablesInUse().isEmpty());
    m_db->exec(u"INSERT INTO T2(V,D) VALUES('x','2024-01-05')"_qs);
    // The same text now runs against T2, and '2024-1-5' matches the stored date 2024-01-05.
    QCOMPARE(column(*m_db, dated), QStringList{u"x"_qs});
    QCOMPARE(column(*m_db, read), (QStringList{u"001"_qs, u"002"_qs}));
  }

  // Tables read before, their queries ended (one after a single row), change their shape at once:
  // nothing of those reads still holds them (the server's reader used to, until its lock timeout).
  void tablesReadBeforeChangeShape() {
    // The two COUNT queries read to the end. partly reads one row and is then destroyed.
    QCOMPARE(column(*m_db, u"SELECT COUNT(*) FROM SYS_USER_TABLE"_qs), QStringList{u"0"_qs});
    QCOMPARE(column(*m_db, u"SELECT COUNT(*) FROM SYS_BACK_TABLE"_qs), QStringList{u"0"_qs});
    {
      Query partly(*m_db, u"SELECT COMPOSE_NAME FROM SYS_COMPOSE_TABLE"_qs);
      QVERIFY(partly.next());
    }
    QElapsedTimer waited;
    waited.start();
    addColumns(*m_db, {{u"SYS_USER_TABLE"_qs, ColumnDef::text(u"LATER_NOTE"_qs, 20)}});
    m_db->exec(u"DROP TABLE SYS_BACK_TABLE"_qs);
    m_db->exec(u"ALTER TABLE SYS_COMPOSE_TABLE RENAME TO SYS_COMPOSE_OLD"_qs);
    // All three schema changes must finish within 3000 ms, so none of them waits on those earlier
    // reads.
    QVERIFY2(waited.elapsed() < 3000, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(m_db->catalog().table(u"SYS_USER_TABLE"_qs)->column(u"LATER_NOTE"));
    // reading goes on afterwards
    QCOMPARE(column(*m_db, u"SELECT COUNT(*) FROM SYS_COMPOSE_OLD"_qs), QStringList{u"2"_qs});
    QCOMPARE(column(*m_db, u"SELECT COUNT(LATER_NOTE) FROM SYS_USER_TABLE"_qs), QStringList{u"0"_qs});
  }

  void maintenance() {
    if (onServer())
      QSKIP("table repair works on the embedded file only");
    // Emptying the table first makes the single inserted row the only one to check.
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_TYPE_TABLE"_qs); // one row of the test's own
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) VALUES('201','文书档案',1,'G001')"_qs);
    const TableReport v = verifyTable(*m_db, u"ZR_ARCHIVE_TYPE_TABLE"_qs);
    QVERIFY2(v.ok, qPrintable(v.message));
    {
      Query open(*m_db, u"SELECT * FROM ZR_ARCHIVE_TYPE_TABLE"_qs);
      QVERIFY(open.next());
      // While open reads the table, rebuildTable must refuse with a message and not wait. The
      // lowercase name shows the table is found without regard to case.
      const TableReport busy = rebuildTable(*m_db, u"zr_archive_type_table"_qs);
      QVERIFY(!busy.ok);
      QVERIFY(busy.message.contains(u"有未关闭的数据表"));
    }
    // After open ends, rebuild and compact must succeed and keep the row.
    const TableReport r = rebuildTable(*m_db, u"ZR_ARCHIVE_TYPE_TABLE"_qs);
    QVERIFY2(r.ok, qPrintable(r.message));
    const TableReport c = compactTable(*m_db, u"ZR_ARCHIVE_TYPE_TABLE"_qs);
    QVERIFY2(c.ok, qPrintable(c.message));
    QCOMPARE(column(*m_db, u"SELECT ARCHIVE_TYPE_NAME FROM ZR_ARCHIVE_TYPE_TABLE"_qs),
             QStringList{u"文书档案"_qs});
    // the rebuilt table keeps its key, checks and indexes
    QVERIFY_THROWS_EXCEPTION(
        EngineError, m_db->exec(u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID) VALUES('201')"_qs));
    // Eleven Chinese characters are still refused, so the column check survived the rebuild.
    QVERIFY_THROWS_EXCEPTION(
        EngineError,
        m_db->exec(u"UPDATE ZR_ARCHIVE_TYPE_TABLE SET ARCHIVE_TYPE_NAME = '一二三四五六七八九十一'"_qs));
    // SQLite keeps NULL sql for indexes it makes itself for keys, so this counts only declared
    // indexes: one must remain after the rebuild.
    QCOMPARE(
        column(
            *m_db,
            u"SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'ZR_ARCHIVE_TYPE_TABLE' AND sql IS NOT NULL"_qs),
        QStringList{u"1"_qs});
    // A table that does not exist gives a report that is not ok.
    QVERIFY(!verifyTable(*m_db, u"NO_SUCH"_qs).ok);
  }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
