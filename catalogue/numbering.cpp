/*
 * Reads and writes the whole-database numbering settings. It turns a numbering mode and a category
 * into the SQL conditions that scope the duplicate checks and the archive-number counter. On
 * PostgreSQL it keeps partial unique indexes on the volume, item and loan numbers that match the
 * mode. WriteNumberingSettings commits the settings first and only then adjusts the indexes.
 */
#include "catalogue/numbering.h"

#include "catalogue/archivetypes.h"
#include "db/counter.h"
#include "db/idsettings.h"
#include "db/sqltext.h"
#include "platform/sql/database.h"

#include <QtCore/QStringBuilder>

namespace zr::catalogue {
namespace {
QString name(const char16_t *n) {
  return QString::fromUtf16(n);
}
QString yesNo(bool b) {
  return b ? u"是"_qs : u"否"_qs;
}
} // namespace

// Modes 1 and 2 need a real category, so an empty or root id sets refusal. Mode 1 compares the
// first three characters of ARCHIVE_TYPE_ID with TopArchiveTypeId(c), and mode 2 compares the
// whole id. The duplicate condition is the same text preceded by " AND ". Mode 0 and any unknown
// mode keep the defaults: checks on, no condition.
NumberingScope ArchiveNumberingScope(int mode, const QString &categoryId) {
  NumberingScope s;
  const QString c = categoryId.trimmed();
  switch (mode) {
  case PerTopCategory:
  case PerCategory:
    if (c.isEmpty() || c == QStringView(kRootId)) {
      s.refusal = u"错误的档案类别"_qs;
      return s;
    }
    if (mode == PerTopCategory)
      s.counterCondition =
          u" SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = " % zr::db::quote(TopArchiveTypeId(c));
    else
      s.counterCondition = u" ARCHIVE_TYPE_ID = " % zr::db::quote(c);
    s.duplicateCondition = u" AND " % s.counterCondition;
    return s;
  case NoDuplicateCheck: s.checkDuplicates = false; return s;
  default: return s;
  }
}

std::optional<QString> NextArchiveNumber(zr::sql::Database &db, int mode, const QString &categoryId,
                                         const QString &year) {
  const NumberingScope scope = ArchiveNumberingScope(mode, categoryId);
  if (!scope.ok())
    return std::nullopt;
  std::optional<QString> best;
  // The archive table and the staging master table are both counted under the same condition and
  // year. The larger result wins, compared as strings. If either table's counter gives nothing,
  // the whole call gives nothing.
  for (const char16_t *table : {u"ZR_ARCHIVE_MASTER_TABLE", u"ZR_TARCHIVE_MASTER_TABLE"}) {
    const zr::db::Counter c{.table = QString::fromUtf16(table),
                            .column = u"ARCHIVE_ID"_qs,
                            .datePart = year,
                            .digits = 10,
                            .condition = scope.counterCondition};
    const auto next = zr::db::NextCounterValue(db, c);
    if (!next)
      return std::nullopt;
    if (!best || *next > *best)
      best = next;
  }
  return best;
}

int ReadArchiveNumberingMode(zr::sql::Database &db) {
  bool ok = false;
  // Example: a stored " 2 " gives 2. A stored "5" gives 0, and so does an empty or missing value,
  // because toInt fails.
  const int mode = zr::db::ReadIdSetting(db, name(setting::kNumberingMode)).trimmed().toInt(&ok);
  return ok && mode >= 0 && mode <= 3 ? mode : 0;
}

NumberingSettings ReadNumberingSettings(zr::sql::Database &db) {
  const auto yes = [&db](const char16_t *n) { return zr::db::ReadYesNoSetting(db, name(n)); };
  NumberingSettings s;
  s.autoArchiveNumber = yes(setting::kAutoArchiveNumber);
  s.autoItemNumber = yes(setting::kAutoItemNumber);
  s.autoLendNumber = yes(setting::kAutoLendNumber);
  s.overdueReminder = yes(setting::kOverdueReminder);
  // The flag is stored inverted: "是" under kNoAutoBackup means no automatic backup.
  s.autoBackup = !yes(setting::kNoAutoBackup);
  s.mode = ReadArchiveNumberingMode(db);
  return s;
}

bool WriteNumberingSettings(zr::sql::Database &db, const NumberingSettings &s) {
  try {
    zr::sql::Transaction tx(db);
    const std::pair<const char16_t *, QString> rows[] = {
        {setting::kAutoArchiveNumber, yesNo(s.autoArchiveNumber)},
        {setting::kAutoItemNumber, yesNo(s.autoItemNumber)},
        {setting::kAutoLendNumber, yesNo(s.autoLendNumber)},
        {setting::kOverdueReminder, yesNo(s.overdueReminder)},
        {setting::kNoAutoBackup, yesNo(!s.autoBackup)},
        {setting::kNumberingMode, QString::number(qBound(0, s.mode, 3))},
    };
    for (const auto &[n, v] : rows)
      if (!zr::db::WriteIdSetting(db, name(n), v))
        return false; // the guard rolls the earlier rows back
    tx.commit();
  } catch (const std::exception &) {
    return false;
  }
  // This runs only after the commit, with the same clamp as the stored value (7 is written as 3,
  // -1 as 0). Its list of indexes not made is ignored here, so a committed write still returns
  // true.
  EnsureNumberIndexes(db, qBound(0, s.mode, 3));
  return true;
}

namespace {
struct NumberIndex {
  const char16_t *name;
  const char16_t *table;
  const char16_t *columns; // of the server's dialect
  const char16_t *number;  // the column whose blanks are left out
};
// The volume number's index of each mode (none in mode 3), then the item's and the loan's.
constexpr NumberIndex kVolumeIndexes[] = {
    {u"zr_unique_archive_id_0", u"ZR_ARCHIVE_MASTER_TABLE", u"ARCHIVE_ID", u"ARCHIVE_ID"},
    {u"zr_unique_archive_id_1", u"ZR_ARCHIVE_MASTER_TABLE", u"(substring(ARCHIVE_TYPE_ID from 1 for 3)), ARCHIVE_ID",
     u"ARCHIVE_ID"},
    {u"zr_unique_archive_id_2", u"ZR_ARCHIVE_MASTER_TABLE", u"ARCHIVE_TYPE_ID, ARCHIVE_ID", u"ARCHIVE_ID"},
};
constexpr NumberIndex kOtherIndexes[] = {
    {u"zr_unique_detail_archive_id", u"ZR_ARCHIVE_DETAIL_TABLE", u"ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID",
     u"DETAIL_ARCHIVE_ID"},
    {u"zr_unique_lend_id", u"ZR_ARCHIVE_LEND_TABLE", u"LEND_ID", u"LEND_ID"},
};

// Looks only in the connection's current schema and is true when a row comes back.
bool indexExists(zr::sql::Database &db, const QString &name) {
  zr::sql::Query q(db, u"SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = " %
                           zr::db::quote(name));
  return q.next();
}
} // namespace

QStringList EnsureNumberIndexes(zr::sql::Database &db, int mode) {
  QStringList notMade;
  // Other dialects get no indexes and an empty list.
  if (db.dialect() != zr::sql::Dialect::Postgres)
    return notMade;
  QList<const NumberIndex *> wanted;
  // Mode 3 has no entry in kVolumeIndexes, so in that mode only the item and loan indexes are
  // wanted.
  for (int m = 0; m < int(std::size(kVolumeIndexes)); ++m)
    if (m == mode)
      wanted << &kVolumeIndexes[m];
  for (const NumberIndex &i : kOtherIndexes)
    wanted << &i;
  // Each on its own: one the stored numbers refuse (duplicates from before), or that waits past the
  // lock's time for another workstation's unit of work, is left to the next logon; the checks under
  // the numbering lock keep new numbers apart meanwhile.
  for (int m = 0; m < int(std::size(kVolumeIndexes)); ++m)
    try {
      // The volume indexes of the other modes are dropped. A failed drop is swallowed and does not
      // appear in the returned list.
      if (m != mode && indexExists(db, QString::fromUtf16(kVolumeIndexes[m].name)))
        db.exec(u"DROP INDEX IF EXISTS " % QString::fromUtf16(kVolumeIndexes[m].name));
    } catch (const std::exception &) {
    }
  for (const NumberIndex *i : std::as_const(wanted)) {
    const QString name = QString::fromUtf16(i->name);
    try {
      // An index is skipped when its table is missing from the catalog or the index already
      // exists. Each index is partial: rows whose number column is '' are left out, so any number
      // of blank numbers may coexist.
      if (!db.catalog().table(QString::fromUtf16(i->table)) || indexExists(db, name))
        continue;
      db.exec(u"CREATE UNIQUE INDEX " % name % u" ON " % QString::fromUtf16(i->table) % u" (" %
              QString::fromUtf16(i->columns) % u") WHERE " % QString::fromUtf16(i->number) % u" <> ''");
    } catch (const std::exception &) {
      notMade << name;
    }
  }
  return notMade;
}

QStringList EnsureNumberIndexes(zr::sql::Database &db) {
  return EnsureNumberIndexes(db, ReadArchiveNumberingMode(db));
}

} // namespace zr::catalogue
