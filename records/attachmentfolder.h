#pragma once
// Where "DataFile" is. One workstation, and a server nobody named a share for, keep it beside the
// data directory. Several workstations on one server share it: the database names the folder
// as the office names it, and each workstation reaches it there or at the local path its
// settings map that name to. Attachments, the delete cascade, the purge, the backup and zradmin
// all find the folder through attachmentFolderFor.
#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace zr::os {
class SettingsStore;
}
namespace zr::sql {
class Database;
}

namespace zr::records {

// The row of SYS_PATH_TABLE that names the shared folder.
inline constexpr char16_t kSharedFolderRow[] = u"电子文档目录";
// This workstation's settings: the local path of the shared folder, and the name of the share
// that path was given for (a mapping made for another share does not apply).
inline constexpr char16_t kLocalFolderSetting[] = u"ZRArchivesDataFile";
inline constexpr char16_t kLocalFolderShareSetting[] = u"ZRArchivesDataFileShare";

// The attachment folder of a program directory: "DataFile" beside the data directory.
QString attachmentFolder(const QString &programDirectory);
// The program directory of a data directory (its parent).
QString programDirectoryOf(const QString &dataDirectory);
// The program directory set at start-up, else the parent of db's data directory (a database
// opened without the application).
QString programDirectoryFor(const zr::sql::Database &db);

struct AttachmentFolder {
  QString path;
  // A folder the office named for a server: it is never made by the program (a share that is
  // not reached must not turn into a local folder nobody else sees), and never removed.
  bool shared = false;
};

// The shared folder as the server database names it; empty when none is named, and always on
// the embedded file.
QString sharedFolderName(zr::sql::Database &db);
// The local path this workstation's settings give for the share; empty when none is given for it.
QString localFolderFor(const QString &share, const zr::os::SettingsStore &store);
// The attachment folder of db on this workstation: the share's local path, else the share as
// named, else "DataFile" beside the data directory. Throws the engine's errors.
AttachmentFolder attachmentFolderFor(zr::sql::Database &db);
AttachmentFolder attachmentFolderFor(zr::sql::Database &db, const zr::os::SettingsStore &store);

// "Now" by the clock of the folder's file system: the time a probe file made there gets (it is
// removed at once). On a share the file server's clock may differ from this workstation's, and
// the times of the files there are the server's. Invalid when nothing can be made there.
QDateTime folderClock(const QString &folder);

// Why db takes no shared folder (its data is the embedded file of one workstation); empty when
// it does.
QString sharedFolderUnavailable(const zr::sql::Database &db);

// Names the shared folder of a server database (share: as the office names it; empty: back to
// "DataFile" beside the data directory) and this workstation's local path of it (empty: the
// share is reached as named). The folder this workstation is then to use must be a whole path,
// not a root, exist and take a new file. Returns the refusal in the system's words, with
// nothing stored; empty when stored. Throws the engine's errors (nothing stored then).
QString nameSharedFolder(zr::sql::Database &db, const QString &share, const QString &localPath,
                         zr::os::SettingsStore &store);

} // namespace zr::records
