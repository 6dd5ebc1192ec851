#pragma once
// Opening a document with the program the desktop registers for its type (the shell's "open"
// verb). Tests put an opener of their own in its place, so no program is ever started by them.
#include <QtCore/QString>
#include <functional>

namespace zr::os {

// What became of an open request. A bool converts, so an opener may simply say whether it worked.
struct ShellOpenResult {
  enum Outcome { Opened, NoProgram, Failed };
  Outcome outcome = Failed;
  QString reason; // the desktop's own words when it refused, for the log
  ShellOpenResult(Outcome o, QString why = {}) : outcome(o), reason(std::move(why)) {}
  ShellOpenResult(bool ok) : outcome(ok ? Opened : Failed) {}
  bool opened() const { return outcome == Opened; }
};

using ShellOpener = std::function<ShellOpenResult(const QString &path)>;

// Hands the file to the desktop's opener: NoProgram when no program is registered for its type
// (or the desktop has no opener at all), Failed when the program could not be started.
ShellOpenResult ShellOpen(const QString &path);
// Installs an opener and returns the previous one; an empty opener restores the desktop's.
ShellOpener setShellOpener(ShellOpener opener);

} // namespace zr::os
