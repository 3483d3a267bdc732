#!/usr/bin/env python3
"""Checks a screenshot of tests/e2e/programs/text_show against the rectangles it measured.

Every pixel that is not black must lie inside one of the measured rectangles; each rectangle
must hold ink; edged types must show their blue edge around the yellow ink (exactly blue for
the 1-bit edged type, bluish levels for the anti-aliased one); anti-aliased types must show
levels between the colours, the 1-bit types none.

Usage: check_text.py <screenshot> <program output>
       check_text.py --same <screenshot> <screenshot>   (the two must be identical)
Exit 0 when all holds, 1 with a description otherwise.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_frame import read_rgb  # noqa: E402

YELLOW, BLUE, BLACK = (255, 255, 0), (0, 0, 255), (0, 0, 0)


def pixels(path):
    width, height, data = read_rgb(path)
    return width, height, [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]


def rects(path):
    found = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] == "rect":
                found.append(tuple(int(v) for v in parts[1:6]))
    return found


def check(shot, output):
    width, height, px = pixels(shot)
    if (width, height) != (640, 480):
        return f"screenshot is {width}x{height}, expected 640x480"
    boxes = rects(output)
    if len(boxes) != 8:
        return f"expected 8 rectangles in the program output, found {len(boxes)}"
    for y in range(height):
        for x in range(width):
            p = px[y * width + x]
            if p == BLACK:
                continue
            if not any(l <= x < r and t <= y < b for _, l, t, r, b in boxes):
                return f"ink {p} at ({x}, {y}) lies outside every measured rectangle"
    for kind, l, t, r, b in boxes:
        inside = [px[y * width + x] for y in range(t, b) for x in range(l, r)]
        ink = [p for p in inside if p != BLACK]
        if len(ink) < 50:
            return f"type {kind} rectangle {l},{t}-{r},{b} holds only {len(ink)} inked pixels"
        exact_blue = BLUE in ink
        bluish = any(p[2] >= 200 and p[0] < 40 for p in ink)
        between = any(p not in (YELLOW, BLUE) for p in ink)
        edged, smooth = kind & 1, kind & 2
        if kind == 1 and not exact_blue:
            return "the edged type shows no edge colour"
        if edged and not bluish:
            return f"type {kind} shows no edge around its ink"
        if not edged and (exact_blue or bluish):
            return f"type {kind} has no edge but shows blue"
        if smooth and not between:
            return f"anti-aliased type {kind} shows no intermediate levels"
        if not smooth and between:
            return f"1-bit type {kind} shows colours other than yellow and blue"
    return None


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--same":
        a, b = pixels(sys.argv[2]), pixels(sys.argv[3])
        if a[:2] != b[:2]:
            print(f"sizes differ: {a[:2]} and {b[:2]}", file=sys.stderr)
            return 1
        diffs = [i for i, (p, q) in enumerate(zip(a[2], b[2])) if p != q]
        if diffs:
            i = diffs[0]
            print(f"{len(diffs)} pixels differ, first at ({i % a[0]}, {i // a[0]}): "
                  f"{a[2][i]} vs {b[2][i]}", file=sys.stderr)
            return 1
        return 0
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    problem = check(sys.argv[1], sys.argv[2])
    if problem:
        print(problem, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
