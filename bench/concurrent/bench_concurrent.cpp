// Several workstations entering volumes at once: programs that each add volumes (a generated
// archive number and time key, the number's duplicate check) and then edit them, on one database.
//   bench_concurrent [saves=500] [programs=4] [--server CONNINFO]
// Prints the throughput of one program alone and of `programs` at once, and their ratio (goal on
// the server: 2 x or more), and checks the result: every save written, no number or key twice, no
// refusal other than the designed ones (a number taken meanwhile, told to the clerk).
#include "bench/common/plain.h"
#include "db/installer.h"
#include "framework/zrquery.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"
#include "platform/ui/prompter.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdio>

using namespace zr::fw;

namespace {

// One program's work: exits with the number of saves that failed; prints what it was told that
// is no designed refusal.
int enterVolumes(const QString &dir, int n, const QString &tag) {
  zr::sql::Database db;
  db.open(dir);
  zr::ui::ScriptedPrompterGuard prompts;
  TZRQuery q;
  q.setDatabase(&db);
  q.setTableName(u"ZR_ARCHIVE_MASTER_TABLE"_qs);
  q.setSql(QString(u"SELECT * FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '"_qs + tag + u"'"));
  q.SetInsertDefaults({TInsertData::counter(u"ARCHIVE_ID"_qs, u"档案编号"_qs, u"B"_qs, 8),
                       TInsertData::timeKey(u"ARCHIVE_RECORD_ID"_qs, u"A"_qs)});
  q.SetDuplicateChecks(
      {TCheckData::unique(u"ZR_ARCHIVE_MASTER_TABLE"_qs, u"ARCHIVE_ID"_qs, u"档案编号重复"_qs)});
  q.OpenData();
  int failed = 0;
  for (int i = 0; i < n; ++i) {
    if (!q.AddRecord()) {
      ++failed;
      continue;
    }
    q.fieldByName(u"ARCHIVE_TYPE_ID"_qs)->setValue(tag);
    q.fieldByName(u"ARCHIVE_NAME"_qs)->setValue(QString(u"案卷 "_qs + QString::number(i)));
    if (!q.SaveRecord()) {
      ++failed;
      q.CancelRecord();
      continue;
    }
    if (!q.EditRecord()) {
      ++failed;
      continue;
    }
    q.fieldByName(u"ARCHIVE_NAME"_qs)->setValue(QString(u"案卷 "_qs + QString::number(i) + u" 已核对"));
    if (!q.SaveRecord()) {
      ++failed;
      q.CancelRecord();
    }
  }
  for (const QString &t : prompts.get().texts())
    if (!t.contains(u"已被其它用户使用"))
      std::fprintf(stderr, "%s: %s\n", qPrintable(tag), qPrintable(t));
  return failed;
}

// Runs `programs` programs of n saves each at once; the seconds they took, or -1 when one failed.
double runPrograms(const QString &dir, int programs, int n, int round) {
  QList<QProcess *> ps;
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < programs; ++i) {
    auto *p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QCoreApplication::applicationFilePath(),
             {u"--enter"_qs, dir, QString::number(n), u"R%1P%2"_qs.arg(round).arg(i)});
    ps << p;
  }
  bool ok = true;
  for (QProcess *p : ps) {
    p->waitForFinished(-1);
    if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
      std::fprintf(stderr, "a program failed %d saves\n", p->exitCode());
      ok = false;
    }
    delete p;
  }
  return ok ? t.elapsed() / 1000.0 : -1;
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.size() == 4 && args[0] == u"--enter")
    return enterVolumes(args[1], args[2].toInt(), args[3]);
  const QString server = zr::bench::takeServer(args);
  const int saves = args.size() > 0 ? args[0].toInt() : 500;
  const int programs = args.size() > 1 ? args[1].toInt() : 4;
  QTemporaryDir tmp;
  zr::os::SettingsStore store(tmp.path() + u"/settings.ini");
  const auto installed = zr::db::install(tmp.path() + u"/data", store, tmp.path() + u"/none", {}, server);
  if (!installed.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(installed.message));
    return 1;
  }
  const QString dir = tmp.path() + u"/data";
  std::printf("%s: each program adds %d volumes and edits each once\n",
              server.isEmpty() ? "embedded file" : "server", saves);
  // alone, then together, then alone again: the ratio is to the better of the two alone
  const double alone1 = runPrograms(dir, 1, saves, 0);
  const double together = runPrograms(dir, programs, saves, 1);
  const double alone2 = runPrograms(dir, 1, saves, 2);
  if (alone1 < 0 || together < 0 || alone2 < 0)
    return 1;
  const double one = 2.0 * saves / std::min(alone1, alone2);
  const double all = 2.0 * saves * programs / together;
  std::printf("  one program:    %8.1f saves/s\n", one);
  std::printf("  %d programs:     %8.1f saves/s  (%.2f x one%s)\n", programs, all, all / one,
              server.isEmpty() ? "" : all / one >= 2 ? ", goal 2 x met" : ", goal 2 x NOT met");
  zr::sql::Database db;
  db.open(dir);
  zr::sql::Query q(db, u"SELECT COUNT(*), COUNT(DISTINCT ARCHIVE_ID), COUNT(DISTINCT ARCHIVE_RECORD_ID), "
                       u"SUM(CASE WHEN ARCHIVE_NAME LIKE '%已核对' THEN 1 ELSE 0 END) FROM ZR_ARCHIVE_MASTER_TABLE"_qs);
  q.next();
  const qint64 expected = qint64(saves) * (programs + 2);
  std::printf("  volumes %lld (expected %lld), distinct numbers %lld, distinct keys %lld, edited %lld\n",
              q.value(0).toLongLong(), expected, q.value(1).toLongLong(), q.value(2).toLongLong(),
              q.value(3).toLongLong());
  const bool sound = q.value(0).toLongLong() == expected && q.value(1).toLongLong() == expected &&
                     q.value(2).toLongLong() == expected && q.value(3).toLongLong() == expected;
  std::printf("  %s\n", sound ? "sound: every save written, nothing given twice" : "NOT SOUND");
  return sound ? 0 : 1;
}
