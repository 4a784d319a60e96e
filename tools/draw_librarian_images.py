#!/usr/bin/env python3
"""Draws the pictures of the librarian's UI description (resources/okvar).

- QuandorKnob_64.png: a knob strip of 64 frames, stacked from top to bottom.
- QuandorConnection_3.png: the connection indicator, one frame per state, in words:
  no synthesizer, searching, connected.
- QuandorSearching_8.png: the detection spinner, eight frames.
- bitmap/Quandor/ProjectIcon.png: the folder drawn before each project of the preset browser.

Plain Python: no imaging package needed.

    python3 tools/draw_librarian_images.py [output folder]
"""
import math
import os
import struct
import sys
import zlib

# A 5 x 7 pixel font of the letters the indicator writes.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    " ": ["00000"] * 7,
}


class Image:
    """An RGBA picture with coverage-sampled discs and rings."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.px = [[0, 0, 0, 0] for _ in range(width * height)]

    def blend(self, x, y, colour, alpha):
        if not (0 <= x < self.width and 0 <= y < self.height) or alpha <= 0:
            return
        p = self.px[y * self.width + x]
        a0 = p[3] / 255.0
        a = alpha + a0 * (1 - alpha)
        for i in range(3):
            p[i] = (colour[i] * alpha + p[i] * a0 * (1 - alpha)) / a if a > 0 else 0
        p[3] = a * 255

    def shape(self, top, inside, colour, box, samples=3):
        """Fills the points of `box` (x0, y0, x1, y1, relative to `top`) where inside(x, y) holds."""
        x0, y0, x1, y1 = box
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples):
                            hits += 1
                self.blend(x, top + y, colour, hits / float(samples * samples))

    def text(self, top, x, y, words, colour, scale=1):
        for ch in words.upper():
            rows = FONT[ch]
            for r, row in enumerate(rows):
                for c, bit in enumerate(row):
                    if bit == "1":
                        for dy in range(scale):
                            for dx in range(scale):
                                self.blend(x + c * scale + dx, top + y + r * scale + dy, colour, 1.0)
            x += 6 * scale

    def png(self, path):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            for x in range(self.width):
                raw.extend(int(round(min(255, max(0, v)))) for v in self.px[y * self.width + x])

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
                      chunk(b"IEND", b""))


def knob_strip(path, size=40, frames=64):
    image = Image(size, size * frames)
    c = size / 2.0
    for f in range(frames):
        top = f * size
        angle = math.radians(-135 + 270 * f / (frames - 1))
        # Body, rim and value arc.
        image.shape(top, lambda x, y: (x - c) ** 2 + (y - c) ** 2 <= (c - 2) ** 2, (52, 58, 68), (0, 0, size, size))
        image.shape(top, lambda x, y: (c - 6) ** 2 <= (x - c) ** 2 + (y - c) ** 2 <= (c - 4) ** 2, (30, 33, 40),
                    (0, 0, size, size))

        def on_arc(x, y, limit=angle):
            r2 = (x - c) ** 2 + (y - c) ** 2
            if not ((c - 3.5) ** 2 <= r2 <= (c - 1.5) ** 2):
                return False
            a = math.atan2(x - c, c - y)
            return -math.radians(135) <= a <= limit

        image.shape(top, on_arc, (240, 150, 40), (0, 0, size, size))
        # Pointer.
        dx, dy = math.sin(angle), -math.cos(angle)

        def on_pointer(x, y):
            px, py = x - c, y - c
            along = px * dx + py * dy
            across = abs(px * dy - py * dx)
            return 3 <= along <= c - 8 and across <= 1.4

        image.shape(top, on_pointer, (235, 235, 240), (0, 0, size, size))
    image.png(path)


def connection_strip(path, width=150, height=22):
    looks = [("NO SYNTH", (200, 60, 50)), ("SEARCHING", (230, 170, 40)), ("CONNECTED", (70, 190, 90))]
    image = Image(width, height * len(looks))
    for f, (words, colour) in enumerate(looks):
        top = f * height
        image.shape(top, lambda x, y: True, (34, 38, 46), (0, 0, width, height), samples=1)
        r = 6
        image.shape(top, lambda x, y: (x - 12) ** 2 + (y - height / 2.0) ** 2 <= r * r, colour,
                    (0, 0, 26, height))
        image.text(top, 26, (height - 7 * 2) // 2, words, colour, scale=2)
    image.png(path)


def spinner_strip(path, size=22, frames=8):
    image = Image(size, size * frames)
    c = size / 2.0
    for f in range(frames):
        top = f * size
        for dot in range(frames):
            a = 2 * math.pi * dot / frames
            x0, y0 = c + math.sin(a) * (c - 4), c - math.cos(a) * (c - 4)
            lit = (dot - f) % frames
            shade = 255 if lit == 0 else max(60, 200 - lit * 30)
            image.shape(top, lambda x, y, x0=x0, y0=y0: (x - x0) ** 2 + (y - y0) ** 2 <= 2.6 ** 2,
                        (shade, shade * 0.75, 60), (0, 0, size, size))
    image.png(path)


def project_icon(path, width=14, height=12):
    image = Image(width, height)
    image.shape(0, lambda x, y: True, (150, 120, 60), (0, 0, 6, 2), samples=1)
    image.shape(0, lambda x, y: True, (208, 168, 84), (0, 2, width, height), samples=1)
    image.shape(0, lambda x, y: True, (236, 200, 110), (1, 4, width - 1, height - 1), samples=1)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.png(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "okvar")
    os.makedirs(out, exist_ok=True)
    knob_strip(os.path.join(out, "QuandorKnob_64.png"))
    connection_strip(os.path.join(out, "QuandorConnection_3.png"))
    spinner_strip(os.path.join(out, "QuandorSearching_8.png"))
    project_icon(os.path.join(out, "bitmap", "Quandor", "ProjectIcon.png"))


if __name__ == "__main__":
    main()
