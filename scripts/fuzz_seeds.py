#!/usr/bin/python3
"""Seed inputs for the fuzz targets, made by independent tools at test time.

UDF files come from Python's zipfile (stored and deflated entries, data
descriptors from a stream that cannot seek, names in UTF-8), content.xml with
a byte order mark and blanks before the declaration, bare files in UTF-8 and
UTF-16; pictures come from PIL and ImageMagick in every PNG colour type and
bit depth and the usual JPEG kinds; fonts are the system's own files.

Usage: fuzz_seeds.py OUT_DIR     (writes OUT_DIR/{udf,engine,edit,pictures,fonts})
"""
import base64
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile

from PIL import Image

OUT = sys.argv[1]
rng = random.Random(20)


def put(kind, name, data):
    os.makedirs(os.path.join(OUT, kind), exist_ok=True)
    with open(os.path.join(OUT, kind, name), "wb") as f:
        f.write(data)


# ---- pictures ----

def png_of(mode, size=(7, 5), **save):
    img = Image.new("RGB", size)
    for x in range(size[0]):
        for y in range(size[1]):
            img.putpixel((x, y), ((x * 37) % 256, (y * 59) % 256, ((x + y) * 23) % 256))
    if mode == "P":
        img = img.convert("P", palette=Image.ADAPTIVE, colors=6)
    elif mode == "LA":
        img = img.convert("L").convert("LA")
        img.putalpha(Image.linear_gradient("L").resize(size))
    elif mode == "RGBA":
        img = img.convert("RGBA")
        img.putalpha(Image.linear_gradient("L").resize(size))
    elif mode == "I;16":
        img = img.convert("I").point(lambda v: v * 200).convert("I;16")
    else:
        img = img.convert(mode)
    out = io.BytesIO()
    img.save(out, "PNG", **save)
    return out.getvalue()


def jpeg_of(mode, **save):
    img = Image.new("RGB", (16, 9))
    for x in range(16):
        for y in range(9):
            img.putpixel((x, y), ((x * 16) % 256, (y * 28) % 256, 128))
    out = io.BytesIO()
    img.convert(mode).save(out, "JPEG", **save)
    return out.getvalue()


pictures = {
    "bilevel.png": png_of("1"),
    "grey.png": png_of("L"),
    "grey_alpha.png": png_of("LA"),
    "palette.png": png_of("P"),
    "palette_transparent.png": png_of("P", transparency=0),
    "rgb.png": png_of("RGB"),
    "rgba.png": png_of("RGBA"),
    "grey16.png": png_of("I;16"),
    "grey_key.png": png_of("L", transparency=17),
    "baseline.jpg": jpeg_of("RGB", quality=80),
    "progressive.jpg": jpeg_of("RGB", progressive=True, quality=70),
    "grey.jpg": jpeg_of("L"),
    "cmyk.jpg": jpeg_of("CMYK"),
    "subsampled.jpg": jpeg_of("RGB", subsampling=2),
}
# ImageMagick for what PIL does not write: interlaced, 2- and 4-bit, 16-bit colour.
magick = shutil.which("convert")
if magick:
    rgb = pictures["rgb.png"]
    for name, args in [("interlaced.png", ["-interlace", "PNG"]),
                       ("rgb16.png", ["-depth", "16", "-define", "png:color-type=2"]),
                       ("rgba16.png", ["-depth", "16", "-define", "png:color-type=6", "-alpha", "on"]),
                       ("grey2.png", ["-colorspace", "Gray", "-depth", "2"]),
                       ("palette4.png", ["-colors", "9", "-define", "png:color-type=3",
                                         "-define", "png:bit-depth=4"])]:
        done = subprocess.run([magick, "png:-"] + args + ["png:-"], input=rgb,
                              capture_output=True, check=False)
        if done.returncode == 0:
            pictures[name] = done.stdout

# The picture target reads a control byte (target size) before the file.
for i, (name, data) in enumerate(sorted(pictures.items())):
    put("pictures", name, bytes([i * 37 % 256]) + data)


# ---- UDF documents ----

def content_xml(text, elements, props="", extras="", styles=""):
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template format_id=\"1.8\">"
            f"<content><![CDATA[{text}]]></content><properties>"
            "<pageFormat mediaSizeName=\"1\" leftMargin=\"42.52\" rightMargin=\"42.52\" "
            f"topMargin=\"42.52\" bottomMargin=\"42.52\"/>{props}</properties>"
            f"<elements resolver=\"hvl-default\">{elements}</elements><styles>"
            "<style name=\"default\"/><style name=\"hvl-default\" family=\"Times New Roman\" "
            f"size=\"12\"/>{styles}</styles>{extras}</template>")


class Text:
    """Builds the text while elements are made, counting characters."""

    def __init__(self):
        self.parts = []
        self.at = 0

    def run(self, s, attrs=""):
        start = self.at
        self.parts.append(s)
        self.at += len(s)
        return f"<content startOffset=\"{start}\" length=\"{len(s)}\" {attrs}/>"

    def text(self):
        return "".join(self.parts)


def letter():
    t = Text()
    nl = "\n"
    media = "\u00b8"
    parts = []
    parts.append("<header><paragraph Alignment=\"1\">" +
                 t.run("T.C. ANKARA 2. İŞ MAHKEMESİ" + nl, 'bold="true"') +
                 "</paragraph></header>")
    parts.append("<paragraph Alignment=\"3\" FirstLineIndent=\"28\">" +
                 t.run("Davacı vekili dilekçesinde ", 'family="Arial"') +
                 t.run("ücret alacaklarının", 'italic="true" foreground="-65536"') +
                 t.run(" ödenmediğini ileri sürmüştür." + nl) + "</paragraph>")
    parts.append("<paragraph TabSet=\"72:0:0,200:1:1,300:2:0\">" +
                 t.run("Esas\t2024/1\tKarar" + nl) + "</paragraph>")
    parts.append("<paragraph Bulleted=\"true\">" + t.run("madde bir" + nl) + "</paragraph>")
    parts.append("<paragraph Numbered=\"true\" ListLevel=\"2\" "
                 "NumberType=\"NUMBER_TYPE_ROMAN_BIG_DOT\">" + t.run("madde iki" + nl) +
                 "</paragraph>")
    parts.append("<table columnCount=\"2\" border=\"borderCell\" columnSpans=\"1,2\">"
                 "<row rowType=\"headerRow\"><cell><paragraph>" + t.run("Ad" + nl) +
                 "</paragraph></cell><cell><paragraph>" + t.run("Soyad" + nl) +
                 "</paragraph></cell></row><row><cell cellSpan=\"2\" background=\"-3355444\">"
                 "<paragraph>" + t.run("Ayşe Yılmaz" + nl) + "</paragraph></cell></row></table>")
    pic = base64.b64encode(pictures["rgb.png"]).decode()
    parts.append("<paragraph><image startOffset=\"%d\" length=\"1\" width=\"40\" "
                 "height=\"30\" imageData=\"%s\"/>" % (t.at, pic))
    t.parts.append(media)
    t.at += 1
    parts.append(t.run(nl) + "</paragraph>")
    parts.append("<paragraph><barcode startOffset=\"%d\" length=\"1\" "
                 "barcodeData=\"NR-42\"/>" % t.at)
    t.parts.append(media)
    t.at += 1
    parts.append(t.run(nl) + "</paragraph>")
    parts.append("<page-break startOffset=\"%d\" length=\"1\"/>" % t.at)
    t.parts.append(nl)
    t.at += 1
    parts.append("<paragraph resolver=\"Baslik\">" + t.run("Sayın ") +
                 "<field fieldName=\"ad\" startOffset=\"%d\" length=\"1\"/>" % t.at)
    t.parts.append("X")
    t.at += 1
    parts.append(t.run(nl) + "</paragraph>")
    parts.append("<footer pageNumber-spec=\"BSP32_1\" pageNumber-foreStr=\"Sayfa \">"
                 "<paragraph>" + t.run("alt bilgi" + nl) + "</paragraph></footer>")
    styles = ("<style name=\"Baslik\" resolver=\"hvl-default\" bold=\"true\" size=\"14\" "
              "Alignment=\"1\"/>")
    data = "<data><ad>Mehmet\nKaya</ad></data><webID id=\"ab12cd\"/>"
    return content_xml(t.text(), "".join(parts), extras=data, styles=styles)


xml = letter().encode()
props = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><properties>"
         "<entry key=\"uyapdogrulamakodu\">Ab3xY9</entry><entry key=\"uyapsicil\">123</entry>"
         "</properties>").encode()


def zip_of(entries, method=zipfile.ZIP_DEFLATED, stream=False):
    out = io.BytesIO()
    target = out
    if stream:
        class Unseekable(io.RawIOBase):
            def writable(self):
                return True

            def write(self, b):
                return out.write(b)
        target = Unseekable()
    with zipfile.ZipFile(target, "w", compression=method) as z:
        for name, data in entries:
            z.writestr(name, data)
    return out.getvalue()


udf = {
    "letter_deflated.udf": zip_of([("content.xml", xml), ("documentproperties.xml", props)]),
    "letter_stored.udf": zip_of([("content.xml", xml)], zipfile.ZIP_STORED),
    "letter_descriptors.udf": zip_of([("content.xml", xml), ("sign.sgn", b"\x30\x00")],
                                     stream=True),
    "letter_bom_blanks.udf": zip_of([("content.xml", b"\xef\xbb\xbf \n\t" + xml)]),
    "letter_bare.xml": xml,
    "letter_bare_bom.xml": b"\xef\xbb\xbf\n  " + xml,
    "letter_utf16le.xml": b"\xff\xfe" + xml.decode().encode("utf-16-le"),
    "letter_utf16be.xml": b"\xfe\xff" + xml.decode().encode("utf-16-be"),
    "blank.udf": zip_of([("content.xml", content_xml("\n", "<paragraph/>"))]),
    "landscape.udf": zip_of([("content.xml", content_xml(
        "a\n", "<paragraph><content startOffset=\"0\" length=\"2\"/></paragraph>").replace(
        "mediaSizeName=\"1\"", "mediaSizeName=\"2\" paperOrientation=\"0\""))]),
}
for name, data in udf.items():
    put("udf", name, data)

# The engine and editor targets take a u16 length, the document, then a
# program of calls; the programs here are random bytes.
for name, data in udf.items():
    if len(data) > 60000:
        continue
    for kind in ("engine", "edit"):
        program = bytes(rng.randrange(256) for _ in range(160))
        put(kind, name + ".bin", struct.pack("<H", len(data)) + data + program)
for i in range(4):
    for kind in ("engine", "edit"):
        put(kind, f"sample{i}.bin", b"\x00\x00" + bytes(rng.randrange(256) for _ in range(200)))


# ---- fonts: the system's own files, behind the control byte ----

fonts = ["truetype/liberation2/LiberationSerif-Regular.ttf",
         "truetype/liberation2/LiberationSans-Bold.ttf",
         "truetype/liberation2/LiberationMono-Regular.ttf",
         "truetype/dejavu/DejaVuSans.ttf",
         "truetype/dejavu/DejaVuMathTeXGyre.ttf",
         "truetype/crosextra/Carlito-Regular.ttf",
         "truetype/crosextra/Caladea-Italic.ttf"]
for path in fonts:
    full = os.path.join("/usr/share/fonts", path)
    if os.path.exists(full):
        with open(full, "rb") as f:
            data = f.read()
        base = os.path.basename(path)
        put("fonts", base + "-0", b"\x00" + data)
        put("fonts", base + "-3", b"\x03" + data)
