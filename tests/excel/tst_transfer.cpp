// Staged volumes into the archive without a window: the checks under each numbering mode scoped
// by the record's own category, the question of a column not to repeat, reasons listed once,
// chunks moved together (and record by record when the engine refuses one), the stop, a kill
// part way, and zradmin transfer.
#include "catalogue/fieldlayout.h"
#include "excel/transfer.h"
#include "tests/support/killrun.h"
#include "tests/support/otherworkstation.h"
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"
#include "tests/support/zradminrun.h"

#include <QtTest/QTest>

using namespace zr::excel;

class TestTransfer : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database &db() { return m_env->db(); }
  QStringList col(const QString &sql) { return zr::test::column(db(), sql); }
  qint64 count(const QString &table, const QString &where = u"1 = 1"_qs) {
    return col(u"SELECT COUNT(*) FROM "_qs + table + u" WHERE " + where).value(0).toLongLong();
  }
  void put(const QString &table, const QString &key, const QString &category, const QString &number,
           const QString &name = u"题名"_qs, const QString &secret = {}) {
    zr::sql::Query q(
        db(), u"INSERT INTO "_qs + table +
                  u"(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,TEXT_FIELD1,DATE_FIELD1,"
                  u"NUMBER_FIELD1) VALUES(:K,:C,:A,:N,:S,'2024-05-06',3.5)");
    q.bind(u":K"_qs, key);
    q.bind(u":C"_qs, category);
    q.bind(u":A"_qs, number.isEmpty() ? QVariant() : QVariant(number));
    q.bind(u":N"_qs, name);
    q.bind(u":S"_qs, secret.isEmpty() ? QVariant() : QVariant(secret));
    q.exec();
  }
  void stage(int n, int from = 0) {
    zr::sql::Transaction tx(db());
    for (int i = from; i < from + n; ++i)
      put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"S"_qs + QString::number(i).rightJustified(8, u'0'), u"201001"_qs,
          u"N"_qs + QString::number(i));
    tx.commit();
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_env->installAndOpen();
    zr::catalogue::LoadLayout(db(), zr::catalogue::LayoutLevel::Volume, u"201"_qs);
    zr::catalogue::LoadLayout(db(), zr::catalogue::LayoutLevel::Volume, u"202"_qs);
  }
  void cleanup() { m_env.reset(); }

  void checks_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("stagedCategory");
    QTest::addColumn<QString>("stagedNumber");
    QTest::addColumn<QString>("archivedCategory");
    QTest::addColumn<QString>("archivedKey");
    QTest::addColumn<QString>("reason"); // empty: moved
    QTest::newRow("one series, other top level")
        << 0 << u"201001"_qs << u"N1"_qs << u"202"_qs << u"A1"_qs << u"档案编号重复"_qs;
    QTest::newRow("per top level, other top level")
        << 1 << u"201001"_qs << u"N1"_qs << u"202"_qs << u"A1"_qs << QString();
    QTest::newRow("per top level, same top level")
        << 1 << u"201001"_qs << u"N1"_qs << u"201002"_qs << u"A1"_qs << u"档案编号重复"_qs;
    QTest::newRow("per category, sibling")
        << 2 << u"201001"_qs << u"N1"_qs << u"201002"_qs << u"A1"_qs << QString();
    QTest::newRow("per category, same")
        << 2 << u"201001"_qs << u"N1"_qs << u"201001"_qs << u"A1"_qs << u"档案编号重复"_qs;
    QTest::newRow("no check") << 3 << u"201001"_qs << u"N1"_qs << u"201001"_qs << u"A1"_qs << QString();
    QTest::newRow("no number") << 0 << u"201001"_qs << QString() << u"202"_qs << u"A1"_qs
                               << u"必须输入档案编号"_qs;
    QTest::newRow("record key taken")
        << 3 << u"201001"_qs << u"N1"_qs << u"202"_qs << u"S1"_qs << u"纪录编号重复"_qs;
  }
  // The record's own category decides the scope, whatever is selected around it.
  void checks() {
    QFETCH(int, mode);
    QFETCH(QString, stagedCategory);
    QFETCH(QString, stagedNumber);
    QFETCH(QString, archivedCategory);
    QFETCH(QString, archivedKey);
    QFETCH(QString, reason);
    put(u"ZR_ARCHIVE_MASTER_TABLE"_qs, archivedKey, archivedCategory, u"N1"_qs);
    put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"S1"_qs, stagedCategory, stagedNumber, u"来文"_qs);
    TransferOptions o;
    o.numberingMode = mode;
    const TransferOutcome r = TransferCategory(db(), u"201"_qs, o);
    QCOMPARE(r.transferred, reason.isEmpty() ? 1 : 0);
    QCOMPARE(r.kept, reason.isEmpty() ? 0 : 1);
    QCOMPARE(r.reasons, reason.isEmpty() ? QStringList() : QStringList{reason});
    QCOMPARE(count(u"ZR_TARCHIVE_MASTER_TABLE"_qs), reason.isEmpty() ? 0 : 1);
    if (reason.isEmpty()) // every column arrives as it was staged
      QCOMPARE(zr::test::rows(db(),
                              u"SELECT ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,DATE_FIELD1,NUMBER_FIELD1 "
                              u"FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'S1'"_qs),
               QStringList{stagedCategory + u"|N1|来文|2024-05-06|3.5"});
  }

  // A column not to repeat is asked about once per record; a "no" keeps that record only.
  void repeatedColumnIsAsked() {
    db().exec(u"UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_ITERATION = 1 WHERE ARCHIVE_TYPE_ID = '201' "
              u"AND FIELD_NAME IN ('TEXT_FIELD1','ARCHIVE_NAME')"_qs);
    put(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"A1"_qs, u"201"_qs, u"N0"_qs, u"年报"_qs, u"秘密"_qs);
    put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"S1"_qs, u"201001"_qs, u"N1"_qs, u"季报"_qs, u"秘密"_qs);
    put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"S2"_qs, u"201001"_qs, u"N2"_qs, u"年报"_qs, u"秘密"_qs);
    put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"S3"_qs, u"201001"_qs, u"N3"_qs, u"月报"_qs, u"公开"_qs);
    QStringList asked;
    TransferOptions o;
    o.ask = [&](const QString &q) {
      asked << q;
      return q == u"保密等级重复,是否保存"; // yes to the level, no to the name
    };
    const TransferOutcome r = TransferCategory(db(), u"201"_qs, o);
    QCOMPARE(asked, (QStringList{u"保密等级重复,是否保存"_qs, u"档案名称重复,是否保存"_qs}));
    QCOMPARE(r.transferred, 2);
    QCOMPARE(r.keptVolumes.size(), 1);
    QCOMPARE(r.keptVolumes[0].key, u"S2"_qs);
    QCOMPARE(r.keptVolumes[0].reason, u"档案名称重复"_qs);
  }

  // Chunks of 100 over 750 records, a third failing for two reasons and one through the engine:
  // each record keeps its own outcome and each reason is listed once.
  void batchKeepsEachOutcome() {
    stage(750);
    db().exec(u"UPDATE ZR_TARCHIVE_MASTER_TABLE SET ARCHIVE_ID = NULL WHERE ARCHIVE_RECORD_ID LIKE 'S%0'"_qs);
    for (int i = 1; i < 750; i += 10)
      put(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"A"_qs + QString::number(i), u"201"_qs,
          u"N"_qs + QString::number(i));
    QCOMPARE(zr::test::refuseWrites(db(), zr::test::Write::Insert, u"ZR_ARCHIVE_MASTER_TABLE"_qs,
                                    u"ARCHIVE_ID"_qs, u"N5"_qs, u"refused by test"_qs),
             QString());
    TransferOptions o;
    o.batchRows = 100;
    const TransferOutcome r = TransferCategory(db(), u"201001"_qs, o);
    QCOMPARE(r.kept, 75 + 75 + 1);
    QCOMPARE(r.transferred, 750 - 151);
    QCOMPARE(r.reasons.size(), 3);
    QCOMPARE(r.reasons.mid(0, 2), (QStringList{u"必须输入档案编号"_qs, u"档案编号重复"_qs}));
    QVERIFY(r.error.isEmpty());
    QCOMPARE(count(u"ZR_TARCHIVE_MASTER_TABLE"_qs), 151);
    QCOMPARE(count(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"ARCHIVE_RECORD_ID LIKE 'S%'"_qs), 599);
    QCOMPARE(count(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"ARCHIVE_ID = 'N5'"_qs), 1);
  }

  void runMovesTogether_data() {
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("staged");      // key:category:number, in key order
    QTest::addColumn<QString>("refusedByEngine"); // a key the archive refuses to take
    QTest::addColumn<QStringList>("kept");        // key:reason; "engine" for the engine's
    const QStringList pair{u"S1:201001:N1"_qs, u"S2:201001:N1"_qs, u"S3:201001:N3"_qs};
    QTest::newRow("repeat in the chunk")
        << 100 << 0 << pair << QString() << QStringList{u"S2:档案编号重复"_qs};
    QTest::newRow("repeat in the next chunk")
        << 1 << 0 << pair << QString() << QStringList{u"S2:档案编号重复"_qs};
    // the chunk goes again record by record: the repeat of a record that stayed may move
    QTest::newRow("repeat of one the engine refused")
        << 100 << 0 << pair << u"S1"_qs << QStringList{u"S1:engine"_qs};
    QTest::newRow("refused in an earlier chunk")
        << 1 << 0 << pair << u"S1"_qs << QStringList{u"S1:engine"_qs};
    QTest::newRow("repeat under another top level")
        << 100 << 1 << QStringList{u"S1:201001:N1"_qs, u"S2:202:N1"_qs} << QString() << QStringList{};
    QTest::newRow("most of the chunk refused")
        << 100 << 0 << QStringList{u"S1:201:A9"_qs, u"S2:201:A9"_qs, u"S3:201:A9"_qs, u"S4:201:N4"_qs}
        << QString() << QStringList{u"S1:档案编号重复"_qs, u"S2:档案编号重复"_qs, u"S3:档案编号重复"_qs};
  }
  // A chunk's accepted records move together; records the run repeats among themselves and
  // records the engine refuses each keep their own outcome, and every record ends in exactly one
  // of the two tables.
  void runMovesTogether() {
    QFETCH(int, batch);
    QFETCH(int, mode);
    QFETCH(QStringList, staged);
    QFETCH(QString, refusedByEngine);
    QFETCH(QStringList, kept);
    put(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"A0"_qs, u"201"_qs, u"A9"_qs);
    for (const QString &s : staged) {
      const QStringList p = s.split(u':');
      put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, p[0], p[1], p[2]);
    }
    if (!refusedByEngine.isEmpty())
      QCOMPARE(zr::test::refuseWrites(db(), zr::test::Write::Insert, u"ZR_ARCHIVE_MASTER_TABLE"_qs,
                                      u"ARCHIVE_RECORD_ID"_qs, refusedByEngine, u"refused by test"_qs),
               QString());
    TransferOptions o;
    o.batchRows = batch;
    o.numberingMode = mode;
    const TransferOutcome r = TransferVolumes(db(), {}, o);
    QStringList got;
    for (const KeptVolume &k : r.keptVolumes)
      got << k.key + u':' +
                 (k.key == refusedByEngine && k.reason != u"档案编号重复" && !k.reason.isEmpty()
                      ? u"engine"_qs
                      : k.reason);
    QCOMPARE(got, kept);
    QCOMPARE(r.transferred, staged.size() - kept.size());
    QVERIFY(r.error.isEmpty());
    QStringList keptKeys;
    for (const QString &k : kept)
      keptKeys << k.section(u':', 0, 0);
    QCOMPARE(col(u"SELECT ARCHIVE_RECORD_ID FROM ZR_TARCHIVE_MASTER_TABLE ORDER BY 1"_qs), keptKeys);
    QCOMPARE(count(u"ZR_ARCHIVE_MASTER_TABLE"_qs), 1 + staged.size() - kept.size());
  }

  // A staged record another workstation refiles, renumbers, changes in a column not to repeat or
  // deletes after the run read it is not copied (never twice, never as unchecked): it stays as that
  // workstation left it and says why; the others move, in a chunk that moves together or, after the
  // engine refused one, record by record. A change the checks do not rely on moves with the record.
  void changedAfterTheRead_data() {
    QTest::addColumn<QString>("theirs");  // done to S00000002 when the run reaches its first record
    QTest::addColumn<QString>("refused"); // a key the archive refuses: its chunk goes record by record
    QTest::addColumn<QString>("told");    // S00000002's reason; empty: it moves
    const QString changed = u"已被其它用户修改,没有导入"_qs;
    const QString renumbered =
        u"UPDATE ZR_TARCHIVE_MASTER_TABLE SET ARCHIVE_ID = 'N9' WHERE ARCHIVE_RECORD_ID = 'S00000002'"_qs;
    const QString deleted = u"DELETE FROM ZR_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'S00000002'"_qs;
    QTest::newRow("renumbered") << renumbered << QString() << changed;
    QTest::newRow("renumbered, record by record") << renumbered << u"S00000004"_qs << changed;
    QTest::newRow("refiled") << u"UPDATE ZR_TARCHIVE_MASTER_TABLE SET ARCHIVE_TYPE_ID = '201002' WHERE "
                                u"ARCHIVE_RECORD_ID = 'S00000002'"_qs
                             << QString() << changed;
    QTest::newRow("a column not to repeat")
        << u"UPDATE ZR_TARCHIVE_MASTER_TABLE SET TEXT_FIELD1 = '秘密' WHERE "
           u"ARCHIVE_RECORD_ID = 'S00000002'"_qs
        << QString() << changed;
    QTest::newRow("renamed") << u"UPDATE ZR_TARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '改名' WHERE "
                                u"ARCHIVE_RECORD_ID = 'S00000002'"_qs
                             << QString() << QString();
    QTest::newRow("deleted") << deleted << QString() << u"已被其它用户删除"_qs;
    QTest::newRow("deleted, record by record") << deleted << u"S00000004"_qs << u"已被其它用户删除"_qs;
  }
  void changedAfterTheRead() {
    QFETCH(QString, theirs);
    QFETCH(QString, refused);
    QFETCH(QString, told);
    db().exec(u"UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_ITERATION = 1 WHERE ARCHIVE_TYPE_ID = '201' AND "
              u"FIELD_NAME = 'TEXT_FIELD1'"_qs);
    stage(5);
    if (!refused.isEmpty())
      QCOMPARE(zr::test::refuseWrites(db(), zr::test::Write::Insert, u"ZR_ARCHIVE_MASTER_TABLE"_qs,
                                      u"ARCHIVE_RECORD_ID"_qs, refused, u"refused by test"_qs),
               QString());
    auto other = zr::test::otherWorkstation(m_env->dataDir());
    TransferOptions o;
    o.progress = [&](qint64 done) {
      if (done == 0)
        other->exec(theirs);
      return true;
    };
    const TransferOutcome r = TransferCategory(db(), u"201"_qs, o);
    QStringList kept, expected;
    for (const KeptVolume &k : r.keptVolumes) // the engine's words for the refused one
      kept << k.key + u':' + (k.key == refused ? u"engine"_qs : zr::test::timeless(k.reason));
    if (!told.isEmpty())
      expected << u"S00000002:"_qs + zr::test::asTold(told);
    if (!refused.isEmpty())
      expected << refused + u":engine";
    QCOMPARE(kept, expected);
    QCOMPARE(r.meanwhile, told.isEmpty() ? 0 : 1);
    QCOMPARE(r.transferred, 5 - expected.size());
    // in exactly one table: the archive holds it only when it moved
    const qint64 archived = count(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"ARCHIVE_RECORD_ID = 'S00000002'"_qs);
    const qint64 staged = count(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"ARCHIVE_RECORD_ID = 'S00000002'"_qs);
    QCOMPARE(archived, told.isEmpty() ? 1 : 0);
    QCOMPARE(staged, told.isEmpty() || theirs.startsWith(u"DELETE") ? 0 : 1);
    if (told.isEmpty())
      QCOMPARE(
          col(u"SELECT ARCHIVE_NAME FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'S00000002'"_qs),
          QStringList{u"改名"_qs});
  }

  // The records of the chunk's key range that the run's condition leaves out stay as they are.
  void conditionWithinAChunk() {
    put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"S1"_qs, u"201"_qs, u"N1"_qs);
    put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"S2"_qs, u"202"_qs, u"N2"_qs);
    put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"S3"_qs, u"201001"_qs, u"N3"_qs);
    put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"S4"_qs, u"201"_qs, u"N1"_qs); // a repeat of S1
    const TransferOutcome r = TransferCategory(db(), u"201"_qs, {});
    QCOMPARE(r.transferred, 2);
    QCOMPARE(col(u"SELECT ARCHIVE_RECORD_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY 1"_qs),
             (QStringList{u"S1"_qs, u"S3"_qs}));
    QCOMPARE(col(u"SELECT ARCHIVE_RECORD_ID FROM ZR_TARCHIVE_MASTER_TABLE ORDER BY 1"_qs),
             (QStringList{u"S2"_qs, u"S4"_qs}));
  }

  // A stop ends at a record boundary with what went before committed.
  void stopAtARecord() {
    stage(50);
    TransferOptions o;
    o.batchRows = 7;
    o.progress = [](qint64 done) { return done < 20; };
    const TransferOutcome r = TransferCategory(db(), u"201"_qs, o);
    QVERIFY(r.stopped);
    QCOMPARE(r.transferred, 20);
    QCOMPARE(count(u"ZR_TARCHIVE_MASTER_TABLE"_qs), 30);
    QCOMPARE(count(u"ZR_ARCHIVE_MASTER_TABLE"_qs), 20);
  }

  void deleteAndMove() {
    stage(5);
    put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"X1"_qs, u"202"_qs, u"N9"_qs, u"O'Brien"_qs);
    MoveStaged(db(), u"S00000001"_qs, u"202"_qs);
    QCOMPARE(
        col(u"SELECT ARCHIVE_TYPE_ID FROM ZR_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'S00000001'"_qs),
        QStringList{u"202"_qs});
    QCOMPARE(DeleteStaged(db(), u"ARCHIVE_TYPE_ID = '201001' AND ARCHIVE_ID <> 'N3'"_qs), 3);
    QCOMPARE(col(u"SELECT ARCHIVE_RECORD_ID FROM ZR_TARCHIVE_MASTER_TABLE ORDER BY 1"_qs),
             (QStringList{u"S00000001"_qs, u"S00000003"_qs, u"X1"_qs}));
  }

  void killedRun_data() {
    QTest::addColumn<int>("killAfter");
    QTest::addColumn<bool>("held");
    QTest::newRow("held in the first chunk") << 700 << true;
    QTest::newRow("held later") << 4321 << true;
    QTest::newRow("free") << 3000 << false;
  }
  // kill -9 part way through 10,000 volumes: every volume is in exactly one of the two tables,
  // and held at record k the chunks before it are in the archive.
  void killedRun() {
    QFETCH(int, killAfter);
    QFETCH(bool, held);
    stage(10000);
    const QString dir = m_env->dataDir();
    db().close();
    const int seen = zr::test::runAndKill(
        [&](const std::function<bool()> &step) {
          zr::sql::Database child;
          child.open(dir);
          TransferOptions o;
          o.batchRows = 1000;
          o.progress = [&](qint64 done) { return done == 0 || step(); };
          TransferCategory(child, u"201"_qs, o);
        },
        killAfter, held);
    QCOMPARE(seen, killAfter);
    db().open(dir);
    const qint64 archived = count(u"ZR_ARCHIVE_MASTER_TABLE"_qs);
    QCOMPARE(archived + count(u"ZR_TARCHIVE_MASTER_TABLE"_qs), 10000);
    QCOMPARE(col(u"SELECT COUNT(*) FROM ZR_ARCHIVE_MASTER_TABLE a, ZR_TARCHIVE_MASTER_TABLE t "
                 u"WHERE a.ARCHIVE_RECORD_ID = t.ARCHIVE_RECORD_ID"_qs),
             QStringList{u"0"_qs});
    if (held)
      QCOMPARE(archived, qint64(killAfter / 1000 * 1000));
  }

  void zradminTransfer() {
    put(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"A1"_qs, u"201"_qs, u"N1"_qs);
    stage(3);
    put(u"ZR_TARCHIVE_MASTER_TABLE"_qs, u"X1"_qs, u"202"_qs, u"N7"_qs);
    const QString dir = m_env->dataDir();
    zr::test::AdminResult r =
        zr::test::zradmin({u"transfer"_qs, u"--data"_qs, dir, u"--category"_qs, u"201"_qs});
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, u"transferred 2 kept 1\n"_qs);
    QCOMPARE(r.err, u"S00000001\t档案编号重复\n"_qs);
    QCOMPARE(count(u"ZR_TARCHIVE_MASTER_TABLE"_qs), 2); // the other category's stays
    r = zr::test::zradmin({u"transfer"_qs, u"--data"_qs, dir, u"--category"_qs, u"999"_qs});
    QCOMPARE(r.rc, 1);
    QCOMPARE(r.err, u"错误的档案类别\n"_qs);
    QCOMPARE(zr::test::zradmin({u"transfer"_qs, u"--data"_qs, dir}).rc, 2);
  }
};

QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
