#!/usr/bin/env python3
"""Draws the demos' frog sprites and writes them as kaeru1.png, kaeru2.png and kaeru3.png.

The background is pure black, which the demos draw as transparent, so no frog pixel may be
(0, 0, 0). Shapes have hard edges (no anti-aliasing) so that no dark fringe appears around a
sprite drawn with a colour key. The PNG writer uses only zlib and struct and always produces the
same bytes: 8-bit RGB, one IDAT chunk, filter type 0 on every row.

Usage: make_pictures.py [output directory]   (default: the directory of this script)
"""

import math
import os
import struct
import sys
import zlib

BLACK = (0, 0, 0)


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[BLACK] * width for _ in range(height)]

    def _fill(self, inside, colour):
        if colour == BLACK:
            raise ValueError("pure black is the transparent colour")
        for y in range(self.height):
            row = self.pixels[y]
            for x in range(self.width):
                # Sample at the pixel centre.
                if inside(x + 0.5, y + 0.5):
                    row[x] = colour

    def ellipse(self, cx, cy, rx, ry, colour, angle=0.0):
        """Filled ellipse centred on (cx, cy), radii rx and ry, turned by angle degrees."""
        c = math.cos(math.radians(angle))
        s = math.sin(math.radians(angle))

        def inside(px, py):
            dx, dy = px - cx, py - cy
            u = dx * c + dy * s
            v = -dx * s + dy * c
            return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0

        self._fill(inside, colour)

    def stroke(self, points, radius, colour):
        """A polyline of round-capped segments, radius pixels thick on each side."""
        segments = list(zip(points, points[1:]))

        def inside(px, py):
            for (ax, ay), (bx, by) in segments:
                vx, vy = bx - ax, by - ay
                length2 = vx * vx + vy * vy
                t = 0.0 if length2 == 0 else ((px - ax) * vx + (py - ay) * vy) / length2
                t = min(1.0, max(0.0, t))
                qx, qy = ax + t * vx - px, ay + t * vy - py
                if qx * qx + qy * qy <= radius * radius:
                    return True
            return False

        self._fill(inside, colour)

    def rows(self):
        return self.pixels


def eye(canvas, cx, cy, radius, look_x, look_y, rim, white, pupil):
    canvas.ellipse(cx, cy, radius + 1.5, radius + 1.5, rim)
    canvas.ellipse(cx, cy, radius, radius, white)
    canvas.ellipse(cx + look_x, cy + look_y, radius * 0.5, radius * 0.6, pupil)
    canvas.ellipse(cx + look_x - 1, cy + look_y - 1.2, 0.9, 0.9, white)


def sitting_green_frog():
    """Front view, sitting, green with a pale belly."""
    c = Canvas(64, 64)
    dark = (24, 110, 40)
    body = (60, 180, 70)
    belly = (200, 235, 150)
    # Folded back legs show on both sides of the body.
    c.ellipse(13, 47, 11, 8, dark, angle=-20)
    c.ellipse(51, 47, 11, 8, dark, angle=20)
    c.ellipse(32, 38, 22, 19, body)
    c.ellipse(32, 45, 13, 12, belly)
    eye(c, 20, 19, 6, 1, 1, dark, (250, 250, 240), (30, 30, 50))
    eye(c, 44, 19, 6, -1, 1, dark, (250, 250, 240), (30, 30, 50))
    c.stroke([(22, 32), (27, 35), (37, 35), (42, 32)], 1.0, dark)
    c.ellipse(17, 31, 3, 2, (240, 140, 150))
    c.ellipse(47, 31, 3, 2, (240, 140, 150))
    # Front feet with three toes each.
    for fx, direction in ((22, -1), (42, 1)):
        c.stroke([(fx, 48), (fx + direction * 2, 57)], 2.5, body)
        for toe in (-3, 0, 3):
            c.ellipse(fx + direction * 2 + toe, 59, 1.6, 1.6, dark)
    return c


def jumping_orange_frog():
    """Side view in mid-jump, orange with red spots, legs stretched out behind."""
    c = Canvas(64, 64)
    skin = (245, 150, 40)
    shade = (200, 90, 20)
    spot = (190, 40, 40)
    # Back legs trail down to the left, bent at the knee; front arms reach forward.
    c.stroke([(22, 38), (9, 42), (3, 52)], 2.5, shade)
    c.stroke([(26, 42), (15, 50), (9, 59)], 2.5, skin)
    for tx, ty in ((1, 55), (3, 56), (6, 61), (9, 62), (12, 62)):
        c.ellipse(tx, ty, 1.4, 1.4, shade)
    c.stroke([(38, 31), (47, 31), (54, 26)], 1.8, shade)
    c.stroke([(40, 34), (50, 35), (57, 31)], 1.8, skin)
    c.ellipse(30, 34, 17, 10, skin, angle=-30)
    c.ellipse(33, 38, 10, 4.5, (255, 220, 140), angle=-30)
    for sx, sy in ((22, 35), (27, 30), (24, 40), (33, 27)):
        c.ellipse(sx, sy, 2, 1.5, spot)
    c.ellipse(45, 23, 9, 7, skin, angle=-30)
    eye(c, 44, 17, 4, 1, 0, shade, (255, 250, 230), (40, 20, 20))
    c.stroke([(47, 27), (53, 23)], 0.8, shade)
    return c


def blue_frog_catching_a_fly():
    """Side view, sitting, blue with dark spots, tongue out at a fly."""
    c = Canvas(56, 56)
    skin = (60, 120, 230)
    dark = (20, 40, 140)
    c.ellipse(18, 40, 12, 9, dark, angle=10)
    c.ellipse(23, 34, 15, 12, skin, angle=-15)
    for sx, sy in ((17, 30), (25, 27), (21, 38), (29, 35)):
        c.ellipse(sx, sy, 2.2, 1.8, dark)
    c.ellipse(34, 24, 9, 7, skin, angle=-10)
    eye(c, 33, 17, 4, 1, -1, dark, (245, 245, 255), (20, 20, 50))
    c.stroke([(33, 40), (35, 50)], 2.5, skin)
    c.ellipse(37, 53, 4, 1.6, dark)
    c.stroke([(11, 47), (18, 52)], 2.5, dark)
    # Tongue curling up to the fly.
    c.stroke([(41, 27), (46, 24), (49, 18), (49, 12)], 1.1, (230, 60, 90))
    c.ellipse(49, 9, 2.5, 2, (90, 90, 90))
    c.ellipse(46, 7, 2, 1.2, (200, 220, 255), angle=-30)
    c.ellipse(52, 7, 2, 1.2, (200, 220, 255), angle=30)
    return c


def png_bytes(canvas):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for row in canvas.rows():
        raw.append(0)  # filter type 0: the row as it stands
        for r, g, b in row:
            raw += bytes((r, g, b))
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


PICTURES = {
    "kaeru1.png": sitting_green_frog,
    "kaeru2.png": jumping_orange_frog,
    "kaeru3.png": blue_frog_catching_a_fly,
}


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, draw in PICTURES.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(png_bytes(draw()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
