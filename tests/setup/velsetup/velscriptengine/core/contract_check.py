#!/usr/bin/env python3
"""contract_check.py ROOT - fails when a name of the script contract (every string constant of
setup/velsetup/velscriptengine/core/velscriptcontract.h: script globals, events, command-line keys)
appears as a string literal in the C++ of setup/, product/, velui/ or krpublic/ outside that
header. First it checks itself on a small tree with one such literal."""
import os
import re
import sys
import tempfile

HEADER = os.path.join("setup", "velsetup", "velscriptengine", "core", "velscriptcontract.h")
FOLDERS = ("setup", "product", "velui", "krpublic")
CONSTANT = re.compile(r'constexpr\s+(?:const\s+)?\w+\s+kVel\w+\[\]\s*=\s*(?:VEL_TEXT\()?"([^"]+)"')
LITERAL = re.compile(r'(?:L|u8|u)?"((?:[^"\\\n]|\\.)*)"')


def contract_names(root):
    with open(os.path.join(root, HEADER), encoding="utf-8") as f:
        return set(CONSTANT.findall(f.read()))


def violations(root):
    names = contract_names(root)
    found = []
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                path = os.path.join(base, name)
                if not name.endswith((".cpp", ".h")) or os.path.relpath(path, root) == HEADER:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        for text in LITERAL.findall(line):
                            if text in names:
                                found.append("%s:%d: \"%s\"" % (os.path.relpath(path, root), number, text))
    return found


def self_test(root):
    with tempfile.TemporaryDirectory() as tree:
        os.makedirs(os.path.join(tree, os.path.dirname(HEADER)))
        with open(os.path.join(root, HEADER), encoding="utf-8") as f, \
                open(os.path.join(tree, HEADER), "w", encoding="utf-8") as out:
            out.write(f.read())
        os.makedirs(os.path.join(tree, "setup", "x"))
        source = os.path.join(tree, "setup", "x", "x.cpp")
        for text, expected in (('e->GetGlobalNumber("global_app_id");', 1), ('Fire(L"VELSE_OnInstall");', 1),
                               ("e->GetGlobalNumber(kVelGlobalAppId);", 0), ('Trace(L"global_app_id=%d");', 0)):
            with open(source, "w", encoding="utf-8") as f:
                f.write(text + "\n")
            if len(violations(tree)) != expected:
                sys.exit("the check itself is wrong on: " + text)


def main():
    root = sys.argv[1]
    if len(contract_names(root)) < 40:
        sys.exit("the contract header names too few globals: " + HEADER)
    self_test(root)
    found = violations(root)
    for line in found:
        print(line + "  (use the constant of velscriptcontract.h)")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
