#!/usr/bin/env bash
# Makes the packages of a build tree with CPack, into a fresh folder, and lists them with sizes.
#   make_packages.sh BUILD_DIR OUT_DIR GENERATOR...
set -euo pipefail
build=$1 out=$2
shift 2
rm -rf "$out"
mkdir -p "$out"
# Stripping a Windows program stamps it with the time unless SOURCE_DATE_EPOCH gives one: the
# commit's, so that every generator's copy of a program is the same file.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null ||
    stat -c %Y "$build/CPackConfig.cmake")
  export SOURCE_DATE_EPOCH
fi
for generator in "$@"; do
  cpack --config "$build/CPackConfig.cmake" -G "$generator" -B "$out" >"$out/cpack-$generator.log" 2>&1 ||
    { cat "$out/cpack-$generator.log"; exit 1; }
done
# The staging folders stay for a look after a failure; only the packages are listed.
find "$out" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' -o -name '*.exe' \) \
  -printf '%s bytes\t%f\n' | sort -k3
