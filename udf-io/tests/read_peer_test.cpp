// Reading UDF files made and checked by independent tools: archives written
// by Python's zipfile (stored, deflated, with data descriptors, damaged), and
// a generated content.xml whose structure Python's ElementTree reads by the
// format's rules; our document dump must equal ElementTree's. Native only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/peer.h"
#include "udf-io/parse.h"

namespace {

using base::testing::read_file;
using base::testing::read_text;

// Gives each test its own directory, through which the Python script hands its files to the C++
// side. The scripts write there and the tests read the results back by name.
class PythonDir : public ::testing::Test {
 protected:
  // An empty path means the directory could not be made. A fatal failure in SetUp keeps the test
  // body from running.
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  // Runs a Python script (Debian's interpreter) with the directory as argv[1].
  void run_python(const std::string& script) {
    // The path is put in single quotes for the command line. ASSERT_TRUE leaves only this helper,
    // so the calling test goes on after a failed script and must notice absent output itself.
    ASSERT_TRUE(base::testing::run_python(dir_, script, "'" + dir_.path() + "'"))
        << "python failed";
  }

  base::testing::TempDir dir_;
};

// The stream variant writes to a target that cannot seek, which forces zipfile to put sizes and
// checksums in data descriptors after the data; the final assert confirms it. The damaged archives
// change bytes after writing, so the recorded checksum no longer fits. The payload and the CDATA
// mark can be found by search only because those archives are stored uncompressed. In the deflated
// one, the first "img.bin" is the name in the local header, directly followed by the compressed
// data. The run length 15 counts characters, including the line feed, not bytes.
const char* kZipScript = R"PY(
import io, sys, zipfile
d = sys.argv[1]
xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<template format_id="1.8"><content><![CDATA['
       'Çalışma ğüşiöç\n]]></content><elements><paragraph><content startOffset="0" '
       'length="15"/></paragraph></elements></template>').encode('utf-8')
props = b'<?xml version="1.0"?><properties><entry key="uyapsicil">123</entry></properties>'
img = bytes(range(256)) * 40

def write(name, entries, method=zipfile.ZIP_DEFLATED, stream=False):
    buf = io.BytesIO()
    class NoSeek(io.RawIOBase):
        def writable(self): return True
        def write(self, b): buf.write(b); return len(b)
    target = NoSeek() if stream else buf
    with zipfile.ZipFile(target, 'w', method) as z:
        for n, data in entries:
            if n.endswith('/'):
                z.writestr(zipfile.ZipInfo(n), b'')
            else:
                z.writestr(n, data)
    open(d + '/' + name, 'wb').write(buf.getvalue())
    return buf.getvalue()

full = [('content.xml', xml), ('sign.sgn', b'SIG'), ('documentproperties.xml', props),
        ('a/', b''), ('resim/şekil.png', img)]
write('stored.udf', full, zipfile.ZIP_STORED)
write('deflated.udf', full)
write('descriptor.udf', full, stream=True)
write('wrongcase.udf', [('Content.xml', xml)])
write('missing.udf', [('other.xml', xml)])
data = bytearray(write('corrupt_stored.udf', [('content.xml', xml), ('img.bin', b'PAYLOAD' * 10)],
                       zipfile.ZIP_STORED))
data[data.index(b'PAYLOAD')] ^= 0x20
open(d + '/corrupt_stored.udf', 'wb').write(data)
data = bytearray(write('corrupt_deflated.udf', [('content.xml', xml), ('img.bin', img)]))
at = data.index(b'img.bin') + len('img.bin')  # first byte of the deflate stream
data[at] ^= 0xFF
data[at + 1] ^= 0xFF
open(d + '/corrupt_deflated.udf', 'wb').write(data)
# content.xml itself damaged: every other entry is fine.
data = bytearray(write('corrupt_content.udf', [('content.xml', xml), ('x', b'1')], zipfile.ZIP_STORED))
data[data.index(b'CDATA')] ^= 0x20
open(d + '/corrupt_content.udf', 'wb').write(data)
# What Python reads back from the full archive, for comparison.
with zipfile.ZipFile(d + '/descriptor.udf') as z:
    assert any(i.flag_bits & 0x08 for i in z.infolist()), 'no data descriptors'
)PY";

TEST_F(PythonDir, ArchivesFromPythonZipfile) {
  run_python(kZipScript);
  // Rebuilds the script's bytes(range(256)) * 40, which is 10,240 bytes holding every byte value,
  // so a change to any of them in reading would show.
  std::vector<uint8_t> img;
  for (int r = 0; r < 40; ++r) {
    for (int b = 0; b < 256; ++b) img.push_back(static_cast<uint8_t>(b));
  }
  // The three archives hold the same entries and differ only in how they are stored, so one set of
  // expectations serves them all.
  for (const char* name : {"stored.udf", "deflated.udf", "descriptor.udf"}) {
    auto doc = udf_io::parse_udf(read_file(dir_.file(name)));
    // Fatal, because the lines below dereference doc.
    ASSERT_TRUE(doc) << name << ": " << doc.error().to_string();
    EXPECT_EQ(doc->text, "Çalışma ğüşiöç\n") << name;
    EXPECT_FALSE(doc->bare);
    // Of the five entries, content.xml and sign.sgn are not among the extra parts. The other three
    // keep their archive order, which the indexes below rely on.
    ASSERT_EQ(doc->extra_parts.size(), 3u) << name;
    EXPECT_EQ(doc->extra_parts[0].name, "documentproperties.xml");
    EXPECT_EQ(doc->extra_parts[1].name, "a/");
    // A directory entry is kept as a part with no data, so its name is not lost.
    EXPECT_TRUE(doc->extra_parts[1].data.empty());
    EXPECT_EQ(doc->extra_parts[2].name, "resim/şekil.png");
    // The form of std::equal with four iterators also compares the lengths, so a truncated or
    // longer image fails instead of being read past its end.
    EXPECT_TRUE(std::equal(img.begin(), img.end(), doc->extra_parts[2].data.begin(),
                           doc->extra_parts[2].data.end()))
        << name;
    // The value comes from the entry with key uyapsicil in documentproperties.xml, so that part is
    // both interpreted and kept among the extra parts.
    EXPECT_EQ(doc->uyap_sicil(), "123") << name;
  }

  // The prefix names the entry at fault and what went wrong. The detail after the colon is left
  // open.
  struct Case {
    const char* file;
    udf_io::Error::Kind kind;
    const char* prefix;
  };
  // Entry names are compared with case, so Content.xml counts as not found. In the two img.bin
  // cases content.xml is intact, yet the whole read fails: a damaged extra part is an error, not
  // something to skip.
  const Case failing[] = {
      {"wrongcase.udf", udf_io::Error::Kind::Container, "content.xml bulunamadı: "},
      {"missing.udf", udf_io::Error::Kind::Container, "content.xml bulunamadı: "},
      {"corrupt_stored.udf", udf_io::Error::Kind::Container, "img.bin okunamadı: "},
      {"corrupt_deflated.udf", udf_io::Error::Kind::Container, "img.bin okunamadı: "},
      {"corrupt_content.udf", udf_io::Error::Kind::Container, "content.xml okunamadı: "},
  };
  for (const auto& c : failing) {
    auto doc = udf_io::parse_udf(read_file(dir_.file(c.file)));
    // Returns from the test on an unexpected success, since error() is read next.
    ASSERT_FALSE(doc) << c.file;
    EXPECT_EQ(doc.error().kind, c.kind) << c.file;
    EXPECT_TRUE(doc.error().message.starts_with(c.prefix)) << c.file << ": " << doc.error().message;
  }
}

// The generator writes a content.xml exercising the attribute grammars and
// the block structure, then dumps it from ElementTree by the format's rules.
// No carriage returns and no tabs or line feeds in attribute values: XML
// parsers normalise those, content.xml keeps them.
const char* kStructureScript = R"PY(
import math, random, re, struct, sys
import xml.etree.ElementTree as ET
d = sys.argv[1]
rnd = random.Random(20240611)

CAP = (1 << 30) - 1
def unsigned(s, limit=None):
    if not re.fullmatch(r'\+?[0-9]+', s): return None
    v = int(s)
    if v > 2**64 - 1: return None
    if limit is not None: return v if v <= limit else None
    return min(v, CAP)
def signed(s):
    if not re.fullmatch(r'[+-]?[0-9]+', s): return None
    v = int(s)
    return v if -2**63 <= v < 2**63 else None
FLOAT = re.compile(r'[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?')
def f64(s):
    if not FLOAT.fullmatch(s): return None
    v = float(s)
    return v if math.isfinite(v) else None
def f32(s):
    v = f64(s) if FLOAT.fullmatch(s) else None
    if v is None: return None
    try: return struct.unpack('<f', struct.pack('<f', v))[0]
    except OverflowError: return None
def colour(s):
    v = signed(s.strip())
    return None if v is None else v & 0xFFFFFF
def take(m, k, parse):
    if k not in m: return None
    v = parse(m[k])
    if v is not None: del m[k]
    return v
def take_bool(m, k):
    if k not in m: return None
    return m.pop(k) == 'true'
def amap(m):
    return '{' + ';'.join('%s=%s' % (k, m[k]) for k in sorted(m, key=lambda k: k.encode())) + '}'
def g9(v): return '%.9g' % v
def g17(v): return '%.17g' % v

def tabs(s):
    out = []
    for item in s.split(','):
        p = item.split(':')
        pos = f32(p[0].strip())
        if pos is None: continue
        kind = signed(p[1].strip()) if len(p) > 1 else None
        kind = kind if kind in (1, 2, 4, 5) else 0
        leader = unsigned(p[2].strip(), 255) if len(p) > 2 else None
        out.append('%s:%d:%d' % (g9(pos), kind, leader or 0))
    return ','.join(out)

def run_line(name, m):
    m = dict(m)
    start = take(m, 'startOffset', unsigned) or 0
    length = take(m, 'length', unsigned) or 0
    if name not in ('content', 'space', 'tab', 'field'):
        return 'O %s %d %d %s' % (name, start, length, amap(m))
    fam = m.pop('family', 'Times New Roman')
    size = take(m, 'size', f32)
    flags = ''
    for k in ('bold', 'italic', 'underline', 'strikethrough', 'superscript', 'subscript'):
        b = take_bool(m, k)
        flags += '1' if b else '0'
    fg = take(m, 'foreground', colour)
    bg = take(m, 'background', colour)
    if name == 'field': m['$ename'] = 'field'
    return 'R %d %d %s %s %s %06x %06x %s' % (start, length, fam, g9(12.0 if size is None else size),
        flags, 0 if fg is None else fg, 0xFFFFFF if bg is None else bg, amap(m))

def para_line(m):
    m = dict(m)
    a = take(m, 'Alignment', signed)
    a = a if a is not None and 0 <= a <= 3 else 0
    vals = []
    for k in ('LeftIndent', 'RightIndent', 'FirstLineIndent', 'SpaceAbove', 'SpaceBelow', 'LineSpacing'):
        v = take(m, k, f32)
        vals.append(g9(0.0 if v is None else v))
    t = tabs(m.pop('TabSet')) if 'TabSet' in m else ''
    fl = ''.join('1' if take_bool(m, k) else '0' for k in ('Bulleted', 'Numbered', 'PageBreakBefore'))
    h = take(m, 'Hanging', f32)
    return 'P %d %s %s [%s] %s %s' % (a, ' '.join(vals), g9(0.0 if h is None else h), t, fl, amap(m))

def find(el, tag):
    for c in el:
        if c.tag == tag: yield c
        else: yield from find(c, tag)

def blocks(children, ind, out):
    for c in children:
        if c.tag == 'paragraph':
            out.append(ind + para_line(c.attrib))
            for i in c: out.append(ind + '  ' + run_line(i.tag, i.attrib))
        elif c.tag == 'table':
            m = dict(c.attrib)
            cols = unsigned(m.pop('columnCount', 'x'), 65535) or 0
            out.append(ind + 'T %d %s' % (cols, amap(m)))
            for r in find(c, 'row'):
                out.append(ind + '  row ' + amap(r.attrib))
                for cell in find(r, 'cell'):
                    out.append(ind + '    cell ' + amap(cell.attrib))
                    blocks(list(cell), ind + '      ', out)
        else:
            out.append(ind + 'X %s %s' % (c.tag, amap(c.attrib)))
            blocks(list(c), ind + '  ', out)

def dump(root):
    out = ['format ' + root.get('format_id')]
    text, resolver, page, bg, styles, elements, raw = '', 'hvl-default', {}, None, [], [], []
    for c in root:
        if c.tag == 'content': text = c.text or ''
        elif c.tag == 'properties':
            for p in c:
                if p.tag == 'pageFormat': page, bg = dict(p.attrib), None
                elif p.tag == 'bgImage': bg = dict(p.attrib)
        elif c.tag == 'elements':
            resolver = c.get('resolver', resolver)
            elements = []
            blocks(list(c), '', elements)
        elif c.tag == 'styles':
            for s in c:
                if s.tag == 'style':
                    m = dict(s.attrib)
                    styles.append('style %s %s %s' % (m.pop('name', ''), m.pop('resolver', '-'), amap(m)))
        else: raw.append('raw ' + c.tag)
    out.append('text %d %s' % (len(text), text.encode('utf-8').hex()))
    out.append('resolver ' + resolver)
    m = dict(page)
    pf = [take(m, 'mediaSizeName', lambda s: unsigned(s, 255)), take(m, 'paperOrientation', lambda s: unsigned(s, 255))]
    mg = [take(m, k, f64) for k in ('leftMargin', 'rightMargin', 'topMargin', 'bottomMargin')]
    ho = [take(m, k, f64) for k in ('headerFOffset', 'footerFOffset')]
    out.append('page %d %d %s %s %s' % (1 if pf[0] is None else pf[0], 1 if pf[1] is None else pf[1],
        ' '.join(g17(42.52 if v is None else v) for v in mg), ' '.join(g17(20.0 if v is None else v) for v in ho), amap(m)))
    out.append('bg ' + ('-' if bg is None else amap(bg)))
    return '\n'.join(out + styles + elements + raw) + '\n'

# ---- the generator ----
WORDS = ['Ankara', 'dava', 'dilekçe', 'ŞİKÂYET', 'öğrenci', 'Iğdır', '&', '<', '>', '"', "'", 'x&y']
def esc(s): return s.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;')
def attr_value(kind):
    good = {'u': ['0', '3', '+12', '1073741824', '18446744073709551615'],
            'f': ['12', '10.5', '.5', '5.', '1e1', '-2.5E-1', '14.000001'],
            'c': ['-16777216', '-1', ' -65536 ', '16711680', '-13408615'],
            'b': ['true', 'false', 'True', '1'],
            's': ['2', '0', '-1', '+3']}[kind]
    bad = ['abc', '', '12abc', 'nan', 'inf', '1e39', '99999999999999999999', '0x10', '1,5']
    return rnd.choice(good) if rnd.random() < 0.8 else rnd.choice(bad)
def attrs(spec):
    out = []
    for name, kind in spec:
        if rnd.random() < 0.6:
            out.append('%s="%s"' % (name, esc(attr_value(kind))))
    if rnd.random() < 0.3:
        out.append('%s="%s"' % (rnd.choice(['urlLinkData', 'resolver', 'zz', 'Aa', 'fieldName']), esc(rnd.choice(WORDS))))
    rnd.shuffle(out)
    return (' ' + ' '.join(out)) if out else ''
RUN = [('startOffset', 'u'), ('length', 'u'), ('size', 'f'), ('bold', 'b'), ('italic', 'b'),
       ('underline', 'b'), ('subscript', 'b'), ('foreground', 'c'), ('background', 'c')]
PARA = [('Alignment', 's'), ('LeftIndent', 'f'), ('LineSpacing', 'f'), ('Hanging', 'f'),
        ('Bulleted', 'b'), ('Numbered', 'b'), ('PageBreakBefore', 'b'), ('SpaceAbove', 'f')]
def inline():
    name = rnd.choice(['content', 'content', 'space', 'tab', 'field', 'image', 'formula'])
    a = attrs(RUN)
    if rnd.random() < 0.3: a += ' family="%s"' % esc(rnd.choice(['Arial', '', 'Times New Roman', 'Ağ & Co']))
    if rnd.random() < 0.2: return '<%s%s><inner a="1">lost</inner></%s>' % (name, a, name)
    return '<%s%s/>' % (name, a)
def para():
    a = attrs(PARA)
    if rnd.random() < 0.3: a += ' TabSet="%s"' % rnd.choice(['72:1:0', '72:1:0, 144.5:3:2,abc:1:1,200', '', '10:-1:7:9'])
    return '<paragraph%s>%s</paragraph>' % (a, ''.join(inline() for _ in range(rnd.randint(0, 4))))
def block(depth):
    r = rnd.random()
    if depth > 3 or r < 0.6: return para()
    if r < 0.75:
        cells = lambda: ''.join('<cell%s>%s</cell>' % (attrs([('cellSpan', 'u')]), ''.join(block(depth + 1) for _ in range(rnd.randint(1, 2)))) for _ in range(rnd.randint(1, 3)))
        rows = ''.join(('<row%s>%s</row>' if rnd.random() < 0.8 else '<wrap><row%s>%s</row></wrap>') % (attrs([('rowSpan', 'u')]), cells()) for _ in range(rnd.randint(1, 3)))
        return '<table%s>%s</table>' % (attrs([('columnCount', 'u'), ('border', 'u')]), rows)
    if r < 0.85: return '<page-break startOffset="%d" length="1"/>' % rnd.randint(0, 99)
    name = rnd.choice(['header', 'footer', 'unknownBlock'])
    return '<%s%s>%s</%s>' % (name, attrs([('startPage', 'u')]), ''.join(block(depth + 1) for _ in range(rnd.randint(0, 2))), name)

text = ' '.join(rnd.choice(WORDS) for _ in range(200)) + '\n'
doc = ('<?xml version="1.0" encoding="UTF-8"?>\n<template format_id="1.8">\n'
       '<content><![CDATA[' + text + ']]></content>\n'
       '<properties><bgImage bgImageSource="early"/><pageFormat mediaSizeName="%s" leftMargin="%s" '
       'topMargin="nan" rightMargin="70.87" headerFOffset="1e400" extra="&#x15F;"/>'
       '<bgImage bgImageSource="late" bgImageRigtMargin="28"/></properties>\n' % (attr_value('u'), attr_value('f')) +
       '<elements resolver="hvl-default">' + ''.join(block(0) for _ in range(300)) + '</elements>\n'
       '<styles><style name="default"/><style name="hvl-default" family="Times New Roman" size="12"/>'
       '<style resolver="default" description="&lt;b&gt;"/></styles>\n'
       '<veri><adi>Ayşe</adi></veri><webID id="1"/><styles><style name="ikinci"/></styles>'
       '</template>\n')
open(d + '/content.xml', 'w', encoding='utf-8').write(doc)
open(d + '/expected.txt', 'w', encoding='utf-8').write(dump(ET.fromstring(doc.encode('utf-8'))))
)PY";

// Writes two lower-case digits per byte, as Python's bytes.hex() does. The loop variable must be
// unsigned: where char is signed, the bytes of "ş" would be negative and index outside the digits.
// Its first byte 0xC5 gives 12 and 5, hence "c5", and the whole letter gives "c59f".
std::string hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The format must take exactly one double. Callers pass "%.9g" for float values and "%.17g" for
// doubles, enough digits that two different values never print alike. Python's % operator formats
// these the same way, so the texts can be compared directly.
std::string g(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Prints "{k=v;k=v}", or "{}" when empty. The script sorts its keys by their UTF-8 bytes, so the
// dumps agree only while the map iterates in that order. These are the attributes left over after
// the known ones were taken. A number that could not be read stays here under its own name while
// its field shows the default, so a dump reveals both halves of that rule.
std::string amap(const udf_model::AttrMap& m) {
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : m) {
    out += (first ? "" : ";") + k + "=" + v.str();
    first = false;
  }
  return out + "}";
}

// Must produce the same text, character for character, as blocks() in the script, so a change to
// either needs the same change in the other. Nested blocks are written by recursion with a longer
// indent: six spaces within a cell, two within another block. A block placed at the wrong depth
// therefore shows as a difference.
void dump_blocks(const std::vector<udf_model::Element>& list, const std::string& ind,
                 std::string& out) {
  for (const auto& e : list) {
    if (const auto* p = e.paragraph()) {
      const auto& s = p->style;
      // Each stop prints as position:kind:leader. From "72:1:0, 144.5:3:2,abc:1:1,200" comes
      // "72:1:0,144.5:0:2,200:0:0": a kind other than 1, 2, 4 or 5 becomes 0, an item with no
      // readable position is dropped, and absent parts are 0.
      std::string tabs;
      for (const auto& t : s.tabs) {
        tabs += (tabs.empty() ? "" : ",") + g("%.9g", t.position) + ":" + std::to_string(t.kind) +
                ":" + std::to_string(t.leader);
      }
      // An alignment outside 0 to 3 prints as 0. "-1" is still a readable number and so is gone
      // from the attributes, whereas "abc" also gives 0 but remains among them.
      out += ind + "P " + std::to_string(s.alignment);
      // The order is that of the names in para_line(). The hanging indent is not in this list
      // because it is printed after the six values, just before the tab stops.
      for (float v : {s.left_indent, s.right_indent, s.first_line_indent, s.space_above,
                      s.space_below, s.line_spacing}) {
        out += " " + g("%.9g", v);
      }
      // The three flags are true only for the exact text "true". Unlike unreadable numbers, other
      // spellings such as "True" or "1" do not stay in the attributes: the flag is 0 and the
      // attribute is used up.
      out += " " + g("%.9g", s.hanging) + " [" + tabs + "] " + (s.bulleted ? "1" : "0") +
             (s.numbered ? "1" : "0") + (s.page_break_before ? "1" : "0") + " " + amap(p->attrs) +
             "\n";
      // Some generated inlines contain an inner element. Neither side prints it, so a reader that
      // turned it into an inline of its own would add a line and fail.
      for (const auto& i : p->inlines) {
        // The elements content, space, tab and field are runs. Others, such as image and formula,
        // take the second branch and keep their element name. A field is told apart from plain
        // content by the attribute "$ename=field", which the script adds to its expected map.
        if (const auto* r = i.run()) {
          const auto& c = r->style;
          char colours[32];
          // Six digits each, since only the low 24 bits of a colour are kept: -65536 prints as
          // ff0000 and -13408615 as 336699. An absent or unreadable foreground is 000000 and a
          // background ffffff. The two colours, the space and the terminator need 14 of the 32
          // bytes.
          std::snprintf(colours, sizeof colours, "%06x %06x", c.foreground.rgb, c.background.rgb);
          // Offsets and lengths above 1,073,741,823 are held at that value, so both "1073741824"
          // and "18446744073709551615" print as it. A number too large for 64 bits is unreadable
          // instead: it prints as 0 and stays in the attributes. An absent family becomes Times
          // New Roman, but an empty one stays empty.
          out += ind + "  R " + std::to_string(r->start) + " " + std::to_string(r->length) + " " +
                 c.family + " " + g("%.9g", c.size) + " " + (c.bold ? "1" : "0") +
                 (c.italic ? "1" : "0") + (c.underline ? "1" : "0") +
                 (c.strikethrough ? "1" : "0") + (c.superscript ? "1" : "0") +
                 (c.subscript ? "1" : "0") + " " + colours + " " + amap(r->attrs) + "\n";
        } else {
          // Neither style nor flags are read for these, so attributes like size or bold remain in
          // the printed map. Only the offset and length are taken out.
          const auto* o = i.other();
          out += ind + "  O " + o->name + " " + std::to_string(o->start) + " " +
                 std::to_string(o->length) + " " + amap(o->attrs) + "\n";
        }
      }
    } else if (const auto* t = e.table()) {
      // The column count is taken from the attributes even when it cannot be used, unlike other
      // numbers. "+12" gives 12, while "abc" or a value above 65,535 gives 0, and neither leaves
      // columnCount in the map.
      out += ind + "T " + std::to_string(t->column_count) + " " + amap(t->attrs) + "\n";
      // Rows are found at any depth below the table, so a row inside the generated "wrap" element
      // prints like a direct one and the wrapper leaves no trace. Rows of a table nested in a cell
      // belong to that inner table and appear through the recursion below.
      for (const auto& row : t->rows) {
        out += ind + "  row " + amap(row.attrs) + "\n";
        for (const auto& cell : row.cells) {
          out += ind + "    cell " + amap(cell.attrs) + "\n";
          dump_blocks(cell.elements, ind + "      ", out);
        }
      }
    } else {
      // What is neither paragraph nor table is held as an other block, so the pointer is used
      // without a test. Headers, footers, page breaks and unknown names all come here. Their
      // children are dumped as ordinary blocks, which is how paragraphs in a header are compared.
      const auto* o = e.other();
      out += ind + "X " + o->name + " " + amap(o->attrs) + "\n";
      dump_blocks(o->children, ind + "  ", out);
    }
  }
}

// Prints one fact per line in the order of the script's dump(): format, text, resolver, page,
// background, styles, blocks, then raw elements. Styles come before the blocks although the
// document has them after, because both sides group by type and not by position.
std::string dump(const udf_model::Document& doc) {
  std::string out = "format " + doc.format_id + "\n";
  // Python's len() counts characters, so bytes of the form 10xxxxxx, which only continue a UTF-8
  // character, are subtracted. For "ş", the bytes C5 9F, the size 2 less one continuation byte
  // gives 1. The hex form keeps the text and its line feeds on one line.
  out += "text " + std::to_string(doc.text.size() - std::count_if(doc.text.begin(), doc.text.end(), [](char c) {
           return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
         })) + " " + hex(doc.text) + "\n";
  out += "resolver " + doc.resolver + "\n";
  const auto& p = doc.page;
  // Both numbers default to 1, margins to 42.52 and the two offsets to 20. The generated topMargin
  // "nan" and headerFOffset "1e400" are not finite, so they print as 42.52 and 20 and reappear
  // unchanged in the extras.
  out += "page " + std::to_string(p.media_size) + " " + std::to_string(p.orientation);
  for (double v : {p.left_margin, p.right_margin, p.top_margin, p.bottom_margin, p.header_offset,
                   p.footer_offset}) {
    out += " " + g("%.17g", v);
  }
  out += " " + amap(p.extras) + "\n";
  // A pageFormat discards a background image read before it. The generated document has one on
  // each side of its pageFormat, and only the one with source "late" may appear here. A dash means
  // there is none.
  out += "bg " + (p.bg_image ? amap(*p.bg_image) : std::string("-")) + "\n";
  // A second styles element adds to the list instead of replacing it, so "ikinci" follows the
  // first three. An absent resolver prints as a dash and an absent name as nothing.
  for (const auto& s : doc.styles) {
    out += "style " + s.name + " " + s.resolver.value_or("-") + " " + amap(s.attrs) + "\n";
  }
  dump_blocks(doc.elements, "", out);
  // Each raw extra is the markup of a top-level element the model does not interpret, starting at
  // its "<". Dropping that character and cutting at the first space, slash or ">" leaves the name:
  // "veri" from "<veri><adi>" and "webID" from "<webID id=". Only names are compared, not the kept
  // markup.
  for (const auto& raw : doc.raw_extras) {
    std::string_view v = raw.view();
    v.remove_prefix(1);
    out += "raw " + std::string(v.substr(0, v.find_first_of(" />"))) + "\n";
  }
  return out;
}

TEST_F(PythonDir, StructureMatchesElementTree) {
  run_python(kStructureScript);
  const std::string xml = read_text(dir_.file("content.xml"));
  const std::string expected = read_text(dir_.file("expected.txt"));
  // The script writes expected.txt last, so an empty text here means it did not finish, and the
  // comparison below would say nothing about the reader.
  ASSERT_FALSE(expected.empty());
  auto doc = udf_io::parse::parse_content_xml(xml);
  ASSERT_TRUE(doc) << doc.error().to_string();
  const std::string ours = dump(*doc);
  // Compares with == inside EXPECT_TRUE so that a mismatch does not print both long dumps, as
  // EXPECT_EQ would.
  EXPECT_TRUE(ours == expected) << "dumps differ (first differing line below)";
  // Show the first differing line rather than two long texts.
  std::istringstream a(ours), b(expected);
  std::string la, lb;
  // Stops where the shorter dump ends. If one is merely the beginning of the other, no line is
  // reported and only the check above fails.
  for (int line = 1; std::getline(a, la) && std::getline(b, lb); ++line) {
    if (la != lb) {
      ADD_FAILURE() << "line " << line << "\nours:    " << la << "\npython:  " << lb;
      break;
    }
  }
  // The same bytes as a bare file read to the same document.
  auto bare = udf_io::parse_udf(std::vector<uint8_t>(xml.begin(), xml.end()));
  // A file that is not an archive is taken as content.xml itself.
  ASSERT_TRUE(bare);
  // Checked separately because dump() does not print this flag, the one expected difference from
  // the document parsed directly above.
  EXPECT_TRUE(bare->bare);
  EXPECT_EQ(dump(*bare), ours);
}

}  // namespace
