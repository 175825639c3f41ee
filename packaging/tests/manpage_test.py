#!/usr/bin/env python3
"""Checks that vantrel(1) documents every subcommand and option that vantrel's help lists: each
subcommand has a section of its own, which names each of its options and arguments; the
program's own options (--help, --version) are in OPTIONS."""

import argparse
import re
import subprocess
import sys


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def help_section(help_text, title):
    """The entries of a section of CLI11's help ("Options:", "Subcommands:", "Positionals:")."""
    entries, inside = [], False
    for line in help_text.splitlines():
        if line == title + ":":
            inside = True
        elif inside and not line.strip():
            break
        elif inside and re.match(r"  \S", line):
            entries.append(line.split()[0])
    return entries


def names_in(help_text):
    """The option names and the argument names of a help text: "-f,--file" gives both."""
    names = []
    for entry in help_section(help_text, "Options"):
        names += [re.split(r"[=:]", name)[0] for name in entry.split(",")]
    return names + help_section(help_text, "Positionals")


def page_sections(page_text):
    """The page as {section title: text}, with each subsection ("vantrel send ...") apart."""
    sections, title = {}, ""
    for line in page_text.splitlines():
        if re.match(r"\S", line):
            title = line.strip()
        elif re.match(r"   \S", line):
            title = line.strip()
        else:
            sections[title] = sections.get(title, "") + line + "\n"
    return sections


def mentions(text, name):
    return re.search(r"(?<![\w-])" + re.escape(name) + r"(?![\w-])", text) is not None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vantrel", required=True)
    parser.add_argument("--page", required=True, help="the built vantrel.1.gz")
    options = parser.parse_args()

    # Wide enough that no line breaks, and so nothing is hyphenated.
    page = run(["man", "-l", options.page], env={"LC_ALL": "C", "MANWIDTH": "1000",
                                                 "PATH": "/usr/bin:/bin", "MAN_KEEP_FORMATTING": ""})
    sections = page_sections(page)
    top_help = run([options.vantrel, "--help"])
    global_options = sections.get("OPTIONS", "")
    missing = [f"OPTIONS: {name}" for name in names_in(top_help)
               if not mentions(global_options, name)]

    subcommands = help_section(top_help, "Subcommands")
    if not subcommands:
        sys.exit("vantrel --help lists no subcommands")
    checked = 0
    for subcommand in subcommands:
        titles = [t for t in sections if re.fullmatch(rf"vantrel {subcommand}( .*)?", t)]
        if not titles:
            missing.append(f"a section 'vantrel {subcommand}'")
            continue
        text = sections[titles[0]]
        for name in names_in(run([options.vantrel, subcommand, "--help"])):
            checked += 1
            if not mentions(text, name) and not mentions(global_options, name):
                missing.append(f"vantrel {subcommand}: {name}")
    if missing:
        print("vantrel(1) does not document:\n  " + "\n  ".join(missing))
        return 1
    print(f"vantrel(1) documents {len(subcommands)} subcommands and their {checked} options and "
          "arguments")
    return 0


if __name__ == "__main__":
    sys.exit(main())
