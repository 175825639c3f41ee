#!/usr/bin/env bash
# The python3-vantrel package: its files and dependencies, and the module unpacked with the
# library into a scratch root, imported from there (its run path finds the library beside it)
# and sending to a pseudo-terminal; the example's test run from the package's documents.
#   deb_python_test.sh DEB_DIR ROOT PYTHON
set -euo pipefail
debs=$1 root=$2 python=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
unset LD_LIBRARY_PATH LD_PRELOAD PYTHONPATH

deb=$(ls "$debs"/python3-vantrel_*.deb) || fail "no python3-vantrel package in $debs"
files=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
for file in "./usr/lib/python3/dist-packages/vantrel.cpython-${version/./}-$(dpkg-architecture -qDEB_HOST_MULTIARCH).so" \
  ./usr/lib/python3/dist-packages/vantrel.pyi \
  ./usr/share/doc/python3-vantrel/copyright ./usr/share/doc/python3-vantrel/changelog.gz \
  ./usr/share/doc/python3-vantrel/examples/status_screen.py \
  ./usr/share/doc/python3-vantrel/examples/test_status_screen.py; do
  grep -qxF "$file" <<<"$files" || fail "python3-vantrel lacks $file; it holds:"$'\n'"$files"
done
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in "python3 (>= $version~)" "python3 (<< " "libvntrlk05-"; do
  grep -qF "$wanted" <<<"$depends" || fail "Depends lacks '$wanted': $depends"
done
echo "python3-vantrel: Depends: $depends"

rm -rf "$root"
for package in "$deb" "$debs"/libvntrlk05-[0-9]*_*.deb; do dpkg-deb -x "$package" "$root"; done
modules=$root/usr/lib/python3/dist-packages
PYTHONPATH=$modules "$python" - "$root" <<'PYTHON'
import os, pty, sys, tty
import vantrel
root = sys.argv[1]
assert vantrel.__file__.startswith(root), vantrel.__file__
master, slave = pty.openpty()
tty.setraw(slave)
device = os.ttyname(slave)
vantrel.Port(device, 19200).send("<CLS>Hello")
assert os.read(master, 100) == b"\x0cHello"
# The library it loaded is the one unpacked beside it.
maps = open("/proc/self/maps").read()
assert os.path.join(root, "usr/lib") in maps and "libvntrlk05" in maps, maps
print("imported from", vantrel.__file__, "and sent to", device)
PYTHON
examples=$root/usr/share/doc/python3-vantrel/examples
PYTHONPATH=$modules:$examples "$python" -m pytest -q -p no:cacheprovider "$examples"
