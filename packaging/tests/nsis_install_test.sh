#!/usr/bin/env bash
# Runs the Windows installer silently under Wine into a folder of the test's own, with PATHs longer
# than NSIS's strings in both the current user's and the system's environment, and checks that the
# install adds the programs' folder once, in the scope asked for (/PATH=), and that the uninstaller
# takes out exactly that entry. Also: the development files and the desktop shortcut are
# installed; while the installed window runs, neither the installer nor the uninstaller touches a
# file; a reinstall goes into the folder of the first install and moves the PATH entry to the
# scope asked for; the uninstaller leaves nothing behind: no file, no shortcut, no registry key.
#   nsis_install_test.sh INSTALLER ZIP WORK_DIR WINEPREFIX WINE_RUN [CC]
# CC, the build's C compiler, builds a caller against the installed header and import library.
# WINEPREFIX is the base that WINE_RUN (testing/wine-run.sh) is given: the test's own, since it
# changes the prefix's PATH. VANTREL_DISPLAY_FILE names the file with the X display's number.
set -euo pipefail
installer=$1 zip=$2 work=$3 base=$4 wine_run=$5 cc=${6:-}
# The installer's bitness chooses the prefix, as wine-run.sh does for the programs.
pe=$(od -An -tu4 -j60 -N4 "$installer" | tr -d ' ')
if [ "$(od -An -tx2 -j$((pe + 4)) -N2 "$installer" | tr -d ' ')" = 014c ]; then
  export VANTREL_WINE_ARCH=win32
  prefix=$base-win32
else
  unset VANTREL_WINE_ARCH
  prefix=$base
fi
export VANTREL_WINEPREFIX=$base
fail() { echo "FAIL: $*" >&2; exit 1; }
# Wine's programs hand their standard streams to the processes they start: output goes to files.
wine() { "$wine_run" "$@" >>"$work/wine.log" 2>&1; }
registered() { wine reg query "$1"; }

rm -rf "$work"
mkdir -p "$work"
target=$work/Vantrel
windows_target="Z:${target//\//\\}"
bin="$windows_target\\bin"
# A prefix that a failed run left changed is made anew.
[ -f "$prefix/.vantrel-install-test-clean" ] || rm -rf "$prefix"
wine cmd /c exit 0 # makes the prefix on first use
rm -f "$prefix/.vantrel-install-test-clean"

if [ "${VANTREL_WINE_ARCH:-}" = win32 ]; then
  product_key=Vantrel
else
  product_key=Vantrel64
fi
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_key"
vendor_key='HKLM\Software\Vantrel'
user_env='HKCU\Environment'
system_env='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

# A value of the registry as "TYPE<tab>DATA", or nothing when there is none; reg prints
# "    NAME    TYPE    DATA".
value() {
  local out=$work/reg-query.txt status=0
  "$wine_run" reg query "$1" /v "$2" >"$out" 2>&1 || status=$?
  [ $status = 0 ] || return 0
  tr -d '\r' <"$out" | sed -n "s/^    $2    \(REG_[A-Z_]*\)    \(.*\)\$/\1\t\2/p"
}
set_value() { wine reg add "$1" /v "$2" /t "$3" /d "$4" /f || fail "cannot set $2 in $1"; }

# PATHs of 4,000 characters and more: the system's keeps Wine's own folders first (unexpanded, as
# REG_EXPAND_SZ), the user's is a plain REG_SZ that ends with a semicolon.
wine_system_path=$(value "$system_env" PATH | cut -f2)
[ -n "$wine_system_path" ] || fail "the prefix has no system PATH"
system_path=$wine_system_path
user_path=
for i in $(seq 120); do
  system_path+=";C:\\Program Files\\Some Vendor\\Tool number $i\\bin"
  user_path+="C:\\Users\\Someone\\Tools\\Tool number $i;"
done
set_value "$system_env" PATH REG_EXPAND_SZ "$system_path"
set_value "$user_env" PATH REG_SZ "$user_path"
system_before=$(value "$system_env" PATH)
user_before=$(value "$user_env" PATH)
[ ${#system_before} -gt 4000 ] && [ ${#user_before} -gt 4000 ] ||
  fail "PATHs of ${#system_before} and ${#user_before} characters are set, not 4,000"
echo "PATHs of ${#system_before} (system) and ${#user_before} (user) characters"

# PATH as it must be: as before, or with the folder as its last entry.
expect_paths() { # SYSTEM_ADDED USER_ADDED WHEN
  local system_expected=$system_before user_expected=$user_before
  [ "$1" = yes ] && system_expected+=";$bin"
  [ "$2" = yes ] && user_expected+=";$bin"
  [ "$(value "$system_env" PATH)" = "$system_expected" ] ||
    fail "$3: the system PATH is not as before$([ "$1" = yes ] && echo " plus $bin"):
$(value "$system_env" PATH | head -c 300)..."
  [ "$(value "$user_env" PATH)" = "$user_expected" ] ||
    fail "$3: the user's PATH is not as before$([ "$2" = yes ] && echo " plus $bin"):
$(value "$user_env" PATH | head -c 300)..."
}

install() { # what for, then the installer's options
  local what=$1 status=0
  shift
  SECONDS=0
  wine "$installer" /S "$@" || status=$?
  echo "$what: the installer exited with $status in ${SECONDS}s"
  return $status
}

prefix_files() {
  (cd "$prefix/drive_c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print) |
    sort
}
prefix_files >"$work/before"

# A wrong PATH choice is refused before anything is installed.
status=0
install "/PATH=everyone" /PATH=everyone "/D=$windows_target" || status=$?
[ $status = 2 ] || fail "the installer took /PATH=everyone (status $status)"
[ ! -e "$target" ] || fail "the installer refused /PATH=everyone but installed"

install "/PATH=user /DESKTOP" /PATH=user /DESKTOP "/D=$windows_target" ||
  fail "the installer exited with $?"
# Every file of the ZIP archive, development files too, is installed.
(cd "$target" && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
python3 -c 'import sys, zipfile, os
names = [n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/")]
top = os.path.commonpath(names)
print("\n".join(sorted([n[len(top) + 1:] for n in names] + ["Uninstall.exe"])))' "$zip" \
  >"$work/expected"
diff "$work/expected" "$work/installed" || fail "the install differs from the ZIP archive (above)"
grep -q '^include/vntrlk05.h$' "$work/installed" || fail "the install holds no header"
shortcut=$(cd "$prefix/drive_c" && find . -path '*/Start Menu/Programs/Vantrel/Vantrel.lnk')
[ -n "$shortcut" ] || fail "no Start-menu entry Vantrel"
desktop=$(cd "$prefix/drive_c" && find . -path '*/Desktop/Vantrel.lnk')
[ -n "$desktop" ] || fail "no desktop shortcut Vantrel"
registered "$uninstall_key" || fail "no uninstall entry in the registry"
expect_paths no yes "after installing with /PATH=user"

# A program of the user's own builds against the installed development files and calls the
# library: SER_CLOSE answers -1 (TRUE), also with no port open.
if [ -n "$cc" ]; then
  mkdir -p "$work/caller"
  printf '%s\n' '#include <stdio.h>' '#include <vntrlk05.h>' \
    'int main(void) { printf("SER_CLOSE %d\n", (int)SER_CLOSE()); return 0; }' >"$work/caller/caller.c"
  "$cc" -o "$work/caller/caller.exe" "$work/caller/caller.c" -I"$target/include" -L"$target/lib" \
    -lVNTRLK05 || fail "a caller does not build against the installed development files"
  cp "$target/bin/VNTRLK05.DLL" "$work/caller/"
  "$wine_run" "$work/caller/caller.exe" >"$work/caller/output.txt" 2>&1 ||
    fail "the caller failed: $(cat "$work/caller/output.txt")"
  grep -q '^SER_CLOSE -1' "$work/caller/output.txt" ||
    fail "the caller printed $(cat "$work/caller/output.txt")"
fi

# While the installed window runs, the uninstaller and the installer change nothing and fail.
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
status=0
# _?= runs the uninstaller where it is and waits for it, so that its status is seen.
wine "$target/Uninstall.exe" /S "_?=$windows_target" || status=$?
[ $status != 0 ] || fail "the uninstaller succeeded while the window ran"
status=0
install "while the window runs" /PATH=all || status=$?
[ $status != 0 ] || fail "the installer succeeded while the window ran"
(cd "$target" && find . -type f | sed 's|^\./||' | sort) >"$work/installed-while-running"
diff "$work/installed" "$work/installed-while-running" ||
  fail "the uninstaller or installer changed files while the window ran (above)"
expect_paths no yes "after the uninstaller and installer refused while the window ran"
wine taskkill /IM vantrelw.exe || true
status=0
timeout 60 tail --pid=$window_pid -f /dev/null || { kill $window_pid; fail "the window did not close"; }
wait $window_pid || status=$?
[ "$status" = 0 ] || fail "the window exited with $status"

# A reinstall without /D= goes into the same folder and keeps the PATH choice; one with /PATH=all
# moves the entry to the system's PATH.
install "reinstall" || fail "the reinstall exited with $?"
[ "$(value "$uninstall_key" InstallLocation | cut -f2)" = "$windows_target" ] ||
  fail "the reinstall went to $(value "$uninstall_key" InstallLocation)"
expect_paths no yes "after a reinstall"
install "reinstall with /PATH=all" /PATH=all || fail "the reinstall exited with $?"
expect_paths yes no "after a reinstall with /PATH=all"

# The uninstaller copies itself away and returns at once: its copy removes the folder.
SECONDS=0
wine "$target/Uninstall.exe" /S || fail "the uninstaller exited with $?"
for _ in $(seq 600); do
  [ -e "$target" ] || break
  sleep 0.2
done
[ ! -e "$target" ] || fail "left after uninstalling: $(cd "$target" && find .)"
echo "uninstalled in ${SECONDS}s"
expect_paths no no "after uninstalling"
! registered "$uninstall_key" || fail "the uninstall entry is left in the registry"
! registered "$vendor_key" || fail "the key $vendor_key is left in the registry"
prefix_files >"$work/after"
diff "$work/before" "$work/after" || fail "the uninstaller left files in the prefix (above)"

# A PATH that held nothing but the folder goes with it: no empty value is left.
wine reg delete "$user_env" /v PATH /f || fail "cannot delete the user's PATH"
install "/PATH=user with no user PATH" /PATH=user "/D=$windows_target" ||
  fail "the installer exited with $?"
[ "$(value "$user_env" PATH)" = "REG_EXPAND_SZ	$bin" ] ||
  fail "the user's PATH is $(value "$user_env" PATH), not $bin"
wine "$target/Uninstall.exe" /S || fail "the uninstaller exited with $?"
for _ in $(seq 600); do
  [ -e "$target" ] || break
  sleep 0.2
done
[ -z "$(value "$user_env" PATH)" ] || fail "the uninstaller left PATH $(value "$user_env" PATH)"

# The prefix's PATHs as Wine made them, for the next run.
set_value "$system_env" PATH REG_EXPAND_SZ "$wine_system_path"
touch "$prefix/.vantrel-install-test-clean"
echo "installed, refused while running, reinstalled and uninstalled; PATHs as before"
