#!/usr/bin/env bash
# Installs the .deb packages into a scratch root with dpkg, never into this machine: their files,
# their dependencies (met by each other and by what this machine has installed), the programs run
# from the root, and a removal that leaves none of their files behind.
#   deb_install_test.sh DEB_DIR ROOT LIBDIR
set -euo pipefail
debs=$1 root=$2 libdir=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --log="$root/dpkg.log")

mapfile -t packages < <(for deb in "$debs"/*.deb; do dpkg-deb -f "$deb" Package; done)
((${#packages[@]})) || fail "no packages in $debs"

# The dependencies on other packages are met on this machine; those among the packages, by them.
for deb in "$debs"/*.deb; do
  depends=$(dpkg-deb -f "$deb" Depends)
  outside=$(tr ',' '\n' <<<"$depends" | grep -vE "^ *($(IFS='|'; echo "${packages[*]}")) " |
    paste -sd, || true)
  [ -z "$outside" ] || dpkg-checkbuilddeps -d "$outside" /dev/null ||
    fail "$(basename "$deb"): dependencies not met here: $outside"
  echo "$(dpkg-deb -f "$deb" Package): Depends: $depends"
done

# The root holds none of the system's packages, so those dependencies are forced; the packages
# have no maintainer scripts that would need a shell inside the root.
"${dpkg_root[@]}" --force-depends -i "$debs"/*.deb >"$root.log" 2>&1 || { cat "$root.log"; exit 1; }
for package in "${packages[@]}"; do
  status=$("${dpkg_root[@]}" -s "$package" | sed -n 's/^Status: //p')
  [ "$status" = "install ok installed" ] || fail "$package: $status"
done

"$here/installed_programs.sh" "$root" /usr "$libdir"
if [ -e "$root/usr/bin/vantrelw" ]; then
  for file in applications/vantrelw.desktop icons/hicolor/128x128/apps/vantrelw.png \
    man/man1/vantrelw.1.gz; do
    [ -s "$root/usr/share/$file" ] || fail "vantrelw comes without /usr/share/$file"
  done
fi

# Purged, the packages leave no file of theirs: only dpkg's own records remain.
"${dpkg_root[@]}" --force-depends --purge "${packages[@]}" >>"$root.log" 2>&1 ||
  { cat "$root.log"; exit 1; }
left=$(cd "$root" && find . ! -type d ! -path './var/lib/dpkg/*' ! -name dpkg.log)
[ -z "$left" ] || fail "left after removal: $left"
echo "installed, ran and removed: ${packages[*]}"
