// The user rules without a window: clashes of numbers and names, the delete of a user with its
// rights, the clean-up of per-user rows and the rights written for a program.
#include "tests/support/refuse.h"
#include "tests/support/testenv.h"
#include "users/userrules.h"

#include <QtTest/QTest>

using zr::users::UserRights;

// Each test runs on a fresh installed database seeded with three users: the system user S and the
// ordinary users U01 and ABC.
class TestUserRules : public QObject {
  Q_OBJECT
  std::unique_ptr<zr::test::TestEnv> m_env;
  // Set from m_env in init, and used by the tests only after init has run.
  zr::sql::Database *m_db = nullptr;

  QStringList rows(const QString &sql) { return zr::test::rows(*m_db, sql); }
  // Inserts an active user with the fixed password '947'. Passing system writes 是 rather than 否
  // into SYS_USER, which the tests below use as the system-user mark.
  void addUser(const QString &id, const QString &name, bool system = false) {
    m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) VALUES('"_qs %
               id % u"','" % name % u"','947','" % (system ? u"是" : u"否") % u"','有效')");
  }
  // The five stored rights of a user on a program, in the order 编辑 浏览 打印 审核 资料; "-" for none.
  QString stored(const QString &user, int group, int program) {
    // Joins the five right columns into one string, with NULL shown as "-". For example, ADD_RIGHT
    // and BROWSE_RIGHT set to 是 and the others NULL give "是是---".
    const QStringList r = rows(
        u"SELECT COALESCE(ADD_RIGHT,'-') || COALESCE(BROWSE_RIGHT,'-') || COALESCE(PRINT_RIGHT,'-') || "
        u"COALESCE(VERIFY_RIGHT,'-') || COALESCE(CURRENCY_RIGHT,'-') FROM SYS_RIGHT_TABLE WHERE USE_ID = '" %
        user % u"' AND COMPOSE_ID = " % QString::number(group) % u" AND PROGRAM_ID = " %
        QString::number(program));
    // No row gives "none". That matches no expected value, so a row that was never written fails
    // the comparison.
    return r.isEmpty() ? QStringLiteral("none") : r.first();
  }

private slots:
  // Qt Test calls init before every test function and every data row, so no row sees another row's
  // writes.
  void init() {
    m_env = std::make_unique<zr::test::TestEnv>();
    m_db = &m_env->installAndOpen();
    addUser(u"S"_qs, u"管理员"_qs, true);
    addUser(u"U01"_qs, u"张三"_qs);
    addUser(u"ABC"_qs, u"XYZ"_qs);
  }
  void cleanup() { m_env.reset(); }

  // An empty refusal means the pair is accepted. In the clash rows the other user's number or name
  // is one seeded by init: U01 is a number, and XYZ is ABC's name. " ABC " matches ABC's number
  // once its blanks are ignored.
  void clash_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("free") << u"U02"_qs << u"李四"_qs << QString();
    QTest::newRow("name is another's number") << u"U02"_qs << u"U01"_qs << u"用户名称与其他用户的编号相同"_qs;
    QTest::newRow("number is another's name")
        << u"XYZ"_qs << u"李四"_qs << u"用户编号与其他用户的名称相同"_qs;
    QTest::newRow("blanks do not hide it") << u"U02"_qs << u" ABC "_qs << u"用户名称与其他用户的编号相同"_qs;
    // a user may carry his own number as his name
    QTest::newRow("own number") << u"U01"_qs << u"U01"_qs << QString();
    // A number and a name containing an apostrophe are expected to give no refusal.
    QTest::newRow("quote") << u"O'K"_qs << u"O'K"_qs << QString();
  }
  void clash() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QCOMPARE(zr::users::userClash(*m_db, id, name), refusal);
  }

  // A system user stays able to log on, and the last active one stays a system user.
  void userChangeRefusal_data() {
    QTest::addColumn<QString>("otherAdmin"); // state of a second system user, empty for none
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("systemUser");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("refused");
    // Only 有效 counts as able to log on, so the typed state 无效 and an empty state are refused for a
    // system user just like 停用.
    const QString stop = u"停用"_qs, active = u"有效"_qs, yes = u"是"_qs, no = u"否"_qs;
    QTest::newRow("system user stays active") << QString() << u"S"_qs << yes << active << false;
    QTest::newRow("system user stopped") << QString() << u"S"_qs << yes << stop << true;
    QTest::newRow("system user given a typed state") << QString() << u"S"_qs << yes << u"无效"_qs << true;
    QTest::newRow("system user given no state") << QString() << u"S"_qs << yes << QString() << true;
    // An active second system user does not allow S to be stopped.
    QTest::newRow("stopped although another is active") << active << u"S"_qs << yes << stop << true;
    QTest::newRow("last active one made ordinary") << QString() << u"S"_qs << no << active << true;
    // S may become ordinary only when another system user is active. A stopped second one, as
    // here, does not count.
    QTest::newRow("made ordinary, another stopped one") << stop << u"S"_qs << no << active << true;
    QTest::newRow("made ordinary, another active one") << active << u"S"_qs << no << active << false;
    QTest::newRow("ordinary user stopped") << QString() << u"U01"_qs << no << stop << false;
    QTest::newRow("ordinary user typed state") << QString() << u"U01"_qs << no << u"无效"_qs << false;
  }
  void userChangeRefusal() {
    QFETCH(QString, otherAdmin);
    QFETCH(QString, id);
    QFETCH(QString, systemUser);
    QFETCH(QString, state);
    QFETCH(bool, refused);
    // The second system user S2 is added only for rows that name its state.
    if (!otherAdmin.isEmpty())
      m_db->exec(u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,STOP_RIGHT) "
                 u"VALUES('S2','副管理员','947','是','"_qs %
                 otherAdmin % u"')");
    // Stopping a system user and demoting the last active one share the same refusal text.
    QCOMPARE(zr::users::userChangeRefusal(*m_db, id, systemUser, state),
             refused ? u"该用户是系统管理员,不能被停用"_qs : QString());
  }

  // Gives U01 and ABC one right each and gives U01 one category right. Deleting U01 must take only
  // U01's rows.
  void deleteTakesRightsAlong() {
    m_db->exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('U01',1,1,'是')"_qs);
    m_db->exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('ABC',1,1,'是')"_qs);
    m_db->exec(u"INSERT INTO SYS_USER_REGION_RIGHT_TABLE(USE_ID,ARCHIVE_TYPE_ID) VALUES('U01','201')"_qs);
    // An empty string means the delete went through.
    QCOMPARE(zr::users::deleteUser(*m_db, u"U01"_qs), QString());
    QCOMPARE(rows(u"SELECT USE_ID FROM SYS_USER_TABLE ORDER BY USE_ID"_qs),
             (QStringList{u"ABC"_qs, u"S"_qs}));
    QCOMPARE(rows(u"SELECT USE_ID FROM SYS_RIGHT_TABLE"_qs), QStringList{u"ABC"_qs});
    QVERIFY(rows(u"SELECT USE_ID FROM SYS_USER_REGION_RIGHT_TABLE"_qs).isEmpty());
  }

  // S also holds a right row, so the check below shows that a refused delete leaves the rights
  // alone.
  void deleteRefusesSystemUser() {
    m_db->exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('S',1,1,'是')"_qs);
    QCOMPARE(zr::users::deleteUser(*m_db, u"S"_qs), u"该用户是系统管理员，不能被删除"_qs);
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = 'S'"_qs), QStringList{u"1"_qs});
    QCOMPARE(rows(u"SELECT USE_ID FROM SYS_RIGHT_TABLE"_qs), QStringList{u"S"_qs});
  }

  // A user row that cannot go keeps its rights and category rights.
  void failedDeleteKeepsEverything() {
    m_db->exec(
        u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,BROWSE_RIGHT) VALUES('U01',1,1,'是')"_qs);
    m_db->exec(u"INSERT INTO SYS_USER_REGION_RIGHT_TABLE(USE_ID,ARCHIVE_TYPE_ID) VALUES('U01','201')"_qs);
    // After this, deletes on SYS_USER_TABLE fail. The empty return means the refusal was
    // installed.
    QCOMPARE(zr::test::refuseWrites(*m_db, zr::test::Write::Delete, u"SYS_USER_TABLE"_qs), QString());
    // The checks that follow require the rights rows to survive as well, so any removal of them
    // before the failing user delete must not remain.
    QVERIFY_THROWS_EXCEPTION(std::exception, zr::users::deleteUser(*m_db, u"U01"_qs));
    QCOMPARE(rows(u"SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = 'U01'"_qs), QStringList{u"1"_qs});
    QCOMPARE(rows(u"SELECT USE_ID FROM SYS_RIGHT_TABLE"_qs), QStringList{u"U01"_qs});
    QCOMPARE(rows(u"SELECT USE_ID FROM SYS_USER_REGION_RIGHT_TABLE"_qs), QStringList{u"U01"_qs});
  }

  // Every per-user table loses the rows of users that have gone and keeps the others.
  void cleanUpOfDeletedUsers() {
    // Every per-user table must exist in the catalogue, and QVERIFY2 names any that is missing.
    // U01 is a real user, while GONE has no row in SYS_USER_TABLE.
    for (const QString &table : zr::users::perUserTables()) {
      const auto *def = m_db->catalog().table(table);
      QVERIFY2(def, qPrintable(table));
      for (const char16_t *user : {u"U01", u"GONE"}) {
        if (table == u"SYS_RIGHT_TABLE")
          m_db->exec(u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID) VALUES('"_qs %
                     QString::fromUtf16(user) % u"',1,1)");
        else if (table == u"SYS_USER_REGION_RIGHT_TABLE")
          m_db->exec(u"INSERT INTO SYS_USER_REGION_RIGHT_TABLE(USE_ID,ARCHIVE_TYPE_ID) VALUES('"_qs %
                     QString::fromUtf16(user) % u"','201')");
        else
          m_db->exec(u"INSERT INTO "_qs % table % u"(USE_ID,FORM_NAME,DBGRID_NAME,FIELD_NAME) VALUES('" %
                     QString::fromUtf16(user) % u"','F','G','C')");
      }
    }
    zr::users::removeRowsOfDeletedUsers(*m_db);
    // Each table must keep exactly U01's row.
    for (const QString &table : zr::users::perUserTables())
      QCOMPARE(rows(u"SELECT USE_ID FROM "_qs % table), QStringList{u"U01"_qs});
  }

  void blankSelection_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("warning");
    // A user number of only blanks counts as empty.
    QTest::newRow("no user") << u" "_qs << u"1"_qs << u"1"_qs << u"用户编号为空"_qs;
    QTest::newRow("no group") << u"U01"_qs << QString() << u"1"_qs << u"程序组编号为空"_qs;
    QTest::newRow("no program") << u"U01"_qs << u"1"_qs << QString() << u"程序编号为空"_qs;
  }
  void blankSelection() {
    QFETCH(QString, user);
    QFETCH(QString, group);
    QFETCH(QString, program);
    QFETCH(QString, warning);
    UserRights r(*m_db);
    QCOMPARE(r.load(user, group, program), warning);
    QVERIFY(!r.isLoaded());
    r.set(UserRights::kEdit, true); // nothing is written before a load
    QVERIFY(rows(u"SELECT USE_ID FROM SYS_RIGHT_TABLE"_qs).isEmpty());
  }

  // Clicks on a program and what is stored afterwards (编辑 浏览 打印 审核 资料). Program 1-2 offers
  // every right; 1-7 offers only 编辑 and 浏览.
  void clicks_data() {
    QTest::addColumn<int>("program");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("clicks"); // box letter, + or -, a for 全选, i for 反选
    QTest::addColumn<QString>("after");
    // Expected strings follow the layout of stored(). For example, "P+" on an empty program stores
    // 是 for 打印 and 浏览 and leaves the others NULL, giving "-是是--".
    QTest::newRow("print brings browse") << 2 << QString() << u"P+"_qs << u"-是是--"_qs;
    QTest::newRow("edit brings browse") << 2 << QString() << u"E+"_qs << u"是是---"_qs;
    // 浏览 cannot be unchecked while 编辑 is held, so the row stays as it was.
    QTest::newRow("browse stays under edit") << 2 << u"是是否否否"_qs << u"B-"_qs << u"是是否否否"_qs;
    QTest::newRow("browse goes alone") << 2 << u"否是否否否"_qs << u"B-"_qs << u"否否否否否"_qs;
    // C selects 资料, which does not bring 浏览 along.
    QTest::newRow("attachments without browse") << 2 << QString() << u"C+"_qs << u"----是"_qs;
    QTest::newRow("unchecking edit keeps browse") << 2 << u"是是否否否"_qs << u"E-"_qs << u"否是否否否"_qs;
    QTest::newRow("select all") << 2 << QString() << u"a"_qs << u"是是是是是"_qs;
    // On program 7, select all writes 否 rather than NULL for the three rights it does not offer.
    QTest::newRow("select all, no print offered") << 7 << QString() << u"a"_qs << u"是是否否否"_qs;
    QTest::newRow("invert from nothing") << 2 << QString() << u"i"_qs << u"是是是是是"_qs;
    // 编辑, 打印 and 审核 turn off before 浏览 in the walk, so 浏览 may go too
    QTest::newRow("invert from everything") << 2 << u"是是是是是"_qs << u"i"_qs << u"否否否否否"_qs;
    // Inverting turns 编辑 on, and that holds 浏览 even though inverting would clear it.
    QTest::newRow("invert keeps browse under new edit")
        << 2 << u"否是否否否"_qs << u"i"_qs << u"是是是是是"_qs;
    QTest::newRow("invert on a narrow program") << 7 << u"否是否否否"_qs << u"i"_qs << u"是是否否否"_qs;
  }
  void clicks() {
    QFETCH(int, program);
    QFETCH(QString, before);
    QFETCH(QString, clicks);
    QFETCH(QString, after);
    // Each of the five characters of before becomes one right column of U01's existing row for the
    // program.
    if (!before.isEmpty())
      m_db->exec(
          u"INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT,PRINT_RIGHT,"
          u"VERIFY_RIGHT,CURRENCY_RIGHT) VALUES('U01',1," %
          QString::number(program) % u",'" % before[0] % u"','" % before[1] % u"','" % before[2] % u"','" %
          before[3] % u"','" % before[4] % u"')");
    UserRights r(*m_db);
    // An empty return means the program is loaded for U01.
    QCOMPARE(r.load(u"U01"_qs, u"1"_qs, QString::number(program)), QString());
    for (qsizetype i = 0; i < clicks.size(); ++i) {
      const QChar c = clicks[i];
      if (c == u'a') {
        r.selectAll();
      } else if (c == u'i') {
        r.invert();
      } else {
        // Any letter other than E, B, P and V selects kCurrency, so C reaches the 资料 box.
        const int index = c == u'E'   ? UserRights::kEdit
                          : c == u'B' ? UserRights::kBrowse
                          : c == u'P' ? UserRights::kPrint
                          : c == u'V' ? UserRights::kVerify
                                      : UserRights::kCurrency;
        // The ++i consumes the sign character, and the loop's own ++i then moves on to the next
        // box letter.
        r.set(index, clicks[++i] == u'+');
      }
    }
    // No save is called: the clicks alone must already have written the table.
    QCOMPARE(stored(u"U01"_qs, 1, program), after);
    // what the boxes show is what is stored
    UserRights again(*m_db);
    again.load(u"U01"_qs, u"1"_qs, QString::number(program));
    // A second object loads fresh from the table, so matching boxes show that the stored row and
    // the in-memory state agree.
    for (int index : UserRights::kBoxes)
      QCOMPARE(again.held(index), r.held(index));
    // Only U01's rows may have been written.
    QCOMPARE(rows(u"SELECT DISTINCT USE_ID FROM SYS_RIGHT_TABLE"_qs), QStringList{u"U01"_qs});
  }
};

QTEST_GUILESS_MAIN(TestUserRules)
#include "tst_userrules.moc"
