/*
 * Implements the zradmin category command, which lists, adds or deletes archive categories. The
 * data directory comes from --data, and otherwise from the registered alias. list prints every
 * category in tree order as tab-separated id, name, prior id and order id. add passes its two
 * arguments to AddArchiveType with today's date and prints the new id, and delete passes its one
 * argument to DeleteArchiveType. The exit code is 2 for wrong usage, 1 for a refusal or database
 * error, and 0 otherwise.
 */
#include "catalogue/archivetypes.h"
#include "db/errortext.h"
#include "db/globals.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"
#include "tools/zradmin/commands.h"

namespace zr::admin {
namespace {

int usage(QTextStream &err) {
  err << "usage: zradmin category list|add|delete [--data DIR] ...; see zradmin help\n";
  return 2;
}

} // namespace

int cmdCategory(const QStringList &args, QTextStream &out, QTextStream &err) {
  if (args.isEmpty())
    return usage(err);
  const QString sub = args.first();
  QStringList rest = args.mid(1);
  const QString dir = takeDataOption(rest);
  // This is the number of arguments each subcommand needs once --data has been taken out of rest.
  // For example, "add A B" needs 2 and "delete A" needs 1. An unknown subcommand gives -1, which
  // is always refused.
  const qsizetype wanted = sub == u"list" ? 0 : sub == u"add" ? 2 : sub == u"delete" ? 1 : -1;
  if (wanted < 0 || rest.size() != wanted)
    return usage(err);
  try {
    zr::sql::Database db;
    if (dir.isEmpty())
      db.openAlias(QString::fromUtf16(zr::sql::kAliasName), zr::os::SettingsStore());
    else
      db.open(dir);
    if (sub == u"list") {
      for (const zr::catalogue::ArchiveType &t : zr::catalogue::ArchiveTypesInTreeOrder(db))
        out << t.id << '\t' << t.name << '\t' << t.priorId << '\t' << t.orderId << '\n';
      return 0;
    }
    const zr::catalogue::Outcome r =
        sub == u"add"
            ? zr::catalogue::AddArchiveType(db, db.directory(), rest[0], rest[1], {}, {}, zr::db::today())
            : zr::catalogue::DeleteArchiveType(db, db.directory(), rest[0]);
    // A refused add or delete prints its message and exits 1 before any template failure or id is
    // printed.
    if (!r.ok()) {
      err << r.message << '\n';
      return 1;
    }
    // the category stands; a template that could not be made is said on the error stream
    for (const QString &f : r.templateFailures)
      err << f << '\n';
    if (sub == u"add")
      out << r.id << '\n';
    return 0;
  } catch (const zr::sql::EngineError &e) {
    err << zr::db::messageFor(e) << '\n';
  } catch (const zr::sql::ConversionError &e) {
    err << zr::db::messageFor(e) << '\n';
  }
  return 1;
}

} // namespace zr::admin
