// A logon as the logon window runs it (the wait check, the user's row, the Argon2id check and
// the record written) beside one bare crypto_pwhash_str_verify of the same hash.
//   bench_logon [runs=9] [users=1000] [recorded logons=100000] [--server CONNINFO]
// Each figure is the median of the runs; the ratio is logon time / bare verify time, measured in
// this process on the same data. The logon must stay under half a second. --server: the data on
// an empty PostgreSQL database; the bare verify stays the baseline, as it touches no database.
#include "bench/common/benchtime.h"
#include "bench/common/plain.h"
#include "db/installer.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"
#include "users/accounts.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <sodium.h>

#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList a = app.arguments();
  const QString server = zr::bench::takeServer(a);
  const int runs = a.size() > 1 ? a[1].toInt() : 9;
  const int users = a.size() > 2 ? a[2].toInt() : 1000;
  const int records = a.size() > 3 ? a[3].toInt() : 100000;
  if (sodium_init() < 0)
    return 1;

  QTemporaryDir tmp;
  zr::os::SettingsStore store(tmp.path() + u"/settings.ini");
  const QString dir = tmp.path() + u"/data";
  if (const auto r = zr::db::install(dir, store, tmp.path() + u"/no-seeds", {}, server); !r.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(r.message));
    return 1;
  }
  zr::sql::Database db;
  db.open(dir);
  {
    // users and a history of logons of the size a busy office reaches in years
    zr::sql::Transaction tx(db);
    zr::sql::Query u(
        db, u"INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,SYS_USER,STOP_RIGHT) VALUES(:ID,:N,'否','有效')"_qs);
    for (int i = 0; i < users; ++i) {
      u.reset();
      u.bind(u"ID"_qs, QString(u"U" + QString::number(i)));
      u.bind(u"N"_qs, QString(u"用户" + QString::number(i)));
      u.exec();
    }
    const QString hash = zr::users::hashPassword(u"pass-word1"_qs);
    db.exec(u"UPDATE SYS_USER_TABLE SET USE_PASSWORD_HASH = '"_qs + hash + u"'");
    zr::sql::Query l(db, u"INSERT INTO SYS_LOGON_TABLE(USE_ID,LOGON_TIME,WORKSTATION,LOGON_RESULT) "
                         u"VALUES(:U,:T,'WS','成功')"_qs);
    const QDateTime start(QDate(2020, 1, 1), QTime(8, 0));
    for (int i = 0; i < records; ++i) {
      l.reset();
      l.bind(u"U"_qs, QString(u"U" + QString::number(i % users)));
      l.bind(u"T"_qs, start.addSecs(i * 600).toString(u"yyyy-MM-dd hh:mm:ss"));
      l.exec();
    }
    tx.commit();
  }
  const QString who = u"U" + QString::number(users / 2);
  const QByteArray hash = [&] {
    zr::sql::Query q(db, u"SELECT USE_PASSWORD_HASH FROM SYS_USER_TABLE WHERE USE_ID = :ID"_qs);
    q.bind(u"ID"_qs, who);
    q.next();
    return q.value(0).toString().toLatin1();
  }();
  const QByteArray password = "pass-word1";
  const QDateTime now = QDateTime::currentDateTime();
  bool allOk = true;
  const auto [logon, bare] = zr::bench::timePair(
      runs,
      [&] {
        zr::users::logonDelaySeconds(db, who, now);
        allOk = zr::users::tryLogon(db, who, u"pass-word1"_qs, u"WS"_qs, now).ok && allOk;
      },
      [&] {
        allOk =
            crypto_pwhash_str_verify(hash.constData(), password.constData(), password.size()) == 0 && allOk;
      });
  if (!server.isEmpty())
    std::printf("on the server\n");
  std::printf("users %d, recorded logons %d, runs %d\n", users, records, runs);
  std::printf("logon (wait check, verify, record)  %8.1f ms\n", logon);
  std::printf("bare crypto_pwhash_str_verify        %8.1f ms\n", bare);
  std::printf("ratio                                %8.2f\n", logon / bare);
  std::printf("under 0.5 s: %s\n", logon < 500 ? "yes" : "NO");
  return allOk ? 0 : 1;
}
