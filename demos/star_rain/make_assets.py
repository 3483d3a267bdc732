#!/usr/bin/env python3
"""Makes star_rain's pictures, sounds and music into a folder, ready to be packed by vka.

Everything is drawn or synthesised here with the standard library only and always comes out
byte for byte the same: PNG (8-bit RGB or RGBA, one IDAT chunk, filter 0), WAV (PCM, 16-bit
mono, 22050 Hz) and a standard MIDI file. The level (level.txt beside this script) is copied
in as it is.

Usage: make_assets.py OUTPUT_FOLDER
"""

import math
import os
import shutil
import struct
import sys
import wave
import zlib

RATE = 22050


def write_png(path, width, height, pixel, alpha):
    """pixel(x, y) gives (r, g, b) or (r, g, b, a) in 0..255."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            p = pixel(x, y)
            rows.extend(bytes(max(0, min(255, int(round(c)))) for c in p[: 4 if alpha else 3]))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def coverage(inside, x, y, n=4):
    """The fraction of pixel (x, y) inside a shape, from n x n samples: soft edges as alpha."""
    hits = 0
    for j in range(n):
        for i in range(n):
            if inside(x + (i + 0.5) / n, y + (j + 0.5) / n):
                hits += 1
    return hits / (n * n)


def star_shape(cx, cy, outer, inner, points=5):
    corners = []
    for k in range(points * 2):
        r = outer if k % 2 == 0 else inner
        a = -math.pi / 2 + k * math.pi / points
        corners.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(corners)


def polygon(corners):
    def inside(px, py):
        result = False
        j = len(corners) - 1
        for i, (xi, yi) in enumerate(corners):
            xj, yj = corners[j]
            if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def star_picture(x, y):
    shape = star_shape(16, 17, 15, 6.5)
    a = coverage(shape, x, y)
    # Lighter towards the top-left, as if lit from there.
    shade = 1.0 - 0.25 * ((x + y) / 64)
    return (255 * shade, 220 * shade, 60 * shade, 255 * a)


def gem_picture(x, y):
    shape = polygon([(16, 2), (30, 14), (16, 30), (2, 14)])
    a = coverage(shape, x, y)
    facet = 1.0 if (x < 16) == (y < 14) else 0.75
    return (90 * facet, 230 * facet, 255 * facet, 255 * a)


def rock_picture(x, y):
    def inside(px, py):
        dx, dy = px - 16, py - 17
        wobble = 13 + 1.5 * math.sin(5 * math.atan2(dy, dx))
        return dx * dx + dy * dy < wobble * wobble
    a = coverage(inside, x, y)
    spot = 0.7 if ((x - 11) ** 2 + (y - 12) ** 2 < 10 or (x - 20) ** 2 + (y - 21) ** 2 < 8) else 1.0
    return (120 * spot, 105 * spot, 95 * spot, 255 * a)


def basket_picture(x, y):
    shape = polygon([(1, 4), (55, 4), (48, 27), (8, 27)])
    a = coverage(shape, x, y)
    weave = 0.8 if (x // 4 + y // 4) % 2 else 1.0
    rim = 1.25 if y < 8 else 1.0
    return (170 * weave * rim, 110 * weave * rim, 50 * weave * rim, 255 * a)


def glow_picture(x, y):
    # Drawn with additive blending: black adds nothing, so no alpha is needed.
    d = math.hypot(x + 0.5 - 32, y + 0.5 - 32) / 32
    v = max(0.0, 1.0 - d) ** 2
    return (255 * v, 230 * v, 150 * v)


def sky_picture(x, y):
    t = y / 479
    return (10 + 30 * t, 12 + 20 * t, 40 + 60 * t)


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767))))
                               for s in samples))


def tone(freqs, seconds, decay, volume=0.5):
    """Notes one after another, each of seconds, with an exponential decay."""
    out = []
    for f in freqs:
        n = int(RATE * seconds)
        for i in range(n):
            t = i / RATE
            out.append(volume * math.sin(2 * math.pi * f * t) * math.exp(-decay * t))
    return out


def noise(seconds, decay, volume=0.6):
    # A fixed linear congruential sequence keeps the file the same on every build.
    state = 12345
    out = []
    for i in range(int(RATE * seconds)):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(volume * (state / 0x3FFFFFFF - 1.0) * math.exp(-decay * i / RATE))
    return out


def write_midi(path):
    """A type-0 file: a music-box melody over a soft bass, four bars that loop."""
    ticks = 96  # per quarter note
    melody = [72, 76, 79, 76, 74, 77, 81, 77, 72, 76, 79, 84, 83, 79, 74, 71]
    bass = [48, 53, 48, 43]
    events = []  # (tick, bytes)
    events.append((0, bytes([0xC0, 10])))  # channel 0: music box
    events.append((0, bytes([0xC1, 32])))  # channel 1: acoustic bass
    for i, note in enumerate(melody):
        start = i * ticks // 2 * 2
        events.append((start, bytes([0x90, note, 80])))
        events.append((start + ticks - 8, bytes([0x80, note, 0])))
    for i, note in enumerate(bass):
        start = i * ticks * 4
        events.append((start, bytes([0x91, note, 70])))
        events.append((start + ticks * 4 - 8, bytes([0x81, note, 0])))
    events.sort(key=lambda e: (e[0], e[1][0] & 0xF0 == 0x90))
    track = bytearray(b"\x00\xff\x51\x03" + (500000).to_bytes(3, "big"))  # 120 beats a minute
    now = 0
    for tick, data in events:
        delta = tick - now
        now = tick
        vlq = [delta & 0x7F]
        delta >>= 7
        while delta:
            vlq.insert(0, 0x80 | (delta & 0x7F))
            delta >>= 7
        track += bytes(vlq) + data
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "star.png"), 32, 32, star_picture, True)
    write_png(os.path.join(out, "gem.png"), 32, 32, gem_picture, True)
    write_png(os.path.join(out, "rock.png"), 32, 32, rock_picture, True)
    write_png(os.path.join(out, "basket.png"), 56, 30, basket_picture, True)
    write_png(os.path.join(out, "glow.png"), 64, 64, glow_picture, False)
    write_png(os.path.join(out, "sky.png"), 640, 480, sky_picture, False)
    write_wav(os.path.join(out, "catch.wav"), tone([1046.5, 1568.0], 0.07, 18))
    write_wav(os.path.join(out, "gem.wav"), tone([1046.5, 1318.5, 1568.0, 2093.0], 0.06, 10))
    write_wav(os.path.join(out, "hit.wav"), noise(0.25, 14))
    write_wav(os.path.join(out, "move.wav"), tone([330.0], 0.03, 60, 0.3))
    write_midi(os.path.join(out, "music.mid"))
    shutil.copyfile(os.path.join(os.path.dirname(os.path.abspath(__file__)), "level.txt"),
                    os.path.join(out, "level.txt"))


if __name__ == "__main__":
    main()
