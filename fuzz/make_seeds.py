#!/usr/bin/env python3
"""make_seeds.py [TARGET ...] - writes the seed corpora fuzz/corpus/<target>/ from the project's
own test fixtures (run once by hand; the seeds are kept in the tree). Needs zip and 7zz.

Input layouts (see each targets/<name>_fuzz.cpp):
  text targets       bytes read as UTF-8, every UTF-16 unit reachable through 3-byte forms
                     (cmdline: the same text also as arguments, one a line)
  markup             one encoding byte (0 UTF-8, 1 UTF-16 bytes, 2 ANSI, 3 text), then the bytes
  attrvalue          one byte (fields of the integer list), then the text
  imagedesc          percent choice, exists choice, 16 bytes of control rectangle, text \\n modifier
  payload7z          a 7z archive, or a payload (first two bytes exchanged: "z7...")
  filename           the setup program's path, then command-line arguments, "\\n" separated
  regtext            one mode byte (0 REG_BINARY text, 1 stored string value bytes), then the rest
  project            the project folder, "\n", then the project file's bytes
  peresource         a PE file (PE32 or PE32+) with a resource section
  icon               an .ico file
  skincheck          entry names "\n" separated, NUL, then documents "name\nbytes", NUL separated
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True  # make_fixtures is imported from the test tree

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
ZIP_TREE = os.path.join(ROOT, "tests", "velui", "base", "zipfixtures")
EXTRACT_TESTS = os.path.join(ROOT, "tests", "setup", "velsetup", "velscriptengine", "extract")


def read(*parts):
    with open(os.path.join(ROOT, *parts), "rb") as f:
        return f.read()


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def zip_seeds():
    seeds = {}
    with tempfile.TemporaryDirectory() as tmp:
        top = sorted(os.listdir(ZIP_TREE))
        for name, extra in (("deflated.zip", []), ("stored.zip", ["-0"])):
            subprocess.run(["zip", "-q", "-X", "-r"] + extra + [os.path.join(tmp, name)] + top, cwd=ZIP_TREE, check=True)
        subprocess.run(["zip", "-q", "-X", "-P", "secret", os.path.join(tmp, "secret.zip"), "font.xml",
                        "Image/Sub/MixedCase.Txt"], cwd=ZIP_TREE, check=True)
        subprocess.run(["7zz", "a", "-tzip", "-bso0", "-bsp0", "-psecret", "-mem=ZipCrypto",
                        os.path.join(tmp, "secret7.zip"), "Layout/Layout.xml"], cwd=ZIP_TREE, check=True)
        for name in sorted(os.listdir(tmp)):
            with open(os.path.join(tmp, name), "rb") as f:
                seeds[name] = f.read()
    return seeds


def markup_seeds():
    layout = read("tests", "velui", "base", "zipfixtures", "Layout", "Layout.xml")
    font = read("tests", "velui", "base", "zipfixtures", "font.xml")
    text = layout.decode("utf-8")
    return {
        "layout_utf8": b"\x00" + layout,
        "font_utf8_bom": b"\x00\xef\xbb\xbf" + font,
        "layout_utf16le": b"\x01\xff\xfe" + text.encode("utf-16-le"),
        "layout_utf16be": b"\x01\xfe\xff" + text.encode("utf-16-be"),
        "font_ansi": b"\x02" + font,
        "entities_text": b"\x03<a x=\"&amp;&lt;&gt;&quot;&apos;&\">t&amp;<!-- c --><?p?><b/></a>",
    }


def attr_seeds():
    texts = [b"0,1,14,15", b"-12", b"#FF00FF00", b"0xFFFFFFFF", b"false", b"260,0,520,46",
             b"file='a.png' source='0,0,9,9' mask='#FFFF00FF'", b"name=&quot;v&quot; other='x'",
             b"100, 200", b"2147483648"]
    return {"attr_%d" % i: bytes([i + 4]) + t for i, t in enumerate(texts)}


def imagedesc_seeds():
    rect = (10).to_bytes(4, "big") + (20).to_bytes(4, "big") + (300).to_bytes(4, "big") + (60).to_bytes(4, "big")
    texts = [b"file='Image/BtnInstall.png' source='260,0,520,46' dest='10,10,30,20'\nfile='b.png' fade='50'",
             b"file='Image/CheckLicence.svg' dest='0,1,14,15' source='0,0,14,14' source125='0,0,18,18'\n",
             b"Image/Logo.png\ndest='0,0,10,10'",
             b"res='301' restype='PNG' corner='2,2,2,2' xtiled='true' hole='false' hsl='1'\n"
             b"iconsize='16,16' iconalign='center' dest125='1,2,3,4' dest='-10,0,-1,5'"]
    return {"desc_%d" % i: bytes([i + 2, i * 3]) + rect + t for i, t in enumerate(texts)}


def manifest_seeds():
    return {
        "created": b"velsetup install manifest 1\r\ncreated-folder yes\r\nfile a\\b\\c.dll\r\n"
                   b"file top.exe\r\nfolder a\r\nfolder a\\b\r\nfolder log\r\n",
        "kept": b"velsetup install manifest 1\ncreated-folder no\nfile \xe5\x90\x8d\\x.txt\n",
    }


def sevenzip_seeds():
    sys.path.insert(0, EXTRACT_TESTS)
    import make_fixtures as fx
    seeds = {}
    with tempfile.TemporaryDirectory() as tmp:
        tree = os.path.join(tmp, "tree")
        os.makedirs(os.path.join(tree, "a", "b"))
        os.makedirs(os.path.join(tree, "empty"))
        files = {"a/b/c.txt": b"c" * 40 + b"\n", "a/d.txt": b"d\n", "readme.txt": b"readme text\n" * 3,
                 "empty.txt": b"", "\u4e2d\u6587.txt": "\u8bf4\u660e\n".encode("utf-8")}
        for name, data in files.items():
            with open(os.path.join(tree, name), "wb") as f:
                f.write(data)
        methods = {"lzma2": ["-m0=lzma2"], "lzma": ["-m0=lzma", "-mhc=off"], "ppmd": ["-m0=ppmd"],
                   "bcj": ["-mf=BCJ"], "bcj2": ["-mf=BCJ2"], "delta": ["-m0=delta:4", "-m1=lzma"],
                   "copy": ["-m0=copy", "-mhc=off"], "solid2": ["-ms=2f", "-mhe=off"]}
        for name, options in methods.items():
            archive = os.path.join(tmp, name + ".7z")
            subprocess.run(["7zz", "a", "-t7z", "-bso0", "-bsp0", archive, "."] + options, cwd=tree, check=True)
            with open(archive, "rb") as f:
                seeds[name + ".7z"] = f.read()
    t = fx.filetime(fx.FIXED_TIME)
    attrs = fx.store_7z([("plain.txt", b"plain\n", t, 0x20), ("ro.txt", b"ro\n", t, 0x21),
                         ("unix.txt", b"unix\n", t, 0x8000 | (0o100444 << 16)), ("untimed.txt", b"u\n", None, None),
                         ("dir", None, t, 0x10), ("empty.txt", b"", t, 0x22)])
    seeds["attrs.payload"] = fx.exchange_head(attrs)
    seeds["evil.payload"] = fx.exchange_head(fx.store_7z([("good.txt", b"good\n", t, 0x20),
                                                          ("a/../../evil.txt", b"evil\n", t, 0x20)]))
    seeds["lzma2.payload"] = fx.exchange_head(seeds["lzma2.7z"])
    return seeds


def utf8_seeds(prefix, texts):
    return {"%s_%d" % (prefix, i): t.encode("utf-8") for i, t in enumerate(texts)}


def cmdline_seeds():
    return utf8_seeds("line", [
        '"C:\\a b\\setup.exe" /InstallSlience true /InstallListenWnd 1234',
        'setup.exe /InstallListenWnd "5678" ', "setup.exe //K  v  ///", "setup.exe /K \t spaced value\t",
        'setup.exe /K ""', "setup.exe / K v", "s /InstallListenWnd -12", "s /InstallListenWnd 99999999999999999999",
        # The switches, one argument a line (the same text is read both ways).
        "setup.exe\n/s\n-s\n/sUpdate\n-sUpdate\n/NormalUpdate\n/ForceUpdate",
        "setup.exe\n-uid=28810\n-uid:0x1F\n/uid:abc\n/uid: 1e3 \n-uid=-1e309\n-uid=inf\n-uid=0x1.8p1",
        "setup.exe\n-path=C:\\P\n-path:D:\\Q\n/path:\n/startup:2\n/startup:x\n/uid:\u4e2d"])


def entryname_seeds():
    sys.path.insert(0, EXTRACT_TESTS)
    import make_fixtures as fx
    good = ["a/b/c.txt", "readme.txt", "\u4e2d\u6587/\u8bf4\u660e.txt", "a\\b.txt", "con.d/x", "COM0", "LPT10.txt",
            "...a", "nul_", "COM\u00b9.txt"]
    return utf8_seeds("name", good + fx.EVIL_NAMES)


def regtext_seeds():
    seeds = {"binary_%d" % i: b"\x00" + t for i, t in enumerate([b"0A0B0", b"0", b"fF01zz9", b"", b"0a\xe4\xb8\xad1"])}
    for i, t in enumerate(["C:\\Program Files\\Tessaly", "odd", "with\0zero"]):
        seeds["string_%d" % i] = b"\x01" + t.encode("utf-16-le") + (b"\x00" if i == 1 else b"\x00\x00")
    return seeds


def filename_seeds():
    folder = "C:\\Users\\\u5f20\u4e09\\Downloads\\"
    return utf8_seeds("name", [
        folder + "Tessaly_28801_web.exe", folder + "Tessaly_28800_x@st@dto@smc.exe\n/s\n-uid=28850",
        folder + "Tessaly-setup_a-12345b.exe\n/sUpdate\n-path:D:\\Apps\\Tessaly\n/startup:2",
        folder + "Tessaly@stt@qlo@swc@ssc.exe\n/ForceUpdate\n/uid:abc", "setup\n/NormalUpdate\n-s\n/path:",
        folder + "tessaly_28898_.exe\n-uid:-1e309", "\n\n"])


def imagepixels_seeds():
    sys.path.insert(0, os.path.join(ROOT, "tests", "velui", "render"))
    import make_images
    seeds = {}
    with tempfile.TemporaryDirectory() as tmp:
        saved, sys.argv = sys.argv, ["make_images.py", tmp]
        try:
            make_images.main()
        finally:
            sys.argv = saved
        for kind in ("jpg", "gif", "tga"):
            subprocess.run(["convert", "-size", "5x3", "gradient:red-blue", os.path.join(tmp, "small." + kind)],
                           check=True)
        for i, name in enumerate(sorted(os.listdir(tmp))):
            with open(os.path.join(tmp, name), "rb") as f:
                body = f.read()
            choice = 1 + 2 * (i % 6) if name.endswith(".svg") else 0
            seeds[name] = bytes([choice, 0xFF, 0x00, 0xFF]) + body
    seeds["gradient.svg"] = bytes([3, 0, 0, 0]) + (
        b'<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><defs><linearGradient id="g">'
        b'<stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f" stop-opacity="0.5"/>'
        b'</linearGradient></defs><path d="M1 1 L15 1 Q8 8 15 15 Z" fill="url(#g)" stroke="#000"/>'
        b'<circle cx="8" cy="8" r="4" fill-opacity="0.3"/></svg>')
    return seeds


def project_seeds():
    page = read("docs", "velpack-project.md").decode("utf-8")
    example = page.split("```ini\n", 1)[1].split("```", 1)[0].encode("utf-8")
    minimal = (b"[product]\nname = App\nversion = 1.2.3.4\n[payload]\nfolder = files\n[scripts]\n"
               b"configuration = c.lua\ninstall = i.lua\nuninstall = u.lua\n[skin]\nsource = skin.zip\n")
    return {
        "example": b"C:\\sample\n" + example,
        "minimal_crlf_bom": b"/home/p\n\xef\xbb\xbf" + minimal.replace(b"\n", b"\r\n"),
        "quoted": b"\n" + minimal + b'[product]\ncopyright = "a \\"b\\" \\\\ c"\n',
        "unknown_key": b"C:\\p\n[product]\nnmae = x\n",
    }


def resource_section(rva, types):
    """A resource section at rva: types is [(key, [(key, [(language, bytes)])])], a key an int or a
    str, already in the loader's order (names first, upper case, then ids)."""
    dirs, leaves, names = [], [], []

    def directory(items):
        dirs.append(items)
        return len(dirs) - 1

    def walk(items, level):
        index = directory(items)
        children = [walk(sub, level + 1) if level < 2 else None for _, sub in items] if level < 2 else None
        return (index, children)

    tree = walk(types, 0)
    sizes = [16 + 8 * len(d) for d in dirs]
    offsets = [sum(sizes[:i]) for i in range(len(dirs))]
    entries_at = sum(sizes)
    leaf_list = [data for d in dirs for key, data in d if isinstance(data, bytes)]
    strings_at = entries_at + 16 * len(leaf_list)
    keys = [key for d in dirs for key, _ in d if isinstance(key, str)]
    data_at = (strings_at + sum(2 + 2 * len(k) for k in keys) + 7) & ~7
    out = bytearray(data_at + sum((len(b) + 7) & ~7 for b in leaf_list))
    string_next, entry_next, data_next = strings_at, entries_at, data_at

    def fill(node, level):
        nonlocal string_next, entry_next, data_next
        index, children = node
        items = dirs[index]
        at = offsets[index]
        named = sum(isinstance(k, str) for k, _ in items)
        out[at + 12:at + 16] = struct.pack("<HH", named, len(items) - named)
        for i, (key, sub) in enumerate(items):
            e = at + 16 + 8 * i
            if isinstance(key, str):
                name = key.encode("utf-16-le")
                out[string_next:string_next + 2 + len(name)] = struct.pack("<H", len(key)) + name
                out[e:e + 4] = struct.pack("<I", string_next | 0x80000000)
                string_next += 2 + len(name)
            else:
                out[e:e + 4] = struct.pack("<I", key)
            if level < 2:
                out[e + 4:e + 8] = struct.pack("<I", offsets[children[i][0]] | 0x80000000)
                fill(children[i], level + 1)
            else:
                out[e + 4:e + 8] = struct.pack("<I", entry_next)
                out[entry_next:entry_next + 16] = struct.pack("<IIII", rva + data_next, len(sub), 0, 0)
                out[data_next:data_next + len(sub)] = sub
                entry_next += 16
                data_next += (len(sub) + 7) & ~7

    fill(tree, 0)
    return bytes(out)


def pe_file(plus, types):
    """A minimal PE file whose one section is the resource section."""
    rsrc = resource_section(0x1000, types)
    raw = (len(rsrc) + 0x1FF) & ~0x1FF
    opt_size = 240 if plus else 224
    dos = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40)
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", 0x8664 if plus else 0x14C, 1, 0, 0, 0, opt_size, 0x22)
    head = struct.pack("<HBBIIIII", 0x20B if plus else 0x10B, 1, 0, 0, raw, 0, 0x1000, 0x1000)
    head += (struct.pack("<Q", 0x140000000) if plus else struct.pack("<II", 0, 0x400000))
    head += struct.pack("<IIHHHHHHIIIIHH", 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0,
                        0x1000 + ((len(rsrc) + 0xFFF) & ~0xFFF), 0x200, 0, 2, 0x8160)
    stack = struct.pack("<QQQQ" if plus else "<IIII", 0x100000, 0x1000, 0x100000, 0x1000)
    head += stack + struct.pack("<II", 0, 16)
    dirs = bytearray(128)
    dirs[16:24] = struct.pack("<II", 0x1000, len(rsrc))
    section = b".rsrc\0\0\0" + struct.pack("<IIIIIIHHI", len(rsrc), 0x1000, raw, 0x200, 0, 0, 0, 0, 0x40000040)
    headers = dos + coff + head + bytes(dirs) + section
    return headers + bytes(0x200 - len(headers)) + rsrc + bytes(raw - len(rsrc))


def peresource_seeds():
    types = [("LUA", [("GLOBAL_VAR.LUAC", [(2052, b"\x1bLuaR")]), ("_7Z", [(2052, b"x")]), (7, [(0, b"")])]),
             ("_7Z", [("APP.7Z", [(2052, b"7z\xbc\xaf\x27\x1c")])]),
             (10, [(1, [(1033, b"one"), (2052, b"two")])])]
    return {"pe32.exe": pe_file(False, types), "pe32plus.exe": pe_file(True, types),
            "empty.exe": pe_file(True, [])}


def icon_seeds():
    def bitmap(side):
        mask = (side + 31) // 32 * 4 * side
        header = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, 32, 0, side * side * 4 + mask, 0, 0, 0, 0)
        return header + b"\xa0\x60\x20\xff" * side * side + b"\0" * mask

    def png(side):
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        rows = b"".join(b"\0" + b"\x20\x60\xa0\xff" * side for _ in range(side))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))

    def ico(images):
        directory, offset, body = struct.pack("<HHH", 0, 1, len(images)), 6 + 16 * len(images), b""
        for side, image in images:
            directory += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(image), offset)
            offset += len(image)
            body += image
        return directory + body

    return {"bitmap2.ico": ico([(4, bitmap(4)), (8, bitmap(8))]), "png16.ico": ico([(16, png(16))])}


def skincheck_seeds():
    fixture = ("tests", "setup", "velpack", "skin", "fixture")
    layout = read(*fixture, "Layout", "Layout.xml")
    font = read(*fixture, "font.xml")
    names = b"Image/Back.png\nImage/Btn.svg\nLayout/Layout.xml\nfont.xml"
    broken = b"<Window>\n  <Buton font=\"7\" bkimage=\"file='Image/Gone.png'\"/>\n  <Include source=\"x.xml\"/></Window>"
    return {
        "fixture": names + b"\0Layout/Layout.xml\n" + layout + b"\0font.xml\n" + font,
        "faults": names + b"\0Layout/Layout.xml\n" + broken + b"\0font.xml\n" + font,
        "unparsed": b"\0a.xml\n<Window><Font id=1 /></Window>\0b.xml\n\xff\xfe",
    }


GENERATORS = {
    "icon": icon_seeds,
    "project": project_seeds,
    "peresource": peresource_seeds,
    "skincheck": skincheck_seeds,
    "imagepixels": imagepixels_seeds,
    "filename": filename_seeds,
    "payload7z": sevenzip_seeds,
    "cmdline": cmdline_seeds,
    "entryname": entryname_seeds,
    "regtext": regtext_seeds,
    "skinzip": zip_seeds,
    "markup": markup_seeds,
    "attrvalue": attr_seeds,
    "imagedesc": imagedesc_seeds,
    "manifest": manifest_seeds,
}


def main():
    for target in sys.argv[1:] or sorted(GENERATORS):
        write(target, GENERATORS[target]())


if __name__ == "__main__":
    main()
