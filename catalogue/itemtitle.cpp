/*
 * Keeps the item-level title as the PROGRAM_NAME of the one SYS_PROGRAM_TABLE row that kWhere
 * selects. The stored name is the title plus kQueryProgramTail, and reading cuts that tail off
 * again. Writing first refuses a name that another row already uses, then updates the selected
 * row.
 */
#include "catalogue/itemtitle.h"

#include "db/sqltext.h"
#include "platform/sql/database.h"

namespace zr::catalogue {
namespace {
const QString kWhere = u" WHERE COMPOSE_ID = 1 And PROGRAM_ID = 3"_qs;
}

QString ItemTitleFromProgramName(const QString &programName) {
  // Example: "  ABC查询管理 " is trimmed and loses its tail, giving "ABC". A name of only "查询管理"
  // leaves nothing, which gives kItemTitleDefault.
  QString t = programName.trimmed();
  if (t.endsWith(QStringView(kQueryProgramTail)))
    t.chop(QStringView(kQueryProgramTail).size());
  return t.isEmpty() ? QString::fromUtf16(kItemTitleDefault) : t;
}

QString ItemQueryProgramName(const QString &title) {
  return title % QStringView(kQueryProgramTail);
}

QString ReadItemTitle(zr::sql::Database &db) {
  zr::sql::Query q(db, u"SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE" % kWhere);
  return ItemTitleFromProgramName(q.next() ? q.value(0).toString() : QString());
}

QString WriteItemTitle(zr::sql::Database &db, const QString &title) {
  const QString t = title.trimmed();
  if (t.isEmpty())
    return u"必须输入标题"_qs;
  const QString program = ItemQueryProgramName(t);
  {
    // rights and the menu find programs by name: two programs must never share one
    zr::sql::Query q(db, u"SELECT COUNT(*) FROM SYS_PROGRAM_TABLE WHERE PROGRAM_NAME = " %
                             zr::db::quote(program) % u" AND NOT (COMPOSE_ID = 1 And PROGRAM_ID = 3)");
    // The row being renamed is excluded from the count, so saving the unchanged title is not
    // refused.
    if (q.next() && q.value(0).toLongLong() > 0)
      return u"程序名称" % program % u"已经存在,不能使用这个标题";
  }
  zr::sql::Query q(db, u"SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE" % kWhere);
  if (!q.next())
    return u"没有找到" % program % u"的程序记录";
  db.exec(u"UPDATE SYS_PROGRAM_TABLE SET PROGRAM_NAME = " % zr::db::quote(program) % kWhere);
  return {};
}

ItemTitleNotifier &itemTitleNotifier() {
  static ItemTitleNotifier notifier;
  return notifier;
}

} // namespace zr::catalogue
