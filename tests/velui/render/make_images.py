#!/usr/bin/env python3
"""make_images.py OUT - the small images the rendering tests decode: PNG, BMP and SVG files."""
import os
import struct
import sys
import zipfile
import zlib


def png(path, width, height, rows, color_type):
    """rows: list of byte strings (RGBA for type 6, RGB for type 2), filter 0 each."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    head = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp(path, width, height, pixels):
    """pixels: top row first, (r, g, b) tuples; written bottom-up, 24-bit."""
    stride = (width * 3 + 3) & ~3
    body = b""
    for y in reversed(range(height)):
        row = b"".join(bytes((b, g, r)) for (r, g, b) in pixels[y * width:(y + 1) * width])
        body += row + b"\0" * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + body)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    # A half-transparent pixel and an opaque one.
    png(os.path.join(out, "half.png"), 2, 1, [bytes((200, 100, 50, 128, 10, 20, 30, 255))], 6)
    # Magenta is the mask colour of the mask test.
    png(os.path.join(out, "mask.png"), 2, 1, [bytes((255, 0, 255, 1, 2, 3))], 2)
    bmp(os.path.join(out, "two.bmp"), 2, 2, [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)])
    # An 84 x 14 strip of six 14-pixel frames: red, then green, the rest empty.
    with open(os.path.join(out, "strip.svg"), "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="84" height="14" viewBox="0 0 84 14">'
                '<rect x="0" y="0" width="14" height="14" fill="#ff0000"/>'
                '<rect x="14" y="0" width="14" height="14" fill="#00ff00"/></svg>')
    # 40 x 30 of opaque, empty and half-transparent areas, and magenta pixels for a mask.
    art = []
    for y in range(30):
        row = b""
        for x in range(40):
            if (x + y) % 11 == 0:
                row += bytes((255, 0, 255, 255))
            elif y < 10:
                row += bytes((x * 6, y * 20, 255 - x * 6, 255))
            elif y < 20:
                row += bytes((0, 0, 0, 0))
            else:
                row += bytes((x * 5, 200, y * 8, (x * 9 + y * 7) % 256))
        art.append(row)
    png(os.path.join(out, "art.png"), 40, 30, art, 6)
    with open(os.path.join(out, "broken.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n not really")
    # A skin archive holding half.png only.
    with zipfile.ZipFile(os.path.join(out, "halfonly.zip"), "w", zipfile.ZIP_STORED) as z:
        with open(os.path.join(out, "half.png"), "rb") as f:
            z.writestr("half.png", f.read())


if __name__ == "__main__":
    main()
