#!/usr/bin/env python3
# skinzip.py - packs the skin's files into one zip archive, the same bytes for the same inputs.
#
#   skinzip.py OUT.zip NAME=PATH [NAME=PATH ...]
#
# NAME is the entry name ("Image/BtnInstall.png"), PATH the file. PNG and JPEG entries are stored
# (already compressed), everything else deflated. XML and SVG files must parse, so a broken layout
# fails the build instead of the dialog. Entries carry a fixed time stamp; the archive is written
# beside OUT and renamed over it, so a failed run never leaves half an archive.
import os
import sys
import xml.etree.ElementTree as ET
import zipfile

STORED = ('.png', '.jpg', '.jpeg')
CHECKED = ('.xml', '.svg')
STAMP = (1980, 1, 1, 0, 0, 0)


def entry(name):
    info = zipfile.ZipInfo(name, date_time=STAMP)
    info.external_attr = 0o644 << 16
    stored = name.lower().endswith(STORED)
    info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
    return info


def main(argv):
    if len(argv) < 3:
        sys.stderr.write('usage: skinzip.py OUT.zip NAME=PATH [NAME=PATH ...]\n')
        return 2
    out = argv[1]
    pairs = []
    for arg in argv[2:]:
        name, sep, path = arg.partition('=')
        if not sep or not name or name.startswith('/') or '\\' in name:
            sys.stderr.write('skinzip.py: bad entry %r\n' % arg)
            return 2
        pairs.append((name, path))
    names = [n.lower() for n, _ in pairs]
    if len(set(names)) != len(names):
        sys.stderr.write('skinzip.py: an entry name is given twice\n')
        return 2
    contents = []
    for name, path in sorted(pairs):
        with open(path, 'rb') as f:
            data = f.read()
        if name.lower().endswith(CHECKED):
            try:
                ET.fromstring(data)
            except ET.ParseError as e:
                sys.stderr.write('skinzip.py: %s does not parse: %s\n' % (path, e))
                return 1
        contents.append((name, data))
    tmp = out + '.tmp'
    with zipfile.ZipFile(tmp, 'w') as archive:
        for name, data in contents:
            archive.writestr(entry(name), data, compresslevel=9)
    os.replace(tmp, out)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
