#include "maintenance/datamaintenance.h"
#include "users/accounts.h"

#include "db/schema.h"
#include "db/sessions.h"
#include "maintenance/datadirectory.h"
#include "platform/os/files.h"
#include "platform/sql/database.h"
#include "db/schema.h"
#include "platform/sql/pgbackend.h"
#include "platform/sql/pgtransfer.h"
#include "platform/sql/servermaintenance.h"
#include "platform/sql/tablemaintenance.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QStorageInfo>
#include <QtCore/QTemporaryDir>

#include <optional>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zr::maintenance {
namespace {

QString stamp(const QDateTime &when) {
  return when.toString(u"yyyy-MM-dd hh.mm");
}

QString databaseFile() {
  return QString::fromUtf16(zr::sql::kDatabaseFile);
}

// The files of a data directory besides its database that belong in a copy: templates and the
// like, never the engine's journals nor leftovers of our own operations.
QStringList companionFiles(const QString &dir) {
  QStringList out;
  const QString db = databaseFile();
  for (const QString &f : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    // the server a directory names is where it is, not what it holds
    if (f == db || f.startsWith(db + u'-') || f.startsWith(u".zr-") || f == QStringView(zr::sql::kServerFile))
      continue;
    out << f;
  }
  return out;
}

QString copyCompanions(const QString &from, const QString &to) {
  for (const QString &f : companionFiles(from))
    if (!QFile::copy(from + u'/' + f, to + u'/' + f))
      return u"不能复制文件: " % from % u'/' % f;
  return {};
}

// The check of a restored database file, begun as soon as the engine has written its last byte,
// so that it runs while the engine syncs the file to the disk and unpacks what follows it. It
// reads the file under a second name of its own (a hard link beside it), which the rename into
// place does not move, and its verdict counts only for the very file that was put in place.
class EarlyCheck {
public:
  explicit EarlyCheck(const QString &dir)
      : m_link(dir + u'/' + QString::fromUtf16(zr::os::kRestoreTempPrefix) + u"check") {}
  EarlyCheck(const EarlyCheck &) = delete;
  EarlyCheck &operator=(const EarlyCheck &) = delete;
  ~EarlyCheck() { stop(); }

  // file: the complete database under its temporary name. A later entry of the same name
  // replaces the earlier file, and its check replaces the earlier check.
  void start(const QString &file) {
    stop();
#ifdef Q_OS_UNIX
    if (::link(QFile::encodeName(file).constData(), QFile::encodeName(m_link).constData()) != 0)
      return;
    // Only a file kept with a rollback journal: a read-only connection to one leaves nothing
    // beside it, where one kept in WAL mode makes "-wal" and "-shm" files next to the name read.
    if (!rollbackJournalled(m_link)) {
      QFile::remove(m_link);
      return;
    }
    m_running = true;
    m_done = false;
    m_thread = std::thread([this] {
      try {
        m_check = zr::sql::checkDatabase(m_link);
        m_done = true;
      } catch (...) { // no verdict: the check runs again after the restore
      }
    });
#else
    Q_UNUSED(file);
#endif
  }

  // Waits for the check. Its verdict when the file it read is the one now at path.
  std::optional<zr::sql::DatabaseCheck> verdictFor(const QString &path) {
    std::optional<zr::sql::DatabaseCheck> out;
    if (!m_running)
      return out;
    m_thread.join();
    m_running = false;
#ifdef Q_OS_UNIX
    struct stat checked, placed;
    if (::stat(QFile::encodeName(m_link).constData(), &checked) == 0 &&
        ::stat(QFile::encodeName(path).constData(), &placed) == 0 && checked.st_dev == placed.st_dev &&
        checked.st_ino == placed.st_ino && m_done)
      out = m_check;
#else
    Q_UNUSED(path);
#endif
    QFile::remove(m_link);
    return out;
  }

  void stop() {
    if (m_running) {
      m_thread.join();
      m_running = false;
    }
    QFile::remove(m_link);
  }

private:
  static bool rollbackJournalled(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
      return false;
    const QByteArray head = f.read(100);
    return head.size() == 100 && head.startsWith(QByteArrayView("SQLite format 3\0", 16)) && head[18] == 1 &&
           head[19] == 1;
  }

  QString m_link;
  std::thread m_thread;
  bool m_running = false;
  bool m_done = false; // written by the check's thread, read after it has been joined
  zr::sql::DatabaseCheck m_check;
};

// A directory fit to be a data directory: the database file and the engine's check (the one
// begun early when it read the file now in place). The trial open follows once it stands in
// place, before the old directory goes (openInPlace).
QString checkDirectory(const QString &dir, EarlyCheck *early = nullptr) {
  const QString file = dir + u'/' + databaseFile();
  if (!QFileInfo::exists(file))
    return u"备份文件里没有数据库文件 " % databaseFile();
  std::optional<zr::sql::DatabaseCheck> verdict = early ? early->verdictFor(file) : std::nullopt;
  const zr::sql::DatabaseCheck c = verdict ? *std::move(verdict) : zr::sql::checkDatabase(file);
  if (!c.ok)
    return u"数据库文件检查错误: " % c.problems.mid(0, 5).join(u"; ");
  return {};
}

// A trial open of the directory now in place; an open leaves no journal behind once closed.
QString openInPlace(const QString &live) {
  try {
    zr::sql::Database db;
    db.open(live);
    db.close();
  } catch (const std::exception &e) {
    return u"数据库文件不能打开: " % QString::fromUtf8(e.what());
  }
  return {};
}

// The tables of a database as a copy makes them: the catalog's columns, with the indexes the
// program gives the tables it knows (a catalog does not list them).
QList<zr::sql::TableDef> tablesToCopy(const zr::sql::Database &db) {
  QList<zr::sql::TableDef> out;
  for (const QString &name : db.catalog().tableNames()) {
    zr::sql::TableDef t = *db.catalog().table(name);
    if (const zr::sql::TableDef *known = zr::db::archiveTable(name))
      t.indexes = known->indexes;
    out << t;
  }
  return out;
}

// The server's rows, as one snapshot, into a new database file in dir.
QString snapshotServer(zr::sql::Database &db, const QString &dir) {
  try {
    zr::sql::Database file;
    file.open(dir, true);
    const QList<zr::sql::TableDef> tables = tablesToCopy(db);
    for (const zr::sql::TableDef &t : tables)
      if (!file.catalog().table(t.name))
        file.createTable(t);
    const QString why = zr::sql::copyServerToFile(zr::sql::serverConninfo(db.directory()), tables, file);
    file.close();
    return why;
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
}

// Restore onto a server: the restored directory's database file goes into a schema of the server
// beside the live one, which takes the live one's place in one transaction; the directory keeps
// the server it names and no database file of its own.
QString loadOntoServer(const QString &staging, const QString &server) {
  QString schema;
  QString why;
  try {
    zr::sql::Database file;
    file.open(staging);
    why = zr::sql::loadFileIntoServer(file, tablesToCopy(file), server, &schema);
    file.close();
  } catch (const std::exception &e) {
    why = QString::fromUtf8(e.what());
  }
  if (why.isEmpty()) {
    QFile::remove(staging + u'/' + databaseFile());
    if (!zr::sql::writeServerFile(staging, server))
      why = u"不能写入文件: " % staging % u'/' % QString::fromUtf16(zr::sql::kServerFile);
  }
  if (why.isEmpty()) {
    swapPause("server loaded");
    why = zr::sql::swapInServerSchema(server, schema);
  }
  if (!why.isEmpty() && !schema.isEmpty())
    zr::sql::sweepServerRestores(server);
  return why;
}

} // namespace

namespace {
QString sequenceText(int sequence) {
  return sequence > 1 ? u'(' % QString::number(sequence) % u')' : QString();
}
} // namespace

QString backupFileName(const QString &location, const QString &organisation, const QDateTime &when,
                       int sequence) {
  return location % organisation % u"典藏库房单机版" % stamp(when) % u"备份文件" % sequenceText(sequence) %
         QString::fromUtf16(kBackupExtension);
}

QString documentsCopyName(const QString &location, const QString &organisation, const QDateTime &when,
                          bool startup, int sequence) {
  return location % organisation % (startup ? u"典藏库房" : u"典藏库房单机版") % stamp(when) %
         u"电子文档备份文件" % sequenceText(sequence);
}

BackupNames freeBackupNames(const QString &location, const QString &organisation, const QDateTime &when,
                            bool startup) {
  for (int sequence = 1;; ++sequence) {
    BackupNames n{backupFileName(location, organisation, when, sequence),
                  documentsCopyName(location, organisation, when, startup, sequence)};
    const auto taken = [](const QString &p) { return QFileInfo(p).exists() || QFileInfo(p).isSymLink(); };
    if (!taken(n.file) && !taken(changeFileExt(n.file, u".002"_qs)) && !taken(n.documents))
      return n;
  }
}

QString repairCopyName(const QString &dir, const QDateTime &when) {
  return dir % u"档案管理系统" % u"数据修复前" % stamp(when) % u"备份文件";
}

QString backupLocationOutside(const QString &location, const QString &dataDirectory) {
  const auto norm = [](QString p) {
    p = QDir::cleanPath(QDir::fromNativeSeparators(p));
    return p;
  };
  if (!location.isEmpty() && norm(location) == norm(dataDirectory)) {
    const QString parent = QFileInfo(norm(dataDirectory)).absolutePath();
    return parent.endsWith(u'/') ? parent : parent + u'/';
  }
  return location;
}

bool isInside(const QString &path, const QString &dir) {
  const auto resolved = [](const QString &p) {
    // Resolve the longest part that exists, so a folder yet to be made is judged by its parent.
    QString head = QDir::cleanPath(QFileInfo(p).absoluteFilePath());
    QString tail;
    while (!QFileInfo::exists(head) && head != QFileInfo(head).absolutePath()) {
      tail = u'/' % QFileInfo(head).fileName() % tail;
      head = QFileInfo(head).absolutePath();
    }
    const QString canon = QFileInfo(head).canonicalFilePath();
    return QDir::cleanPath((canon.isEmpty() ? head : canon) + tail);
  };
  const QString p = resolved(path), d = resolved(dir);
  return p == d || p.startsWith(d.endsWith(u'/') ? d : d + u'/');
}

QString backupDataDirectory(zr::sql::Database &db, const QString &destination, TZRBackupFile &engine) {
  if (!db.isOpen())
    return QStringLiteral("数据库没有打开");
  const QString live = db.directory();
  if (isInside(destination, live))
    return u"备份文件不能保存在数据目录里: " % destination;
  const QString snap = snapshotPath(live);
  QDir(snap).removeRecursively();
  if (!QDir().mkpath(snap))
    return u"不能建立临时目录: " % snap;
  // a server's rows become a database file like a PC's: either backup restores onto either
  QString why = db.dialect() == zr::sql::Dialect::Postgres
                    ? snapshotServer(db, snap)
                    : zr::sql::snapshotDatabase(db, snap + u'/' + databaseFile(), true);
  if (why.isEmpty())
    why = copyCompanions(live, snap);
  if (why.isEmpty() && !engine.backup(snap + u'/', destination, true))
    why = engine.errorCode() ? engine.errorText() +
                                   (engine.errorDetail().isEmpty() ? QString() : u": " + engine.errorDetail())
                             : QStringLiteral("备份被中止");
  QDir(snap).removeRecursively();
  return why;
}

QString restoreDataDirectory(const QString &backupFile, const QString &live, TZRBackupFile &engine,
                             const zr::db::Session *own, const QString &toServer) {
  const QString server = !toServer.isEmpty() ? toServer : zr::sql::serverConninfo(live);
  const bool onServer = !server.isEmpty();
  // held until the restored directory is in place: nobody logs on to what is being replaced, nor
  // to the server it is moving onto
  std::optional<zr::db::ExclusiveUse> alone, serverAlone;
  QTemporaryDir serverDir;
  try {
    alone.emplace(zr::db::tryExclusive(live, own));
    if (!*alone)
      return alone->refusal();
    if (!toServer.isEmpty() && toServer != zr::sql::serverConninfo(live)) {
      // the server named, made ready as a new server database is, under a directory of its own
      if (!serverDir.isValid() || !zr::sql::writeServerFile(serverDir.path(), toServer))
        return u"不能建立临时目录: " % serverDir.path();
      zr::sql::Database ready;
      ready.open(serverDir.path(), true);
      ready.close();
      serverAlone.emplace(zr::db::tryExclusive(serverDir.path(), nullptr));
      if (!*serverAlone)
        return serverAlone->refusal();
    }
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  if (!QFileInfo::exists(backupFile))
    return u"备份文件不存在: " % backupFile;
  recoverDataDirectory(live);
  if (onServer) // what a restore cut short left there
    zr::sql::sweepServerRestores(server);
  QString staging;
  QString why = createStaging(live, staging);
  if (!why.isEmpty())
    return why;
  EarlyCheck early(staging);
  const auto drop = [&](const QString &reason) {
    early.stop();
    QDir(staging).removeRecursively();
    return reason;
  };
  const QString database = QFileInfo(staging + u'/' + databaseFile()).absoluteFilePath();
  const TZRBackupFile::FileRestoredEvent callers = engine.onFileRestored;
  engine.onFileRestored = [&](QString &name, QFileDevice &file) {
    if (callers)
      callers(name, file);
    if (QFileInfo(name).absoluteFilePath() == database && file.flush())
      early.start(file.fileName());
  };
  bool restored;
  {
    const auto putBack = qScopeGuard([&] { engine.onFileRestored = callers; });
    restored = engine.restore(backupFile, staging);
  }
  if (!restored)
    return drop(engine.errorCode()
                    ? engine.errorText() +
                          (engine.errorDetail().isEmpty() ? QString() : u": " + engine.errorDetail())
                    : QStringLiteral("恢复被中止"));
  why = checkDirectory(staging, &early);
  if (!why.isEmpty())
    return drop(why);
  // A backup from before passwords were hashed holds them readable: they are hashed before the
  // directory goes live, and the same logons work afterwards.
  try {
    zr::sql::Database db;
    db.open(staging);
    zr::users::prepareAccounts(db);
    db.close();
  } catch (const std::exception &e) {
    return drop(u"数据库文件不能打开: " % QString::fromUtf8(e.what()));
  }
  if (onServer)
    if (const QString why = loadOntoServer(staging, server); !why.isEmpty())
      return drop(why);
  return swapInStaging(live, QString(), [&] { return openInPlace(live); });
}

QString safetyCopySkipped(const QString &dataDirectory) {
  const QString server = zr::sql::serverConninfo(dataDirectory);
  if (server.isEmpty())
    return {};
  return u"此数据目录的数据保存在数据库服务器上(" % server %
         u"),修复前不复制数据目录:服务器上的数据由服务器自己的备份工具和本系统的数据备份保存";
}

QString repairSafetyCopy(const QString &live, const QString &copyTo, const QDateTime &when,
                         QString &copiedTo) {
  if (QString why = safetyCopySkipped(live); !why.isEmpty())
    return why;
  if (copyTo.isEmpty())
    return QStringLiteral("必须选择一个目录");
  if (isInside(copyTo, live))
    return u"修复前的备份不能保存在数据目录里: " % copyTo;
  QString dir = QDir::fromNativeSeparators(copyTo);
  if (!dir.endsWith(u'/'))
    dir += u'/';
  copiedTo = repairCopyName(dir, when);
  if (QFileInfo::exists(copiedTo))
    return u"文件已经存在: " % copiedTo;
  if (!QDir().mkpath(copiedTo))
    return u"数据库文件备份失败: " % copiedTo;
  QString why = zr::sql::snapshotFile(live + u'/' + databaseFile(), copiedTo + u'/' + databaseFile());
  if (why.isEmpty())
    why = copyCompanions(live, copiedTo);
  if (!why.isEmpty()) {
    QDir(copiedTo).removeRecursively();
    return u"数据库文件备份失败: " % why;
  }
  return {};
}

namespace {

// The repair in place on a server, through db, which stays open.
RepairResult repairOnServer(zr::sql::Database &db) {
  RepairResult r;
  const zr::db::ExclusiveUse alone = zr::db::tryExclusive(db);
  if (!alone) {
    r.message = alone.refusal();
    return r;
  }
  const QList<zr::sql::TableDef> &defined = zr::db::archiveSchema();
  const zr::sql::ServerCheck check = zr::sql::checkServerDatabase(db, defined);
  r.problems = check.problems;
  if (check.ok) {
    r.ok = true;
    return r;
  }
  // as on the file: a table whose columns the dictionary describes otherwise is not rebuilt, nor
  // one whose key cannot be known
  if (!check.refused.isEmpty()) {
    r.tables = check.refused;
    QStringList why;
    for (const QString &p : check.problems)
      for (const QString &t : check.refused)
        if (p.startsWith(t % u' '))
          why << p;
    r.message = u"数据文件修复失败: " % why.join(u'\n');
    return r;
  }
  r.tables = check.tables;
  QStringList failed;
  for (const QString &t : check.tables) {
    const zr::sql::SalvageReport s = zr::sql::rebuildServerTable(db, t, defined);
    r.salvage << s;
    if (!s.message.isEmpty())
      failed << s.table % u": " % s.message;
  }
  for (const QString &ix : check.indexes) {
    const QString why = zr::sql::rebuildServerIndex(db, ix, defined);
    if (why.isEmpty())
      r.indexes << ix;
    else
      failed << why;
  }
  if (!failed.isEmpty()) {
    r.message = u"数据文件修复失败: " % failed.join(u"; ");
    return r;
  }
  const zr::sql::ServerCheck after = zr::sql::checkServerDatabase(db, defined);
  if (!after.ok) {
    r.message = u"修复后的数据库检查错误: " % after.problems.mid(0, 5).join(u"; ");
    return r;
  }
  r.ok = true;
  return r;
}

} // namespace

RepairResult repairDataDirectory(const QString &liveIn, const QDateTime &when, const zr::db::Session *own) {
  RepairResult r;
  const QString live = QDir::cleanPath(QFileInfo(liveIn).absoluteFilePath());
  if (!zr::sql::serverConninfo(live).isEmpty()) {
    if (own && own->database().isOpen() &&
        QDir::cleanPath(QFileInfo(own->database().directory()).absoluteFilePath()) == live)
      return repairOnServer(own->database());
    zr::sql::Database db;
    try {
      db.open(live);
    } catch (const std::exception &e) {
      r.message = u"数据库不能打开: " % QString::fromUtf8(e.what());
      return r;
    }
    return repairOnServer(db);
  }
  const zr::db::ExclusiveUse alone = zr::db::tryExclusive(live, own);
  if (!alone) {
    r.message = alone.refusal();
    return r;
  }
  recoverDataDirectory(live);
  const QString file = live + u'/' + databaseFile();
  const zr::sql::DatabaseCheck check = zr::sql::checkDatabase(file);
  r.problems = check.problems;
  if (check.ok) {
    r.ok = true;
    return r;
  }
  r.tables = check.tables;
  QString staging;
  r.message = createStaging(live, staging);
  if (!r.message.isEmpty())
    return r;
  const auto drop = [&](const QString &reason) {
    QDir(staging).removeRecursively();
    r.message = reason;
    return r;
  };
  QString why = zr::sql::salvageDatabase(file, staging + u'/' + databaseFile(), check.tables, r.salvage);
  if (!why.isEmpty())
    return drop(u"数据文件修复失败: " % why);
  why = copyCompanions(live, staging);
  if (!why.isEmpty())
    return drop(why);
  const zr::sql::DatabaseCheck after = zr::sql::checkDatabase(staging + u'/' + databaseFile());
  if (!after.ok)
    return drop(u"修复后的数据库检查错误: " % after.problems.mid(0, 5).join(u"; "));
  r.keptOld = live + u"修复前" + when.toString(u"yyyyMMdd-hhmmss");
  why = swapInStaging(live, r.keptOld, [&] { return openInPlace(live); });
  if (!why.isEmpty()) {
    r.keptOld.clear();
    return drop(why);
  }
  r.ok = true;
  return r;
}

CopyResult copyDirectoryChecked(const QString &from, const QString &to,
                                const std::function<bool(qint64, qint64)> &progress, QString &why) {
  if (QFileInfo::exists(to)) {
    why = u"文件已经存在: " % to;
    return CopyResult::Failed;
  }
  QStringList files;
  qint64 total = 0;
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    files << it.next();
    total += it.fileInfo().size();
  }
  const QString parent = QFileInfo(to).absolutePath();
  const qint64 free = QStorageInfo(parent).bytesAvailable();
  if (free >= 0 && free < total) {
    why = u"磁盘空间不够: " % QString::number(total) % u" / " % QString::number(free);
    return CopyResult::NoSpace;
  }
  const auto undo = [&](CopyResult r) {
    QDir(to).removeRecursively();
    return r;
  };
  if (!QDir().mkpath(to)) {
    why = u"不能建立目录: " % to;
    return CopyResult::Failed;
  }
  const QDir base(from);
  qint64 done = 0;
  if (progress && !progress(0, total))
    return undo(CopyResult::Stopped);
  for (const QString &f : std::as_const(files)) {
    const QString target = to + u'/' + base.relativeFilePath(f);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile in(f);
    QFile out(target + u".copy");
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
      why = u"不能复制文件: " % f;
      return undo(CopyResult::Failed);
    }
    while (!in.atEnd()) {
      const QByteArray block = in.read(1 << 20);
      if (block.isEmpty() || out.write(block) != block.size()) {
        why = u"不能复制文件: " % f;
        return undo(CopyResult::Failed);
      }
      done += block.size();
      if (progress && !progress(done, total))
        return undo(CopyResult::Stopped);
    }
    out.close();
    if (!QFile::rename(target + u".copy", target)) {
      why = u"不能复制文件: " % f;
      return undo(CopyResult::Failed);
    }
  }
  return CopyResult::Done;
}

QStringList TZRPackTable::packedTables() const {
  QStringList out;
  if (!m_db)
    return out;
  for (const QString &t : m_db->tables()) {
    const QString u = t.toUpper();
    if (u == u"SYS_BACK_TABLE" || u == u"SYS_BACK_TABLE.DB")
      continue;
    out << t;
  }
  return out;
}

void TZRPackTable::PackAll() {
  if (!m_db || !m_db->isOpen())
    throw zr::sql::EngineError(zr::sql::records::openFailure(QStringLiteral("维护数据库时表必须被打开")));
  const QStringList tables = packedTables();
  for (const QString &t : tables)
    if (m_db->tablesInUse().contains(t, Qt::CaseInsensitive))
      throw zr::sql::EngineError(zr::sql::records::tableLocked(u"表必须以独占方式打开: " % t));
  zr::sql::giveBackFreeSpace(*m_db, tables);
}

} // namespace zr::maintenance
