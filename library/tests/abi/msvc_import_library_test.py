#!/usr/bin/env python3
"""An MSVC-style caller linked against the library's import libraries as an MSVC user links it:
the header compiled by clang for the MSVC target, linked by lld-link (which reads and writes the
import libraries that Microsoft's lib and link do), and the program's import table read back. It
must import the seven functions by their undecorated names from VNTRLK05.DLL and nothing else.
Each --import-lib is tried, and with --def also the library that `lld-link /def:` makes from the
export table (the stand-in for `lib /def:`), which must link only where --def-links says so."""

import argparse
import os
import re
import subprocess
import sys
import tempfile

EXPORTS = ["SER_CLOSE", "SER_OPEN", "SER_RAWSEND", "SER_RAWSEND_BV", "SER_SEND", "SER_SEND_BV",
           "SER_VERSINFO"]

CALLER = r"""
#include "vntrlk05.h"
int __stdcall caller_entry(void) {
  VNTRLK05_TEXT text = SER_VERSINFO();
  if (SER_OPEN(1, 9600) == 0) return 1;
  SER_SEND_BV(text);
  SER_RAWSEND_BV(text);
  SER_SEND(&text);
  SER_RAWSEND(&text);
  return SER_CLOSE() == -1 ? 0 : 2;
}
"""


def imports(readobj, program):
    """{DLL name: [imported names]} of a program."""
    dump = subprocess.run([readobj, "--coff-imports", program], check=True, capture_output=True,
                          text=True).stdout
    table = {}
    for block in re.findall(r"Import \{(.*?)\}", dump, re.DOTALL):
        dll = re.search(r"Name: (\S+)", block).group(1)
        table[dll] = re.findall(r"Symbol: (\S+)", block)
    return table


def link_problems(options, caller, import_lib, program):
    linked = subprocess.run([options.lld_link, "/entry:caller_entry", "/subsystem:console",
                             "/nodefaultlib", f"/machine:{options.machine}", caller, import_lib,
                             f"/out:{program}"], capture_output=True, text=True)
    if linked.returncode != 0:
        first_error = linked.stderr.strip().splitlines()[0]
        return [f"{os.path.basename(import_lib)} does not link: {first_error}"]
    table = imports(options.readobj, program)
    expected = {"VNTRLK05.DLL": EXPORTS}
    if table != expected:
        return [f"linked with {os.path.basename(import_lib)}, the program imports {table}, "
                f"not {expected}"]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--clang", required=True)
    parser.add_argument("--lld-link", required=True)
    parser.add_argument("--readobj", required=True)
    parser.add_argument("--machine", required=True, choices=["x86", "x64"])
    parser.add_argument("--include", required=True, help="the folder of vntrlk05.h")
    parser.add_argument("--import-lib", action="append", default=[])
    parser.add_argument("--def", dest="def_file", help="the export table shipped beside them")
    parser.add_argument("--def-links", choices=["yes", "no"], default="yes")
    options = parser.parse_args()
    target = {"x86": "i686-pc-windows-msvc", "x64": "x86_64-pc-windows-msvc"}[options.machine]

    problems = []
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "caller.c")
        caller = os.path.join(folder, "caller.obj")
        with open(source, "w") as f:
            f.write(CALLER)
        subprocess.run([options.clang, f"--target={target}", "-ffreestanding", "-Wall", "-Werror",
                        "-I", options.include, "-c", source, "-o", caller], check=True)
        for import_lib in options.import_lib:
            problems += link_problems(options, caller, import_lib,
                                      os.path.join(folder, "caller.exe"))
        if options.def_file:
            made = os.path.join(folder, "from_def.lib")
            subprocess.run([options.lld_link, f"/def:{options.def_file}",
                            f"/machine:{options.machine}", f"/out:{made}"], check=True)
            found = link_problems(options, caller, made, os.path.join(folder, "from_def.exe"))
            if options.def_links == "yes":
                problems += found
            elif not found:
                problems.append("lld-link /def: now makes a working import library: say so in "
                                "README.txt and the header")
            else:
                print(f"as expected, lld-link /def: does not: {found[0]}")
    if problems:
        print("\n".join(problems))
        return 1
    print(f"{options.machine}: {len(options.import_lib)} import libraries link a caller that "
          f"imports {', '.join(EXPORTS)} from VNTRLK05.DLL")
    return 0


if __name__ == "__main__":
    sys.exit(main())
