#!/usr/bin/env python3
"""velpack_cli_test.py - the packer as its users run it.

1. Every validation fault: its exit code, its message, and nothing written.
2. Reproducible: the same inputs twice give the same bytes, and the Windows packer under Wine gives
   the native packer's bytes (the round-trip project, and the sample project with its real skin).
3. New: velpack --new writes a starter project that packs and installs once files are in its payload.
4. Scope: the configuration's install scope gives the manifest's requested execution level.
5. Signed: a signing command in the project signs the setup program (osslsigncode, a certificate
   made here), the signature verifies, and the signed program still installs silently.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)


def run(command, env=None, timeout=300):
    result = subprocess.run(command, capture_output=True, env={**os.environ, **(env or {})}, timeout=timeout)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(p, n), folder) for p, _, names in os.walk(folder) for n in names)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Fixture:
    """A fresh copy of the round-trip project (its skin and payload beside it) for one case."""

    def __init__(self, args, root, label):
        self.folder = os.path.join(root, label)
        shutil.copytree(args.project, os.path.join(self.folder, "project"))
        shutil.copytree(os.path.join(args.project, "..", "..", "skin", "fixture"), os.path.join(self.folder, "skin"))
        shutil.copytree(args.payload, os.path.join(self.folder, "payload"), symlinks=True)
        self.project = os.path.join(self.folder, "project")
        self.out = os.path.join(self.folder, "out")
        # key=value pairs given with -D; output.folder is added per run
        self.keys = ["skin.source=" + os.path.join(self.folder, "skin"),
                     "payload.folder=" + os.path.join(self.folder, "payload"), "output.builds=" + args.arch]

    def defines(self, out, windows=False):
        pairs = self.keys + ["output.folder=" + out]
        if windows:  # the folders as the Windows packer sees them
            pairs = [p.split("=", 1)[0] + "=" + windows_path(p.split("=", 1)[1])
                     if p.split("=", 1)[0].endswith((".folder", ".source")) else p for p in pairs]
        return [a for p in pairs for a in ("-D", p)]

    def edit(self, name, old, new):
        path = os.path.join(self.folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        assert old in text, (name, old)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))

    def append(self, name, text):
        with open(os.path.join(self.folder, name), "a", encoding="utf-8") as f:
            f.write(text)


def make_file(path, data=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# (label, change to the fixture, extra arguments, exit code, text the message holds)
def fault_cases(args):
    return [
        ("no project", None, ["--", "missing/velpack.ini"], 1, "missing/velpack.ini: no such file"),
        ("unknown key", lambda f: f.edit("project/velpack.ini", "company =", "compnay ="), [], 1,
         "velpack.ini:5:1: unknown key 'compnay' in [product]; did you mean 'company'?"),
        ("missing script", lambda f: os.remove(os.path.join(f.project, "install.lua")), [], 1,
         "install script: "),
        ("refused payload names", lambda f: (make_file(os.path.join(f.folder, "payload", "aux.txt")),
                                              make_file(os.path.join(f.folder, "payload", "sub", "a:b.txt"))),
         [], 1, "aux.txt"),
        ("skin markup", lambda f: f.edit("skin/Layout/Layout.xml", "</VerticalLayout>", "</Vertical>"), [], 1,
         "Layout/Layout.xml:"),
        ("skin picture", lambda f: f.edit("skin/Layout/Layout.xml", "Image/Back.png", "Image/Gone.png"), [], 1,
         "Image/Gone.png"),
        ("configuration typo", lambda f: f.append("project/config.lua", 'global_instal_path = "x"\n'), [], 1,
         "config.lua: unknown setting 'global_instal_path'; did you mean 'global_install_path'?"),
        ("configuration type", lambda f: f.append("project/config.lua", 'global_enable_ss_install = "yes"\n'), [], 1,
         "config.lua: global_enable_ss_install must be a boolean, not a string"),
        ("install scope", lambda f: f.append("project/config.lua", 'global_install_scope = "everyone"\n'), [], 1,
         'config.lua: global_install_scope must be "machine", "user" or "either", not "everyone"'),
        ("configuration error", lambda f: f.append("project/config.lua", "local x = nil + 1\n"), [], 1,
         "config.lua:6: attempt to perform arithmetic"),
        ("syntax error", lambda f: f.append("project/install.lua", "x = = 1\n"), [], 1, "install.lua:16: unexpected symbol near '='"),
        ("no stubs", None, ["--stubs", "/nonexistent"], 1, "no stubs"),
        ("output not writable", lambda f: make_file(os.path.join(f.folder, "blocker")),
         ["-D", "output.folder=BLOCKER"], 3, "cannot be written"),
        ("signing fails", None, ["-D", "sign.command=false {file}"], 3, "the signing command failed with exit code 1"),
        ("usage", None, ["--frobnicate"], 2, "unknown option '--frobnicate'"),
    ]


def test_faults(args, root):
    for label, change, extra, code, text in fault_cases(args):
        fixture = Fixture(args, root, label.replace(" ", "_"))
        if change:
            change(fixture)
        extra = [a.replace("BLOCKER", os.path.join(fixture.folder, "blocker")) for a in extra]
        project = [] if "--" in extra else [fixture.project]
        got, out, err = run([args.packer, "--quiet", "--stubs", args.stubs] + fixture.defines(fixture.out) + extra + project,
                            {"SOURCE_DATE_EPOCH": "1700000000"})
        check(got == code, f"{label}: exit {got}, not {code}\n{err}")
        check(text in err, f"{label}: {text!r} not in the message:\n{err}")
        left = files_below(fixture.out) if os.path.isdir(fixture.out) else []
        check(left == [], f"{label}: left {left}")
    fixture = Fixture(args, root, "check_only")
    got, out, err = run([args.packer, "--check", "--stubs", args.stubs] + fixture.defines(fixture.out) + [fixture.project])
    check(got == 0 and "no faults found" in out and not os.path.exists(fixture.out), f"--check: {got} {out} {err}")


def pack(args, fixture, out, extra=(), windows=False):
    if windows:
        command = [args.wine_run, args.windows_packer, "--quiet", "--stubs", windows_path(args.stubs)] + \
                  fixture.defines(out, True) + list(extra) + [windows_path(fixture.project)]
    else:
        command = [args.packer, "--quiet", "--stubs", args.stubs] + fixture.defines(out) + list(extra) + [fixture.project]
    got, _, err = run(command, {"SOURCE_DATE_EPOCH": "1700000000"})
    check(got == 0, f"pack {'under Wine' if windows else 'natively'}: exit {got}\n{err}")
    return {name: open(os.path.join(out, name), "rb").read() for name in files_below(out)} if got == 0 else {}


def test_reproducible(args, root):
    for label in ("roundtrip", "sample"):
        fixture = Fixture(args, root, "same_" + label)
        if label == "sample":  # its own skin, the real one
            fixture.project = args.sample
            fixture.keys = [k for k in fixture.keys if not k.startswith("skin.source=")]
        first = pack(args, fixture, os.path.join(fixture.folder, "one"))
        second = pack(args, fixture, os.path.join(fixture.folder, "two"))
        wine = pack(args, fixture, os.path.join(fixture.folder, "wine"), windows=True)
        check(first and first == second, f"{label}: two native packs differ")
        for name in first:
            check(wine.get(name) == first[name], f"{label}: {name} from the Windows packer differs from the native packer's")


def test_scope_levels(args, root):
    """The configuration's install scope decides the rights the written setup program asks for."""
    cases = [(None, b'level="requireAdministrator"'), ("machine", b'level="requireAdministrator"'),
             ("user", b'level="asInvoker"'), ("either", b'level="highestAvailable"')]
    for scope, level in cases:
        fixture = Fixture(args, root, "scope_" + str(scope))
        if scope:
            fixture.append("project/config.lua", f'global_install_scope = "{scope}"\n')
        packed = pack(args, fixture, os.path.join(fixture.folder, "out"))
        for name, data in packed.items():
            check(data.count(b"requestedExecutionLevel") == 1 and level in data,
                  f"scope {scope}: {name} does not ask for {level!r}")


def test_signed(args, root):
    fixture = Fixture(args, root, "signed")
    keys = os.path.join(fixture.folder, "keys")
    os.makedirs(keys)
    cert, key = os.path.join(keys, "cert.pem"), os.path.join(keys, "key.pem")
    got, _, err = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=velpack test signer", "-keyout", key, "-out", cert])
    check(got == 0, "openssl: " + err)
    sign = ("sh -c 'osslsigncode sign -certs \"$1\" -key \"$2\" -n velpack -in \"$0\" -out \"$0.signed\" >/dev/null"
            " && mv \"$0.signed\" \"$0\"' {file} " + cert + " " + key)
    out = os.path.join(fixture.folder, "signed_out")
    packed = pack(args, fixture, out, ["-D", "sign.command=" + sign])
    names = list(packed)
    check(len(names) == 1, f"signed pack wrote {names}")
    if len(names) != 1:
        return
    program = os.path.join(out, names[0])
    got, text, err = run(["osslsigncode", "verify", "-CAfile", cert, "-in", program])
    check(got == 0 and "Signature verification: ok" in text, f"osslsigncode verify: {got}\n{text}\n{err}")
    target = os.path.join(fixture.folder, "installed")
    os.makedirs(target)
    got, _, err = run([args.wine_run, program, "/s"], {"VEL_T_INSTALL_PATH": windows_path(target)})
    check(got == 0, f"the signed setup's silent install: exit {got}\n{err}")
    check(files_below(target) == files_below(fixture.folder + "/payload"),
          f"the signed setup installed {files_below(target)}")


def test_new(args, root):
    """The packer as it ships (tools/packer.sh's layout), from an empty folder to an installed file."""
    repo = os.path.dirname(os.path.abspath(args.sample))
    dist = os.path.join(root, "dist")
    os.makedirs(dist)
    shutil.copy2(args.packer, dist)
    stub = "velstub-" + args.arch + ".exe"
    shutil.copy2(os.path.join(args.stubs, stub), dist)
    shutil.copytree(os.path.join(repo, "sample", "starter"), os.path.join(dist, "starter"))
    for part in ("Layout", "Image", "raster"):
        shutil.copytree(os.path.join(repo, "skin", part), os.path.join(dist, "starter", "skin", part))
    shutil.copy2(os.path.join(repo, "skin", "font.xml"), os.path.join(dist, "starter", "skin"))
    packer = os.path.join(dist, os.path.basename(args.packer))
    project = os.path.join(root, "new", "Acme Tools")
    got, out, err = run([packer, "--new", project])
    check(got == 0 and "Acme Tools" in out, f"--new: {got}\n{out}\n{err}")
    with open(os.path.join(project, "velpack.ini"), encoding="utf-8") as f:
        check("name = Acme Tools" in f.read(), "--new did not name the product")
    got, _, err = run([packer, "--new", project])
    check(got == 1 and "not empty" in err, f"--new over a project: {got} {err}")
    make_file(os.path.join(project, "payload", "bin", "acme.txt"), b"acme\n")
    got, _, err = run([packer, "--quiet", "-D", "output.builds=" + args.arch, project])
    check(got == 0, f"packing the new project: {got}\n{err}")
    program = os.path.join(project, "output", "setup-" + args.arch + ".exe")
    target = os.path.join(root, "new_installed", "Acme")
    os.makedirs(os.path.dirname(target))
    got, _, err = run([args.wine_run, program, "/s", "-path=" + windows_path(target)], timeout=300)
    check(got == 0, f"the new project's silent install: exit {got}\n{err}")
    check(os.path.isfile(os.path.join(target, "bin", "acme.txt")), f"the new project installed {files_below(target)}")


def main():
    parser = argparse.ArgumentParser()
    for name in ("packer", "windows-packer", "wine-run", "stubs", "arch", "project", "payload", "sample"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as root:
        test_faults(args, root)
        test_reproducible(args, root)
        test_scope_levels(args, root)
        test_new(args, root)
        test_signed(args, root)
    if FAILURES:
        sys.exit(f"{len(FAILURES)} failure(s)")
    print("all passed")


if __name__ == "__main__":
    main()
