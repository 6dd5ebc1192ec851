/*
 * Tests two statement-backed sources over `SYS_PRINT_TABLE` with a bound `:LOW` parameter.
 * `StatementReportSource` gives access by row and column while holding only a bounded window of
 * rows. `StatementRowSource` reads forward by field name, as text. `init` seeds 1000 rows named
 * P0000 to P0999 with TOP_MARGIN set to i % 10 + 0.5.
 */
#include "db/statementsources.h"
#include "platform/sql/database.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>

using zr::db::StatementReportSource;
using zr::db::StatementRowSource;

class TestStatementSources : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;
  const QString m_sql =
      u"SELECT PRINT_NAME AS 名称, TOP_MARGIN FROM SYS_PRINT_TABLE WHERE TOP_MARGIN >= :LOW "
      u"ORDER BY PRINT_NAME"_qs;

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    // All 1000 inserts go in one transaction; `reset()` before each rebind reuses the one prepared
    // statement.
    zr::sql::Transaction tx(*m_db);
    zr::sql::Query ins(*m_db, u"INSERT INTO SYS_PRINT_TABLE(PRINT_NAME,TOP_MARGIN) VALUES(:N,:M)"_qs);
    for (int i = 0; i < 1000; ++i) {
      ins.reset();
      ins.bind(u"N"_qs, QString(u"P"_qs + QString::number(i).rightJustified(4, u'0')));
      // Margins cycle 0.5 to 9.5: LOW 5 keeps 5.5 to 9.5, five of every ten rows (500 in all), LOW
      // 9 keeps only 9.5 (100 rows), and LOW 100 keeps none.
      ins.bind(u"M"_qs, i % 10 + 0.5);
      ins.exec();
    }
    tx.commit();
  }
  void cleanup() { m_env.reset(); }

  // A report reading the list in order reads it once and holds no more than its window.
  void reportReadsForwardOnce() {
    // The last argument, 50, is the window: reading forward, `rowsHeld` never exceeds it and the
    // statement runs once.
    StatementReportSource src(*m_db, m_sql, {{u"LOW"_qs, 5}}, 50);
    QCOMPARE(src.fieldNames(), (QStringList{u"名称"_qs, u"TOP_MARGIN"_qs}));
    QCOMPARE(src.rowCount(), 500);
    QStringList names;
    int held = 0;
    for (int r = 0; r < src.rowCount(); ++r) {
      names << src.value(r, 0).toString();
      QCOMPARE(src.value(r, 1).toDouble() >= 5, true);
      held = std::max(held, src.rowsHeld());
    }
    QCOMPARE(names.size(), 500);
    QCOMPARE(names.first(), u"P0005"_qs);
    QCOMPARE(names.last(), u"P0999"_qs);
    QCOMPARE(src.passes(), 1);
    QVERIFY(held <= 50);
    // a row already let go: the statement runs again; past the end: nothing
    QCOMPARE(src.value(0, 0).toString(), u"P0005"_qs);
    QCOMPARE(src.passes(), 2);
    // Row 500 is one past the end and column 7 is past the two fields; both give an invalid
    // `QVariant`.
    QVERIFY(!src.value(500, 0).isValid());
    QVERIFY(!src.value(3, 7).isValid());
  }

  void emptyResultKeepsItsFields() {
    StatementReportSource src(*m_db, m_sql, {{u"LOW"_qs, 100}});
    QCOMPARE(src.fieldNames().size(), 2);
    QCOMPARE(src.rowCount(), 0);
    QVERIFY(!src.value(0, 0).isValid());
    StatementRowSource rows(*m_db, m_sql, {{u"LOW"_qs, 100}});
    rows.first();
    QVERIFY(rows.eof());
    QCOMPARE(rows.recordCount(), 0);
  }

  // The export reads the rows forward, by field name, as text; first() starts again.
  void exportReadsForward() {
    StatementRowSource rows(*m_db, m_sql, {{u"LOW"_qs, 9}});
    QCOMPARE(rows.recordCount(), 100);
    // `fieldIndex` finds the alias 名称 and matches "top_margin" regardless of case; an unknown name
    // gives -1.
    const int name = rows.fieldIndex(u"名称"_qs), margin = rows.fieldIndex(u"top_margin"_qs);
    QCOMPARE(rows.fieldIndex(u"NONE"_qs), -1);
    // The second pass shows that `first()` starts the rows again with the same results.
    for (int pass = 0; pass < 2; ++pass) {
      QStringList seen;
      for (rows.first(); !rows.eof(); rows.next()) {
        seen << rows.text(name);
        QCOMPARE(rows.text(margin), u"9.5"_qs);
      }
      QCOMPARE(seen.size(), 100);
      QCOMPARE(seen.first(), u"P0009"_qs);
    }
  }
};

QTEST_MAIN(TestStatementSources)
#include "tst_statementsources.moc"
