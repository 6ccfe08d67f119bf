#!/usr/bin/env python3
"""luachunk.py - rewrites a Lua 5.2 binary chunk for another size_t width.

A chunk stores string lengths as size_t, so a 64-bit luac writes chunks a 32-bit Lua rejects
("incompatible precompiled chunk") and the reverse. Everything else in the format (int,
instruction and number sizes, byte order) is the same on both Windows targets, so only those
fields change; the result is what the other build's own luac writes.

usage: luachunk.py --size-t 4|8 IN OUT
"""
import argparse
import struct
import sys

SIGNATURE = b"\x1bLua\x52\x00"
TAIL = b"\x19\x93\r\n\x1a\n"
HEADER_SIZE = 18
SIZE_T_AT = 8


class ChunkError(Exception):
    pass


class Rewriter:
    def __init__(self, data, in_size, out_size):
        self.data, self.pos, self.out = data, HEADER_SIZE, bytearray()
        self.in_fmt = "<I" if in_size == 4 else "<Q"
        self.in_size, self.out_size = in_size, out_size
        self.out_fmt = "<I" if out_size == 4 else "<Q"

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ChunkError("chunk ends early at byte %d" % self.pos)
        piece = self.data[self.pos:self.pos + n]
        self.pos += n
        return piece

    def copy(self, n):
        piece = self.take(n)
        self.out += piece
        return piece

    def int_(self):
        return struct.unpack("<i", self.copy(4))[0]

    def byte(self):
        return self.copy(1)[0]

    def string(self):
        size = struct.unpack(self.in_fmt, self.take(self.in_size))[0]
        if size >= 1 << (8 * self.out_size):
            raise ChunkError("string of %d bytes does not fit a %d-byte size_t" % (size, self.out_size))
        self.out += struct.pack(self.out_fmt, size)
        self.copy(size)

    def count(self):
        n = self.int_()
        if n < 0:
            raise ChunkError("negative count at byte %d" % (self.pos - 4))
        return n

    def function(self):
        self.copy(4 + 4 + 3)             # line defined, last line, params, vararg, stack size
        self.copy(4 * self.count())      # instructions
        for _ in range(self.count()):    # constants
            kind = self.byte()
            if kind == 1:
                self.copy(1)
            elif kind == 3:
                self.copy(8)
            elif kind == 4:
                self.string()
            elif kind != 0:
                raise ChunkError("unknown constant type %d at byte %d" % (kind, self.pos - 1))
        for _ in range(self.count()):    # nested functions
            self.function()
        self.copy(2 * self.count())      # upvalues: in stack, index
        self.string()                    # source
        self.copy(4 * self.count())      # line information
        for _ in range(self.count()):    # locals: name, start pc, end pc
            self.string()
            self.copy(8)
        for _ in range(self.count()):    # upvalue names
            self.string()


def convert(data, out_size):
    if len(data) < HEADER_SIZE or data[:6] != SIGNATURE or data[12:18] != TAIL:
        raise ChunkError("not a Lua 5.2 binary chunk")
    if data[6] != 1 or data[7] != 4 or data[9] != 4 or data[10] != 8 or data[11] != 0:
        raise ChunkError("chunk layout other than little-endian, 4-byte int, 8-byte double")
    in_size = data[SIZE_T_AT]
    if in_size not in (4, 8):
        raise ChunkError("size_t of %d bytes" % in_size)
    r = Rewriter(data, in_size, out_size)
    r.function()
    if r.pos != len(data):
        raise ChunkError("%d bytes after the main function" % (len(data) - r.pos))
    header = bytearray(data[:HEADER_SIZE])
    header[SIZE_T_AT] = out_size
    return bytes(header) + bytes(r.out)


def main():
    p = argparse.ArgumentParser(description="Rewrite a Lua 5.2 chunk for another size_t width.")
    p.add_argument("--size-t", type=int, choices=(4, 8), required=True)
    p.add_argument("input")
    p.add_argument("output")
    a = p.parse_args()
    with open(a.input, "rb") as f:
        data = f.read()
    try:
        out = convert(data, a.size_t)
    except ChunkError as e:
        sys.exit("luachunk.py: %s: %s" % (a.input, e))
    with open(a.output, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
