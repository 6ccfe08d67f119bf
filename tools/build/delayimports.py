#!/usr/bin/env python3
"""delayimports.py - delay-load import libraries for MinGW: for each system library named, a
lib<name>.a in OUTDIR that imports the same functions as the toolchain's own import library,
but loads the DLL at the first call instead of at process start.

    delayimports.py NM OBJDUMP DLLTOOL LIBDIR OUTDIR i686|x86_64 NAME...

(ar is the one beside NM.)

A library found first in OUTDIR (link with -L OUTDIR) replaces the usual one. Data exports
cannot be delay-loaded; they are left out, so a program that uses one fails to link. Members of
the toolchain's library that are code of their own rather than imports (libgdiplus.a keeps the
C++ wrapper's cached objects in one) are copied into the new library.
"""
import os
import re
import subprocess
import sys
import tempfile


def functions_of(nm, library, i686):
    """The function exports of an import library, as a .def file names them."""
    out = subprocess.run([nm, "-g", "--defined-only", library], check=True, capture_output=True,
                         text=True).stdout
    thunks, imports = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) != 3:
            continue
        kind, name = parts[1], parts[2]
        if kind == "T":
            thunks.add(name)
        elif kind == "I" and name.startswith("__imp_"):
            imports.add(name[len("__imp_"):])
    # A function has a thunk beside its import slot; i686 symbols carry a leading underscore.
    names = sorted(thunks & imports)
    if i686:
        names = [n[1:] for n in names if n.startswith("_")]
    return names


def own_members(nm, library):
    """Members that define symbols but no import: code and data of the library itself."""
    out = subprocess.run([nm, "-A", "-g", "--defined-only", library], check=True, capture_output=True,
                         text=True).stdout
    defines, imports = set(), set()
    for line in out.splitlines():
        where, _, rest = line.rpartition(":")
        parts = rest.split()
        if len(parts) != 3:
            continue
        member = where.rsplit(":", 1)[-1]
        kind, name = parts[1], parts[2]
        defines.add(member)
        if kind in ("I", "i") or "_head_" in name or "_iname" in name or "NULL_THUNK" in name \
                or "IMPORT_DESCRIPTOR" in name:
            imports.add(member)
    return sorted(defines - imports)


def dll_name_of(objdump, library, fallback):
    """The DLL an import library refers to, as its members record it."""
    out = subprocess.run([objdump, "-s", "-j", ".idata$7", library], capture_output=True, text=True).stdout
    for match in re.finditer(r"^\s*[0-9a-f]+ ((?:[0-9a-f]{2,8} ?)+)", out, re.M):
        raw = bytes.fromhex("".join(match.group(1).split()))
        text = raw.split(b"\0")[0].decode("ascii", "replace")
        if text.lower().endswith((".dll", ".drv")):
            return text
    return fallback


def main():
    nm, objdump, dlltool, libdir, outdir, arch = sys.argv[1:7]
    names = sys.argv[7:]
    i686 = arch == "i686"
    ar = nm[:-2] + "ar" if nm.endswith("nm") else "ar"
    os.makedirs(outdir, exist_ok=True)
    for name in names:
        library = os.path.join(libdir, f"lib{name}.a")
        dll = dll_name_of(objdump, library, f"{name}.dll")
        functions = functions_of(nm, library, i686)
        if not functions:
            sys.exit(f"delayimports: no functions in {library}")
        with tempfile.NamedTemporaryFile("w", suffix=".def", delete=False) as d:
            d.write(f"LIBRARY {dll}\nEXPORTS\n" + "".join(f"  {f}\n" for f in functions))
        try:
            command = [dlltool, "--input-def", d.name, "--dllname", dll,
                       "--output-delaylib", os.path.join(outdir, f"lib{name}.a")]
            if i686:
                command.append("--kill-at")
            subprocess.run(command, check=True)
        finally:
            os.unlink(d.name)
        members = own_members(nm, library)
        if members:
            with tempfile.TemporaryDirectory() as work:
                library_path = os.path.abspath(library)
                subprocess.run([ar, "x", library_path] + members, check=True, cwd=work)
                subprocess.run([ar, "rs", os.path.abspath(os.path.join(outdir, f"lib{name}.a"))] + members,
                               check=True, cwd=work)


if __name__ == "__main__":
    main()
