#!/usr/bin/env python3
"""make_fixtures.py SEVENZIP TREE OUTDIR - the archives the extraction tests embed or open.

tree.7z          the TREE folder plus generated parts (fixed times, a read-only file, a path longer
                 than 260 characters), several solid blocks; written as 7zz makes it
tree.payload     the same with its first two bytes exchanged, as payload resources are stored
corrupt.payload  tree.payload with its first solid block damaged (the header intact)
truncated.payload  the first half of tree.payload
attrs.payload    entries with chosen attributes and times (written by store_7z below)
evil_N.payload   a good file followed by one entry whose name must be refused
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

# 2001-02-03 04:05:06 UTC, as the tests expect it.
FIXED_TIME = 981173106
FILETIME_EPOCH = 11644473600
LONG_PARTS = ["long_" + c * 60 for c in "xyz"] + ["deep_" + "w" * 60 + ".txt"]

EVIL_NAMES = ["../evil.txt", "a/../../evil.txt", "..\\evil.txt", "/evil.txt", "\\evil.txt",
              "C:evil.txt", "C:/evil.txt", "a/b:stream.txt", "NUL", "con.txt", "a/COM1.log",
              "a/./../evil.txt", "", "a//b.txt", ".. /evil.txt"]


def exchange_head(data):
    data = bytearray(data)
    data[0], data[1] = data[1], data[0]
    return bytes(data)


def number(v):
    """7z variable-length number."""
    for n in range(8):
        if v < (1 << (7 * (n + 1))):
            first = ((0xFF << (8 - n)) & 0xFF) | (v >> (8 * n))
            return bytes([first]) + (v & ((1 << (8 * n)) - 1)).to_bytes(n, "little")
    return b"\xff" + v.to_bytes(8, "little")


def bits(flags):
    out = bytearray((len(flags) + 7) // 8)
    for i, f in enumerate(flags):
        if f:
            out[i // 8] |= 0x80 >> (i % 8)
    return bytes(out)


def prop(pid, payload):
    return bytes([pid]) + number(len(payload)) + payload


def store_7z(entries):
    """A 7z archive with the Copy method. entries: (name, bytes or None for a folder, mtime or
    None, attributes or None)."""
    streams = [e for e in entries if e[1]]
    packed = b"".join(e[1] for e in streams)
    h = bytearray(b"\x01")  # header
    if streams:
        h += b"\x04"  # main streams
        h += b"\x06" + number(0) + number(1) + b"\x09" + number(len(packed)) + b"\x00"
        h += b"\x07\x0b" + number(1) + b"\x00" + number(1) + b"\x01\x00"  # one folder, Copy
        h += b"\x0c" + number(len(packed)) + b"\x00"
        h += b"\x08\x0d" + number(len(streams))
        h += b"\x09" + b"".join(number(len(e[1])) for e in streams[:-1])
        h += b"\x0a\x01" + b"".join(struct.pack("<I", zlib.crc32(e[1])) for e in streams)
        h += b"\x00\x00"
    h += b"\x05" + number(len(entries))
    empty = [not e[1] for e in entries]
    if any(empty):
        h += prop(0x0E, bits(empty))
        h += prop(0x0F, bits([e[1] is not None for e in entries if not e[1]]))
    h += prop(0x11, b"\x00" + b"".join((e[0] + "\0").encode("utf-16-le") for e in entries))
    for pid, field, size in ((0x14, 2, "<Q"), (0x15, 3, "<I")):
        defined = [e[field] is not None for e in entries]
        if any(defined):
            body = (b"\x01" if all(defined) else b"\x00" + bits(defined)) + b"\x00"
            body += b"".join(struct.pack(size, e[field]) for e in entries if e[field] is not None)
            h += prop(pid, body)
    h += b"\x00\x00"
    start = struct.pack("<QQI", len(packed), len(h), zlib.crc32(h))
    return b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start)) + start + packed + bytes(h)


def filetime(unix):
    return (unix + FILETIME_EPOCH) * 10000000


def build_tree(sevenzip, tree, out):
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "tree")
        shutil.copytree(tree, root)
        long_file = os.path.join(root, *LONG_PARTS)
        os.makedirs(os.path.dirname(long_file))
        with open(long_file, "w") as f:
            f.write("far down\n")
        for folder, dirs, files in os.walk(root):
            for name in files:
                os.utime(os.path.join(folder, name), (FIXED_TIME, FIXED_TIME))
        os.chmod(os.path.join(root, "ro.txt"), 0o444)
        archive = os.path.join(tmp, "tree.7z")
        subprocess.run([sevenzip, "a", "-t7z", "-mx=5", "-ms=2f", "-bd", "-bso0", archive, "."],
                       cwd=root, check=True)
        with open(archive, "rb") as f:
            return f.read()


def main():
    sevenzip, tree, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    tree_7z = build_tree(sevenzip, tree, out)
    payload = exchange_head(tree_7z)
    # Damage the first packed stream (the first solid block), not the header behind the streams.
    corrupt = bytearray(payload)
    for i in range(36, 44):
        corrupt[i] ^= 0x5A
    ro, hidden, system = 0x01, 0x02, 0x04
    archive_bit, normal = 0x20, 0x80
    t = filetime(FIXED_TIME)
    attrs = store_7z([
        ("plain.txt", b"plain\n", t, archive_bit),
        ("hidden.txt", b"hidden\n", t, archive_bit | hidden),
        ("readonly.txt", b"read-only\n", t, archive_bit | ro),
        ("normal.txt", b"normal\n", t, normal),
        ("zero.txt", b"zero\n", t, 0),
        ("system.txt", b"system\n", t, archive_bit | system),
        ("unix.txt", b"unix\n", t, 0x8000 | (0o100444 << 16) | archive_bit | ro),
        ("untimed.txt", b"untimed\n", None, None),
        ("dir", None, t, 0x10),
        ("empty.txt", b"", t, archive_bit | hidden),
    ])
    files = {
        "tree.7z": tree_7z,
        "tree.payload": payload,
        "corrupt.payload": bytes(corrupt),
        "truncated.payload": payload[: len(payload) // 2],
        "attrs.payload": exchange_head(attrs),
    }
    for i, name in enumerate(EVIL_NAMES):
        files["evil_%d.payload" % i] = exchange_head(store_7z([
            ("good.txt", b"good\n", filetime(FIXED_TIME), archive_bit),
            (name, b"evil\n", filetime(FIXED_TIME), archive_bit)]))
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
