#!/usr/bin/python3
"""Cuts the icon font down to the icons the app draws.

The font draws an icon where its name is written as text: a ligature turns the letters of the name into
the icon's glyph. The cut font keeps those ligatures for the given names, with the letters they are made
of, and nothing else, so that a name left out draws only as letters.

    cut-icon-font.py FONT --out OUT NAME...   write a WOFF2 font holding NAME... (exit 2 when the font
                                              has no glyph for one of them, naming each)
    cut-icon-font.py FONT --list              print the icon names the font draws, one a line
"""
import argparse
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def ligatures(font):
    """The icon name of each ligature in the font's substitutions, with the glyph it becomes."""
    char_of = {glyph: chr(code) for code, glyph in font.getBestCmap().items()}
    found = {}
    if "GSUB" not in font:
        return found
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for table in lookup.SubTable:
            table = getattr(table, "ExtSubTable", table)
            for first, sets in getattr(table, "ligatures", {}).items():
                for lig in sets:
                    parts = [first, *lig.Component]
                    if all(p in char_of for p in parts):
                        found.setdefault("".join(char_of[p] for p in parts), lig.LigGlyph)
    return found


def main():
    args = argparse.ArgumentParser(description="Cut the icon font down to the icons used.")
    args.add_argument("font")
    args.add_argument("--out")
    args.add_argument("--list", action="store_true")
    args.add_argument("names", nargs="*")
    opts = args.parse_intermixed_args()

    font = TTFont(opts.font)
    table = ligatures(font)
    if opts.list:
        print("\n".join(sorted(table)))
        return 0
    if not opts.out or not opts.names:
        args.error("give --out and at least one icon name, or --list")

    missing = sorted(n for n in set(opts.names) if n not in table)
    if missing:
        print("the icon font has no glyph for: " + ", ".join(missing), file=sys.stderr)
        return 2

    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = ["*"]
    # Keep only the ligatures of the names given, not every ligature their letters could make.
    options.layout_closure = False
    options.notdef_outline = True
    options.hinting = False
    cutter = subset.Subsetter(options)
    cutter.populate(glyphs=[table[n] for n in opts.names], unicodes={ord(c) for n in opts.names for c in n})
    cutter.subset(font)
    font.flavor = "woff2"
    font.save(opts.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
