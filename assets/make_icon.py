#!/usr/bin/env python3
"""Draws the window icon, Вантрикс.ico: a blue rounded square with a white phone outline and a
download arrow inside it. Run it again after changing the drawing; the .ico is committed."""
import math
import struct
import sys
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]
TOP = (0x3A, 0x6E, 0xE0)     # gradient of the background, top
BOTTOM = (0x20, 0x4B, 0xB4)  # ... bottom: the title colour of the window


def rounded_box(px, py, cx, cy, hw, hh, r):
    """Signed distance from (px, py) to a rounded rectangle centred at (cx, cy)."""
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def segment(px, py, ax, ay, bx, by):
    """Distance from (px, py) to the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def coverage(size, x, y):
    """(background alpha, white alpha) of one sample, coordinates in 0..1."""
    background = rounded_box(x, y, 0.5, 0.5, 0.47, 0.47, 0.2) <= 0
    if not background:
        return 0.0, 0.0
    stroke = max(0.055, 1.6 / size)  # never thinner than a pixel and a half
    phone = abs(rounded_box(x, y, 0.5, 0.5, 0.2, 0.32, 0.07)) <= stroke / 2
    arrow_shaft = segment(x, y, 0.5, 0.33, 0.5, 0.63) <= stroke / 2
    arrow_left = segment(x, y, 0.5, 0.64, 0.41, 0.55) <= stroke / 2
    arrow_right = segment(x, y, 0.5, 0.64, 0.59, 0.55) <= stroke / 2
    white = phone or arrow_shaft or arrow_left or arrow_right
    return 1.0, 1.0 if white else 0.0


def render(size, grid=4):
    pixels = []  # rows top to bottom, each pixel (r, g, b, a)
    for row in range(size):
        line = []
        for column in range(size):
            alpha = white = 0.0
            for sy in range(grid):
                for sx in range(grid):
                    x = (column + (sx + 0.5) / grid) / size
                    y = (row + (sy + 0.5) / grid) / size
                    a, w = coverage(size, x, y)
                    alpha += a
                    white += w
            alpha /= grid * grid
            white /= grid * grid
            t = row / max(size - 1, 1)
            base = [TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3)]
            mix = white / alpha if alpha else 0.0
            colour = [round(base[i] + (255 - base[i]) * mix) for i in range(3)]
            line.append((colour[0], colour[1], colour[2], round(alpha * 255)))
        pixels.append(line)
    return pixels


def png(pixels):
    size = len(pixels)
    raw = b"".join(b"\x00" + bytes(v for p in line for v in p) for line in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib(pixels):
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((p[2], p[1], p[0], p[3])) for line in reversed(pixels) for p in line)
    mask_row = ((size + 31) // 32) * 4
    return header + colour + b"\x00" * (mask_row * size)


def main(target):
    images = []
    for size in SIZES:
        pixels = render(size)
        images.append((size, png(pixels) if size >= 256 else dib(pixels)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(target, "wb") as f:
        f.write(out + b"".join(data for _, data in images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "Вантрикс.ico")
