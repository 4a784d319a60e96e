#!/usr/bin/env python3
"""Writes the factory template of each shipped device description.

For each description in resources/ (test descriptions aside) the template "Default" holds every
value the template keeps, each at its field's default value, in the form the program saves
templates in. The program installs them into the device's "Factory" folder, and New starts every
new template from them.

    python3 tools/write_factory_templates.py [resources folder]

The files land in <resources>/templates/<device name>/Default<template extension>.
"""
import json
import os
import sys

TEMPLATE_NAME = "Default"

# The first entry of the generated name lists, which a field without a default value starts at.
FIRST_GENERATED_VALUE = {"CHANNEL": 0, "CC_NUM": 0, "NOTE": 0, "MMC": 1}
RANGE_TYPES = ("RANGE", "RANGE_HORIZONTAL")


def default_value(field):
    if "defaultValue" in field:
        return int(field["defaultValue"])
    kind = field.get("type", "")
    entries = 0
    first = None
    if kind not in RANGE_TYPES:
        if kind in FIRST_GENERATED_VALUE:
            entries = 128
            first = FIRST_GENERATED_VALUE[kind]
        listed = field.get("list", [])
        if first is None and listed:
            first = int(listed[0]["val"])
        entries += len(listed)
    return first if entries >= 2 else int(field.get("minValue", 0))


class Item:
    def __init__(self, item_id, type_name):
        self.id = item_id
        self.type = type_name
        self.ancestors = []


def build_item(entry, key, items):
    """Builds the item and its sub-items into `items` (keyed as the program keys them)."""
    item = Item(int(entry["id"]), entry.get("type", ""))
    subitems = []
    for sub in entry.get("subitems", []):
        sub_id = sub["id"]
        if isinstance(sub_id, list) and len(sub_id) == 3:
            for n in range(int(sub_id[0]), int(sub_id[1]) + 1):
                built = build_item(dict(sub, id=n), "%s_%d" % (key, n), items)
                subitems.append(built)
        else:
            subitems.append(build_item(sub, "%s_%s" % (key, sub_id), items))
    item.subitems = subitems
    items[key] = item
    return item


def assign_ancestors(item, path):
    item.ancestors = list(path)
    for sub in item.subitems:
        assign_ancestors(sub, path + [item])


def template_values(description):
    fields = {int(f["id"]): f for f in description["fields"]}
    types = {t["id"]: [fields[int(i)] for i in t.get("fields", [])] for t in description.get("itemTypes", [])}
    items = {}
    for control in description.get("controls", []):
        for entry in control.get("items", []):
            top = build_item(entry, str(entry["id"]), items)
            assign_ancestors(top, [])

    values = {}
    # Registered in the program's order: items by key, then the device settings; a key
    # registered twice keeps the later value.
    for key in sorted(items):
        item = items[key]
        if not item.ancestors:
            item_id, tail = item.id, ""
        else:
            item_id = item.ancestors[0].id
            tail = "".join("_%d" % a.id for a in item.ancestors[1:]) + "_%d" % item.id
        for field in types.get(item.type, []):
            values["%d_%d%s" % (item_id, int(field["paramId"]), tail)] = default_value(field)
    for group in description.get("globalFields", []):
        ids = group["fields"] if isinstance(group, dict) else [group]
        for field_id in ids:
            field = fields[int(field_id)]
            values["%d_%d" % (int(field.get("globalParamId", -1)), int(field["paramId"]))] = default_value(field)

    # The device's own settings live on the device, not in its templates.
    settings = description.get("deviceGlobalParametersId")
    if settings is not None:
        values = {k: v for k, v in values.items() if int(k.split("_")[1]) != int(settings)}
    return values


def template_text(device_name, values):
    lines = ['\t"%s": %d' % (key, values[key]) for key in sorted(values)]
    return '{\n\t"device": "%s",\n' % device_name + ",\n".join(lines) + "\n}"


def main():
    resources = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    for name in sorted(os.listdir(resources)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(resources, name)) as f:
            description = json.load(f)
        if description.get("testfile"):
            continue
        folder = os.path.join(resources, "templates", description["name"])
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, TEMPLATE_NAME + description["templateExtension"])
        with open(path, "w", newline="\n") as out:
            out.write(template_text(description["name"], template_values(description)))
        print(os.path.relpath(path))


if __name__ == "__main__":
    main()
