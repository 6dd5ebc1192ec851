/*
 * Copies files and directory trees, and makes renames survive a crash. CopyFiles handles a
 * wildcard name, a directory or a single file and sends every file through copyOne, which writes
 * under a temporary name beside the target and renames it in. CopyOneFile copies block by block
 * with a progress callback, syncs the data and passes it to renameDurably, which renames and then
 * syncs both folders through syncPath. exchangeDirectories swaps two directories in one step only
 * on Linux with renameat2, and returns false elsewhere.
 */
#include "platform/os/files.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QStringBuilder>
#include <QtCore/QUuid>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zr::os {
namespace {

// The old target is removed only after a full copy exists, because QFile::rename does not replace
// an existing file.
bool copyOne(const QString &from, const QString &to) {
  if (!QDir().mkpath(QFileInfo(to).absolutePath()))
    return false;
  const QString temp = to + u".copy-" % QUuid::createUuid().toString(QUuid::Id128).left(8);
  if (!QFile::copy(from, temp))
    return false;
  QFile::remove(to);
  if (!QFile::rename(temp, to)) {
    QFile::remove(temp);
    return false;
  }
  return true;
}

bool copyTree(const QString &from, const QString &to) {
  if (!QDir().mkpath(to))
    return false;
  // Failures do not stop the walk; the result is false if any mkpath or copy failed, and the call
  // comes before && ok so it still runs after a failure.
  bool ok = true;
  QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  const QDir base(from);
  while (it.hasNext()) {
    const QString path = it.next();
    // Each entry keeps its path relative to the source root: from/a/b.txt lands at to/a/b.txt.
    const QString target = to + u'/' + base.relativeFilePath(path);
    if (it.fileInfo().isDir())
      ok = QDir().mkpath(target) && ok;
    else
      ok = copyOne(path, target) && ok;
  }
  return ok;
}

} // namespace

bool IsDirectory(const QString &path) {
  return !path.isEmpty() && QFileInfo(path).isDir();
}

QString TempDirectory() {
  return QDir::toNativeSeparators(QDir::tempPath() + u'/');
}

bool CopyFiles(const QString &fromPath, const QString &toPath) {
  const QString from = QDir::fromNativeSeparators(fromPath);
  QString to = QDir::fromNativeSeparators(toPath);
  while (to.size() > 1 && to.endsWith(u'/'))
    to.chop(1);
  const QFileInfo src(from);
  // Only the last component is a pattern; a '*' or '?' in a folder name stays literal.
  if (src.fileName().contains(u'*') || src.fileName().contains(u'?')) {
    const QFileInfoList matches =
        QDir(src.absolutePath())
            .entryInfoList({src.fileName()}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    if (matches.isEmpty())
      return false;
    bool ok = QDir().mkpath(to);
    for (const QFileInfo &m : matches)
      ok = (m.isDir() ? copyTree(m.absoluteFilePath(), to + u'/' + m.fileName())
                      : copyOne(m.absoluteFilePath(), to + u'/' + m.fileName())) &&
           ok;
    return ok;
  }
  // An existing target directory receives the source under its own name; otherwise the target path
  // itself becomes the copy.
  if (src.isDir())
    return copyTree(from, QFileInfo(to).isDir() ? to + u'/' + src.fileName() : to);
  if (!src.isFile())
    return false;
  return copyOne(from, QFileInfo(to).isDir() ? to + u'/' + src.fileName() : to);
}

CopyOutcome CopyOneFile(const QString &from, const QString &to, const CopyProgress &progress, QString *why) {
  const auto fail = [why](const QString &reason) {
    if (why)
      *why = reason;
    return CopyOutcome::Failed;
  };
  QFile in(from);
  if (!QFileInfo(from).isFile() || !in.open(QIODevice::ReadOnly))
    return fail(in.errorString());
  if (!QDir().mkpath(QFileInfo(to).absolutePath()))
    return fail(QStringLiteral("cannot create the folder of the target"));
  // The temporary file sits in the target's own folder, so the final rename stays on one file
  // system: dir/a.txt is first written as dir/.a.txt.part- plus eight hex digits.
  const QString temp = QFileInfo(to).absolutePath() % u"/." % QFileInfo(to).fileName() % u".part-" %
                       QUuid::createUuid().toString(QUuid::Id128).left(8);
  QFile out(temp);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return fail(out.errorString());
  const auto dropTemp = [&] {
    out.close();
    QFile::remove(temp);
  };
  const qint64 total = in.size();
  qint64 done = 0;
  // Reads in 1 MiB blocks, asking progress before each read: a 2.5 MiB file reports 0, 1, 2 and
  // 2.5 MiB, then total again after the rename.
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (;;) {
    if (progress && !progress(done, total)) {
      dropTemp();
      if (why)
        *why = QStringLiteral("stopped");
      return CopyOutcome::Stopped;
    }
    const qint64 n = in.read(block.data(), block.size());
    if (n < 0) {
      const QString reason = in.errorString();
      dropTemp();
      return fail(reason);
    }
    if (n == 0)
      break;
    if (out.write(block.constData(), n) != n) {
      const QString reason = out.errorString();
      dropTemp();
      return fail(reason);
    }
    done += n;
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file; on Unix flush only empties Qt's buffer, so fsync follows.
  bool synced = out.flush();
#ifdef Q_OS_UNIX
  synced = synced && ::fsync(out.handle()) == 0;
#endif
  out.close();
  if (!synced) {
    QFile::remove(temp);
    return fail(QStringLiteral("cannot write the file to the disk"));
  }
  QString reason;
  if (!renameDurably(temp, to, &reason)) {
    QFile::remove(temp);
    return fail(reason);
  }
  if (progress)
    progress(total, total);
  return CopyOutcome::Copied;
}

bool syncPath(const QString &path) {
#ifdef Q_OS_UNIX
  // Opening read-only works for files and directories alike, and fsync on a directory makes its
  // entries, such as a fresh rename, durable.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
#else
  QFile f(path);
  if (QFileInfo(path).isDir())
    return true; // the system offers no directory sync here; renames are journalled
  return f.open(QIODevice::ReadWrite) && f.flush();
#endif
}

bool renameDurably(const QString &from, const QString &to, QString *why) {
#ifdef Q_OS_UNIX
  // POSIX rename replaces an existing target atomically, so the target is always the old file or
  // the new one.
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    if (why)
      *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
#else
  // Here the old target is first moved to a .old name and moved back if the new file cannot take
  // its place; a .old left from an earlier run goes first.
  QFile::remove(to + u".old");
  if (QFileInfo::exists(to) && !QFile::rename(to, to + u".old")) {
    if (why)
      *why = QStringLiteral("cannot move the old file aside");
    return false;
  }
  if (!QFile::rename(from, to)) {
    QFile::rename(to + u".old", to);
    if (why)
      *why = QStringLiteral("cannot rename");
    return false;
  }
  QFile::remove(to + u".old");
#endif
  // A rename changes the entries of both folders, so both are synced; a failed sync does not fail
  // the rename.
  const QString a = QFileInfo(from).absolutePath(), b = QFileInfo(to).absolutePath();
  syncPath(b);
  if (a != b)
    syncPath(a);
  return true;
}

bool exchangeDirectories(const QString &a, const QString &b) {
#if defined(Q_OS_LINUX) && defined(SYS_renameat2)
  // RENAME_EXCHANGE needs both paths to exist and swaps them in one step, with nothing changed on
  // failure.
  constexpr unsigned kExchange = 2; // RENAME_EXCHANGE
  if (::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                QFile::encodeName(b).constData(), kExchange) != 0)
    return false;
  syncPath(QFileInfo(a).absolutePath());
  if (QFileInfo(a).absolutePath() != QFileInfo(b).absolutePath())
    syncPath(QFileInfo(b).absolutePath());
  return true;
#else
  Q_UNUSED(a);
  Q_UNUSED(b);
  return false;
#endif
}

} // namespace zr::os
