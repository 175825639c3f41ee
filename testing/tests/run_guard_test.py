#!/usr/bin/env python3
"""Every test of a Windows build that runs one of its programs under Wine is guarded as the
build's bitness needs: in a 32-bit build each starts through testing/x86-32.sh and, where the
machine cannot execute 32-bit x86 programs, ends as skipped (status 77, which ctest takes as a
skip) with the reason; in a 64-bit build none is guarded, as 64-bit Wine runs everywhere.

    run_guard_test.py --build-dir DIR --wine-run WINE_RUN --bits 32|64 [--program FILE]

The machine's answer is forced to "cannot" (VANTREL_X86_32=no), so that the skip path is tried on
machines that do run 32-bit programs too. FILE, a 32-bit program, must be skipped by WINE_RUN
itself, for the scripts that call it directly.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP_STATUS = 77
REASON = "skipped: this machine cannot execute 32-bit x86 programs"
GUARD = "x86-32.sh"


def registered_tests(build_dir):
    """The tests of the tree as ctest lists them. ctest writes a log where it lists, so it lists
    a copy of the tree's test files, not the tree that the running ctest is logging to."""
    with tempfile.TemporaryDirectory() as copy:
        for folder, _, files in os.walk(build_dir):
            if "CTestTestfile.cmake" in files:
                target = os.path.join(copy, os.path.relpath(folder, build_dir))
                os.makedirs(target, exist_ok=True)
                shutil.copy(os.path.join(folder, "CTestTestfile.cmake"), target)
        listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=copy, check=True,
                                 capture_output=True, text=True).stdout
        tests = json.loads(listing)["tests"]
        # A test runs in its own folder of the tree by default, which the listing names in the copy.
        for test in tests:
            for item in test.get("properties", []):
                if item["name"] == "WORKING_DIRECTORY" and item["value"].startswith(copy):
                    item["value"] = os.path.abspath(build_dir) + item["value"][len(copy):]
    return tests


def property_of(test, name):
    for item in test.get("properties", []):
        if item["name"] == name:
            return item["value"]
    return None


def skips_with_reason(command, cwd):
    environment = dict(os.environ, VANTREL_X86_32="no")
    try:
        done = subprocess.run(command, cwd=cwd, env=environment, capture_output=True, text=True,
                              timeout=60, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return "ran on for a minute instead of skipping"
    if done.returncode != SKIP_STATUS:
        return f"exited with {done.returncode}, not {SKIP_STATUS}: {done.stdout}{done.stderr}"
    if REASON not in done.stdout:
        return f"said no reason: {done.stdout!r}"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--bits", required=True, choices=["32", "64"])
    parser.add_argument("--program")
    arguments = parser.parse_args()

    faults = []
    runner = os.path.basename(arguments.wine_run)
    itself = os.path.realpath(__file__)
    under_wine = [test for test in registered_tests(arguments.build_dir)
                  if any(runner in word for word in test["command"])
                  and not any(os.path.realpath(word) == itself for word in test["command"])]
    if not under_wine:
        faults.append("no test runs a program under Wine: the listing is not what it seems")
    for test in under_wine:
        name, command = test["name"], test["command"]
        guarded = os.path.basename(command[0]) == GUARD
        if arguments.bits == "64":
            if guarded:
                faults.append(f"{name}: guarded, though 64-bit programs run everywhere")
            continue
        if not guarded:
            faults.append(f"{name}: runs a 32-bit program without the guard")
            continue
        if property_of(test, "SKIP_RETURN_CODE") != SKIP_STATUS:
            faults.append(f"{name}: ctest would not take status {SKIP_STATUS} as a skip")
        fault = skips_with_reason(command, property_of(test, "WORKING_DIRECTORY"))
        if fault:
            faults.append(f"{name}: {fault}")
        else:
            print(f"{name}: skipped with the reason")

    if arguments.program:
        fault = skips_with_reason([arguments.wine_run, arguments.program], None)
        if fault:
            faults.append(f"{arguments.wine_run} {arguments.program}: {fault}")
        else:
            print(f"{os.path.basename(arguments.wine_run)} on a 32-bit program: skipped with "
                  "the reason")

    for fault in faults:
        print(f"FAIL: {fault}", file=sys.stderr)
    print(f"{len(under_wine)} tests run programs under Wine")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
