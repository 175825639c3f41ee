#!/usr/bin/env python3
"""Every help text of vantrel fits a terminal of 80 columns, and "vantrel help [SUBCOMMAND]" shows
what --help shows.

Runs vantrel --help, takes the subcommands it lists, and runs SUBCOMMAND --help and
help SUBCOMMAND for each. Prints each line that is too wide and each help that differs, and
exits with 1 when there is any."""

import argparse
import subprocess
import sys

WIDTH = 80


def run(args):
    done = subprocess.run(args, capture_output=True, text=True, check=False)
    if done.returncode != 0 or done.stderr:
        raise SystemExit(f"{' '.join(args)}: status {done.returncode}, {done.stderr!r}")
    return done.stdout


def subcommands(help_text):
    """The first word of each entry under "Subcommands:"."""
    names, inside = [], False
    for line in help_text.splitlines():
        if line == "Subcommands:":
            inside = True
        elif inside and not line:
            break
        elif inside and line.startswith("  ") and line[2] != " ":
            names.append(line.split()[0])
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--vantrel", required=True)
    vantrel = parser.parse_args().vantrel

    top = run([vantrel, "--help"])
    helps = {"vantrel --help": top, "vantrel help": run([vantrel, "help"])}
    names = subcommands(top)
    if "send" not in names:
        raise SystemExit(f"vantrel --help lists no send among its subcommands: {names}")
    for name in names:
        helps[f"vantrel {name} --help"] = run([vantrel, name, "--help"])
        helps[f"vantrel help {name}"] = run([vantrel, "help", name])

    problems = []
    for command, text in helps.items():
        for number, line in enumerate(text.splitlines(), 1):
            if len(line) > WIDTH:
                problems.append(f"{command}, line {number}: {len(line)} columns: {line}")
    if helps["vantrel help"] != top:
        problems.append("vantrel help differs from vantrel --help")
    for name in names:
        if helps[f"vantrel help {name}"] != helps[f"vantrel {name} --help"]:
            problems.append(f"vantrel help {name} differs from vantrel {name} --help")

    for problem in problems:
        print(problem)
    print(f"{len(helps)} help texts, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
