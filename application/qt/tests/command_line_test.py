#!/usr/bin/env python3
"""Runs vantrelw on its own options and checks what it prints and its exit status.

    command_line_test.py VANTRELW VERSION

--help and --version must answer without a display (none is given to them); an unknown option
is refused after Qt has taken its own, so those cases run on Qt's offscreen platform, where a
program that did not refuse would open its window and never end (the timeout catches that)."""

import os
import subprocess
import sys

program, version = sys.argv[1], sys.argv[2]
major, minor = version.split(".")[:2]

HELP_START = "Usage: vantrelw [-h | --help] [-V | --version] [Qt options]\n"
VERSION_LINES = [
    f"vantrelw {version} (the version of Vantrel and of its packages)",
    f'window caption "Vantrel v{major}.{minor}d", message box title "Vantrel v{major}.{minor}c"',
    "library libvntrlk05.so.5, file version ",
    f"library version text: v{major}.{minor}, ",
]

# (arguments, needs Qt, exit status, standard output's lines start with, standard error)
CASES = [
    (["--help"], False, 0, [HELP_START], ""),
    (["-h"], False, 0, [HELP_START], ""),
    (["-platform", "offscreen", "--help"], False, 0, [HELP_START], ""),
    (["--version"], False, 0, VERSION_LINES, ""),
    (["-V"], False, 0, VERSION_LINES, ""),
    (["--bogus"], True, 2, [], "vantrelw: unknown option --bogus; see vantrelw --help\n"),
    (["-style", "fusion", "-x"], True, 2, [], "vantrelw: unknown option -x; see vantrelw --help\n"),
    (["notes.txt"], True, 2, [],
     "vantrelw: unexpected argument notes.txt; see vantrelw --help\n"),
]

failures = 0
for arguments, needs_qt, status, out_starts, err in CASES:
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    if needs_qt:
        env["QT_QPA_PLATFORM"] = "offscreen"
    try:
        run = subprocess.run([program] + arguments, env=env, capture_output=True, text=True,
                             timeout=30)
    except subprocess.TimeoutExpired:
        print(f"FAIL: vantrelw {' '.join(arguments)}: still running after 30 s")
        failures += 1
        continue
    lines = run.stdout.splitlines(keepends=True) if len(out_starts) > 1 else [run.stdout]
    problems = []
    if run.returncode != status:
        problems.append(f"status {run.returncode}, expected {status}")
    if len(lines) < len(out_starts) or not all(
            line.startswith(start) for line, start in zip(lines, out_starts)):
        problems.append(f"standard output {run.stdout!r}, expected lines starting {out_starts!r}")
    if not out_starts and run.stdout:
        problems.append(f"standard output {run.stdout!r}, expected nothing")
    # Qt may warn of its own set-up before the program's message.
    if any(len(line) > 80 for line in run.stdout.splitlines()):
        problems.append("a line of standard output is longer than 80 columns")
    if run.stderr != err and not (needs_qt and run.stderr.endswith("\n" + err)):
        problems.append(f"standard error {run.stderr!r}, expected {err!r}")
    if problems:
        print(f"FAIL: vantrelw {' '.join(arguments)}: " + "; ".join(problems))
        failures += 1

if failures:
    sys.exit(f"{failures} of {len(CASES)} cases failed")
print(f"vantrelw command line: {len(CASES)} cases passed")
