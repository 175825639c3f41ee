#!/usr/bin/env bash
# Takes the README's picture of vantrelw.exe under Wine, docs/vantrelw-wine.png: the 64-bit build
# on a virtual screen of its own, in a fresh prefix whose COM ports all map to nothing. Wine draws
# the window's frame itself, as there is no window manager.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset mingw64 >/dev/null
cmake --build --preset mingw64 --target vantrelw >/dev/null

work=$(mktemp -d)
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp 5>"$work/display" &
xvfb=$!
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export VANTREL_WINEPREFIX=$work/prefix

scripts/wine-run.sh reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null
scripts/wine-run.sh reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
scripts/wine-run.sh build/mingw64/application/win32/vantrelw.exe &
program=$!

window=
for _ in $(seq 100); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"Vantrel v1.0d"/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 1
import -window "$window" docs/vantrelw-wine.png
echo "docs/vantrelw-wine.png"
