#!/usr/bin/env python3
"""Draws the UI library's predefined close-button pictures (pressed, hover, inactive).

A round button with a cross, 18 x 18 pixels, on the dark window colour. Uses the plain-Python
canvas of the device-picture script.

    python3 tools/draw_predefined_pictures.py [resources folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_device_pictures import Canvas, ellipse  # noqa: E402

SIZE = 18
WINDOW = (0x2B, 0x2B, 0x2B)
STATES = {
    "CrossBtn_Pressed.png": ((0x8A, 0x1F, 0x1F), (0xFF, 0xFF, 0xFF)),
    "CrossBtn_Hover.png": ((0xD9, 0x3B, 0x3B), (0xFF, 0xFF, 0xFF)),
    "CrossBtn_Inactive.png": ((0x55, 0x55, 0x55), (0xB3, 0xB3, 0xB3)),
}


def cross(centre, half, thickness):
    """The two bars of a cross as polygons."""
    c, h, t = centre, half, thickness / 2.0
    return [
        [(c - h - t, c - h + t), (c - h + t, c - h - t), (c + h + t, c + h - t), (c + h - t, c + h + t)],
        [(c + h - t, c - h - t), (c + h + t, c - h + t), (c - h + t, c + h + t), (c - h - t, c + h - t)],
    ]


def main():
    resources = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    folder = os.path.join(resources, "bitmap", "predefined")
    os.makedirs(folder, exist_ok=True)
    for name, (disc, mark) in STATES.items():
        canvas = Canvas(SIZE, SIZE, WINDOW)
        canvas.fill_polygon(ellipse(1, 1, SIZE - 2, SIZE - 2), disc)
        for bar in cross(SIZE / 2.0, 4.0, 2.0):
            canvas.fill_polygon(bar, mark)
        canvas.png(os.path.join(folder, name))


if __name__ == "__main__":
    main()
