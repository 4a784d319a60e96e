#!/usr/bin/env python3
"""Makes NorvaneIcons.ttf, the icon font of the UI library's views.

Simple outlines at the private-use code points the views draw: E905 play, E906 stop, E907 record,
E913 star, E961 heart, E96F arrow down, E970 arrow up. Needs python3-fonttools; the font is
committed, so the build does not.

    /usr/bin/python3 tools/make_icon_font.py [output file]
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000
ADVANCE = 1000


def polygon(pen, points):
    pen.moveTo(points[0])
    for point in points[1:]:
        pen.lineTo(point)
    pen.closePath()


def star(cx, cy, outer, inner):
    import math
    points = []
    for i in range(10):
        radius = outer if i % 2 == 0 else inner
        angle = math.pi / 2 + i * math.pi / 5
        points.append((round(cx + radius * math.cos(angle)), round(cy + radius * math.sin(angle))))
    return points


def heart():
    return [(500, 80), (130, 430), (100, 600), (170, 740), (320, 780), (430, 730), (500, 640), (570, 730),
            (680, 780), (830, 740), (900, 600), (870, 430)]


# One contour per glyph, in font units, baseline at 0.
SHAPES = {
    0xE905: ("play", lambda pen: polygon(pen, [(250, 100), (850, 450), (250, 800)])),
    0xE906: ("stop", lambda pen: polygon(pen, [(200, 100), (800, 100), (800, 700), (200, 700)])),
    0xE907: ("record", lambda pen: polygon(pen, star(500, 450, 330, 330))),
    0xE913: ("star", lambda pen: polygon(pen, star(500, 430, 400, 160))),
    0xE961: ("heart", lambda pen: polygon(pen, heart())),
    0xE96F: ("arrowdown", lambda pen: polygon(pen, [(150, 600), (850, 600), (500, 150)])),
    0xE970: ("arrowup", lambda pen: polygon(pen, [(150, 200), (500, 650), (850, 200)])),
}


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "resources", "fonts", "NorvaneIcons.ttf")
    names = [".notdef", "space"] + [name for name, _ in SHAPES.values()]
    builder = FontBuilder(EM, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({0x20: "space", **{code: name for code, (name, _) in SHAPES.items()}})

    glyphs = {}
    empty = TTGlyphPen(None)
    polygon(empty, [(100, 0), (100, 700), (600, 700), (600, 0)])
    glyphs[".notdef"] = empty.glyph()
    glyphs["space"] = TTGlyphPen(None).glyph()
    for name, draw in SHAPES.values():
        pen = TTGlyphPen(None)
        draw(pen)
        glyphs[name] = pen.glyph()
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics({name: (ADVANCE, 0) for name in names})
    builder.setupHorizontalHeader(ascent=850, descent=-150)
    builder.setupNameTable({"familyName": "Norvane Icons", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=850, sTypoDescender=-150, usWinAscent=850, usWinDescent=150)
    builder.setupPost()
    builder.save(output)


if __name__ == "__main__":
    main()
