#!/usr/bin/env bash
# Builds the Linux, Linux-with-sanitizers, fuzzing and both Windows builds, and runs every test:
# native tests directly, Windows 64-bit tests under Wine, Windows 32-bit checks from the files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

# The window programs' tests under Wine draw on a virtual screen of their own.
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"${TMPDIR:-/tmp}/vantrel-xvfb.$$" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "${TMPDIR:-/tmp}/vantrel-xvfb.$$"' EXIT
for _ in $(seq 50); do [ -s "${TMPDIR:-/tmp}/vantrel-xvfb.$$" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "${TMPDIR:-/tmp}/vantrel-xvfb.$$")"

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
