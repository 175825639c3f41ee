#!/usr/bin/env bash
# Starts the virtual display, maps COM1 of the Wine prefix to it, has the driver type a text into
# vantrelw.exe and press Send, and compares the display's final screen with the expected one.
#   press_to_display.sh VANTREL WORK_DIR DRIVER_EXE VANTRELW_EXE WINE_RUN...
set -euo pipefail
vantrel=$1 work=$2 driver=$3 program=$4
shift 4
mkdir -p "$work"
rm -f "$work/screen.txt" "$work/display.out"

"$vantrel" display --size 20x2 --snapshot "$work/screen.txt" --exit-after-idle 120 \
  >"$work/display.out" &
display=$!
trap 'kill $display 2>/dev/null || true' EXIT
device=$("$(dirname "$0")/../../../scripts/display-device.sh" "$work/display.out")

VANTREL_WINE_COM1=$device VANTREL_PRESS_TEXT='<CLS>Sent by<QDA_LINE2>the window<CR>The' \
  "$@" "$driver" "$program" "$work" --gtest_filter=MainWindowTest.PressSendsToTheMappedDisplay

# The display writes its screen when it is told to stop.
kill -TERM $display
wait $display || true
trap - EXIT
expected='+--------------------+
|Sent by             |
|The window          |
+--------------------+'
if [ "$(cat "$work/screen.txt")" != "$expected" ]; then
  echo "the display shows:" >&2
  cat "$work/screen.txt" >&2
  exit 1
fi
echo "the display shows the text the window sent"
