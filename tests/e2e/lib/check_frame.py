#!/usr/bin/env python3
"""Compares a screenshot of a demo window with the frame the demo should be showing.

The expected frame is built from a draw list: a black 640 x 480 screen onto which pictures are
drawn in order, black picture pixels being transparent. Each line of the list is
"<x> <y> <picture file>" (relative to the picture directory); '#' starts a comment. An empty
list means an all-black frame.

The demos run a 16-bit screen, so each channel may lose its low bits on the way to the window:
a pixel matches when every channel is within TOLERANCE of the expected value.

A screenshot of another size is a full-screen mode shown on a larger desktop: the frame is
scaled to fit with its aspect ratio kept and centred, each shown pixel taking the frame pixel
its position maps onto (nearest), with black bars beside it.

Usage: check_frame.py <screenshot> <draw list> <picture directory>
Exit 0 when the frame matches, 1 (with a description) when it does not.
"""

import os
import subprocess
import sys

WIDTH, HEIGHT = 640, 480
TOLERANCE = 8


def read_rgb(path):
    """Reads any picture ImageMagick knows as (width, height, bytes of RGB triples)."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        if ppm[pos:pos + 1] == b"#":
            pos = ppm.index(b"\n", pos)
            continue
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: unexpected PPM header {fields}")
    width, height = int(fields[1]), int(fields[2])
    pixels = ppm[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: short pixel data")
    return width, height, pixels


def expected_frame(draw_list, picture_dir):
    frame = bytearray(WIDTH * HEIGHT * 3)
    with open(draw_list, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            x, y, name = line.split()
            x, y = int(x), int(y)
            width, height, pixels = read_rgb(os.path.join(picture_dir, name))
            for py in range(height):
                for px in range(width):
                    sx, sy = x + px, y + py
                    if not (0 <= sx < WIDTH and 0 <= sy < HEIGHT):
                        continue
                    source = pixels[(py * width + px) * 3:(py * width + px) * 3 + 3]
                    if source != b"\0\0\0":
                        offset = (sy * WIDTH + sx) * 3
                        frame[offset:offset + 3] = source
    return frame


def fit_to(frame, width, height):
    """The 640 x 480 frame as a desktop of width x height shows a full-screen mode."""
    if width * HEIGHT <= height * WIDTH:
        shown_w, shown_h = width, HEIGHT * width // WIDTH
    else:
        shown_w, shown_h = WIDTH * height // HEIGHT, height
    left, top = (width - shown_w) // 2, (height - shown_h) // 2
    fitted = bytearray(width * height * 3)
    for y in range(shown_h):
        sy = y * HEIGHT // shown_h
        for x in range(shown_w):
            sx = x * WIDTH // shown_w
            source = (sy * WIDTH + sx) * 3
            target = ((top + y) * width + left + x) * 3
            fitted[target:target + 3] = frame[source:source + 3]
    return fitted


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    shot, draw_list, picture_dir = sys.argv[1:]
    width, height, actual = read_rgb(shot)
    expected = expected_frame(draw_list, picture_dir)
    if (width, height) != (WIDTH, HEIGHT):
        expected = fit_to(expected, width, height)
    wrong, first = 0, None
    for i in range(0, len(expected), 3):
        if any(abs(actual[i + c] - expected[i + c]) > TOLERANCE for c in range(3)):
            wrong += 1
            if first is None:
                first = (i // 3 % width, i // 3 // width, tuple(actual[i:i + 3]),
                         tuple(expected[i:i + 3]))
    if wrong:
        x, y, got, want = first
        print(f"{shot}: {wrong} pixels differ; first at ({x}, {y}): {got}, expected {want}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
