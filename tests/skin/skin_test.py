#!/usr/bin/env python3
# skin_test.py - checks the built skin archive: files and sizes at every DPI step, the code image,
# the layout's image references and the names the dialog looks up, and the font table.
#
#   skin_test.py SKIN.zip VELSKINTOOL QRENCODE URL
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

ZIP = TOOL = QRENCODE = URL = None

PERCENTS = (100, 125, 150, 175, 200)
# Raster pictures: one PNG per DPI step, each side scaled and rounded half away from zero.
PNG_SIZES = {
    'Image/BkViewInit.png': (600, 460),
    'Image/InstallBk0.png': (600, 460),
    'Image/InstallBk1.png': (600, 460),
    'Image/InstallBk2.png': (600, 460),
    'Image/BkViewComplete.png': (600, 460),
    'Image/BtnInstall.png': (1040, 46),
    'Image/BkPath.png': (1000, 34),
    'Image/logo.png': (16, 16),
}
# SVG pictures ship once; the toolkit renders them at the needed scale.
SVG_SIZES = {
    'Image/CheckLicence.svg': (84, 14),
    'Image/BtnSelectPath.svg': (152, 34),
    'Image/ProgressBk.svg': (460, 16),
    'Image/ProgressFore.svg': (262, 16),
    'Image/BtnMin.svg': (24, 24),
    'Image/BtnClose.svg': (24, 24),
    'Image/EditPathBk.svg': (1696, 34),
}
CODE_IMAGE = 'Image/QuickMark.jpg'
CODE_SIDE = 156

FACE = '微软雅黑'
# id: (size, bold, underline, default, shared)
FONTS = {
    0: (12, False, False, True, False), 1: (14, False, False, False, False),
    2: (16, False, False, False, False), 3: (22, False, False, False, False),
    4: (12, True, False, False, False), 5: (14, True, False, False, False),
    6: (16, True, False, False, False), 7: (18, False, False, False, False),
    8: (15, False, False, False, False), 9: (10, False, False, False, False),
    10: (18, True, False, False, False), 11: (24, True, False, False, False),
    14: (14, False, True, False, False), 15: (20, False, False, False, False),
    16: (20, True, False, False, False), 17: (12, False, True, False, False),
    18: (26, False, False, False, False), 1000: (14, False, False, False, True),
    1001: (12, False, False, False, True),
}

# Controls the dialog finds by name: (element, name, attribute checks).
CONTROLS = [
    ('TabLayout', 'TabMain', {}),
    ('VerticalLayout', 'VertInitView', {}),
    ('VerticalLayout', 'VertInstallView', {'Tag': '2000', 'bkimage': 'Image/InstallBk0.png'}),
    ('VerticalLayout', 'VertCompleteView', {}),
    ('HorizontalLayout', 'HorizCaptionBtn', {}),
    ('Button', 'BtnInstall', {'userdata': 'InstallBtn', 'text': '快速安装'}),
    ('RichEdit', 'EditInstallPath', {'userdata': 'InstallPath', 'text': '$global_install_path$'}),
    ('Option', 'CheckLicence', {'userdata': 'LicenceChk', 'selected': 'true'}),
    ('Button', 'BtnLicenceLink', {'userdata': 'LicenceLnk'}),
    ('Button', 'BtnSelectPath', {'userdata': 'SelectDirBtn'}),
    ('Option', 'ShouldStartWithWindowsChk', {'userdata': 'ShouldStartWithWindowsChk'}),
    ('Option', 'StartMenuShortcutChk', {'userdata': 'StartMenuShortcutChk'}),
    ('Progress', 'ProgressInstall', {}),
    ('Label', 'LabelInstallValue', {}),
    ('Button', 'BtnStart', {'userdata': 'InstallBtn'}),
    ('Button', 'minbtn', {'TabSuppot': 'false'}),
    ('Button', 'BtnClose', {'TabSuppot': 'false'}),
]
# Controls of the first view whose option state becomes a script global.
FIRST_VIEW_OPTIONS = ['CheckLicence', 'ShouldStartWithWindowsChk', 'StartMenuShortcutChk']

WINDOW = {
    'size': '600,460', 'mininfo': '600,460', 'caption': '0,0,0,66', 'sizebox': '0,0,0,0',
    'sizeboxinset': '0,0,0,0', 'bktrans': 'true', 'showshadow': 'true', 'autodpi': 'true',
    'gdiplustext': 'true', 'textrenderinghint': '5', 'normaltab': 'false',
    'KillFocusSendButtonUp': 'false', 'tooltipbkcolor': '#FFFFFFFF', 'tooltiptextcolor': '#FF8B8989',
}


def scaled(v, percent):
    return (v * percent * 2 + 100) // 200  # half away from zero for positive sizes


def variant(name, percent):
    if percent == 100:
        return name
    return name.replace('.', '@%d.' % percent, 1)


def png_size(data):
    if data[:8] != b'\x89PNG\r\n\x1a\n' or data[12:16] != b'IHDR':
        return None
    w, h, depth, colour = struct.unpack('>IIBB', data[16:26])
    return w, h, depth, colour


def jpeg_sof0(data):
    """(width, height) of the baseline frame header, walking the marker segments."""
    if data[:2] != b'\xff\xd8':
        return None
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            return None
        marker = data[pos + 1]
        length, = struct.unpack('>H', data[pos + 2:pos + 4])
        if marker == 0xC0:
            h, w = struct.unpack('>HH', data[pos + 5:pos + 9])
            return w, h
        if marker == 0xDA:
            return None
        pos += 2 + length
    return None


def image_descriptions(root):
    """(element, description) for every image attribute of a control that is shown."""
    for el in root.iter():
        if el.get('visible') == 'false':
            continue  # a hidden decoration may name a picture the skin leaves out
        for key, value in el.attrib.items():
            if key.lower().endswith('image') and value:
                yield el, value


def description_file(text):
    if '=' not in text:
        return text, {}
    pairs = dict(re.findall(r"(\w+)\s*=\s*['\"]([^'\"]*)['\"]", text))
    return pairs.get('file', pairs.get('res', text)), pairs


class Archive(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip = zipfile.ZipFile(ZIP)
        cls.names = {i.filename: i for i in cls.zip.infolist()}

    def read(self, name):
        self.assertIn(name, self.names)
        return self.zip.read(name)

    def test_entries_are_unique_and_compressed_by_kind(self):
        lower = [n.lower() for n in self.names]
        self.assertEqual(len(lower), len(set(lower)))
        for name, info in self.names.items():
            with self.subTest(name=name):
                self.assertNotIn('\\', name)
                stored = name.lower().endswith(('.png', '.jpg'))
                self.assertEqual(info.compress_type, zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED)
                self.assertGreater(info.file_size, 0)

    def test_png_at_every_dpi_step(self):
        for name, (w, h) in PNG_SIZES.items():
            for percent in PERCENTS:
                entry = variant(name, percent)
                with self.subTest(entry=entry):
                    self.assertIn(entry, self.names)
                    # 8-bit RGBA, or a palette where zopflipng finds one is enough (partial alpha
                    # then in tRNS): both keep the rounded corners and take the toolkit's fast path.
                    width, height, depth, kind = png_size(self.read(entry))
                    self.assertEqual((width, height, depth), (scaled(w, percent), scaled(h, percent), 8))
                    self.assertIn(kind, (6, 3))

    def test_svg_once_at_its_size(self):
        for name, (w, h) in SVG_SIZES.items():
            with self.subTest(name=name):
                root = ET.fromstring(self.read(name))
                self.assertEqual((root.get('width'), root.get('height')), (str(w), str(h)))
                for percent in PERCENTS[1:]:
                    self.assertNotIn(variant(name, percent), self.names)

    def test_nothing_unlisted(self):
        listed = {'font.xml', 'Layout/Layout.xml', CODE_IMAGE} | set(SVG_SIZES)
        listed |= {variant(n, p) for n in PNG_SIZES for p in PERCENTS}
        self.assertEqual(set(self.names), listed)


class CodeImage(unittest.TestCase):
    def test_square_baseline_jpeg(self):
        data = zipfile.ZipFile(ZIP).read(CODE_IMAGE)
        self.assertEqual(jpeg_sof0(data), (CODE_SIDE, CODE_SIDE))

    def test_holds_the_qr_code_of_the_local_page(self):
        self.assertTrue(URL.startswith('http://127.0.0.1:'))
        ascii_code = subprocess.run([QRENCODE, '-t', 'ASCII', '-m', '0', '-l', 'M', URL], check=True,
                                    stdout=subprocess.PIPE, universal_newlines=True).stdout
        expected = [[row[i] == '#' for i in range(0, len(row), 2)] for row in ascii_code.splitlines() if row]
        with tempfile.TemporaryDirectory() as tmp:
            jpg, pgm = os.path.join(tmp, 'code.jpg'), os.path.join(tmp, 'code.pgm')
            with open(jpg, 'wb') as f:
                f.write(zipfile.ZipFile(ZIP).read(CODE_IMAGE))
            subprocess.run([TOOL, 'pgm', jpg, pgm], check=True)  # stb_image, as the toolkit decodes it
            with open(pgm, 'rb') as f:
                header = f.read(15).split()
                w, h = int(header[1]), int(header[2])
                f.seek(len(b' '.join(header[:4])) + 1)
                grey = f.read()
        self.assertEqual((w, h), (CODE_SIDE, CODE_SIDE))
        dark = [(x, y) for y in range(h) for x in range(w) if grey[y * w + x] < 128]
        left, top = min(x for x, _ in dark), min(y for _, y in dark)
        right, bottom = max(x for x, _ in dark) + 1, max(y for _, y in dark) + 1
        n = len(expected)
        self.assertEqual(right - left, bottom - top)
        module = (right - left) / n
        self.assertGreaterEqual(module, 4)  # big enough to scan from a screen
        self.assertGreaterEqual(min(left, top, w - right, h - bottom), module)  # a quiet zone
        got = [[grey[int(top + (r + .5) * module) * w + int(left + (c + .5) * module)] < 128 for c in range(n)]
               for r in range(n)]
        self.assertEqual(got, expected)


class Layout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        archive = zipfile.ZipFile(ZIP)
        cls.names = set(archive.namelist())
        cls.root = ET.fromstring(archive.read('Layout/Layout.xml'))

    def named(self, name):
        found = [el for el in self.root.iter() if el.get('name') == name]
        self.assertEqual(len(found), 1, name)
        return found[0]

    def test_window(self):
        self.assertEqual(self.root.tag, 'Window')
        for key, value in WINDOW.items():
            self.assertEqual(self.root.get(key), value, key)
        include = self.root.find('Include')
        self.assertEqual(include.get('source'), 'font.xml')
        self.assertIn('font.xml', self.names)

    def test_every_image_description_names_an_entry(self):
        count = 0
        for el, text in image_descriptions(self.root):
            name, pairs = description_file(text)
            with self.subTest(element=el.tag, name=el.get('name'), description=text):
                self.assertIn(name, self.names)
                size = PNG_SIZES.get(name)
                if size and 'source' in pairs:
                    l, t, r, b = (int(v) for v in pairs['source'].split(','))
                    self.assertTrue(0 <= l < r <= size[0] and 0 <= t < b <= size[1])
            count += 1
        self.assertGreater(count, 30)

    def test_controls_the_dialog_looks_up(self):
        for tag, name, attrs in CONTROLS:
            with self.subTest(name=name):
                el = self.named(name)
                self.assertEqual(el.tag, tag)
                for key, value in attrs.items():
                    self.assertEqual(el.get(key), value, key)

    def test_views_hold_their_controls(self):
        init = self.named('VertInitView')
        options = [el.get('name') for el in init.iter('Option')]
        self.assertEqual(options, FIRST_VIEW_OPTIONS)
        for el in init.iter('Option'):
            self.assertTrue(el.get('userdata'))
        for view, inner in (('VertInstallView', ['ProgressInstall', 'LabelInstallValue']),
                            ('VertCompleteView', ['BtnStart'])):
            names = {el.get('name') for el in self.named(view).iter()}
            self.assertTrue(set(inner) <= names, view)
        tabs = [el.get('name') for el in self.named('TabMain')]
        self.assertEqual(tabs, ['VertInitView', 'VertInstallView', 'VertCompleteView'])
        caption = [el.get('name') for el in self.named('HorizCaptionBtn')]
        self.assertEqual(caption, [None, 'minbtn', 'BtnClose'])

    def test_buttons_and_options_take_the_tab_key(self):
        for el in self.root.iter():
            if el.tag in ('Button', 'Option') and el.get('name') not in ('minbtn', 'BtnClose'):
                self.assertEqual(el.get('TabSuppot'), 'true', el.get('name'))
        self.assertEqual(self.named('EditInstallPath').get('TabSuppot'), 'true')


class FontTable(unittest.TestCase):
    def test_fonts(self):
        root = ET.fromstring(zipfile.ZipFile(ZIP).read('font.xml'))
        self.assertEqual(root.tag, 'Window')
        fonts = {}
        for el in root:
            self.assertEqual(el.tag, 'Font')
            self.assertEqual(el.get('name'), FACE)
            flag = lambda key: el.get(key, 'false') == 'true'
            fonts[int(el.get('id'))] = (int(el.get('size')), flag('bold'), flag('underline'), flag('default'),
                                        flag('shared'))
        self.assertEqual(fonts, FONTS)


if __name__ == '__main__':
    if len(sys.argv) != 5:
        sys.exit('usage: skin_test.py SKIN.zip VELSKINTOOL QRENCODE URL')
    ZIP, TOOL, QRENCODE, URL = sys.argv[1:5]
    unittest.main(argv=sys.argv[:1], verbosity=2)
