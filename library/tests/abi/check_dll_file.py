#!/usr/bin/env python3
"""Checks the built VNTRLK05.DLL from its file: the export table, the stack each export clears
(32-bit stdcall), the imported DLLs and the version resource.

usage: check_dll_file.py --objdump OBJDUMP --windres WINDRES [--stdcall] DLL
"""
import argparse
import re
import struct
import subprocess
import sys

EXPORTS = ["SER_CLOSE", "SER_OPEN", "SER_RAWSEND", "SER_RAWSEND_BV", "SER_SEND", "SER_SEND_BV",
           "SER_VERSINFO"]
# Bytes of arguments each export removes from the stack on return: two integers or one pointer.
ARGUMENT_BYTES = {"SER_CLOSE": 0, "SER_OPEN": 8, "SER_RAWSEND": 4, "SER_RAWSEND_BV": 4,
                  "SER_SEND": 4, "SER_SEND_BV": 4, "SER_VERSINFO": 0}
# Part of every Windows installation; nothing of the compiler's runtime.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "oleaut32.dll", "ntdll.dll", "user32.dll",
               "advapi32.dll", "ucrtbase.dll"}
VERSION_RESOURCE = [
    r"FILEVERSION 5, 0, 0, 0\n",
    r"PRODUCTVERSION 5, 0, 0, 0\n",
    r'BLOCK "040904E4"',
    r'VALUE "FileDescription", "DLL"\n',
    r'VALUE "FileVersion", "Version 1.0"\n',
    r'VALUE "InternalName", "VNTRLK04"\n',
    r'VALUE "OriginalFilename", "VNTRLK04.DLL"\n',
    r'VALUE "ProductName", "Vantrel DLL"\n',
    r'VALUE "ProductVersion", "Version 1.0"\n',
    r'VALUE "Translation", 0x409, 1252\n',
]

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


class PeFile:
    """Just enough of the PE format to read the export directory."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.is_64 = magic == 0x20B
        self.image_base = (struct.unpack_from("<Q", data, optional + 24)[0] if self.is_64
                           else struct.unpack_from("<I", data, optional + 28)[0])
        directories = optional + (112 if self.is_64 else 96)
        self.export_rva, self.export_size = struct.unpack_from("<II", data, directories)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} is in no section")

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def exports(self):
        """(ordinal, name or None, RVA) for every exported function."""
        d = self.export_rva
        base, functions, names = self.u32(d + 16), self.u32(d + 20), self.u32(d + 24)
        address_table, name_table, ordinal_table = self.u32(d + 28), self.u32(d + 32), self.u32(d + 36)
        named = {}
        for i in range(names):
            index = struct.unpack_from("<H", self.data, self.offset(ordinal_table + 2 * i))[0]
            named[index] = self.string(self.u32(name_table + 4 * i))
        return [(base + i, named.get(i), self.u32(address_table + 4 * i)) for i in range(functions)]


def check_exports(pe):
    exports = pe.exports()
    found = [(ordinal, name) for ordinal, name, _ in exports]
    expected = [(i + 1, name) for i, name in enumerate(EXPORTS)]
    check(found == expected, f"exports {found}, expected {expected}")
    return {name: rva for _, name, rva in exports}


def disassembly(objdump, dll):
    """Function name -> its instructions, as objdump shows them."""
    text = subprocess.run([objdump, "-d", "--no-show-raw-insn", dll], check=True,
                          capture_output=True, text=True).stdout
    functions, starts, current = {}, {}, None
    for line in text.splitlines():
        label = re.match(r"^([0-9a-f]+) <(.+)>:$", line)
        if label:
            current = label.group(2)
            starts[int(label.group(1), 16)] = current
            functions[current] = []
        elif current and re.match(r"^\s*[0-9a-f]+:\t", line):
            functions[current].append(line.split("\t", 1)[1].strip())
    return functions, starts


def returns_of(function, functions, seen):
    """The ret instructions that end a call of function: its own, those of its cold part, and
    those of whatever it jumps to as a thunk or tail call."""
    if function in seen:
        return set()
    seen.add(function)
    rets = set()
    for part in (function, function + ".cold"):
        for instruction in functions.get(part, []):
            if instruction.startswith("ret"):
                rets.add(instruction)
            jump = re.match(r"^jmp\s+[0-9a-f]+ <([^+>]+)>$", instruction)
            if jump and jump.group(1) not in (function, function + ".cold"):
                rets |= returns_of(jump.group(1), functions, seen)
    return rets


def check_stack_cleanup(pe, rvas, objdump, dll):
    functions, starts = disassembly(objdump, dll)
    for name, argument_bytes in ARGUMENT_BYTES.items():
        function = starts.get(pe.image_base + rvas.get(name, 0))
        if function is None:
            failures.append(f"{name}: no code at its export address")
            continue
        expected = {f"ret    ${argument_bytes:#x}"} if argument_bytes else {"ret"}
        rets = returns_of(function, functions, set())
        check(rets == expected, f"{name} ({function}) returns with {sorted(rets)}, expected "
              f"{sorted(expected)}")


# The calls of overlapped or cancelled I/O.
OVERLAPPED_IO_CALLS = {"CancelIo", "CancelIoEx", "CancelSynchronousIo", "GetOverlappedResult",
                       "GetOverlappedResultEx"}


def check_imports(objdump, dll):
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    imported = {m.lower() for m in re.findall(r"DLL Name: (\S+)", text)}
    check(imported <= SYSTEM_DLLS, f"imports {sorted(imported - SYSTEM_DLLS)} besides system DLLs")
    check({"kernel32.dll", "oleaut32.dll"} <= imported, f"imports {sorted(imported)}")
    # The library's port is a synchronous handle with one WriteFile a write: none of the calls
    # that overlapped I/O or a cancelled write need (those are vantrel.exe's alone).
    functions = set(re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\w+)$", text, re.MULTILINE))
    check("WriteFile" in functions, "imports no WriteFile: the import table was not read")
    overlapped = functions & OVERLAPPED_IO_CALLS
    check(not overlapped, f"imports {sorted(overlapped)}: the port must stay synchronous")


def check_version_resource(windres, dll):
    rc = subprocess.run([windres, "-i", dll, "-O", "rc"], check=True, capture_output=True,
                        text=True).stdout
    for entry in VERSION_RESOURCE:
        check(re.search(entry.replace("(", r"\(").replace(")", r"\)"), rc) is not None,
              f"version resource lacks {entry!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--windres", required=True)
    parser.add_argument("--stdcall", action="store_true")
    parser.add_argument("dll")
    args = parser.parse_args()
    with open(args.dll, "rb") as f:
        pe = PeFile(f.read())
    rvas = check_exports(pe)
    if args.stdcall:
        check_stack_cleanup(pe, rvas, args.objdump, args.dll)
    check_imports(args.objdump, args.dll)
    check_version_resource(args.windres, args.dll)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("all checks passed:", args.dll)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
