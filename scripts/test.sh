#!/usr/bin/env bash
# Builds the Linux build, the two sanitizer builds (address and undefined behaviour; threads), the
# fuzzing build and both Windows builds, and runs every test: the Linux tests directly, the
# Windows tests under Wine (64-bit, and 32-bit in qemu-i386), each build through its workflow
# preset (configure, build, test, and for the Linux and Windows builds the packages, which their
# tests have built, linted, installed and removed already).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

presets=(native asan tsan fuzz mingw64 mingw32)
failed=()
for preset in "${presets[@]}"; do
  echo "=== $preset ==="
  rm -f "build/$preset/junit.xml"
  cmake --workflow --preset "$preset" || failed+=("$preset")
done

# ctest's JUnit reports hold the counts.
python3 - "${presets[@]}" <<'PY'
import sys, xml.etree.ElementTree as ET
total = bad = 0
for preset in sys.argv[1:]:
    try:
        suite = ET.parse(f"build/{preset}/junit.xml").getroot()
    except (OSError, ET.ParseError):
        print(f"{preset}: no test report")
        continue
    cases = suite.findall("testcase")
    # A case that passed ran and holds no failure; one that skipped itself (GoogleTest's
    # GTEST_SKIP, which the build presets' tests match) is counted apart; one that was not run
    # for any other reason counts as failed.
    def skipped(case):
        mark = case.find("skipped")
        return mark is not None and mark.get("message") == "SKIP_REGULAR_EXPRESSION_MATCHED"
    skips = sum(1 for case in cases if skipped(case))
    failures = sum(1 for case in cases if not skipped(case) and
                   (case.get("status") != "run" or case.find("failure") is not None))
    print(f"{preset}: {len(cases) - failures - skips} passed, {failures} failed, {skips} skipped")
    total += len(cases) - skips
    bad += failures
print(f"total: {total - bad} passed, {bad} failed")
PY
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
