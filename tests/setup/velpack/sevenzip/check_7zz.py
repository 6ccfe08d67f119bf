#!/usr/bin/env python3
"""check_7zz.py - every archive the writer's test left is accepted by `7zz t`, and `7zz x` gives back
the case's tree byte for byte. Usage: check_7zz.py 7zz out_dir"""
import filecmp
import os
import subprocess
import sys
import tempfile


def tree(root):
    return sorted(os.path.relpath(os.path.join(p, n), root) for p, ds, fs in os.walk(root) for n in ds + fs)


def main(sevenzip, out):
    cases = sorted(d for d in os.listdir(out) if os.path.isfile(os.path.join(out, d, "archive.7z")))
    if not cases:
        sys.exit("no archives in " + out)
    for case in cases:
        archive = os.path.join(out, case, "archive.7z")
        src = os.path.join(out, case, "src")
        subprocess.run([sevenzip, "t", "-bso0", "-bsp0", archive], check=True)
        with tempfile.TemporaryDirectory() as dest:
            subprocess.run([sevenzip, "x", "-bso0", "-bsp0", "-o" + dest, archive], check=True)
            if tree(src) != tree(dest):
                sys.exit(f"{case}: 7zz x gives {tree(dest)}, not {tree(src)}")
            for name in tree(src):
                a, b = os.path.join(src, name), os.path.join(dest, name)
                if os.path.isfile(a) and not filecmp.cmp(a, b, shallow=False):
                    sys.exit(f"{case}: {name} differs")
        print(case, "ok")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
