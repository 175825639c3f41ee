#!/usr/bin/env python3
"""Prints one line per build from the JUnit reports that ctest wrote, and the total.

    test_summary.py PRESET=SECONDS...

Reads build/PRESET/junit.xml for each PRESET, for example
"mingw32: 9 passed, 0 failed, 7 skipped (this machine cannot execute 32-bit x86 programs), 312 s".
"""

import re
import sys
import xml.etree.ElementTree as ET

# What a test that skipped itself says: GoogleTest's GTEST_SKIP, which the build presets' tests
# match with SKIP_REGULAR_EXPRESSION, or status 77 from a test whose programs cannot run here.
SKIP_MARKS = {"SKIP_REGULAR_EXPRESSION_MATCHED", "SKIP_RETURN_CODE=77"}
# testing/x86-32.sh's line.
SKIP_REASON = re.compile(r"^skipped: (this machine .*?)(?: \(.*\))?$", re.MULTILINE)


def skipped(case):
    mark = case.find("skipped")
    return mark is not None and mark.get("message") in SKIP_MARKS


def failed(case):
    # A case that was not run for any other reason counts as failed.
    return case.get("status") != "run" or case.find("failure") is not None


def summarise(preset, seconds):
    try:
        suite = ET.parse(f"build/{preset}/junit.xml").getroot()
    except (OSError, ET.ParseError):
        print(f"{preset}: no test report, {seconds} s")
        return 0, 1
    cases = suite.findall("testcase")
    skips = [case for case in cases if skipped(case)]
    failures = [case for case in cases if not skipped(case) and failed(case)]
    passed = len(cases) - len(skips) - len(failures)
    reasons = sorted({reason for case in skips
                      for reason in SKIP_REASON.findall(case.findtext("system-out") or "")})
    because = f" ({'; '.join(reasons)})" if reasons else ""
    print(f"{preset}: {passed} passed, {len(failures)} failed, {len(skips)} skipped{because},"
          f" {seconds} s")
    return passed, len(failures)


def main(arguments):
    total_passed = total_failed = 0
    for argument in arguments:
        preset, seconds = argument.split("=")
        passed, failures = summarise(preset, int(seconds))
        total_passed += passed
        total_failed += failures
    print(f"total: {total_passed} passed, {total_failed} failed")


if __name__ == "__main__":
    main(sys.argv[1:])
