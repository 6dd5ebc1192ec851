#pragma once
// The backup and restore commands of the main window and its start-up backup offer. They ask,
// show progress and report; the work itself is the rule library's (datamaintenance.h).
#include <QtCore/QString>

class QWidget;

namespace zr::sql {
class Database;
}

namespace zr::maintenance {

inline constexpr char16_t kLocationSetting[] = u"ZRDossiersData";

// The backup location from its setting. asking (the menu command): a stored one is offered and
// the chooser runs when refused or missing; otherwise a stored one is used as it is.
QString ReadBackupLocation(QWidget *owner, bool asking);
// The location made fit for a backup, or empty when the user gave up.
QString CheckBackupLocation(QWidget *owner, const QString &location, bool startup);

// "数据备份管理" and the start-up offer. db: the application's connection, kept open.
void BackupCommand(QWidget *owner, zr::sql::Database &db, bool startup);
// Asks "是否备份数据" unless the setting "不自动数据备份" is "是" or first-run setup just ran.
void StartupBackupOffer(QWidget *owner, zr::sql::Database &db);
// "数据恢复管理": the connection is closed only once the user confirmed, and reopened when the
// restore is cancelled or fails. True when the data directory was replaced.
bool RestoreCommand(QWidget *owner, zr::sql::Database &db);

} // namespace zr::maintenance
