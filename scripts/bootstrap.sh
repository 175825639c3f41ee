#!/usr/bin/env bash
# Installs what the project builds and tests with, from Debian's archive. Quiet when all is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3 clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libpng-dev qt6-base-dev
  mingw-w64 wine wine64 fonts-wine xvfb xauth x11-utils imagemagick socat fonts-liberation2
  qemu-user wine32:i386 lcdproc time ser2net
  scdoc lintian nsis dpkg-dev file man-db bash-completion
)
# The 32-bit Wine comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt-get update -qq
fi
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
