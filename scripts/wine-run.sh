#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix (one per build tree), with every COM port
# mapped explicitly: COMn to $VANTREL_WINE_COMn when set, otherwise to a directory, which cannot
# be opened as a port. Without this, Wine would hand /dev/ttyS0, the console, to a COM number.
set -euo pipefail

program=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${VANTREL_WINEPREFIX:-${TMPDIR:-/tmp}/vantrel-wine-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$WINEPREFIX"
unmapped="$WINEPREFIX/no-such-port"
mkdir -p "$unmapped"

{
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 || true
  fi
  reg="$WINEPREFIX/ports.reg"
  {
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
    for n in 1 2 3 4 5 6 7 8; do
      var="VANTREL_WINE_COM$n"
      printf '"COM%s"="%s"\n' "$n" "${!var:-$unmapped}"
    done
  } >"$reg.new"
  if ! cmp -s "$reg.new" "$reg"; then
    mv "$reg.new" "$reg"
    wine regedit /S "$reg" </dev/null >/dev/null 2>&1
    # The port links are made when the prefix starts: restart it so that they follow the map.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  else
    rm -f "$reg.new"
  fi
} 9>"$WINEPREFIX/.lock"

# A server that outlives each program spares every test the prefix's start-up.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
exec wine "$program" "$@"
