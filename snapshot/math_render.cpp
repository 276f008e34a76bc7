// Formula pictures for the document and for the structured editor's view:
// typesetting contexts from the font set, glyphs rasterised in black with
// linear coverage (no text gamma), rules as solid pixel blocks, dotted
// placeholder boxes in the editor view only.
#include "snapshot/math_render.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/base64.h"
#include "base/numeric.h"
#include "raster/rasterize.h"
#include "snapshot/canvas.h"

namespace snapshot {
namespace {

// Used by math_fonts when the settings name no family or only white space.
constexpr std::string_view kDefaultFamily = "Cambria";
// The exact font-set key of the math face that stands in for Cambria Math.
constexpr std::string_view kMathFamily = "cambria math";
constexpr uint32_t kBlack = 0x000000;

// Brings a formula size in points into 4 to 200: 2 becomes 4 and infinity becomes 200. Only
// formula_png goes through it; the editor view has a fixed size.
float clamp_size(float pt) {
  // NaN is not a size: it takes the initial value.
  if (std::isnan(pt)) {
    return 12.0f;
  }
  return base::clamp(pt, 4.0f, 200.0f);
}

// The result is a view into the caller's characters, so it is valid only as long as they are. Text
// of white space alone comes back empty, which math_fonts relies on to pick the default family.
std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && is_space(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && is_space(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

int64_t rnd(float v) {
  return base::round_to<int64_t>(v);
}

// Rounds up so that a fractional extent still gets a whole pixel: 20.1 needs 21. Converting an
// out-of-range float to an integer directly is undefined in C++, hence the saturating cast.
uint32_t ceil_px(float v) {
  return base::saturating_cast<uint32_t>(std::ceil(v));
}

// Draws the layout's glyphs and rules in black with the baseline origin at
// (ox, oy) image pixels.
void draw_layout(Canvas& canvas, const math::MathLayout& layout, const math::TypesetContext& ctx,
                 float ox, float oy) {
  // One outline is reused for all glyphs, so its contents carry over from one turn of the loop to
  // the next.
  font::Outline shape;
  for (const math::LayoutGlyph& g : layout.glyphs) {
    const font::Font& face = math::face_for(ctx, g.family, g.variant);
    if (!face.outline_into(g.glyph, shape)) {
      // Without this, a glyph whose outline can't be had could be drawn with the points of the
      // glyph before it.
      shape.points.clear();
      shape.ends.clear();
    }
    if (g.scale_y != 1.0f) {
      stretch_outline_y(shape.points, g.scale_y, g.keep_top);
    }
    const raster::Coverage cov = raster::rasterize(shape, face.units_per_em, g.size);
    canvas.blit_coverage(cov, base::saturating_cast<int32_t>(std::round(ox + g.x)),
                         base::saturating_cast<int32_t>(std::round(oy + g.y)), kBlack);
  }
  const int64_t cw = canvas.width;
  const int64_t ch = canvas.height;
  for (const math::LayoutRule& r : layout.rules) {
    // Each edge is rounded from its own absolute position instead of rounding the width: a rule
    // from 10.4 with width 2 covers pixels 10 and 11. Clipping happens in signed 64-bit, so a
    // negative start becomes 0 before the cast to unsigned.
    const int64_t x0 = std::max<int64_t>(rnd(ox + r.x), 0);
    const int64_t x1 = std::min<int64_t>(rnd(ox + r.x + r.w), cw);
    const int64_t y0 = std::max<int64_t>(rnd(oy + r.y), 0);
    const int64_t y1 = std::min<int64_t>(rnd(oy + r.y + r.h), ch);
    for (int64_t y = y0; y < y1; ++y) {
      for (int64_t x = x0; x < x1; ++x) {
        canvas.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) = Rgb{0, 0, 0};
      }
    }
  }
}

// Grey 150 over the pixel at 90 % opacity.
void dot(Canvas& canvas, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= int64_t{canvas.width} || y >= int64_t{canvas.height}) {
    return;
  }
  Rgb& p = canvas.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  const auto mix = [](uint8_t c) {
    // 135 is 90 % of 150, and the other tenth comes from the pixel beneath: black (0) becomes 135
    // and a channel of 100 becomes 145.
    return static_cast<uint8_t>(base::clamp<int64_t>(rnd(0.1f * c + 135.0f), 0, 255));
  };
  p = Rgb{mix(p.r), mix(p.g), mix(p.b)};
}

void dotted_box(Canvas& canvas, const math::Placeholder& ph, float ox, float oy) {
  const int64_t x0 = rnd(ph.x + ox);
  const int64_t x1 = rnd(ph.x + ox + ph.w);
  const int64_t y0 = rnd(oy + ph.y);
  const int64_t y1 = rnd(oy + ph.y + ph.h);
  // The edges are half-open, so the last column is x1 - 1; with no width it would fall left of x0.
  if (x0 >= x1) {
    return;
  }
  // Decision: a pixel on two edges (a corner) is greyed once, not twice.
  std::vector<std::pair<int64_t, int64_t>> dots;
  for (int64_t x = x0; x < x1; x += 3) {
    dots.push_back({y0, x});
    dots.push_back({y1 - 1, x});
  }
  for (int64_t y = y0; y < y1; y += 3) {
    dots.push_back({y, x0});
    dots.push_back({y, x1 - 1});
  }
  // Sorting brings equal pairs together, as std::unique drops only neighbours. A black corner
  // blended twice would end near 149 instead of 135.
  std::sort(dots.begin(), dots.end());
  dots.erase(std::unique(dots.begin(), dots.end()), dots.end());
  for (const auto& [y, x] : dots) {
    dot(canvas, x, y);
  }
}

} // namespace

// The context holds pointers to faces, not copies, so the faces behind `fonts` and `alt_families`
// must outlive it and anything that stores it, such as a MathEditView. `alt_families` is read as
// four groups of four consecutive faces.
math::TypesetContext math_fonts(const fontset::FontSet& fonts, const FormulaSettings& settings,
                                const std::array<const font::Font*, 16>& alt_families) {
  std::string_view family = trim(settings.family);
  if (family.empty()) {
    family = kDefaultFamily;
  }
  math::TypesetContext ctx;
  ctx.regular = &fonts.select(family, false, false);
  ctx.italic_face = &fonts.select(family, false, true);
  ctx.bold_face = &fonts.select(family, true, false);
  ctx.bold_italic_face = &fonts.select(family, true, true);
  const auto own = ctx.regular->math_constants();
  ctx.constants = own ? *own : math::fallback_constants();
  if (own) {
    ctx.math_font = ctx.regular;
  } else if (fonts.contains(kMathFamily, false, false)) {
    ctx.math_font = &fonts.select(kMathFamily, false, false);
  }
  for (std::size_t f = 0; f < 4; ++f) {
    ctx.families.push_back({alt_families[4 * f], alt_families[4 * f + 1], alt_families[4 * f + 2],
                            alt_families[4 * f + 3]});
  }
  ctx.italic_setting = settings.italic <= 1 ? settings.italic : 2;
  ctx.bold_setting = settings.bold;
  return ctx;
}

// Stretches in place, moving the top `keep_top` units without deforming them while the part below
// takes up the change. With y from 0 to 100, scale 2 and keep_top 20, the split is 80: 90 moves to
// 190, 40 goes to 90, and 80 lands on 180 by either formula, so the outline stays joined.
void stretch_outline_y(std::span<font::OutlinePoint> points, float scale, float keep_top) {
  bool any = false;
  float y_min = 0;
  float y_max = 0;
  for (const font::OutlinePoint& p : points) {
    // The first point seeds both bounds; starting from 0 would be wrong for a glyph lying wholly
    // above or below the baseline.
    y_min = any ? base::fmin(y_min, p.y) : p.y;
    y_max = any ? base::fmax(y_max, p.y) : p.y;
    any = true;
  }
  const float split = y_max - keep_top;
  // The top is kept only if something lies below it, which also keeps the division below from
  // being by zero, and if that part doesn't turn over. At scale 0.1 with y 0 to 100 and keep_top
  // 20, its upper end would be -10, so the whole outline is scaled evenly instead.
  const bool keep = keep_top > 0 && split > y_min && scale * y_max - keep_top > scale * y_min;
  for (font::OutlinePoint& p : points) {
    if (!keep) {
      p.y *= scale;
    } else if (p.y >= split) {
      p.y += (scale - 1.0f) * y_max;
    } else {
      // [y_min, split] onto [scale × y_min, scale × y_max − keep_top].
      const float t = (p.y - y_min) / (split - y_min);
      const float lo = scale * y_min;
      const float hi = scale * y_max - keep_top;
      p.y = lo + t * (hi - lo);
    }
  }
}

std::optional<FormulaImage> formula_png(std::string_view latex, const fontset::FontSet& fonts,
                                        const FormulaSettings& settings) {
  const math::TypesetContext ctx = math_fonts(fonts, settings, build_alt_families(fonts));
  const float px = clamp_size(settings.size) * kFormulaPxPerPt;
  const math::MathLayout layout = math::typeset(latex, ctx, px);
  // A formula that typesets to nothing visible gives no picture, rather than a blank one.
  if (layout.glyphs.empty() && layout.rules.empty()) {
    return std::nullopt;
  }
  const float m = 0.12f * px;
  const uint32_t w = std::max<uint32_t>(ceil_px(2 * m + layout.width), 1);
  const uint32_t h = std::max<uint32_t>(ceil_px(2 * m + layout.ascent + layout.descent), 1);
  Canvas canvas(w, h);
  draw_layout(canvas, layout, ctx, m, m + layout.ascent);
  auto png = canvas.to_png();
  if (!png) {
    return std::nullopt;
  }
  FormulaImage img;
  img.png = std::move(*png);
  img.width = canvas.width;
  img.height = canvas.height;
  // Distance from the baseline to the bottom edge, margin included. With margin 12, ascent 70 and
  // descent 20 the height is 114, the baseline is at 82 and this is 32.
  img.descent = base::clamp(m + layout.descent, 0.0f, static_cast<float>(img.height));
  return img;
}

std::optional<FormulaImageBase64> formula_png_base64(std::string_view latex,
                                                     const fontset::FontSet& fonts,
                                                     const FormulaSettings& settings) {
  auto img = formula_png(latex, fonts, settings);
  if (!img) {
    return std::nullopt;
  }
  FormulaImageBase64 out;
  out.base64 = base::base64_encode(std::span<const uint8_t>(img->png));
  // Sizes go back from pixels to points here, while the PNG keeps its full pixel resolution.
  out.width = static_cast<float>(img->width) / kFormulaPxPerPt;
  out.height = static_cast<float>(img->height) / kFormulaPxPerPt;
  out.descent = img->descent / kFormulaPxPerPt;
  return out;
}

// Unlike formula_png, this ignores `settings.size` and gives a view even for an empty formula, at
// least 4 pixels a side. The origin is stored with the layout so that drawing and any mapping of
// positions can use the same one.
MathEditView math_edit_view(const math::edit::MathEditor& editor, const fontset::FontSet& fonts,
                            const FormulaSettings& settings) {
  MathEditView v;
  v.ctx = math_fonts(fonts, settings, build_alt_families(fonts));
  v.layout = editor.layout(v.ctx, kEditViewSize);
  v.origin_x = kEditViewMargin;
  v.origin_y = v.layout.ascent + kEditViewMargin;
  v.width = std::max<uint32_t>(ceil_px(v.layout.width + 2 * kEditViewMargin), 4);
  v.height =
      std::max<uint32_t>(ceil_px(v.layout.ascent + v.layout.descent + 2 * kEditViewMargin), 4);
  return v;
}

std::vector<uint8_t> math_edit_png(const MathEditView& view) {
  Canvas canvas(view.width, view.height);
  draw_layout(canvas, view.layout, view.ctx, view.origin_x, view.origin_y);
  // Boxes come after the glyphs because their dots blend with the pixels already drawn.
  for (const math::Placeholder& ph : view.layout.placeholders) {
    dotted_box(canvas, ph, view.origin_x, view.origin_y);
  }
  auto png = canvas.to_png();
  return png ? std::move(*png) : std::vector<uint8_t>{};
}

} // namespace snapshot
