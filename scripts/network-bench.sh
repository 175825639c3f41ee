#!/usr/bin/env bash
# Builds the optimised benchmark build and sends 16 MiB through the serial channel: straight to a
# pseudo-terminal, and through ser2net (RFC 2217 and raw TCP) to one, reporting the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target network_bench >/dev/null
exec build/bench/library/bench/network_bench "$@"
