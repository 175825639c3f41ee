#!/usr/bin/env bash
# Builds the Linux, Linux-with-sanitizers, fuzzing and both Windows builds, and runs every test:
# native tests directly, Windows 64-bit tests under Wine, Windows 32-bit checks from the files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

presets=(native asan fuzz mingw64 mingw32)
passed=0
failed=0
status=0
for preset in "${presets[@]}"; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  log=$(mktemp)
  if ! ctest --preset "$preset" -j2 2>&1 | tee "$log"; then status=1; fi
  if line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log"); then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  rm -f "$log"
done
echo "total: $passed passed, $failed failed"
exit $status
