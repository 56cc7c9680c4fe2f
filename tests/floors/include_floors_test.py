#!/usr/bin/env python3
"""Fails when a file of src/ includes a floor above its own.

The floors, from the bottom; a file may include its own floor and the floors
below it. The feature cores of floor 3 are ordered too: each may use the
records of a feature listed before it (map draws the records of dxf, zones
and tracks).
"""
import pathlib
import re
import sys

FLOORS = [
    ["platform", "text", "base", "geo"],
    ["storage"],
    ["gnss", "dxf", "zones", "tracks", "map"],  # ordered, see above
    ["app"],
    ["ui"],
    ["main.cpp"],
]
ORDERED_FLOOR = 2

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def rank_of(top):
    for floor, names in enumerate(FLOORS):
        if top in names:
            return (floor, names.index(top) if floor == ORDERED_FLOOR else 0)
    return None


def upward_includes(src):
    found, unplaced = [], []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp") or not file.is_file():
            continue
        rel = file.relative_to(src)
        own = rank_of(rel.parts[0])
        if own is None:
            unplaced.append(f"{rel}: its folder is on no floor")
            continue
        text = file.read_text(encoding="utf-8")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            theirs = rank_of(target.split("/")[0])
            if theirs is None:
                unplaced.append(f"{rel}:{number}: includes \"{target}\", on no floor")
            elif theirs > own:
                found.append(f"{rel}:{number}: includes \"{target}\" from a floor above")
    return found, unplaced


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    found, unplaced = upward_includes(src)
    for line in unplaced + found:
        print(line)
    print(f"upward includes: {len(found)}")
    return 1 if found or unplaced else 0


if __name__ == "__main__":
    sys.exit(main())
