#include "catalogue/numbering.h"

#include "catalogue/archivetypes.h"
#include "db/counter.h"
#include "db/idsettings.h"
#include "db/sqltext.h"
#include "platform/sql/database.h"

namespace zr::catalogue {
namespace {
QString name(const char16_t *n) {
  return QString::fromUtf16(n);
}
QString yesNo(bool b) {
  return b ? u"是"_qs : u"否"_qs;
}
} // namespace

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
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

} // namespace zr::catalogue
