#!/usr/bin/env bash
# Measures Vantrel against the tools that do the same work, in one run:
#   - the table (scripts/bench_all.py): a short send to a pseudo-terminal, through a real ser2net
#     (tcp:// and rfc2217:// at 9600 and 115200, started on free ports of 127.0.0.1 and stopped by
#     its pid) and against pyserial; 16 MiB sent against dd and its peak memory; the translation
#     against tr; --follow against a shell loop. Each row runs the two commands in turn and prints
#     the ratios of the pairs as min/median/max; a missing peer gives a row that says so;
#   - then, unless --table, the detailed figures of scripts/bench-cli.sh and
#     scripts/network-bench.sh.
# ROUNDS=N sets the rounds a row (default 21); VANTREL measures another build of the program. The
# figures are in the README's performance section.
set -euo pipefail
cd "$(dirname "$0")/.."
table_only=no
case ${1:-} in
--table) table_only=yes ;;
"") ;;
*)
  echo "usage: bench-all.sh [--table]" >&2
  exit 2
  ;;
esac
scripts/bootstrap.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target vantrel >/dev/null
VANTREL="${VANTREL:-$PWD/build/bench/cli/vantrel}" scripts/bench_all.py
if [ "$table_only" = no ]; then
  echo
  scripts/bench-cli.sh
  echo
  scripts/network-bench.sh
fi
