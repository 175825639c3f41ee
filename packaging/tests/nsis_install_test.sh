#!/usr/bin/env bash
# Runs the Windows installer silently under 32-bit Wine into a folder of the test's own, starts the
# installed window on the virtual X server, closes it, and runs the uninstaller, which must leave
# nothing behind: no file, no Start-menu entry, no registry key.
#   nsis_install_test.sh INSTALLER WORK_DIR WINEPREFIX WINE_RUN
# WINEPREFIX is the base that WINE_RUN (testing/wine-run.sh) is given; 32-bit programs run in
# WINEPREFIX-win32. VANTREL_DISPLAY_FILE names the file with the X display's number.
set -euo pipefail
installer=$1 work=$2 base=$3 wine_run=$4
export VANTREL_WINEPREFIX=$base VANTREL_WINE_ARCH=win32
prefix=$base-win32
fail() { echo "FAIL: $*" >&2; exit 1; }
# Wine's programs hand their standard streams to the processes they start: output goes to files.
wine() { "$wine_run" "$@" >>"$work/wine.log" 2>&1; }
registered() { wine reg query "$1"; }

rm -rf "$work"
mkdir -p "$work"
target=$work/Vantrel
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel'
vendor_key='HKLM\Software\Vantrel'

# What the prefix holds before, apart from Wine's own folders and the temporary files.
prefix_files() {
  (cd "$prefix/drive_c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print) |
    sort
}
wine cmd /c exit 0 # makes the prefix on first use
prefix_files >"$work/before"

SECONDS=0
wine "$installer" /S "/D=Z:${target//\//\\}" || fail "the installer exited with $?"
echo "installed in ${SECONDS}s"
for file in bin/vantrelw.exe bin/vantrel.exe bin/VNTRLK05.DLL LICENSE.txt README.txt Uninstall.exe; do
  [ -s "$target/$file" ] || fail "the installer left no $file"
done
[ ! -e "$target/include" ] || fail "the installer holds the development files"
shortcut=$(cd "$prefix/drive_c" && find . -path '*/Start Menu/Programs/Vantrel/Vantrel.lnk')
[ -n "$shortcut" ] || fail "no Start-menu entry Vantrel"
registered "$uninstall_key" || fail "no uninstall entry in the registry"

# The installed window starts on the virtual X server and closes when asked.
SECONDS=0
"$wine_run" "$target/bin/vantrelw.exe" >"$work/vantrelw.log" 2>&1 &
window_pid=$!
display=":$(head -n1 "$VANTREL_DISPLAY_FILE")"
shown=
for _ in $(seq 600); do
  if xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Vantrel v1.0d"'; then
    shown=yes
    break
  fi
  kill -0 $window_pid 2>/dev/null || break
  sleep 0.2
done
[ -n "$shown" ] || { kill $window_pid 2>/dev/null; fail "the installed window did not show"; }
echo "the installed window showed in ${SECONDS}s"
wine taskkill /IM vantrelw.exe || true
status=0
timeout 60 tail --pid=$window_pid -f /dev/null || { kill $window_pid; fail "the window did not close"; }
wait $window_pid || status=$?
[ "$status" = 0 ] || fail "the window exited with $status"

# The uninstaller copies itself away and returns at once: its copy removes the folder.
SECONDS=0
wine "$target/Uninstall.exe" /S || fail "the uninstaller exited with $?"
for _ in $(seq 600); do
  [ -e "$target" ] || break
  sleep 0.2
done
[ ! -e "$target" ] || fail "left after uninstalling: $(cd "$target" && find .)"
echo "uninstalled in ${SECONDS}s"
! registered "$uninstall_key" || fail "the uninstall entry is left in the registry"
! registered "$vendor_key" || fail "the key $vendor_key is left in the registry"
prefix_files >"$work/after"
diff "$work/before" "$work/after" || fail "the uninstaller left files in the prefix (above)"
echo "installed, started, closed and uninstalled"
