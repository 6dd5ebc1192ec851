// Moving volumes between categories without a window: a volume another workstation refiles,
// renumbers or deletes between the plan (and the clerk's questions) and the move stays as that
// workstation left it and is listed; a number given to another volume of the target meanwhile
// keeps the moved one out; the others move.
#include "records/volumelist.h"
#include "tests/support/otherworkstation.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>

using namespace zr::records;

class TestVolumeList : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;

  zr::sql::Database &db() { return m_env->db(); }
  QStringList rows(const QString &sql) { return zr::test::rows(db(), sql); }
  void volume(zr::sql::Database &on, const QString &key, const QString &type, const QString &number) {
    on.exec(u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
            u"VALUES('"_qs +
            key + u"','" + type + u"','" + number + u"','卷')");
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_env->installAndOpen();
  }
  void cleanup() { m_env.reset(); }

  void changedBetweenPlanAndMove_data() {
    QTest::addColumn<int>("mode");        // the numbering mode
    QTest::addColumn<QString>("theirs");  // what the other workstation does to A2, or adds
    QTest::addColumn<QString>("told");    // A2's message; empty: it moves
    QTest::addColumn<bool>("meanwhile");  // counted as changed by another
    QTest::addColumn<QString>("a2After"); // A2's category and number in the end
    const QString changed = u"已被其它用户修改,没有移动"_qs;
    QTest::newRow("refiled") << 0
                             << u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_TYPE_ID = '202' WHERE "
                                u"ARCHIVE_RECORD_ID = 'A2'"_qs
                             << changed << true << u"202|002"_qs;
    QTest::newRow("renumbered") << 2
                                << u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_ID = '009' WHERE "
                                   u"ARCHIVE_RECORD_ID = 'A2'"_qs
                                << changed << true << u"201|009"_qs;
    QTest::newRow("number blanked") << 0
                                    << u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_ID = NULL WHERE "
                                       u"ARCHIVE_RECORD_ID = 'A2'"_qs
                                    << changed << true << u"201|"_qs;
    // the move relies on neither: the name moves with the volume as the other left it
    QTest::newRow("renamed") << 2
                             << u"UPDATE ZR_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '改名' WHERE "
                                u"ARCHIVE_RECORD_ID = 'A2'"_qs
                             << QString() << false << u"201001|002"_qs;
    QTest::newRow("deleted") << 0 << u"DELETE FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A2'"_qs
                             << u"已被其它用户删除"_qs << true << QString();
    QTest::newRow("its number given in the target")
        << 2
        << u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID) "
           u"VALUES('B1','201001','002')"_qs
        << u"档案编号 002 在目标档案类别中已经存在"_qs << false << u"201|002"_qs;
    QTest::newRow("its number given outside the target's scope")
        << 2
        << u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID) "
           u"VALUES('B1','202','002')"_qs
        << QString() << false << u"201001|002"_qs;
  }
  void changedBetweenPlanAndMove() {
    QFETCH(int, mode);
    QFETCH(QString, theirs);
    QFETCH(QString, told);
    QFETCH(bool, meanwhile);
    QFETCH(QString, a2After);
    for (int i = 1; i <= 3; ++i)
      volume(db(), u"A"_qs + QString::number(i), u"201"_qs, u"00"_qs + QString::number(i));
    const MovePlan plan = PlanVolumeMove(db(), u"ARCHIVE_TYPE_ID = '201'"_qs, u"201001"_qs, mode);
    QCOMPARE(plan.movable.size(), 3);
    auto other = zr::test::otherWorkstation(m_env->dataDir());
    other->exec(theirs);
    const QList<MovedVolume> out = MoveVolumes(db(), plan, u"201001"_qs);
    QCOMPARE(out.size(), 3);
    QCOMPARE(zr::test::timeless(out[1].message), zr::test::asTold(told));
    QCOMPARE(out[1].meanwhile, meanwhile);
    QVERIFY(out[0].message.isEmpty() && out[2].message.isEmpty());
    QCOMPARE(rows(u"SELECT ARCHIVE_RECORD_ID || '/' || ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE "
                  u"ARCHIVE_RECORD_ID IN ('A1','A3') ORDER BY 1"_qs),
             (QStringList{u"A1/201001"_qs, u"A3/201001"_qs}));
    QCOMPARE(
        rows(u"SELECT ARCHIVE_TYPE_ID, ARCHIVE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = "
             u"'A2'"_qs),
        a2After.isEmpty() ? QStringList() : QStringList{a2After});
  }

  // A stop leaves the volumes not reached where they were, said so.
  void stopKeepsTheRest() {
    for (int i = 1; i <= 4; ++i)
      volume(db(), u"A"_qs + QString::number(i), u"201"_qs, u"00"_qs + QString::number(i));
    const MovePlan plan = PlanVolumeMove(db(), u"ARCHIVE_TYPE_ID = '201'"_qs, u"202"_qs, 0);
    QVERIFY(plan.crossesTopLevel);
    const QList<MovedVolume> out = MoveVolumes(db(), plan, u"202"_qs, [](int done) { return done < 2; });
    QCOMPARE(out[1].message, QString());
    QCOMPARE(out[2].message, u"已停止"_qs);
    QCOMPARE(rows(u"SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"_qs),
             (QStringList{u"202"_qs, u"202"_qs, u"201"_qs, u"201"_qs}));
  }
};

QTEST_GUILESS_MAIN(TestVolumeList)
#include "tst_volumelist.moc"
