#!/usr/bin/env bash
# Builds the optimised benchmark build, then:
#   - sends 16 MiB through the serial channel: straight to a pseudo-terminal, and through ser2net
#     (RFC 2217 and raw TCP) to one, reporting the ratio (testing/tools/network_bench.cpp);
#   - times a short send of the command-line sender through a real ser2net on 127.0.0.1, over raw
#     TCP and over RFC 2217 at 115200 baud, against `printf ... | socat - TCP:` to the same raw
#     port, as whole processes with hyperfine, and prints each ratio of the medians.
# usage: network-bench.sh [--short]   (--short: only the short sends)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target network_bench vantrel >/dev/null
if [[ ${1:-} != --short ]]; then build/bench/testing/tools/network_bench; fi

vantrel=$PWD/build/bench/cli/vantrel
work=$(mktemp -d)
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# A pseudo-terminal pair whose far end a reader drains, as a display takes what comes.
drained_pty() {
  socat pty,raw,echo=0,link="$work/$1" pty,raw,echo=0,link="$work/$1-far" &
  pids+=($!)
  for _ in $(seq 100); do [[ -e $work/$1-far ]] && break; sleep 0.05; done
  cat "$work/$1-far" >/dev/null 2>&1 &
  pids+=($!)
}
drained_pty raw
drained_pty rfc2217
raw_port=$(free_port)
rfc2217_port=$(free_port)
cat >"$work/ser2net.yaml" <<EOF
connection: &raw
  accepter: tcp,127.0.0.1,$raw_port
  connector: serialdev,$work/raw,9600n81,local
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$rfc2217_port
  connector: serialdev,$work/rfc2217,9600n81,local
EOF
ser2net -n -c "$work/ser2net.yaml" -P "$work/ser2net.pid" 2>"$work/ser2net.log" &
pids+=($!)
for _ in $(seq 100); do
  ss -ltn | grep -q ":$rfc2217_port " && ss -ltn | grep -q ":$raw_port " && break
  sleep 0.05
done

socat_send="printf 'Hello, display' | socat - TCP:127.0.0.1:$raw_port"
hyperfine --warmup 3 --runs 30 --export-json "$work/short.json" \
  -n "socat, raw TCP" "$socat_send" \
  -n "vantrel, raw TCP" "$vantrel send --device tcp://127.0.0.1:$raw_port 'Hello, display'" \
  -n "vantrel, RFC 2217 at 115200" \
  "$vantrel send --device rfc2217://127.0.0.1:$rfc2217_port -b 115200 'Hello, display'" \
  >/dev/null
python3 - "$work/short.json" <<'EOF'
import json, statistics, sys
results = {r["command"]: r["times"] for r in json.load(open(sys.argv[1]))["results"]}
peer = statistics.median(results["socat, raw TCP"])
print(f"A short send through ser2net, whole processes, {len(results['socat, raw TCP'])} runs each:")
for name, times in results.items():
    m = statistics.median(times)
    print(f"  {name:28} min {min(times)*1e3:7.1f} ms  median {m*1e3:7.1f} ms  "
          f"max {max(times)*1e3:7.1f} ms  ratio to socat {m/peer:5.2f}")
EOF
