/*
 * Finds a delivered file by trying the installed share folder next to the program's bin folder
 * first, then the build's source share folder.
 */
#include "platform/os/sharedfiles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace zr::os {

QString sharedPathFrom(const QString &programDir, const QString &sourceShare, const QString &relative) {
  const QString installed = programDir + u"/../share/zrarchive/" + relative;
  // The installed copy wins even when the source share also holds the file; it is made absolute
  // because programDir may be relative.
  if (QFileInfo::exists(installed))
    return QDir::cleanPath(QFileInfo(installed).absoluteFilePath());
  if (!sourceShare.isEmpty()) {
    const QString source = sourceShare + u'/' + relative;
    if (QFileInfo::exists(source))
      return QDir::cleanPath(source);
  }
  return {};
}

QString sharedPath(const QString &relative) {
  return sharedPathFrom(QCoreApplication::applicationDirPath(), QStringLiteral(ZR_SOURCE_SHARE), relative);
}

} // namespace zr::os
