#!/usr/bin/env bash
# Runs every fuzzer of the fuzzing build to a number of executions (default 10,000,000; the test
# command runs each for 30 seconds only) and prints, for each, the executions done, the time, and
# its findings: the inputs that failed this run, kept in build/fuzz/findings/NAME/. A fuzzer runs as its
# test does (its dictionary, its seeds and the corpus grown in the build tree), from the test's
# own command line. Status 1 when any fuzzer found something.
#   fuzz-depth.sh [EXECUTIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10000000}
[[ $runs =~ ^[0-9]+$ ]] || {
  echo "usage: fuzz-depth.sh [EXECUTIONS]" >&2
  exit 2
}
scripts/bootstrap.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

# Each fuzzer's test command, with its time bound replaced by the count of executions.
mapfile -t commands < <(ctest --test-dir build/fuzz --show-only=json-v1 | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    command = [a for a in test["command"] if not a.startswith("-max_total_time=")]
    print("\t".join(command))')

findings_root=$PWD/build/fuzz/findings
found=0
printf '%-24s %12s %9s  %s\n' fuzzer executions seconds findings
for line in "${commands[@]}"; do
  IFS=$'\t' read -r -a command <<<"$line"
  name=$(basename "${command[0]}")
  findings=$findings_root/$name
  rm -rf "$findings"
  mkdir -p "$findings"
  log=$findings/run.log
  SECONDS=0
  status=0
  "${command[0]}" -runs="$runs" -print_final_stats=1 -artifact_prefix="$findings/" \
    "${command[@]:1}" >"$log" 2>&1 || status=$?
  done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  mapfile -t inputs < <(find "$findings" -maxdepth 1 -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  if ((status != 0 || ${#inputs[@]})); then
    found=1
    summary="status $status, ${#inputs[@]} input(s): ${inputs[*]:-none kept} (log $log)"
  else
    summary=none
  fi
  printf '%-24s %12s %9s  %s\n' "$name" "${done_runs:-?}" "$SECONDS" "$summary"
done
exit $found
