#!/usr/bin/env bash
# Builds the Debian package zrarchive_<version>_amd64.deb and prints its path.
#   scripts/package.sh              from a clean Release build in build-release/ ($ZR_PACKAGE_BUILD_DIR)
#   scripts/package.sh --build DIR  from a build that exists (the test command packages what it tested)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
if [ "${1:-}" = --build ]; then
  build=$(cd "${2:?--build needs a folder}" && pwd)
else
  build=${ZR_PACKAGE_BUILD_DIR:-$root/build-release}
  rm -rf "$build"
  # Debian's hardening flags (fortified functions, stack protector, full RELRO and BIND_NOW).
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_TESTS=OFF -DZR_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
fi
cmake --build "$build" -j2 >/dev/null
rm -f "$build"/zrarchive_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || { echo "cpack failed" >&2; exit 1; }
ls "$build"/zrarchive_*_amd64.deb
