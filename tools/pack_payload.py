#!/usr/bin/env python3
"""pack_payload.py SEVENZIP FOLDER OUT - packs a payload folder as 7z, first two bytes exchanged."""
import os
import subprocess
import sys
import tempfile

def main():
    sevenzip, folder, out = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as tmp:
        archive = os.path.join(tmp, "app.7z")
        subprocess.run([sevenzip, "a", "-t7z", "-mx=9", "-bd", "-bso0", archive, "."],
                       cwd=folder, check=True)
        data = bytearray(open(archive, "rb").read())
    # The stored payload does not start with the 7z signature, so tools do not take it for one.
    data[0], data[1] = data[1], data[0]
    with open(out, "wb") as f:
        f.write(data)

if __name__ == "__main__":
    main()
