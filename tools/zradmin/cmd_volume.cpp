/*
 * Deletes volumes by key. It opens the data directory and hands every argument left after --data
 * to a Cascade as a volume key. It prints one line per outcome: counts on standard output for a
 * deleted volume, the message on standard error for a kept one.
 */
#include "db/errortext.h"
#include "maintenance/purge.h"
#include "platform/sql/database.h"
#include "records/cascade.h"
#include "tools/zradmin/commands.h"

namespace zr::admin {

int cmdVolume(const QStringList &args, QTextStream &out, QTextStream &err) {
  QStringList rest = args;
  // takeFirst removes the subcommand, so --data is looked for right after delete.
  if (rest.isEmpty() || rest.takeFirst() != u"delete") {
    err << "usage: zradmin volume delete [--data DIR] KEY...\n";
    return 2;
  }
  const QString dir = takeDataOption(rest);
  if (rest.isEmpty()) {
    err << "usage: zradmin volume delete [--data DIR] KEY...\n";
    return 2;
  }
  try {
    zr::sql::Database db;
    openData(db, dir);
    zr::records::Cascade cascade(db, zr::maintenance::itemTitle(db));
    // One kept volume makes the exit status 1, while the other volumes are still reported.
    bool allDeleted = true;
    for (const zr::records::CascadeOutcome &o : cascade.deleteVolumes(rest)) {
      if (o.deleted) {
        out << o.key << '\t' << o.count.items << '\t' << o.count.files << '\t' << o.count.loans << '\n';
      } else {
        allDeleted = false;
        err << o.key << '\t' << o.message << '\n';
      }
      // Standard output is flushed after each outcome, so its lines are written as the list is
      // walked rather than held until the end.
      out.flush();
    }
    return allDeleted ? 0 : 1;
  } catch (const zr::sql::EngineError &e) {
    err << zr::db::messageFor(e) << '\n';
  } catch (const zr::sql::ConversionError &e) {
    err << zr::db::messageFor(e) << '\n';
  }
  return 1;
}

} // namespace zr::admin
