#!/usr/bin/env bash
# Installs a build tree into a fresh prefix and runs the programs from there.
#   install_test.sh BUILD_DIR WORK_DIR LIBDIR
set -euo pipefail
build=$1 work=$2 libdir=$3
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" >"$work.log" 2>&1 || { cat "$work.log"; exit 1; }
exec "$(dirname "$0")/installed_programs.sh" "" "$work/prefix" "$libdir"
