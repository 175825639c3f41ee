#!/usr/bin/env bash
# Installs what the project builds and tests with, from Debian's archive. Quiet when all is there.
#   bootstrap.sh demo   what the demo builds: the library, the command-line program and its display
#   bootstrap.sh        everything: the tests, both Windows builds and their packages, the peers
set -euo pipefail

demo_packages=(build-essential cmake ninja-build pkg-config libcli11-dev libpng-dev libcpp-httplib-dev)
test_packages=(
  python3 clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
  mingw-w64 wine wine64 fonts-wine xvfb xauth x11-utils imagemagick socat fonts-liberation2
  wine32:i386 lcdproc time ser2net python3-serial
  scdoc lintian nsis p7zip-full dpkg-dev file man-db bash-completion desktop-file-utils
  llvm lld mono-mcs mono-runtime
  pybind11-dev python3-dev python3-pytest
  mosquitto mosquitto-clients libmosquitto-dev python3-paho-mqtt
  chromium
  hyperfine
)

packages=("${demo_packages[@]}")
case ${1:-all} in
demo) ;;
all)
  packages+=("${test_packages[@]}")
  # The 32-bit Wine comes from the i386 architecture. It is installed where the kernel cannot run
  # it too: the checks of the 32-bit files read its system folder.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    apt-get update -qq
  fi
  ;;
*)
  echo "usage: bootstrap.sh [demo|all]" >&2
  exit 2
  ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # No recommends: wine would otherwise pull in much that the tests do not use.
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
