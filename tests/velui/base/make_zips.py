# make_zips.py - the zip reader's test archives, made by zip and 7zz from zipfixtures/ plus a
# large generated entry.
# Usage: make_zips.py ZIP 7ZZ FIXTURE_TREE OUT_DIR
import os
import shutil
import subprocess
import sys

# Above the 4 MiB limit the markup parser puts on skin files; the tests know this pattern.
BIG_NAME = os.path.join("Big", "Large.txt")
BIG_LINES = 350000


def big_text():
    return "".join("line %08d\n" % i for i in range(BIG_LINES)).encode("ascii")


def stage_tree(tree, stage):
    shutil.rmtree(stage, ignore_errors=True)
    shutil.copytree(tree, stage)
    os.makedirs(os.path.join(stage, "Big"))
    with open(os.path.join(stage, BIG_NAME), "wb") as f:
        f.write(big_text())


def run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True)


def main():
    zip_exe, sevenzip, tree, out = sys.argv[1:5]
    os.makedirs(out, exist_ok=True)
    stage = os.path.join(out, "stage")
    stage_tree(tree, stage)
    top = sorted(os.listdir(stage))

    def target(name):
        path = os.path.join(out, name)
        if os.path.exists(path):
            os.remove(path)  # zip adds to an archive that exists
        return path

    run([zip_exe, "-q", "-X", "-r", target("deflated.zip")] + top, stage)
    run([zip_exe, "-q", "-X", "-r", "-0", target("stored.zip")] + top, stage)
    run([sevenzip, "a", "-tzip", "-bso0", "-bsp0", target("sevenzip.zip")] + top, stage)
    # One deflated and one stored entry under the same password.
    secret = target("secret.zip")
    run([zip_exe, "-q", "-X", "-P", "secret", secret, "Layout/Layout.xml"], stage)
    run([zip_exe, "-q", "-X", "-0", "-P", "secret", secret, "Image/Sub/MixedCase.Txt"], stage)
    # 7-Zip's traditional encryption, checked against the CRC rather than the time.
    run([sevenzip, "a", "-tzip", "-bso0", "-bsp0", "-psecret", "-mem=ZipCrypto", target("secret7.zip"),
         "font.xml"], stage)
    shutil.rmtree(stage)


if __name__ == "__main__":
    main()
