#!/usr/bin/python3
"""Makes the Word fixtures of the import's peer tests, once per test run.

Usage: make_fixtures.py OUT_DIR

Writes into OUT_DIR:
  pd_rich.docx, pd_landscape.docx,   made by python-docx (pd_lists numbers its
  pd_lists.docx                      paragraphs through Word's built-in list
                                     styles only)
  lo_html.docx, lo_page.docx,        made by LibreOffice from our own HTML and
  lo_lists.docx, lo_roundtrip.docx   flat ODT sources, and pd_lists.docx opened
                                     and saved again (one soffice start)
  lo/NAME.png                        LibreOffice's rendering of the first page
                                     of every .docx (a second soffice start,
                                     then pdftoppm), for the side-by-side view
  txt/NAME.txt                       LibreOffice's plain text of the .docx
                                     files without emoji or pictures (a third)
"""

import io
import os
import shutil
import struct
import subprocess
import sys
import zipfile

import docx
from docx.enum.section import WD_ORIENT
from docx.enum.style import WD_STYLE_TYPE
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_COLOR_INDEX
from docx.opc.constants import RELATIONSHIP_TYPE as RT
from docx.oxml import OxmlElement, parse_xml
from docx.oxml.ns import nsdecls, qn
from docx.shared import Mm, Pt, RGBColor
from PIL import Image, ImageDraw

RENDER_DPI = 108  # 1.5 pixels per point, as the test renders our side


def emf_picture():
    """A 60 x 30 mm enhanced metafile: a green rectangle and an orange ellipse."""
    px = lambda mm: int(mm * 3.2)  # reference device: 1024 x 768 px on 320 x 240 mm

    def rec(kind, *words):
        return struct.pack("<II", kind, 8 + 4 * len(words)) + struct.pack("<%di" % len(words), *words)

    def brush(handle, rgb):
        bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16)
        return rec(39, handle, 0, bgr, 0) + rec(37, handle)

    body = (brush(1, 0x2E8B57) + rec(43, px(2), px(2), px(35), px(28)) +
            brush(2, 0xFF8C00) + rec(42, px(30), px(5), px(58), px(28)))
    eof = rec(14, 0, 16, 20)
    total = 108 + len(body) + len(eof)
    header = struct.pack("<II4i4iIIIIHHIII2i2iIII2i", 1, 108, 0, 0, px(60), px(30), 0, 0, 6000,
                         3000, 0x464D4520, 0x10000, total, 9, 3, 0, 0, 0, 0, 1024, 768, 320, 240,
                         0, 0, 0, 320000, 240000)
    return header + body + eof


def raster(fmt, size, colours):
    im = Image.new("RGB", size, "white")
    d = ImageDraw.Draw(im)
    w, h = size
    d.rectangle([0, 0, w // 2, h], fill=colours[0])
    d.ellipse([w // 3, h // 4, w - 4, h - 4], fill=colours[1])
    out = io.BytesIO()
    im.save(out, fmt)
    out.seek(0)
    return out


def field(paragraph, instruction):
    """A complex field (begin, instruction, separate, cached result, end)."""
    def fld(kind):
        r = paragraph.add_run()
        el = OxmlElement("w:fldChar")
        el.set(qn("w:fldCharType"), kind)
        r._r.append(el)
    fld("begin")
    r = paragraph.add_run()
    instr = OxmlElement("w:instrText")
    instr.set(qn("xml:space"), "preserve")
    instr.text = " %s " % instruction
    r._r.append(instr)
    fld("separate")
    paragraph.add_run("1")
    fld("end")


def hyperlink(paragraph, url, text):
    rid = paragraph.part.relate_to(url, RT.HYPERLINK, is_external=True)
    link = OxmlElement("w:hyperlink")
    link.set(qn("r:id"), rid)
    run = OxmlElement("w:r")
    props = OxmlElement("w:rPr")
    u = OxmlElement("w:u")
    u.set(qn("w:val"), "single")
    props.append(u)
    run.append(props)
    t = OxmlElement("w:t")
    t.text = text
    run.append(t)
    link.append(run)
    paragraph._p.append(link)


LISTS = """
<w:abstractNum %s w:abstractNumId="90">
  <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%%1."/>
    <w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>
  <w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%%2)"/>
    <w:pPr><w:ind w:left="1440" w:hanging="360"/></w:pPr></w:lvl>
  <w:lvl w:ilvl="2"><w:start w:val="1"/><w:numFmt w:val="lowerRoman"/><w:lvlText w:val="%%3."/>
    <w:pPr><w:ind w:left="2160" w:hanging="360"/></w:pPr></w:lvl>
</w:abstractNum>""" % nsdecls("w")
BULLETS = """
<w:abstractNum %s w:abstractNumId="91">
  <w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="\u2022"/>
    <w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>
  <w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/><w:lvlText w:val="o"/>
    <w:pPr><w:ind w:left="1440" w:hanging="360"/></w:pPr></w:lvl>
</w:abstractNum>""" % nsdecls("w")
LETTERS = """
<w:abstractNum %s w:abstractNumId="92">
  <w:lvl w:ilvl="0"><w:numFmt w:val="upperLetter"/><w:lvlText w:val="(%%1)"/>
    <w:pPr><w:ind w:left="720" w:hanging="432"/></w:pPr></w:lvl>
</w:abstractNum>""" % nsdecls("w")


def add_lists(document):
    numbering = document.part.numbering_part.element
    for i, xml in enumerate([LISTS, BULLETS, LETTERS]):
        numbering.insert(i, parse_xml(xml))
    for num_id, abstract in ((90, 90), (91, 91), (92, 92)):
        numbering.append(parse_xml('<w:num %s w:numId="%d"><w:abstractNumId w:val="%d"/></w:num>'
                                   % (nsdecls("w"), num_id, abstract)))


def list_item(document, text, num_id, level):
    p = document.add_paragraph(text)
    ppr = p._p.get_or_add_pPr()
    ppr.append(parse_xml('<w:numPr %s><w:ilvl w:val="%d"/><w:numId w:val="%d"/></w:numPr>'
                         % (nsdecls("w"), level, num_id)))
    return p


def make_rich(path):
    d = docx.Document()
    sec = d.sections[0]
    sec.page_width, sec.page_height = Mm(210), Mm(297)
    sec.left_margin = sec.right_margin = Mm(25)
    sec.top_margin, sec.bottom_margin = Mm(20), Mm(20)
    sec.footer_distance = Mm(10)

    style = d.styles.add_style("Dilekce", WD_STYLE_TYPE.PARAGRAPH)
    style.base_style = d.styles["Normal"]
    style.font.name = "Arial"
    style.font.size = Pt(13)
    style.paragraph_format.space_before = Pt(6)
    style.paragraph_format.first_line_indent = Mm(10)

    d.add_heading("T.C. ANKARA 3. ASLİYE HUKUK MAHKEMESİ", level=1)
    p = d.add_paragraph("Davacı: ", style="Dilekce")
    p.add_run("Ayşe Yılmaz").bold = True
    p.add_run(" eğik").italic = True
    p.add_run(" altı çizili").underline = True
    r = p.add_run(" üstü çizili")
    r.font.strike = True
    r = p.add_run(" kırmızı")
    r.font.color.rgb = RGBColor(0xC0, 0x00, 0x00)
    r = p.add_run(" vurgulu")
    r.font.highlight_color = WD_COLOR_INDEX.YELLOW
    r = p.add_run("2")
    r.font.superscript = True
    p.alignment = WD_ALIGN_PARAGRAPH.JUSTIFY

    p = d.add_paragraph("Tebligat yapıldı 👍 ve onaylandı ✅\ufe0f.")
    p.alignment = WD_ALIGN_PARAGRAPH.CENTER

    add_lists(d)
    list_item(d, "Birinci talep", 90, 0)
    list_item(d, "Alt talep", 90, 1)
    list_item(d, "Daha alt talep", 90, 2)
    list_item(d, "İkinci talep", 90, 0)
    list_item(d, "Madde imi", 91, 0)
    list_item(d, "İç madde imi", 91, 1)
    list_item(d, "Harfli bent", 92, 0)

    p = d.add_paragraph("Ayrıntı için ")
    hyperlink(p, "https://www.uyap.gov.tr/?a=1&b=2", "UYAP")
    p.add_run(" adresine bakınız.")

    t = d.add_table(rows=3, cols=3)
    t.style = "Table Grid"
    merged = t.cell(0, 0).merge(t.cell(0, 1))
    merged.text = "Birleşik başlık"
    t.cell(0, 2).text = "Tutar"
    t.cell(1, 0).text = "Harç"
    t.cell(1, 1).text = "Vekâlet"
    t.cell(1, 2).text = "1.250,00 ₺"
    inner = t.cell(2, 0).add_table(rows=2, cols=2)
    inner.style = "Table Grid"
    for i in range(2):
        for j in range(2):
            inner.cell(i, j).text = "iç %d.%d" % (i + 1, j + 1)
    t.cell(2, 1).text = "son"

    d.add_paragraph("Resimler:")
    d.add_picture(raster("PNG", (160, 100), ("#3366cc", "#ffcc00")), width=Mm(40))
    d.add_picture(raster("JPEG", (200, 120), ("#cc3333", "#33cc66")), width=Mm(50))
    # Placeholder for the metafile, replaced after saving (python-docx takes
    # no EMF); its own colours keep it apart from the PNG above.
    d.add_picture(raster("PNG", (60, 30), ("#111111", "#eeeeee")), width=Mm(60))
    d.add_paragraph()

    fp = sec.footer.paragraphs[0]
    fp.text = "Sayfa "
    field(fp, "PAGE")
    fp.add_run(" / ")
    field(fp, "NUMPAGES")
    fp.alignment = WD_ALIGN_PARAGRAPH.CENTER
    d.save(path)
    swap_in_emf(path)


def swap_in_emf(path):
    """Turns the third picture into an enhanced metafile part."""
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    out = zipfile.ZipFile(path + ".tmp", "w", zipfile.ZIP_DEFLATED)
    for info, data in entries:
        name = info.filename
        if name == "word/media/image3.png":
            name, data = "word/media/image3.emf", emf_picture()
        elif name == "word/_rels/document.xml.rels":
            data = data.replace(b"media/image3.png", b"media/image3.emf")
        elif name == "[Content_Types].xml":
            data = data.replace(b"<Default ", b'<Default Extension="emf" ContentType="image/x-emf"/>'
                                b"<Default ", 1)
        out.writestr(name, data)
    out.close()
    os.replace(path + ".tmp", path)


def make_lists(path):
    """Lists only through "List Number" and "List Bullet" (no numPr of the
    paragraphs' own), a "Table Grid" table, a header and a page-number footer."""
    d = docx.Document()
    sec = d.sections[0]
    sec.header.paragraphs[0].text = "T.C. İSTANBUL 5. İŞ MAHKEMESİ"
    d.add_paragraph("Talepler:")
    d.add_paragraph("Birinci talep", style="List Number")
    d.add_paragraph("İkinci talep", style="List Number")
    d.add_paragraph("Üçüncü talep, ikinci listede", style="List Number 2")
    d.add_paragraph("İmli madde", style="List Bullet")
    d.add_paragraph("İç imli madde", style="List Bullet 2")
    t = d.add_table(rows=2, cols=3)
    t.style = "Table Grid"
    for i in range(2):
        for j in range(3):
            t.cell(i, j).text = "hücre %d.%d" % (i + 1, j + 1)
    d.add_paragraph("Son söz: gereğinin yapılmasını saygıyla arz ederim.")
    fp = sec.footer.paragraphs[0]
    fp.text = "Sayfa "
    field(fp, "PAGE")
    fp.add_run(" / ")
    field(fp, "NUMPAGES")
    d.save(path)


def make_landscape(path):
    d = docx.Document()
    sec = d.sections[0]
    sec.orientation = WD_ORIENT.LANDSCAPE
    sec.page_width, sec.page_height = Mm(279.4), Mm(215.9)
    sec.top_margin, sec.bottom_margin = Mm(30), Mm(15)
    sec.left_margin, sec.right_margin = Mm(20), Mm(10)
    d.add_heading("Yatay Letter sayfası", level=2)
    p = d.add_paragraph("Çift satır aralıklı paragraf. " * 6)
    p.paragraph_format.line_spacing = 2.0
    p.paragraph_format.left_indent = Mm(15)
    p.paragraph_format.right_indent = Mm(5)
    t = d.add_table(rows=2, cols=4)
    t.style = "Table Grid"
    for i, w in enumerate([Mm(30), Mm(60), Mm(30), Mm(60)]):
        for row in t.rows:
            row.cells[i].width = w
    for i in range(2):
        for j in range(4):
            t.cell(i, j).text = "h%d%d" % (i, j)
    sec.footer.paragraphs[0].text = "Gizlidir — yalnız taraflara"
    d.save(path)


HTML = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>liste</title></head><body>
<h1>İstinaf Başvurusu</h1>
<p>Giriş metni <b>kalın</b>, <i>eğik</i> ve <u>altı çizili</u>; bağ:
<a href="https://example.org/karar?no=5&amp;y=2024">karar</a>.</p>
<ol type="1"><li>Sayılı bir</li><li>Sayılı iki
  <ol type="a"><li>Harfli alt</li></ol></li></ol>
<ol type="i"><li>Romen bir</li><li>Romen iki</li></ol>
<ul><li>İmli</li><li>İmli iki<ul><li>İç imli</li></ul></li></ul>
<table border="1" cellpadding="3">
<tr><td colspan="2">iki sütun</td><td>üç</td></tr>
<tr><td>a</td><td>b</td><td><table border="1"><tr><td>iç</td><td>tablo</td></tr></table></td></tr>
</table>
<p>Son paragraf 😀 ile.</p>
</body></html>
"""

# The start of our flat ODT sources, up to the paragraph style they share.
FODT_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:styles>
  <style:style style:name="Standard" style:family="paragraph">
   <style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt"/>
  </style:style>
"""

# Lists, a table with borders on its cells, a header and a "Sayfa X / Y"
# footer, as a LibreOffice user would make them.
LISTS_FODT = FODT_HEAD + """  <text:list-style style:name="Sayili">
   <text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1">
    <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
     <style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.635cm"
       fo:margin-left="1.27cm"/>
    </style:list-level-properties>
   </text:list-level-style-number>
   <text:list-level-style-number text:level="2" style:num-suffix=")" style:num-format="a">
    <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
     <style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.635cm"
       fo:margin-left="2.54cm"/>
    </style:list-level-properties>
   </text:list-level-style-number>
  </text:list-style>
  <text:list-style style:name="Imli">
   <text:list-level-style-bullet text:level="1" text:bullet-char="•">
    <style:list-level-properties text:list-level-position-and-space-mode="label-alignment">
     <style:list-level-label-alignment text:label-followed-by="listtab" fo:text-indent="-0.635cm"
       fo:margin-left="1.27cm"/>
    </style:list-level-properties>
   </text:list-level-style-bullet>
  </text:list-style>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="Cizgili" style:family="table-cell">
   <style:table-cell-properties fo:border="0.5pt solid #000000" fo:padding="0.1cm"/>
  </style:style>
  <style:page-layout style:name="pm1">
   <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm"
     fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2.5cm" fo:margin-right="2cm"/>
   <style:header-style><style:header-footer-properties fo:min-height="0.5cm"/></style:header-style>
   <style:footer-style><style:header-footer-properties fo:min-height="0.5cm"/></style:footer-style>
  </style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pm1">
   <style:header><text:p text:style-name="Standard">T.C. ANKARA BÖLGE ADLİYE MAHKEMESİ</text:p></style:header>
   <style:footer><text:p text:style-name="Standard">Sayfa <text:page-number text:select-page="current">1</text:page-number> / <text:page-count>1</text:page-count></text:p></style:footer>
  </style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:p text:style-name="Standard">İstinaf nedenleri:</text:p>
  <text:list text:style-name="Sayili">
   <text:list-item><text:p text:style-name="Standard">Usule aykırılık</text:p>
    <text:list><text:list-item><text:p text:style-name="Standard">Tebligat yapılmadı</text:p></text:list-item></text:list>
   </text:list-item>
   <text:list-item><text:p text:style-name="Standard">Esasa aykırılık</text:p></text:list-item>
  </text:list>
  <text:list text:style-name="Imli">
   <text:list-item><text:p text:style-name="Standard">Ekler dosyadadır</text:p></text:list-item>
  </text:list>
  <table:table table:name="Taraflar">
   <table:table-column table:number-columns-repeated="2"/>
   <table:table-row>
    <table:table-cell table:style-name="Cizgili" office:value-type="string"><text:p>Davacı</text:p></table:table-cell>
    <table:table-cell table:style-name="Cizgili" office:value-type="string"><text:p>Ayşe Yılmaz</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell table:style-name="Cizgili" office:value-type="string"><text:p>Davalı</text:p></table:table-cell>
    <table:table-cell table:style-name="Cizgili" office:value-type="string"><text:p>Çağlar Öztürk</text:p></table:table-cell>
   </table:table-row>
  </table:table>
  <text:p text:style-name="Standard">Sonuç ve istem.</text:p>
 </office:text></office:body>
</office:document>
"""

FODT = FODT_HEAD + """  <style:style style:name="Karar" style:family="paragraph" style:parent-style-name="Standard">
   <style:paragraph-properties fo:text-align="justify" fo:margin-left="1cm" fo:margin-top="0.2cm"
     fo:margin-bottom="0.2cm"/>
  </style:style>
  <style:style style:name="Baslik" style:family="paragraph" style:parent-style-name="Standard">
   <style:paragraph-properties fo:text-align="center"/>
   <style:text-properties fo:font-size="16pt" fo:font-weight="bold"/>
  </style:style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="pm1">
   <style:page-layout-properties fo:page-width="29.7cm" fo:page-height="21cm"
     style:print-orientation="landscape" fo:margin-top="2cm" fo:margin-bottom="1.5cm"
     fo:margin-left="2.5cm" fo:margin-right="2cm"/>
   <style:footer-style><style:header-footer-properties fo:min-height="0.5cm"/></style:footer-style>
  </style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pm1">
   <style:footer><text:p text:style-name="Standard">Sayfa <text:page-number text:select-page="current">1</text:page-number> / <text:page-count>2</text:page-count></text:p></style:footer>
  </style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:p text:style-name="Baslik">Yatay A4 karar</text:p>
  <text:p text:style-name="Karar">Birinci karar paragrafı, iki yana yaslı ve girintili.</text:p>
  <text:p text:style-name="Karar">İkinci karar paragrafı.</text:p>
 </office:text></office:body>
</office:document>
"""


def soffice(workdir, fmt, files, outdir):
    env = dict(os.environ, HOME=workdir)
    cmd = ["timeout", "240", "soffice", "-env:UserInstallation=file://" + workdir + "/profile",
           "--headless", "--convert-to", fmt, "--outdir", outdir] + files
    subprocess.run(cmd, cwd=workdir, env=env, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def main():
    out = os.path.abspath(sys.argv[1])
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out + "/src")
    make_rich(out + "/pd_rich.docx")
    make_landscape(out + "/pd_landscape.docx")
    make_lists(out + "/pd_lists.docx")
    # Opened and saved again by LibreOffice, as a user round-trips a file.
    shutil.copy(out + "/pd_lists.docx", out + "/src/lo_roundtrip.docx")
    for name, text in (("lo_html.html", HTML), ("lo_page.fodt", FODT),
                       ("lo_lists.fodt", LISTS_FODT)):
        with open(out + "/src/" + name, "w", encoding="utf-8") as f:
            f.write(text)
    soffice(out, "docx:MS Word 2007 XML", ["src/lo_html.html", "src/lo_page.fodt",
                                           "src/lo_lists.fodt", "src/lo_roundtrip.docx"], out)
    names = sorted(n for n in os.listdir(out) if n.endswith(".docx"))
    os.makedirs(out + "/lo")
    soffice(out, "pdf", names, out + "/lo")
    soffice(out, "txt:Text (encoded):UTF8", ["pd_lists.docx", "lo_lists.docx",
                                             "lo_roundtrip.docx"], out + "/txt")
    for n in names:
        stem = n[:-5]
        subprocess.run(["pdftoppm", "-png", "-r", str(RENDER_DPI), "-f", "1", "-l", "1",
                        "-singlefile", out + "/lo/" + stem + ".pdf", out + "/lo/" + stem],
                       check=True)
    print("\n".join(names))


if __name__ == "__main__":
    main()
