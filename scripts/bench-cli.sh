#!/usr/bin/env bash
# Measures the command-line sender as whole processes, in one run:
#   - the time of `vantrel send --device PTY -f FILE` against `dd if=FILE of=PTY bs=64k` into the
#     same pseudo-terminal, drained by cat, for 16 MiB of plain text, of display text with codes,
#     and of the display text sent --raw: wall and processor time, and their ratios to dd's,
#     medians over rounds that run each command once;
#   - the peak memory (maximum resident set, /usr/bin/time) of translate and send against the
#     size of their input, and of a 100 MiB hex dump;
#   - how many copies of its text SER_SEND_BV makes (library/bench/send_memory.cpp).
# VANTREL and VANTREL_LIBRARY_DIR measure another build of the program or the library (to
# compare with an older one). The figures are in docs/PERFORMANCE.md.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target vantrel send_memory >/dev/null
export VANTREL="${VANTREL:-$PWD/build/bench/cli/vantrel}"
export SEND_MEMORY="$PWD/build/bench/library/bench/send_memory"
export LD_LIBRARY_PATH="${VANTREL_LIBRARY_DIR:-}"
exec scripts/bench_cli.py "$@"
