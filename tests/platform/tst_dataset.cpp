#include "platform/dataset/dataset.h"
#include "platform/dataset/datasetmodel.h"
#include "tests/support/testenv.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace zr::data;
using zr::sql::Query;

class TestDataset : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;

  // n volumes whose titles sort in another order than their keys
  void fill(int n) {
    zr::sql::Transaction tx(*m_db);
    Query q(
        *m_db,
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_NAME,NUMBER_FIELD1) VALUES(:ID,:T,:N,:X)"_qs);
    for (int i = 0; i < n; ++i) {
      q.bind(u"ID"_qs, QString(u"A" + QString::number(i).rightJustified(6, u'0')));
      q.bind(u"T"_qs, i % 3 ? u"201"_qs : u"202"_qs);
      q.bind(u"N"_qs,
             i % 7 == 0
                 ? QVariant()
                 : QVariant(QString(u"题名" + QString::number((i * 7919) % n).rightJustified(6, u'0'))));
      q.bind(u"X"_qs, i * 0.5);
      q.exec();
      q.reset();
    }
    tx.commit();
  }
  QStringList ids(const QString &sql) { return zr::test::column(*m_db, sql); }
  // 6000 volumes in key order, 25 of them read at first: enough for the view to hold a window.
  void openSixThousand(Dataset &ds) {
    fill(6000);
    ds.setDatabase(m_db);
    ds.setFirstFetch(25);
    ds.setSql(
        u"SELECT ARCHIVE_RECORD_ID, ARCHIVE_NAME FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    ds.open();
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
  }
  void cleanup() { m_env.reset(); }

  void rowStoreShifts() {
    RowStore s;
    for (int i = 0; i < 5; ++i)
      s.put(i, RowCodec::encode({i}, i));
    s.put(10, RowCodec::encode({10}, 10));
    s.insertAt(2, RowCodec::encode({99}, 99));
    QCOMPARE(RowCodec::value(*s.row(2), 0).toInt(), 99);
    QCOMPARE(RowCodec::value(*s.row(3), 0).toInt(), 2);
    QVERIFY(s.has(11) && !s.has(10));
    s.removeAt(0);
    QCOMPARE(RowCodec::value(*s.row(0), 0).toInt(), 1);
    QCOMPARE(RowCodec::value(*s.row(10), 0).toInt(), 10);
    QCOMPARE(s.runEnd(0), 5);
    QCOMPARE(s.runStart(11), 10);
    const QByteArray r =
        RowCodec::encode({QVariant(), u"档案"_qs, 2.5, qlonglong(-3), QByteArray("\0x", 2)}, 7);
    QCOMPARE(RowCodec::rowid(r), 7);
    QVERIFY(RowCodec::value(r, 0).isNull());
    QCOMPARE(RowCodec::value(r, 1).toString(), u"档案"_qs);
    QCOMPARE(RowCodec::value(r, 2).toDouble(), 2.5);
    QCOMPARE(RowCodec::value(r, 3).toLongLong(), -3);
    QCOMPARE(RowCodec::value(r, 4).toByteArray(), QByteArray("\0x", 2));
  }

  // Walking either way gives the query's own order; the end is reached without reading it all.
  void cursorOrder_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("ordered by title, nulls first") << u"ORDER BY ARCHIVE_NAME"_qs;
    QTest::newRow("descending with a filter")
        << u"WHERE ARCHIVE_TYPE_ID = '201' ORDER BY ARCHIVE_NAME DESC"_qs;
    QTest::newRow("whole table, no order") << QString();
    QTest::newRow("filter without order") << u"WHERE SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '202'"_qs;
  }
  void cursorOrder() {
    QFETCH(QString, where);
    fill(6000);
    const QString sql = u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE " + where;
    QStringList expected = ids(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE " + where +
                               (where.contains(u"ORDER") ? u", rowid"_qs : QString()));
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(sql);
    ds.open();
    QVERIFY(ds.fetchedCount() <= 256);
    QCOMPARE(ds.recordCount(), expected.size());
    ds.last();
    QCOMPARE(ds.recNo(), expected.size() - 1);
    // with an order to reverse, the end comes from reading backwards
    if (where.isEmpty() || where.contains(u"ORDER"))
      QVERIFY(ds.fetchedCount() <= 256);
    QStringList back;
    for (int i = 0; i < 600; ++i) {
      back.prepend(ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString());
      ds.prior();
    }
    QCOMPARE(back, expected.mid(expected.size() - 600));
    ds.first();
    QStringList fwd;
    while (!ds.eof()) {
      fwd << ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
      ds.next();
    }
    QCOMPARE(fwd, expected); // no row twice where head and tail meet
    QVERIFY(ds.moveTo(1500));
    QCOMPARE(ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), expected[1500]);
  }

  // The end of a list is read by the statement in the reversed order: the last rows come in the
  // list's own order, through long runs of ties and NULLs in the sort columns, whether the count
  // was known before the jump or is learnt afterwards, and no row comes twice where the rows read
  // from either end meet.
  void endReadBackwards_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("counted");
    for (const QString &o : {u"ORDER BY ARCHIVE_NAME"_qs, u"ORDER BY ARCHIVE_NAME DESC"_qs,
                             u"ORDER BY ARCHIVE_TYPE_ID DESC, ARCHIVE_NAME"_qs, u"ORDER BY 2, 1 DESC"_qs}) {
      QTest::newRow(qPrintable(o + u", count learnt afterwards")) << o << false;
      QTest::newRow(qPrintable(o + u", count known")) << o << true;
    }
  }
  void endReadBackwards() {
    QFETCH(QString, order);
    QFETCH(bool, counted);
    {
      // four titles and NULL in one row of five
      zr::sql::Transaction tx(*m_db);
      Query q(
          *m_db,
          u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_NAME) VALUES(:ID,:T,:N)"_qs);
      for (int i = 0; i < 3000; ++i) {
        q.reset();
        q.bind(u"ID"_qs, QString(u"A" + QString::number((i * 7) % 3000).rightJustified(5, u'0')));
        q.bind(u"T"_qs, i % 3 ? u"201"_qs : u"202"_qs);
        q.bind(u"N"_qs, i % 5 == 0 ? QVariant() : QVariant(QString(u"题名" + QString::number(i % 4))));
        q.exec();
      }
      tx.commit();
    }
    const QString sql =
        u"SELECT ARCHIVE_RECORD_ID, ARCHIVE_NAME, ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE " + order;
    // the values the order sorts by (a column it does not name may run in any order among ties)
    const bool byType = order.contains(u"ARCHIVE_TYPE_ID");
    auto sortValues = [byType](const QString &name, const QString &type) {
      return byType ? name + u'|' + type : name;
    };
    // the list as read from its start, one row after another; its sort values run as the plain
    // statement's do (ties may come in any order, NULLs where SQL puts them)
    QStringList expected, values;
    {
      Dataset whole;
      whole.setDatabase(m_db);
      whole.setSql(sql);
      whole.open();
      for (; !whole.eof(); whole.next()) {
        expected << whole.field(0)->asString();
        values << sortValues(whole.field(1)->asString(), whole.field(2)->asString());
      }
    }
    QCOMPARE(expected.size(), 3000);
    QCOMPARE(QSet<QString>(expected.cbegin(), expected.cend()).size(), 3000);
    QStringList plainValues;
    {
      Query q(*m_db, sql);
      while (q.next())
        plainValues << sortValues(q.value(1).toString(), q.value(2).toString());
    }
    if (!order.contains(u"1 DESC")) // with the key in the order the values say nothing of ties
      QCOMPARE(values, plainValues);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setFirstFetch(30);
    ds.setSql(sql);
    ds.open();
    QCOMPARE(ds.fetchedCount(), 30);
    if (counted)
      ds.noteCount(3000, ds.generation());
    QCOMPARE(ds.countKnown(), counted);
    ds.last();
    QVERIFY(ds.eof());
    QCOMPARE(ds.positionKnown(), counted);
    QStringList back;
    for (int i = 0; i < 300 && !ds.bof(); ++i) { // past one chunk read from the end
      back.prepend(ds.field(0)->asString());
      ds.prior();
    }
    QCOMPARE(back, expected.mid(2700));
    QVERIFY(ds.fetchedCount() < 100); // nothing in between was read
    QCOMPARE(ds.recNo(), 2699);
    QStringList fwd;
    for (ds.first(); !ds.eof(); ds.next())
      fwd << ds.field(0)->asString();
    QCOMPARE(fwd, expected);
  }

  // Back from an end not counted yet to the rows read from the start costs no count, and the
  // rows read from the end are neither lost nor shown twice afterwards.
  void backFromAnUncountedEnd_data() {
    QTest::addColumn<bool>("byMove");
    QTest::newRow("first row") << false;
    QTest::newRow("a row of the first screen") << true;
  }
  void backFromAnUncountedEnd() {
    QFETCH(bool, byMove);
    fill(3000);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setFirstFetch(20);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_NAME"_qs);
    ds.open();
    ds.last();
    ds.prior();
    QVERIFY(!ds.positionKnown());
    if (byMove)
      QVERIFY(ds.moveTo(5));
    else
      ds.first();
    QVERIFY(ds.positionKnown());
    QVERIFY(!ds.countKnown());
    QCOMPARE(ds.recNo(), byMove ? 5 : 0);
    const QStringList expected =
        ids(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_NAME, rowid"_qs);
    QStringList fwd;
    for (ds.first(); !ds.eof(); ds.next())
      fwd << ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
    QCOMPARE(fwd, expected);
    ds.last();
    QCOMPARE(ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), expected.last());
  }

  // A count brought from elsewhere is taken only for the result it was made for.
  void countNotedOnlyForItsResult_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the same result") << QString() << qint64(500) << true;
    QTest::newRow("reopened since") << u"reopen"_qs << qint64(500) << false;
    QTest::newRow("a row deleted since") << u"delete"_qs << qint64(500) << false;
    QTest::newRow("fewer than the rows read") << QString() << qint64(10) << false;
  }
  void countNotedOnlyForItsResult() {
    QFETCH(QString, change);
    QFETCH(qint64, rows);
    QFETCH(bool, taken);
    fill(500);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setFirstFetch(20);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_NAME"_qs);
    ds.open();
    const quint64 generation = ds.generation();
    if (change == u"reopen") {
      ds.close();
      ds.open();
    } else if (change == u"delete") {
      ds.remove();
    }
    ds.noteCount(rows, generation);
    QCOMPARE(ds.countKnown(), taken);
    QCOMPARE(ds.recordCount(), change == u"delete" ? 499 : 500);
  }

  // A jump to the end shows a window of rows at the end, not every row before it; going back to
  // the first row shows the head again, and the window grows upwards on request.
  void modelWindowAtTheEnd() {
    Dataset ds;
    openSixThousand(ds);
    DatasetModel model(&ds);
    QCOMPARE(model.rowCount(), 25);
    ds.noteCount(6000, ds.generation());
    ds.last();
    QVERIFY(model.rowCount() < 6000);
    QCOMPARE(model.base() + model.rowCount(), 6000);
    const int row = model.rowOf(5999);
    QCOMPARE(row, model.rowCount() - 1);
    QCOMPARE(model.data(model.index(row, 0)).toString(), u"A005999"_qs);
    QCOMPARE(model.headerData(row, Qt::Vertical).toLongLong(), 6000);
    const qint64 base = model.base();
    QCOMPARE(model.extendBack(100), 100);
    QCOMPARE(model.base(), base - 100);
    QCOMPARE(model.data(model.index(0, 0)).toString(),
             QString(u"A" + QString::number(base - 100).rightJustified(6, u'0')));
    QVERIFY(!model.canFetchMore({}));
    ds.first();
    QCOMPARE(model.base(), 0);
    QCOMPARE(model.data(model.index(0, 0)).toString(), u"A000000"_qs);
    // a jump near the rows shown extends them instead
    QVERIFY(ds.moveTo(1000));
    QCOMPARE(model.base(), 0);
    QCOMPARE(model.rowOf(1000), 1000);
    QCOMPARE(model.data(model.index(1000, 0)).toString(), u"A001000"_qs);
  }

  // A short list whose end meets the rows read from the start: "末条" reaches its last row, and
  // going back from the end passes on into the rows read from the start, up to the first row.
  void endMeetsTheStart_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("as many rows as the first fetch") << 20;
    QTest::newRow("a few more") << 30;
    QTest::newRow("more than a chunk from the end") << 300;
  }
  void endMeetsTheStart() {
    QFETCH(int, rows);
    fill(rows);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setFirstFetch(20);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_NAME"_qs);
    ds.open();
    const QStringList expected =
        ids(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_NAME, rowid"_qs);
    ds.last();
    QCOMPARE(ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), expected.last());
    QStringList back;
    for (int i = 0; i <= rows && !ds.bof(); ++i) {
      back.prepend(ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString());
      ds.prior();
    }
    QCOMPARE(back, expected);
    QCOMPARE(ds.recNo(), 0);
  }

  // "末条" before the count: the model shows the rows read from the end at once, the cursor on the
  // last, with no numbers. The cursor moves among them, further up, back to the start or to
  // another result before the count; when the count comes the rows stay where they are, the same
  // record current, and take their numbers.
  void modelAtAnUncountedEnd_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing") << QString();
    QTest::newRow("back past the rows read") << u"prior"_qs;
    QTest::newRow("a row chosen") << u"choose"_qs;
    QTest::newRow("the view scrolled up") << u"extend"_qs;
    QTest::newRow("the first row") << u"first"_qs;
    QTest::newRow("another result") << u"reopen"_qs;
  }
  void modelAtAnUncountedEnd() {
    QFETCH(QString, meanwhile);
    Dataset ds;
    openSixThousand(ds);
    DatasetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto shown = [&](int row) { return model.data(model.index(row, 0)).toString(); };
    auto key = [](qint64 pos) { return QString(u"A" + QString::number(pos).rightJustified(6, u'0')); };
    auto current = [&] { return model.rowOf(ds.position()); };
    const quint64 generation = ds.generation();
    ds.last();
    QVERIFY(!ds.positionKnown());
    const int rows = model.rowCount();
    QVERIFY(rows > 0 && rows < 6000);
    QCOMPARE(current(), rows - 1);
    QCOMPARE(shown(rows - 1), key(5999));
    QCOMPARE(shown(0), key(6000 - rows));
    QVERIFY(!model.headerData(rows - 1, Qt::Vertical).isValid());
    QVERIFY(!model.canFetchMore({}));
    const qint64 read = ds.fetchedCount();
    QVERIFY(read < 1000);

    QString record = key(5999);
    if (meanwhile == u"prior") {
      for (int i = 0; i < rows + 10; ++i)
        ds.prior();
      record = key(5999 - rows - 10);
      QVERIFY(model.rowCount() > rows + 10);
    } else if (meanwhile == u"choose") {
      QVERIFY(ds.moveTo(model.positionOf(rows - 5)));
      record = shown(rows - 5);
      QCOMPARE(record, key(5995));
    } else if (meanwhile == u"extend") {
      QCOMPARE(model.extendBack(300), 300);
      QCOMPARE(model.rowCount(), rows + 300);
      QCOMPARE(shown(0), key(6000 - rows - 300));
    } else if (meanwhile == u"first") {
      ds.first();
      record = key(0);
      QCOMPARE(model.base(), 0);
      QCOMPARE(model.headerData(0, Qt::Vertical).toLongLong(), 1);
    } else if (meanwhile == u"reopen") {
      ds.close();
      ds.setSql(
          u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '202' ORDER BY ARCHIVE_RECORD_ID"_qs);
      ds.open();
      record = key(0);
      QCOMPARE(model.base(), 0);
      QCOMPARE(shown(1), key(3));
    }
    QCOMPARE(ds.field(0)->asString(), record);
    const int row = current();
    QVERIFY(row >= 0);
    QCOMPARE(shown(row), record);
    const bool atTheEnd = meanwhile != u"first" && meanwhile != u"reopen";
    if (atTheEnd)
      QCOMPARE(ds.fetchedCount(), read); // still nothing in between

    // the count comes (the grid hands it over and has the model follow)
    const int shownRows = model.rowCount();
    ds.noteCount(6000, generation);
    model.grow();
    QCOMPARE(ds.countKnown(), meanwhile != u"reopen"); // a count of the result before is not taken
    QVERIFY(ds.positionKnown());
    QCOMPARE(current(), row);
    QCOMPARE(shown(row), record);
    QCOMPARE(ds.field(0)->asString(), record);
    QCOMPARE(model.headerData(row, Qt::Vertical).toLongLong(), ds.recNo() + 1);
    if (atTheEnd) {
      QCOMPARE(model.rowCount(), shownRows);
      QCOMPARE(model.base() + model.rowCount(), 6000);
      QCOMPARE(ds.recNo(), record.mid(1).toLongLong());
      ds.prior();
      QCOMPARE(shown(current()), ds.field(0)->asString());
      QCOMPARE(ds.field(0)->asString(), key(record.mid(1).toLongLong() - 1));
    }
  }

  void middleJump() {
    fill(6000);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_NAME"_qs);
    ds.open();
    const QStringList expected =
        ids(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_NAME, rowid"_qs);
    ds.recordCount();
    QVERIFY(ds.moveTo(3000));
    QCOMPARE(ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), expected[3000]);
    QVERIFY(ds.moveTo(2999));
    QCOMPARE(ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), expected[2999]);
    QVERIFY(ds.cacheMemoryBytes() > 0);
  }

  void parametersAndFields() {
    fill(10);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(
        u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = :T ORDER BY ARCHIVE_RECORD_ID"_qs);
    ds.setParam(u":T"_qs, u"202"_qs);
    ds.open();
    QCOMPARE(ds.recordCount(), 4);
    const Field *x = ds.fieldByName(u"number_field1"_qs);
    QCOMPARE(x->dataKind(), u"N"_qs);
    QCOMPARE(x->asString(), u"0"_qs);
    ds.next();
    QCOMPARE(x->asString(), u"1.5"_qs);
    QCOMPARE(ds.fieldByName(u"DATE_FIELD1"_qs)->dataKind(), u"D"_qs);
    QCOMPARE(ds.fieldByName(u"ARCHIVE_NAME"_qs)->size(), 180);
    QVERIFY(ds.findField(u"ZR_ROWID"_qs) == nullptr); // the hidden row identity is no field
    QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError, ds.fieldByName(u"NOPE"_qs));
    QVERIFY(ds.locate({u"ARCHIVE_RECORD_ID"_qs}, {u"A000006"_qs}));
    QCOMPARE(ds.recNo(), 2);
    const QByteArray mark = ds.bookmark();
    ds.first();
    QVERIFY(ds.gotoBookmark(mark));
    QCOMPARE(ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), u"A000006"_qs);
  }

  void cachedUpdatesThroughTheUpdateObject() {
    fill(5);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    ds.setUpdateObject(
        {u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_NAME,DATE_FIELD1) VALUES(:ARCHIVE_RECORD_ID,:ARCHIVE_NAME,:DATE_FIELD1)"_qs,
         u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = :ARCHIVE_NAME WHERE ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"_qs,
         u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"_qs});
    m_db->exec(
        u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '旧题名' WHERE ARCHIVE_RECORD_ID = 'A000000'"_qs);
    ds.open();
    int changes = 0;
    connect(&ds, &Dataset::stateChanged, this, [&] { ++changes; });
    ds.edit();
    QCOMPARE(ds.state(), State::Edit);
    ds.fieldByName(u"ARCHIVE_NAME"_qs)->setValue(u"新题名  "_qs);
    QCOMPARE(ds.fieldByName(u"ARCHIVE_NAME"_qs)->oldValue().toString(), u"旧题名"_qs); // as editing started
    QCOMPARE(ds.fieldByName(u"ARCHIVE_NAME"_qs)->asString(), u"新题名  "_qs);
    ds.post();
    // the cache keeps the value as the column will store it
    QCOMPARE(ds.fieldByName(u"ARCHIVE_NAME"_qs)->asString(), u"新题名"_qs);
    ds.next();
    ds.remove();
    ds.append();
    ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->setValue(u"A999999"_qs);
    ds.fieldByName(u"DATE_FIELD1"_qs)->setValue(QDate(2024, 3, 5));
    ds.post();
    ds.append();
    ds.cancel();
    QCOMPARE(ds.pendingUpdates(), 3);
    QCOMPARE(ids(u"SELECT ARCHIVE_NAME FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A000000'"_qs)
                 .size(),
             1);
    ds.applyUpdates();
    QCOMPARE(ds.pendingUpdates(), 0);
    QCOMPARE(ids(u"SELECT ARCHIVE_NAME FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A000000'"_qs),
             QStringList{u"新题名"_qs});
    QVERIFY(
        ids(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A000001'"_qs)
            .isEmpty());
    QCOMPARE(ids(u"SELECT DATE_FIELD1 FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A999999'"_qs),
             QStringList{u"2024-03-05"_qs});
    QCOMPARE(changes, 6); // edit, post, append, post, append, cancel
  }

  // A failing change leaves the database as it was and the cache pending.
  void failedApplyRollsBack() {
    fill(3);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    ds.setUpdateObject(
        {u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID) VALUES(:ARCHIVE_RECORD_ID)"_qs,
         {},
         u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"_qs});
    ds.open();
    ds.remove();
    ds.append();
    ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->setValue(u"A000002"_qs); // exists: key violation
    ds.post();
    int errors = 0;
    ds.onUpdateError = [&](Dataset &, const std::exception &) { ++errors; };
    QVERIFY_THROWS_EXCEPTION(zr::sql::EngineError, ds.applyUpdates());
    QCOMPARE(errors, 1);
    QCOMPARE(ds.pendingUpdates(), 2);
    QCOMPARE(ids(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE"_qs), QStringList{u"3"_qs});
  }

  // A modify or delete that finds no row (changed or deleted elsewhere) fails with the
  // row-changed record; nothing is written.
  void changeThatTouchesNoRowFails_data() {
    QTest::addColumn<bool>("remove");
    QTest::newRow("modify") << false;
    QTest::newRow("delete") << true;
  }
  void changeThatTouchesNoRowFails() {
    QFETCH(bool, remove);
    fill(3);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    ds.setUpdateObject(
        {{},
         u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = :ARCHIVE_NAME WHERE ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"_qs,
         u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"_qs});
    ds.open();
    if (remove) {
      ds.remove();
    } else {
      ds.edit();
      ds.fieldByName(u"ARCHIVE_NAME"_qs)->setValue(u"x"_qs);
      ds.post();
    }
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A000000'"_qs);
    try {
      ds.applyUpdates();
      QFAIL("a change of a row that is gone was taken as done");
    } catch (const zr::sql::EngineError &e) {
      QVERIFY(e.first().is(10763, 42, 11));
    }
    // dropping the failed change puts the row back as it was
    ds.revertLastChange();
    QCOMPARE(ds.pendingUpdates(), 0);
    QCOMPARE(ds.state(), remove ? State::Browse : State::Edit);
    if (remove)
      QCOMPARE(ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), u"A000000"_qs);
    else {
      QCOMPARE(ds.fieldByName(u"ARCHIVE_NAME"_qs)->asString(), u"x"_qs); // the user's value, to correct
      ds.cancel();
      QVERIFY(ds.fieldByName(u"ARCHIVE_NAME"_qs)->isNull()); // and the cached row as it was
    }
  }

  // A row inserted through the update object takes its identity, so reading on never shows it
  // a second time.
  void appliedInsertTakesItsIdentity() {
    fill(600);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    ds.setUpdateObject(
        {u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID) VALUES(:ARCHIVE_RECORD_ID)"_qs, {}, {}});
    ds.open();
    ds.append();
    ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->setValue(u"A999999"_qs);
    ds.post();
    ds.applyUpdates();
    ds.first();
    int seen = 0, rows = 0;
    while (!ds.eof()) {
      seen += ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString() == u"A999999";
      ++rows;
      ds.next();
    }
    QCOMPARE(seen, 1);
    QCOMPARE(rows, 601);
  }

  void rowWrittenElsewhereNotShownTwice() {
    fill(600);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    ds.open();
    ds.append();
    ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->setValue(u"A999999"_qs);
    ds.post();
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID) VALUES('A999999')"_qs);
    ds.setCurrentRowid(m_db->lastInsertRowid());
    ds.commitUpdates();
    ds.first();
    int seen = 0;
    while (!ds.eof()) {
      seen += ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString() == u"A999999";
      ds.next();
    }
    QCOMPARE(seen, 1);
  }

  void modelOverDataset() {
    fill(1000);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(
        u"SELECT ARCHIVE_RECORD_ID, ARCHIVE_NAME, NUMBER_FIELD1 FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    ds.open();
    DatasetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), 3);
    const int shown = model.rowCount();
    QVERIFY(shown >= 256 && shown < 1000);
    QVERIFY(model.canFetchMore({}));
    model.fetchMore({});
    QCOMPARE(model.rowCount(), qMin(shown + 256, 1000));
    QCOMPARE(model.data(model.index(3, 2)).toString(), u"1.5"_qs);
    ds.last();
    QCOMPARE(model.rowCount(), 1000);
    QCOMPARE(model.data(model.index(999, 0)).toString(), u"A000999"_qs);
    QCOMPARE(model.data(model.index(700, 0)).toString(), u"A000700"_qs);
    ds.first();
    ds.remove();
    QCOMPARE(model.rowCount(), 999);
    ds.close();
    QCOMPARE(model.rowCount(), 0);
  }
  // What another connection (another workstation) saved shows after a refresh, and the cursor
  // stays on its record, or takes the row now in its place when the record is gone.
  void refreshSeesOtherConnection_data() {
    QTest::addColumn<QString>("otherSql");
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<QString>("name");
    const QString t = u"ZR_ARCHIVE_MASTER_TABLE"_qs;
    QTest::newRow("current row changed")
        << u"UPDATE " % t % u" SET ARCHIVE_NAME = '改过' WHERE ARCHIVE_RECORD_ID = 'A000030'" << u"A000030"_qs
        << qint64(30) << u"改过"_qs;
    QTest::newRow("row added before")
        << u"INSERT INTO " % t % u"(ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID) VALUES('A0000005', '201')"
        << u"A000030"_qs << qint64(31) << QString();
    QTest::newRow("row deleted before") << u"DELETE FROM " % t % u" WHERE ARCHIVE_RECORD_ID = 'A000003'"
                                        << u"A000030"_qs << qint64(29) << QString();
    QTest::newRow("current row deleted") << u"DELETE FROM " % t % u" WHERE ARCHIVE_RECORD_ID = 'A000030'"
                                         << u"A000031"_qs << qint64(30) << QString();
    QTest::newRow("it and all after deleted")
        << u"DELETE FROM " % t % u" WHERE ARCHIVE_RECORD_ID >= 'A000030'" << u"A000029"_qs << qint64(29)
        << QString();
  }
  void refreshSeesOtherConnection() {
    QFETCH(QString, otherSql);
    QFETCH(QString, key);
    QFETCH(qint64, pos);
    QFETCH(QString, name);
    fill(50);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setFirstFetch(10);
    ds.setSql(
        u"SELECT ARCHIVE_RECORD_ID, ARCHIVE_NAME FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    ds.open();
    QVERIFY(ds.moveTo(30));
    zr::sql::Database other;
    other.open(m_env->dataDir());
    QVERIFY(other.exec(otherSql) > 0);
    QSignalSpy refreshed(&ds, &Dataset::refreshed);
    QVERIFY(ds.refresh());
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), key);
    QCOMPARE(ds.recNo(), pos);
    if (!name.isEmpty())
      QCOMPARE(ds.fieldByName(u"ARCHIVE_NAME"_qs)->asString(), name);
    // the rows read again are the table's as it is now, none twice
    QStringList shown;
    for (ds.first(); !ds.eof(); ds.next())
      shown << ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString();
    QCOMPARE(shown,
             ids(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs));
  }

  // A list without row identities (a join) finds its record by its values; one read from the end
  // is placed again too.
  void refreshKeepsPlaceWithoutRowid() {
    fill(40);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(
        u"SELECT DISTINCT ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY 1"_qs);
    ds.open();
    QVERIFY(!ds.hasRowid());
    QVERIFY(ds.moveTo(12));
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN ('A000001', 'A000002')"_qs);
    QVERIFY(ds.refresh());
    QCOMPARE(ds.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), u"A000012"_qs);
    QCOMPARE(ds.recNo(), 10);

    Dataset tail;
    tail.setDatabase(m_db);
    tail.setFirstFetch(5);
    tail.setSql(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    tail.open();
    tail.last();
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A000005'"_qs);
    QVERIFY(tail.refresh());
    QCOMPARE(tail.fieldByName(u"ARCHIVE_RECORD_ID"_qs)->asString(), u"A000039"_qs);
    QCOMPARE(tail.recNo(), 36);
  }

  // Reading again while a record is edited, or cached changes wait, would throw the clerk's work
  // away: refused, and the work is still there.
  void refreshRefusedWhileWorkIsUnsaved_data() {
    QTest::addColumn<bool>("post");
    QTest::newRow("record being edited") << false;
    QTest::newRow("cached change not applied") << true;
  }
  void refreshRefusedWhileWorkIsUnsaved() {
    QFETCH(bool, post);
    fill(5);
    Dataset ds;
    ds.setDatabase(m_db);
    ds.setSql(
        u"SELECT ARCHIVE_RECORD_ID, ARCHIVE_NAME FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs);
    ds.open();
    ds.moveTo(2);
    ds.edit();
    ds.fieldByName(u"ARCHIVE_NAME"_qs)->setValue(u"正在输入"_qs);
    if (post)
      ds.post();
    QSignalSpy reset(&ds, &Dataset::layoutReset);
    QVERIFY(!ds.refresh());
    QCOMPARE(reset.count(), 0);
    QCOMPARE(ds.isEditing(), !post);
    QCOMPARE(ds.pendingUpdates(), post ? 1 : 0);
    QCOMPARE(ds.fieldByName(u"ARCHIVE_NAME"_qs)->asString(), u"正在输入"_qs);
    QCOMPARE(ds.recNo(), 2);
  }
};

QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
