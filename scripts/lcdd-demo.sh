#!/usr/bin/env bash
# LCDd, the display daemon, drives the virtual display as it would a Matrix Orbital module: the
# virtual display speaks the module's command set on a pseudo-terminal, LCDd's MtxOrb driver
# writes to it (with the LCDd.conf shown in the README), and a client draws a screen through
# LCDd. Writes the picture docs/display-lcdd.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset native >/dev/null
cmake --build --preset native -j2 --target vantrel >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

build/native/cli/vantrel display --protocol mtxorb --snapshot docs/display-lcdd.png \
  >"$work/display.out" &
display_pid=$!
pids+=("$display_pid")
device=$(scripts/display-device.sh "$work/display.out" 50)
echo "virtual display on $device"

# A port nobody listens on, for LCDd on 127.0.0.1.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/LCDd.conf" <<CONF
[server]
DriverPath=/usr/lib/$(gcc -print-multiarch)/lcdproc/
Driver=MtxOrb
Bind=127.0.0.1
Port=$port
Foreground=yes
ReportToSyslog=no

[MtxOrb]
Device=$device
Size=20x4
Type=lcd
CONF
LCDd -c "$work/LCDd.conf" >"$work/LCDd.out" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

# A client of LCDd's line protocol: a screen with a title, text and a horizontal bar. The
# connection stays open (LCDd drops a client's screens when it goes).
exec 3<>"/dev/tcp/127.0.0.1/$port"
cat >&3 <<'CLIENT'
hello
screen_add demo
screen_set demo -heartbeat off
widget_add demo title title
widget_set demo title {Vantrel + LCDd}
widget_add demo driver string
widget_set demo driver 1 2 {MtxOrb driver, 20x4}
widget_add demo label string
widget_set demo label 1 3 {Load}
widget_add demo load hbar
widget_set demo load 6 3 52
widget_add demo note string
widget_set demo note 1 4 {no module attached}
CLIENT
# SIGUSR1 has the display print its screen; once LCDd has drawn the client's screen, stop.
for _ in $(seq 60); do
  lines=$(wc -l <"$work/display.out")
  kill -USR1 "$display_pid"
  sleep 0.5
  tail -n +"$((lines + 1))" "$work/display.out" | grep -q '^|no module attached' && break
done

# The display first: at its end it writes the picture of what LCDd shows now (LCDd's own end
# would put its goodbye screen on the glass).
kill "$display_pid"
wait "$display_pid" || true
tail -n 6 "$work/display.out"
echo "picture: docs/display-lcdd.png"
