/*
 * Decides where attachment contents live. sharedFolderName reads a share name from SYS_PATH_TABLE,
 * but only on a Postgres database. localFolderFor maps that name through this workstation's
 * settings, and attachmentFolderFor falls back to DataFile beside the program directory when no
 * share is named. nameSharedFolder is the writing side: it checks the share and the local path,
 * writes the workstation settings first, then replaces the database row in a transaction, putting
 * the old settings back if any step after them fails. folderClock both tests that a folder takes
 * new files and reads the file system's time.
 */
#include "records/attachmentfolder.h"

#include "db/globals.h"
#include "db/installer.h"
#include "db/schema.h"
#include "platform/os/gbk.h"
#include "platform/os/settingsstore.h"
#include "platform/sql/database.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <optional>

namespace zr::records {
namespace {

const QString kPathTable = QStringLiteral("SYS_PATH_TABLE");

// Only a server has workstations to share with.
bool onServer(const zr::sql::Database &db) {
  // Postgres is the only dialect treated as a server here.
  return db.dialect() == zr::sql::Dialect::Postgres;
}

QString setting(const zr::os::SettingsStore &store, const char16_t *name) {
  // A setting that is absent reads as empty, and surrounding spaces are dropped.
  return store.read(QString::fromUtf16(name)).value_or(QString()).trimmed();
}

// Why a path typed for the folder cannot be kept as text; empty when it can.
QString textRefusal(const QString &path, bool stored) {
  // Reports the first character GBK cannot hold, passing its code point to the message. Only a
  // stored path (the share name written to the database) is also measured in GBK bytes against the
  // column width kWidthPath.
  if (const int bad = zr::gbk::firstUnencodable(path); bad >= 0)
    return zr::gbk::unencodableMessage(QStringView(path).mid(bad).toUcs4().value(0));
  if (stored && zr::gbk::byteLength(path) > zr::db::kWidthPath)
    return u"电子文档目录太长,不能超过" % QString::number(zr::db::kWidthPath) % u"个字节";
  return {};
}

// Why this workstation cannot keep its attachments in the folder; empty when it can.
QString folderRefusal(const QString &folder) {
  // The checks run in order, and the last one writes a probe file; a relative path, a root, a
  // missing folder or one refusing a new file each stops the check there.
  const QString shown = QDir::toNativeSeparators(folder);
  if (!QDir::isAbsolutePath(folder))
    return u"电子文档目录必须是完整的路径: " % shown;
  if (QDir(QDir::cleanPath(folder)).isRoot())
    return u"不能用根目录作为电子文档目录: " % shown;
  if (!QFileInfo(folder).isDir())
    return u"电子文档目录 " % shown % u" 不存在,设置没有保存";
  if (!folderClock(folder).isValid())
    return u"电子文档目录 " % shown % u" 不能写入文件,设置没有保存";
  return {};
}

// Writes a workstation setting; nothing, or an empty value, removes it.
bool put(zr::os::SettingsStore &store, const char16_t *name, const std::optional<QString> &value) {
  const QString n = QString::fromUtf16(name);
  // An empty value is treated like no value, so a blank local path clears the setting.
  if (value && !value->isEmpty())
    return store.write(n, *value);
  // Removal is attempted only when the setting exists; an absent setting counts as success without
  // touching the store.
  return !store.read(n) || store.remove(n);
}

} // namespace

QString attachmentFolder(const QString &programDirectory) {
  return QDir(programDirectory).filePath(QStringLiteral("DataFile"));
}

QString programDirectoryOf(const QString &dataDirectory) {
  // The data directory is made absolute and cleaned before taking its parent, so "/srv/zr/Data"
  // and "/srv/zr/Data/" both give "/srv/zr".
  return QFileInfo(QDir::cleanPath(QDir(dataDirectory).absolutePath())).path();
}

QString programDirectoryFor(const zr::sql::Database &db) {
  return !zr::db::ProgramDirectory.isEmpty() ? zr::db::ProgramDirectory : programDirectoryOf(db.directory());
}

QString sharedFolderName(zr::sql::Database &db) {
  // one workstation has nobody to share with: its folder stays beside its data whatever a
  // restored server's rows say
  if (!onServer(db) || !db.catalog().table(kPathTable))
    return {};
  // The row name is bound as a parameter; a missing row gives an empty name, just like a missing
  // table.
  zr::sql::Query q(db, u"SELECT PATH_VALUE FROM " % kPathTable % u" WHERE PATH_NAME = :N");
  q.bind(u":N"_qs, QString::fromUtf16(kSharedFolderRow));
  return q.next() ? q.value(0).toString().trimmed() : QString();
}

// With share "S": a local path with no mapping, or with mapping "S", is used; mapping "T" gives
// empty. An empty share gives empty whatever the settings hold.
QString localFolderFor(const QString &share, const zr::os::SettingsStore &store) {
  const QString local = setting(store, kLocalFolderSetting);
  const QString mapped = setting(store, kLocalFolderShareSetting);
  // a path given by hand without the share's name serves whatever share is named
  return !share.isEmpty() && (mapped.isEmpty() || mapped == share) ? local : QString();
}

AttachmentFolder attachmentFolderFor(zr::sql::Database &db) {
  return attachmentFolderFor(db, zr::os::SettingsStore());
}

AttachmentFolder attachmentFolderFor(zr::sql::Database &db, const zr::os::SettingsStore &store) {
  const QString share = sharedFolderName(db);
  // With no share, the folder is local and may be created; with one, the result is marked shared
  // so callers do not create it.
  if (share.isEmpty())
    return {attachmentFolder(programDirectoryFor(db)), false};
  const QString local = localFolderFor(share, store);
  return {local.isEmpty() ? share : local, true};
}

QDateTime folderClock(const QString &folder) {
  // Eight characters of a random UUID keep probes from colliding; NewOnly makes an existing name
  // fail instead of overwriting a file.
  const QString probe =
      QDir(folder).filePath(u".zr-clock-"_qs + QUuid::createUuid().toString(QUuid::Id128).left(8));
  QFile f(probe);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return {};
  f.close();
  // The time is read from the file's metadata after closing, so it is the file system's clock, not
  // this process's.
  const QDateTime now = QFileInfo(probe).lastModified();
  QFile::remove(probe);
  return now;
}

QString sharedFolderUnavailable(const zr::sql::Database &db) {
  return onServer(db)
             ? QString()
             : u"数据不在数据库服务器上,电子文档保存在数据目录旁的DataFile目录中,不需要设置共享的电子文档目录"_qs;
}

QString nameSharedFolder(zr::sql::Database &db, const QString &shareIn, const QString &localIn,
                         zr::os::SettingsStore &store) {
  if (QString why = sharedFolderUnavailable(db); !why.isEmpty())
    return why;
  const QString share = shareIn.trimmed();
  // cleanPath is applied only to a non-empty local path, so blank input stays empty, not ".".
  const QString local = localIn.trimmed().isEmpty() ? QString() : QDir::cleanPath(localIn.trimmed());
  if (share.isEmpty() && !local.isEmpty())
    return u"必须输入共享的电子文档目录"_qs;
  if (QString why = textRefusal(share, true); !why.isEmpty())
    return why;
  if (QString why = textRefusal(local, false); !why.isEmpty())
    return why;
  // The folder check runs only when a share is named; clearing the share skips it. The folder
  // tested is the local path when one is given, otherwise the share itself.
  if (!share.isEmpty())
    if (QString why = folderRefusal(local.isEmpty() ? share : local); !why.isEmpty())
      return why;

  // this workstation's path first: a refused write leaves the database as it was
  const std::optional<QString> oldLocal = store.read(QString::fromUtf16(kLocalFolderSetting)),
                               oldShare = store.read(QString::fromUtf16(kLocalFolderShareSetting));
  // Writes back the values read above; a value that was absent is removed again by put.
  const auto restore = [&] {
    put(store, kLocalFolderSetting, oldLocal);
    put(store, kLocalFolderShareSetting, oldShare);
  };
  if (!put(store, kLocalFolderSetting, local) ||
      !put(store, kLocalFolderShareSetting, local.isEmpty() ? QString() : share)) {
    restore();
    return u"注册表打开错误"_qs;
  }
  try {
    if (!db.catalog().table(kPathTable))
      zr::db::upgradeSchema(db); // a database made before the table
    zr::sql::Transaction tx(db);
    // Delete-then-insert leaves at most one row under this name from this code; an empty share
    // leaves none, so sharedFolderName then returns empty.
    zr::sql::Query del(db, u"DELETE FROM " % kPathTable % u" WHERE PATH_NAME = :N");
    del.bind(u":N"_qs, QString::fromUtf16(kSharedFolderRow));
    del.exec();
    if (!share.isEmpty()) {
      zr::sql::Query ins(db, u"INSERT INTO " % kPathTable % u"(PATH_NAME, PATH_VALUE) VALUES(:N, :V)");
      ins.bind(u":N"_qs, QString::fromUtf16(kSharedFolderRow));
      ins.bind(u":V"_qs, share);
      ins.exec();
    }
    tx.commit();
  } catch (...) {
    // Any exception, including one from the schema upgrade, restores the settings before passing
    // the error on.
    restore();
    throw;
  }
  return {};
}

} // namespace zr::records
