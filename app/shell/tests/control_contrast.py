#!/usr/bin/python3
"""Judges controls on a screenshot of the real window, with Pillow.

Usage: control_contrast.py SHOT.png RECTS.json
RECTS.json is a list of {"name", "x", "y", "w", "h"} in the screenshot's
pixels. For each rectangle prints one line "name contrast": the WCAG
contrast ratio between the rectangle's commonest colour (the control's face)
and the colour farthest from it that more than a pixel or two have (its
text), rounded to one decimal.
"""

import json
import sys

from PIL import Image


def luminance(rgb):
    def lin(c):
        s = c / 255
        return s / 12.92 if s <= 0.03928 else ((s + 0.055) / 1.055) ** 2.4

    r, g, b = rgb
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)


def contrast(image, rect):
    box = (rect["x"], rect["y"], rect["x"] + rect["w"], rect["y"] + rect["h"])
    counts = image.crop(box).getcolors(maxcolors=1 << 24) or []
    if not counts:
        return 1.0
    face = max(counts)[1]
    lf = luminance(face)
    floor = max(2, rect["w"] * rect["h"] // 2000)
    best = 1.0
    for n, colour in counts:
        if n >= floor:
            lc = luminance(colour)
            best = max(best, (max(lf, lc) + 0.05) / (min(lf, lc) + 0.05))
    return best


def main():
    image = Image.open(sys.argv[1]).convert("RGB")
    with open(sys.argv[2], encoding="utf-8") as f:
        rects = json.load(f)
    for rect in rects:
        print(rect["name"], round(contrast(image, rect), 1))


if __name__ == "__main__":
    main()
