#!/usr/bin/env python3
"""Draws the object tree's icons (our own simple art) as PNG files at 16, 24 and 32 pixels.

Usage: make-tree-icons.py OUTPUT_FOLDER
"""
import struct
import sys
import zlib

SS = 4  # supersampling per axis


def png(path, size, pixels):
    raw = b"".join(b"\0" + bytes(pixels[y * size * 4:(y + 1) * size * 4]) for y in range(size))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


class Canvas:
    """Shapes in a 0..1 square, painted over each other."""

    def __init__(self, size):
        self.size = size
        self.n = size * SS
        self.buf = [(0, 0, 0, 0)] * (self.n * self.n)

    def fill(self, inside, color):
        n = self.n
        for y in range(n):
            fy = (y + 0.5) / n
            for x in range(n):
                if inside((x + 0.5) / n, fy):
                    self.buf[y * n + x] = color

    def rect(self, x0, y0, x1, y1, color):
        self.fill(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, color)

    def ellipse(self, cx, cy, rx, ry, color):
        self.fill(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, color)

    def polygon(self, points, color):
        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        self.fill(inside, color)

    def pixels(self):
        out = []
        for y in range(self.size):
            for x in range(self.size):
                r = g = b = a = 0
                for sy in range(SS):
                    for sx in range(SS):
                        pr, pg, pb, pa = self.buf[(y * SS + sy) * self.n + x * SS + sx]
                        r += pr * pa
                        g += pg * pa
                        b += pb * pa
                        a += pa
                if a:
                    out += [r // a, g // a, b // a, a // (SS * SS)]
                else:
                    out += [0, 0, 0, 0]
        return out


DARK = (40, 50, 70, 255)


def database(c, body, mark=None):
    c.rect(0.15, 0.22, 0.85, 0.82, DARK)
    c.ellipse(0.5, 0.82, 0.35, 0.12, DARK)
    c.rect(0.2, 0.22, 0.8, 0.8, body)
    c.ellipse(0.5, 0.8, 0.3, 0.1, body)
    c.ellipse(0.5, 0.22, 0.35, 0.12, DARK)
    c.ellipse(0.5, 0.22, 0.3, 0.08, tuple(min(255, v + 60) for v in body[:3]) + (255,))
    if mark:
        c.ellipse(0.76, 0.76, 0.2, 0.2, DARK)
        c.ellipse(0.76, 0.76, 0.15, 0.15, mark)


def grid(c, header, x0=0.1, y0=0.18, x1=0.9, y1=0.86):
    c.rect(x0, y0, x1, y1, DARK)
    c.rect(x0 + 0.05, y0 + 0.05, x1 - 0.05, y1 - 0.05, (250, 250, 250, 255))
    c.rect(x0 + 0.05, y0 + 0.05, x1 - 0.05, y0 + 0.22, header)
    w = (x1 - x0)
    h = (y1 - y0)
    for k in (1, 2):
        c.rect(x0 + 0.05, y0 + 0.22 + k * (h - 0.27) / 3 - 0.025, x1 - 0.05, y0 + 0.22 + k * (h - 0.27) / 3 + 0.025, DARK)
    c.rect(x0 + w / 2 - 0.025, y0 + 0.22, x0 + w / 2 + 0.025, y1 - 0.05, DARK)


def group(c, header):
    c.polygon([(0.05, 0.2), (0.38, 0.2), (0.45, 0.3), (0.95, 0.3), (0.95, 0.88), (0.05, 0.88)], (214, 168, 60, 255))
    grid(c, header, 0.3, 0.42, 0.95, 0.95)


ICONS = {
    "pngDatabaseConnected": lambda c: database(c, (70, 130, 200, 255), (60, 190, 80, 255)),
    "pngDatabaseBusy": lambda c: database(c, (70, 130, 200, 255), (240, 160, 30, 255)),
    "pngDatabaseAccessError": lambda c: database(c, (70, 130, 200, 255), (220, 50, 50, 255)),
    "pngFileAttach": lambda c: database(c, (140, 150, 165, 255), (70, 130, 200, 255)),
    "pngTable": lambda c: grid(c, (70, 130, 200, 255)),
    "pngTables": lambda c: group(c, (70, 130, 200, 255)),
    "pngVirtualTable": lambda c: grid(c, (150, 90, 190, 255)),
    "pngVirtualTables": lambda c: group(c, (150, 90, 190, 255)),
    "pngView": lambda c: grid(c, (60, 170, 110, 255)),
    "pngViews": lambda c: group(c, (60, 170, 110, 255)),
    "pngColumns": lambda c: [c.rect(0.12 + i * 0.27, 0.15, 0.33 + i * 0.27, 0.85, DARK) or
                             c.rect(0.16 + i * 0.27, 0.19, 0.29 + i * 0.27, 0.81, (120, 170, 220, 255)) for i in range(3)],
    "pngIndexes": lambda c: [c.ellipse(0.32, 0.5, 0.24, 0.24, DARK), c.ellipse(0.32, 0.5, 0.1, 0.1, (0, 0, 0, 0)),
                             c.rect(0.5, 0.44, 0.92, 0.56, DARK), c.rect(0.72, 0.56, 0.8, 0.72, DARK),
                             c.rect(0.84, 0.56, 0.92, 0.68, DARK)],
    "pngTrigger": lambda c: [c.polygon([(0.58, 0.05), (0.2, 0.55), (0.46, 0.55), (0.36, 0.95), (0.8, 0.4),
                                        (0.54, 0.4), (0.66, 0.05)], DARK),
                             c.polygon([(0.58, 0.12), (0.28, 0.5), (0.5, 0.5), (0.42, 0.84), (0.72, 0.45),
                                        (0.48, 0.45), (0.6, 0.12)], (250, 200, 40, 255))],
}


def main():
    out = sys.argv[1]
    for name, draw in ICONS.items():
        for size in (16, 24, 32):
            c = Canvas(size)
            draw(c)
            png(f"{out}/{name.lower()}_{size}.png", size, c.pixels())


if __name__ == "__main__":
    main()
