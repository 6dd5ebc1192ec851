#pragma once
// The program's version: one number for the application, the administration tool and the about
// window, set where the build names the project.
#include <QtCore/QString>

namespace zr::os {

QString programVersion();

} // namespace zr::os
