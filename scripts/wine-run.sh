#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix (one per build tree), with every COM port
# mapped explicitly: COMn to $VANTREL_WINE_COMn when set, otherwise to a directory, which cannot
# be opened as a port. Without this, Wine would hand /dev/ttyS0, the console, to COM1. Wine still
# gives the serial devices it finds the first numbers left free (here /dev/ttyS0 becomes COM9):
# programs under test open COM1 to COM8 only.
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
links="$WINEPREFIX/ports"
maps_ports=$(env | grep -E '^VANTREL_WINE_COM[1-8]=.' || true)

{
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 || true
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
# The prefix's own processes outlive the program too. Start them here, away from the program's
# output: ctest waits for every holder of a test's output to let go of it.
wineboot </dev/null >/dev/null 2>&1 || true
if [ -z "$maps_ports" ]; then
  exec wine "$program" "$@"
fi
status=0
wine "$program" "$@" || status=$?
# Unmap the ports again, so that a later program that maps none finds none.
{
  flock 9
  for n in 1 2 3 4 5 6 7 8; do ln -sfn "$unmapped" "$links/com$n"; done
} 9>"$WINEPREFIX/.lock"
exit $status
