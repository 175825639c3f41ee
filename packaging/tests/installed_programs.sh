#!/usr/bin/env bash
# Runs the installed programs from where they were installed, with nothing in the environment
# that points at the library: each must find it through its own run path.
#   installed_programs.sh ROOT PREFIX LIBDIR
# ROOT/PREFIX is where the files lie (ROOT is empty for a plain install into PREFIX, or a
# scratch root that packages were unpacked into); LIBDIR is the library folder under PREFIX.
set -euo pipefail
root=$1 prefix=$2 libdir=$3
here=$(cd "$(dirname "$0")" && pwd)
top=$root$prefix
library=$top/$libdir/libvntrlk05.so.5
unset LD_LIBRARY_PATH LD_PRELOAD
fail() { echo "FAIL: $*" >&2; exit 1; }

# The loader resolves the library of each program to the installed file.
programs=("$top/bin/vantrel")
[ -e "$top/bin/vantrelw" ] && programs+=("$top/bin/vantrelw")
for program in "${programs[@]}"; do
  runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = "\$ORIGIN/../$libdir" ] || fail "$program: RUNPATH is '$runpath'"
  resolved=$(LD_TRACE_LOADED_OBJECTS=1 "$program" | awk '$1 == "libvntrlk05.so.5" { print $3 }')
  [ "$(realpath "$resolved")" = "$(realpath "$library")" ] ||
    fail "$program loads the library from '$resolved', not $library"
done

# vantrel: its version through the flag and the subcommand; the library it names is the file
# installed, with that file's version, and the version text comes from the library.
version=$("$top/bin/vantrel" --version)
[ "$version" = "$("$top/bin/vantrel" version)" ] || fail "--version and version differ"
library_file=$(realpath "$library")
library_line="library $(basename "$library"), file version ${library_file##*.so.} "
[[ $version == "vantrel "*$'\n'"$library_line"*$'\n'"library version text: v"* ]] ||
  fail "vantrel --version printed: $version"
echo "$version"

# The virtual display: starts, names its device, and ends by itself when nothing comes.
display_out=$("$top/bin/vantrel" display --size 16x2 --exit-after-idle 0.5) ||
  fail "vantrel display exited with $?"
device_line=$(grep -m1 '^VANTREL_COM1=/dev/pts/' <<<"$display_out") ||
  fail "vantrel display printed: $display_out"
echo "vantrel display: $device_line"

# The window starts on Qt's offscreen platform and holds the installed library; it runs until
# it is closed, so it is ended once the library is seen in its map.
if [ -e "$top/bin/vantrelw" ]; then
  QT_QPA_PLATFORM=offscreen "$top/bin/vantrelw" >/dev/null 2>&1 &
  pid=$!
  mapped=
  for _ in $(seq 100); do
    if grep -q "$(realpath "$library")" "/proc/$pid/maps" 2>/dev/null; then mapped=yes; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  status=0
  kill "$pid" 2>/dev/null || status=$?
  wait "$pid" 2>/dev/null || true
  [ -n "$mapped" ] || fail "vantrelw did not start with the installed library"
  [ "$status" = 0 ] || fail "vantrelw had ended before it was stopped"
  echo "vantrelw: started with $library"
fi

# The manual pages render, and bash finds the completion where bash-completion looks.
for page in man1/vantrel.1.gz man3/vntrlk05.3.gz; do
  [ -s "$top/share/man/$page" ] || fail "no manual page $page"
  LC_ALL=C MANWIDTH=80 man -l "$top/share/man/$page" >/dev/null 2>&1 || fail "man cannot show $page"
done
"$here/completion_test.sh" "$top"
