// zradmin user list|passwd|enable: the way back in for an office whose only administrator
// forgot the password. passwd reads standard input, so it runs as the program itself.
#include "maintenance/backupfile.h"
#include "tests/support/testenv.h"
#include "tests/support/zradminrun.h"
#include "users/accounts.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtTest/QTest>

using zr::test::zradmin;

// init gives every test function a fresh installed data directory with two users. A01 is a system
// user ('是', 有效); C01 is not ('否') and is 停用. The tests mix in-process calls on m_db with zradmin
// runs on the same directory.
class TestZradminUser : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Points into m_env. cleanup clears it before m_env is destroyed.
  zr::sql::Database *m_db = nullptr;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  // The program with the given standard input; rc, then what it wrote on standard error.
  std::pair<int, QString> passwd(const QString &user, const QByteArray &input) {
    // ZRADMIN_EXE names the built program. If it cannot start, the result is -1 with an empty
    // message.
    QProcess p;
    p.start(QStringLiteral(ZRADMIN_EXE), {u"user"_qs, u"passwd"_qs, u"--data"_qs, m_env->dataDir(), user});
    if (!p.waitForStarted())
      return {-1, {}};
    p.write(input);
    // Closing the channel gives the program end of input after the bytes written. The "no input"
    // row writes nothing and depends on this.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // Only standard error is returned; standard output is not read.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,SYS_USER,STOP_RIGHT) VALUES "
               u"('A01','管理员','是','有效'),('C01','李文书','否','停用')"_qs);
    // false: not marked for change. passwdFromStandardInput expects the mark to appear once
    // zradmin has set a password.
    QVERIFY(zr::users::storePassword(*m_db, u"A01"_qs, u"forgotten1"_qs, false));
    QVERIFY(zr::users::storePassword(*m_db, u"C01"_qs, u"clerk123"_qs, false));
  }
  void cleanup() {
    m_db = nullptr;
    m_env.reset();
  }

  void help() {
    const auto r = zradmin({u"help"_qs});
    QCOMPARE(r.rc, 0);
    for (const QString &line :
         {u"zradmin user list [--data DIR]"_qs, u"zradmin user passwd [--data DIR] NUMBER"_qs,
          u"zradmin user enable [--data DIR] NUMBER"_qs})
      QVERIFY2(r.out.contains(line), qPrintable(line));
  }

  // A success, then a failure a day later. The list shows the success's time as the last logon.
  // C01 never logged on, so its line ends in an empty field. The fields are number, name, system
  // flag, state and last logon.
  void list() {
    zr::users::tryLogon(*m_db, u"A01"_qs, u"forgotten1"_qs, u"ws"_qs,
                        QDateTime(QDate(2026, 12, 1), QTime(8, 30, 5)));
    zr::users::tryLogon(*m_db, u"A01"_qs, u"wrong"_qs, u"ws"_qs, QDateTime(QDate(2026, 12, 2), QTime(9, 0)));
    const auto r = zradmin({u"user"_qs, u"list"_qs, u"--data"_qs, m_env->dataDir()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, u"A01\t管理员\t是\t有效\t2026-12-01 08:30:05\nC01\t李文书\t否\t停用\t\n"_qs);
  }

  // Each malformed call must exit with 2 and print usage text, unlike the refusals below, which
  // exit with 1.
  void usage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no subcommand") << QStringList{u"user"_qs};
    QTest::newRow("unknown subcommand") << QStringList{u"user"_qs, u"lock"_qs, u"A01"_qs};
    QTest::newRow("passwd without number") << QStringList{u"user"_qs, u"passwd"_qs};
    QTest::newRow("enable with two numbers") << QStringList{u"user"_qs, u"enable"_qs, u"A01"_qs, u"C01"_qs};
    QTest::newRow("list with a number") << QStringList{u"user"_qs, u"list"_qs, u"A01"_qs};
  }
  void usage() {
    QFETCH(QStringList, args);
    const auto r = zradmin(args);
    QCOMPARE(r.rc, 2);
    QVERIFY(r.err.startsWith(u"usage: zradmin user"));
  }

  // One line of standard input (not a terminal): stored as a hash to be changed at the next
  // logon; the old password stops working. Refusals change nothing.
  void passwdFromStandardInput_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("password"); // what logs on afterwards
    QTest::newRow("set") << u"A01"_qs << QByteArray("NewAdm#77\n") << 0 << QString() << u"NewAdm#77"_qs;
    // Surrounding blanks and the CR are dropped, so the stored password is "NewAdm#77".
    QTest::newRow("blanks and CRLF") << u"A01"_qs << QByteArray("  NewAdm#77 \r\n") << 0 << QString()
                                     << u"NewAdm#77"_qs;
    QTest::newRow("too short") << u"A01"_qs << QByteArray("abc\n") << 1 << u"口令长度不能少于6个字符\n"_qs
                               << u"forgotten1"_qs;
    QTest::newRow("empty") << u"A01"_qs << QByteArray("\n") << 1 << u"必须输入新口令\n"_qs
                           << u"forgotten1"_qs;
    // Nothing is written before standard input closes, and this gives the same message as an empty
    // line.
    QTest::newRow("no input") << u"A01"_qs << QByteArray() << 1 << u"必须输入新口令\n"_qs << u"forgotten1"_qs;
    QTest::newRow("unknown user") << u"X9"_qs << QByteArray("NewAdm#77\n") << 1
                                  << u"没有用户编号为X9的用户\n"_qs << u"forgotten1"_qs;
  }
  void passwdFromStandardInput() {
    QFETCH(QString, user);
    QFETCH(QByteArray, input);
    QFETCH(int, rc);
    QFETCH(QString, message);
    QFETCH(QString, password);
    const auto [code, err] = passwd(user, input);
    QCOMPARE(err, message);
    QCOMPARE(code, rc);
    // Always logs on as A01, even for the "unknown user" row, so every refusal is shown to leave
    // A01's old password working and unmarked.
    const zr::users::LogonOutcome o = zr::users::tryLogon(*m_db, u"A01"_qs, password, u"ws"_qs, QDateTime());
    QVERIFY(o.ok);
    QCOMPARE(o.mustChange, rc == 0);
    if (rc == 0) {
      QVERIFY(!zr::users::checkPassword(*m_db, u"A01"_qs, u"forgotten1"_qs));
      m_db->checkpoint();
      // textsInDatabaseFiles returns which of the given texts occur in the data directory's
      // database files. An empty list means the new password is not stored readable.
      QCOMPARE(zr::test::textsInDatabaseFiles(m_env->dataDir(), {password}), QStringList());
    }
  }

  // The length rule is the office's own: switched off, a short password is taken.
  void passwdFollowsTheLengthRule() {
    // A minimum of 0 switches the rule off, so the two-character "ab" is accepted with exit code
    // 0.
    QVERIFY(zr::users::setMinimumPasswordLength(*m_db, 0));
    QCOMPARE(passwd(u"A01"_qs, "ab\n").first, 0);
    QVERIFY(zr::users::checkPassword(*m_db, u"A01"_qs, u"ab"_qs));
  }

  // enable: 有效 again, and the failures that made the tries wait no longer count.
  void enable() {
    const QDateTime now = QDateTime::currentDateTime();
    // Seven failures at now-10 s through now-4 s. The fifth makes the next try wait 1 s and each
    // further one doubles it, so the wait is 4 s.
    for (int i = 0; i < 7; ++i)
      zr::users::tryLogon(*m_db, u"C01"_qs, u"wrong"_qs, u"ws"_qs, now.addSecs(-10 + i));
    QCOMPARE(zr::users::logonDelaySeconds(*m_db, u"C01"_qs, now), 4);
    const auto r = zradmin({u"user"_qs, u"enable"_qs, u"--data"_qs, m_env->dataDir(), u"C01"_qs});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, QString());
    QCOMPARE(rows(u"SELECT STOP_RIGHT FROM SYS_USER_TABLE WHERE USE_ID = 'C01'"_qs), QStringList{u"有效"_qs});
    // After enable, the seven recorded failures no longer count, and the right password logs on
    // one second later.
    QCOMPARE(zr::users::logonDelaySeconds(*m_db, u"C01"_qs, now.addSecs(1)), 0);
    QVERIFY(zr::users::tryLogon(*m_db, u"C01"_qs, u"clerk123"_qs, u"ws"_qs, now.addSecs(2)).ok);
    const auto unknown = zradmin({u"user"_qs, u"enable"_qs, u"--data"_qs, m_env->dataDir(), u"X9"_qs});
    QCOMPARE(unknown.rc, 1);
    QCOMPARE(unknown.err, u"没有用户编号为X9的用户\n"_qs);
  }

  // A data directory of the earlier version is converted by any zradmin command that opens it.
  void oldDataDirectory() {
    // The backup fixture is unpacked with TZRBackupFile::restore alone, so the directory stays
    // exactly as the earlier version left it until zradmin opens it.
    const QString dir = m_env->root() + u"/old";
    zr::maintenance::TZRBackupFile engine;
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(engine.restore(qEnvironmentVariable("ZR_TEST_FIXTURES") + u"/accounts/old-data-backup", dir));
    const QStringList old = {u"AdmPw#2024"_qs, u"Clerk#947x"_qs, u"Stop#Pw9zz"_qs};
    // All three old passwords are found readable before the conversion. After "user list" opens
    // the directory, none is found, and all three users are listed with no last logon.
    QCOMPARE(zr::test::textsInDatabaseFiles(dir, old), old);
    const auto r = zradmin({u"user"_qs, u"list"_qs, u"--data"_qs, dir});
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.out, u"A01\t管理员\t是\t有效\t\nC01\t李文书\t否\t有效\t\nC02\t王停用\t否\t停用\t\n"_qs);
    QCOMPARE(zr::test::textsInDatabaseFiles(dir, old), QStringList());
  }
};

QTEST_GUILESS_MAIN(TestZradminUser)
#include "tst_zradmin_user.moc"
