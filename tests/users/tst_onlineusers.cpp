/*
 * Tests the online-users window against sessions written by two connections and by an outside
 * program, and the SQL that lists them. Two helpers read the grid only through its model: one
 * gives the rows with their cells joined by '|', the other gives the header captions. The first
 * test logs on twice, compares the list, ends one session, starts and then kills another program,
 * and refreshes until only the first session is left. It also checks that the window itself leaves
 * the session table as it was.
 */
#include "db/sessions.h"
#include "tests/support/otherprogram.h"
#include "tests/support/testenv.h"
#include "users/tonlineusersform.h"

#include "controls/tzrndbgrid.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

using zr::users::TOnlineUsersForm;

namespace {
// What the grid shows, row by row, its cells joined by '|'.
QStringList shown(const TOnlineUsersForm &f) {
  // Walks every row and column of the model and reads each cell's display text.
  QStringList out;
  const QAbstractItemModel *m = f.DBGrid1->model();
  for (int r = 0; r < m->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < m->columnCount(); ++c)
      cells << m->index(r, c).data().toString();
    out << cells.join(u'|');
  }
  return out;
}
QStringList captions(const TOnlineUsersForm &f) {
  QStringList out;
  const QAbstractItemModel *m = f.DBGrid1->model();
  for (int c = 0; c < m->columnCount(); ++c)
    out << m->headerData(c, Qt::Horizontal).toString();
  return out;
}
} // namespace

class TestOnlineUsers : public QObject {
  Q_OBJECT
private slots:
  // The live sessions with their captions; 刷新 shows who came and who went (a program killed
  // without logging off included), and the window itself writes nothing.
  void listsLiveSessions() {
    zr::test::TestEnv env;
    zr::sql::Database &db = env.installAndOpen();
    // A second connection on the same data directory, so its logon is held by another session
    // holder.
    zr::sql::Database other;
    other.open(env.dataDir());
    // Fixed logon times make the third column predictable; it is shown as yyyy-MM-dd HH:mm:ss.
    auto mine =
        zr::db::logon(db, u"1"_qs, u"张三"_qs, u"PC-1"_qs, QDateTime(QDate(2026, 12, 13), QTime(9, 12)));
    auto theirs = zr::db::logon(other, u"2"_qs, u"李四"_qs, u"PC-2"_qs,
                                QDateTime(QDate(2026, 12, 13), QTime(10, 5, 7)));
    TOnlineUsersForm f(db);
    f.show();
    QCOMPARE(f.windowTitle(), u"在线用户"_qs);
    QCOMPARE(captions(f), (QStringList{u"用户"_qs, u"工作站"_qs, u"登录时间"_qs}));
    QCOMPARE(shown(f),
             (QStringList{u"张三|PC-1|2026-12-13 09:12:00"_qs, u"李四|PC-2|2026-12-13 10:05:07"_qs}));

    // Releasing this handle ends 李四's session. After the refresh, 张三 and the outside program's 王五
    // make up the two rows.
    theirs.reset();
    zr::test::OtherProgram killed(env.dataDir(), u"王五"_qs);
    QVERIFY(killed.on());
    QTest::mouseClick(f.Button_Refresh, Qt::LeftButton);
    QCOMPARE(shown(f).size(), 2);
    // The outside program logs on at the current time, so only the user and workstation part of
    // its row is compared.
    QVERIFY(shown(f).at(1).startsWith(u"王五|PC-9|"));
    killed.kill();
    // The comma expression refreshes and then compares, and it is retried for up to 10 seconds
    // until the killed program's session drops out.
    QTRY_VERIFY_WITH_TIMEOUT((f.Refresh(), shown(f) == QStringList{u"张三|PC-1|2026-12-13 09:12:00"_qs}),
                             10000);

    QTest::mouseClick(f.Button_Close, Qt::LeftButton);
    QVERIFY(!f.isVisible());
    // Only 张三's session is left, so showing, refreshing and closing the window wrote nothing.
    QCOMPARE(zr::db::onlineSessions(db).size(), 1);
  }

  // Holders are quoted into the statement like any other text.
  void holdersAreQuoted() {
    // The apostrophe in x'y is doubled inside the IN list, and the rows are ordered by logon time,
    // then by holder.
    QCOMPARE(zr::users::onlineUsersSql({u"F1"_qs, u"x'y"_qs}),
             u"SELECT USE_NAME, WORKSTATION, LOGON_TIME FROM SYS_SESSION_TABLE WHERE SESSION_HOLDER IN "
             u"('F1', 'x''y') ORDER BY LOGON_TIME, SESSION_HOLDER"_qs);
    // With no holders, the statement uses an always-false condition instead of an empty IN list,
    // so it selects no rows.
    QVERIFY(zr::users::onlineUsersSql({}).contains(u"WHERE 1 = 0"));
  }
};

QTEST_MAIN(TestOnlineUsers)
#include "tst_onlineusers.moc"
