#!/usr/bin/env python3
"""checkincludes.py - fails when an include runs back up the layers: a file of a lower folder that
includes a header of a higher one, or a file of another folder that includes a header from a
folder's internal/ subfolder.

    checkincludes.py [ROOT]      (default: the tree this script is in)

Each `#include "name"` of a .c/.cpp/.h file in a layer folder is resolved by the header's name
(header names are unique across the layer folders) to the folder that holds it; folders outside
the table (system, third-party, tests) are not checked. Prints one line per fault as
file:line: what. Exit 0 when there is none, 1 when there are, 2 on a usage error.
"""
import os
import re
import sys

# Bottom first; the folders of one entry are siblings (neither is above the other).
LAYERS = [
    ["krpublic/core"],
    ["krpublic/log"],
    ["krpublic/dllsearch", "krpublic/http", "krpublic/threadpool"],
    ["krpublic/qnstat"],
    ["krpublic/statmodule"],
    ["velui/base"],
    ["velui/render"],
    ["velui/core"],
    ["velui/layout"],
    ["velui/control"],
    ["velui/builder"],
    ["velui/window"],
    ["setup/velsetup/base"],
    ["setup/velsetup/transaction"],
    ["setup/velsetup/velscriptengine/core"],
    ["setup/velsetup/velscriptengine/bridge", "setup/velsetup/velscriptengine/extract",
     "setup/velsetup/velscriptengine/manifest"],
    ["setup/velsetup/velscriptengine/host"],
    ["setup/velsetup/velscriptengine"],
    ["setup/velsetup/velinstaller"],
    ["setup/velpack/project"],
    ["setup/velpack/peresource", "setup/velpack/sevenzip", "setup/velpack/luacompile"],
    ["setup/velpack/codecs"],
    ["setup/velpack/resources", "setup/velpack/skin"],
    ["setup/velpack/packer"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
SOURCE = (".c", ".cpp", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """The layer folder holding a path relative to the root (longest match), or None."""
    best = None
    for folder in RANK:
        if (path == folder or path.startswith(folder + "/")) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def layer_files(root):
    """Relative paths of the sources in every layer folder."""
    for folder in RANK:
        for parent, dirs, names in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(SOURCE):
                    yield os.path.relpath(os.path.join(parent, name), root).replace(os.sep, "/")


def check(root):
    """The faults as (file, line, text)."""
    files = sorted(set(layer_files(root)))
    faults = []
    headers = {}
    for path in files:
        name = os.path.basename(path)
        if name.endswith((".h", ".hpp")):
            if name in headers:
                faults.append((path, 0, f'header name "{name}" is also {headers[name]}'))
            headers.setdefault(name, path)
    for path in files:
        own = layer_of(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match or os.path.basename(match.group(1)) not in headers:
                    continue
                header = headers[os.path.basename(match.group(1))]
                theirs = layer_of(header)
                if RANK[theirs] > RANK[own]:
                    faults.append((path, number, f'{own} includes "{match.group(1)}" of {theirs}, a higher layer'))
                elif theirs != own and "/internal/" in header:
                    faults.append((path, number, f'{own} includes "{match.group(1)}", internal to {theirs}'))
    return faults


def main(argv):
    if len(argv) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if not os.path.isdir(root):
        print(f"checkincludes: no folder {root}", file=sys.stderr)
        return 2
    faults = check(root)
    for path, number, text in faults:
        print(f"{path}:{number}: {text}")
    if faults:
        print(f"checkincludes: {len(faults)} include(s) against the layer order (CONTRIBUTING.md)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
