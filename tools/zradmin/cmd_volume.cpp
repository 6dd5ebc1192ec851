#include "db/errortext.h"
#include "platform/sql/database.h"
#include "records/cascade.h"
#include "tools/zradmin/commands.h"

namespace zr::admin {

QString itemTitle(zr::sql::Database &db) {
  zr::sql::Query q(db,
                   u"SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 3"_qs);
  QString title = q.next() ? q.value(0).toString() : QString();
  if (title.endsWith(u"查询管理"))
    title.chop(4);
  return title.isEmpty() ? u"档案明细资料"_qs : title;
}

int cmdVolume(const QStringList &args, QTextStream &out, QTextStream &err) {
  QStringList rest = args;
  if (rest.isEmpty() || rest.takeFirst() != u"delete") {
    err << "usage: zradmin volume delete [--data DIR] KEY...\n";
    return 2;
  }
  QString dir;
  if (rest.size() >= 2 && rest.first() == u"--data") {
    dir = rest[1];
    rest = rest.mid(2);
  }
  if (rest.isEmpty()) {
    err << "usage: zradmin volume delete [--data DIR] KEY...\n";
    return 2;
  }
  try {
    zr::sql::Database db;
    openData(db, dir);
    zr::records::Cascade cascade(db, zr::records::programDirectoryOf(db.directory()), itemTitle(db));
    bool allDeleted = true;
    for (const zr::records::CascadeOutcome &o : cascade.deleteVolumes(rest)) {
      if (o.deleted) {
        out << o.key << '\t' << o.count.items << '\t' << o.count.files << '\t' << o.count.loans << '\n';
      } else {
        allDeleted = false;
        err << o.key << '\t' << o.message << '\n';
      }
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
