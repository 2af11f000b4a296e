#!/usr/bin/env python3
"""Draws the commands' icons (our own simple art: a coloured tile with a white sign chosen
from the command's name) at 16, 24 and 32 pixels, and writes their resource list.

Usage: make-action-icons.py OUTPUT_FOLDER QRC_FILE NAME...
"""
import importlib.util
import os
import sys
import zlib

_spec = importlib.util.spec_from_file_location(
    "treeicons", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-tree-icons.py"))
_tree = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_tree)
Canvas, png = _tree.Canvas, _tree.png

WHITE = (255, 255, 255, 255)
COLOURS = {  # by the first word that matches, else from the name's checksum
    "Database": (70, 130, 200, 255), "File": (70, 130, 200, 255), "SQL": (230, 130, 40, 255),
    "Execute": (60, 170, 90, 255), "Stop": (210, 60, 60, 255), "Delete": (210, 60, 60, 255),
    "Rollback": (210, 60, 60, 255), "Commit": (60, 170, 90, 255), "Help": (120, 120, 200, 255),
    "Find": (150, 90, 190, 255), "Replace": (150, 90, 190, 255),
}
PALETTE = [(70, 130, 200, 255), (60, 170, 110, 255), (230, 130, 40, 255), (150, 90, 190, 255),
           (200, 80, 120, 255), (40, 150, 160, 255), (120, 120, 130, 255)]


def plus(c):
    c.rect(0.42, 0.22, 0.58, 0.78, WHITE)
    c.rect(0.22, 0.42, 0.78, 0.58, WHITE)


def cross(c):
    c.polygon([(0.25, 0.32), (0.32, 0.25), (0.75, 0.68), (0.68, 0.75)], WHITE)
    c.polygon([(0.68, 0.25), (0.75, 0.32), (0.32, 0.75), (0.25, 0.68)], WHITE)


def play(c):
    c.polygon([(0.32, 0.22), (0.78, 0.5), (0.32, 0.78)], WHITE)


def square(c):
    c.rect(0.3, 0.3, 0.7, 0.7, WHITE)


def ring(c):
    c.ellipse(0.5, 0.5, 0.28, 0.28, WHITE)
    c.ellipse(0.5, 0.5, 0.15, 0.15, (0, 0, 0, 0))


def lens(c):
    c.ellipse(0.44, 0.44, 0.22, 0.22, WHITE)
    c.ellipse(0.44, 0.44, 0.12, 0.12, (0, 0, 0, 0))
    c.polygon([(0.58, 0.64), (0.64, 0.58), (0.8, 0.74), (0.74, 0.8)], WHITE)


def lines(c):
    for k in range(3):
        c.rect(0.24, 0.3 + k * 0.16, 0.76, 0.38 + k * 0.16, WHITE)


def pages(c):
    c.rect(0.22, 0.2, 0.6, 0.66, WHITE)
    c.rect(0.4, 0.36, 0.78, 0.82, WHITE)


def dot(c):
    c.ellipse(0.5, 0.5, 0.16, 0.16, WHITE)


SIGNS = [("New", plus), ("Add", plus), ("Attach", plus), ("Increase", plus), ("Delete", cross),
         ("Close", cross), ("Exit", cross), ("Clear", cross), ("Cancel", cross), ("Empty", cross),
         ("Unload", cross), ("Decrease", lines), ("Execute", play), ("Open", play), ("Load", play),
         ("Stop", square), ("Save", square), ("Refresh", ring), ("Reopen", ring), ("Rollback", ring),
         ("Find", lens), ("Replace", lens), ("Explain", lens), ("Copy", pages), ("Paste", pages),
         ("Cut", pages), ("Format", lines), ("Comment", lines), ("Text", lines), ("Help", dot)]


def draw(name, c):
    colour = next((v for k, v in COLOURS.items() if k in name), PALETTE[zlib.crc32(name.encode()) % len(PALETTE)])
    c.ellipse(0.5, 0.5, 0.46, 0.46, colour)
    next((sign for word, sign in SIGNS if word in name), dot)(c)


def main():
    out, qrc, names = sys.argv[1], sys.argv[2], sorted(set(sys.argv[3:]))
    os.makedirs(out, exist_ok=True)
    entries = []
    for name in names:
        for size in (16, 24, 32):
            c = Canvas(size)
            draw(name, c)
            file = f"{name.lower()}_{size}.png"
            png(os.path.join(out, file), size, c.pixels())
            entries.append(f'    <file alias="{file}">{os.path.relpath(os.path.join(out, file), os.path.dirname(qrc))}</file>')
    with open(qrc, "w") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/icons">\n')
        f.write("\n".join(entries) + "\n  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
