#!/usr/bin/env python3
"""Checks the Windows installer from its bytes, without running it: it installs the window, the
command-line sender and the library, the licence and the readme, makes an uninstaller, and holds none of the development
files; its programs and texts are the very files of the ZIP archive that the same build made.
Its licence page, which 7-Zip does not unpack, shows the file that the NSIS script CPack wrote
for it names: that file must be the licence it installs."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile

# What the installer puts into its folder. Uninstall.exe is NSIS's, written there at install.
INSTALLED = {"bin/VNTRLK05.DLL", "bin/vantrelw.exe", "bin/vantrel.exe", "LICENSE.txt", "README.txt",
             "Uninstall.exe"}
# NSIS's own plug-ins, unpacked to a temporary folder while the installer runs.
PLUGINS = "$PLUGINSDIR/"


def installer_files(installer, folder):
    """Unpacks the installer's payload (7-Zip reads NSIS installers) and lists it."""
    subprocess.run(["7z", "x", "-y", f"-o{folder}", installer], check=True,
                   stdout=subprocess.DEVNULL)
    return {os.path.relpath(os.path.join(top, name), folder).replace(os.sep, "/")
            for top, _, names in os.walk(folder) for name in names}


def path_offer_problems(script, options_page):
    """The installer offers to add its bin folder to PATH, not adding it unless asked, and the
    uninstaller takes out what the install added."""
    problems = []
    if not re.search(r'Push \$INSTDIR\\bin\s+StrCmp "ON" "ON" 0 doNotAddToPath', script):
        problems.append("the installer does not offer to add bin to PATH")
    if not re.search(r'StrCmp \$DO_NOT_ADD_TO_PATH_ "1" doNotRemoveFromPath 0\s+'
                     r'Call un.RemoveFromPath', script):
        problems.append("the uninstaller does not take bin out of PATH")
    with open(options_page) as f:
        page = f.read()
    default = re.search(r"\[Field 2\][^[]*Text=Do not add [^\n]*PATH[^[]*State=1", page)
    if default is None:
        problems.append("the installer's PATH page does not choose \"do not add\"")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--installer", required=True)
    parser.add_argument("--zip", required=True, help="the ZIP archive of the same build")
    parser.add_argument("--nsis-script", required=True, help="CPack's project.nsi of the installer")
    options = parser.parse_args()

    problems = []
    with tempfile.TemporaryDirectory() as folder, zipfile.ZipFile(options.zip) as archive:
        files = {f for f in installer_files(options.installer, folder)
                 if not f.startswith(PLUGINS)}
        problems += [f"the installer holds no {f}" for f in sorted(INSTALLED - files)]
        problems += [f"the installer holds {f}, which it should not" for f in sorted(files - INSTALLED)]
        names = [n for n in archive.namelist() if not n.endswith("/")]
        top = os.path.commonpath(names)
        for name in sorted(files & INSTALLED - {"Uninstall.exe"}):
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
