// The files a backup takes and the names it stores them under.
#include "maintenance/backupinternal.h"

#include "platform/os/fileflags.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace zr::maintenance::detail {

#ifdef Q_OS_WIN
constexpr bool kCaseInsensitiveFiles = true;
#else
constexpr bool kCaseInsensitiveFiles = false;
#endif

// Names are stored expanded; where the file system ignores case they are stored in lower case
// (so one file never appears twice), elsewhere as they are, or a restore would rename them.
QString storedName(const QString &path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  if (kCaseInsensitiveFiles)
    return QDir::toNativeSeparators(full).toLower();
  return full;
}

bool isSeparator(QChar c) {
  return c == u'/' || c == u'\\';
}

// The file part of a stored name; backups made on Windows separate with "\".
QString filePart(const QString &name) {
  qsizetype i = name.size();
  while (i > 0 && !isSeparator(name[i - 1]))
    --i;
  return name.mid(i);
}

int percentOf(qint64 done, qint64 total) {
  if (total <= 0)
    return 0;
  const qint64 p = done * 100 / total;
  return p < 0 ? 0 : p > 100 ? 100 : int(p);
}

QByteArray int32Bytes(qint32 v) {
  const auto u = quint32(v);
  const char b[4] = {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24 & 0xFF)};
  return QByteArray(b, 4);
}

// ---------------------------------------------------------------------------------------------
// The list of files a backup takes.

// A pattern ending in " /s" (the switch, after white space) is recursive. The switch must stand
// apart: "/s" inside a path is just a directory whose name starts with s.
namespace {
bool takeRecursion(QString &pattern) {
  const QString t = pattern.trimmed();
  if (t.size() >= 3 && t.endsWith(u"/s", Qt::CaseInsensitive) && t[t.size() - 3].isSpace()) {
    pattern = t.left(t.size() - 2).trimmed();
    return true;
  }
  pattern = t;
  return false;
}

} // namespace

void addPattern(QString pattern, SourceList &list) {
  if (kCaseInsensitiveFiles)
    pattern = pattern.toLower();
  const bool recursive = takeRecursion(pattern);
  qsizetype cut = pattern.size();
  while (cut > 0 && !(pattern[cut - 1] == u'/' || (kCaseInsensitiveFiles && pattern[cut - 1] == u'\\')))
    --cut;
  const QString dirPart = cut == 0 ? QStringLiteral(".") : pattern.left(cut);
  QString mask = pattern.mid(cut);
  if (mask.isEmpty() || mask == u"*.*")
    mask = QStringLiteral("*"); // "*.*" takes names without a dot too
  const QDir dir(dirPart);
  if (recursive) {
    const QStringList subdirs =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString &sub : subdirs)
      addPattern(dir.filePath(sub) + u'/' + mask + u" /s", list);
  }
  const QStringList names = dir.entryList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString &n : names) {
    const QString full = dir.filePath(n);
    if (!QFileInfo(full).isFile()) // sockets, pipes, devices
      continue;
    const QString name = storedName(full);
    if (name == list.exclude || list.seen.contains(name))
      continue;
    if (list.incremental && !zr::os::archiveFlag(full))
      continue;
    list.seen.insert(name);
    list.files << name;
  }
}

} // namespace zr::maintenance::detail
