#pragma once
// Where the program's delivered files (templates, help) are found.
#include <QtCore/QString>

namespace zr::os {

// A delivered file or folder by its path under the shared folder ("templates", "help/ZRDossiers"):
// installed, it sits in share/zrarchive beside the program's bin folder; run from the build
// folder, it is the source tree's share folder. Empty when neither holds it.
QString sharedPath(const QString &relative);
// The same rule for a program in `programDir`, with `sourceShare` as the build's fallback.
QString sharedPathFrom(const QString &programDir, const QString &sourceShare, const QString &relative);

} // namespace zr::os
