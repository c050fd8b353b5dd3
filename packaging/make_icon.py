#!/usr/bin/env python3
"""Writes the application icon twice from one drawing: moxtrel.svg (scalable) and
moxtrel-128.png (128 x 128, RGBA), beside this script. Needs only the Python standard library.
Run it again after changing the drawing and commit both files."""

import os
import struct
import zlib

SIZE = 128
SAMPLES = 4  # per axis, for the PNG's anti-aliasing

# A rounded square with a lit box (three faces) and the edges of a triangle mesh on it.
BACKGROUND = {"x": 4, "y": 4, "size": 120, "radius": 22, "color": (0x2E, 0x3B, 0x36)}
TOP, LEFT, RIGHT, CENTRE, BOTTOM = (64, 20), (24, 43), (104, 43), (64, 66), (64, 112)
LEFT_LOW, RIGHT_LOW = (24, 89), (104, 89)
FACES = [
    ([TOP, RIGHT, CENTRE, LEFT], (0xE8, 0xC1, 0x6A)),
    ([LEFT, CENTRE, BOTTOM, LEFT_LOW], (0xB5, 0x86, 0x3A)),
    ([CENTRE, RIGHT, RIGHT_LOW, BOTTOM], (0x7E, 0x5A, 0x26)),
]
EDGE_COLOR = (0x33, 0x26, 0x12)
EDGE_WIDTH = 2.5
EDGES = [
    (TOP, RIGHT), (RIGHT, CENTRE), (CENTRE, LEFT), (LEFT, TOP),
    (CENTRE, BOTTOM), (LEFT, LEFT_LOW), (LEFT_LOW, BOTTOM), (RIGHT, RIGHT_LOW),
    (RIGHT_LOW, BOTTOM),
    (LEFT, RIGHT), (CENTRE, LEFT_LOW), (CENTRE, RIGHT_LOW),  # the mesh's diagonals
]


def hex_color(color):
    return "#%02x%02x%02x" % color


def write_svg(path):
    b = BACKGROUND
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
        % (SIZE, SIZE, SIZE, SIZE),
        '  <rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="%s"/>'
        % (b["x"], b["y"], b["size"], b["size"], b["radius"], hex_color(b["color"])),
    ]
    for points, color in FACES:
        lines.append('  <polygon points="%s" fill="%s"/>'
                     % (" ".join("%d,%d" % p for p in points), hex_color(color)))
    path_data = " ".join("M%d,%d L%d,%d" % (a + b) for a, b in EDGES)
    lines.append('  <path d="%s" stroke="%s" stroke-width="%g" stroke-linecap="round" fill="none"/>'
                 % (path_data, hex_color(EDGE_COLOR), EDGE_WIDTH))
    lines.append("</svg>")
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


def inside_rounded_square(x, y):
    b = BACKGROUND
    r = b["radius"]
    cx = min(max(x, b["x"] + r), b["x"] + b["size"] - r)
    cy = min(max(y, b["y"] + r), b["y"] + b["size"] - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_polygon(points, x, y):
    inside = False
    for i, (x1, y1) in enumerate(points):
        x2, y2 = points[i - 1]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def near_segment(a, b, x, y, half_width):
    ax, ay = a
    dx, dy = b[0] - ax, b[1] - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx - x, ay + t * dy - y
    return px * px + py * py <= half_width * half_width


def colour_at(x, y):
    """The drawing's colour at a point, painted in the SVG's order; None outside it."""
    colour = None
    if inside_rounded_square(x, y):
        colour = BACKGROUND["color"]
    for points, face_colour in FACES:
        if inside_polygon(points, x, y):
            colour = face_colour
    if any(near_segment(a, b, x, y, EDGE_WIDTH / 2) for a, b in EDGES):
        colour = EDGE_COLOR
    return colour


def write_png(path):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if c is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += c[i]
            if covered:
                row += bytes(round(t / covered) for t in total)
                row.append(round(255 * covered / SAMPLES ** 2))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write_svg(os.path.join(here, "moxtrel.svg"))
    write_png(os.path.join(here, "moxtrel-128.png"))
