#pragma once
// Small file helpers: the temporary folder, directory tests and a copy that needs no questions.
#include <QtCore/QString>
#include <functional>

namespace zr::os {

bool IsDirectory(const QString &path);

// The system's temporary folder with a trailing separator.
QString TempDirectory();

// Copies a file, the files a wildcard name matches ("dir/*.txt"), or a whole directory tree.
// Existing targets are replaced without asking; missing target folders are made. A directory
// copied onto an existing directory lands inside it under its own name. Each file is written
// under a temporary name and renamed, so a failed copy never leaves a half-written target.
bool CopyFiles(const QString &from, const QString &to);

// How a single-file copy ended.
enum class CopyOutcome { Copied, Stopped, Failed };
// Called between blocks with the bytes copied so far and the size; false stops the copy.
using CopyProgress = std::function<bool(qint64 done, qint64 total)>;

// Copies one file exactly as named (a '*' or '?' in its name is a character, never a pattern)
// to a temporary name beside `to`, syncs it and renames it over `to`. A failed or stopped copy
// leaves `to` as it was and no temporary file behind; why gets the system's reason.
CopyOutcome CopyOneFile(const QString &from, const QString &to, const CopyProgress &progress = {},
                        QString *why = nullptr);

// The name prefix of a restore's temporary files, written beside their targets. The start-up
// clean-up removes stale ones and nothing else, so no other file may carry it.
inline constexpr char16_t kRestoreTempPrefix[] = u".zr-restore-";

// Writes a file's data (or a directory's entries) to the disk; a rename is only durable once
// the folder that holds it has been synced too.
bool syncPath(const QString &path);

// Renames from to to (replacing a file there) and syncs the folder of both, so that after a
// crash the file is either the old one or the new one, never missing.
bool renameDurably(const QString &from, const QString &to, QString *why = nullptr);

// Swaps two directories in one step where the system can (renameat2 RENAME_EXCHANGE on Linux).
// False, with nothing changed, where it cannot; the caller then renames one after the other.
bool exchangeDirectories(const QString &a, const QString &b);

} // namespace zr::os
