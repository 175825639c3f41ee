#!/usr/bin/env bash
# Lints the .deb packages in a folder: errors fail, warnings are shown.
#   deb_lintian.sh DEB_DIR
set -euo pipefail
cd "$1"
debs=(./*.deb)
lintian --fail-on error --display-level '>=warning' --tag-display-limit 0 "${debs[@]}" 2>&1
echo "lintian: no errors in ${#debs[@]} packages"
