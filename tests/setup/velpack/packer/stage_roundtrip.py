#!/usr/bin/env python3
"""stage_roundtrip.py FOLDER - writes the round-trip payload: shapes whose bytes, times and
attributes an install must keep (fixed times with sub-second parts, before 1980 and after 2038, a
read-only file, a dot file, which Windows sees hidden, an empty file and folder, a non-ASCII name,
a program for the x86 filter, a file over one LZMA2 block)."""
import os
import random
import shutil
import sys

# (name, bytes or None for a folder, mtime in ns since 1970, read-only)
def entries(program):
    rng = random.Random(28)
    big = bytes(rng.getrandbits(8) for _ in range(3 << 20))
    return [
        ("readme.txt", b"round trip\r\n" * 50, 1700000000_123456700, False),
        ("locked.cfg", b"read only\n", 1600000000_000000000, True),
        (".hidden", b"hidden by its dot\n", 1500000000_500000000, False),
        ("empty.bin", b"", 1400000000_000000000, False),
        ("empty folder", None, 1300000000_000000000, False),
        ("sub/深/名字.txt", "中文内容\n".encode("utf-8"), 315532800_000000000 - 86400_000000000, False),
        ("sub/late.dat", b"\x00\x01" * 999, 2300000000_000000000, False),
        ("bin/tool.exe", program, 1650000000_000000100, False),
        ("bin/big.dat", big, 1650000001_000000000, False),
    ]


def main(folder, program_path):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(program_path, "rb") as f:
        program = f.read()
    folders = []
    for name, data, mtime, read_only in entries(program):
        path = os.path.join(folder, *name.split("/"))
        if data is None:
            os.makedirs(path, exist_ok=True)
            folders.append((path, mtime))
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, ns=(mtime, mtime))
        if read_only:
            os.chmod(path, 0o444)
    for path, mtime in folders:
        os.utime(path, ns=(mtime, mtime))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: stage_roundtrip.py FOLDER PROGRAM")
    main(sys.argv[1], sys.argv[2])
