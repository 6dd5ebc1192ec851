#include "maintenance/restorestaging.h"

#include "maintenance/backupinternal.h"
#include "platform/os/files.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace zr::maintenance::detail {

// The name an entry is restored under: its file part alone, whatever machine wrote it
// ("c:\zr\data\a.db" gives "a.db"). Empty when that part is no name of a file in a folder, so
// a damaged or forged entry can never reach outside the folder it is restored into.
QString restorableName(const QString &name) {
  const QString part = filePart(name);
  if (part.isEmpty() || part == u"." || part == u".." || part.contains(QChar(u'\0')))
    return {};
#ifdef Q_OS_WIN
  if (part.contains(u':')) // "c:x" names a drive's current folder
    return {};
#endif
  return part;
}

// Creates a new, empty temporary file in dir with the permissions any new file gets there.
std::unique_ptr<QFile> createStagingFile(const QString &dir, QString &why) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = dir + u'/' + QString::fromUtf16(zr::os::kRestoreTempPrefix) +
                         QString::number(QRandomGenerator::global()->generate64(), 36);
    auto f = std::make_unique<QFile>(name);
    if (f->open(QIODevice::ReadWrite | QIODevice::NewOnly))
      return f;
    if (!QFileInfo::exists(name)) {
      why = f->errorString();
      return nullptr;
    }
  }
  why = QStringLiteral("no free temporary name");
  return nullptr;
}

bool syncOpenFile(QFile &f) {
#ifdef Q_OS_UNIX
  return ::fsync(f.handle()) == 0;
#else
  return f.flush();
#endif
}

namespace {
// Puts a finished file in place, replacing what is there.
bool placeFile(const QString &temp, const QString &target, QString &why) {
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(temp.toStdU16String()),
                          std::filesystem::path(target.toStdU16String()), ec);
  if (!ec)
    return true;
  // Another file system (a handler moved the target elsewhere): copy to a temporary name beside
  // the target, then rename over it, so the target is never missing nor half written.
  QString copyWhy;
  std::unique_ptr<QFile> copy = createStagingFile(QFileInfo(target).absolutePath(), copyWhy);
  if (!copy) {
    why = QString::fromStdString(ec.message());
    return false;
  }
  const QString copyName = copy->fileName();
  QFile in(temp);
  bool ok = in.open(QIODevice::ReadOnly);
  while (ok && !in.atEnd()) {
    const QByteArray block = in.read(1 << 20);
    ok = !block.isEmpty() && copy->write(block) == block.size();
  }
  ok = ok && copy->flush() && syncOpenFile(*copy);
  copy->close();
  if (ok && zr::os::renameDurably(copyName, target, &why)) {
    QFile::remove(temp);
    return true;
  }
  QFile::remove(copyName);
  if (why.isEmpty())
    why = QString::fromStdString(ec.message());
  return false;
}

} // namespace

// pending: a file this restore already holds for target, which counts as being there.
bool wanted(TRestoreMode mode, const QString &target, std::uint32_t stored, const StagedFile *pending) {
  const QFileInfo fi(target);
  const bool exists = pending || fi.exists();
  const std::uint32_t have = pending ? pending->dateTime : exists ? packDosDateTime(fi.lastModified()) : 0;
  const bool older = exists && have < stored;
  switch (mode) {
  case rmAll: return true;
  case rmNoOverwrite: return !exists;
  case rmNewer: return !exists || older;
  case rmExisting: return exists;
  case rmExistingNewer: return older;
  }
  return false;
}

void sweepStagingFiles(const QString &dir) {
  for (const QString &f : QDir(dir).entryList({QString::fromUtf16(zr::os::kRestoreTempPrefix) + u'*'},
                                              QDir::Files | QDir::Hidden))
    QFile::remove(QDir(dir).filePath(f));
}

bool placeStaged(std::vector<StagedFile> &staged, bool ok,
                 const std::function<void(int, const QString &)> &fail) {
  // Each file replaced keeps its old self under a temporary name until all are in place; when
  // one cannot be placed, those already placed go back, so a restore changes all or nothing.
  struct Placed {
    QString target;
    QString old; // empty: there was no file
  };
  std::vector<Placed> placed;
  for (StagedFile &s : staged) {
    if (s.target.isEmpty())
      continue;
    if (!ok) {
      QFile::remove(s.temp);
      continue;
    }
    QString why;
    Placed p{s.target, {}};
    if (QFileInfo(s.target).isFile()) {
      std::unique_ptr<QFile> hold = createStagingFile(QFileInfo(s.target).absolutePath(), why);
      if (hold) {
        p.old = hold->fileName();
        hold->close();
        if (!zr::os::renameDurably(s.target, p.old, &why)) {
          QFile::remove(p.old);
          p.old.clear();
          hold.reset();
        }
      }
      if (!hold) {
        fail(int(beOverwrite), s.target + u": " + why);
        ok = false;
        QFile::remove(s.temp);
        continue;
      }
    }
    if (!placeFile(s.temp, s.target, why)) {
      if (!p.old.isEmpty())
        zr::os::renameDurably(p.old, s.target);
      fail(int(beReadFile), s.target + u": " + why);
      ok = false;
      QFile::remove(s.temp);
      continue;
    }
    placed.push_back(p);
  }
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    if (ok) {
      if (!it->old.isEmpty())
        QFile::remove(it->old);
    } else if (!it->old.isEmpty()) {
      zr::os::renameDurably(it->old, it->target);
    } else {
      QFile::remove(it->target);
    }
  }
  QSet<QString> folders;
  for (const Placed &p : placed)
    folders.insert(QFileInfo(p.target).absolutePath());
  for (const QString &f : std::as_const(folders))
    zr::os::syncPath(f);
  return ok;
}

} // namespace zr::maintenance::detail
