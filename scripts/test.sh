#!/usr/bin/env bash
# Installs, builds and runs every test (headless).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${ZR_BUILD_DIR:-$root/build}
cd "$build"
# Every suite on the embedded file; the server's (_pg) against a throwaway PostgreSQL cluster.
ZR_REQUIRE_PG=1 QT_QPA_PLATFORM=offscreen "$root/scripts/with-pg.sh" ctest --output-on-failure -j2
# The Debian package of the build just tested: lintian, install, both programs, removal.
"$root/scripts/test-package.sh"
