#!/usr/bin/env bash
# Builds the optimised benchmark build and runs the translation benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target translation_bench >/dev/null
exec build/bench/library/bench/translation_bench --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "$@"
