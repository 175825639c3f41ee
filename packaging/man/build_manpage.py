#!/usr/bin/env python3
"""Builds a manual page from its scdoc source, filling in what the programs and files say.

In the source, the versions come from the build's version header (see versions()): @VERSION@
the product's version, @LIBRARY_VERSION@ the library file's version and @LIBRARY_MAJOR@ its major
number, @LIBRARY_FILE@ its file name (the soname on Linux), @VERSION_TEXT@ the library's version
text, @FORM_CAPTION@ and @APPLICATION_TITLE@ the window's caption and the title of its message
boxes. With --vantrel, @CODE_NAMES@ is what `vantrel names` prints, @EXIT_STATUS@ the exit status
table of `vantrel --help` and @VERSION_REPORT@ what `vantrel --version` prints; with --example,
@EXAMPLE@ is the example program's source. Every fill is taken as it is: a backslash in it
reaches the page as a backslash. The page written is compressed when the output ends in .gz, as
packages install it.
"""

import argparse
import gzip
import re
import subprocess
import sys


def program_output(command):
    return subprocess.run(command, check=True, capture_output=True, text=True,
                          env={"LC_ALL": "C", "PATH": "/usr/bin:/bin"}).stdout


def versions(header):
    """The string definitions of the version header: {"VANTREL_VERSION": "1.0.0", ...}."""
    with open(header) as f:
        return dict(re.findall(r'^#define (\w+) "([^"\\]*)"$', f.read(), re.MULTILINE))


def code_names(vantrel):
    # The names by family, without the note on the other items that follows them: the page
    # describes those in its own words.
    return program_output([vantrel, "names"]).split("\nBesides names")[0].rstrip("\n")


def exit_status_table(vantrel):
    lines = program_output([vantrel, "--help"]).splitlines()
    start = lines.index("Exit status:") + 1
    table = []
    for line in lines[start:]:
        if not line.strip():
            break
        # The help indents the table by two; a wrapped line keeps the rest of its indent, which
        # lines it up under the text of its status.
        table.append(line[2:].rstrip() if line.startswith("  ") else line.strip())
    return "\n".join(table)


def scdoc_literal(text):
    # scdoc reads a backslash as an escape everywhere, in literal blocks too ("\n" would print
    # as "n"): doubled, it prints as one.
    return text.replace("\\", "\\\\")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--scdoc", required=True)
    parser.add_argument("--version-header", required=True, help="the build's vantrel_version.h")
    parser.add_argument("--vantrel", help="the program whose names and statuses are listed")
    parser.add_argument("--example", help="the example program's source")
    options = parser.parse_args()

    with open(options.source) as f:
        text = f.read()
    defined = versions(options.version_header)
    fills = {
        "@VERSION@": lambda: defined["VANTREL_VERSION"],
        "@LIBRARY_VERSION@": lambda: defined["VNTRLK05_LIBRARY_VERSION"],
        "@LIBRARY_FILE@": lambda: defined["VNTRLK05_LIBRARY_FILE"],
        "@LIBRARY_MAJOR@": lambda: defined["VNTRLK05_LIBRARY_VERSION"].split(".")[0],
        "@VERSION_TEXT@": lambda: defined["VNTRLK05_VERSION_TEXT"],
        "@FORM_CAPTION@": lambda: defined["VANTREL_FORM_CAPTION"],
        "@APPLICATION_TITLE@": lambda: defined["VANTREL_APPLICATION_TITLE"],
    }
    if options.vantrel:
        fills["@CODE_NAMES@"] = lambda: code_names(options.vantrel)
        fills["@EXIT_STATUS@"] = lambda: exit_status_table(options.vantrel)
        fills["@VERSION_REPORT@"] = lambda: program_output([options.vantrel, "--version"]).rstrip()
    if options.example:
        fills["@EXAMPLE@"] = lambda: open(options.example).read().rstrip("\n")
    for placeholder, fill in fills.items():
        if placeholder in text:
            text = text.replace(placeholder, scdoc_literal(fill()))
    if "@" in text.replace("@ [", ""):
        leftover = [word for word in text.split() if word.startswith("@") and word.endswith("@")]
        if leftover:
            sys.exit(f"{options.source}: nothing fills {' '.join(leftover)}")

    page = subprocess.run([options.scdoc], input=text.encode(), check=True,
                          capture_output=True).stdout
    if options.output.endswith(".gz"):
        # No name or time in the header, so that the same page gives the same bytes.
        with open(options.output, "wb") as raw, gzip.GzipFile(
                filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as f:
            f.write(page)
    else:
        with open(options.output, "wb") as f:
            f.write(page)


if __name__ == "__main__":
    main()
