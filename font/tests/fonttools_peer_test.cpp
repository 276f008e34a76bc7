// Checks names, character maps, the MATH table, collections, CFF refusal and
// subsets against fontTools (Debian's python3-fonttools under
// /usr/bin/python3), an independent font library.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/peer.h"
#include "font/faces.h"
#include "font/font.h"

namespace {

using base::testing::read_file;
using base::testing::run_python;
using base::testing::TempDir;
using base::testing::write_file;

// Reverses the `.hex()` encoding the Python scripts use for names, which lets a name with spaces
// or non-ASCII letters travel as one whitespace-free token. Each pair of digits becomes one byte,
// so "4e72" gives "Nr". An empty string gives an empty result, a lone last digit is ignored, and
// `std::stoi` throws if a pair does not start with a hex digit.
std::string unhex(const std::string& h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Prints one record per line, led by a letter that the C++ loop switches on. For each face the
// order is F (path), five N lines (name id and hex, or "-" when absent), S (macStyle), then one C
// line per mapped code point. S must follow the N lines because reading it triggers the name
// check. Names are looked up as platform 3, encoding 1, language 0x409, which is Windows, Unicode
// BMP, US English.
const char* kNamesScript = R"(
import sys
from fontTools.ttLib import TTFont
for path in sys.argv[1:]:
    f = TTFont(path)
    print('F', path)
    for i in (1, 2, 4, 16, 17):
        r = f['name'].getName(i, 3, 1, 0x409)
        print('N', i, r.toUnicode().encode('utf-8').hex() if r else '-')
    print('S', f['head'].macStyle)
    for cp, name in sorted(f.getBestCmap().items()):
        print('C', cp, f.getGlyphID(name))
)";

// The paths are passed to the script wrapped in single quotes and read back with `>>`, so a path
// added here must contain neither quotes nor spaces.
const std::vector<std::string> kFaces = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
};

// A single Python run covers all the faces; the loop then replays its output as a small state
// machine, in which an F line replaces the current face and the lines after it are checked against
// that face.
TEST(FontTools, NamesAndBestCmap) {
  TempDir dir;
  std::string args;
  for (auto& f : kFaces)
    args += "'" + f + "' ";
  const auto out = run_python(dir, kNamesScript, args);
  ASSERT_TRUE(out);
  std::istringstream in(*out);
  std::string kind;
  // Starts empty and is filled by the first F line; the C branch dereferences it without a check,
  // so it relies on the script printing F before any C.
  std::optional<font::Font> font;
  std::vector<uint8_t> bytes;
  std::map<int, std::string> names;
  std::string path;
  int faces = 0, mapped = 0;
  // Runs once per face, when its S line arrives and `names` is complete. The `ASSERT_TRUE` inside
  // returns from the lambda only, so after a failure there the outer loop still goes on to the
  // character map.
  auto check_names = [&](int mac_style) {
    // Returns the name with id `a`, else the one with id `b`, else an empty string. Ids 16 and 17
    // are the typographic family and subfamily and take precedence over the legacy ids 1 and 2. A
    // face with id 1 "X Light" and id 16 "X" is therefore expected to report "X". The full name
    // has no second choice, hence `pick(4, 4)`.
    auto pick = [&](int a, int b) {
      return names.count(a) ? names[a] : names.count(b) ? names[b] : "";
    };
    const auto info = font::face_info(bytes, 0);
    ASSERT_TRUE(info) << path;
    EXPECT_EQ(info->family, pick(16, 1)) << path;
    EXPECT_EQ(info->subfamily, pick(17, 2)) << path;
    EXPECT_EQ(info->full_name, pick(4, 4)) << path;
    // In `macStyle` bit 0 means bold and bit 1 italic, so a bold italic face has the value 3 and
    // passes both tests.
    EXPECT_EQ(info->bold, (mac_style & 1) != 0) << path;
    EXPECT_EQ(info->italic, (mac_style & 2) != 0) << path;
  };
  while (in >> kind) {
    if (kind == "F") {
      in >> path;
      // The raw bytes are kept beside the parsed font because `face_info` works on the file data
      // when the S line is reached.
      bytes = read_file(path);
      auto f = font::Font::parse(bytes);
      ASSERT_TRUE(f) << path;
      font = std::move(*f);
      // Without this, a face that lacks id 16 or 17 would be compared with the names left over
      // from the face before it.
      names.clear();
      ++faces;
    } else if (kind == "N") {
      int id;
      std::string hex;
      in >> id >> hex;
      // A "-" leaves the id out of the map, and that absence is what makes `pick` fall through to
      // its second id.
      if (hex != "-")
        names[id] = unhex(hex);
    } else if (kind == "S") {
      int style;
      in >> style;
      check_names(style);
    } else if (kind == "C") {
      uint32_t cp;
      unsigned gid;
      in >> cp >> gid;
      const auto g = font->glyph_for_char(static_cast<char32_t>(cp));
      // A character without a mapping counts as glyph 0 on our side. Only code points that
      // fontTools lists are tried here, so this does not show that unlisted ones are unmapped.
      ASSERT_EQ(g.value_or(0), gid) << path << " U+" << std::hex << cp;
      ++mapped;
    }
  }
  // These two totals keep the test from passing on empty or shortened output, where the loop would
  // simply have nothing to compare.
  EXPECT_EQ(faces, static_cast<int>(kFaces.size()));
  EXPECT_GT(mapped, 10000);
}

// Prints raw table values: P lines are whole percentages, L lines are lengths in font units. U
// comes first and O before the first G, because the reader divides by the em size and compares the
// overlap as soon as it meets a later line. Each covered glyph then forms a block: G, its V lines
// (variants), its A lines (assembly parts), and E to close it.
const char* kMathScript = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
m = f['MATH'].table
c = m.MathConstants
print('U', f['head'].unitsPerEm)
for name in ('ScriptPercentScaleDown', 'ScriptScriptPercentScaleDown', 'RadicalDegreeBottomRaisePercent'):
    print('P', name, getattr(c, name))
for name in ('AxisHeight', 'SubscriptShiftDown', 'SubscriptTopMax', 'SubscriptBaselineDropMin',
             'SuperscriptShiftUp', 'SuperscriptBottomMin', 'SuperscriptBaselineDropMax',
             'SubSuperscriptGapMin', 'SuperscriptBottomMaxWithSubscript', 'UpperLimitGapMin',
             'UpperLimitBaselineRiseMin', 'LowerLimitGapMin', 'LowerLimitBaselineDropMin',
             'StackTopShiftUp', 'StackBottomShiftDown', 'StackGapMin', 'FractionNumeratorShiftUp',
             'FractionDenominatorShiftDown', 'FractionNumeratorGapMin', 'FractionRuleThickness',
             'FractionDenominatorGapMin', 'OverbarVerticalGap', 'OverbarRuleThickness',
             'OverbarExtraAscender', 'RadicalVerticalGap', 'RadicalRuleThickness',
             'RadicalExtraAscender', 'RadicalKernBeforeDegree', 'RadicalKernAfterDegree'):
    print('L', name, getattr(c, name).Value)
v = m.MathVariants
print('O', v.MinConnectorOverlap)
for name, con in zip(v.VertGlyphCoverage.glyphs, v.VertGlyphConstruction):
    print('G', f.getGlyphID(name))
    for r in con.MathGlyphVariantRecord:
        print('V', f.getGlyphID(r.VariantGlyph), r.AdvanceMeasurement)
    if con.GlyphAssembly:
        for p in con.GlyphAssembly.PartRecords:
            print('A', f.getGlyphID(p.glyph), p.StartConnectorLength, p.EndConnectorLength, p.FullAdvance, p.PartFlags)
    print('E')
)";

TEST(FontTools, MathTable) {
  const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf";
  TempDir dir;
  const auto out = run_python(dir, kMathScript, "'" + path + "'");
  ASSERT_TRUE(out);
  auto f = font::Font::parse(read_file(path));
  ASSERT_TRUE(f);
  const auto c = f->math_constants();
  ASSERT_TRUE(c);
  // Keyed by the fontTools attribute names so that a printed line finds our value directly. A name
  // added to the script needs an entry here and a new total in the constants count below.
  const std::map<std::string, float> ours = {
      {"ScriptPercentScaleDown", c->script_percent_scale_down},
      {"ScriptScriptPercentScaleDown", c->script_script_percent_scale_down},
      {"RadicalDegreeBottomRaisePercent", c->radical_degree_bottom_raise_percent},
      {"AxisHeight", c->axis_height},
      {"SubscriptShiftDown", c->subscript_shift_down},
      {"SubscriptTopMax", c->subscript_top_max},
      {"SubscriptBaselineDropMin", c->subscript_baseline_drop_min},
      {"SuperscriptShiftUp", c->superscript_shift_up},
      {"SuperscriptBottomMin", c->superscript_bottom_min},
      {"SuperscriptBaselineDropMax", c->superscript_baseline_drop_max},
      {"SubSuperscriptGapMin", c->sub_superscript_gap_min},
      {"SuperscriptBottomMaxWithSubscript", c->superscript_bottom_max_with_subscript},
      {"UpperLimitGapMin", c->upper_limit_gap_min},
      {"UpperLimitBaselineRiseMin", c->upper_limit_baseline_rise_min},
      {"LowerLimitGapMin", c->lower_limit_gap_min},
      {"LowerLimitBaselineDropMin", c->lower_limit_baseline_drop_min},
      {"StackTopShiftUp", c->stack_top_shift_up},
      {"StackBottomShiftDown", c->stack_bottom_shift_down},
      {"StackGapMin", c->stack_gap_min},
      {"FractionNumeratorShiftUp", c->fraction_numerator_shift_up},
      {"FractionDenominatorShiftDown", c->fraction_denominator_shift_down},
      {"FractionNumeratorGapMin", c->fraction_numerator_gap_min},
      {"FractionRuleThickness", c->fraction_rule_thickness},
      {"FractionDenominatorGapMin", c->fraction_denominator_gap_min},
      {"OverbarVerticalGap", c->overbar_vertical_gap},
      {"OverbarRuleThickness", c->overbar_rule_thickness},
      {"OverbarExtraAscender", c->overbar_extra_ascender},
      {"RadicalVerticalGap", c->radical_vertical_gap},
      {"RadicalRuleThickness", c->radical_rule_thickness},
      {"RadicalExtraAscender", c->radical_extra_ascender},
      {"RadicalKernBeforeDegree", c->radical_kern_before_degree},
      {"RadicalKernAfterDegree", c->radical_kern_after_degree},
  };
  std::istringstream in(*out);
  std::string kind;
  float upem = 0, overlap = 0;
  int constants = 0, glyphs = 0, variants = 0, parts = 0;
  // The construction of the glyph named by the last G line; `vi` and `pi` are the positions of the
  // next expected variant and part within it.
  std::optional<font::MathVertVariants> current;
  std::size_t vi = 0, pi = 0;
  uint16_t glyph = 0;
  while (in >> kind) {
    if (kind == "U") {
      in >> upem;
      ASSERT_EQ(upem, f->units_per_em);
    } else if (kind == "P" || kind == "L") {
      std::string name;
      float v;
      in >> name >> v;
      // Checked first because `ours.at` would throw on an unknown name.
      ASSERT_TRUE(ours.count(name)) << name;
      // Our values are fractions: percentages are divided by 100 and lengths by the em size. A
      // printed 70 on a P line must be 0.7 in ours, while a length of 250 with an em of 1000 must
      // be 0.25.
      EXPECT_FLOAT_EQ(ours.at(name), kind == "P" ? v / 100.0f : v / upem) << name;
      ++constants;
    } else if (kind == "O") {
      in >> overlap;
    } else if (kind == "G") {
      unsigned g;
      in >> g;
      glyph = static_cast<uint16_t>(g);
      // Nothing is right only for a construction without variants and
      // assembly: then no V or A line follows (checked there).
      current = f->math_vert_variants(glyph);
      if (current) {
        EXPECT_FLOAT_EQ(current->min_connector_overlap, overlap / upem) << glyph;
      }
      // Both positions restart for each glyph, since V and A records are matched by their order
      // within the block.
      vi = pi = 0;
      ++glyphs;
    } else if (kind == "V") {
      unsigned g;
      float adv;
      in >> g >> adv;
      ASSERT_TRUE(current) << glyph;
      // Stops before reading past the end when fontTools lists more variants than we do; the
      // opposite case, where we have extra ones, is caught at the E line.
      ASSERT_LT(vi, current->variants.size()) << glyph;
      EXPECT_EQ(current->variants[vi].glyph, g) << glyph;
      EXPECT_FLOAT_EQ(current->variants[vi].advance, adv / upem) << glyph;
      ++vi;
      ++variants;
    } else if (kind == "A") {
      unsigned g, flags;
      float start, end, full;
      in >> g >> start >> end >> full >> flags;
      ASSERT_TRUE(current) << glyph;
      ASSERT_LT(pi, current->parts.size()) << glyph;
      const auto& p = current->parts[pi];
      EXPECT_EQ(p.glyph, g) << glyph;
      EXPECT_FLOAT_EQ(p.start_connector, start / upem) << glyph;
      EXPECT_FLOAT_EQ(p.end_connector, end / upem) << glyph;
      EXPECT_FLOAT_EQ(p.full_advance, full / upem) << glyph;
      // Bit 0 of the part flags marks an extender, a piece that may be repeated to stretch the
      // glyph.
      EXPECT_EQ(p.extender, (flags & 1) != 0) << glyph;
      ++pi;
      ++parts;
    } else if (kind == "E") {
      // By now the positions equal the number of V and A lines seen, so equality with the sizes
      // proves that we returned no additional entries. When `current` is empty there is nothing to
      // count, and any V or A line would already have failed.
      if (current) {
        EXPECT_EQ(vi, current->variants.size()) << glyph;
        EXPECT_EQ(pi, current->parts.size()) << glyph;
      }
    }
  }
  // The script prints 3 percentages and 29 lengths, 32 in all. The lower bounds after it make sure
  // that glyph blocks, variants and parts really were compared.
  EXPECT_EQ(constants, 32);
  EXPECT_GT(glyphs, 20);
  EXPECT_GT(variants, 50);
  EXPECT_GT(parts, 20);
  // A glyph outside the vertical coverage.
  EXPECT_FALSE(f->math_vert_variants(*f->glyph_for_char(U'a')));
}

// Joins two faces into one collection, saves it, and reopens each member by index to print what it
// should be called. The family falls back from id 16 to 1 and the subfamily from 17 to 2, as in
// `pick`. A "-" stands for an empty subfamily or full name, so that the reader still finds its
// token and stays in step.
const char* kCollectionScript = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection
out, a, b = sys.argv[1:4]
c = TTCollection()
c.fonts = [TTFont(a), TTFont(b)]
c.save(out)
for i in (0, 1):
    f = TTFont(out, fontNumber=i)
    def nm(n):
        r = f['name'].getName(n, 3, 1, 0x409)
        return r.toUnicode() if r else ''
    print((nm(16) or nm(1)).encode().hex(), (nm(17) or nm(2)).encode().hex() or '-', nm(4).encode().hex() or '-', f['head'].macStyle)
)";

// Compares the table lists and then the raw bytes of every table, not the decoded contents, so an
// extraction that rewrote a table would be reported even if it meant the same. A difference is
// printed and the script exits with 0, which lets the C++ side show the reason in its failure
// message. Decoding glyf, cmap and name afterwards catches a file whose tables match but cannot be
// used.
const char* kSameTablesScript = R"(
import sys
from fontTools.ttLib import TTFont
ttc, index, face = sys.argv[1], int(sys.argv[2]), sys.argv[3]
a = TTFont(ttc, fontNumber=index)
b = TTFont(face)
ta, tb = sorted(a.reader.keys()), sorted(b.reader.keys())
if ta != tb:
    print('tables differ', ta, tb); sys.exit(0)
for t in ta:
    if a.reader[t] != b.reader[t]:
        print('table differs', t); sys.exit(0)
# Decoding the whole face must work too.
b['glyf']; b['cmap'].getBestCmap(); b['name']
print('OK', len(ta))
)";

// Each member is checked in three ways: its names against fontTools, its extracted file table by
// table against the collection, and its parsed form against the parse of that extracted file.
TEST(FontTools, TwoFaceCollection) {
  TempDir dir;
  const std::string ttc = dir.path() + "/two.ttc";
  // Two faces from different families and with different styles, so that mixing up the indices
  // shows in both the names and the style bits.
  const std::string a = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string b = "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf";
  const auto out = run_python(dir, kCollectionScript, "'" + ttc + "' '" + a + "' '" + b + "'");
  ASSERT_TRUE(out);
  const auto bytes = read_file(ttc);
  ASSERT_EQ(font::face_count(bytes), 2u);
  std::istringstream in(*out);
  for (uint32_t i = 0; i < 2; ++i) {
    std::string family, sub, full;
    int style;
    in >> family >> sub >> full >> style;
    const auto info = font::face_info(bytes, i);
    ASSERT_TRUE(info) << i;
    EXPECT_EQ(info->family, unhex(family)) << i;
    EXPECT_EQ(info->subfamily, sub == "-" ? "" : unhex(sub)) << i;
    EXPECT_EQ(info->full_name, full == "-" ? "" : unhex(full)) << i;
    EXPECT_EQ(info->bold, (style & 1) != 0) << i;
    EXPECT_EQ(info->italic, (style & 2) != 0) << i;

    const auto face = font::extract_face(bytes, i);
    ASSERT_TRUE(face) << i;
    const std::string face_path = dir.path() + "/face" + std::to_string(i) + ".ttf";
    write_file(face_path, *face);
    const auto same = run_python(dir, kSameTablesScript,
                                 "'" + ttc + "' " + std::to_string(i) + " '" + face_path + "'");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->substr(0, 2), "OK") << *same;

    // The face parsed from the collection and from the extracted file agree.
    auto from_ttc = font::Font::parse_index(bytes, i);
    auto alone = font::Font::parse(*face);
    ASSERT_TRUE(from_ttc && alone);
    ASSERT_EQ(from_ttc->num_glyphs, alone->num_glyphs);
    // Compares every seventh glyph (0, 7, 14 and so on) as a sample; `value()` is used on both
    // sides, so each sampled outline must also load.
    for (uint16_t g = 0; g < alone->num_glyphs; g += 7) {
      EXPECT_EQ(from_ttc->outline(g).value(), alone->outline(g).value()) << g;
    }
    EXPECT_EQ(from_ttc->glyph_for_char(U'ğ'), alone->glyph_for_char(U'ğ'));
  }
  // Two faces have the indices 0 and 1, so 2 is the first one out of range.
  EXPECT_FALSE(font::face_info(bytes, 2));
  EXPECT_FALSE(font::extract_face(bytes, 2));
  // The whole error is compared, including its message, so changing the wording or the numbers in
  // that text breaks this check.
  EXPECT_EQ(font::Font::parse_index(bytes, 2).error(),
            font::FontError::invalid("TTC index 2 >= font sayısı 2"));
}

// Builds a minimal font with two glyphs that share one triangular outline. `isTTF=False` together
// with `setupCFF` stores the outlines in a CFF table instead of glyf.
const char* kCffScript = R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(['.notdef', 'A'])
fb.setupCharacterMap({0x41: 'A'})
pen = T2CharStringPen(600, None)
pen.moveTo((0, 0)); pen.lineTo((500, 0)); pen.lineTo((250, 700)); pen.closePath()
cs = pen.getCharString()
fb.setupCFF('NrTest', {'FullName': 'NrTest'}, {'.notdef': cs, 'A': cs}, {})
fb.setupHorizontalMetrics({'.notdef': (600, 0), 'A': (600, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'NrTest', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
fb.save(sys.argv[1])
)";

TEST(FontTools, CffFontIsRefused) {
  TempDir dir;
  const std::string otf = dir.path() + "/cff.otf";
  ASSERT_TRUE(run_python(dir, kCffScript, "'" + otf + "'"));
  const auto bytes = read_file(otf);
  ASSERT_GT(bytes.size(), 100u);
  // "OTTO" is the signature of an OpenType file with CFF outlines. Checking it first shows that
  // the refusal below is for the outline format and not for a damaged or empty file.
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OTTO");
  auto f = font::Font::parse(bytes);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().kind, font::FontError::Kind::kUnsupportedVersion);
  // `face_info` refuses this file too, yet `face_count` still reports one face, so a nonzero count
  // does not mean that a face can be opened.
  EXPECT_FALSE(font::face_info(bytes, 0));
  EXPECT_EQ(font::face_count(bytes), 1u);
}

// Works out on its own which glyphs must survive: glyph 0, the requested ids, and the components
// of composites, followed until no new ones turn up. Those must keep their coordinates, contour
// ends and on-curve bits, and the ones with contours their metrics; all others must be empty.
// Glyphs are paired by index and not by name, which relies on the subset keeping the full glyph
// count. It also expects long loca offsets (`indexToLocFormat` 1) and no cmap or name table.
const char* kSubsetScript = R"(
import logging, sys
from fontTools.ttLib import TTFont
# Glyphs copied with their source padding make fontTools note excess bytes.
logging.getLogger('fontTools').setLevel(logging.ERROR)
orig, sub = TTFont(sys.argv[1]), TTFont(sys.argv[2])
ids = [int(x) for x in sys.argv[3].split(',')]
go = orig.getGlyphOrder()
og, sg = orig['glyf'], sub['glyf']
sgo = sub.getGlyphOrder()
if len(sgo) != len(go) or sub['maxp'].numGlyphs != orig['maxp'].numGlyphs:
    print('glyph count'); sys.exit(0)
if sub['head'].indexToLocFormat != 1 or 'cmap' in sub or 'name' in sub:
    print('head or tables'); sys.exit(0)
kept, todo = set(), [0] + ids
while todo:
    g = todo.pop()
    if g in kept: continue
    kept.add(g)
    glyph = og[go[g]]
    if glyph.isComposite():
        todo += [orig.getGlyphID(c) for c in glyph.getComponentNames(og)]
for i in range(len(go)):
    a, b = og[go[i]], sg[sgo[i]]
    if i in kept:
        if a.numberOfContours != b.numberOfContours:
            print('contours', i); sys.exit(0)
        if a.numberOfContours == 0: continue
        ca, ea, fa = a.getCoordinates(og)
        cb, eb, fb = b.getCoordinates(sg)
        if list(ca) != list(cb) or ea != eb or [x & 1 for x in fa] != [x & 1 for x in fb]:
            print('outline', i); sys.exit(0)
        if orig['hmtx'][go[i]] != sub['hmtx'][sgo[i]]:
            print('metrics', i); sys.exit(0)
    elif b.numberOfContours != 0:
        print('not empty', i); sys.exit(0)
print('OK', len(kept))
)";

TEST(FontTools, SubsetsReload) {
  TempDir dir;
  for (const std::string path :
       {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"}) {
    auto f = font::Font::from_file(path);
    ASSERT_TRUE(f);
    std::vector<uint16_t> ids;
    std::string list;
    // The text mixes plain and accented letters, some of them with two marks, and repeats some
    // characters. The request therefore holds duplicate ids, and it can hold 0 where a face lacks
    // a character.
    for (char32_t c : std::u32string(U"Ankara Adliyesi: ĞÜŞİÖÇ ğüşıöç, ǺǻḈ €½")) {
      const uint16_t g = f->glyph_for_char(c).value_or(0);
      ids.push_back(g);
      // Builds a comma-separated list without spaces, such as "36,81", so that the script receives
      // it as one argument and can split it.
      list += (list.empty() ? "" : ",") + std::to_string(g);
    }
    for (bool strip : {font::kKeepHinting, font::kStripHinting}) {
      const auto sub = f->subset(ids, strip);
      ASSERT_TRUE(sub) << path;
      // The glyph count stays that of the source, so the saving has to come from emptied outlines
      // and dropped tables; the result must still be under a quarter of the original size.
      EXPECT_LT(sub->size(), f->data.size() / 4) << path;
      // The same file name is reused for both hinting modes and both faces, so the script has to
      // run before the next round overwrites it.
      const std::string sub_path = dir.path() + "/sub.ttf";
      write_file(sub_path, *sub);
      const auto out = run_python(dir, kSubsetScript, "'" + path + "' '" + sub_path + "' " + list);
      ASSERT_TRUE(out) << path;
      EXPECT_EQ(out->substr(0, 2), "OK") << path << ": " << *out;
    }
  }
}

} // namespace
