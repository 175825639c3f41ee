#!/usr/bin/env bash
# Starts or stops a virtual X server for the tests that show windows.
#   xvfb.sh start DIR   starts Xvfb on a free display and writes its number to DIR/display
#   xvfb.sh stop DIR    stops the server that start left in DIR
set -euo pipefail
action=$1 dir=$2
mkdir -p "$dir"
case $action in
start)
  "$0" stop "$dir"
  rm -f "$dir/display"
  # Detached from the test's output, which ctest waits on, and from its process group.
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" \
    </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/pid"
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && { echo "DISPLAY=:$(head -n1 "$dir/display")"; exit 0; }
    sleep 0.1
  done
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    # A server still ending removes its socket, which the next one may have taken the number of.
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    rm -f "$dir/pid"
  fi
  ;;
*)
  echo "usage: xvfb.sh start|stop DIR" >&2
  exit 2
  ;;
esac
