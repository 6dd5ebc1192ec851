/*
 * Implements zradmin install. It takes a target directory, optionally preceded by --server and a
 * connection string. It runs the installer with the settings store and the delivered value lists
 * as seed, and then prints the directory's absolute path. --server is recognised only as the first
 * of exactly three arguments.
 */
#include "catalogue/valuelists.h"
#include "db/installer.h"
#include "platform/os/settingsstore.h"
#include "tools/zradmin/commands.h"

#include <QtCore/QDir>

namespace zr::admin {

int cmdInstall(const QStringList &args, QTextStream &out, QTextStream &err) {
  QStringList rest = args;
  QString server;
  if (rest.size() == 3 && rest.first() == u"--server") {
    server = rest.at(1);
    rest = rest.mid(2);
  }
  if (rest.size() != 1 || (rest.first().startsWith(u"--"))) {
    err << "usage: zradmin install [--server CONNINFO] DIR\n";
    return 2;
  }
  zr::os::SettingsStore store;
  const auto r = zr::db::install(rest.first(), store, {}, zr::catalogue::SeedDeliveredValueLists, server);
  if (!r.ok) {
    err << r.message << '\n';
    return 1;
  }
  out << QDir(rest.first()).absolutePath() << '\n';
  return 0;
}

} // namespace zr::admin
