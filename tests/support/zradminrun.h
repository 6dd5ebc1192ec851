#pragma once
// Runs "zradmin ARGS..." in the test's own process, as the tool would, and keeps what it printed.
#include "tests/support/testenv.h"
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

// "zradmin install" of the test's data directory: onto the test's own server database when the
// suite runs against the server, so that every command after it works there too.
inline AdminResult zradminInstall(const TestEnv &env) {
  QStringList args{QStringLiteral("install")};
  if (!env.server().isEmpty())
    args << QStringLiteral("--server") << env.server();
  return zradmin(args << env.dataDir());
}

} // namespace zr::test
