#!/usr/bin/env bash
# A Wine prefix that a killed run left half made, or that other Wine packages made, is made anew
# by testing/wine-run.sh, and its COM ports follow the map again.
#   wine_prefix_test.sh WINE_RUN WORK_DIR win32|win64
set -euo pipefail
wine_run=$1 work=$2 arch=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
export VANTREL_WINEPREFIX=$work/prefix
prefix=$VANTREL_WINEPREFIX-headless
if [ "$arch" = win32 ]; then
  export VANTREL_WINE_ARCH=win32
  prefix=$VANTREL_WINEPREFIX-win32-headless
fi
unset DISPLAY
cleanup() { WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

# Wine's programs hand their standard streams to the processes they start: output goes to files.
run() { "$wine_run" "$@" >"$work/out" 2>"$work/err"; }
ports() { run reg query 'HKLM\Software\Wine\Ports'; cat "$work/out"; }
# Works in the prefix, maps COM2 to a file of the test's own and shows the map.
check_prefix() {
  local case=$1
  run cmd /c echo made || fail "$case: the program did not run: $(cat "$work/err")"
  grep -q made "$work/out" || fail "$case: no output from the program"
  [ ! -e "$prefix/drive_c/left-over" ] || fail "$case: the prefix was not made anew"
  VANTREL_WINE_COM2=$work/device run reg query 'HKLM\Software\Wine\Ports' ||
    fail "$case: no port map in the registry"
  grep -Eq "COM2 +REG_SZ +$prefix/ports/com2" "$work/out" || fail "$case: COM2 is not mapped"
  [ "$(readlink "$prefix/ports/com2")" = "$prefix/no-such-port" ] ||
    fail "$case: COM2 still maps to the test's device after the program"
  echo "$case: works, ports mapped"
}

# Killed while Wine was making it: part of a registry, no mark of the packages that made it.
mkdir -p "$prefix/drive_c"
printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n' >"$prefix/system.reg"
touch "$prefix/drive_c/left-over"
check_prefix "killed while being made"

# Made by other Wine packages.
touch "$prefix/drive_c/left-over"
echo 'wine64:amd64=7.0~repack-1 wine32:i386=7.0~repack-1 ' >"$prefix/.vantrel-packages"
check_prefix "made by other Wine packages"

# Killed while mapping the ports: the registry holds no map, and the map made for it is left
# beside it, not taken as applied.
WINEPREFIX=$prefix run reg delete 'HKLM\Software\Wine\Ports' /f || fail "cannot remove the map"
WINEPREFIX=$prefix wineserver -w
mv "$prefix/ports.reg" "$prefix/ports.reg.new"
check_prefix "killed while mapping the ports"
