// zradmin on a data directory whose tables live on a PostgreSQL server.
#include "db/installer.h"
#include "platform/sql/pgbackend.h"
#include "tests/support/testenv.h"
#include "tests/support/zradminrun.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>

using zr::test::zradmin;

class TstZradminServer : public QObject {
  Q_OBJECT

private slots:
  // install --server puts the tables on the server and the templates in the directory, which
  // names the server; other commands then work on the directory as on any other.
  void installAndUse() {
    zr::test::TestEnv env;
    const QString dir = env.root() + u"/office";
    const auto r = zradmin({u"install"_qs, u"--server"_qs, env.server(), dir});
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(zr::sql::serverConninfo(dir), env.server());
    QVERIFY(!QFileInfo::exists(dir + u'/' + QString::fromUtf16(zr::sql::kDatabaseFile)));
    // the seed templates beside the server file
    QVERIFY2(QDir(dir).entryList(QDir::Files).size() > 1, qPrintable(QDir(dir).entryList().join(u' ')));
    const auto programs =
        zradmin({u"sql"_qs, u"--data"_qs, dir, u"SELECT COUNT(*) FROM SYS_PROGRAM_TABLE"_qs});
    QVERIFY2(programs.rc == 0, qPrintable(programs.err));
    QCOMPARE(programs.out.trimmed().split(u'\n').last().toInt(), zr::db::deliveredPrograms().size());
    const auto categories = zradmin({u"category"_qs, u"list"_qs, u"--data"_qs, dir});
    QVERIFY2(categories.rc == 0, qPrintable(categories.err));
    QVERIFY2(categories.out.contains(u"文书档案"), qPrintable(categories.out));

    // the same server database again: it holds another directory's data
    const auto again = zradmin({u"install"_qs, u"--server"_qs, env.server(), env.root() + u"/second"});
    QCOMPARE(again.rc, 1);
    QVERIFY2(again.err.contains(u"已经有数据"), qPrintable(again.err));
    QVERIFY(!QFileInfo::exists(env.root() + u"/second"));

    // a restore onto the server reads its backup before it touches anything
    const auto restore = zradmin({u"restore"_qs, u"--data"_qs, dir, env.root() + u"/any.zrbak"});
    QCOMPARE(restore.rc, 1);
    QVERIFY2(restore.err.contains(u"备份文件不存在"), qPrintable(restore.err));
    // a repair checks the server's database in place; --copy-to is taken and left unused
    const auto repair = zradmin({u"repair"_qs, u"--data"_qs, dir, u"--copy-to"_qs, env.root() + u"/copy"});
    QVERIFY2(repair.rc == 0, qPrintable(repair.err));
    const QStringList lines = repair.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(u"nocopy\t") && lines[0].contains(env.server()), qPrintable(repair.out));
    QCOMPARE(lines[1], u"数据库文件修复完成"_qs);
    QVERIFY(!QFileInfo::exists(env.root() + u"/copy"));
  }

  void unreachableServer() {
    zr::test::TestEnv env;
    const auto r = zradmin({u"install"_qs, u"--server"_qs, u"host=/nonexistent-socket-dir dbname=x"_qs,
                            env.root() + u"/office"});
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains(u"无法连接数据库服务器"), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(env.root() + u"/office"));
  }
};

QTEST_GUILESS_MAIN(TstZradminServer)
#include "tst_zradmin_server.moc"
