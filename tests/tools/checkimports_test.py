#!/usr/bin/env python3
"""checkimports_test.py - the import check over saved `objdump -p` texts: a table of import lists,
each passing or failing the build."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

HEAD = "The Import Tables (interpreted .idata section contents)\n vma:  Hint  Time\n"


def objdump_text(imports, delayed=()):
    text = "\nThere is an import table in .idata at 0x140154000\n\n" + HEAD
    for name in imports:
        text += f"\n\tDLL Name: {name}\n\tvma:  Hint/Ord Member-Name Bound-To\n\t156620\t 1032  SomeFunction\n"
    if delayed:
        text += "\nThe Delay Import Tables\n"
        for name in delayed:
            text += f"\n\tDLL Name: {name}\n"
    text += "\nThe Function Table (interpreted .pdata section contents)\n\tDLL Name: NOTANIMPORT.dll\n"
    return text


CASES = [
    # (start-time imports, delay imports, build passes)
    (["KERNEL32.dll", "USER32.dll", "GDI32.dll", "ADVAPI32.dll", "msvcrt.dll", "ntdll.dll", "IMM32.dll"], [], True),
    (["kernel32.dll", "SHELL32.dll", "ole32.dll", "OLEAUT32.dll", "SHLWAPI.dll", "WS2_32.dll", "COMDLG32.dll",
      "RPCRT4.dll", "PSAPI.DLL", "SETUPAPI.dll", "NSI.dll", "Normaliz.dll", "WLDAP32.dll", "IMAGEHLP.dll",
      "MSCTF.dll"], [], True),
    (["KERNEL32.dll", "USER32.dll"], ["COMCTL32.dll", "MSIMG32.dll", "gdiplus.dll", "VERSION.dll"], True),
    (["KERNEL32.dll", "COMCTL32.dll"], [], False),
    (["KERNEL32.dll", "MSIMG32.dll"], [], False),
    (["gdiplus.dll", "KERNEL32.dll"], [], False),
    (["KERNEL32.dll", "VERSION.dll"], [], False),
    (["KERNEL32.dll", "qnstat.dll"], [], False),
    (["KERNEL32.dll", "uxtheme.dll"], ["SHELL32.dll"], False),
]


def main():
    failures = 0
    for imports, delayed, passes in CASES:
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(objdump_text(imports, delayed))
        try:
            result = subprocess.run([sys.executable, SCRIPT, "--objdump-text", f.name], capture_output=True,
                                    text=True)
        finally:
            os.unlink(f.name)
        if (result.returncode == 0) != passes or result.returncode not in (0, 1):
            failures += 1
            print(f"FAIL {imports} {delayed}: exit {result.returncode}, expected {'pass' if passes else 'fail'}\n"
                  f"{result.stdout}{result.stderr}")
        elif not passes and "NOTANIMPORT" in result.stderr:
            failures += 1
            print(f"FAIL {imports}: a name outside the import tables was taken for an import")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
