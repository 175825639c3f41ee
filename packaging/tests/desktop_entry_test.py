#!/usr/bin/env python3
"""Checks the window's menu entry: desktop-file-validate finds nothing wrong with it, it is named
"Vantrel", and no name or comment of it carries a version, neither the product's nor the
window's caption's (a menu names a program, and the entry would be stale with the next release)."""

import argparse
import re
import subprocess
import sys

NAME = "Vantrel"


def entry_fields(path):
    """The keys of the [Desktop Entry] group, localized ones (Name[de]) under their own key."""
    fields, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                fields[key.strip()] = value.strip()
    return fields


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--entry", required=True)
    parser.add_argument("--version-header", required=True, help="the build's vantrel_version.h")
    options = parser.parse_args()

    with open(options.version_header) as f:
        defined = dict(re.findall(r'^#define (\w+) "([^"\\]*)"$', f.read(), re.MULTILINE))
    product = defined["VANTREL_VERSION"]
    versions = {product, product.rsplit(".", 1)[0], defined["VNTRLK05_LIBRARY_VERSION"],
                defined["VANTREL_FORM_CAPTION"].split()[-1],
                defined["VANTREL_APPLICATION_TITLE"].split()[-1]}

    problems = []
    validated = subprocess.run(["desktop-file-validate", options.entry], capture_output=True,
                               text=True)
    if validated.returncode != 0 or validated.stdout.strip():
        problems.append(f"desktop-file-validate: {validated.stdout}{validated.stderr}")
    fields = entry_fields(options.entry)
    if fields.get("Name") != NAME:
        problems.append(f"Name is {fields.get('Name')!r}, not {NAME!r}")
    for key, value in fields.items():
        if re.fullmatch(r"(Name|GenericName|Comment|Keywords)(\[.+\])?", key):
            problems += [f"{key} carries the version {v}" for v in sorted(versions)
                         if re.search(rf"(?<![\w.]){re.escape(v)}(?![\w.])", value)]

    if problems:
        print("\n".join(problems))
        return 1
    print(f"{options.entry}: valid, named {NAME}, no version in {len(fields)} fields")
    return 0


if __name__ == "__main__":
    sys.exit(main())
