#!/usr/bin/env python3
"""Writes small well-formed seed files for the fuzzers into a folder:
seeds.py png|psf|webp|heif FOLDER."""
import gzip
import struct
import sys
import zlib
from pathlib import Path


def png(width, height, alpha):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    pixel = b"\x20\x80\xe0\xff" if alpha else b"\x20\x80\xe0"
    rows = b"".join(b"\0" + pixel * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def psf1(height, unicode):
    glyphs = bytes((code * 37 + row) & 0xFF for code in range(256) for row in range(height))
    table = b""
    if unicode:
        table = b"".join(struct.pack("<H", code) + b"\xff\xff" for code in range(256))
    return bytes([0x36, 0x04, 0x02 if unicode else 0x00, height]) + glyphs + table


def psf2(width, height, count, unicode):
    row_bytes = (width + 7) // 8
    size = row_bytes * height
    header = struct.pack("<IIIIIIII", 0x864AB572, 0, 32, 1 if unicode else 0, count, size, height, width)
    glyphs = bytes((i * 13) & 0xFF for i in range(count * size))
    table = b"".join(chr(0x41 + g).encode() + b"\xff" for g in range(count)) if unicode else b""
    return header + glyphs + table


def riff(chunk, payload):
    body = b"WEBP" + chunk + struct.pack("<I", len(payload)) + payload
    return b"RIFF" + struct.pack("<I", len(body)) + body


def box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body


def heif(width, height):
    ispe = box(b"ispe", b"\0\0\0\0" + struct.pack(">II", width, height))
    meta = box(b"meta", b"\0\0\0\0" + box(b"hdlr", b"\0" * 24) + box(b"iprp", box(b"ipco", ispe)))
    return box(b"ftyp", b"heic\0\0\0\0mif1heic") + meta + box(b"mdat", b"\0" * 16)


SEEDS = {
    "png": {"rgb.png": png(7, 5, False), "rgba.png": png(3, 9, True)},
    "psf": {"plain.psf": psf1(8, False), "table.psfu": psf1(14, True), "wide.psf": psf2(12, 20, 256, True),
            "small.psf.gz": gzip.compress(psf2(8, 8, 512, False))},
    "webp": {"lossy.webp": riff(b"VP8 ", b"\0\0\0\x9d\x01\x2a" + struct.pack("<HH", 640, 480) + b"\0" * 8),
             "lossless.webp": riff(b"VP8L", b"\x2f" + struct.pack("<I", 99 | 79 << 14) + b"\0" * 8),
             "extended.webp": riff(b"VP8X", b"\0" * 4 + (1023).to_bytes(3, "little") + (767).to_bytes(3, "little"))},
    "heif": {"photo.heic": heif(4032, 3024)},
}

folder = Path(sys.argv[2])
for name, data in SEEDS[sys.argv[1]].items():
    (folder / name).write_bytes(data)
