// The loan rules without windows: states and colours, numbers, the save checks, the loan query's
// statement and the overdue count.
#include "db/counter.h"
#include "db/globals.h"
#include "query/lending.h"
#include "records/cascade.h"
#include "tests/support/otherworkstation.h"
#include "tests/support/testenv.h"

#include <QtTest/QTest>

using namespace zr::query;

class TestLending : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  void volume(const QString &key, const QString &type, const QString &number) {
    m_db->exec(
        u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME) "
        u"VALUES('" %
        key % u"','" % type % u"','" % number % u"','卷" % number % u"')");
  }
  void loan(const QString &volume, const QString &id, const QString &limit, const QString &back = {}) {
    auto lit = [](const QString &d) { return d.isEmpty() ? u"NULL"_qs : u'\'' % d % u'\''; };
    m_db->exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_DATE,LEND_NAME,"
               u"RETURN_LIMIT_DATE,RETURN_DATE) VALUES('" %
               volume % u"','" % id % u"','2024-01-02','张三'," % lit(limit) % u',' % lit(back) % u')');
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
  }
  void cleanup() { m_env.reset(); }

  void states_data() {
    QTest::addColumn<QString>("back");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("background");
    QTest::addColumn<int>("highlightText");
    const int overdue = int(LoanState::Overdue), none = int(LoanState::OutNoDueDate);
    QTest::newRow("due yesterday") << ""
                                   << "2024-03-04" << overdue << kOverdueColor << kOverdueColor;
    QTest::newRow("due today") << ""
                               << "2024-03-05" << overdue << kOverdueColor << kOverdueColor;
    QTest::newRow("due tomorrow") << ""
                                  << "2024-03-06" << int(LoanState::OutNotDue) << 0 << 0;
    QTest::newRow("no due date") << ""
                                 << "" << none << kNoDueDateColor << kNoDueDateTextColor;
    QTest::newRow("returned late") << "2024-03-05"
                                   << "2024-01-01" << int(LoanState::Returned) << 0 << 0;
    QTest::newRow("returned, no due date") << "2024-03-01"
                                           << "" << int(LoanState::Returned) << 0 << 0;
  }
  // The state from the dates on 2024-03-05, and the colours of a plain and a highlighted row.
  void states() {
    QFETCH(QString, back);
    QFETCH(QString, limit);
    QFETCH(int, state);
    QFETCH(int, background);
    QFETCH(int, highlightText);
    const LoanState s = loanState(back, limit, u"2024-03-05"_qs);
    QCOMPARE(int(s), state);
    const LoanColors plain = loanColors(s, false), high = loanColors(s, true);
    QCOMPARE(plain.background, background);
    QCOMPARE(plain.black, background != 0);
    QCOMPARE(high.background, 0);
    QCOMPARE(high.text, highlightText);
  }

  // Numbers run on from the year's highest ever given, so deleting the newest loan frees
  // nothing; a typed number of another form does not stop the count; years count apart.
  void loanNumbers() {
    volume(u"A1"_qs, u"201"_qs, u"1"_qs);
    QCOMPARE(NextLoanNumber(*m_db, u"2024"_qs), u"202400000001"_qs);
    loan(u"A1"_qs, u"202400000001"_qs, {});
    loan(u"A1"_qs, u"20240000000X"_qs, {}); // typed, not of the year's form
    RecordLoanNumber(*m_db, u"202400000001"_qs);
    QCOMPARE(NextLoanNumber(*m_db, u"2024"_qs), u"202400000002"_qs);
    loan(u"A1"_qs, u"202400000002"_qs, {});
    RecordLoanNumber(*m_db, u"202400000002"_qs);
    m_db->exec(u"DELETE FROM ZR_ARCHIVE_LEND_TABLE WHERE LEND_ID = '202400000002'"_qs);
    QCOMPARE(NextLoanNumber(*m_db, u"2024"_qs), u"202400000003"_qs);
    // a mark lower than what is stored (numbers typed before) does not hold the count back
    loan(u"A1"_qs, u"202400000010"_qs, {});
    QCOMPARE(NextLoanNumber(*m_db, u"2024"_qs), u"202400000011"_qs);
    RecordLoanNumber(*m_db, u"202400000001"_qs); // never lowers the mark
    QCOMPARE(rows(u"SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '借阅编号2024'"_qs),
             QStringList{u"202400000002"_qs});
    QCOMPARE(NextLoanNumber(*m_db, u"2025"_qs), u"202500000001"_qs);
    RecordLoanNumber(*m_db, u"202599999999"_qs);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, NextLoanNumber(*m_db, u"2025"_qs));
  }

  void saveChecks_data() {
    QTest::addColumn<QStringList>("texts"); // number, date, borrower, due date, return date
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus");
    const QString d = u"2024-03-05"_qs;
    QTest::newRow("no number") << QStringList{u"  "_qs, {}, {}, {}, {}} << "必须输入借阅编号"
                               << int(LoanField::LendId);
    QTest::newRow("no date") << QStringList{u"1"_qs, u" "_qs, {}, {}, {}} << "必须选择借阅日期"
                             << int(LoanField::LendDate);
    QTest::newRow("no borrower") << QStringList{u"1"_qs, d, u" "_qs, {}, {}} << "必须输入借阅人员"
                                 << int(LoanField::LendName);
    QTest::newRow("due before lent") << QStringList{u"1"_qs, d, u"张三"_qs, u"2024-03-04"_qs, {}}
                                     << "归还期限不能早于借阅日期" << int(LoanField::LimitDate);
    QTest::newRow("back before lent") << QStringList{u"1"_qs, d, u"张三"_qs, {}, u"2024-02-29"_qs}
                                      << "归还日期不能早于借阅日期" << int(LoanField::ReturnDate);
    QTest::newRow("same day") << QStringList{u"1"_qs, d, u"张三"_qs, d, d} << "" << int(LoanField::None);
    QTest::newRow("open loan") << QStringList{u"1"_qs, d, u"张三"_qs, {}, {}} << "" << int(LoanField::None);
  }
  void saveChecks() {
    QFETCH(QStringList, texts);
    QFETCH(QString, message);
    QFETCH(int, focus);
    const LoanRefusal r = CheckLoan(texts[0], texts[1], texts[2], texts[3], texts[4]);
    QCOMPARE(r.message, message);
    QCOMPARE(int(r.focus), focus);
  }

  // A volume is with one borrower at a time: a loan saved open while another loan of the volume
  // is out is refused, naming that loan; a returned loan, the loan itself or another volume's
  // loan is no obstacle.
  void volumeOutIsNotLentAgain_data() {
    QTest::addColumn<QString>("stored"); // loans of A1: id:return date, ...
    QTest::addColumn<QString>("volume"); // the volume of the loan saved
    QTest::addColumn<QString>("saved");  // its stored number (empty: a new loan)
    QTest::addColumn<QString>("back");   // its return date
    QTest::addColumn<QString>("message");
    const QString refused =
        u"该档案已借出未归还（借阅人员 张三，借阅编号 L1，借阅日期 2024-01-02），不能再借出"_qs;
    QTest::newRow("new loan of a volume that is out") << "L1:"
                                                      << "A1"
                                                      << ""
                                                      << "" << refused;
    QTest::newRow("new loan, earlier loans back") << "L1:2024-02-01,L2:2024-03-01"
                                                  << "A1"
                                                  << ""
                                                  << ""
                                                  << "";
    QTest::newRow("new loan of another volume") << "L1:"
                                                << "A2"
                                                << ""
                                                << ""
                                                << "";
    QTest::newRow("the open loan edited") << "L1:"
                                          << "A1"
                                          << "L1"
                                          << ""
                                          << "";
    QTest::newRow("a returned loan reopened while another is out") << "L1:,L2:2024-03-01"
                                                                   << "A1"
                                                                   << "L2"
                                                                   << "" << refused;
    QTest::newRow("a new loan saved as returned") << "L1:"
                                                  << "A1"
                                                  << ""
                                                  << "2024-05-01"
                                                  << "";
    QTest::newRow("a volume deleted meanwhile") << "L1:2024-03-01"
                                                << "A9"
                                                << ""
                                                << ""
                                                << "该档案已被其它用户删除,不能借出";
  }
  void volumeOutIsNotLentAgain() {
    QFETCH(QString, stored);
    QFETCH(QString, volume);
    QFETCH(QString, saved);
    QFETCH(QString, back);
    QFETCH(QString, message);
    this->volume(u"A1"_qs, u"201"_qs, u"001"_qs);
    this->volume(u"A2"_qs, u"201"_qs, u"002"_qs);
    for (const QString &l : stored.split(u',')) {
      const QStringList parts = l.split(u':');
      loan(u"A1"_qs, parts[0], {}, parts[1]);
    }
    const LoanRefusal r = CheckVolumeIn(*m_db, volume, back, saved);
    QCOMPARE(r.message, message);
  }

  // A new loan saved on another workstation while the volume is being deleted waits for the
  // delete (its save takes the lock the delete holds, on the file the file's own) and, once the
  // volume is gone, is refused inside its write: no loan is left of a volume nobody can lend.
  void loanWhileTheVolumeIsDeleted() {
    volume(u"A1"_qs, u"201"_qs, u"001"_qs);
    auto other = zr::test::otherWorkstation(m_env->dataDir());
    zr::records::Cascade c(*m_db, u"卷内文件"_qs);
    int tries = 0;
    bool refused = false;
    c.setStepHook([&](const QString &step, const QString &) {
      if (step != u"pictures" || tries++ > 0)
        return;
      try {
        zr::sql::Transaction tx(*other);
        other->lockScope(zr::db::NumbersScope(QString::fromUtf16(kLendTable)));
        other->exec(u"INSERT INTO ZR_ARCHIVE_LEND_TABLE(ARCHIVE_RECORD_ID,LEND_ID,LEND_DATE,LEND_NAME) "
                    u"VALUES('A1','L9','2024-03-01','王五')"_qs);
        tx.commit();
      } catch (const zr::sql::EngineError &) {
        refused = true;
      }
    });
    QVERIFY(c.deleteVolumes(QStringList{u"A1"_qs}).value(0).deleted);
    QVERIFY(refused);
    QCOMPARE(CheckVolumeIn(*other, u"A1"_qs, {}, {}).message, u"该档案已被其它用户删除,不能借出"_qs);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM ZR_ARCHIVE_LEND_TABLE"_qs), QStringList{u"0"_qs});
  }

  // The statement of each state of the loan query, and the status conditions the find dialog
  // takes; each runs.
  void loanQueryStatements() {
    LoanQuery q;
    QVERIFY(q.statement().endsWith(u" AND A.ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'"_qs));
    q.categoryCondition = u"B.ARCHIVE_TYPE_ID = '201'"_qs;
    q.order = LoanOrderClause(3);
    QVERIFY(q.statement().endsWith(
        u" AND B.ARCHIVE_TYPE_ID = '201'  ORDER BY B.ARCHIVE_ID,A.LEND_ID,A.LEND_DATE"_qs));
    q.findCondition = u'(' % LoanStatusCondition(u"未归还"_qs).chopped(1) % u')';
    QVERIFY(q.statement().contains(u"AND ( (A.RETURN_DATE IS NULL)) AND B.ARCHIVE_TYPE_ID"_qs));
    for (int i = 1; i <= 4; ++i) {
      q.order = LoanOrderClause(i);
      zr::sql::Query run(*m_db, q.statement());
      QVERIFY(!run.next());
    }
    QCOMPARE(LoanOrderClause(5), QString());
    QCOMPARE(LoanStatusCondition(u"已归还"_qs), u" (NOT(A.RETURN_DATE IS NULL))@"_qs);
    QCOMPARE(LoanStatusCondition(u"未归还"_qs, {}), u" (RETURN_DATE IS NULL)@"_qs);
    QCOMPARE(LoanOrderCaptions(u"案卷号"_qs, u"题名"_qs).mid(2),
             (QStringList{u"按案卷号排序"_qs, u"按题名排序"_qs}));
    QCOMPARE(VolumeLoansStatement(u"A'1"_qs),
             u"SELECT * FROM ZR_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = 'A''1'  ORDER BY LEND_ID"_qs);
  }

  // The reminder counts what the loan query lists with its condition: open loans past their due
  // date in every category, never those of a volume that is gone, never one due today.
  void overdueCountMatchesList() {
    volume(u"A1"_qs, u"201"_qs, u"1"_qs);
    volume(u"A2"_qs, u"202001"_qs, u"2"_qs);
    loan(u"A1"_qs, u"L1"_qs, u"2024-03-04"_qs);                   // overdue
    loan(u"A2"_qs, u"L2"_qs, u"2024-01-31"_qs);                   // overdue, another top category
    loan(u"A1"_qs, u"L3"_qs, u"2024-03-05"_qs);                   // due today: not yet counted
    loan(u"A1"_qs, u"L4"_qs, u"2024-03-01"_qs, u"2024-03-02"_qs); // returned
    loan(u"A1"_qs, u"L5"_qs, {});                                 // no due date
    loan(u"GONE"_qs, u"L6"_qs, u"2024-01-01"_qs);                 // its volume was deleted
    QCOMPARE(OverdueCount(*m_db, u"2024-03-05"_qs), 2);
    LoanQuery q;
    q.findCondition = OverdueCondition(u"2024-03-05"_qs);
    q.allCategories = true;
    q.order = LoanOrderClause(1);
    QCOMPARE(zr::test::column(*m_db, q.statement()), (QStringList{u"A1"_qs, u"A2"_qs}));
    QCOMPARE(OverdueQuestion(u"2024-03-05"_qs, 2),
             u"今天日期：2024年03月05日\r\n有 2 个借阅档案过借阅期限未归还,是否显示这些借阅档案资料"_qs);
    QCOMPARE(OverdueLabel(u"2024-03-05"_qs), u"查找条件：归还期限 小于 2024年03月05日"_qs);
  }
};

QTEST_GUILESS_MAIN(TestLending)
#include "tst_lending.moc"
