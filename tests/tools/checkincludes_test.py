#!/usr/bin/env python3
"""checkincludes_test.py - the include check (tools/testing/checkincludes.py) over a table of small trees:
each tree passes or names the file:line of every include against the layer order."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

CASES = [
    # (files: path -> text, the file:line faults expected; none means the tree passes)
    ({"velui/base/attrs.h": "", "velui/render/draw.h": '#include "attrs.h"\n',
      "velui/core/ctl.cpp": '#include <windows.h>\n#include "draw.h"\n#include "attrs.h"\n#include "lua.h"\n',
      "velui/window/win.cpp": '#include "ctl.h"\n', "velui/core/ctl.h": "",
      "setup/velsetup/velinstaller/app.cpp": '#include "win.h"\n#include "attrs.h"\n', "velui/window/win.h": ""},
     []),
    ({"velui/core/control.cpp": '// the control base\n#include "button.h"\n', "velui/control/button.h": ""},
     ["velui/core/control.cpp:2"]),
    ({"velui/render/cache.cpp": '#include "paint.h"\n#include "rect.h"\n', "velui/core/paint.h": "",
      "velui/base/rect.h": '#include "layout.h"\n', "velui/layout/layout.h": ""},
     ["velui/base/rect.h:1", "velui/render/cache.cpp:1"]),
    ({"velui/builder/factory.cpp": '#include "skin.h"\n', "velui/window/skin.h": ""},
     ["velui/builder/factory.cpp:1"]),
    ({"krpublic/core/path.cpp": '#include "log.h"\n', "krpublic/log/log.h": '#include "path.h"\n',
      "krpublic/core/path.h": ""},
     ["krpublic/core/path.cpp:1"]),
    ({"krpublic/http/http.cpp": '#include "dll.h"\n#include "log.h"\n', "krpublic/dllsearch/dll.h": "",
      "krpublic/log/log.h": "", "krpublic/statmodule/stat.cpp": '#include "http.h"\n', "krpublic/http/http.h": ""},
     []),
    ({"krpublic/qnstat/qn.cpp": '#include "stat.h"\n', "krpublic/statmodule/stat.h": ""},
     ["krpublic/qnstat/qn.cpp:1"]),
    ({"setup/velsetup/base/proc.cpp": '  #  include "engine.h"\n', "setup/velsetup/velscriptengine/core/engine.h": "",
      "setup/velsetup/velscriptengine/host/files/files.cpp": '#include "cmd.h"\n',
      "setup/velsetup/velinstaller/cmd.h": ""},
     ["setup/velsetup/base/proc.cpp:1", "setup/velsetup/velscriptengine/host/files/files.cpp:1"]),
    ({"velui/window/win.cpp": '#include "installmgr.h"\n', "setup/velsetup/velinstaller/installmgr.h": ""},
     ["velui/window/win.cpp:1"]),
    ({"velui/render/internal/stream.h": "", "velui/render/cache.cpp": '#include "stream.h"\n',
      "velui/core/paint.cpp": '#include "stream.h"\n'},
     ["velui/core/paint.cpp:1"]),
    ({"velui/core/same.h": "", "velui/layout/same.h": ""},
     ["velui/layout/same.h:0"]),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)


def main():
    failures = 0
    for files, expected in CASES:
        result = run(files)
        reported = sorted(":".join(line.split(":")[:2]) for line in result.stdout.splitlines())
        code = 1 if expected else 0
        if result.returncode != code or reported != sorted(expected):
            failures += 1
            print(f"FAIL {sorted(files)}: exit {result.returncode} (expected {code}), reported {reported}, "
                  f"expected {sorted(expected)}\n{result.stdout}{result.stderr}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
