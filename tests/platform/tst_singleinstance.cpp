// One running program per user: the lock and the socket live in the user's runtime directory,
// so another person logged on to the same machine starts his own program.
#include "platform/os/singleinstance.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <sys/stat.h>
#include <unistd.h>

using zr::os::SingleInstance;

class TestSingleInstance : public QObject {
  Q_OBJECT
  QTemporaryDir m_tmp; // the temporary folder of the run
  const QString m_name = QStringLiteral("ZR卓睿典藏库房管理系统");

  static void setRuntime(const QString &dir) {
    if (dir.isNull())
      qunsetenv("XDG_RUNTIME_DIR");
    else
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
  }

private slots:
  void initTestCase() { qputenv("TMPDIR", QFile::encodeName(m_tmp.path())); }

  // Two sessions of one machine share the temporary folder but not their runtime directories.
  void onePerUser() {
    QTemporaryDir first, second;
    setRuntime(first.path());
    SingleInstance mine(m_name);
    QVERIFY(mine.acquire());
    QVERIFY2(mine.lockPath().startsWith(first.path() + u'/'), qPrintable(mine.lockPath()));
    QVERIFY(mine.serverName().startsWith(first.path() + u'/'));
    SingleInstance mineAgain(m_name);
    QVERIFY(!mineAgain.acquire()); // the same user: "程序已经运行"

    setRuntime(second.path());
    SingleInstance theirs(m_name);
    QVERIFY(theirs.acquire());
    setRuntime({});
  }

  // Without a sound runtime directory the user gets one of his own in the temporary folder,
  // closed to the others; a runtime directory that others may enter is not used.
  void fallback_data() {
    QTest::addColumn<bool>("set");
    QTest::addColumn<int>("mode");
    QTest::newRow("not set") << false << 0;
    QTest::newRow("open to others") << true << 0755;
  }
  void fallback() {
    QFETCH(bool, set);
    QFETCH(int, mode);
    QTemporaryDir runtime;
    if (mode)
      QCOMPARE(::chmod(QFile::encodeName(runtime.path()).constData(), mode_t(mode)), 0);
    setRuntime(set ? runtime.path() : QString());
    auto reset = qScopeGuard([] { setRuntime({}); });
    const QString own = m_tmp.path() + u"/zr-runtime-" + QString::number(::geteuid());
    QCOMPARE(zr::os::userRuntimeDirectory(), own);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(own).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    SingleInstance s(m_name);
    QVERIFY(s.lockPath().startsWith(own + u'/'));
    QVERIFY(s.acquire());
    s.release();
    SingleInstance next(m_name);
    QVERIFY(next.acquire()); // given up: the restarted program takes it
  }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
