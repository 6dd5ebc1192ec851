#pragma once
// Runs "zradmin ARGS..." in the test's own process, as the tool would, and keeps what it printed.
#include "tools/zradmin/commands.h"

namespace zr::test {

struct AdminResult {
  int rc;
  QString out;
  QString err;
};

inline AdminResult zradmin(const QStringList &args) {
  QString o, e;
  QTextStream out(&o), err(&e);
  const int rc = zr::admin::run(args, out, err);
  out.flush();
  err.flush();
  return {rc, o, e};
}

} // namespace zr::test
