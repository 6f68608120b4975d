#!/usr/bin/env python3
# Draws the program's icon, app/talvika.png: a small white picture seen as a grid of pixels,
# whose second row holds a text as shades of red, the way the program stores one.
# Standard library only, so that it runs on any machine with Python.
import struct
import zlib
from pathlib import Path

CELLS = 8
CELL = 8
SIZE = CELLS * CELL
BORDER = 2
REDS = [0xE0, 0x60, 0xC8, 0x98, 0xF0, 0x78, 0xB0]


def colour(x, y):
    if x < BORDER or y < BORDER or x >= SIZE - BORDER or y >= SIZE - BORDER:
        return (0x50, 0x50, 0x58)
    row, column = y // CELL, x // CELL
    if row == 1 and column == 0:
        return (0x30, 0x30, 0x90)  # the length pixel
    if row == 1:
        return (REDS[column - 1], 0x10, 0x10)
    return (0xFA, 0xFA, 0xFA) if (row + column) % 2 else (0xE2, 0xE2, 0xEC)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


rows = b"".join(b"\0" + bytes(c for x in range(SIZE) for c in colour(x, y)) for y in range(SIZE))
png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows, 9))
png += chunk(b"IEND", b"")
(Path(__file__).resolve().parent.parent / "app" / "talvika.png").write_bytes(png)
