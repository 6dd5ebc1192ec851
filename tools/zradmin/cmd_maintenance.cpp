/*
 * Implements the zradmin restore and repair commands, and the lookup of the data directory a
 * command line refers to. Both commands take the directory from --data, falling back to the
 * registered alias. They return 2 for wrong usage and 1 for failures, with usage checked before
 * the directory is required. restore brings a backup into the directory. repair first makes a
 * safety copy, unless the data lies on a server, and then repairs the directory, printing
 * tab-separated problem, table, index and old lines.
 */
#include "maintenance/datadirectory.h"
#include "maintenance/datamaintenance.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"
#include "platform/sql/tablemaintenance.h"
#include "tools/zradmin/commands.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <cstdio>

namespace zr::admin {
namespace {

// "--data DIR" first, else the registered directory.
bool takeDataDirectory(QStringList &rest, QString &dir) {
  dir = takeDataOption(rest);
  if (!dir.isEmpty())
    return true;
  // This returns false when there is no --data and the alias has no registered directory.
  dir = zr::sql::alias::directory(QString::fromUtf16(zr::sql::kAliasName), zr::os::SettingsStore());
  return !dir.isEmpty();
}

} // namespace

// Scans for --data without consuming anything, so the first "--data D" wins. For example,
// ["x","--data","D"] gives "D". A --data in last place has no value and is skipped, and the lookup
// falls through to the alias.
QString dataDirectoryOf(const QStringList &args) {
  QStringList rest = args;
  QString dir;
  for (qsizetype i = 0; i + 1 < rest.size(); ++i)
    if (rest[i] == u"--data")
      return rest[i + 1];
  takeDataDirectory(rest, dir);
  return dir;
}

int cmdRestore(const QStringList &args, QTextStream &out, QTextStream &err) {
  QStringList rest = args;
  QString dir;
  const bool haveDir = takeDataDirectory(rest, dir);
  QString server;
  // --server and its value are removed wherever they stand. A trailing --server without a value
  // stays in rest, which then fails the usage check below.
  if (const qsizetype at = rest.indexOf(QStringLiteral("--server")); at >= 0 && at + 1 < rest.size()) {
    server = rest[at + 1];
    rest.remove(at, 2);
  }
  if (rest.size() != 1 || rest.first().startsWith(QStringLiteral("--"))) {
    err << "usage: zradmin restore [--data DIR] [--server CONNINFO] BACKUP\n";
    return 2;
  }
  // The directory is checked after usage, so a malformed command returns 2 even when no alias is
  // registered.
  if (!haveDir) {
    err << "Unknown database alias: " << QString::fromUtf16(zr::sql::kAliasName) << '\n';
    return 1;
  }
  // Tests name a step of the swap at which the tool waits to be killed.
  const QByteArray pauseAt = qgetenv("ZR_TEST_SWAP_PAUSE");
  if (!pauseAt.isEmpty())
    zr::maintenance::setSwapPause([pauseAt](const char *step) {
      if (pauseAt != step)
        return;
      std::fprintf(stderr, "paused %s\n", step);
      std::fflush(stderr);
      QThread::sleep(600);
    });
  zr::maintenance::TZRBackupFile engine;
  const QString why = zr::maintenance::restoreDataDirectory(rest.first(), dir, engine, nullptr, server);
  if (!why.isEmpty()) {
    err << "备份的数据库文件恢复失败: " << why << '\n';
    return 1;
  }
  out << QFileInfo(dir).absoluteFilePath() << '\n';
  return 0;
}

int cmdRepair(const QStringList &args, QTextStream &out, QTextStream &err) {
  QStringList rest = args;
  QString dir;
  const bool haveDir = takeDataDirectory(rest, dir);
  if (rest.size() != 2 || rest.first() != u"--copy-to") {
    err << "usage: zradmin repair [--data DIR] --copy-to DIR\n";
    return 2;
  }
  if (!haveDir) {
    err << "Unknown database alias: " << QString::fromUtf16(zr::sql::kAliasName) << '\n';
    return 1;
  }
  const QDateTime now = QDateTime::currentDateTime();
  // a server's database is not files of the directory: --copy-to is taken and left unused
  if (const QString skipped = zr::maintenance::safetyCopySkipped(dir); !skipped.isEmpty()) {
    out << "nocopy\t" << skipped << '\n';
  } else {
    QString copied;
    // The copy and the repair receive the same now, so both work from one timestamp.
    const QString why = zr::maintenance::repairSafetyCopy(dir, rest[1], now, copied);
    if (!why.isEmpty()) {
      err << why << '\n';
      return 1;
    }
    out << "copy\t" << copied << '\n';
  }
  const zr::maintenance::RepairResult r = zr::maintenance::repairDataDirectory(dir, now);
  for (const QString &p : r.problems)
    out << "problem\t" << p << '\n';
  // A table is reported when the repair names it (compared ignoring case) or when its before and
  // after values differ.
  for (const zr::sql::SalvageReport &s : r.salvage)
    if (r.tables.contains(s.table, Qt::CaseInsensitive) || s.before != s.after)
      out << "table\t" << s.table << '\t' << s.before << '\t' << s.after << '\n';
  for (const QString &ix : r.indexes)
    out << "index\t" << ix << '\n';
  // Problems, tables and indexes have already been printed before a failed repair reports its
  // message.
  if (!r.ok) {
    err << r.message << '\n';
    return 1;
  }
  if (!r.keptOld.isEmpty())
    out << "old\t" << r.keptOld << '\n';
  out << "数据库文件修复完成\n";
  return 0;
}

} // namespace zr::admin
