#pragma once
// Backup, restore, repair and packing of a whole data directory: the rules the windows and
// zradmin share. Nothing here asks the user anything; the windows add questions and progress.
#include "maintenance/backupfile.h"
#include "platform/sql/tablemaintenance.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>

namespace zr::db {
class Session;
}

namespace zr::maintenance {

// The extension of the backup files the program writes; the restore offers them first. Files
// without it (written before it was given) restore as well, and continuation volumes are
// ".002", ".003" ... in place of it.
inline constexpr char16_t kBackupExtension[] = u".zrbak";
// What the restore's file chooser offers: the program's backups first, then any file.
inline constexpr char16_t kBackupFilter[] = u"数据备份文件|*.zrbak|所有文件|*";

// "<location><organisation>典藏库房单机版yyyy-mm-dd hh.mm备份文件.zrbak"; a sequence above 1
// goes before the extension: "…备份文件(2).zrbak".
QString backupFileName(const QString &location, const QString &organisation, const QDateTime &when,
                       int sequence = 1);
// The documents copy: "…典藏库房单机版…电子文档备份文件" from the menu, "…典藏库房…" at start-up,
// with the sequence of its backup: "…电子文档备份文件(2)".
QString documentsCopyName(const QString &location, const QString &organisation, const QDateTime &when,
                          bool startup, int sequence = 1);
// The backup file and documents copy of a backup made now: the first sequence whose file, first
// continuation volume and documents copy are all free, so that a second backup in the same
// minute never replaces the first.
struct BackupNames {
  QString file;
  QString documents;
};
BackupNames freeBackupNames(const QString &location, const QString &organisation, const QDateTime &when,
                            bool startup);
// "<dir>档案管理系统数据修复前yyyy-mm-dd hh.mm备份文件".
QString repairCopyName(const QString &dir, const QDateTime &when);
// A location equal to the data directory becomes its parent: a backup never goes inside it.
QString backupLocationOutside(const QString &location, const QString &dataDirectory);
// True when path is dir itself or lies inside it (links resolved where they exist).
bool isInside(const QString &path, const QString &dir);

// Packs a consistent snapshot of the database (never its journal files) and the template files
// of the directory into destination. An earlier backup of that name stays until the new one is
// complete. Empty when done, else the reason. A server's rows are taken in one snapshot into a
// database file like a PC's, so that every backup restores onto either back end.
QString backupDataDirectory(zr::sql::Database &db, const QString &destination, TZRBackupFile &engine);

// Replaces the data directory live by the one in backupFile, as a whole: unpacked into a staging
// folder beside it, refused without the database file or when it fails the integrity check or a
// trial open, then swapped in. The caller has closed every connection to live. Refused while
// another program is on the data (the message names who); own: the caller's session, which does
// not count. Empty when the restored directory is in place.
// A directory on a server is restored onto its server: the backup's rows go into a schema beside
// the live tables and take their place in one transaction once they all arrived and hold. toServer
// moves the directory onto that server (its tables replace what the server held; the directory
// names it from then on).
QString restoreDataDirectory(const QString &backupFile, const QString &live, TZRBackupFile &engine,
                             const zr::db::Session *own = nullptr, const QString &toServer = {});

struct RepairResult {
  bool ok = false;
  QString message;      // why it stopped, when it did
  QString safetyCopy;   // the directory the copy went to
  QStringList problems; // what the check found
  QStringList tables;   // the tables rebuilt
  QStringList indexes;  // on a server: the indexes rebuilt on their own
  QString keptOld;      // where the replaced directory was kept
  QList<zr::sql::SalvageReport> salvage;
};
// Why a repair of this data directory makes no safety copy first: its tables live on a server,
// whose files are not the program's to copy (the server's own tools and the program's backup keep
// them). Empty for a directory with its own database file.
QString safetyCopySkipped(const QString &dataDirectory);
// Step one of a repair: a consistent copy of the data directory into copyTo (refused inside the
// data directory, and for a directory on a server, see safetyCopySkipped). Empty when done.
QString repairSafetyCopy(const QString &live, const QString &copyTo, const QDateTime &when,
                         QString &copiedTo);
// Checks the whole database and, when the check finds problems, builds a new one from the
// readable rows in a staging folder, checks it, and swaps it in keeping the old directory beside.
// The caller has closed every connection to live. Refused, as a restore is, while another program
// is on the data.
// On a server the check is the server's (servermaintenance.h) and the repair works in place: a
// damaged index rebuilt, a damaged table copied into a new one that replaces it once proven, each
// step leaving the old objects as they were when it fails; then the check again. It works through
// own's connection when that is open on live (the caller keeps it open), else through one of its
// own, and holds the data exclusively meanwhile.
RepairResult repairDataDirectory(const QString &live, const QDateTime &when,
                                 const zr::db::Session *own = nullptr);

enum class CopyResult { Done, Stopped, NoSpace, Failed };
// Copies the directory from into the new directory to, file by file under temporary names,
// after checking that the disk holds it. progress(done, total) in bytes; false stops the copy,
// and a stopped or failed copy removes what it made.
CopyResult copyDirectoryChecked(const QString &from, const QString &to,
                                const std::function<bool(qint64, qint64)> &progress, QString &why);

// Packing: the tables are not rewritten (a backup copies a compacted snapshot); the pages that
// deleted rows freed go back to the file system, or on a server each table is vacuumed.
// SYS_BACK_TABLE is never touched. Refused while an open query reads a table.
class TZRPackTable {
public:
  explicit TZRPackTable(zr::sql::Database *db = nullptr) : m_db(db) {}
  zr::sql::Database *DataBase() const { return m_db; }
  void setDataBase(zr::sql::Database *db) { m_db = db; }
  // Throws the engine's error when a table is in use.
  void PackAll();
  // The tables PackAll works on.
  QStringList packedTables() const;

private:
  zr::sql::Database *m_db;
};

} // namespace zr::maintenance
