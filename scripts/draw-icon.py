#!/usr/bin/env python3
# Draws the program's icon into share/icons/hicolor/: a small white picture seen as a grid of
# pixels, whose second row holds a text as shades of red, the way the program stores one.
# One design of 64 units makes the scalable SVG and every PNG size; a PNG pixel is the average of
# 4 by 4 samples, so that the small sizes keep the border and the red row without jagged edges.
# The window carries the 64-pixel PNG. Standard library only, so that it runs on any machine with
# Python.
import struct
import zlib
from pathlib import Path

UNITS = 64
CELLS = 8
CELL = UNITS // CELLS
BORDER = 2
REDS = [0xE0, 0x60, 0xC8, 0x98, 0xF0, 0x78, 0xB0]
FRAME = (0x50, 0x50, 0x58)
LENGTH_PIXEL = (0x30, 0x30, 0x90)
PNG_SIZES = [16, 24, 32, 48, 64, 128, 256]
SAMPLES = 4


def cell_colour(row, column):
    if row == 1 and column == 0:
        return LENGTH_PIXEL
    if row == 1:
        return (REDS[column - 1], 0x10, 0x10)
    return (0xFA, 0xFA, 0xFA) if (row + column) % 2 else (0xE2, 0xE2, 0xEC)


def colour(x, y):
    """The colour at a point of the design, in units."""
    if x < BORDER or y < BORDER or x >= UNITS - BORDER or y >= UNITS - BORDER:
        return FRAME
    return cell_colour(int(y // CELL), int(x // CELL))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(size):
    scale = UNITS / size
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            total = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    sample = colour((x + (sx + 0.5) / SAMPLES) * scale, (y + (sy + 0.5) / SAMPLES) * scale)
                    total = [t + c for t, c in zip(total, sample)]
            rows.extend(round(t / SAMPLES**2) for t in total)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    return data


def svg():
    def rect(x, y, width, height, fill):
        return f'  <rect x="{x}" y="{y}" width="{width}" height="{height}" fill="#{bytes(fill).hex()}"/>\n'

    inner = UNITS - 2 * BORDER
    text = f'<svg xmlns="http://www.w3.org/2000/svg" width="{UNITS}" height="{UNITS}" viewBox="0 0 {UNITS} {UNITS}">\n'
    text += rect(0, 0, UNITS, UNITS, FRAME)
    for row in range(CELLS):
        for column in range(CELLS):
            # Each cell is clipped to the inside of the frame, as the PNG sizes are.
            left, top = max(column * CELL, BORDER), max(row * CELL, BORDER)
            right, bottom = min((column + 1) * CELL, BORDER + inner), min((row + 1) * CELL, BORDER + inner)
            text += rect(left, top, right - left, bottom - top, cell_colour(row, column))
    return text + "</svg>\n"


icons = Path(__file__).resolve().parent.parent / "share" / "icons" / "hicolor"
for size in PNG_SIZES:
    folder = icons / f"{size}x{size}" / "apps"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "talvika.png").write_bytes(png(size))
(icons / "scalable" / "apps").mkdir(parents=True, exist_ok=True)
(icons / "scalable" / "apps" / "talvika.svg").write_text(svg())
