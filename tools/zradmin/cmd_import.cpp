/*
 * Implements zradmin import, which reads a workbook and imports its rows either as volumes of a
 * category or as items of a volume. The arguments are parsed by hand, and the owner is then
 * checked in the database and turned into a mapping key. The heading-to-column mapping comes from
 * --map options, which are saved under that key first, or else from the mapping already saved
 * there. The sheet is then opened and the importer runs with the current user, the working date
 * and the archive's numbering settings. Counts go to out, and row failures and notices go to err.
 */
#include "catalogue/numbering.h"
#include "db/errortext.h"
#include "db/globals.h"
#include "excel/importer.h"
#include "platform/sql/database.h"
#include "platform/workbook/sheetreader.h"
#include "tools/zradmin/commands.h"

#include <QtCore/QDate>

namespace zr::admin {
namespace {

int usage(QTextStream &err) {
  err << "usage: zradmin import volumes [--data DIR] --category ID [--map HEADING=COLUMN]... FILE\n"
         "       zradmin import items [--data DIR] --volume KEY [--map HEADING=COLUMN]... FILE\n";
  return 2;
}

// Binds the value to :V. It is true only if a row comes back whose first column is above zero,
// which suits a COUNT(*) query.
bool exists(zr::sql::Database &db, const QString &sql, const QString &value) {
  zr::sql::Query q(db, sql);
  q.bind(u":V"_qs, value);
  return q.next() && q.value(0).toLongLong() > 0;
}

} // namespace

int cmdImport(const QStringList &args, QTextStream &out, QTextStream &err) {
  if (args.isEmpty() || (args.first() != u"volumes" && args.first() != u"items"))
    return usage(err);
  const auto target = args.first() == u"volumes" ? zr::excel::Target::Volumes : zr::excel::Target::Items;
  QString dir, owner, file;
  zr::excel::Mapping given;
  // Accepted arguments are --data, the owner option that matches the target (--category for
  // volumes, --volume for items) and repeated --map options. The first bare argument is the file.
  // Anything else is a usage error: the wrong owner option, an option without a following value,
  // or a second bare argument.
  for (int i = 1; i < args.size(); ++i) {
    const QString &a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == u"--data" && hasValue) {
      dir = args[++i];
    } else if (((a == u"--category" && target == zr::excel::Target::Volumes) ||
                (a == u"--volume" && target == zr::excel::Target::Items)) &&
               hasValue) {
      owner = args[++i];
    } else if (a == u"--map" && hasValue) {
      const QString pair = args[++i];
      // The last '=' splits the pair, so a heading may itself contain '='. For example, "A=B=c "
      // gives heading "A=B" and column "C". An empty heading (eq 0), a missing '=' (eq -1) or an
      // empty column (eq at the end) is refused.
      const qsizetype eq = pair.lastIndexOf(u'=');
      if (eq <= 0 || eq == pair.size() - 1)
        return usage(err);
      given << zr::excel::MappingPair{pair.left(eq), pair.mid(eq + 1).trimmed().toUpper()};
    } else if (!a.startsWith(u"--") && file.isEmpty()) {
      file = a;
    } else {
      return usage(err);
    }
  }
  // Both an owner and a file are required.
  if (owner.isEmpty() || file.isEmpty())
    return usage(err);
  try {
    zr::sql::Database db;
    openData(db, dir);
    QString key;
    if (target == zr::excel::Target::Volumes) {
      // Volumes go under a category that must exist. The mapping key is derived from that category
      // id.
      if (!exists(db, u"SELECT COUNT(*) FROM ZR_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = :V"_qs, owner)) {
        err << "错误的档案类别\n";
        return 1;
      }
      key = zr::excel::mappingKey(target, owner);
    } else {
      // For items, the volume's record supplies its category, so the items of every volume in one
      // category share one saved mapping.
      zr::sql::Query q(
          db, u"SELECT ARCHIVE_TYPE_ID FROM ZR_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :V"_qs);
      q.bind(u":V"_qs, owner);
      if (!q.next()) {
        err << "没有档案资料\n";
        return 1;
      }
      key = zr::excel::mappingKey(target, q.value(0).toString());
    }
    // Mappings given on the command line replace the saved ones and are stored before any row is
    // read. If the save is refused, nothing is imported.
    zr::excel::Mapping mapping = given;
    if (mapping.isEmpty()) {
      mapping = zr::excel::loadMapping(db, target, key);
    } else {
      const QString why = zr::excel::saveMapping(db, target, key, mapping);
      if (!why.isEmpty()) {
        err << why << '\n';
        return 1;
      }
    }
    // No --map and no saved mapping means there is nothing to import.
    if (mapping.isEmpty()) {
      err << "没有设置要导入的字段\n";
      return 1;
    }
    std::unique_ptr<zr::workbook::SheetReader> sheet;
    // A sheet that cannot be read prints both the general open-failure message and the reader's
    // own text.
    try {
      sheet = zr::workbook::SheetReader::open(file);
    } catch (const zr::workbook::ReadError &e) {
      err << zr::workbook::openFailureMessage(file) << '\n' << QString::fromUtf8(e.what()) << '\n';
      return 1;
    }
    zr::excel::Options o;
    o.userName = zr::db::CurrentUserName;
    // With no working date set, today's date in ISO form is used.
    o.workingDate =
        zr::db::WorkingDate.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : zr::db::WorkingDate;
    // The archive's numbering scope decides which staged numbers collide.
    o.numberingMode = zr::catalogue::ReadArchiveNumberingMode(db);
    // numbered as the browser numbers volumes; items take the item list's rules in the import
    o.autoArchiveNumbering = zr::catalogue::ReadNumberingSettings(db).autoArchiveNumber;
    const zr::excel::Outcome r = target == zr::excel::Target::Volumes
                                     ? zr::excel::importVolumes(db, *sheet, owner, mapping, o)
                                     : zr::excel::importItems(db, *sheet, owner, mapping, o);
    // The counts are printed even when r.error is set. In that case the error message follows on
    // err and the exit code is 1.
    out << "imported " << r.imported << " failed " << r.failed << '\n';
    for (const zr::excel::RowFailure &f : r.failures)
      err << "row " << f.row << ": " << f.message << '\n';
    for (const zr::excel::RowFailure &f : r.notices)
      err << "row " << f.row << ": " << f.message << '\n';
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
