#!/usr/bin/env python3
"""make_payload.py OUTDIR PEDIR - a deterministic ~200 MB payload folder for the extraction benchmark.

docs/   4,800 small text-like files (1-30 KB) in 144 folders two levels down: compressible, many per-file calls
data/   4 files of 20 MiB of pseudo-random bytes: incompressible, large writes
bin/    Windows PE files (Wine's 32-bit DLLs from PEDIR, by name, up to 48 MiB): what BCJ2 is for
Same seed, same content: the folder is rebuilt only when this script changes (see extract.sh).
"""
import os
import random
import shutil
import sys

SEED = 20240601
TEXT_FILES = 4800
BLOBS = 4
BLOB_SIZE = 20 << 20
PE_BUDGET = 48 << 20


def vocabulary(rng):
    syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "xe", "zu", "an", "el", "in", "or", "ul"]
    return ["".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))) for _ in range(3000)]


def text(rng, words, size):
    out = []
    length = 0
    while length < size:
        line = " ".join(rng.choices(words, k=rng.randint(4, 14))) + "\n"
        out.append(line)
        length += len(line)
    return "".join(out)[:size].encode()


def main():
    out, pe_dir = sys.argv[1:3]
    if os.path.exists(out):
        shutil.rmtree(out)
    rng = random.Random(SEED)
    words = vocabulary(rng)
    for i in range(TEXT_FILES):
        folder = os.path.join(out, "docs", "g%02d" % (i // 200), "s%d" % (i % 6))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "doc%05d.txt" % i), "wb") as f:
            f.write(text(rng, words, rng.randint(1000, 30000)))
    os.makedirs(os.path.join(out, "data"))
    for i in range(BLOBS):
        with open(os.path.join(out, "data", "blob%d.bin" % i), "wb") as f:
            f.write(rng.randbytes(BLOB_SIZE))
    os.makedirs(os.path.join(out, "bin"))
    used = 0
    for name in sorted(os.listdir(pe_dir)):
        path = os.path.join(pe_dir, name)
        if not name.endswith((".dll", ".exe")) or not os.path.isfile(path):
            continue
        size = os.path.getsize(path)
        if used + size > PE_BUDGET:
            continue
        shutil.copyfile(path, os.path.join(out, "bin", name))
        used += size
    # Fixed times: the archives do not change between runs.
    for folder, _, files in os.walk(out):
        for name in files:
            os.utime(os.path.join(folder, name), (1700000000, 1700000000))


if __name__ == "__main__":
    main()
