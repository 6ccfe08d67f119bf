#!/usr/bin/env python3
"""makeico.py - an icon file (.ico) of PNG images, one entry per image, as Windows reads them
since Vista: the setup program's icon from the product mark rasterised at several sizes.

    makeico.py OUT.ico IMAGE.png...
"""
import struct
import sys


def png_size(data, name):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"makeico: {name} is not a PNG file")
    return struct.unpack(">II", data[16:24])


def main():
    out, images = sys.argv[1], sys.argv[2:]
    blobs = [open(name, "rb").read() for name in images]
    header = struct.pack("<HHH", 0, 1, len(blobs))
    entries, offset = b"", 6 + 16 * len(blobs)
    for name, blob in zip(images, blobs):
        width, height = png_size(blob, name)
        if width > 256 or height > 256:
            sys.exit(f"makeico: {name} is larger than 256 pixels")
        # 256 is written as 0; 32 bits per pixel, no palette.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    with open(out, "wb") as f:
        f.write(header + entries + b"".join(blobs))


if __name__ == "__main__":
    main()
