/*
 * Returns the version text fixed at build time by ZR_VERSION.
 */
#include "platform/os/version.h"

namespace zr::os {

QString programVersion() {
  return QStringLiteral(ZR_VERSION);
}

} // namespace zr::os
