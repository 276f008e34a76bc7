// The typesetter on real faces (Caladea for the formula family, DejaVu Math
// TeX Gyre as the math font, read from /usr/share/fonts, which the wasm
// runner preopens too): spacing, scripts from the MATH constants or the
// fallbacks, fractions, radicals, fences with variants and assemblies,
// matrices, accents, placeholders and caret stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "font/font.h"
#include "math/typeset.h"

namespace {

using math::MathLayout;
using math::SlotKind;
using math::SlotPath;
using math::SlotStep;

// Appends the file in chunks of up to 64 KiB until fread returns zero. A file that cannot be
// opened gives an empty vector, just as an empty file does, so the caller sees no separate error.
std::vector<uint8_t> read_all(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    return out;
  }
  uint8_t buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.insert(out.end(), buf, buf + n);
  }
  std::fclose(f);
  return out;
}

// A failed parse becomes a null pointer, which SetUp later turns into a skipped test.
std::unique_ptr<font::Font> load(const std::string& path) {
  auto f = font::Font::parse(read_all(path));
  return f ? std::make_unique<font::Font>(std::move(*f)) : nullptr;
}

const std::string kCrosextra = "/usr/share/fonts/truetype/crosextra/";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// The faces are loaded once for the suite and shared by all its tests. Each release() hands the
// font over to a static pointer, so the bare pointers stored in the contexts stay valid from one
// test to the next.
class Typeset : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    regular_ = load(kCrosextra + "Caladea-Regular.ttf").release();
    italic_ = load(kCrosextra + "Caladea-Italic.ttf").release();
    bold_ = load(kCrosextra + "Caladea-Bold.ttf").release();
    bold_italic_ = load(kCrosextra + "Caladea-BoldItalic.ttf").release();
    math_ = load(kDejaVu + "DejaVuMathTeXGyre.ttf").release();
    serif_ = load(kDejaVu + "DejaVuSerif.ttf").release();
  }
  // Runs before each test and skips its body if one face is missing. The tests and context
  // builders rely on this and dereference the faces without checking.
  void SetUp() override {
    if (!regular_ || !italic_ || !bold_ || !bold_italic_ || !math_ || !serif_) {
      GTEST_SKIP() << "test fonts missing";
    }
  }
  // The formula family Caladea (no MATH table: the fallback constants) with
  // DejaVu Math for delimiters; `with_math` false leaves the math font out.
  static math::TypesetContext fallback_ctx(bool with_math = true) {
    math::TypesetContext c;
    c.constants = math::fallback_constants();
    c.regular = regular_;
    c.italic_face = italic_;
    c.bold_face = bold_;
    c.bold_italic_face = bold_italic_;
    // Passing null here is how the tests reach the path where delimiters come from the text face.
    c.math_font = with_math ? math_ : nullptr;
    // One extra family with the same face in all four styles. Family numbers start at 1 for this
    // table, so an atom of family 1 gets the serif face and family 0 keeps the faces set above.
    c.families = {{serif_, serif_, serif_, serif_}};
    return c;
  }
  // The math font as the formula's own family, with its constants.
  static math::TypesetContext math_ctx() {
    math::TypesetContext c;
    // Dereferenced without a check, so this builder needs a math face that carries a MATH table.
    c.constants = *math_->math_constants();
    // All four styles share one face, so a bold or italic choice changes the variant number but
    // not the glyph metrics.
    c.regular = c.italic_face = c.bold_face = c.bold_italic_face = math_;
    c.math_font = math_;
    return c;
  }
  static font::Font* regular_;
  static font::Font* italic_;
  static font::Font* bold_;
  static font::Font* bold_italic_;
  static font::Font* math_;
  static font::Font* serif_;
};
font::Font* Typeset::regular_ = nullptr;
font::Font* Typeset::italic_ = nullptr;
font::Font* Typeset::bold_ = nullptr;
font::Font* Typeset::bold_italic_ = nullptr;
font::Font* Typeset::math_ = nullptr;
font::Font* Typeset::serif_ = nullptr;

// Bold and italic 2 leave the choice to the context's settings and the character; the last 0
// selects the formula's own family.
const math::AtomStyle kAuto{2, 2, 0};

// Collects the stops of exactly one list, in layout order. The comparison is on the whole path, so
// stops of nested lists are left out, and an empty path means the root list. A list of n atoms is
// expected to give n + 1 stops.
std::vector<float> caret_xs(const MathLayout& l, const SlotPath& path) {
  std::vector<float> xs;
  for (const auto& c : l.carets) {
    if (c.path == path) {
      xs.push_back(c.x);
    }
  }
  return xs;
}

// At size 100 the numbers read as hundredths of the size. The box is 43 wide with 6 on either
// side, which makes the width 55, and its height is 62 + 14 = 76. The single caret stop stands at
// 10, inside the box and not at its edge.
TEST_F(Typeset, EmptyFormulaIsOnePlaceholderWithOneCaretStop) {
  const MathLayout l = math::typeset("", fallback_ctx(), 100);
  EXPECT_FLOAT_EQ(l.width, 55);
  EXPECT_FLOAT_EQ(l.ascent, 62);
  EXPECT_FLOAT_EQ(l.descent, 14);
  EXPECT_TRUE(l.glyphs.empty());
  ASSERT_EQ(l.placeholders.size(), 1u);
  EXPECT_TRUE(l.placeholders[0].path.empty());
  EXPECT_FLOAT_EQ(l.placeholders[0].x, 6);
  EXPECT_FLOAT_EQ(l.placeholders[0].y, -62);
  EXPECT_FLOAT_EQ(l.placeholders[0].w, 43);
  EXPECT_FLOAT_EQ(l.placeholders[0].h, 76);
  ASSERT_EQ(l.carets.size(), 1u);
  EXPECT_EQ(l.carets[0].index, 0u);
  EXPECT_FLOAT_EQ(l.carets[0].x, 10);
  EXPECT_FLOAT_EQ(l.carets[0].top, -62);
  EXPECT_FLOAT_EQ(l.carets[0].bottom, 14);
}

// Gaps of 0.14 s around the spaced operators only, one between two
// operators, none at the start of a list.
TEST_F(Typeset, OperatorSpacing) {
  const auto ctx = fallback_ctx();
  const float s = 100;
  // The gap counts are running totals, so the gap in front of atom i is the difference from the
  // entry before it. For "a=-b" the totals 0, 1, 2, 3 mean one gap before each of the last three
  // atoms, and thus a single one between the two operators.
  struct Case {
    const char* latex;
    std::vector<char32_t> chars;
    std::vector<int> gaps_before; // gaps counted before atom i
  };
  const std::vector<Case> cases = {
      {"a=b", {U'a', U'=', U'b'}, {0, 1, 2}},
      {"-x", {U'-', U'x'}, {0, 1}},
      {"a=-b", {U'a', U'=', U'-', U'b'}, {0, 1, 2, 3}},
      {"ab", {U'a', U'b'}, {0, 0}},
      {"a\\times b", {U'a', U'\u00D7', U'b'}, {0, 1, 2}},
      {"a\\cdot b", {U'a', U'\u00B7', U'b'}, {0, 1, 2}},
      {"a\\to b", {U'a', U'\u2192', U'b'}, {0, 1, 2}},
      {"a\u2212b", {U'a', U'\u2212', U'b'}, {0, 0, 0}}, // U+2212 is not spaced
      {"a*b", {U'a', U'*', U'b'}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const MathLayout l = math::typeset(c.latex, ctx, s);
    const auto xs = caret_xs(l, {});
    // One stop before each atom and one after the last; the loops below index by that.
    ASSERT_EQ(xs.size(), c.chars.size() + 1) << c.latex;
    float pen = 0;
    for (std::size_t i = 0; i < c.chars.size(); ++i) {
      // For "a=b" at i = 1 this is 14 * (1 - 0) = 14 px. The first atom has no predecessor and
      // counts from zero.
      const float gap =
          14.0f * static_cast<float>(c.gaps_before[i] - (i ? c.gaps_before[i - 1] : 0));
      pen += gap;
      EXPECT_NEAR(xs[i], pen, 1e-3) << c.latex << " position " << i;
      // The glyph's width is measured on its own, outside any list, so the expected pen position
      // does not depend on the list layout being tested.
      pen += math::glyph_box(ctx, c.chars[i], s, kAuto).width;
    }
    // The last stop and the total width must both meet the pen, which also proves that no gap
    // trails the list.
    EXPECT_NEAR(xs.back(), pen, 1e-3) << c.latex;
    EXPECT_NEAR(l.width, pen, 1e-3) << c.latex;
  }
}

TEST_F(Typeset, ItalicSelection) {
  auto ctx = fallback_ctx();
  // The expected variant is a pair of bits: 1 for italic, 2 for bold, 3 for both.
  struct Case {
    uint8_t setting;
    char32_t c;
    math::AtomStyle style;
    uint8_t variant;
  };
  // Under setting 2, Latin letters and small Greek slant, while digits, capital Greek and
  // operators stay upright. An atom's own italic value beats the setting: the digit 2 with italic
  // 1 gives variant 1 even under setting 0. Only bold value 1 adds the bold bit here; 2 follows
  // the setting and 3 leaves it out.
  const std::vector<Case> cases = {
      {2, U'x', kAuto, 1},      {2, U'2', kAuto, 0},     {2, U'\u03B1', kAuto, 1},
      {2, U'\u0394', kAuto, 0}, {2, U'+', kAuto, 0},     {0, U'x', kAuto, 0},
      {1, U'2', kAuto, 1},      {2, U'x', {2, 0, 0}, 0}, {0, U'2', {2, 1, 0}, 1},
      {2, U'x', {1, 2, 0}, 3},  {2, U'x', {3, 2, 0}, 1}, {2, U'x', {2, 2, 0}, 1},
  };
  for (const auto& c : cases) {
    ctx.italic_setting = c.setting;
    EXPECT_EQ(math::variant_for(ctx, c.c, c.style), c.variant)
        << "setting " << int(c.setting) << " char " << uint32_t(c.c);
  }
  // With bold on in the context, an automatic x takes both bits, 2 + 1 = 3. The italic setting is
  // set again because the loop above has been changing it.
  ctx.bold_setting = 1;
  ctx.italic_setting = 2;
  EXPECT_EQ(math::variant_for(ctx, U'x', kAuto), 3);
  EXPECT_EQ(&math::face_for(ctx, 0, 3), bold_italic_);
  EXPECT_EQ(&math::face_for(ctx, 1, 0), serif_);
  EXPECT_EQ(&math::face_for(ctx, 7, 1), italic_); // beyond the table: as 0
  // Family 255 stands for the math font, whatever the variant.
  EXPECT_EQ(&math::face_for(ctx, 255, 2), math_);
  // Without a math font, family 255 falls back to the regular face, although variant 2 would
  // otherwise ask for bold.
  EXPECT_EQ(&math::face_for(fallback_ctx(false), 255, 2), regular_);
}

// Scripts at the script size with the shifts of the constants in use.
TEST_F(Typeset, ScriptShifts) {
  const float s = 100;
  // Each formula is checked under both sets of constants. The expectations are computed from the
  // constants in use, so neither set has its numbers written out here.
  for (const auto& ctx : {fallback_ctx(), math_ctx()}) {
    const auto& C = ctx.constants;
    const float ss = s * C.script_percent_scale_down;
    const MathLayout x = math::glyph_box(ctx, U'x', s, kAuto);
    const MathLayout two = math::glyph_box(ctx, U'2', ss, kAuto);
    {
      const MathLayout l = math::typeset("x^2", ctx, s);
      ASSERT_EQ(l.glyphs.size(), 2u);
      EXPECT_FLOAT_EQ(l.glyphs[1].size, ss);
      // The shift is the largest of three lower bounds: the constant shift, the base's ascent less
      // the allowed drop, and the height that keeps the script's bottom at its minimum above the
      // baseline. A tall base is therefore what makes the second one win.
      const float u = std::fmax(
          std::fmax(C.superscript_shift_up * s, x.ascent - C.superscript_baseline_drop_max * s),
          C.superscript_bottom_min * s + two.descent);
      // y grows downwards, so a raised script has a negative y.
      EXPECT_NEAR(l.glyphs[1].y, -u, 1e-3);
      EXPECT_NEAR(l.glyphs[1].x, x.width, 1e-3);
      EXPECT_NEAR(l.width, x.width + two.width, 1e-3);
      EXPECT_NEAR(l.ascent, std::fmax(x.ascent, two.ascent + u), 1e-3);
    }
    {
      const MathLayout l = math::typeset("x_2", ctx, s);
      // A lone subscript has just two bounds: the constant shift, and the base's descent plus the
      // minimum drop.
      const float v =
          std::fmax(C.subscript_shift_down * s, x.descent + C.subscript_baseline_drop_min * s);
      EXPECT_NEAR(l.glyphs[1].y, v, 1e-3);
      EXPECT_NEAR(l.descent, std::fmax(x.descent, v + two.descent), 1e-3);
    }
    {
      // Both scripts start at the base's right edge.
      const MathLayout l = math::typeset("x_2^2", ctx, s);
      // The glyph order is base, superscript, subscript, even though the source names the
      // subscript first. The later indexes count on this.
      ASSERT_EQ(l.glyphs.size(), 3u);
      EXPECT_NEAR(l.glyphs[1].x, x.width, 1e-3);
      EXPECT_NEAR(l.glyphs[2].x, x.width, 1e-3);
      EXPECT_LT(l.glyphs[1].y, 0);
      EXPECT_GT(l.glyphs[2].y, 0);
    }
  }
  // The fallback script factor of the brief's example: 73 px.
  EXPECT_FLOAT_EQ(math::typeset("x^2", fallback_ctx(), s).glyphs[1].size, 73);
}

TEST_F(Typeset, LimitsAboveAndBelowOrBeside) {
  const auto ctx = fallback_ctx();
  const auto& C = ctx.constants;
  const float s = 100;
  {
    // \sum: the 1.35 s operator with limits centred above and below.
    const MathLayout l = math::typeset("\\sum_{i=1}^{n}", ctx, s);
    // The sum sign, n, and then the three glyphs of i=1.
    ASSERT_EQ(l.glyphs.size(), 5u);
    const auto& op = l.glyphs[0];
    EXPECT_FLOAT_EQ(op.size, 135);
    const float w = l.width;
    const MathLayout n = math::glyph_box(ctx, U'n', s * C.script_percent_scale_down, kAuto);
    // The limits are centred in the width of the whole construct, which is the widest of operator,
    // upper and lower limit.
    EXPECT_NEAR(l.glyphs[1].x, (w - n.width) / 2, 1e-3); // n comes first: the superscript
    EXPECT_LT(l.glyphs[1].y, op.y - 50);
    for (int i = 2; i < 5; ++i) {
      EXPECT_GT(l.glyphs[i].y, 0);
    }
    // The operator's vertical middle sits at −0.25 s.
    const MathLayout big = math::glyph_box(ctx, U'\u2211', 135, kAuto);
    // A glyph's middle lies (ascent - descent) / 2 above its baseline. With ascent 100 and descent
    // 20 that is 40, so the baseline would have to sit at y = 15 for the middle to land on -25.
    EXPECT_NEAR(op.y - (big.ascent - big.descent) / 2, -25, 1e-3);
  }
  {
    // \int: scripts to the right.
    const MathLayout l = math::typeset("\\int_0^1", ctx, s);
    ASSERT_EQ(l.glyphs.size(), 3u);
    const float op_w = math::glyph_box(ctx, U'\u222B', 135, kAuto).width;
    // The integral is a big operator too, but its limits start at its right edge and so do not
    // widen the box symmetrically.
    EXPECT_NEAR(l.glyphs[1].x, op_w, 1e-3);
    EXPECT_NEAR(l.glyphs[2].x, op_w, 1e-3);
  }
  {
    // \lim: upright name, the limit centred below it.
    const MathLayout l = math::typeset("\\lim_{x\\to0}", ctx, s);
    // Three glyphs for the name and three for x, the arrow and 0.
    ASSERT_EQ(l.glyphs.size(), 6u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(l.glyphs[i].variant, 0);
      EXPECT_FLOAT_EQ(l.glyphs[i].y, l.glyphs[0].y);
    }
    for (int i = 3; i < 6; ++i) {
      EXPECT_GT(l.glyphs[i].y, 0);
    }
    const MathLayout base = math::typeset("\\lim", ctx, s);
    // The limit is laid out as a formula of its own at the script size, so its operator gaps
    // shrink along with it: 0.14 * 73 = 10.22 px on each side of the arrow.
    const MathLayout under =
        math::typeset("x\\to0", ctx, s * ctx.constants.script_percent_scale_down);
    const float w = std::fmax(base.width, under.width);
    EXPECT_NEAR(l.width, w, 1e-3);
    EXPECT_NEAR(l.glyphs[0].x, (w - base.width) / 2, 1e-3);
    EXPECT_NEAR(l.glyphs[3].x, (w - under.width) / 2, 1e-3);
  }
}

TEST_F(Typeset, FractionGeometry) {
  // The small size is there for the 1 px floor of the bar: at 10 px, a thickness constant below
  // 0.1 would give less than a pixel.
  for (float s : {100.0f, 10.0f}) {
    for (const auto& ctx : {fallback_ctx(), math_ctx()}) {
      const auto& C = ctx.constants;
      const MathLayout l = math::typeset("\\frac{a}{b}", ctx, s);
      ASSERT_EQ(l.rules.size(), 1u);
      ASSERT_EQ(l.glyphs.size(), 2u);
      const MathLayout a = math::glyph_box(ctx, U'a', s, kAuto);
      const MathLayout b = math::glyph_box(ctx, U'b', s, kAuto);
      EXPECT_FLOAT_EQ(l.glyphs[0].size, s); // numerator at full size
      EXPECT_FLOAT_EQ(l.glyphs[1].size, s);
      const float t = std::fmax(C.fraction_rule_thickness * s, 1.0f);
      // The axis height counts upwards, so its y is negative.
      const float axis = -C.axis_height * s;
      const auto& bar = l.rules[0];
      EXPECT_GE(bar.h, 1.0f);
      EXPECT_NEAR(bar.h, t, 1e-4);
      EXPECT_NEAR(bar.y, axis - t / 2, 1e-4);
      // The bar is inset by 0.12 s on each side, which is the 0.24 s in the width below: at 100 px
      // it starts at 12 and the fraction is 24 wider than its widest part.
      EXPECT_NEAR(bar.x, 0.12f * s, 1e-4);
      EXPECT_NEAR(bar.w, std::fmax(a.width, b.width), 1e-4);
      // The numerator rises by the constant shift, or further if its descent would come closer to
      // the bar than the minimum gap. Up is negative, hence fmin; the denominator mirrors this
      // with fmax.
      const float num_y = std::fmin(-C.fraction_numerator_shift_up * s,
                                    axis - t / 2 - C.fraction_numerator_gap_min * s - a.descent);
      const float den_y = std::fmax(C.fraction_denominator_shift_down * s,
                                    b.ascent + axis + t / 2 + C.fraction_denominator_gap_min * s);
      EXPECT_NEAR(l.glyphs[0].y, num_y, 1e-3);
      EXPECT_NEAR(l.glyphs[1].y, den_y, 1e-3);
      EXPECT_NEAR(l.width, 0.24f * s + std::fmax(a.width, b.width), 1e-3);
      // The ascent is measured from the numerator's raised baseline: with num_y at -60 and a glyph
      // ascent of 45 it is 105.
      EXPECT_NEAR(l.ascent, a.ascent - num_y, 1e-3);
      EXPECT_NEAR(l.descent, den_y + b.descent, 1e-3);
    }
  }
}

TEST_F(Typeset, EmptyFractionShowsTwoPlaceholders) {
  const MathLayout l = math::typeset("\\frac{}{}", fallback_ctx(), 50);
  ASSERT_EQ(l.placeholders.size(), 2u);
  EXPECT_EQ(l.placeholders[0].path, (SlotPath{SlotStep{0, 0, SlotKind::Numerator}}));
  EXPECT_EQ(l.placeholders[1].path, (SlotPath{SlotStep{0, 0, SlotKind::Denominator}}));
  // A placeholder's y is its top edge, so y + h is its bottom. The numerator's box has to end
  // above the bar and the denominator's has to start below it.
  EXPECT_LT(l.placeholders[0].y + l.placeholders[0].h, l.rules[0].y);
  EXPECT_GT(l.placeholders[1].y, l.rules[0].y + l.rules[0].h);
  int num = 0, den = 0, root = 0;
  for (const auto& c : l.carets) {
    // Each comparison adds 0 or 1. An empty slot has a single stop, while the root list has one on
    // each side of the fraction.
    num += c.path == l.placeholders[0].path;
    den += c.path == l.placeholders[1].path;
    root += c.path.empty();
  }
  EXPECT_EQ(num, 1);
  EXPECT_EQ(den, 1);
  EXPECT_EQ(root, 2);
}

TEST_F(Typeset, RadicalGeometry) {
  const auto ctx = fallback_ctx();
  const auto& C = ctx.constants;
  const float s = 100;
  // A flat radicand and a deeply stacked one, so that both a small and a large stretch go through
  // the same formulas.
  for (const char* latex : {"\\sqrt{x}", "\\sqrt{\\frac{\\frac{a}{b}}{\\frac{c}{d}}}"}) {
    // Cuts off the six characters of the opening command and the closing brace: the 8 characters
    // of the first case leave 8 - 7 = 1, the x.
    const std::string inner = std::string(latex).substr(6, std::string(latex).size() - 7);
    const MathLayout body = math::typeset(inner, ctx, s);
    const MathLayout l = math::typeset(latex, ctx, s);
    const auto& sign = l.glyphs[0];
    const uint16_t g = *regular_->glyph_for_char(U'\u221A');
    const auto box = **regular_->glyph_bbox(g);
    EXPECT_EQ(sign.glyph, g);
    EXPECT_EQ(sign.family, 0);
    const float t = std::fmax(C.radical_rule_thickness * s, 1.0f);
    // The rule's top edge lies above the radicand by the gap and the rule's own thickness. With an
    // ascent of 50, a gap of 10 and a thickness of 5 it is at -65.
    const float y_r = -(body.ascent + C.radical_vertical_gap * s) - t;
    const float f = s / regular_->units_per_em;
    // The stretch is the wanted height divided by the glyph's natural height in pixels. It applies
    // vertically only, so the advance below is used unscaled.
    EXPECT_NEAR(sign.scale_y, (body.descent - y_r) / (f * (box.y_max - box.y_min)), 1e-4) << latex;
    // A tenth of the glyph's height, in font units and not in pixels: the factor f is absent on
    // purpose.
    EXPECT_NEAR(sign.keep_top, 0.1f * (box.y_max - box.y_min), 1e-3);
    // The stretched sign reaches from the rule's top down to the radicand's bottom.
    EXPECT_NEAR(sign.y - f * box.y_max * sign.scale_y, y_r, 1e-3);
    EXPECT_NEAR(sign.y - f * box.y_min * sign.scale_y, body.descent, 1e-3);
    const float a = f * *regular_->advance(g);
    // The nested fractions put their own bars into the same list; the radical's rule comes last.
    const auto& bar = l.rules.back();
    // The rule starts 0.02 s inside the sign's advance, so the two overlap instead of leaving a
    // seam.
    EXPECT_NEAR(bar.x, a - 0.02f * s, 1e-3);
    EXPECT_NEAR(bar.x + bar.w, a + 0.1f * s + body.width, 1e-3);
    EXPECT_NEAR(bar.y, y_r, 1e-3);
    EXPECT_NEAR(bar.h, t, 1e-4);
    EXPECT_NEAR(l.width, a + 0.2f * s + body.width, 1e-3);
    // The extra ascender is added above the rule's top, so the box is taller than the ink.
    EXPECT_NEAR(l.ascent, C.radical_extra_ascender * s - y_r, 1e-3);
    EXPECT_NEAR(l.descent, body.descent, 1e-3);
  }
  // A face without the radical character stretches glyph 0 over the
  // assumed 0.7 em box.
  {
    auto bare = ctx;
    // A default font has no characters to find. Only the regular face is replaced; the x is taken
    // from the italic one, so the body measured with the full context still applies.
    const font::Font empty;
    bare.regular = &empty;
    const MathLayout l = math::typeset("\\sqrt{x}", bare, s);
    const MathLayout body = math::typeset("x", ctx, s);
    const float t = std::fmax(C.radical_rule_thickness * s, 1.0f);
    const float y_r = -(body.ascent + C.radical_vertical_gap * s) - t;
    EXPECT_EQ(l.glyphs[0].glyph, 0);
    // The assumed natural height at this size is 70 px, so a target of 105 would give a stretch of
    // 1.5.
    EXPECT_NEAR(l.glyphs[0].scale_y, (body.descent - y_r) / (0.7f * s), 1e-4);
  }
  // A taller radicand stretches the sign more.
  EXPECT_GT(math::typeset("\\sqrt{\\frac{\\frac{a}{b}}{\\frac{c}{d}}}", ctx, s).glyphs[0].scale_y,
            math::typeset("\\sqrt{x}", ctx, s).glyphs[0].scale_y * 2);
}

TEST_F(Typeset, RootIndex) {
  const auto ctx = fallback_ctx();
  const float s = 100;
  const MathLayout l = math::typeset("\\sqrt[3]{x}", ctx, s);
  const MathLayout rad = math::typeset("\\sqrt{x}", ctx, s);
  // A root index is set at 0.6 s, not at the script factor of 73 px that the fallback constants
  // give to exponents.
  const MathLayout three = math::glyph_box(ctx, U'3', 60, kAuto);
  ASSERT_EQ(l.glyphs.size(), 3u);
  EXPECT_FLOAT_EQ(l.glyphs[0].size, 60);
  // The index stands at 52 percent of the radical's ascent, so it climbs as the radicand grows.
  // The glyphs come as index, sign, radicand.
  EXPECT_NEAR(l.glyphs[0].y, -0.52f * rad.ascent, 1e-3);
  // The radical moves right by 85 percent of the index's width, so the index tucks in over the
  // sign, but by at least 14 px. A width of 30 gives 25.5, while a width of 10 would give 8.5 and
  // takes the 14.
  const float k = std::fmax(0.85f * three.width, 14.0f);
  EXPECT_NEAR(l.glyphs[1].x, k, 1e-3);
  EXPECT_NEAR(l.width, k + rad.width, 1e-3);
}

// Which form a fenced body's delimiter takes: the first variant tall enough,
// the assembly for a very tall body, the text face's glyph stretched without
// a math font.
TEST_F(Typeset, FenceDelimiterForms) {
  const float s = 40;
  const uint16_t paren = *math_->glyph_for_char(U'(');
  const auto vv = *math_->math_vert_variants(paren);
  {
    const MathLayout body = math::typeset("\\frac{a}{b}", fallback_ctx(), s);
    // The target is the body's full height, at least 0.7 s, plus 0.16 s. At 40 px a body of 60
    // asks for 66.4, and one of 20 counts as 28 and asks for 34.4.
    const float H = std::fmax(body.ascent + body.descent, 0.7f * s) + 0.16f * s;
    std::size_t want = 0;
    // Repeats the choice by hand: the first variant that reaches the target within a hundredth of
    // a pixel. Variant heights are in em, hence the factor s.
    while (want < vv.variants.size() && vv.variants[want].advance * s < H - 0.01f) {
      ++want;
    }
    ASSERT_LT(want, vv.variants.size());
    ASSERT_GT(want, 0u); // the fraction needs more than the base size
    const MathLayout l = math::typeset("\\left( \\frac{a}{b} \\right)", fallback_ctx(), s);
    ASSERT_EQ(l.glyphs.size(), 4u);
    EXPECT_EQ(l.glyphs[0].glyph, vv.variants[want].glyph);
    EXPECT_EQ(l.glyphs[0].family, 255);
    // An exact comparison is right here, as a chosen variant is drawn unstretched.
    EXPECT_EQ(l.glyphs[0].scale_y, 1.0f);
    // Centred on the middle of the body's extent.
    const auto box = **math_->glyph_bbox(vv.variants[want].glyph);
    const float f = s / math_->units_per_em;
    const float mid = l.glyphs[0].y - f * (box.y_max + box.y_min) / 2;
    EXPECT_NEAR(mid, (body.descent - body.ascent) / 2, 1e-3);
  }
  {
    // Eight stacked fractions outgrow every variant: an assembly.
    std::string tall = "\\begin{matrix}";
    // From the second row on, the string starts with a row break, so the matrix has eight rows and
    // no empty one.
    for (int r = 0; r < 8; ++r) {
      tall += r ? "\\\\\\frac{a}{b}" : "\\frac{a}{b}";
    }
    tall += "\\end{matrix}";
    const MathLayout body = math::typeset(tall, fallback_ctx(), s);
    const float H = std::fmax(body.ascent + body.descent, 0.7f * s) + 0.16f * s;
    // Guards the premise: if the largest variant reached this height, the checks below would be
    // testing the wrong form.
    ASSERT_GT(H, vv.variants.back().advance * s);
    const MathLayout l = math::typeset("\\left(" + tall + "\\right)", fallback_ctx(), s);
    std::vector<uint16_t> left;
    for (const auto& g : l.glyphs) {
      // Pieces of the left parenthesis are told apart by the math font's family and by their place
      // at the left edge; the right one is built from that font too, but lies beyond the body.
      if (g.family == 255 && g.x < 1) {
        left.push_back(g.glyph);
      }
    }
    ASSERT_GE(left.size(), 3u);
    EXPECT_EQ(left.front(), vv.parts.front().glyph);
    EXPECT_EQ(left.back(), vv.parts.back().glyph);
    // Only the middle piece repeats; the two end pieces occur once each.
    for (std::size_t i = 1; i + 1 < left.size(); ++i) {
      EXPECT_EQ(left[i], vv.parts[1].glyph);
    }
    // The assembly reaches exactly the target height here (the overlap
    // lies within its bounds), centred on the body.
    const MathLayout d = math::delim_box(U'(', math_, *regular_, H, -7.0f, s);
    EXPECT_NEAR(d.ascent + d.descent, H, 1e-2);
    EXPECT_NEAR((d.descent - d.ascent) / 2, -7.0f, 1e-2);
  }
  {
    const MathLayout l = math::typeset("\\left( \\frac{a}{b} \\right)", fallback_ctx(false), s);
    ASSERT_EQ(l.glyphs.size(), 4u);
    EXPECT_EQ(l.glyphs[0].family, 0);
    EXPECT_EQ(l.glyphs[0].glyph, *regular_->glyph_for_char(U'('));
    // The text face's parenthesis is too short and is stretched. Unlike the radical sign it keeps
    // no part of its top unstretched, so keep_top is zero.
    EXPECT_GT(l.glyphs[0].scale_y, 1.0f);
    EXPECT_EQ(l.glyphs[0].keep_top, 0.0f);
  }
}

TEST_F(Typeset, DelimiterEdgeCases) {
  const float s = 50;
  // "." leaves 0.04 s and draws nothing.
  const MathLayout l = math::typeset("\\left. x \\right|", fallback_ctx(), s);
  ASSERT_EQ(l.glyphs.size(), 2u);
  // The missing delimiter still takes up 0.04 * 50 = 2 px, so the x starts there and not at zero.
  EXPECT_NEAR(l.glyphs[0].x, 0.04f * s, 1e-4);
  EXPECT_EQ(l.glyphs[1].family, 255);
  // A short target uses the base variant, never shrinks below it.
  const MathLayout small = math::delim_box(U'(', math_, *regular_, 1.0f, 0, s);
  ASSERT_EQ(small.glyphs.size(), 1u);
  EXPECT_EQ(small.glyphs[0].glyph, *math_->glyph_for_char(U'('));
  // A character the math font lacks falls back to the text face, unstretched
  // when it is already tall enough.
  const MathLayout fb = math::delim_box(U'/', nullptr, *regular_, 1.0f, 0, s);
  ASSERT_EQ(fb.glyphs.size(), 1u);
  EXPECT_EQ(fb.glyphs[0].scale_y, 1.0f);
  EXPECT_EQ(fb.glyphs[0].family, 0);
}

TEST_F(Typeset, MatrixCellsAndShortRows) {
  const auto ctx = fallback_ctx();
  const float s = 50;
  const MathLayout a = math::glyph_box(ctx, U'a', s, kAuto);
  const MathLayout b = math::glyph_box(ctx, U'b', s, kAuto);
  const MathLayout c = math::glyph_box(ctx, U'c', s, kAuto);
  // Rows: max(0.4 s, ascents) + max(0.15 s, descents), 0.28 s between,
  // centred on y = −0.25 s; columns 0.5 s apart, cells centred in them.
  const float row1 = std::fmax(0.4f * s, std::fmax(a.ascent, b.ascent)) +
                     std::fmax(0.15f * s, std::fmax(a.descent, b.descent));
  // The second row has one cell, so c alone decides its height. At 50 px the floors are 20 and
  // 7.5, which makes no row lower than 27.5.
  const float row2 = std::fmax(0.4f * s, c.ascent) + std::fmax(0.15f * s, c.descent);
  // One gap for two rows: if both rows sat at their floors, this would be 55 + 14 = 69.
  const float T = row1 + row2 + 0.28f * s;
  // The short row counts only towards the first column; the second column is as wide as b alone.
  const float col0 = std::fmax(a.width, c.width);
  const MathLayout plain = math::typeset("\\begin{matrix}a&b\\\\c\\end{matrix}", ctx, s);
  EXPECT_NEAR(plain.ascent + plain.descent, T, 1e-3);
  // The grid is centred 12.5 px above the baseline, so half of its height and that offset make up
  // the ascent.
  EXPECT_NEAR(plain.ascent, 0.25f * s + T / 2, 1e-3);
  EXPECT_NEAR(plain.width, col0 + b.width + 0.5f * s, 1e-3);
  ASSERT_EQ(plain.glyphs.size(), 3u);
  EXPECT_NEAR(plain.glyphs[0].x, (col0 - a.width) / 2, 1e-3);
  EXPECT_NEAR(plain.glyphs[2].x, (col0 - c.width) / 2, 1e-3);
  // Row 2's baseline: row 1's descent, the gap and row 2's ascent lower.
  const float row1_descent = std::fmax(0.15f * s, std::fmax(a.descent, b.descent));
  const float row2_ascent = std::fmax(0.4f * s, c.ascent);
  EXPECT_NEAR(plain.glyphs[2].y - plain.glyphs[0].y, row1_descent + 0.28f * s + row2_ascent, 1e-3);

  const MathLayout l = math::typeset("\\begin{pmatrix}a&b\\\\c\\end{pmatrix}", ctx, s);
  // Three cells; the missing one has neither placeholder nor caret stop.
  EXPECT_TRUE(l.placeholders.empty());
  std::vector<uint32_t> cells;
  for (const auto& stop : l.carets) {
    // Looking only at stop index 0 counts each cell once. Cells are numbered row by row, so a, b
    // and c are 0, 1 and 2, and a stop for the missing fourth cell would show up as an extra
    // entry.
    if (stop.path.size() == 1 && stop.path[0].kind == SlotKind::Cell && stop.index == 0) {
      cells.push_back(stop.path[0].cell);
    }
  }
  EXPECT_EQ(cells, (std::vector<uint32_t>{0, 1, 2}));
  // The matrix fences get the grid's height itself as their target, without the 0.16 s that a
  // fenced body adds.
  const MathLayout paren = math::delim_box(U'(', math_, *regular_, T, -0.25f * s, s);
  const MathLayout close = math::delim_box(U')', math_, *regular_, T, -0.25f * s, s);
  EXPECT_NEAR(l.width, paren.width + col0 + b.width + 0.5f * s + close.width, 1e-3);
  // The parentheses (at least T tall) are inside the matrix's box.
  EXPECT_GE(l.ascent, paren.ascent);
  EXPECT_GE(l.descent, paren.descent);
  EXPECT_GE(l.ascent + l.descent, T);
}

TEST_F(Typeset, SpacesAndFunctionNames) {
  const auto ctx = fallback_ctx();
  const float s = 60;
  const float aw = math::glyph_box(ctx, U'a', s, kAuto).width;
  const auto xs = caret_xs(math::typeset("a\\!b", ctx, s), {});
  // The space is an atom of its own, so three atoms make four stops.
  ASSERT_EQ(xs.size(), 4u);
  // The stop after the negative space lies left of the one before it, by 60 / 6 = 10 px.
  EXPECT_NEAR(xs[2], aw - s / 6, 1e-3);
  const auto q = caret_xs(math::typeset("a\\quad b", ctx, s), {});
  EXPECT_NEAR(q[2], aw + s, 1e-3);
  // sin: upright glyphs one after the other, 0.12 s after the name.
  const MathLayout f = math::typeset("\\sin", ctx, s);
  ASSERT_EQ(f.glyphs.size(), 3u);
  float w = 0;
  for (const auto& g : f.glyphs) {
    EXPECT_EQ(g.variant, 0);
    EXPECT_NEAR(g.x, w, 1e-3);
    // The letters of a name follow one another by their plain advances, so the pen needs no gaps
    // between them.
    w += s * *regular_->advance(g.glyph) / regular_->units_per_em;
  }
  EXPECT_NEAR(f.width, w + 0.12f * s, 1e-3);
  auto bold = ctx;
  bold.bold_setting = 1;
  // The bold setting reaches function names as well, but the automatic slant does not: the variant
  // is 2 and not 3.
  EXPECT_EQ(math::typeset("\\sin", bold, s).glyphs[0].variant, 2);
}

TEST_F(Typeset, Accents) {
  const auto ctx = fallback_ctx();
  const float s = 100;
  const MathLayout x = math::glyph_box(ctx, U'x', s, kAuto);
  // The distance between body and accent, 0.05 s at this size.
  const float gap = 5;
  {
    const MathLayout l = math::typeset("\\bar{x}", ctx, s);
    ASSERT_EQ(l.rules.size(), 1u);
    const float t = std::fmax(ctx.constants.overbar_rule_thickness * s, 1.0f);
    EXPECT_NEAR(l.rules[0].y, -x.ascent - gap - t, 1e-3);
    EXPECT_NEAR(l.rules[0].w, x.width, 1e-3);
    // Above the rule another 2 px, 0.02 s, belong to the box.
    EXPECT_NEAR(l.ascent, x.ascent + gap + t + 2, 1e-3);
  }
  {
    const MathLayout l = math::typeset("\\ddot{x}", ctx, s);
    ASSERT_EQ(l.rules.size(), 2u);
    EXPECT_NEAR(l.rules[0].w, 9, 1e-3);
    // The two dots mirror each other about the centre: the left one runs from -12.6 to -3.6 and
    // the right one from 3.6 to 12.6.
    EXPECT_NEAR(l.rules[0].x, x.width / 2 - 12.6f, 1e-3);
    EXPECT_NEAR(l.rules[1].x, x.width / 2 + 3.6f, 1e-3);
    // At 10 px a dot of 0.09 s would be 0.9 px wide, so the minimum of 2 px takes over.
    const MathLayout d = math::typeset("\\dot{x}", fallback_ctx(), 10);
    EXPECT_NEAR(d.rules[0].w, 2.0f, 1e-4); // never smaller than 2 px
  }
  {
    // Caladea has U+0302: the combining hat at full size, centred over x.
    const MathLayout l = math::typeset("\\hat{x}", ctx, s);
    ASSERT_EQ(l.glyphs.size(), 2u);
    const auto& hat = l.glyphs[1];
    EXPECT_EQ(hat.glyph, *regular_->glyph_for_char(U'\u0302'));
    EXPECT_FLOAT_EQ(hat.size, s);
    EXPECT_EQ(hat.variant, 0);
    const auto box = **regular_->glyph_bbox(hat.glyph);
    const float f = s / regular_->units_per_em;
    // A combining glyph's ink need not start at its origin, so the centre of the ink is compared
    // and not the glyph's x.
    EXPECT_NEAR(hat.x + f * (box.x_min + box.x_max) / 2, x.width / 2, 1e-3);
    // The lowest edge of the ink, not the baseline, keeps the gap above the body.
    EXPECT_NEAR(hat.y - f * box.y_min, -x.ascent - gap, 1e-3);
  }
  {
    // Caladea lacks U+20D7: the spacing arrow U+2192 at 0.62 s.
    ASSERT_FALSE(regular_->glyph_for_char(U'\u20D7'));
    const MathLayout l = math::typeset("\\vec{x}", ctx, s);
    ASSERT_EQ(l.glyphs.size(), 2u);
    EXPECT_EQ(l.glyphs[1].glyph, *regular_->glyph_for_char(U'\u2192'));
    EXPECT_FLOAT_EQ(l.glyphs[1].size, 62);
  }
  {
    // A face with neither form: glyph 0 at 0.62 s with the assumed box.
    auto bare = ctx;
    // Only the regular face is emptied, and the accent is looked up there, while the x under it
    // still comes from the italic face.
    const font::Font empty;
    bare.regular = &empty;
    const MathLayout l = math::typeset("\\tilde{x}", bare, s);
    const auto& acc = l.glyphs.back();
    EXPECT_EQ(acc.glyph, 0);
    EXPECT_FLOAT_EQ(acc.size, 62);
  }
}

TEST_F(Typeset, CaretStopsSpanTheList) {
  const auto ctx = fallback_ctx();
  const float s = 100;
  const MathLayout l = math::typeset("x^{2}", ctx, s);
  const SlotPath sup{SlotStep{0, 0, SlotKind::Superscript}};
  EXPECT_EQ(caret_xs(l, sup).size(), 2u);
  for (const auto& c : l.carets) {
    if (c.path.empty()) {
      // The root list's stops cover the full height of the layout, but never less than an empty
      // formula's 62 above and 14 below, so the caret stays usable beside small content.
      EXPECT_NEAR(c.top, -std::fmax(l.ascent, 62), 1e-3);
      EXPECT_NEAR(c.bottom, std::fmax(l.descent, 14), 1e-3);
    }
  }
  // Present but empty limits (as the editor makes them) show placeholders
  // at the script size, centred above and below the operator.
  math::Atom op = math::make_atom(math::BigOp{U'\u2211'});
  op.sup = math::AtomList{};
  op.sub = math::AtomList{};
  const std::vector<math::Atom> list{op};
  const MathLayout e = math::layout_list(list, ctx, s, {});
  ASSERT_EQ(e.placeholders.size(), 2u);
  const float ss = s * ctx.constants.script_percent_scale_down;
  EXPECT_EQ(e.placeholders[0].path, (SlotPath{SlotStep{0, 0, SlotKind::Superscript}}));
  EXPECT_EQ(e.placeholders[1].path, (SlotPath{SlotStep{0, 0, SlotKind::Subscript}}));
  // The box shrinks with the script size: 0.43 * 73 = 31.39 px.
  EXPECT_NEAR(e.placeholders[0].w, 0.43f * ss, 1e-3);
  EXPECT_LT(e.placeholders[0].y + e.placeholders[0].h, e.placeholders[1].y);
  // Two boxes of equal width centred on one operator must start at the same x.
  EXPECT_NEAR(e.placeholders[0].x, e.placeholders[1].x, 1e-3);
  EXPECT_EQ(math::typeset("\\sum", ctx, s).placeholders.size(), 0u);
}

TEST_F(Typeset, AppendIntoMovesEverythingButKeepsTheTargetMetrics) {
  // This source fills all four lists of a layout: a glyph and a rule, a placeholder for the empty
  // numerator, and the caret stops. Each can then be checked for the move.
  const MathLayout src = math::typeset("\\frac{}{x}", fallback_ctx(), 20);
  MathLayout target;
  // Distinct values that no layout step would produce by chance, so an update of the target's
  // metrics would be noticed.
  target.width = 3;
  target.ascent = 4;
  target.descent = 5;
  src.append_into(10, -2, target);
  EXPECT_EQ(target.width, 3);
  EXPECT_EQ(target.ascent, 4);
  EXPECT_EQ(target.descent, 5);
  ASSERT_EQ(target.glyphs.size(), src.glyphs.size());
  // The offset is 10 to the right and 2 up. One coordinate is sampled from each list, x for glyphs
  // and placeholders and y for rules and carets.
  EXPECT_FLOAT_EQ(target.glyphs[0].x, src.glyphs[0].x + 10);
  EXPECT_FLOAT_EQ(target.rules[0].y, src.rules[0].y - 2);
  EXPECT_FLOAT_EQ(target.carets[0].top, src.carets[0].top - 2);
  EXPECT_FLOAT_EQ(target.placeholders[0].x, src.placeholders[0].x + 10);
}

TEST_F(Typeset, HostileInputStaysBounded) {
  // Four hundred fractions are opened and none is closed, so both the nesting depth and the
  // missing braces and denominators are exercised. The test asks only that the call returns and
  // that width and ascent are finite numbers.
  std::string deep;
  for (int i = 0; i < 400; ++i) {
    deep += "\\frac{";
  }
  const MathLayout l = math::typeset(deep, fallback_ctx(), 12);
  EXPECT_TRUE(std::isfinite(l.width));
  EXPECT_TRUE(std::isfinite(l.ascent));
}

} // namespace
