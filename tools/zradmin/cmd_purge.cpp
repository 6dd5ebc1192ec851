/*
 * Implements zradmin purge in three forms: loans of one year, volumes of one category optionally
 * narrowed by a condition, and all, which needs --yes. The options are parsed into Options, and
 * each form is accepted only with its own options. The count lines of each purge go to out.
 * Volumes that the cascade kept are listed on err as key and message and make the exit code 1.
 */
#include "catalogue/archivetypes.h"
#include "db/errortext.h"
#include "maintenance/purge.h"
#include "platform/sql/database.h"
#include "tools/zradmin/commands.h"

namespace zr::admin {
namespace {

constexpr char kUsage[] = "usage: zradmin purge loans [--data DIR] --year YYYY\n"
                          "       zradmin purge volumes [--data DIR] --category ID [--where CONDITION]\n"
                          "       zradmin purge all [--data DIR] --yes\n";

// The options of a purge subcommand: the ones that take a value, and the flag --yes.
struct Options {
  // The has flags record that an option was given at all, so an empty value such as --where ""
  // still counts as given.
  QString data, year, category, where;
  bool yes = false;
  bool hasYear = false, hasCategory = false, hasWhere = false;
};

bool parse(const QStringList &args, Options &o) {
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString &a = args[i];
    // --yes is the only option without a value. Every other option consumes the next argument, so
    // an option in last place or an unknown name makes parse fail.
    if (a == u"--yes") {
      o.yes = true;
      continue;
    }
    if (i + 1 >= args.size())
      return false;
    const QString &v = args[++i];
    if (a == u"--data")
      o.data = v;
    else if (a == u"--year")
      o.year = v, o.hasYear = true;
    else if (a == u"--category")
      o.category = v, o.hasCategory = true;
    else if (a == u"--where")
      o.where = v, o.hasWhere = true;
    else
      return false;
  }
  return true;
}

void print(QTextStream &out, const zr::maintenance::PurgeCount &c) {
  for (const QString &line : c.lines())
    out << line << '\n';
  out.flush();
}

} // namespace

int cmdPurge(const QStringList &args, QTextStream &out, QTextStream &err) {
  Options o;
  const QString what = args.value(0);
  if (args.isEmpty() || !parse(args.mid(1), o)) {
    err << kUsage;
    return 2;
  }
  // The forms exclude each other's options. loans forbids --category, --where and --yes. volumes
  // requires --category, allows --where and forbids --year and --yes. all forbids --year,
  // --category and --where. --data is allowed in every form.
  const bool loans = what == u"loans" && o.hasYear && !o.hasCategory && !o.hasWhere && !o.yes;
  const bool volumes = what == u"volumes" && o.hasCategory && !o.hasYear && !o.yes;
  const bool all = what == u"all" && !o.hasYear && !o.hasCategory && !o.hasWhere;
  if (!loans && !volumes && !all) {
    err << kUsage;
    return 2;
  }
  // This check comes after the form test, so "all" without --yes gets its own explanation instead
  // of the usage text.
  if (all && !o.yes) {
    err << "zradmin purge all deletes the whole archive; add --yes to confirm\n";
    return 2;
  }
  std::optional<int> year;
  // The year is parsed only for loans. An unparsable year exits 1, not 2.
  if (loans && !(year = zr::maintenance::parseYear(o.year))) {
    err << u"错误的年份,正确的年份如2000年是:\"2000\""_qs << '\n';
    return 1;
  }
  try {
    zr::sql::Database db;
    openData(db, o.data);
    if (loans) {
      print(out, zr::maintenance::purgeLoans(db, *year));
      return 0;
    }
    if (all) {
      print(out, zr::maintenance::purgeAll(db));
      return 0;
    }
    // The root id is refused like an unknown category, so a volume purge always names a real
    // category.
    if (o.category == QStringView(zr::catalogue::kRootId) ||
        !zr::catalogue::ArchiveTypeExists(db, o.category)) {
      err << u"必须选择一个档案类别"_qs << '\n';
      return 1;
    }
    // A non-blank condition is wrapped in parentheses before volumeCondition combines it with the
    // category. A blank one passes as empty.
    const QString find = o.where.trimmed().isEmpty() ? QString() : u'(' % o.where % u')';
    zr::maintenance::VolumePurge purge(db, zr::maintenance::itemTitle(db));
    const auto r = purge.run(zr::maintenance::volumeCondition(o.category, find));
    print(out, r.count);
    for (const zr::records::CascadeOutcome &k : r.kept)
      err << k.key << '\t' << k.message << '\n';
    // Any kept volume makes the exit code 1 even though the others were purged.
    return r.kept.isEmpty() ? 0 : 1;
  } catch (const zr::maintenance::PurgeRefused &e) {
    err << e.message << '\n';
  } catch (const zr::sql::EngineError &e) {
    err << zr::db::messageFor(e) << '\n';
  } catch (const zr::sql::ConversionError &e) {
    err << zr::db::messageFor(e) << '\n';
  }
  return 1;
}

} // namespace zr::admin
