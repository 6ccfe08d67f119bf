#!/usr/bin/env python3
"""luachunk_test.py - the chunk rewriter against the host's luac, on the shipped scripts.

usage: luachunk_test.py LUAC LUACHUNK_PY SCRIPTS_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

LUAC, TOOL, SCRIPTS = sys.argv[1:4]


def run_tool(size, src, dst):
    return subprocess.run([sys.executable, TOOL, "--size-t", str(size), src, dst],
                          capture_output=True, text=True)


class LuaChunk(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def compile(self, name, *options):
        out = self.path(name)
        sources = ["global_var.lua", "common.lua", "instscript.lua", "uninstscript.lua"]
        subprocess.run([LUAC, *options, "-o", out, *sources], cwd=SCRIPTS, check=True)
        with open(out, "rb") as f:
            return f.read()

    def convert(self, size, data, name):
        src, dst = self.path(name + ".in"), self.path(name + ".out")
        with open(src, "wb") as f:
            f.write(data)
        result = run_tool(size, src, dst)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(dst, "rb") as f:
            return f.read()

    def test_round_trip_through_the_other_width(self):
        for options in ([], ["-s"]):  # with and without line information
            host = self.compile("host.luac", *options)
            other = 4 if host[8] == 8 else 8
            converted = self.convert(other, host, "there")
            self.assertEqual(converted[8], other)
            self.assertEqual(converted[:8], host[:8])
            self.assertNotEqual(converted, host)
            self.assertEqual(self.convert(host[8], converted, "back"), host, options)
            self.assertEqual(self.convert(host[8], host, "same"), host, "same width is a copy")

    def test_only_string_lengths_change(self):
        host = self.compile("host.luac")
        small = self.convert(4, host, "small")
        big = self.convert(8, host, "big")
        # Every string (constants, sources, local and upvalue names) loses 4 bytes of its length.
        self.assertEqual((len(big) - len(small)) % 4, 0)
        self.assertGreater(len(big), len(small))
        self.assertIn(struct.pack("<I", len("global_var.lua") + 2) + b"@global_var.lua\0", small)

    def test_refuses_what_is_no_whole_chunk(self):
        host = self.compile("host.luac")
        cases = {"truncated": host[:-3], "trailing": host + b"\0", "text": b"print('hi')\n",
                 "empty": b"", "wrong version": host[:4] + b"\x51" + host[5:]}
        for label, data in cases.items():
            src = self.path("bad.luac")
            with open(src, "wb") as f:
                f.write(data)
            result = run_tool(4, src, self.path("bad.out"))
            self.assertNotEqual(result.returncode, 0, label)
            self.assertIn("luachunk.py", result.stderr, label)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
