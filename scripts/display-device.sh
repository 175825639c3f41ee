#!/usr/bin/env bash
# Waits for `vantrel display`, started in the background, to print the device it made, and prints
# that device.
#   display-device.sh OUTPUT_FILE [TENTHS]
# OUTPUT_FILE receives the display's standard output; TENTHS bounds the wait in tenths of a second
# (default 100). Exits 1 when no device came in time.
set -euo pipefail
out=$1 tenths=${2:-100}
for _ in $(seq "$tenths"); do
  # The background job may not have made its output file yet.
  device=$(sed -n 's/^VANTREL_COM1=//p' "$out" 2>/dev/null || true)
  if [ -n "$device" ]; then
    echo "$device"
    exit 0
  fi
  sleep 0.1
done
echo "the display did not start" >&2
exit 1
