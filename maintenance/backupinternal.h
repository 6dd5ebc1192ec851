#pragma once
// Parts of the backup engine that its writer, reader and restore staging share. Not for use
// outside maintenance/backup*.cpp.
#include "maintenance/backupfile.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zr::maintenance::detail {

// A name longer than any path could be is not a name; a title is free text but still bounded,
// so a damaged length never makes us allocate gigabytes.
inline constexpr qint64 kMaxNameBytes = 65536;
inline constexpr qint64 kMaxTitleBytes = 1 << 20;
inline constexpr int kMaxVolume = 999; // the volume number has three digits

QString storedName(const QString &path);
bool isSeparator(QChar c);
QString filePart(const QString &name);
int percentOf(qint64 done, qint64 total);
QByteArray int32Bytes(qint32 v);

// The list of files a backup takes.
struct SourceList {
  QStringList files;
  QSet<QString> seen;
  QString exclude; // the backup itself
  bool incremental = false;
};
// Adds the files a pattern names ("dir/*.txt", recursive when it ends with " /s").
void addPattern(QString pattern, SourceList &list);

// Marks the engine busy for one operation: a handler that starts another meanwhile is refused.
struct BusyGuard {
  bool &flag;
  explicit BusyGuard(bool &f) : flag(f) { flag = true; }
  ~BusyGuard() { flag = false; }
  BusyGuard(const BusyGuard &) = delete;
  BusyGuard &operator=(const BusyGuard &) = delete;
};

} // namespace zr::maintenance::detail
