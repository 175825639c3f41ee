#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix (one per build tree and bitness), with
# every COM port mapped explicitly: COMn to $VANTREL_WINE_COMn when set, otherwise to a directory,
# which cannot be opened as a port. Without this, Wine would hand /dev/ttyS0, the console, to COM1.
# Wine still gives the serial devices it finds the first numbers left free (here /dev/ttyS0 becomes
# COM9): programs under test open COM1 to COM8 only.
#
# A 32-bit program (PE32) runs under 32-bit Wine, in a win32 prefix of its own
# ($VANTREL_WINEPREFIX-win32), where the machine executes 32-bit x86 programs (testing/x86-32.sh);
# elsewhere it is skipped with the reason and status 77. A 64-bit one (PE32+) runs under 64-bit
# Wine. A program named without a
# path (one of Wine's own, such as reg) runs in the 32-bit prefix when VANTREL_WINE_ARCH is
# win32, in the 64-bit one otherwise. When VANTREL_DISPLAY_FILE names a file, the program draws on
# the X display whose number it holds (else on $DISPLAY).
#
# A prefix's desktop takes the display of the first program that starts it, and keeps it for
# every program after: one started without a display leaves later windows without a driver. So
# programs run without any display get a prefix of their own ($VANTREL_WINEPREFIX-headless, and
# -win32-headless), and a prefix whose desktop has another display is restarted first.
set -euo pipefail

program=$1
shift

# The PE header's machine field: 0x14c for 32-bit x86, 0x8664 for x86-64. A file that is no
# Windows program (a script, a program of the build machine) runs as it is.
machine=
if [ -f "$program" ]; then
  if [ "$(head -c2 "$program")" != MZ ]; then exec "$program" "$@"; fi
  pe=$(od -An -tu4 -j60 -N4 "$program" | tr -d ' ')
  machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$program" | tr -d ' ')
fi
base=${VANTREL_WINEPREFIX:-${TMPDIR:-/tmp}/vantrel-wine-$(id -u)}
if [ -n "${VANTREL_DISPLAY_FILE:-}" ]; then
  export DISPLAY=":$(head -n1 "$VANTREL_DISPLAY_FILE")"
fi
headless=
[ -n "${DISPLAY:-}" ] || headless=-headless
if [ "$machine" = 014c ] || { [ -z "$machine" ] && [ "${VANTREL_WINE_ARCH:-}" = win32 ]; }; then
  export WINEPREFIX=$base-win32$headless WINEARCH=win32
  # Where 32-bit Wine cannot run, this ends with the skip's status and reason.
  "$(dirname "$0")/x86-32.sh" run true
  wine=(/usr/lib/wine/wine)
else
  export WINEPREFIX=$base$headless
  unset WINEARCH
  wine=(/usr/lib/wine/wine64)
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$WINEPREFIX"
unmapped="$WINEPREFIX/no-such-port"
links="$WINEPREFIX/ports"
maps_ports=$(env | grep -E '^VANTREL_WINE_COM[1-8]=.' || true)
# Wine updates a prefix made by another set of its packages on first use, and one made before
# the 32-bit packages came can lose its system files that way: such a prefix is made anew.
packages=$(dpkg-query -W -f '${Package}:${Architecture}=${Version} ' wine64 'wine32:i386' \
  2>/dev/null || true)

{
  flock 9
  if [ "$(cat "$WINEPREFIX/.vantrel-packages" 2>/dev/null)" != "$packages" ]; then
    wineserver -k 2>/dev/null || true
    find "$WINEPREFIX" -mindepth 1 -maxdepth 1 ! -name .lock -exec rm -rf {} +
  fi
  # A server still running for a desktop on another display (an earlier test run's) is ended.
  if [ "$(cat "$WINEPREFIX/.vantrel-display" 2>/dev/null)" != "${DISPLAY:-}" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    printf '%s' "${DISPLAY:-}" >"$WINEPREFIX/.vantrel-display"
  fi
  mkdir -p "$unmapped"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "${wine[@]}" wineboot -i </dev/null >/dev/null 2>&1 || true
    # The registry reaches its files when the server ends.
    wineserver -w 2>/dev/null || true
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run.sh: cannot make $WINEPREFIX" >&2; exit 1; }
    printf '%s' "$packages" >"$WINEPREFIX/.vantrel-packages"
  fi
  # The registry maps each COMn to a link of its own, which a program that maps ports points at
  # its devices (such a test holds the prefix's RESOURCE_LOCK). The map itself then stays the same
  # from run to run, and the prefix, which makes its port links from the map when it starts, need
  # not restart for a new pseudo-terminal.
  mkdir -p "$links"
  for n in 1 2 3 4 5 6 7 8; do
    var="VANTREL_WINE_COM$n"
    if [ -n "$maps_ports" ]; then
      ln -sfn "${!var:-$unmapped}" "$links/com$n"
    elif [ ! -L "$links/com$n" ]; then
      ln -sfn "$unmapped" "$links/com$n"
    fi
  done
  reg="$WINEPREFIX/ports.reg"
  {
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
    for n in 1 2 3 4 5 6 7 8; do
      printf '"COM%s"="%s"\n' "$n" "$links/com$n"
    done
  } >"$reg.new"
  if ! cmp -s "$reg.new" "$reg"; then
    "${wine[@]}" regedit /S "$reg.new" </dev/null >/dev/null 2>&1
    # The port links are made when the prefix starts: restart it so that they follow the map.
    # The registry reaches its file when the server ends, and only then is the map kept as done:
    # a run killed before that leaves it to be written again.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    mv "$reg.new" "$reg"
  else
    rm -f "$reg.new"
  fi
} 9>"$WINEPREFIX/.lock"

# A server that outlives each program spares every test the prefix's start-up.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
# The prefix's own processes outlive the program too. Start them here, away from the program's
# output: ctest waits for every holder of a test's output to let go of it.
"${wine[@]}" wineboot </dev/null >/dev/null 2>&1 || true
if [ -z "$maps_ports" ]; then
  exec "${wine[@]}" "$program" "$@"
fi
status=0
"${wine[@]}" "$program" "$@" || status=$?
# Unmap the ports again, so that a later program that maps none finds none.
{
  flock 9
  for n in 1 2 3 4 5 6 7 8; do ln -sfn "$unmapped" "$links/com$n"; done
} 9>"$WINEPREFIX/.lock"
exit $status
