/*
 * Drives the zradmin category subcommands against a freshly installed data directory and checks
 * exit status, output, error text and the stored tree afterwards. Each test gets a new TestEnv in
 * init, which is installed through zradminInstall and dropped in cleanup, so tests share no data.
 * category() builds each command line. The refusal cases compare the listing before and after the
 * command to show that a refused command changes nothing.
 */
#include "tests/support/testenv.h"
#include "tests/support/zradminrun.h"

#include <QtTest/QTest>

using Result = zr::test::AdminResult;
using zr::test::zradmin;

// The category commands: the window's rules and messages through the same rule library.
class TestZrAdminCategory : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;

  Result category(const QStringList &args) {
    // The subcommand must follow "category" and come before --data, so args.first() is spliced in
    // and the remaining arguments are appended after the directory; args must hold at least the
    // subcommand.
    return zradmin(QStringList{u"category"_qs, args.first(), u"--data"_qs, m_env->dataDir()} + args.mid(1));
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    // Each test starts from an installation whose seeded categories are 201 to 204 under the root
    // G001.
    QCOMPARE(zr::test::zradminInstall(*m_env).rc, 0);
  }
  void cleanup() { m_env.reset(); }

  // Adding under the root, a child and a grandchild; the list in tree order; the templates of
  // the new top-level category, and the seed files the installation delivered.
  void addAndList() {
    const Result top = category({u"add"_qs, u"G001"_qs, u"人事档案"_qs});
    QCOMPARE(top.rc, 0);
    // A new top-level id follows the highest sibling: the seeds end at 204, so the next is 205.
    QCOMPARE(top.out, u"205\n"_qs);
    QCOMPARE(top.err, QString());
    // A child id is its parent's id plus a three-digit sequence: 201 + 001 gives 201001, the next
    // child 201002, and a grandchild 201001001.
    QCOMPARE(category({u"add"_qs, u"201"_qs, u"收文"_qs}).out, u"201001\n"_qs);
    QCOMPARE(category({u"add"_qs, u"201"_qs, u"发文"_qs}).out, u"201002\n"_qs);
    QCOMPARE(category({u"add"_qs, u"201001"_qs, u"上级"_qs}).out, u"201001001\n"_qs);
    const Result list = category({u"list"_qs});
    QCOMPARE(list.rc, 0);
    // The columns are id, name, parent and sibling order. Rows come depth-first, so all of 201's
    // subtree precedes 202.
    QCOMPARE(list.out, u"201\t文书档案\tG001\t1\n201001\t收文\t201\t1\n201001001\t上级\t201001\t1\n"
                       u"201002\t发文\t201\t2\n202\t科技档案\tG001\t2\n203\t会计档案\tG001\t3\n"
                       u"204\t声像档案\tG001\t4\n205\t人事档案\tG001\t5\n"_qs);
    // The template files are checked only when this seed file shows that the installation
    // delivered seeds.
    if (QFile::exists(m_env->dataDir() + u"/200700000007")) // seeds installed from the source tree
      for (const QString &t : {u"205"_qs, u"205Q"_qs, u"205D"_qs, u"205L"_qs, u"205N"_qs})
        QVERIFY(QFile::exists(m_env->dataDir() + u'/' + t));
    const Result rows =
        zradmin({u"sql"_qs, u"--data"_qs, m_env->dataDir(),
                 u"SELECT COUNT(*) AS N FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX LIKE '201%'"_qs});
    // Adding categories under 201 creates no print-name rows for its subtree.
    QCOMPARE(rows.out, u"N\n0\n"_qs);
  }

  void refusals_data() {
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("err");
    // This inserts a four-level id directly, so that adding under it would make a fifth level.
    const QString deep =
        u"INSERT INTO ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) "
        u"VALUES('201001001001','深',1,'201001001')"_qs;
    QTest::newRow("fifth level") << QStringList{deep} << QStringList{u"add"_qs, u"201001001001"_qs, u"x"_qs}
                                 << 1 << u"挡案类别只能有四级\n"_qs;
    QTest::newRow("empty name") << QStringList() << QStringList{u"add"_qs, u"201"_qs, u""_qs} << 1
                                << u"档案类别必须有一个值\n"_qs;
    QTest::newRow("name too long") << QStringList()
                                   << QStringList{u"add"_qs, u"201"_qs, u"一二三四五六七八九十一"_qs} << 1
                                   << u"数据太大,不能保存数据\n"_qs;
    // Sibling 202999 already holds the last three-digit sequence, so no free 202xxx id is left and
    // the add fails.
    QTest::newRow("thousandth")
        << QStringList{u"INSERT INTO "
                       u"ZR_ARCHIVE_TYPE_TABLE(ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID,PRIOR_ID) "
                       u"VALUES('202999','满',1,'202')"_qs}
        << QStringList{u"add"_qs, u"202"_qs, u"x"_qs} << 1 << u"数据插入错误\n"_qs;
    QTest::newRow("root") << QStringList() << QStringList{u"delete"_qs, u"G001"_qs} << 1
                          << u"根节点不能删除\n"_qs;
    // An archive record that refers to 203 blocks deleting it.
    QTest::newRow("volumes")
        << QStringList{u"INSERT INTO ZR_ARCHIVE_MASTER_TABLE(ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID) VALUES('A1','203')"_qs}
        << QStringList{u"delete"_qs, u"203"_qs} << 1
        << u"档案数据库中有对该档案类别的档案记录，该档案类别不能删除\n"_qs;
    QTest::newRow("children") << QStringList{deep} << QStringList{u"delete"_qs, u"201001001"_qs} << 1
                              << u"请先删除该挡案类别的下级档案类别\n"_qs;
    QTest::newRow("unknown") << QStringList() << QStringList{u"delete"_qs, u"777"_qs} << 1
                             << u"没有该档案类别\n"_qs;
    // A missing name is a usage error with exit status 2, not the refusal status 1.
    QTest::newRow("usage")
        << QStringList() << QStringList{u"add"_qs, u"201"_qs} << 2
        << u"usage: zradmin category list|add|delete [--data DIR] ...; see zradmin help\n"_qs;
  }
  void refusals() {
    QFETCH(QStringList, setup);
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, err);
    // Setup statements run through zradmin sql and must succeed before the command under test.
    for (const QString &s : setup)
      QCOMPARE(zradmin({u"sql"_qs, u"--data"_qs, m_env->dataDir(), s}).rc, 0);
    const Result before = category({u"list"_qs});
    const Result r = category(args);
    QCOMPARE(r.err, err);
    QCOMPARE(r.rc, rc);
    QCOMPARE(r.out, QString());
    // An identical listing shows the refused command wrote nothing.
    QCOMPARE(category({u"list"_qs}).out, before.out);
  }

  void deleteThenAddAgain() {
    QCOMPARE(category({u"add"_qs, u"G001"_qs, u"人事档案"_qs}).out, u"205\n"_qs);
    const Result d = category({u"delete"_qs, u"205"_qs});
    QCOMPARE(d.rc, 0);
    QCOMPARE(d.out + d.err, QString());
    // Deleting a category also removes its template files.
    QVERIFY(!QFile::exists(m_env->dataDir() + u"/205Q"));
    // The freed id 205 is given out again, and the new category takes sibling order 5.
    QCOMPARE(category({u"add"_qs, u"G001"_qs, u"基建档案"_qs}).out, u"205\n"_qs);
    QVERIFY(category({u"list"_qs}).out.endsWith(u"205\t基建档案\tG001\t5\n"));
  }
};

QTEST_GUILESS_MAIN(TestZrAdminCategory)
#include "tst_zradmin_category.moc"
