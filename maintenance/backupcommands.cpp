/*
 * Backup and restore commands for the data directory, run from menus and at startup.
 * ReadBackupLocation returns the stored backup folder or asks for one, and CheckBackupLocation
 * makes sure that folder exists, offering a new one only at startup. BackupCommand uses both,
 * packs the tables, writes the backup file under a progress window and can also copy the
 * attachment folder. RestoreCommand needs exclusive use of an open database, closes the
 * connection, restores from a chosen file and reopens the old directory only when the restore
 * fails. Every command reads and writes the folder through the setting named by kLocationSetting.
 */
#include "maintenance/backupcommands.h"

#include "db/globals.h"
#include "db/idsettings.h"
#include "db/sessions.h"
#include "maintenance/datamaintenance.h"
#include "maintenance/topendirdialog.h"
#include "platform/sql/database.h"
#include "platform/ui/common.h"
#include "platform/ui/prompter.h"
#include "platform/ui/tzrthread.h"
#include "records/attachmentfolder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace zr::maintenance {
namespace {

void report(const QString &text) {
  zr::ui::prompter().message({nullptr, QString::fromUtf16(zr::ui::kInfoCaption), text,
                              zr::ui::Icon::Information, zr::ui::Buttons::Ok, true});
}

QString chooseDirectory(QWidget *owner) {
  TOpenDirDialog d;
  return d.Execute(owner);
}

const QString kMissingPath = QStringLiteral("此路径不存在,不能保存数据备份文件");

} // namespace

// When asking, a stored place is kept only if the user confirms it. When not asking, a stored
// place is returned as it is, and an empty one first warns. Otherwise the directory dialog runs,
// and a chosen folder is stored. A cancel returns the stored value, which may be empty.
QString ReadBackupLocation(QWidget *owner, bool asking) {
  const QString stored = zr::ui::ReadSetting(QString::fromUtf16(kLocationSetting));
  if (!stored.isEmpty()) {
    if (!asking || zr::ui::Confirm(u"是否备份文件保存到:\r" % stored))
      return stored;
  } else if (!asking) {
    zr::ui::ShowWarning(QStringLiteral("必须选择数据备份保存位置"));
  }
  const QString chosen = chooseDirectory(owner);
  if (chosen.isEmpty())
    return stored; // cancelled: the stored place stays the location
  zr::ui::WriteSetting(QString::fromUtf16(kLocationSetting), chosen);
  return chosen;
}

// The location is cut at its last slash and checked as a folder. For example, D:/bak/ gives
// D:/bak, which is returned as D:/bak/.
QString CheckBackupLocation(QWidget *owner, const QString &locationIn, bool startup) {
  QString location = backupLocationOutside(QDir::fromNativeSeparators(locationIn), zr::db::DataDirectory);
  const QString dir = location.left(location.lastIndexOf(u'/'));
  if (!dir.isEmpty() && QFileInfo(dir).isDir())
    return dir + u'/';
  // Outside startup a missing folder only warns. At startup the user may pick a new folder
  // instead.
  if (!startup) {
    zr::ui::ShowWarning(u"指定保存数据备份文件的路径是:" % dir % u"\n\r" % kMissingPath);
    return {};
  }
  if (!zr::ui::Confirm(u"指定保存数据备份文件的路径是:" % dir % u"\n\r" %
                       u"此路径不存在,是否选择新的保存数据备份文件的路径")) {
    zr::ui::ShowWarning(QStringLiteral("没有指定新的保存数据备份文件的路径\n\r不能备份数据"));
    return {};
  }
  const QString chosen = chooseDirectory(owner);
  if (chosen.isEmpty()) {
    zr::ui::ShowWarning(QStringLiteral("没有指定新的保存数据备份文件的路径\n\r不能备份数据"));
    return {};
  }
  zr::ui::WriteSetting(QString::fromUtf16(kLocationSetting), chosen);
  // The chosen path loses its last character, taken as the trailing separator, before the folder
  // check. The path is returned with that character still on.
  const QString chosenDir = chosen.left(chosen.size() - 1);
  if (!QFileInfo(chosenDir).isDir()) {
    zr::ui::ShowWarning(u"选择的保存数据备份文件的路径是:" % chosenDir % u"\n\r" % kMissingPath);
    return {};
  }
  return chosen;
}

void BackupCommand(QWidget *owner, zr::sql::Database &db, bool startup) {
  // Only outside startup is the user asked about the stored place. At startup it is used without a
  // question.
  QString location = ReadBackupLocation(owner, !startup);
  if (location.isEmpty()) {
    zr::ui::ShowWarning(QStringLiteral("没有指定保存备份文件的位置,不能备份数据"));
    return;
  }
  location = CheckBackupLocation(owner, location, startup);
  if (location.isEmpty())
    return;
  zr::ui::TZRThread progress;
  if (startup)
    progress.Caption = QStringLiteral("正在备份数据.....");
  progress.SetMax(100);
  progress.Start();
  const QDateTime now = QDateTime::currentDateTime();
  // From the location, the organisation name and the current time, this gives both the backup file
  // name and the folder the attachments would be copied to.
  const BackupNames names = freeBackupNames(location, zr::db::OrganisationName, now, startup);
  const QString &file = names.file;
  QString why;
  try {
    // Tables are packed before the backup. An exception here or inside the backup becomes the
    // failure text.
    TZRPackTable(&db).PackAll();
    TZRBackupFile engine;
    engine.onProgress = [&](const QString &, int percent, bool &cont) {
      progress.SetPosition(percent);
      // Stopping the progress window sets cont to false, which asks the engine to stop.
      if (progress.Stopped())
        cont = false;
    };
    why = backupDataDirectory(db, file, engine);
  } catch (const std::exception &e) {
    why = QString::fromUtf8(e.what());
  }
  progress.Stop();
  // The failure text only decides the outcome. The user sees a general warning.
  if (!why.isEmpty()) {
    zr::ui::ShowWarning(QStringLiteral("数据备份失败"));
    return;
  }
  QString text = u"数据库成功备份到：" % file;
  const QString documents = zr::records::attachmentFolderFor(db).path;
  if (QFileInfo(documents).isDir() && zr::ui::Confirm(QStringLiteral("是否备份电子文件"))) {
    const QString &copy = names.documents;
    zr::ui::TZRThread copying;
    copying.SetMax(1000);
    copying.Start();
    QString copyWhy;
    const CopyResult r = copyDirectoryChecked(
        documents, copy,
        [&](qint64 done, qint64 total) {
          // Progress is counted in thousandths. For example, 250 of 1000 bytes gives 250, and a
          // zero total shows the bar full.
          copying.SetPosition(total > 0 ? int(done * 1000 / total) : 1000);
          return !copying.Stopped();
        },
        copyWhy);
    copying.Stop();
    // the folder named as it is on this machine, not where the program happens to be installed
    if (r != CopyResult::Done)
      text += u"\r\n" % (startup ? u"典藏库房单机版"_qs : u"典藏库房"_qs) %
              u"电子文档需要手工备份,如果要备份电子文档请将" % QDir::toNativeSeparators(documents) %
              u"目录下的文件复制到其他地方保存起来";
  }
  report(text);
}

void StartupBackupOffer(QWidget *owner, zr::sql::Database &db) {
  // No offer is made right after enrolment, when the 不自动数据备份 id setting reads 是, or on Postgres.
  if (zr::db::JustEnrolled || zr::db::ReadIdSetting(db, QStringLiteral("不自动数据备份")) == u"是" ||
      db.dialect() == zr::sql::Dialect::Postgres) // a server is not backed up by each logon
    return;
  if (!zr::ui::Confirm(QStringLiteral("是否备份数据")))
    return;
  BackupCommand(owner, db, true);
}

// Returns true only after a successful restore, and in that case the connection is left closed.
bool RestoreCommand(QWidget *owner, zr::sql::Database &db) {
  // said before any question while others are on; the restore itself asks again
  if (db.isOpen())
    if (const zr::db::ExclusiveUse alone = zr::db::tryExclusive(db); !alone) {
      zr::ui::ShowWarning(alone.refusal());
      return false;
    }
  zr::ui::FileRequest request;
  request.owner = owner;
  request.kind = zr::ui::FileDialogKind::Open;
  request.directory = zr::ui::ReadSetting(QString::fromUtf16(kLocationSetting));
  request.filter = QString::fromUtf16(kBackupFilter);
  const QString file = zr::ui::prompter().file(request);
  if (file.isEmpty())
    return false;
  if (!zr::ui::Confirm(u"如果进行恢复操作，备份文件以后进行的数据库操作的数据会丢失，\r\n是否用文件：\"" %
                       file % u"\" 恢复数据库"))
    return false;
  // The live directory and the attachment folder are read before the connection is closed, because
  // they come from the open database when there is one.
  const QString live = db.isOpen() ? db.directory() : zr::db::DataDirectory;
  const QString documents = db.isOpen() ? zr::records::attachmentFolderFor(db).path
                                        : zr::records::attachmentFolder(zr::db::ProgramDirectory);
  zr::ui::TZRThread progress;
  progress.Caption = QStringLiteral("正在恢复数据.....");
  progress.SetMax(100);
  progress.Start();
  // The session is taken before the close and passed on to the restore.
  const zr::db::Session *own = zr::db::Session::of(db);
  db.close();
  TZRBackupFile engine;
  engine.onProgress = [&](const QString &, int percent, bool &cont) {
    progress.SetPosition(percent);
    if (progress.Stopped())
      cont = false;
  };
  const QString why = restoreDataDirectory(file, live, engine, own);
  progress.Stop();
  if (!why.isEmpty()) {
    // On failure the old directory is reopened. An error from that reopen is swallowed, so the
    // warning is still shown.
    try {
      db.open(live);
    } catch (...) {
    }
    zr::ui::ShowWarning(QStringLiteral("备份的数据库文件恢复失败"));
    return false;
  }
  report(u"备份的数据库文件已成功恢复,请关闭软件再打开软件\r\n典藏库房电子文档需要手工恢复,"
         u"如果要恢复档案电子文档请将备份的档案电子文档复制到" %
         QDir::toNativeSeparators(documents) % u"目录里");
  // the connection stays closed: the caller has the program start again on the restored data
  return true;
}

} // namespace zr::maintenance
