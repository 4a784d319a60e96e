#!/usr/bin/env python3
"""Draws the device pictures of the shipped descriptions.

For each description in resources/ with an "imagePath", the picture is drawn from the
description's companion ".ui" file: a dark body, each control in its own shape at its place, and
the picture editors' areas. Picture sliders with their own "imagePath" get a knob strip of
"stripCount" frames stacked from top to bottom. Plain Python: no imaging package needed.

    python3 tools/draw_device_pictures.py [resources folder]
"""
import json
import math
import os
import re
import struct
import sys
import zlib

SCALE = 3  # supersampling factor


class Canvas:
    def __init__(self, width, height, colour):
        self.w, self.h = width * SCALE, height * SCALE
        self.width, self.height = width, height
        self.px = [list(colour) for _ in range(self.w * self.h)]

    def fill_polygon(self, points, colour, alpha=1.0):
        """Even-odd fill of a polygon given in picture pixels."""
        pts = [(x * SCALE, y * SCALE) for x, y in points]
        if len(pts) < 3:
            return
        top = max(0, int(math.floor(min(p[1] for p in pts))))
        bottom = min(self.h - 1, int(math.ceil(max(p[1] for p in pts))))
        edges = list(zip(pts, pts[1:] + pts[:1]))
        for y in range(top, bottom + 1):
            yc = y + 0.5
            xs = []
            for (x0, y0), (x1, y1) in edges:
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                start = max(0, int(math.ceil(a - 0.5)))
                end = min(self.w - 1, int(math.floor(b - 0.5)))
                row = y * self.w
                for x in range(start, end + 1):
                    p = self.px[row + x]
                    for i in range(3):
                        p[i] = p[i] + (colour[i] - p[i]) * alpha

    def png(self, path):
        raw = bytearray()
        n = SCALE * SCALE
        for y in range(self.height):
            raw.append(0)
            for x in range(self.width):
                acc = [0.0, 0.0, 0.0]
                for sy in range(SCALE):
                    row = (y * SCALE + sy) * self.w + x * SCALE
                    for sx in range(SCALE):
                        p = self.px[row + sx]
                        acc[0] += p[0]
                        acc[1] += p[1]
                        acc[2] += p[2]
                raw.extend(max(0, min(255, int(round(c / n)))) for c in acc)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                      + chunk(b"IEND", b""))


def editor_areas(editor):
    """What a picture editor shows: its whole box, but of a bit editor only the runs of buttons on
    show, since a reserved bit without a label ("dis_" alone) only keeps its place."""
    x, y, w, h = (editor.get(k, 0) for k in ("x", "y", "width", "height"))
    labels = editor.get("panelName", "")
    if editor.get("componentType") != "bitCheckbox" or not labels:
        return [(x, y, w, h)]
    tokens = re.split(r"[ \t\r\n]", labels)
    slot = w // len(tokens)
    areas = []
    for i, token in enumerate(tokens):
        if token == "dis_":
            continue
        if areas and areas[-1][0] + areas[-1][2] == x + i * slot:
            areas[-1] = (areas[-1][0], y, areas[-1][2] + slot, h)
        else:
            areas.append((x + i * slot, y, slot, h))
    return areas


def ellipse(x, y, w, h, steps=48):
    return [(x + w / 2 + w / 2 * math.cos(2 * math.pi * i / steps), y + h / 2 + h / 2 * math.sin(2 * math.pi * i / steps))
            for i in range(steps)]


def rounded(x, y, w, h, r, steps=8):
    r = max(0.0, min(r, w / 2, h / 2))
    pts = []
    for cx, cy, start in ((x + w - r, y + r, -90), (x + w - r, y + h - r, 0), (x + r, y + h - r, 90), (x + r, y + r, 180)):
        for i in range(steps + 1):
            a = math.radians(start + 90 * i / steps)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def shape_points(shape, shapes, x, y, w, h):
    name = (shape or "").upper()
    if name == "ELLIPSE":
        return ellipse(x, y, w, h)
    if name == "RECTANGLE":
        return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    if name == "ROUNDED_RECTANGLE" or name not in shapes:
        return rounded(x, y, w, h, min(w, h) * 0.2)
    path = shapes[name]
    xs = [p[0] for p in path]
    ys = [p[1] for p in path]
    sx = w / max(1e-6, max(xs) - min(xs))
    sy = h / max(1e-6, max(ys) - min(ys))
    return [(x + (px - min(xs)) * sx, y + (py - min(ys)) * sy) for px, py in path]


def draw_knob(canvas, x, y, size, angle):
    canvas.fill_polygon(ellipse(x, y, size, size), (20, 21, 24))
    canvas.fill_polygon(ellipse(x + size * 0.08, y + size * 0.08, size * 0.84, size * 0.84), (70, 73, 80))
    cx, cy, r = x + size / 2, y + size / 2, size * 0.36
    a = math.radians(angle - 90)
    nx, ny = -math.sin(a), math.cos(a)
    t = max(1.0, size * 0.05)
    tip = (cx + r * math.cos(a), cy + r * math.sin(a))
    canvas.fill_polygon([(cx + nx * t, cy + ny * t), (tip[0] + nx * t, tip[1] + ny * t),
                         (tip[0] - nx * t, tip[1] - ny * t), (cx - nx * t, cy - ny * t)], (235, 235, 235))


def draw_control(canvas, control, shapes):
    x, y, w, h = (control.get(k, 0) for k in ("x", "y", "width", "height"))
    points = shape_points(control.get("shape"), shapes, x, y, w, h)
    name = (control.get("shape") or "").upper()
    if name == "ELLIPSE" and w == h and w >= 24:
        draw_knob(canvas, x, y, w, -40)
        return
    canvas.fill_polygon(points, (22, 23, 26))
    inner = shape_points(control.get("shape"), shapes, x + 2, y + 2, max(1, w - 4), max(1, h - 4))
    canvas.fill_polygon(inner, (96, 100, 108) if w * h > 900 else (140, 144, 150))
    if w * h > 2500:
        # a soft highlight across the top half of large pads
        top = shape_points(control.get("shape"), shapes, x + 4, y + 4, max(1, w - 8), max(1, h / 2 - 4))
        canvas.fill_polygon(top, (255, 255, 255), 0.08)


def draw_picture(resources, description):
    ui_path = os.path.join(resources, os.path.splitext(description)[0] + ".ui")
    with open(os.path.join(resources, description)) as f:
        desc = json.load(f)
    if "imagePath" not in desc or not os.path.exists(ui_path):
        return []
    with open(ui_path) as f:
        ui = json.load(f)
    shapes = {s["id"].upper(): s["path"] for s in ui.get("shapes", []) if s.get("path")}
    boxes = ui.get("uicontrols", []) + ui.get("uiparameditors", [])
    width = max([b.get("x", 0) + b.get("width", 0) for b in boxes] + [400]) + 40
    height = max([b.get("y", 0) + b.get("height", 0) for b in boxes] + [260]) + 40
    canvas = Canvas(width, height, (24, 25, 28))
    canvas.fill_polygon(rounded(4, 4, width - 8, height - 8, 18), (48, 51, 56))
    canvas.fill_polygon(rounded(10, 10, width - 20, height - 20, 14), (58, 61, 67))
    # a thin accent line along the top of the body
    canvas.fill_polygon([(24, 14), (width - 24, 14), (width - 24, 16), (24, 16)], (24, 135, 239))
    for editor in ui.get("uiparameditors", []):
        for x, y, w, h in editor_areas(editor):
            canvas.fill_polygon(rounded(x - 3, y - 3, w + 6, h + 6, 5), (40, 42, 46))
    for control in ui.get("uicontrols", []):
        draw_control(canvas, control, shapes)
    written = [os.path.join(resources, desc["imagePath"])]
    canvas.png(written[0])

    for editor in ui.get("uiparameditors", []):
        strip = editor.get("imagePath")
        frames = int(editor.get("stripCount", 0) or 0)
        if not strip or frames < 1:
            continue
        size = int(min(editor.get("width", 40), editor.get("height", 40)))
        knobs = Canvas(size, size * frames, (40, 42, 46))
        for i in range(frames):
            angle = -135 + 270 * (i / (frames - 1) if frames > 1 else 0.5)
            draw_knob(knobs, 1, i * size + 1, size - 2, angle)
        written.append(os.path.join(resources, strip))
        knobs.png(written[-1])
    return written


def main():
    resources = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    for name in sorted(os.listdir(resources)):
        if name.endswith(".json") and not name.endswith("Test.json"):
            for path in draw_picture(resources, name):
                print(os.path.relpath(path))


if __name__ == "__main__":
    main()
