// Formula pictures on a font set of real faces (Caladea as Cambria, DejaVu
// Math TeX Gyre as Cambria Math): the typesetting context, formula PNGs
// decoded again and compared with the layout (size, ink where the glyphs and
// rules are, white elsewhere), the outline stretch, and the editor's view.
// Natively the PNGs are also checked with pngcheck.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/base64.h"
#include "math/edit.h"
#include "math/typeset.h"
#include "snapshot/image.h"
#include "snapshot/math_render.h"
#include "snapshot/tests/formula_fonts.h"
#include "snapshot/tests/test_files.h"

#ifndef NR_WASM_TEST
#include "snapshot/tests/peer_util.h"
#endif

namespace {

using snapshot::FormulaSettings;
using snapshot::fontset::FontSet;
using snapshot::testing::decode;
using snapshot::testing::Decoded;
using snapshot::testing::make_set;
using snapshot::testing::read_all;

class MathRender : public snapshot::testing::FormulaFontsTest {};

TEST_F(MathRender, ContextFromSettings) {
  const auto alt = snapshot::build_alt_families(*set_);
  for (const char* family : {"", "   ", "Cambria"}) {
    FormulaSettings st;
    st.family = family;
    const auto ctx = snapshot::math_fonts(*set_, st, alt);
    EXPECT_EQ(ctx.regular, &set_->select("cambria", false, false)) << family;
    EXPECT_EQ(ctx.italic_face, &set_->select("cambria", false, true));
    EXPECT_EQ(ctx.bold_face, &set_->select("cambria", true, false));
    EXPECT_EQ(ctx.bold_italic_face, &set_->select("cambria", true, true));
    // Caladea has no MATH table: fallback constants, the math face apart.
    EXPECT_EQ(ctx.constants.axis_height, math::fallback_constants().axis_height);
    EXPECT_EQ(ctx.math_font, &set_->select("cambria math", false, false));
    EXPECT_EQ(ctx.italic_setting, 2);
    ASSERT_EQ(ctx.families.size(), 4u);
    EXPECT_EQ(ctx.families[0][1], alt[1]);
    EXPECT_EQ(ctx.families[3][3], alt[15]);
  }
  FormulaSettings st;
  st.family = "Cambria Math";
  st.italic = 0;
  st.bold = 1;
  const auto ctx = snapshot::math_fonts(*set_, st, alt);
  EXPECT_EQ(ctx.math_font, ctx.regular);
  EXPECT_EQ(ctx.constants.axis_height, ctx.regular->math_constants()->axis_height);
  EXPECT_EQ(ctx.italic_setting, 0);
  EXPECT_EQ(ctx.bold_setting, 1);
  st.italic = 1;
  EXPECT_EQ(snapshot::math_fonts(*set_, st, alt).italic_setting, 1);
  st.italic = 7;
  EXPECT_EQ(snapshot::math_fonts(*set_, st, alt).italic_setting, 2);
  // Without a "cambria math" face and a plain formula family: no math font.
  const FontSet bare = FontSet::from_bytes(
      {{"Times New Roman", false, false,
        read_all(snapshot::testing::kLiberation + "LiberationSerif-Regular.ttf")}});
  EXPECT_EQ(snapshot::math_fonts(bare, {}, snapshot::build_alt_families(bare)).math_font, nullptr);
}

struct Box {
  int64_t x0, y0, x1, y1; // half-open pixel box
};

// Where the layout puts ink, in image pixels: each glyph's (stretched) box
// and each rule, with the image's margin m and baseline.
std::vector<Box> ink_boxes(const math::MathLayout& l, const math::TypesetContext& ctx, float m) {
  std::vector<Box> out;
  const float base = m + l.ascent;
  for (const auto& g : l.glyphs) {
    const font::Font& face = math::face_for(ctx, g.family, g.variant);
    auto b = face.glyph_bbox(g.glyph);
    if (!b || !*b) {
      continue;
    }
    const float f = g.size / face.units_per_em;
    const float x = m + g.x;
    const float y = base + g.y;
    out.push_back({static_cast<int64_t>(std::floor(x + f * (*b)->x_min)),
                   static_cast<int64_t>(std::floor(y - f * g.scale_y * (*b)->y_max)),
                   static_cast<int64_t>(std::ceil(x + f * (*b)->x_max)),
                   static_cast<int64_t>(std::ceil(y - f * g.scale_y * (*b)->y_min))});
  }
  for (const auto& r : l.rules) {
    out.push_back({static_cast<int64_t>(std::floor(m + r.x)),
                   static_cast<int64_t>(std::floor(base + r.y)),
                   static_cast<int64_t>(std::ceil(m + r.x + r.w)),
                   static_cast<int64_t>(std::ceil(base + r.y + r.h))});
  }
  return out;
}

const std::vector<std::string> kFormulas = {
    "x",
    "a=b",
    "x^2+y_1",
    "\\frac{a+b}{c}",
    "\\sqrt{\\frac{1}{2}}",
    "\\sum_{i=1}^{n} i^2",
    "\\left( \\frac{a}{b} \\right)",
    "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}",
    "\\hat{x}+\\bar{y}+\\ddot{z}",
    "\\sqrt[3]{x}\\int_0^1 2",
};

TEST_F(MathRender, FormulaImageMatchesItsLayout) {
  FormulaSettings st;
  const auto ctx = snapshot::math_fonts(*set_, st, snapshot::build_alt_families(*set_));
  const float px = 48; // 12 points at 4 px per point
  const float m = 5.76f;
  for (const std::string& latex : kFormulas) {
    const auto img = snapshot::formula_png(latex, *set_, st);
    ASSERT_TRUE(img) << latex;
    const math::MathLayout l = math::typeset(latex, ctx, px);
    EXPECT_EQ(img->width, static_cast<uint32_t>(std::ceil(2 * m + l.width))) << latex;
    EXPECT_EQ(img->height, static_cast<uint32_t>(std::ceil(2 * m + l.ascent + l.descent))) << latex;
    EXPECT_NEAR(img->descent, m + l.descent, 1e-4) << latex;
    const Decoded d = decode(img->png);
    ASSERT_EQ(d.w, img->width) << latex;
    ASSERT_EQ(d.h, img->height) << latex;
    const auto boxes = ink_boxes(l, ctx, m);
    // Ink in every glyph's and rule's box.
    for (const Box& b : boxes) {
      uint8_t darkest = 255;
      for (int64_t y = std::max<int64_t>(b.y0, 0); y < std::min<int64_t>(b.y1, d.h); ++y) {
        for (int64_t x = std::max<int64_t>(b.x0, 0); x < std::min<int64_t>(b.x1, d.w); ++x) {
          darkest = std::min(darkest, d.at(x, y));
        }
      }
      EXPECT_LT(darkest, 128) << latex << " box " << b.x0 << "," << b.y0;
    }
    // No ink outside them (one pixel of slack for coverage at the edges).
    int64_t stray = 0;
    int64_t ix0 = d.w, iy0 = d.h, ix1 = 0, iy1 = 0;
    for (int64_t y = 0; y < d.h; ++y) {
      for (int64_t x = 0; x < d.w; ++x) {
        if (d.at(x, y) == 255) {
          continue;
        }
        ix0 = std::min(ix0, x);
        iy0 = std::min(iy0, y);
        ix1 = std::max(ix1, x + 1);
        iy1 = std::max(iy1, y + 1);
        bool inside = false;
        for (const Box& b : boxes) {
          inside |= x >= b.x0 - 1 && x < b.x1 + 1 && y >= b.y0 - 1 && y < b.y1 + 1;
        }
        stray += inside ? 0 : 1;
      }
    }
    EXPECT_EQ(stray, 0) << latex;
    // The ink lies within the margin box of the typeset size.
    EXPECT_GE(ix0, static_cast<int64_t>(std::floor(m)) - 2) << latex;
    EXPECT_LE(ix1, static_cast<int64_t>(std::ceil(m + l.width)) + 2) << latex;
    EXPECT_GE(iy0, static_cast<int64_t>(std::floor(m)) - 2) << latex;
    EXPECT_LE(iy1, static_cast<int64_t>(std::ceil(m + l.ascent + l.descent)) + 2) << latex;
  }
}

// Caladea (the Cambria stand-in) has no Greek and no ⋃ ⋂ ∮ ∬: those come
// from the math font instead of as the face's missing-glyph box.
TEST_F(MathRender, CharactersTheTextFaceLacksComeFromTheMathFont) {
  FormulaSettings st;
  const auto ctx = snapshot::math_fonts(*set_, st, snapshot::build_alt_families(*set_));
  const math::MathLayout l =
      math::typeset("\\alpha+\\Omega\\bigcup_{i}A_i\\bigcap B\\oint f\\iint g", ctx, 48);
  ASSERT_FALSE(l.glyphs.empty());
  std::size_t from_math_font = 0;
  for (const math::LayoutGlyph& g : l.glyphs) {
    EXPECT_NE(g.glyph, 0) << "family " << int(g.family);
    from_math_font += g.family == math::kMathFontFamily ? 1 : 0;
  }
  EXPECT_GE(from_math_font, 6u);
  // Letters the face has stay in it.
  for (const math::LayoutGlyph& g : math::typeset("AB", ctx, 48).glyphs) {
    EXPECT_EQ(g.family, 0);
  }
}

TEST_F(MathRender, RulesAreSolidBlackPixelBlocks) {
  FormulaSettings st;
  st.size = 25; // 100 px per em
  const auto ctx = snapshot::math_fonts(*set_, st, snapshot::build_alt_families(*set_));
  const auto img = snapshot::formula_png("\\frac{a}{b}", *set_, st);
  ASSERT_TRUE(img);
  const math::MathLayout l = math::typeset("\\frac{a}{b}", ctx, 100);
  const Decoded d = decode(img->png);
  const float m = 12;
  const auto& r = l.rules[0];
  const int64_t y0 = std::llround(m + l.ascent + r.y);
  const int64_t y1 = std::llround(m + l.ascent + r.y + r.h);
  const int64_t x0 = std::llround(m + r.x);
  const int64_t x1 = std::llround(m + r.x + r.w);
  ASSERT_LT(y0, y1);
  for (int64_t x = x0; x < x1; ++x) {
    for (int64_t y = y0; y < y1; ++y) {
      EXPECT_EQ(d.at(x, y), 0);
    }
  }
  EXPECT_EQ(d.at(x0 - 1, y0), 255);
  EXPECT_EQ(d.at(x1, y0), 255);
}

TEST_F(MathRender, NothingToDrawGivesNoImage) {
  for (const char* latex : {"", "   ", "\\,\\quad", "{}"}) {
    EXPECT_FALSE(snapshot::formula_png(latex, *set_, {})) << latex;
    EXPECT_FALSE(snapshot::formula_png_base64(latex, *set_, {})) << latex;
  }
}

TEST_F(MathRender, SizeIsKeptWithinBounds) {
  struct Case {
    float size;
    float px;
  };
  for (const Case c : {Case{2, 16}, Case{12, 48}, Case{500, 800}, Case{NAN, 48}}) {
    FormulaSettings st;
    st.size = c.size;
    const auto img = snapshot::formula_png("x", *set_, st);
    ASSERT_TRUE(img);
    const auto ctx = snapshot::math_fonts(*set_, st, snapshot::build_alt_families(*set_));
    const math::MathLayout l = math::typeset("x", ctx, c.px);
    EXPECT_EQ(img->width, static_cast<uint32_t>(std::ceil(0.24f * c.px + l.width))) << c.size;
  }
}

TEST_F(MathRender, Base64FormIsThePngInPoints) {
  const auto img = snapshot::formula_png("x", *set_, {});
  const auto b64 = snapshot::formula_png_base64("x", *set_, {});
  ASSERT_TRUE(img);
  ASSERT_TRUE(b64);
  auto bytes = base::base64_decode_strict(b64->base64);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, img->png);
  EXPECT_FLOAT_EQ(b64->width, img->width / 4.0f);
  EXPECT_FLOAT_EQ(b64->height, img->height / 4.0f);
  EXPECT_FLOAT_EQ(b64->descent, img->descent / 4.0f);
}

TEST(StretchOutline, TopKeptOrWholeScaled) {
  struct Case {
    float scale;
    float keep;
    std::vector<float> in;
    std::vector<float> out;
  };
  const std::vector<Case> cases = {
      // No kept top: every y times the scale.
      {2.0f, 0.0f, {0, 50, 100}, {0, 100, 200}},
      // Top 10 kept: points at or above 90 move up by (2 − 1) × 100; the
      // rest maps [0, 90] onto [0, 190].
      {2.0f, 10.0f, {0, 45, 90, 95, 100}, {0, 95, 190, 195, 200}},
      // With a negative bottom: [−20, 90] onto [−40, 190].
      {2.0f, 10.0f, {-20, 35, 100}, {-40, 75, 200}},
      // The kept height covers the whole outline: plain scaling.
      {3.0f, 200.0f, {0, 100}, {0, 300}},
      // Shrinking so far that the kept top would pass the bottom: plain scaling.
      {0.05f, 50.0f, {0, 100}, {0, 5}},
  };
  for (const auto& c : cases) {
    std::vector<font::OutlinePoint> points;
    for (std::size_t i = 0; i < c.in.size(); ++i) {
      points.push_back({static_cast<float>(i), c.in[i], true});
    }
    snapshot::stretch_outline_y(points, c.scale, c.keep);
    for (std::size_t i = 0; i < c.in.size(); ++i) {
      EXPECT_NEAR(points[i].y, c.out[i], 1e-4) << c.scale << " " << c.keep << " " << i;
      EXPECT_EQ(points[i].x, static_cast<float>(i));
    }
  }
  std::vector<font::OutlinePoint> none;
  snapshot::stretch_outline_y(none, 2.0f, 1.0f); // nothing to do, no crash
}

// A radical over a tall fraction: the sign's top tenth (its hook) keeps its
// shape, so its outline points there are only moved, while the rest stretches.
TEST_F(MathRender, TallRadicalKeepsItsHook) {
  FormulaSettings st;
  const auto ctx = snapshot::math_fonts(*set_, st, snapshot::build_alt_families(*set_));
  const math::MathLayout l = math::typeset("\\sqrt{\\frac{\\frac{a}{b}}{\\frac{c}{d}}}", ctx, 48);
  const auto& sign = l.glyphs[0];
  ASSERT_GT(sign.scale_y, 1.5f);
  const font::Font& face = math::face_for(ctx, sign.family, sign.variant);
  auto outline = *face.outline(sign.glyph);
  const auto box = **face.glyph_bbox(sign.glyph);
  auto stretched = outline;
  snapshot::stretch_outline_y(stretched.points, sign.scale_y, sign.keep_top);
  EXPECT_EQ(stretched.ends, outline.ends);
  const float shift = (sign.scale_y - 1) * box.y_max;
  int kept = 0;
  for (std::size_t p = 0; p < outline.points.size(); ++p) {
    const float y = outline.points[p].y;
    const float ny = stretched.points[p].y;
    if (y >= box.y_max - sign.keep_top) {
      EXPECT_NEAR(ny - y, shift, 1e-2);
      ++kept;
    }
    EXPECT_GE(ny, sign.scale_y * box.y_min - 1e-2);
    EXPECT_LE(ny, sign.scale_y * box.y_max + 1e-2);
  }
  EXPECT_GT(kept, 0);
  // Drawn, the sign reaches from the overbar down to the radicand's bottom.
  const auto img = snapshot::formula_png("\\sqrt{\\frac{\\frac{a}{b}}{\\frac{c}{d}}}", *set_, st);
  ASSERT_TRUE(img);
  const Decoded d = decode(img->png);
  const float m = 5.76f;
  const int64_t x =
      std::llround(m + sign.x + (box.x_min + box.x_max) * 0.5f * 48 / face.units_per_em);
  int64_t top = -1, bottom = -1;
  for (int64_t y = 0; y < d.h; ++y) {
    for (int64_t dx = -8; dx <= 8; ++dx) {
      if (x + dx >= 0 && x + dx < d.w && d.at(x + dx, y) < 128) {
        top = top < 0 ? y : top;
        bottom = y;
      }
    }
  }
  EXPECT_GT(bottom - top, static_cast<int64_t>(0.8f * (l.ascent + l.descent)));
}

TEST_F(MathRender, EditorViewOfAnEmptyFormula) {
  const auto editor = math::edit::MathEditor::from_latex("");
  const snapshot::MathEditView v = snapshot::math_edit_view(editor, *set_, {});
  EXPECT_EQ(v.width, 42u);
  EXPECT_EQ(v.height, 52u);
  EXPECT_FLOAT_EQ(v.origin_x, 7.68f);
  EXPECT_FLOAT_EQ(v.origin_y, v.layout.ascent + 7.68f);
  // The picture: one dotted box, columns 11 to 30 and rows 8 to 43, every
  // third pixel along each edge in grey 161 (150 at 90 % over white).
  const Decoded d = decode(snapshot::math_edit_png(v));
  ASSERT_EQ(d.w, 42u);
  ASSERT_EQ(d.h, 52u);
  std::vector<std::vector<bool>> want(52, std::vector<bool>(42, false));
  for (int x = 11; x < 31; x += 3) {
    want[8][x] = want[43][x] = true;
  }
  for (int y = 8; y < 44; y += 3) {
    want[y][11] = want[y][30] = true;
  }
  for (int y = 0; y < 52; ++y) {
    for (int x = 0; x < 42; ++x) {
      EXPECT_EQ(d.at(x, y), want[y][x] ? 161 : 255) << x << "," << y;
    }
  }
}

#ifndef NR_WASM_TEST
TEST_F(MathRender, PngcheckAcceptsTheImages) {
  namespace t = snapshot::testing;
  if (!t::run("command -v pngcheck >/dev/null")) {
    GTEST_SKIP() << "pngcheck missing";
  }
  t::TempDir dir;
  for (std::size_t i = 0; i < kFormulas.size(); ++i) {
    const auto img = snapshot::formula_png(kFormulas[i], *set_, {});
    ASSERT_TRUE(img);
    const std::string path = dir.file("f" + std::to_string(i) + ".png");
    t::write_file(path, img->png);
    std::string out;
    EXPECT_TRUE(t::run("pngcheck -v " + path + " 2>&1", &out)) << kFormulas[i] << "\n" << out;
    const std::string dims = std::to_string(img->width) + " x " + std::to_string(img->height);
    EXPECT_NE(out.find(dims), std::string::npos) << out;
    EXPECT_NE(out.find("RGB"), std::string::npos) << out;
  }
}
#endif

} // namespace
