#!/usr/bin/env python3
"""Checks a Windows ZIP archive of Vantrel: it holds the library, its import libraries (MinGW and
MSVC), export table, header, callers' examples and package files, the window, the command-line sender, the licence (the project's LICENSE, with Windows
line ends) and the readme, and no other program; and every DLL that its programs import is one
Windows brings (one that Wine, which stands in for it here, has in its system folder) or one that
the archive holds."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile

REQUIRED = [
    "bin/VNTRLK05.DLL", "bin/vantrelw.exe", "bin/vantrel.exe", "include/vntrlk05.h", "lib/libVNTRLK05.dll.a",
    "lib/vntrlk05.def", "lib/cmake/vntrlk05/vntrlk05Config.cmake",
    "lib/cmake/vntrlk05/vntrlk05ConfigVersion.cmake", "lib/pkgconfig/vntrlk05.pc",
    "LICENSE.txt", "README.txt", "lib/VNTRLK05.lib", "examples/send_text.c", "examples/Vntrlk05.cs",
    "examples/SendText.cs", "examples/Vntrlk05.vb", "examples/Vntrlk05.bas",
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zip", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--system-dir", required=True, help="Wine's folder of system DLLs")
    parser.add_argument("--license", required=True, help="the project's LICENSE")
    options = parser.parse_args()

    problems = []
    with zipfile.ZipFile(options.zip) as archive, tempfile.TemporaryDirectory() as tmp:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        top = os.path.commonpath(names)
        files = {os.path.relpath(n, top): n for n in names}
        problems += [f"missing {f}" for f in REQUIRED if f not in files]
        programs = [f for f in files if f.lower().endswith((".exe", ".dll"))]
        problems += [f"unexpected program {f}" for f in programs if f not in REQUIRED]

        shipped = {os.path.basename(f).lower() for f in programs}
        system = {f.lower() for f in os.listdir(options.system_dir)}
        archive.extractall(tmp)
        for program in programs:
            dump = subprocess.run([options.objdump, "-p", os.path.join(tmp, files[program])],
                                  check=True, capture_output=True, text=True).stdout
            for dll in re.findall(r"DLL Name: (\S+)", dump):
                if dll.lower() not in shipped and dll.lower() not in system:
                    problems.append(f"{program} imports {dll}, which neither Windows nor the "
                                    "archive has")
        for text in ("LICENSE.txt", "README.txt", "examples/Vntrlk05.bas"):
            if text in files and b"\r\n" not in archive.read(files[text]):
                problems.append(f"{text} has no Windows line ends")
        with open(options.license, "rb") as f:
            license_text = f.read().replace(b"\n", b"\r\n")
        if "LICENSE.txt" in files and archive.read(files["LICENSE.txt"]) != license_text:
            problems.append("LICENSE.txt is not the project's LICENSE")

    if problems:
        print("\n".join(problems))
        return 1
    print(f"{os.path.basename(options.zip)}: {len(files)} files, {len(programs)} programs whose "
          "imports are all met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
