#!/usr/bin/env python3
"""qrencode_test.py - the packer's QR encoder, built for the build host, draws the same matrix
as the host's qrencode (byte mode, level M) for a table of texts across the version boundaries.

    qrencode_test.py HOST_CXX SOURCE_DIR TEST_DIR
"""
import os
import subprocess
import sys
import tempfile

# Byte capacities at level M end versions 1, 2, 9 (the last with an 8-bit count), 10 and 40.
TEXTS = [
    "A",
    "http://127.0.0.1:8088/tessaly",
    "x" * 14, "x" * 15,
    "y" * 26, "y" * 27,
    "0123456789" * 18, "0123456789" * 18 + "z",
    "q" * 213, "q" * 214,
    "".join(chr(33 + (i * 7) % 90) for i in range(320)),
    "caf\u00e9 \u4e2d\u6587 " * 12,
    "w" * 2331,
]
TOO_LONG = "w" * 2332


def main():
    cxx, source_dir, test_dir = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "qrdump")
        subprocess.run([cxx, "-std=c++17", "-O1", "-Wall", "-Wextra", "-Werror", "-I", source_dir, "-o", exe,
                        os.path.join(test_dir, "qrdump.cpp"), os.path.join(source_dir, "velqrcode.cpp")], check=True)
        failures = 0
        for text in TEXTS:
            ours = subprocess.run([exe, text], capture_output=True, text=True)
            theirs = subprocess.run(["qrencode", "-t", "ASCII", "-m", "0", "-l", "M", "-8", "-o", "-", text],
                                    capture_output=True, text=True, check=True).stdout
            if ours.returncode != 0 or ours.stdout != theirs:
                failures += 1
                print(f"FAIL: {len(text.encode())} bytes {text[:40]!r}: matrices differ")
        long = subprocess.run([exe, TOO_LONG], capture_output=True, text=True)
        if long.returncode != 1:
            failures += 1
            print("FAIL: 2332 bytes should not fit version 40 at level M")
        print(f"{len(TEXTS) + 1 - failures} of {len(TEXTS) + 1} passed")
        sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
