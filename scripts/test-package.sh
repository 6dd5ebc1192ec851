#!/usr/bin/env bash
# Packages the build the tests ran on, checks the package with lintian, installs it into this
# machine with apt, starts both programs from it, and removes it again: the data a user made
# must outlive the removal and the purge.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZR_BUILD_DIR:-$root/build}
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
fail() { echo "package test: $*" >&2; exit 1; }

deb=$("$root/scripts/package.sh" --build "$build")
echo "package test: $deb"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' zrarchive 2>/dev/null | grep -q 'install ok'; then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -qq zrarchive >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
version=$(sed -n 's/^project(zrarchive VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$(/usr/bin/zradmin --version)" = "zradmin $version" ] || fail "zradmin --version: $(/usr/bin/zradmin --version)"
[ "$(/usr/bin/zrarchive --version)" = "zrarchive $version" ] || fail "zrarchive --version"
[ -f /usr/share/zrarchive/templates/200700000007 ] || fail "the templates are not installed"
[ -f /usr/share/man/man1/zradmin.1.gz ] || fail "no manual page for zradmin"

# A user of the installed programs, with a home of his own: zradmin install, then the first
# start of zrarchive, which makes its default data directory and stops at the setup window.
export HOME=$tmp/home XDG_DATA_HOME= XDG_CONFIG_HOME= ZR_SETTINGS_FILE= ZR_DATA_DIR=
unset XDG_DATA_HOME XDG_CONFIG_HOME ZR_SETTINGS_FILE ZR_DATA_DIR
mkdir -p "$HOME"
/usr/bin/zradmin install "$tmp/office" >/dev/null || fail "zradmin install"
[ -f "$tmp/office/ZRRecordFolio.db" ] || fail "zradmin install made no database"
rm -f "$HOME/.config/zrsoftware/ZRSOFTWARE.ini" # the first start finds no data directory named

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
DISPLAY=$display /usr/bin/zrarchive >"$tmp/zrarchive.log" 2>&1 &
app=$!
found=
for _ in $(seq 1 60); do
  if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '注册窗口'; then found=1; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.5
done
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
[ -n "$found" ] || { cat "$tmp/zrarchive.log" >&2; fail "zrarchive did not reach its setup window"; }
default="$HOME/.local/share/zrarchive/data"
[ -f "$default/ZRRecordFolio.db" ] || fail "the first start made no data directory at $default"

# Removing, and purging a fresh install, must both leave what the users made.
for how in remove purge; do
  [ "$how" = purge ] && DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "$how" -y -qq zrarchive >/dev/null
  [ ! -e /usr/bin/zrarchive ] || fail "zrarchive is still installed after apt-get $how"
  for d in "$tmp/office" "$default"; do
    [ -f "$d/ZRRecordFolio.db" ] || fail "apt-get $how took $d"
  done
  [ -f "$HOME/.config/zrsoftware/ZRSOFTWARE.ini" ] || fail "apt-get $how took the settings"
done
echo "package test: installed, started, removed; the data stayed"
