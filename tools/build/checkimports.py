#!/usr/bin/env python3
"""checkimports.py - lists a setup program's import and delay-import tables and fails when it
imports at start a library that is not a KnownDLL on every Windows from Vista to 11: the loader
would look for such a library in the program's own (download) folder first.

    checkimports.py OBJDUMP PROGRAM [LISTING]
    checkimports.py --objdump-text FILE      (the check over saved `objdump -p` text; for tests)

Prints the two lists; LISTING, when given, gets them as lines "import NAME" and "delay NAME".
Exit 0 when every start-time import is allowed, 1 when one is not, 2 on a usage or read error.
"""
import re
import struct
import subprocess
import sys

# KnownDLLs on every Windows from Vista to 11 (the safe intersection), and ntdll, which every
# process has loaded before its imports are resolved.
ALLOWED = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll",
    "shell32.dll", "shlwapi.dll", "ws2_32.dll", "imm32.dll", "comdlg32.dll", "rpcrt4.dll", "psapi.dll",
    "setupapi.dll", "nsi.dll", "normaliz.dll", "wldap32.dll", "imagehlp.dll", "msctf.dll", "ntdll.dll",
}


def tables_of(objdump_text):
    """The DLL names of the import tables and of the delay-import tables in `objdump -p` text."""
    imports, delayed = [], []
    current = None
    for line in objdump_text.splitlines():
        if line.startswith("The Import Tables"):
            current = imports
        elif line.startswith("The Delay Import Tables"):
            current = delayed
        elif line and not line[0].isspace():
            current = None
        match = re.match(r"\s+DLL Name: (\S+)", line)
        if match and current is not None:
            current.append(match.group(1))
    return imports, delayed


def refused(imports):
    """The start-time imports that are not allowed, in table order."""
    return [name for name in imports if name.lower() not in ALLOWED]


def delay_descriptors(path):
    """DLL names of the delay-load descriptors in a PE file. GNU ld leaves the delay-import
    directory empty, so the descriptors are found by their form: attributes 1 (addresses are
    image-relative), a name that ends in ".dll", handle, address and name tables inside the image,
    no bound or unload table."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections_count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    image_size = struct.unpack_from("<I", data, pe + 24 + 56)[0]
    directories = pe + 24 + (96 if magic == 0x10B else 112)
    delay_rva, delay_size = struct.unpack_from("<II", data, directories + 13 * 8)
    sections = []
    for i in range(sections_count):
        at = pe + 24 + optional_size + 40 * i
        vsize, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
        sections.append((rva, max(vsize, raw_size), raw, raw_size))

    def file_offset(rva):
        for start, size, raw, raw_size in sections:
            if start <= rva < start + size and rva - start < raw_size:
                return raw + rva - start
        return None

    def name_at(rva):
        at = file_offset(rva)
        if at is None:
            return None
        end = data.find(b"\0", at, at + 260)
        text = data[at:end] if end > at else b""
        if not text or not all(32 < c < 127 for c in text):
            return None
        name = text.decode("ascii")
        return name if name.lower().endswith(".dll") else None

    candidates = []
    if delay_rva and delay_size:
        at = file_offset(delay_rva)
        while at is not None and at + 32 <= len(data):
            candidates.append(at)
            if not any(data[at:at + 32]):
                break
            at += 32
    else:
        for _, _, raw, raw_size in sections:
            candidates.extend(range(raw, raw + raw_size - 31, 4))
    names = []
    for at in candidates:
        attrs, name_rva, hmod, iat, int_, bound, unload, stamp = struct.unpack_from("<8I", data, at)
        if attrs != 1 or bound or unload or stamp:
            continue
        if not all(0 < rva < image_size for rva in (name_rva, hmod, iat, int_)):
            continue
        name = name_at(name_rva)
        if name and name not in names:
            names.append(name)
    return names


def report(imports, delayed, listing=None):
    print("imports at start: " + " ".join(imports))
    print("delay imports: " + (" ".join(delayed) if delayed else "(none)"))
    if listing:
        with open(listing, "w") as out:
            out.writelines(f"import {n}\n" for n in imports)
            out.writelines(f"delay {n}\n" for n in delayed)
    bad = refused(imports)
    for name in bad:
        print(f"checkimports: {name} is imported at start but is not a KnownDLL on every Windows: "
              "add it to vel_delay_dlls (cmake/velsetup.cmake)", file=sys.stderr)
    return 1 if bad else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--objdump-text":
        imports, delayed = tables_of(open(argv[2]).read())
        return report(imports, delayed)
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    objdump, program = argv[1], argv[2]
    result = subprocess.run([objdump, "-p", program], capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stderr, file=sys.stderr)
        return 2
    imports, delayed = tables_of(result.stdout)
    if not imports:
        print(f"checkimports: no import table read from {program}", file=sys.stderr)
        return 2
    if not delayed:
        delayed = delay_descriptors(program)
    return report(imports, delayed, argv[3] if len(argv) == 4 else None)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
