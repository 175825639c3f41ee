#!/usr/bin/env python3
"""Checks the Windows installer from its bytes, without running it: it installs every file of the
ZIP archive that the same build made (the programs, the library, the development files, the
licence and the readme), the very same files, and makes an uninstaller; it carries path_entry.exe,
its PATH editor, and its script never writes PATH through NSIS strings, which are too short for a
long PATH. Its licence page, which 7-Zip does not unpack, shows the file that the NSIS script CPack
wrote for it names: that file must be the licence it installs."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile

# What the installer writes into its folder beside the ZIP archive's files: NSIS's uninstaller.
UNINSTALLER = "Uninstall.exe"
# NSIS's own plug-ins and the installer's helpers, unpacked to a temporary folder while it runs.
PLUGINS = "$PLUGINSDIR/"
PATH_EDITOR = PLUGINS + "path_entry.exe"


def installer_files(installer, folder):
    """Unpacks the installer's payload (7-Zip reads NSIS installers) and lists it."""
    subprocess.run(["7z", "x", "-y", f"-o{folder}", installer], check=True,
                   stdout=subprocess.DEVNULL)
    return {os.path.relpath(os.path.join(top, name), folder).replace(os.sep, "/")
            for top, _, names in os.walk(folder) for name in names}


def path_offer_problems(script, options_page):
    """The options page offers the three PATH choices, "do not add" chosen; the script leaves PATH
    to path_entry.exe: an NSIS string would cut a PATH longer than 1,024 characters."""
    problems = []
    if re.search(r'(ReadEnvStr|ReadRegStr|WriteRegStr|WriteRegExpandStr)\s.*"PATH"', script):
        problems.append("the installer's script reads or writes PATH itself")
    if not re.search(r'path_entry\.exe" \$0 \$1', script):
        problems.append("the installer's script does not run path_entry.exe")
    with open(options_page) as f:
        page = f.read()
    for field, choice, state in (("2", "Do not add", "1"), ("3", "for all users", "0"),
                                 ("4", "for the current user", "0")):
        if not re.search(rf"\[Field {field}\][^[]*Text=[^\n]*{choice}[^[]*State={state}", page):
            problems.append(f"the PATH page's choice {field} is not \"{choice}\", state {state}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--installer", required=True)
    parser.add_argument("--zip", required=True, help="the ZIP archive of the same build")
    parser.add_argument("--nsis-script", required=True, help="CPack's project.nsi of the installer")
    options = parser.parse_args()

    problems = []
    with tempfile.TemporaryDirectory() as folder, zipfile.ZipFile(options.zip) as archive:
        unpacked = installer_files(options.installer, folder)
        files = {f for f in unpacked if not f.startswith(PLUGINS)}
        if PATH_EDITOR not in unpacked:
            problems.append(f"the installer carries no {PATH_EDITOR}")
        names = [n for n in archive.namelist() if not n.endswith("/")]
        top = os.path.commonpath(names)
        expected = {n[len(top) + 1:] for n in names} | {UNINSTALLER}
        problems += [f"the installer holds no {f}" for f in sorted(expected - files)]
        problems += [f"the installer holds {f}, which the ZIP archive does not"
                     for f in sorted(files - expected)]
        for name in sorted(files & expected - {UNINSTALLER}):
            with open(os.path.join(folder, name), "rb") as installed:
                if installed.read() != archive.read(f"{top}/{name}"):
                    problems.append(f"{name} differs from the ZIP archive's")
        with open(options.nsis_script) as f:
            script = f.read()
        pages = re.findall(r'^\s*!insertmacro MUI_PAGE_LICENSE "([^"]+)"', script, re.MULTILINE)
        problems += path_offer_problems(script, os.path.join(os.path.dirname(options.nsis_script),
                                                             "NSIS.InstallOptions.ini"))
        if len(pages) != 1:
            problems.append(f"the installer has {len(pages)} licence pages, not one")
        else:
            with open(pages[0], "rb") as shown:
                if shown.read() != archive.read(f"{top}/LICENSE.txt"):
                    problems.append(f"the licence page shows {pages[0]}, not LICENSE.txt")

    if problems:
        print("\n".join(problems))
        return 1
    print(f"{os.path.basename(options.installer)}: {', '.join(sorted(files))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
