#!/usr/bin/env python3
"""Checks what the .deb packages say of their origin: each carries LICENSE as Debian's
machine-readable copyright file (one paragraph for all files, the holder of LICENSE, the licence
as Expat with LICENSE's text), and the Maintainer and Homepage fields that the build was
configured with."""

import argparse
import glob
import io
import os
import re
import subprocess
import sys
import tarfile


def license_parts(path):
    """LICENSE's holder ("2000-2026 The Vantrel developers") and its text after that line."""
    with open(path) as f:
        text = f.read()
    match = re.search(r"^Copyright \(c\) ([^\n]+)\n\n(.*?)\n*\Z", text, re.MULTILINE | re.DOTALL)
    if not match or not text.startswith("MIT License\n"):
        sys.exit(f"{path}: not the MIT licence with a line 'Copyright (c) ...'")
    return match.group(1), match.group(2)


def paragraphs(copyright_text):
    """Debian's control syntax: a list of {field: value}, continuation lines joined with "\n",
    a line " ." as an empty line."""
    result = []
    for block in re.split(r"\n\s*\n", copyright_text.strip()):
        fields, field = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and field:
                fields[field] += "\n" + ("" if line.strip() == "." else line[1:])
            else:
                field, _, value = line.partition(":")
                fields[field] = value.strip()
        result.append(fields)
    return result


def copyright_problems(copyright_text, holder, license_text):
    header, *files = paragraphs(copyright_text)
    problems = []
    if not header.get("Format", "").startswith("https://www.debian.org/doc/packaging-manuals/"
                                               "copyright-format/1.0"):
        problems.append("not in Debian's machine-readable format")
    if [p.get("Files") for p in files] != ["*"]:
        problems.append("not one paragraph for all files")
        return problems
    if files[0].get("Copyright") != holder:
        problems.append(f"Copyright is {files[0].get('Copyright')!r}, not {holder!r}")
    name, _, text = files[0].get("License", "").partition("\n")
    if name != "Expat":
        problems.append(f"License is {name!r}, not Expat (the MIT licence)")
    if text != license_text:
        problems.append("the licence's text differs from LICENSE")
    return problems


def deb_file(deb, member):
    archive = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True,
                             capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        return tar.extractfile("./" + member.lstrip("/")).read().decode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--debs", required=True, help="the folder of the .deb packages")
    parser.add_argument("--license", required=True, help="the project's LICENSE")
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--homepage", required=True)
    options = parser.parse_args()

    holder, license_text = license_parts(options.license)
    if not holder.endswith(" The Vantrel developers"):
        sys.exit(f"{options.license}: the holder is {holder!r}, not The Vantrel developers")
    debs = sorted(glob.glob(os.path.join(options.debs, "*.deb")))
    if not debs:
        sys.exit(f"no packages in {options.debs}")
    problems = []
    for deb in debs:
        control = subprocess.run(["dpkg-deb", "-f", deb], check=True, capture_output=True,
                                 text=True).stdout
        fields = paragraphs(control)[0]
        package = fields["Package"]
        for field, expected in (("Maintainer", options.maintainer),
                                ("Homepage", options.homepage)):
            value = fields.get(field)
            if value != expected:
                problems.append(f"{package}: {field} is {value!r}, not {expected!r}")
        copyright_text = deb_file(deb, f"usr/share/doc/{package}/copyright")
        problems += [f"{package}: copyright: {p}"
                     for p in copyright_problems(copyright_text, holder, license_text)]

    if problems:
        print("\n".join(problems))
        return 1
    print(f"{len(debs)} packages: MIT licence of {holder}, maintainer {options.maintainer}, "
          f"homepage {options.homepage}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
