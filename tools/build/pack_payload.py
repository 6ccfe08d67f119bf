#!/usr/bin/env python3
"""pack_payload.py SEVENZIP OUT STAGE SOURCE... - stages a payload and packs it as 7z.
   pack_payload.py --stage STAGE SOURCE...     - only stages it (for the packer, velpack).

STAGE is emptied, then every SOURCE is copied into it: a folder with its contents, a file
at the top level (empty SOURCE arguments are ignored). STAGE is packed into OUT with the
first two bytes exchanged, so the stored payload does not start with the 7z signature."""
import os
import shutil
import subprocess
import sys
import tempfile


def stage_sources(stage, sources):
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    for source in filter(None, sources):
        if os.path.isdir(source):
            shutil.copytree(source, stage, dirs_exist_ok=True)
        elif os.path.isfile(source):
            shutil.copy2(source, stage)
        else:
            sys.exit("pack_payload: missing source " + source)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--stage":
        stage_sources(sys.argv[2], sys.argv[3:])
        return
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    sevenzip, out, stage = sys.argv[1:4]
    stage_sources(stage, sys.argv[4:])
    with tempfile.TemporaryDirectory() as tmp:
        archive = os.path.join(tmp, "app.7z")
        subprocess.run([sevenzip, "a", "-t7z", "-mx=9", "-bd", "-bso0", archive, "."],
                       cwd=stage, check=True)
        data = bytearray(open(archive, "rb").read())
    data[0], data[1] = data[1], data[0]
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
