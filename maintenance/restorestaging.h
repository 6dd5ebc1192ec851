#pragma once
// Restored files wait under temporary names beside their targets until the whole backup has been
// read; then they are put in place all together, or none of them.
#include "maintenance/backupfile.h"

#include <QtCore/QFile>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

namespace zr::maintenance::detail {

struct StagedFile {
  QString temp;
  QString target; // empty: dropped (a later entry of the same name replaced it)
  std::uint32_t dateTime = 0;
};

// The name an entry is restored under: its file part alone; empty when it is no file name.
QString restorableName(const QString &name);
// A new, empty temporary file in dir, named ".zr-restore-*".
std::unique_ptr<QFile> createStagingFile(const QString &dir, QString &why);
// The file's data on the disk.
bool syncOpenFile(QFile &f);
// Whether the restore mode wants the entry; pending: a file this restore already holds for target.
bool wanted(TRestoreMode mode, const QString &target, std::uint32_t stored, const StagedFile *pending);
// Removes the temporary files a killed restore left in dir.
void sweepStagingFiles(const QString &dir);
// Puts every staged file in place when ok (and nothing has failed), else removes them. A file
// that cannot be placed puts back those placed before it. False when something failed; fail
// gets the code and the detail.
bool placeStaged(std::vector<StagedFile> &staged, bool ok,
                 const std::function<void(int, const QString &)> &fail);

} // namespace zr::maintenance::detail
