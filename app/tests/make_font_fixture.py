#!/usr/bin/python3
"""Builds the font folders of the registry test from Debian's fonts.

Usage: make_font_fixture.py OUT

OUT/a, OUT/b and OUT/c are three font folders: plain copies (one with an
upper-case extension, in a subfolder), files the registry must pass over
(.fon, .ttf.bak, no extension), a face without the letter g-breve, a face
renamed "MS Gothic" (excluded although it covers every test letter), a
collection of three faces, DejaVu Sans with its ExtraLight and Condensed
faces competing for the regular key, the math face, and in OUT/c a second
copy of a family already in OUT/a. OUT/fonts.conf lists the three folders
for fontconfig.
"""
import os
import shutil
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

LIB = "/usr/share/fonts/truetype/liberation2"
DEJAVU = "/usr/share/fonts/truetype/dejavu"
CROS = "/usr/share/fonts/truetype/crosextra"


def rename(font, family, style, bold, italic):
    """Gives a face new names and style bits, consistent for every reader."""
    name = font["name"]
    for rid in (16, 17, 21, 22):
        name.removeNames(nameID=rid)
    for rid, text in ((1, family), (2, style), (4, family + " " + style),
                      (6, (family + "-" + style).replace(" ", ""))):
        name.setName(text, rid, 3, 1, 0x409)
        name.setName(text, rid, 1, 0, 0)
    font["head"].macStyle = (1 if bold else 0) | (2 if italic else 0)
    os2 = font["OS/2"]
    os2.usWeightClass = 700 if bold else 400
    sel = os2.fsSelection & ~0b1100001
    if bold:
        sel |= 0b100000
    if italic:
        sel |= 0b1
    if not bold and not italic:
        sel |= 0b1000000
    os2.fsSelection = sel


def main(out):
    a, b, c = (os.path.join(out, d) for d in "abc")
    for d in (a, os.path.join(a, "sub"), b, c):
        os.makedirs(d, exist_ok=True)

    shutil.copy(os.path.join(LIB, "LiberationSerif-Regular.ttf"), a)
    shutil.copy(os.path.join(LIB, "LiberationSerif-Bold.ttf"), a)
    shutil.copy(os.path.join(CROS, "Carlito-Regular.ttf"), os.path.join(a, "sub", "UPPER.TTF"))
    for skipped in ("skip.fon", "skip.ttf.bak", "noextension"):
        shutil.copy(os.path.join(LIB, "LiberationMono-Regular.ttf"), os.path.join(a, skipped))

    for f in ("DejaVuSans.ttf", "DejaVuSans-ExtraLight.ttf", "DejaVuSansCondensed.ttf",
              "DejaVuMathTeXGyre.ttf"):
        shutil.copy(os.path.join(DEJAVU, f), b)

    no_g = TTFont(os.path.join(DEJAVU, "DejaVuSerif.ttf"))
    for table in no_g["cmap"].tables:
        table.cmap.pop(0x011F, None)
    rename(no_g, "Serif Without G", "Regular", False, False)
    no_g.save(os.path.join(b, "NoGBreve.ttf"))

    gothic = TTFont(os.path.join(DEJAVU, "DejaVuSerif.ttf"))
    rename(gothic, "MS Gothic", "Regular", False, False)
    gothic.save(os.path.join(b, "msgothic.ttf"))

    faces = []
    for f, style, bold, italic in (("LiberationSans-Regular.ttf", "Regular", False, False),
                                   ("LiberationSans-Bold.ttf", "Bold", True, False),
                                   ("LiberationSans-Italic.ttf", "Italic", False, True)):
        face = TTFont(os.path.join(LIB, f))
        rename(face, "Koleksiyon", style, bold, italic)
        faces.append(face)
    collection = TTCollection()
    collection.fonts = faces
    collection.save(os.path.join(b, "Koleksiyon.ttc"))

    shutil.copy(os.path.join(LIB, "LiberationSerif-Regular.ttf"), os.path.join(c, "Dup.ttf"))

    with open(os.path.join(out, "fonts.conf"), "w", encoding="utf-8") as conf:
        conf.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                   "<fontconfig>\n")
        for d in (a, b, c):
            conf.write("  <dir>%s</dir>\n" % d)
        conf.write("  <cachedir>%s</cachedir>\n</fontconfig>\n" % os.path.join(out, "cache"))


if __name__ == "__main__":
    main(sys.argv[1])
