#pragma once
// Opening a document with the program the desktop registers for its type (the shell's "open"
// verb). Tests put an opener of their own in its place, so no program is ever started by them.
#include <QtCore/QString>
#include <functional>

namespace zr::os {

using ShellOpener = std::function<bool(const QString &path)>;

// Hands the file to the desktop's opener; false when no opener could be started.
bool ShellOpen(const QString &path);
// Installs an opener and returns the previous one; an empty opener restores the desktop's.
ShellOpener setShellOpener(ShellOpener opener);

} // namespace zr::os
