#!/usr/bin/env bash
# Installs, builds and runs every test (headless).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${ZR_BUILD_DIR:-$root/build}
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
# The Debian package of the build just tested: lintian, install, both programs, removal.
"$root/scripts/test-package.sh"
