#pragma once
// How archive numbers are kept unique and counted: the settings of the whole database that choose
// typed or generated numbers, and the conditions the numbering mode gives the duplicate checks and
// the counter. The numbering window, the volume windows, the staging transfer and zradmin all
// read them here.
#include <QtCore/QString>
#include <optional>

namespace zr::sql {
class Database;
}

namespace zr::catalogue {

// The names of the settings in SYS_ID_TABLE.
namespace setting {
inline constexpr char16_t kAutoArchiveNumber[] = u"档案编号";
inline constexpr char16_t kAutoItemNumber[] = u"档案明细编号";
inline constexpr char16_t kAutoLendNumber[] = u"档案借阅编号";
inline constexpr char16_t kNumberingMode[] = u"分类编号";
inline constexpr char16_t kOverdueReminder[] = u"过期未还提醒";
inline constexpr char16_t kNoAutoBackup[] = u"不自动数据备份";
inline constexpr char16_t kWholePagePrint[] = u"整页打印";
} // namespace setting

// ArchiveNumberingMode: 0 the whole archive, 1 per top-level category, 2 per category, 3 no check.
enum NumberingMode { WholeArchive = 0, PerTopCategory = 1, PerCategory = 2, NoDuplicateCheck = 3 };

struct NumberingScope {
  bool checkDuplicates = true; // false in mode 3: the number check is left out
  QString duplicateCondition;  // " AND ..." for the ExtraCondition of the duplicate checks
  QString counterCondition;    // the Condition of the counter, without a leading word
  QString refusal;             // "错误的档案类别" when the mode needs a category and has none
  bool ok() const { return refusal.isEmpty(); }
};
// The scope of a record filed in the category under the mode.
NumberingScope ArchiveNumberingScope(int mode, const QString &categoryId);

// The next generated archive number (the year and a six-digit counter, as the browser's add gives
// it) of a volume filed in the category: past the largest of the mode's scope in the archive and in
// the staging table, whose volumes take their numbers into the archive. Nothing when the counter
// has run out or the mode needs a category and has none.
std::optional<QString> NextArchiveNumber(zr::sql::Database &db, int mode, const QString &categoryId,
                                         const QString &year);

// The mode the database holds (0 when missing, empty or not 0-3).
int ReadArchiveNumberingMode(zr::sql::Database &db);

struct NumberingSettings {
  bool autoArchiveNumber = false;
  bool autoItemNumber = false;
  bool autoLendNumber = false;
  bool overdueReminder = false;
  bool autoBackup = true; // stored inverted under "不自动数据备份"
  int mode = 0;
};
NumberingSettings ReadNumberingSettings(zr::sql::Database &db);
// Writes the six settings in one transaction; false (nothing written) when the database refused.
bool WriteNumberingSettings(zr::sql::Database &db, const NumberingSettings &s);

// On a server the database itself refuses a second volume number of the mode's scope, item number of
// a volume and loan number, with a unique index each (blanks left out), so that no writer that
// bypasses the numbering lock stores one. Each is made when missing; the mode's volume index
// replaces another mode's. One that the stored numbers do not allow (duplicates from before) is
// not made, and the checks under the lock remain the rule: its name is returned. The embedded file
// has one writer at a time, under which the checks run: it gets none.
QStringList EnsureNumberIndexes(zr::sql::Database &db, int mode);
QStringList EnsureNumberIndexes(zr::sql::Database &db);

} // namespace zr::catalogue
