#!/usr/bin/env bash
# Lints the .deb packages in a folder: errors fail, warnings are shown.
#   deb_lintian.sh DEB_DIR
set -euo pipefail
cd "$1"
lintian --fail-on error --display-level '>=warning' --tag-display-limit 0 ./*.deb 2>&1
echo "lintian: no errors in $(ls ./*.deb | wc -l) packages"
