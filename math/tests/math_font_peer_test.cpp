// Checks what the typesetter reads of the math font (DejaVu Math TeX Gyre,
// the stand-in for Cambria Math) against fontTools on the same file: the
// MATH constants it uses, the vertical variants and assemblies of the
// delimiters, and which variant or assembly a delimiter of a given height
// becomes, worked out independently in Python from fontTools' tables.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/peer.h"
#include "font/font.h"
#include "math/typeset.h"

namespace {

using base::testing::run_python;
using base::testing::TempDir;

// Compares the font reader and the delimiter builder with values computed in Python. The suite
// setup loads the font and runs the script once, and run_fonttools() sorts the printed lines by
// their leading letter into a PyData that the tests share. One test compares the constants and one
// the variant and assembly records. The last compares the finished glyph stacks of
// math::delim_box, which depend on those records. Without the font or the script's output the
// tests are skipped rather than failed.
const char* kMathFont = "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf";

// Prints "C <name> <value in em>" for the constants, "V <char> <gid> <adv em>"
// per variant, "P <char> <gid> <start> <end> <full> <ext>" per assembly part,
// "O <overlap em>", and for each (char, height, centre) at size S the
// delimiter the selection rule picks:
// "D <char> <height> <gid>:<y> <gid>:<y> ..." with glyph origins in pixels.
const char* kScript = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
upm = f['head'].unitsPerEm
m = f['MATH'].table
c = m.MathConstants
print('U', upm)
print('C script_percent_scale_down', c.ScriptPercentScaleDown / 100)
for name in ['AxisHeight', 'SubscriptShiftDown', 'SubscriptBaselineDropMin',
             'SuperscriptShiftUp', 'SuperscriptBottomMin', 'SuperscriptBaselineDropMax',
             'UpperLimitGapMin', 'UpperLimitBaselineRiseMin', 'LowerLimitGapMin',
             'LowerLimitBaselineDropMin', 'FractionNumeratorShiftUp',
             'FractionDenominatorShiftDown', 'FractionNumeratorGapMin',
             'FractionRuleThickness', 'FractionDenominatorGapMin', 'OverbarRuleThickness',
             'RadicalVerticalGap', 'RadicalRuleThickness', 'RadicalExtraAscender']:
    print('C', name, getattr(c, name).Value / upm)
v = m.MathVariants
cov = v.VertGlyphCoverage.glyphs
cmap = f.getBestCmap()
glyf = f['glyf']
hmtx = f['hmtx']
gid = f.getGlyphID
o = v.MinConnectorOverlap / upm
print('O', o)
S = 20.0
def box(name):
    g = glyf[name]
    if g.numberOfContours == 0:
        return None
    return g.yMin, g.yMax
chars = [0x28, 0x29, 0x5B, 0x7B, 0x7C, 0x2016, 0x221A]
for ch in chars:
    con = v.VertGlyphConstruction[cov.index(cmap[ch])]
    for r in con.MathGlyphVariantRecord:
        print('V', ch, gid(r.VariantGlyph), r.AdvanceMeasurement / upm)
    if con.GlyphAssembly:
        for p in con.GlyphAssembly.PartRecords:
            print('P', ch, gid(p.glyph), p.StartConnectorLength / upm, p.EndConnectorLength / upm,
                  p.FullAdvance / upm, p.PartFlags & 1)
    for H in [5.0, 18.0, 21.0, 30.0, 45.0, 52.0, 80.0, 150.0, 400.0, 2000.0]:
        centre = -3.0
        out = []
        for r in con.MathGlyphVariantRecord:
            if r.AdvanceMeasurement / upm * S >= H - 0.01:
                y0, y1 = box(r.VariantGlyph)
                out.append((gid(r.VariantGlyph), centre + S * (y0 + y1) / (2 * upm)))
                break
        if not out:
            parts = con.GlyphAssembly.PartRecords
            k = 1
            while True:
                stack = []
                for p in parts:
                    stack += [p] * (k if p.PartFlags & 1 else 1)
                total = sum(p.FullAdvance for p in stack) / upm
                if (total - (len(stack) - 1) * o) * S >= H or k >= 64:
                    break
                k += 1
            n = len(stack)
            T = total * S
            q = min(min(stack[j - 1].EndConnectorLength, stack[j].StartConnectorLength)
                    for j in range(1, n)) / upm * S
            lo, hi = o * S, max(q, o * S)
            ov = min(max((T - H) / (n - 1), lo), hi)
            height = T - ov * (n - 1)
            bottom = centre + height / 2
            for j, p in enumerate(stack):
                if j > 0:
                    bottom -= stack[j - 1].FullAdvance / upm * S - ov
                b = box(p.glyph)
                out.append((gid(p.glyph), bottom + S * (b[0] if b else 0) / upm))
        print('D', ch, H, ' '.join('%d:%.6f' % g for g in out))
)";

// Holds the script's output, with variants and parts keyed by code point. Each row of parts has
// five numbers in print order: glyph id, start connector, end connector, full advance and extender
// flag. Lengths are in em, so they compare directly with the font reader's values.
struct PyData {
  std::map<std::string, double> constants;
  std::map<uint32_t, std::vector<std::pair<uint16_t, double>>> variants;
  std::map<uint32_t, std::vector<std::vector<double>>> parts;
  double overlap = 0;
  // One expected delimiter. The height and the glyph origins are in pixels at size 20, with y
  // growing downwards. A single variant gives one glyph; an assembly lists its parts from the
  // bottom up, repeated extenders included.
  struct Pick {
    uint32_t ch;
    double height;
    std::vector<std::pair<uint16_t, double>> glyphs;
  };
  std::vector<Pick> picks;
};

// Returns an empty PyData when Python gives no output, and SetUp() turns that into a skip. Lines
// with a letter that has no branch, such as the "U" line, are dropped.
PyData run_fonttools() {
  PyData d;
  TempDir dir;
  auto out = run_python(dir, kScript, kMathFont);
  if (!out) {
    return d;
  }
  std::istringstream in(*out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string kind;
    ls >> kind;
    if (kind == "C") {
      std::string name;
      double v = 0;
      ls >> name >> v;
      d.constants[name] = v;
    } else if (kind == "V") {
      uint32_t ch = 0, g = 0;
      double adv = 0;
      ls >> ch >> g >> adv;
      d.variants[ch].push_back({static_cast<uint16_t>(g), adv});
    } else if (kind == "P") {
      uint32_t ch = 0;
      std::vector<double> p(5);
      // The glyph id shares a vector of doubles with the lengths. Ids fit in 16 bits, so the
      // double holds them exactly and a test for equality stays valid.
      ls >> ch >> p[0] >> p[1] >> p[2] >> p[3] >> p[4];
      d.parts[ch].push_back(p);
    } else if (kind == "O") {
      ls >> d.overlap;
    } else if (kind == "D") {
      PyData::Pick pick;
      ls >> pick.ch >> pick.height;
      std::string item;
      // Reads until the line runs out, since an assembly has a varying number of glyphs. An item
      // such as "12:-3.500000" splits at the colon into glyph 12 and y -3.5.
      while (ls >> item) {
        const auto colon = item.find(':');
        pick.glyphs.push_back({static_cast<uint16_t>(std::stoi(item.substr(0, colon))),
                               std::stod(item.substr(colon + 1))});
      }
      d.picks.push_back(pick);
    }
  }
  return d;
}

class MathFontPeer : public ::testing::Test {
protected:
  // Runs once for the whole suite, so the tests share one Python run. face_ stays null if the font
  // can't be loaded, but data_ is always allocated, which lets SetUp() read it without a null
  // check.
  static void SetUpTestSuite() {
    auto f = font::Font::from_file(kMathFont);
    if (f) {
      face_ = new font::Font(std::move(*f));
    }
    data_ = new PyData(run_fonttools());
  }
  // Frees what SetUpTestSuite() allocated; deleting a face_ that stayed null does nothing.
  static void TearDownTestSuite() {
    delete face_;
    delete data_;
  }
  void SetUp() override {
    // Empty constants stand for a failed script run, as a successful one prints them ahead of all
    // the glyph data.
    if (face_ == nullptr || data_->constants.empty()) {
      GTEST_SKIP() << "DejaVu Math or fontTools missing";
    }
  }
  static font::Font* face_;
  static PyData* data_;
};
font::Font* MathFontPeer::face_ = nullptr;
PyData* MathFontPeer::data_ = nullptr;

TEST_F(MathFontPeer, ConstantsTheTypesetterUsesMatchFontTools) {
  const auto c = face_->math_constants();
  ASSERT_TRUE(c);
  // Pairs each name the script prints with our value. The first is a percentage divided by 100 on
  // the Python side, so 70 would be compared as 0.7; the rest are in em. A new constant has to be
  // added both here and in the script.
  const std::vector<std::pair<std::string, float>> cases = {
      {"script_percent_scale_down", c->script_percent_scale_down},
      {"AxisHeight", c->axis_height},
      {"SubscriptShiftDown", c->subscript_shift_down},
      {"SubscriptBaselineDropMin", c->subscript_baseline_drop_min},
      {"SuperscriptShiftUp", c->superscript_shift_up},
      {"SuperscriptBottomMin", c->superscript_bottom_min},
      {"SuperscriptBaselineDropMax", c->superscript_baseline_drop_max},
      {"UpperLimitGapMin", c->upper_limit_gap_min},
      {"UpperLimitBaselineRiseMin", c->upper_limit_baseline_rise_min},
      {"LowerLimitGapMin", c->lower_limit_gap_min},
      {"LowerLimitBaselineDropMin", c->lower_limit_baseline_drop_min},
      {"FractionNumeratorShiftUp", c->fraction_numerator_shift_up},
      {"FractionDenominatorShiftDown", c->fraction_denominator_shift_down},
      {"FractionNumeratorGapMin", c->fraction_numerator_gap_min},
      {"FractionRuleThickness", c->fraction_rule_thickness},
      {"FractionDenominatorGapMin", c->fraction_denominator_gap_min},
      {"OverbarRuleThickness", c->overbar_rule_thickness},
      {"RadicalVerticalGap", c->radical_vertical_gap},
      {"RadicalRuleThickness", c->radical_rule_thickness},
      {"RadicalExtraAscender", c->radical_extra_ascender},
  };
  // Equal sizes catch a constant that the script prints but this table lacks; the lookup in the
  // loop catches the reverse.
  ASSERT_EQ(data_->constants.size(), cases.size());
  for (const auto& [name, ours] : cases) {
    ASSERT_TRUE(data_->constants.count(name)) << name;
    EXPECT_NEAR(ours, data_->constants.at(name), 1e-6) << name;
  }
}

TEST_F(MathFontPeer, DelimiterVariantsAndAssembliesMatchFontTools) {
  ASSERT_FALSE(data_->variants.empty());
  for (const auto& [ch, variants] : data_->variants) {
    const auto g = face_->glyph_for_char(ch);
    ASSERT_TRUE(g) << ch;
    const auto vv = face_->math_vert_variants(*g);
    ASSERT_TRUE(vv) << ch;
    // Stops on a size mismatch, because the loop below indexes both lists. Order matters too: the
    // selection rule takes the first variant that is tall enough.
    ASSERT_EQ(vv->variants.size(), variants.size()) << ch;
    for (std::size_t i = 0; i < variants.size(); ++i) {
      EXPECT_EQ(vv->variants[i].glyph, variants[i].first) << ch;
      EXPECT_NEAR(vv->variants[i].advance, variants[i].second, 1e-6) << ch;
    }
    // A character without an assembly has no entry, so operator[] adds an empty one and our parts
    // must be empty as well.
    const auto& parts = data_->parts[ch];
    ASSERT_EQ(vv->parts.size(), parts.size()) << ch;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(vv->parts[i].glyph, parts[i][0]) << ch;
      EXPECT_NEAR(vv->parts[i].start_connector, parts[i][1], 1e-6) << ch;
      EXPECT_NEAR(vv->parts[i].end_connector, parts[i][2], 1e-6) << ch;
      EXPECT_NEAR(vv->parts[i].full_advance, parts[i][3], 1e-6) << ch;
      EXPECT_EQ(vv->parts[i].extender, parts[i][4] != 0) << ch;
    }
    // The overlap is a single value for the whole font, yet it comes back with every glyph's
    // result, so it is checked for each character.
    EXPECT_NEAR(vv->min_connector_overlap, data_->overlap, 1e-6);
  }
}

TEST_F(MathFontPeer, DelimiterOfEachHeightIsTheOneFontToolsDataGives) {
  ASSERT_FALSE(data_->picks.empty());
  std::size_t assemblies = 0;
  for (const auto& pick : data_->picks) {
    const font::Font regular; // never reached: the math font has every delimiter
    // Centre -3 and size 20 repeat the script's own numbers; changing them on one side only would
    // shift or reselect the glyphs.
    const math::MathLayout l =
        math::delim_box(pick.ch, face_, regular, static_cast<float>(pick.height), -3.0f, 20.0f);
    ASSERT_EQ(l.glyphs.size(), pick.glyphs.size()) << pick.ch << " at " << pick.height;
    for (std::size_t i = 0; i < l.glyphs.size(); ++i) {
      EXPECT_EQ(l.glyphs[i].glyph, pick.glyphs[i].first) << pick.ch << " at " << pick.height;
      // 32-bit sums over many parts drift by a few thousandths of a pixel.
      EXPECT_NEAR(l.glyphs[i].y, pick.glyphs[i].second, 1e-2) << pick.ch << " at " << pick.height;
      EXPECT_EQ(l.glyphs[i].family, 255);
      EXPECT_EQ(l.glyphs[i].scale_y, 1.0f);
    }
    // A variant is a single glyph, so more than one means that an assembly was built.
    assemblies += l.glyphs.size() > 1 ? 1 : 0;
  }
  EXPECT_GT(assemblies, 0u); // the tall cases reach the assemblies
}

} // namespace
