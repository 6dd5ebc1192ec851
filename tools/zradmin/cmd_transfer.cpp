/*
 * Checks that the category exists, reads the numbering mode from the ID settings and moves the
 * category's staged volumes into the archive with TransferCategory. It then reports the counts,
 * lists each kept volume and its reason, and fails only on the outcome's error text.
 */
#include "db/errortext.h"
#include "db/idsettings.h"
#include "excel/transfer.h"
#include "platform/sql/database.h"
#include "tools/zradmin/commands.h"

namespace zr::admin {

int cmdTransfer(const QStringList &args, QTextStream &out, QTextStream &err) {
  QString dir, category;
  // Any argument other than --data or --category with a value clears the category and ends the
  // loop, so the usage message follows.
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == u"--data" && i + 1 < args.size())
      dir = args[++i];
    else if (args[i] == u"--category" && i + 1 < args.size())
      category = args[++i];
    else
      category.clear(), i = int(args.size());
  }
  if (category.isEmpty()) {
    err << "usage: zradmin transfer [--data DIR] --category ID\n";
    return 2;
  }
  try {
    zr::sql::Database db;
    openData(db, dir);
    {
      zr::sql::Query q(db, u"SELECT COUNT(*) FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = :V"_qs);
      q.bind(u":V"_qs, category);
      // No row, or a count of zero, means the identifier names no category.
      if (!q.next() || q.value(0).toLongLong() == 0) {
        err << "错误的档案类别\n";
        return 1;
      }
    }
    zr::excel::TransferOptions o;
    bool ok = false;
    // The setting is trimmed and must be an integer from 0 to 3. " 2 " gives mode 2, while "7" or
    // non-numeric text gives mode 0.
    const int mode = zr::db::ReadIdSetting(db, u"分类编号"_qs).trimmed().toInt(&ok);
    o.numberingMode = ok && mode >= 0 && mode <= 3 ? mode : 0;
    const zr::excel::TransferOutcome r = zr::excel::TransferCategory(db, category, o);
    out << "transferred " << r.transferred << " kept " << r.kept << '\n';
    for (const zr::excel::KeptVolume &k : r.keptVolumes)
      err << k.key << '\t' << k.reason << '\n';
    // Kept volumes alone do not fail the run; only a non-empty error gives exit 1.
    if (!r.error.isEmpty()) {
      err << r.error << '\n';
      return 1;
    }
    return 0;
  } catch (const zr::sql::EngineError &e) {
    err << zr::db::messageFor(e) << '\n';
  } catch (const zr::sql::ConversionError &e) {
    err << zr::db::messageFor(e) << '\n';
  }
  return 1;
}

} // namespace zr::admin
