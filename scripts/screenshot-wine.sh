#!/usr/bin/env bash
# Takes the README's picture of vantrelw.exe under Wine, docs/vantrelw-wine.png: the 32-bit build,
# the reference deliverable, under 32-bit Wine (the 64-bit build where the machine cannot execute
# 32-bit x86 programs), on a virtual screen of its own, in a fresh prefix whose COM ports all map
# to nothing. Wine draws the window's frame itself, as there is no window manager.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
preset=mingw32 arch=win32
if ! answer=$(testing/x86-32.sh probe); then
  echo "32-bit programs do not run here (${answer#no: }): the picture is of the 64-bit build" >&2
  preset=mingw64 arch=win64
fi
cmake --preset $preset >/dev/null
cmake --build --preset $preset --target vantrelw >/dev/null

work=$(mktemp -d)
# testing/wine-run.sh keeps each bitness in a prefix of its own.
prefix=$work/prefix
if [ $arch = win32 ]; then prefix=$work/prefix-win32; fi
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  testing/xvfb.sh stop "$work/xvfb"
  rm -rf "$work"
}
trap cleanup EXIT
testing/xvfb.sh start "$work/xvfb" >/dev/null
export VANTREL_DISPLAY_FILE=$work/xvfb/display DISPLAY=":$(head -n1 "$work/xvfb/display")"
export VANTREL_WINEPREFIX=$work/prefix VANTREL_WINE_ARCH=$arch

testing/wine-run.sh reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null
testing/wine-run.sh reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
# This Wine never opens its own fonts folder (/usr/share/wine/fonts: it names its data folder
# from the loader's path, /usr/lib/wine/../../share/wine, and no font is read from there), so
# without its Marlett the frame's buttons show as the letters "0 1 r". The prefix's own Fonts
# folder is always read.
cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/"
testing/wine-run.sh build/$preset/application/win32/vantrelw.exe &
program=$!

window=
for _ in $(seq 150); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"Vantrel v1.0d"/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 1
import -window "$window" docs/vantrelw-wine.png
echo "docs/vantrelw-wine.png"
