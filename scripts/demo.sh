#!/usr/bin/env bash
# The main job, end to end without hardware: a virtual display module on a pseudo-terminal,
# COM1 mapped to it, and a text with codes sent through the library's translating send.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh demo
cmake --preset demo >/dev/null
cmake --build --preset demo -j2 >/dev/null

work=$(mktemp -d)
display_pid=
cleanup() {
  [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p docs
build/demo/cli/vantrel display --size 20x4 --snapshot docs/display.png \
  --exit-after-idle 2 >"$work/display.out" &
display_pid=$!

device=$(scripts/display-device.sh "$work/display.out" 50)
echo "VANTREL_COM1=$device"
export VANTREL_COM1=$device

# Clear; two lines placed with QDA_LINE2 and POSITION; custom character 1 (a heart) written
# into CGRAM (address 64 + 8), then back to DDRAM with QDA_LINE4 and shown as byte 129.
text='<CLS>Vantrel display<QDA_LINE2>a 20x4 module on a<POSITION,_40>pseudo-terminal'
text+='<QDA_PREFIX,72,0,10,31,31,31,14,4,0><QDA_LINE4>I <129> serial LCDs<UL_CURSOR>'
echo "sending: $text"
build/demo/library/send-text 1 9600 "$text"

wait "$display_pid"
display_pid=
# What follows the device lines is the final screen.
sed -n '/^+/,$p' "$work/display.out"
echo "picture: docs/display.png"
