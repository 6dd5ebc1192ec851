// Passwords and logons without a window: the hash, the conversion of a database an earlier
// version wrote (tests/fixtures/accounts/old-data-backup, see its README), the waits after
// failed logons, the records, the length rule and the recovery operations.
#include "maintenance/backupfile.h"
#include "maintenance/datamaintenance.h"
#include "platform/sql/tablemaintenance.h"
#include "tests/support/testenv.h"
#include "users/accounts.h"

#include <QtCore/QDir>
#include <QtTest/QTest>

using namespace zr::users;

namespace {

// The passwords the old data directory holds readable (user, password, state).
const QStringList kOldPasswords = {u"AdmPw#2024"_qs, u"Clerk#947x"_qs, u"Stop#Pw9zz"_qs};

QString fixture() {
  return qEnvironmentVariable("ZR_TEST_FIXTURES") + u"/accounts/old-data-backup";
}

const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 0, 0));

} // namespace

class TestAccounts : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  zr::sql::Database *m_db = nullptr;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  void addUser(const QString &id, const QString &name, const QString &password, const QString &state) {
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,SYS_USER,STOP_RIGHT) VALUES('"_qs % id % u"','" %
               name % u"','否','" % state % u"')");
    QVERIFY(storePassword(*m_db, id, password, false));
  }
  // The old data directory as the earlier version left it: the backup unpacked, nothing else.
  QString unpackOld(const QString &dir) {
    zr::maintenance::TZRBackupFile engine;
    if (!QDir().mkpath(dir) || !engine.restore(fixture(), dir))
      qWarning("fixture not unpacked: %s", qPrintable(engine.errorText()));
    return dir;
  }

private slots:
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
  }
  void cleanup() {
    m_db = nullptr;
    m_env.reset();
  }

  void hash_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same") << u"abc123"_qs << u"abc123"_qs << true;
    QTest::newRow("case differs") << u"abc123"_qs << u"ABC123"_qs << false;
    QTest::newRow("one more character") << u"abc123"_qs << u"abc1234"_qs << false;
    QTest::newRow("Chinese") << u"档案室口令"_qs << u"档案室口令"_qs << true;
    QTest::newRow("quote") << u"O'Neil'1"_qs << u"O'Neil'1"_qs << true;
    QTest::newRow("empty typed") << u"abc123"_qs << QString() << false;
  }
  void hash() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    const QString h = hashPassword(stored);
    QVERIFY2(h.startsWith(u"$argon2id$"), qPrintable(h));
    QVERIFY(!h.contains(stored));
    QVERIFY(h.size() <= 128);
    QCOMPARE(passwordMatches(h, typed), matches);
    QVERIFY(hashPassword(stored) != h); // salted
  }

  // A missing, cut or foreign hash matches nothing, not even an empty password.
  void hashThatMatchesNothing_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain text") << u"abc123"_qs;
    QTest::newRow("cut") << hashPassword(u"abc123"_qs).chopped(5);
  }
  void hashThatMatchesNothing() {
    QFETCH(QString, stored);
    QVERIFY(!passwordMatches(stored, u"abc123"_qs));
    QVERIFY(!passwordMatches(stored, QString()));
  }

  void randomPasswords() {
    QSet<QString> seen;
    const QString alphabet = QString::fromUtf16(kPasswordAlphabet);
    for (const QChar lookAlike : {u'0', u'O', u'o', u'1', u'l', u'I', u'i'})
      QVERIFY(!alphabet.contains(lookAlike));
    for (int i = 0; i < 200; ++i) {
      const QString p = randomPassword();
      QCOMPARE(p.size(), 8);
      for (const QChar c : p)
        QVERIFY(alphabet.contains(c));
      seen.insert(p);
    }
    QCOMPARE(seen.size(), 200);
    QCOMPARE(randomPassword(12).size(), 12);
  }

  // A data directory of the earlier version: opened here, its table gets the new columns, every
  // readable password becomes its hash in one go, and no password is left in the file, its
  // freed pages or its log; a second opening changes nothing.
  void convertsOldDatabase() {
    ZR_SQLITE_ONLY("the earlier version's data is its database file, read here byte by byte");
    const QString dir = unpackOld(m_env->root() + u"/old");
    QCOMPARE(zr::test::textsInDatabaseFiles(dir, kOldPasswords), kOldPasswords); // as it was
    zr::sql::Database db;
    db.open(dir);
    QVERIFY(!db.catalog().table(u"SYS_USER_TABLE")->column(u"USE_PASSWORD_HASH"));
    QVERIFY(!db.catalog().table(u"SYS_LOGON_TABLE"));
    QCOMPARE(prepareAccounts(db), 3);
    QVERIFY(db.catalog().table(u"SYS_USER_TABLE")->column(u"USE_PASSWORD_HASH"));
    QVERIFY(db.catalog().table(u"SYS_LOGON_TABLE"));
    QCOMPARE(zr::test::rows(db, u"SELECT USE_ID, COALESCE(USE_PASSWORD, '-'), COALESCE(PASSWORD_CHANGE, '-') "
                                u"FROM SYS_USER_TABLE ORDER BY USE_ID"_qs),
             (QStringList{u"A01|-|-"_qs, u"C01|-|-"_qs, u"C02|-|-"_qs}));
    QVERIFY(checkPassword(db, u"A01"_qs, u"AdmPw#2024"_qs));
    QVERIFY(checkPassword(db, u"C01"_qs, u"Clerk#947x"_qs));
    QVERIFY(checkPassword(db, u"C02"_qs, u"Stop#Pw9zz"_qs));
    // while the connection is open: the file and its log
    QCOMPARE(zr::test::textsInDatabaseFiles(dir, kOldPasswords), QStringList());
    QCOMPARE(prepareAccounts(db), 0);
    db.close();
    QCOMPARE(zr::test::textsInDatabaseFiles(dir, kOldPasswords), QStringList());
    // the converted database passes the whole check, dictionary included
    const zr::sql::DatabaseCheck check = zr::sql::checkDatabase(dir + u"/ZRRecordFolio.db");
    QVERIFY2(check.ok, qPrintable(check.problems.join(u'|')));
  }

  // Restoring a backup of the earlier version converts the restored database before it goes live
  // (onto a server too); the old passwords log on as before, and no password is left in the file.
  // A backup made afterwards (of the server too) restores onto a PC and logs on the same way.
  void restoreConvertsOldBackup() {
    const QString live = m_env->dataDir();
    m_db->close();
    zr::maintenance::TZRBackupFile engine;
    QCOMPARE(zr::maintenance::restoreDataDirectory(fixture(), live, engine), QString());
    QCOMPARE(zr::test::textsInDatabaseFiles(live, kOldPasswords), QStringList());
    m_db->open(live);
    QCOMPARE(prepareAccounts(*m_db), 0); // nothing left to convert
    QVERIFY(tryLogon(*m_db, u"A01"_qs, u"AdmPw#2024"_qs, u"ws"_qs, kNow).ok);
    QVERIFY(tryLogon(*m_db, u"李文书"_qs, u"Clerk#947x"_qs, u"ws"_qs, kNow).ok);
    QVERIFY(!tryLogon(*m_db, u"C02"_qs, u"Stop#Pw9zz"_qs, u"ws"_qs, kNow).ok); // 停用 stays out

    // a backup made now, in the same format, restores and logs on just as well
    QVERIFY(storePassword(*m_db, u"C01"_qs, u"Clerk#2027"_qs, false));
    const QString file = m_env->root() + u"/after-backup";
    zr::maintenance::TZRBackupFile writer;
    QCOMPARE(zr::maintenance::backupDataDirectory(*m_db, file, writer), QString());
    m_db->close();
    const QString other = m_env->root() + u"/other/data";
    QVERIFY(QDir().mkpath(other));
    zr::maintenance::TZRBackupFile reader;
    QCOMPARE(zr::maintenance::restoreDataDirectory(file, other, reader), QString());
    zr::sql::Database restored;
    restored.open(other);
    QVERIFY(tryLogon(restored, u"李文书"_qs, u"Clerk#2027"_qs, u"ws"_qs, kNow).ok);
    QVERIFY(tryLogon(restored, u"A01"_qs, u"AdmPw#2024"_qs, u"ws"_qs, kNow).ok);
    QVERIFY(!tryLogon(restored, u"C01"_qs, u"Clerk#947x"_qs, u"ws"_qs, kNow).ok);
    restored.close();
    QCOMPARE(zr::test::textsInDatabaseFiles(other, kOldPasswords + QStringList{u"Clerk#2027"_qs}),
             QStringList());
  }

  // The user is found by number or name among the active users; every try is recorded under the
  // user's number, or the text typed when it names no user, with the time and the workstation.
  void logonRecords() {
    addUser(u"U1"_qs, u"张三"_qs, u"right1"_qs, u"有效"_qs);
    addUser(u"U2"_qs, u"李四"_qs, u"right2"_qs, u"停用"_qs);
    struct {
      const char16_t *user, *password;
      bool ok;
    } tries[] = {{u"U1", u"right1", true},  {u"张三", u"right1", true}, {u"U1", u"wrong", false},
                 {u"U2", u"right2", false}, {u"nobody", u"x", false},   {u"U1", u"right2", false}};
    int second = 0;
    for (const auto &t : tries) {
      const LogonOutcome o = tryLogon(*m_db, QString::fromUtf16(t.user), QString::fromUtf16(t.password),
                                      u"WS-1"_qs, kNow.addSecs(second++));
      QCOMPARE(o.ok, t.ok);
      if (o.ok) {
        QCOMPARE(o.id, u"U1"_qs);
        QCOMPARE(o.name, u"张三"_qs);
        QVERIFY(!o.mustChange && !o.system);
      }
    }
    QCOMPARE(
        rows(u"SELECT USE_ID, LOGON_TIME, WORKSTATION, LOGON_RESULT FROM SYS_LOGON_TABLE ORDER BY "
             u"LOGON_TIME"_qs),
        (QStringList{u"U1|2026-12-13 10:00:00|WS-1|成功"_qs, u"U1|2026-12-13 10:00:01|WS-1|成功"_qs,
                     u"U1|2026-12-13 10:00:02|WS-1|失败"_qs, u"U2|2026-12-13 10:00:03|WS-1|失败"_qs,
                     u"nobody|2026-12-13 10:00:04|WS-1|失败"_qs, u"U1|2026-12-13 10:00:05|WS-1|失败"_qs}));
    QCOMPARE(listUsers(*m_db).first().lastLogon, u"2026-12-13 10:00:01"_qs);
  }

  // Failures for one user within 15 minutes: the fifth makes the next try wait 1 s, then 2, 4 ...
  // up to 30. The same for a text that names no user, so the wait tells nothing.
  void logonDelay_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("spacingSeconds"); // between failures, the last one just now
    QTest::addColumn<int>("seconds");
    for (const QString &who : {u"U1"_qs, u"nobody"_qs}) {
      const QByteArray w = who.toUtf8();
      QTest::newRow(QByteArray(w + ", none").constData()) << who << 0 << 1 << 0;
      QTest::newRow(QByteArray(w + ", four").constData()) << who << 4 << 1 << 0;
      QTest::newRow(QByteArray(w + ", five").constData()) << who << 5 << 1 << 1;
      QTest::newRow(QByteArray(w + ", six").constData()) << who << 6 << 1 << 2;
      QTest::newRow(QByteArray(w + ", seven").constData()) << who << 7 << 1 << 4;
      QTest::newRow(QByteArray(w + ", nine").constData()) << who << 9 << 1 << 16;
      QTest::newRow(QByteArray(w + ", ten").constData()) << who << 10 << 1 << 30;
      QTest::newRow(QByteArray(w + ", forty").constData()) << who << 40 << 1 << 30;
    }
    // six failures over 20 minutes: the first two fell out of the 15 minutes
    QTest::newRow("spread out") << u"U1"_qs << 6 << 240 << 0;
    QTest::newRow("by name counts for the number") << u"张三"_qs << 6 << 1 << 2;
  }
  void logonDelay() {
    QFETCH(QString, typed);
    QFETCH(int, failures);
    QFETCH(int, spacingSeconds);
    QFETCH(int, seconds);
    addUser(u"U1"_qs, u"张三"_qs, u"right1"_qs, u"有效"_qs);
    for (int i = failures; i > 0; --i)
      QVERIFY(!tryLogon(*m_db, typed == u"张三" ? u"U1"_qs : typed, u"wrong"_qs, u"ws"_qs,
                        kNow.addSecs(-spacingSeconds * (i - 1)))
                   .ok);
    QCOMPARE(logonDelaySeconds(*m_db, typed, kNow.addSecs(1)), seconds);
  }

  // A successful logon, or an administrator's enable, starts the count again; the failures stay
  // in the records.
  void countStartsAgain() {
    addUser(u"U1"_qs, u"张三"_qs, u"right1"_qs, u"有效"_qs);
    auto fail = [&](int n, int from) {
      for (int i = 0; i < n; ++i)
        tryLogon(*m_db, u"U1"_qs, u"wrong"_qs, u"ws"_qs, kNow.addSecs(from + i));
    };
    fail(6, 0);
    QCOMPARE(logonDelaySeconds(*m_db, u"U1"_qs, kNow.addSecs(10)), 2);
    QVERIFY(tryLogon(*m_db, u"U1"_qs, u"right1"_qs, u"ws"_qs, kNow.addSecs(11)).ok);
    QCOMPARE(logonDelaySeconds(*m_db, u"U1"_qs, kNow.addSecs(12)), 0);
    fail(5, 13);
    QCOMPARE(logonDelaySeconds(*m_db, u"U1"_qs, kNow.addSecs(20)), 1);
    m_db->exec(u"UPDATE SYS_USER_TABLE SET STOP_RIGHT = '停用' WHERE USE_ID = 'U1'"_qs);
    QVERIFY(enableUser(*m_db, u"U1"_qs, kNow.addSecs(21)));
    QCOMPARE(logonDelaySeconds(*m_db, u"U1"_qs, kNow.addSecs(22)), 0);
    QCOMPARE(rows(u"SELECT STOP_RIGHT FROM SYS_USER_TABLE WHERE USE_ID = 'U1'"_qs), QStringList{u"有效"_qs});
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_LOGON_TABLE WHERE LOGON_RESULT = '失败'"_qs),
             QStringList{u"11"_qs});
    QVERIFY(!enableUser(*m_db, u"NOONE"_qs, kNow));
  }

  // An administrator's password must be changed at the next logon; the user's own need not.
  void mustChange() {
    addUser(u"U1"_qs, u"张三"_qs, u"right1"_qs, u"有效"_qs);
    QVERIFY(storePassword(*m_db, u"U1"_qs, u"given1"_qs, true));
    LogonOutcome o = tryLogon(*m_db, u"U1"_qs, u"given1"_qs, u"ws"_qs, kNow);
    QVERIFY(o.ok && o.mustChange);
    QVERIFY(!tryLogon(*m_db, u"U1"_qs, u"right1"_qs, u"ws"_qs, kNow).ok);
    QVERIFY(storePassword(*m_db, u"U1"_qs, u"mine12"_qs, false));
    o = tryLogon(*m_db, u"U1"_qs, u"mine12"_qs, u"ws"_qs, kNow);
    QVERIFY(o.ok && !o.mustChange);
    QVERIFY(!storePassword(*m_db, u"NOONE"_qs, u"x"_qs, false));
  }

  void lengthRule_data() {
    QTest::addColumn<QString>("setting"); // as stored; empty: never set
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("default, six") << QString() << u"abcdef"_qs << QString();
    QTest::newRow("default, five") << QString() << u"abcde"_qs << u"口令长度不能少于6个字符"_qs;
    QTest::newRow("eight, seven") << u"8"_qs << u"abcdefg"_qs << u"口令长度不能少于8个字符"_qs;
    QTest::newRow("off, one") << u"0"_qs << u"a"_qs << QString();
    QTest::newRow("unreadable setting") << u"x"_qs << u"abcde"_qs << u"口令长度不能少于6个字符"_qs;
  }
  void lengthRule() {
    QFETCH(QString, setting);
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    if (!setting.isEmpty())
      m_db->exec(u"INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('口令最短长度','"_qs % setting % u"')");
    QCOMPARE(passwordRefusal(*m_db, password), refusal);
  }
};

QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
