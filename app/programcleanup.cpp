/*
 * Works out the program directory from the data directory path and removes stale restore
 * temporaries from both directories. stripTrailing and canonical normalise paths so the parent is
 * found despite trailing separators, and so two paths naming the same place are scanned only once.
 */
#include "app/programcleanup.h"

#include "platform/os/files.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace zr::app {

namespace {
QString stripTrailing(QString p) {
  p = QDir::fromNativeSeparators(p);
  // Drops trailing slashes but keeps "/" and a drive root such as "C:/"; e.g. "C:/data//" becomes
  // "C:/data" while "C:/" stays.
  while (p.size() > 1 && p.endsWith(u'/') && !(p.size() == 3 && p[1] == u':'))
    p.chop(1);
  return p;
}

QString canonical(const QString &p) {
  const QFileInfo fi(p);
  const QString c = fi.canonicalFilePath();
  return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}
} // namespace

QString programDirectoryOf(const QString &dataDirectory) {
  const QString d = stripTrailing(dataDirectory);
  // For example, "/a/data" cuts at index 2 and gives "/a", "/data" cuts at 0 and gives "/", and
  // "data" has no slash and gives empty.
  const qsizetype cut = d.lastIndexOf(u'/');
  if (cut < 0)
    return {};
  if (cut == 0)
    return u"/"_qs;
  return QDir::toNativeSeparators(d.left(cut));
}

QStringList cleanProgramDirectory(const QString &programDirectory, const QString &dataDirectory) {
  QStringList deleted;
  const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-3600);
  QStringList dirs;
  for (const QString &d : {programDirectory, dataDirectory}) {
    const QString p = stripTrailing(d);
    // Blank paths, roots and missing directories are skipped, and canonical paths are compared so
    // that identical directories are listed once.
    if (p.trimmed().isEmpty() || QDir(p).isRoot() || !QDir(p).exists() || dirs.contains(canonical(p)))
      continue;
    dirs << canonical(p);
  }
  const QString pattern = QString::fromUtf16(zr::os::kRestoreTempPrefix) + u'*';
  for (const QString &d : std::as_const(dirs))
    for (const QFileInfo &f : QDir(d).entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
      if (!f.isSymLink() && f.lastModified().toUTC() < stale && QFile::remove(f.absoluteFilePath()))
        deleted << f.fileName();
  return deleted;
}

} // namespace zr::app
