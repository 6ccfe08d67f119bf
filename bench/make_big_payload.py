#!/usr/bin/env python3
"""make_big_payload.py OUTDIR - a deterministic payload of 1 GiB for one solid block: 256 files of
4 MiB, each the same pseudo-random block with a few bytes of its own. Every file repeats its
predecessor 4 MiB back, inside a 16 MiB dictionary, so 7zz's fast mode packs the gigabyte into
some 64 MiB in about a minute; extracting it is one 1 GiB block to decode and 1 GiB to write."""
import os
import random
import shutil
import sys

SEED = 20241213
FILES = 256
FILE_SIZE = 4 << 20


def main():
    out = sys.argv[1]
    if os.path.exists(out):
        shutil.rmtree(out)
    rng = random.Random(SEED)
    block = bytearray(rng.randbytes(FILE_SIZE))
    for i in range(FILES):
        folder = os.path.join(out, "part%d" % (i // 64))
        os.makedirs(folder, exist_ok=True)
        # Each file changes 16 bytes at a place of its own; the rest stays as before.
        at = rng.randrange(FILE_SIZE - 16)
        block[at:at + 16] = rng.randbytes(16)
        with open(os.path.join(folder, "blob%03d.bin" % i), "wb") as f:
            f.write(block)
        os.utime(os.path.join(folder, "blob%03d.bin" % i), (1700000000, 1700000000))


if __name__ == "__main__":
    main()
