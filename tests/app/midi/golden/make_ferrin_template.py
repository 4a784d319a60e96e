#!/usr/bin/env python3
"""Writes the Ferrin template fixture and the image it must give, straight from the image layout.

Run from this folder: python3 make_ferrin_template.py
Outputs ferrin_template_fixture.json (items with name, type and values of parameters 1 to 8)
and ferrin_template_golden.bin (the 2992-byte image). Both are committed; the test reads them.
"""
import json
import struct

# Items the layout lists but the fixture leaves out: zero record, eight blanks.
MISSING = {5, 300, 24 + 256 + 1024 * 1, 3 + 512 + 1024 * 4, 768 + 1024 * 5}
TYPES = ["switch", "pad", "selectSwitch", "encoder", "fader", "Switch", "ENCODER", ""]
NAMES = ["Kick", "", "Snare Drum 1", "Hi-Hat", "Tom\u00e9", "\u03a9mega", "ABCDEFGH", "ABCDEFGHI", "Rim", "Crash Cym"]


def layout_ids():
    ids = [j for j in range(55) if not 38 <= j <= 43]
    for j in range(36):
        for k in range(8 if 24 <= j <= 29 else 1):
            ids.append(j + 256 + 1024 * k)
    for j in range(8):
        for k in range(5):
            ids.append(j + 512 + 1024 * k)
    ids += [768 + 1024 * k for k in range(6)]
    return ids


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self, bound):
        self.state = (self.state * 1103515245 + 12345) % (1 << 31)
        return (self.state >> 8) % bound


def make_fixture():
    rng = Lcg(2992)
    items = []
    # Items 38 to 43 exist but their name slots stay blank; item 1000 is not in the layout.
    ids = layout_ids() + list(range(38, 44)) + [1000]
    for index, item_id in enumerate(ids):
        if item_id in MISSING:
            continue
        values = []
        for p in range(1, 9):
            roll = rng.next(100)
            if roll < 6:
                values.append(None)  # not in the value store
            elif roll < 9:
                values.append(-1)  # the store's "no value"
            elif p == 6:
                values.append(rng.next(1 << 19))  # sometimes wider than 18 bits
            else:
                values.append(rng.next(200))  # often wider than the field
        items.append({"id": item_id, "name": NAMES[index % len(NAMES)], "type": TYPES[index % len(TYPES)],
                      "values": values})
    # The worked examples: an encoder and a switch with the same values.
    example = [1, 2, 1, 3, 2, 0, 1, 64]
    items[0].update(name="Encoder One", type="encoder", values=example)
    items[1].update(name="Sw", type="switch", values=list(example))
    return items


def field(item, p, bits):
    v = item["values"][p - 1]
    if v is None or v < 0:
        return 0
    return v & ((1 << bits) - 1)


def record(items, item_id, flag=0):
    item = items.get(item_id)
    if item is None:
        return bytes(8)
    t = item["type"]
    p1, p2 = field(item, 1, 4), field(item, 2, 4)
    q3 = q4 = q5 = 0
    if t in ("switch", "pad"):
        q4, q5 = field(item, 4, 2), field(item, 5, 2)
    elif t == "selectSwitch":
        q5 = field(item, 5, 2)
    elif t == "encoder":
        q3, q5 = field(item, 3, 4), field(item, 5, 2)
    word = (field(item, 6, 18) << 14) | (field(item, 7, 7) << 7) | field(item, 8, 7)
    return bytes([flag, (p1 << 4) | p2, (((q3 << 2) | q4) << 2) | q5, 0]) + struct.pack("<I", word)


def name(items, item_id):
    item = items.get(item_id)
    text = item["name"] if item else ""
    out = bytes(ord(c) & 0xFF for c in text[:8])
    return out + b" " * (8 - len(out))


def make_image(fixture):
    items = {item["id"]: item for item in fixture}
    records_a = b""
    for j in range(55):
        if 38 <= j <= 43:
            continue
        records_a += bytes([j, 0x01]) + record(items, j)
    records_b = b""
    for j in range(36):
        c = 8 if 24 <= j <= 29 else 1
        records_b += bytes([j, 0x18 if c == 8 else 0x11])
        for k in range(c):
            records_b += record(items, j + 256 + 1024 * k)
    records_c = b""
    for j in range(8):
        records_c += bytes([j, 0x24])
        for k in range(5):
            records_c += record(items, j + 512 + 1024 * k, 1 if k == 4 else 0)
    records_d = bytes([0x09, 0x36]) + b"".join(record(items, 768 + 1024 * k) for k in range(6))

    names_1 = b"".join(b" " * 8 if 38 <= j <= 43 else name(items, j) for j in range(55))
    names_2 = b"".join(name(items, j + 256 + 1024 * k) for j in range(36) for k in range(8 if 24 <= j <= 29 else 1))
    names_3 = b"".join(name(items, j + 512 + 1024 * k) for j in range(8) for k in range(5))
    names_4 = name(items, 768)

    assert [len(s) for s in (records_a, records_b, records_c, records_d)] == [490, 696, 336, 50]
    assert [len(s) for s in (names_1, names_2, names_3, names_4)] == [440, 624, 320, 8]
    o1 = 28 + 490 + 696 + 336 + 50
    o2 = o1 + 440
    o3 = o2 + 624
    o4 = o3 + 320
    header = struct.pack("<I", 1) + b" New Template  \x00" + struct.pack("<4H", o1, o2, o3, o4)
    image = header + records_a + records_b + records_c + records_d + names_1 + names_2 + names_3 + names_4
    assert len(image) == 2992 and (o1, o2, o3, o4) == (1600, 2040, 2664, 2984)
    return image


if __name__ == "__main__":
    fixture = make_fixture()
    with open("ferrin_template_fixture.json", "w", encoding="ascii") as f:
        json.dump({"items": fixture}, f, indent=1)
        f.write("\n")
    with open("ferrin_template_golden.bin", "wb") as f:
        f.write(make_image(fixture))
