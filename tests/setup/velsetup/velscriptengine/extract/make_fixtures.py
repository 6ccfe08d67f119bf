#!/usr/bin/env python3
"""make_fixtures.py SEVENZIP TREE OUTDIR - the archives the extraction tests embed or open.

tree.7z          the TREE folder plus generated parts (fixed times, a read-only file, a path longer
                 than 260 characters), several solid blocks; written as 7zz makes it
tree.payload     the same with its first two bytes exchanged, as payload resources are stored
corrupt.payload  tree.payload with its first solid block damaged (the header intact)
truncated.payload  the first half of tree.payload
attrs.payload    entries with chosen attributes and times (written by store_7z below)
evil_N.payload   a good file followed by one entry whose name must be refused
stream_*.payload two files of a little over 1 MiB each (stream_a.bin, stream_c.bin) in one solid
                 block with a 64 KiB window where the method has one, so each spans several decoder
                 buffers and window turns: lzma2 (written here, with an empty file between the two),
                 lzma, ppmd, bcj, bcj2, delta (7zz); damaged is lzma2 with its second file's packed
                 bytes damaged
"""
import lzma
import os
import random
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
              "a/./../evil.txt", "", "a//b.txt", ".. /evil.txt",
              # Names Windows would trim or cannot hold, which the install manifest could not record.
              "trail.", "dir /evil.txt", "a?b.txt"]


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


# The folder's single coder: (method id with its properties as a coder record, packing function).
COPY = (b"\x01\x00", lambda data: data)
# LZMA2 with a 64 KiB dictionary (properties byte 8): the raw stream is 7z's LZMA2 coder stream.
LZMA2_64K = (b"\x21\x21\x01\x08", lambda data: lzma.compress(
    data, format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA2, "dict_size": 1 << 16}]))


def store_7z(entries, coder=COPY):
    """A 7z archive, every stream in one folder of one coder. entries: (name, bytes or None for a
    folder, mtime or None, attributes or None); an empty file among the others keeps its place."""
    streams = [e for e in entries if e[1]]
    unpacked = b"".join(e[1] for e in streams)
    packed = coder[1](unpacked)
    h = bytearray(b"\x01")  # header
    if streams:
        h += b"\x04"  # main streams
        h += b"\x06" + number(0) + number(1) + b"\x09" + number(len(packed)) + b"\x00"
        h += b"\x07\x0b" + number(1) + b"\x00" + number(1) + coder[0]  # one folder, one coder
        h += b"\x0c" + number(len(unpacked)) + b"\x00"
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


def stream_content(seed, size):
    """Text rows with an x86 call opcode now and then (for the branch filters)."""
    rng = random.Random(seed)
    out = bytearray()
    row = 0
    while len(out) < size:
        out += b"row %07d %s\n" % (row, b"ok" if rng.random() < 0.9 else b"\xe8\x10\x20\x30\x40")
        row += 1
    return bytes(out[:size])


STREAM_SIZE = 1100000  # several of the chunks the decoder hands over, and past 1 MiB
STREAM_METHODS = {"lzma": "-m0=LZMA:d=64k", "ppmd": "-m0=PPMd:mem=1m:o=6", "bcj": "-mf=BCJ -m0=LZMA2:d=64k",
                  "bcj2": "-mf=BCJ2 -m0=LZMA:d=64k", "delta": "-mf=Delta:4 -m0=LZMA2:d=64k"}


def stream_fixtures(sevenzip):
    a, c = stream_content(1, STREAM_SIZE), stream_content(2, STREAM_SIZE)
    t = filetime(FIXED_TIME)
    lzma2 = store_7z([("a_big.bin", a, t, 0x20), ("b_empty.bin", b"", t, 0x20), ("c_big.bin", c, t, 0x20)],
                     LZMA2_64K)
    # Damage late in the packed stream: inside the second file, long after the first was written.
    pack_size = struct.unpack_from("<Q", lzma2, 12)[0]
    damaged = bytearray(lzma2)
    for i in range(32 + pack_size * 9 // 10, 32 + pack_size * 9 // 10 + 16):
        damaged[i] ^= 0xA5
    files = {"stream_a.bin": a, "stream_c.bin": c, "stream_lzma2.payload": exchange_head(lzma2),
             "stream_damaged.payload": exchange_head(bytes(damaged))}
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in (("a_big.bin", a), ("c_big.bin", c)):
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(data)
        for method, switches in STREAM_METHODS.items():
            archive = os.path.join(tmp, method + ".7z")
            subprocess.run([sevenzip, "a", "-t7z", "-ms=on", "-bd", "-bso0", archive, "a_big.bin", "c_big.bin"]
                           + switches.split(), cwd=tmp, check=True)
            with open(archive, "rb") as f:
                files["stream_%s.payload" % method] = exchange_head(f.read())
    return files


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
    files.update(stream_fixtures(sevenzip))
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
