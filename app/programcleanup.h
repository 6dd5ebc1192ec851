#pragma once
// The start-up clean-up of the program directory. Only what the program itself left there is
// removed: the temporary files of a restore that was cut short (".zr-restore-*"). Table files,
// databases and anything else a user keeps there are never touched.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zr::app {

// The parent of a data directory; trailing separators are dropped first, so "/a/data/" gives
// "/a", not "/a/data". Empty when the directory has no parent.
QString programDirectoryOf(const QString &dataDirectory);

// Deletes the leftover restore files of programDirectory and of the data directory that have not
// been written for an hour (a restore still running elsewhere keeps writing its own), and returns
// the names it deleted. Does nothing for an empty directory or a file-system root.
QStringList cleanProgramDirectory(const QString &programDirectory, const QString &dataDirectory);

} // namespace zr::app
