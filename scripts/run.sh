#!/usr/bin/env bash
# Installs, builds and starts the application; its first start makes the default data directory
# (zrarchive/data under the user's data folder, or $ZR_DATA_DIR) when none is registered yet.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${ZR_BUILD_DIR:-$root/build}
exec "$build/app/zrarchive"
