// The page region renderer. All positions are page positions; only the
// region clips, so a page drawn in strips equals the page drawn whole. Every
// loop runs over the part of an item that lies inside the canvas, so sizes
// taken from a document cannot make the work larger than the canvas.
#include "snapshot/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include "base/byte_reader.h"
#include "base/numeric.h"
#include "raster/gamma.h"
#include "snapshot/barcode.h"
#include "snapshot/cache.h"
#include "snapshot/stamp.h"
#include "udf-model/limits.h"

namespace snapshot {
namespace {

// Draws one page in layers onto a canvas that holds only the page rows from y0 to y1. Later layers
// cover earlier ones, so the order in render_page_region is part of the result: frame, guides,
// background, fills, pictures and barcodes, text, rules, borders, stamp, overlays. Positions are
// scaled and rounded as page positions, and Target subtracts y0 only when it touches a pixel, so
// neighbouring strips agree. Glyph masks live in the caller's GlyphCache and can serve later
// regions and pages.
constexpr Rgb kFrameGrey{180, 180, 180};
constexpr Rgb kGuideColour{228, 228, 235};
constexpr uint32_t kHeadTag = 0x68656164; // "head"

// Rounded and limited to +-2^62, so that sums and differences of two such
// values (a top plus a height) never overflow, whatever the document says.
int64_t round64(float v) {
  constexpr int64_t kLimit = int64_t{1} << 62;
  return std::clamp<int64_t>(base::round_to<int64_t>(v), -kLimit, kLimit);
}

Rgb from_rgb(uint32_t rgb) {
  return Rgb{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
             static_cast<uint8_t>(rgb)};
}

// The added 0.5 turns the truncating cast into rounding: 0 over 255 at half opacity gives 127.5 +
// 0.5 = 128. The clamp keeps the float inside the range of the cast, which is undefined outside
// it.
uint8_t blend_channel(float a, uint8_t c, uint8_t old) {
  const float v = a * static_cast<float>(c) + (1.0f - a) * static_cast<float>(old) + 0.5f;
  return static_cast<uint8_t>(base::clamp(v, 0.0f, 255.0f));
}

// The canvas seen in page rows: page row r is canvas row r − y0.
struct Target {
  Canvas& canvas;
  int64_t y0;

  bool inside(int64_t x, int64_t row) const {
    const int64_t cy = row - y0;
    return x >= 0 && x < int64_t{canvas.width} && cy >= 0 && cy < int64_t{canvas.height};
  }
  // The caller must have clipped already: a row above y0 would wrap to a huge number in the 32-bit
  // cast.
  Rgb& at(int64_t x, int64_t row) {
    return canvas.at(static_cast<uint32_t>(x), static_cast<uint32_t>(row - y0));
  }
  // Opaque fill of columns [x0, x1) and page rows [r0, r1), clipped.
  void fill(int64_t x0, int64_t x1, int64_t r0, int64_t r1, Rgb colour) {
    // Callers may pass rectangles partly or wholly outside the canvas. With y0 = 100 and 50 canvas
    // rows, page rows 90 to 120 are cut to 100 to 120; a range left empty or reversed draws
    // nothing.
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, canvas.width);
    r0 = std::max<int64_t>(r0, y0);
    r1 = std::min<int64_t>(r1, y0 + int64_t{canvas.height});
    for (int64_t r = r0; r < r1; ++r) {
      for (int64_t x = x0; x < x1; ++x) {
        at(x, r) = colour;
      }
    }
  }
  void blend(int64_t x, int64_t row, Rgb colour, float a) {
    if (!inside(x, row)) {
      return;
    }
    // An opacity above 1 would make 1 − a negative, and the old colour would be subtracted.
    a = base::fmin(a, 1.0f);
    Rgb& px = at(x, row);
    px.r = blend_channel(a, colour.r, px.r);
    px.g = blend_channel(a, colour.g, px.g);
    px.b = blend_channel(a, colour.b, px.b);
  }
};

// A pixel size from the document, kept within 32 bits and at least 1.
uint32_t box_size(float v) {
  return static_cast<uint32_t>(
      std::clamp<int64_t>(round64(v), 1, std::numeric_limits<uint32_t>::max()));
}

void draw_fills(Target& t, const std::vector<layout::FillRect>& fills, float s, int64_t width) {
  for (const auto& f : fills) {
    const int64_t x = round64(s * f.x);
    const int64_t y = round64(s * f.y);
    t.fill(std::max<int64_t>(x, 0), std::min<int64_t>(width, x + round64(s * f.w)), y,
           y + round64(s * f.h), from_rgb(f.color.rgb));
  }
}

void draw_background(Target& t, const layout::PageBackground& bg, float s, int64_t y0, int64_t y1) {
  const int64_t left = round64(s * bg.x);
  const int64_t top = round64(s * bg.y);
  const uint32_t tw = box_size(s * bg.w);
  const uint32_t th = box_size(s * bg.h);
  if (top >= y1 || top + th <= y0) {
    return; // nothing of it in the region: not decoded or scaled
  }
  const auto image = scaled_background(background_ref(bg.source), tw, th);
  if (!image) {
    return;
  }
  // The part of the image that meets the region, in image rows and columns. With top = −20, th =
  // 100 and a region of 0 to 50, image rows 20 to 70 are drawn.
  const int64_t r_first = std::max<int64_t>(y0 - top, 0);
  const int64_t r_end = std::min<int64_t>(th, std::max<int64_t>(y1 - top, 0));
  const int64_t c_first = std::max<int64_t>(-left, 0);
  const int64_t c_end = std::min<int64_t>(tw, int64_t{t.canvas.width} - left);
  for (int64_t r = r_first; r < r_end; ++r) {
    for (int64_t c = c_first; c < c_end; ++c) {
      // r is 64-bit, so the product with tw is too and does not wrap at 32 bits.
      const uint8_t* px = &image->rgba[static_cast<std::size_t>((r * tw + c) * 4)];
      if (px[3] > 0) {
        t.blend(left + c, top + r, Rgb{px[0], px[1], px[2]}, static_cast<float>(px[3]) / 255.0f);
      }
    }
  }
}

// top and th come from the caller, which has already used them to pass over objects outside the
// region. The picture is scaled to its full size even when only some of its rows are drawn, so
// each strip takes its rows from the same pixels.
void draw_picture(Target& t, const layout::PlacedObject& item, float s, int64_t top, uint32_t th,
                  int64_t y0, int64_t y1) {
  const uint32_t tw = box_size(s * item.w);
  const auto picture = scaled_picture_shared(item.image, tw, th);
  if (!picture) {
    return;
  }
  const int64_t left = round64(s * item.x);
  const int64_t r_first = std::max<int64_t>(y0 - top, 0);
  const int64_t r_end = std::min<int64_t>(th, std::max<int64_t>(y1 - top, 0));
  const int64_t c_first = std::max<int64_t>(-left, 0);
  const int64_t c_end = std::min<int64_t>(tw, int64_t{t.canvas.width} - left);
  for (int64_t r = r_first; r < r_end; ++r) {
    for (int64_t c = c_first; c < c_end; ++c) {
      const PicturePixel& px = picture->pixels[static_cast<std::size_t>(r * tw + c)];
      // At an opacity of 0.001 a channel moves by at most 0.255, which the rounding in
      // blend_channel drops anyway.
      if (px.a > 0.001f) {
        t.blend(left + c, top + r, Rgb{px.r, px.g, px.b}, px.a);
      }
    }
  }
}

// Gives the stored mask of a glyph, or rasterises and stores it. A glyph without an outline is
// stored as an empty mask, so it is not tried again on its next use. The gamma table is applied
// once, before storing; applying it to a stored mask would correct it twice.
const raster::Coverage& glyph_mask(GlyphCache& cache, GlyphCache::Glyphs& face_masks,
                                   const font::Font& face, float px, uint16_t glyph) {
  if (const auto hit = face_masks.find(glyph); hit != face_masks.end()) {
    return hit->second;
  }
  font::Outline& outline = cache.outline();
  raster::Coverage cov = face.outline_into(glyph, outline)
                             ? raster::rasterize(outline, face.units_per_em, px)
                             : raster::Coverage{};
  const auto& lut = raster::gamma_lut();
  for (auto& v : cov.data) {
    v = lut[v];
  }
  return cache.insert(face_masks, glyph, std::move(cov));
}

// Coverage value v as an opacity, v / 255: at most 1, so no clamp is needed.
const std::array<float, 256>& coverage_alpha() {
  // Built on the first call and kept, so the pixel loop of draw_run looks an opacity up instead of
  // dividing.
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (std::size_t v = 0; v < t.size(); ++v) {
      t[v] = static_cast<float>(v) / 255.0f;
    }
    return t;
  }();
  return table;
}

void draw_run(Target& t, const layout::GlyphRun& run, const fontset::FontSet& fonts, float s,
              GlyphCache& cache, int64_t y0, int64_t y1) {
  const font::Font& face = fonts.select(run.family, run.bold, run.italic);
  const RowSpan span = run_row_span(run, face, s);
  // This test comes before any mask is made, so a run outside the strip costs no rasterising.
  if (span.end <= y0 || span.first >= y1) {
    return;
  }
  const float b = run.baseline;
  const float z = run.size;
  // The highlight reaches from the left of the first glyph to the end of the last one's advance,
  // so it needs at least one glyph. With size 10, baseline 100 and s = 1 it covers rows 92 to 102,
  // the end excluded. It is filled before the glyphs, which would otherwise be hidden.
  if (run.background.rgb != layout::kNoHighlight && !run.glyphs.empty()) {
    const auto& last = run.glyphs.back();
    t.fill(round64(s * run.glyphs.front().x), round64(s * (last.x + last.advance)),
           round64(s * (b - 0.8f * z)), round64(s * (b + 0.22f * z)), from_rgb(run.background.rgb));
  }
  const Rgb colour = from_rgb(run.color.rgb);
  // Masks are shared by quarter-pixel size: 16 and 16.1 pixels both give q = 64. The mask is drawn
  // at the exact size of whichever run needs it first, and the others reuse it.
  const uint32_t q = base::round_to<uint32_t>(4.0f * s * z);
  GlyphCache::Glyphs& masks = cache.face(GlyphFaceKey{run.family, q, run.bold, run.italic});
  const auto& alpha = coverage_alpha();
  const int64_t base_row = round64(s * b);
  const int64_t width = t.canvas.width;
  for (const auto& g : run.glyphs) {
    const raster::Coverage& mask = glyph_mask(cache, masks, face, s * z, g.glyph);
    if (mask.empty()) {
      continue;
    }
    // Pen and baseline are rounded to whole pixels, so one mask fits wherever the glyph stands;
    // left and top are the mask's offsets from that point.
    const int64_t ox = round64(s * g.x) + mask.left;
    const int64_t oy = base_row + mask.top;
    // Both ranges lie inside the canvas and the mask: the pixels are
    // addressed directly, row by row.
    const int64_t r_first = std::max<int64_t>(y0 - oy, 0);
    const int64_t r_end = std::min<int64_t>(mask.height, y1 - oy);
    const int64_t c_first = std::max<int64_t>(-ox, 0);
    const int64_t c_end = std::min<int64_t>(mask.width, width - ox);
    // A glyph wholly beside the canvas leaves a reversed column range, and n, being unsigned,
    // would become huge. Rows need no such test, since their loop simply does not start.
    if (c_first >= c_end) {
      continue;
    }
    const auto n = static_cast<std::size_t>(c_end - c_first);
    for (int64_t r = r_first; r < r_end; ++r) {
      const uint8_t* src = mask.data.data() + (r * mask.width + c_first);
      // One checked start per row is enough, because the pixels of a canvas row lie next to each
      // other.
      Rgb* dst = &t.at(ox + c_first, oy + r);
      for (std::size_t c = 0; c < n; ++c) {
        const uint8_t v = src[c];
        if (v > 0) {
          const float a = alpha[v];
          Rgb& px = dst[c];
          px.r = blend_channel(a, colour.r, px.r);
          px.g = blend_channel(a, colour.g, px.g);
          px.b = blend_channel(a, colour.b, px.b);
        }
      }
    }
  }
}

void draw_box(Target& t, const layout::BorderBox& box, float s, int64_t y0, int64_t y1) {
  const int64_t top = round64(s * box.y);
  const int64_t bottom = top + round64(s * box.h);
  if (top >= y1 || bottom <= y0) {
    return;
  }
  // A border thinner than half a pixel would round to nothing, so at least one pixel is kept.
  const int64_t th = std::max<int64_t>(round64(s * box.width), 1);
  const int64_t left = round64(s * box.x);
  const int64_t right = left + round64(s * box.w);
  const Rgb colour = from_rgb(box.color.rgb);
  // Each side is a band th pixels deep inside the box; drawn as rectangles,
  // which covers the same pixels as stepping k from 0 to th − 1.
  if (left < right) {
    if (box.sides & layout::kSideTop) {
      t.fill(left, right, top, top + th, colour);
    }
    if (box.sides & layout::kSideBottom) {
      t.fill(left, right, bottom - th, bottom, colour);
    }
  }
  // Tested apart from the horizontal sides: a box with height but no width still shows its left
  // and right sides.
  if (top < bottom) {
    if (box.sides & layout::kSideLeft) {
      t.fill(left, left + th, top, bottom, colour);
    }
    if (box.sides & layout::kSideRight) {
      t.fill(right - th, right, top, bottom, colour);
    }
  }
}

// yMin and yMax of the face's head table, font units.
std::optional<std::pair<int16_t, int16_t>> head_y_bounds(const font::Font& face) {
  const auto rec = face.table(kHeadTag);
  // yMin stands at byte 38, xMax at 40 and yMax at 42, so 44 bytes are the least that hold both
  // values. The read between the two steps over xMax.
  if (!rec || rec->length < 44) {
    return std::nullopt;
  }
  base::ByteReader r(face.data, rec->offset);
  if (!r.skip(38)) {
    return std::nullopt;
  }
  const int16_t y_min = r.i16();
  r.i16();
  const int16_t y_max = r.i16();
  if (!r.ok()) {
    return std::nullopt;
  }
  return std::pair{y_min, y_max};
}

} // namespace

// Chooses in drawing order over the whole page, not the region, so that strips agree on which
// pictures appear. With a budget of 100, pictures of 60, 50 and 40 pixels come out as drawn,
// refused and drawn. Repeats of a counted picture are free, and repeats of a refused one stay
// refused. Barcodes stay false here, as the renderer handles them before it looks at this list.
std::vector<bool> pictures_within_budget(const layout::Page& page) {
  std::vector<bool> drawn(page.objects.size(), false);
  std::unordered_set<uint64_t> counted; // distinct pictures already in the budget
  std::unordered_set<uint64_t> refused;
  uint64_t total = 0;
  for (std::size_t i = 0; i < page.objects.size(); ++i) {
    const auto& item = page.objects[i];
    if (item.barcode || item.image.empty()) {
      continue;
    }
    const uint64_t hash = item.image.digest();
    if (counted.contains(hash)) {
      drawn[i] = true;
      continue;
    }
    if (refused.contains(hash)) {
      continue;
    }
    const auto pixels = picture_pixels(item.image);
    // total never exceeds the limit, so the unsigned subtraction cannot wrap, whereas adding a
    // huge picture to total could.
    if (pixels && *pixels <= udf_model::limits::kMaxPagePicturePixels - total) {
      total += *pixels;
      counted.insert(hash);
      drawn[i] = true;
    } else {
      refused.insert(hash);
    }
  }
  return drawn;
}

// Makes an empty table on the first use of a key, so draw_run resolves the face once per run and
// then searches by glyph number alone.
GlyphCache::Glyphs& GlyphCache::face(const GlyphFaceKey& key) {
  if (const auto it = faces_.find(key); it != faces_.end()) {
    return it->second;
  }
  return faces_.emplace(key, Glyphs{}).first->second;
}

const raster::Coverage& GlyphCache::insert(Glyphs& face, uint16_t glyph,
                                           raster::Coverage coverage) {
  // Counts each mask handed in, while size_ grows only for a glyph the face did not hold;
  // replacing a mask raises the first and not the second.
  ++rasterised_;
  const auto [it, added] = face.insert_or_assign(glyph, std::move(coverage));
  size_ += added ? 1 : 0;
  return it->second;
}

// Gives the rows a run may touch, leaning to the large side: a span too small would cut glyphs at
// a strip edge. It starts from 1.0 and 0.4 of the size and only widens. With 1000 units per em, a
// descender of −500, a smaller head box and an ascender up to 1000, a run of size 10 on baseline
// 100 at s = 1 spans 88 to 107. A face with zero units per em keeps the starting values, which
// avoids a division by zero.
RowSpan run_row_span(const layout::GlyphRun& run, const font::Font& face, float s) {
  float ascent = 1.0f;
  float descent = 0.4f;
  if (face.units_per_em != 0) {
    const float upem = static_cast<float>(face.units_per_em);
    float top = static_cast<float>(face.ascender);
    float bottom = -static_cast<float>(face.descender);
    if (const auto bounds = head_y_bounds(face)) {
      top = base::fmax(top, static_cast<float>(bounds->second));
      bottom = base::fmax(bottom, -static_cast<float>(bounds->first));
    }
    ascent = base::fmax(ascent, top / upem);
    descent = base::fmax(descent, bottom / upem);
  }
  // Two pixels of margin: the mask stands on the rounded baseline and its
  // edge rows are rounded outwards.
  const float b = run.baseline;
  const float z = run.size;
  return RowSpan{round64(std::floor(s * (b - ascent * z))) - 2,
                 round64(std::ceil(s * (b + descent * z))) + 2};
}

// Rounded up so that a partly covered last row still gets pixels: 100.2 becomes 101.
uint32_t page_rows(const layout::LayoutResult& layout, float s) {
  return base::saturating_cast<uint32_t>(std::ceil(s * layout.page_height));
}

uint32_t page_columns(const layout::LayoutResult& layout, float s) {
  return base::saturating_cast<uint32_t>(std::ceil(s * layout.page_width));
}

Canvas render_page_region(const layout::Page& page, const layout::LayoutResult& layout,
                          const fontset::FontSet& fonts, float s, bool margin_guides,
                          GlyphCache& cache, uint32_t y0, uint32_t y1) {
  const uint32_t page_w = page_columns(layout, s);
  const uint32_t page_h = page_rows(layout, s);
  // The canvas has at least one column and one row. The comparison comes before the subtraction,
  // because y1 − y0 would wrap when y1 is the smaller.
  Canvas canvas(std::max<uint32_t>(page_w, 1), y1 > y0 ? y1 - y0 : 1);
  Target t{canvas, int64_t{y0}};
  const int64_t r0 = y0;
  // With y1 <= y0 the canvas has one row but the region is empty: only the
  // frame, which is clipped by the canvas alone, can show.
  const int64_t r1 = y1;

  // Page frame: a one-pixel grey outline of the whole page.
  {
    const int64_t w = page_w;
    const int64_t h = page_h;
    // The lines are placed by the page size, not the canvas size, so a strip from the middle of a
    // page shows only the two vertical ones.
    if (w > 0 && h > 0) {
      t.fill(0, 1, 0, h, kFrameGrey);
      t.fill(w - 1, w, 0, h, kFrameGrey);
      t.fill(0, w, 0, 1, kFrameGrey);
      t.fill(0, w, h - 1, h, kFrameGrey);
    }
  }

  // The left and top guides lie on the first pixel inside their margins, the right and bottom ones
  // on the first pixel past the text area.
  if (margin_guides) {
    const int64_t xa = round64(s * layout.margin_left);
    const int64_t ya = round64(s * layout.margin_top);
    const int64_t xb = round64(s * (layout.page_width - layout.margin_right));
    const int64_t yb = round64(s * (layout.page_height - layout.margin_bottom));
    t.fill(xa, xa + 1, ya, yb, kGuideColour);
    t.fill(xb, xb + 1, ya, yb, kGuideColour);
    t.fill(xa, xb, ya, ya + 1, kGuideColour);
    t.fill(xa, xb, yb, yb + 1, kGuideColour);
  }

  if (page.background) {
    draw_background(t, *page.background, s, r0, r1);
  }

  draw_fills(t, page.fills, s, page_w);

  const std::vector<bool> drawn = pictures_within_budget(page);
  for (std::size_t i = 0; i < page.objects.size(); ++i) {
    const auto& item = page.objects[i];
    const int64_t top = round64(s * item.y);
    const uint32_t th = box_size(s * item.h);
    // Skips the decoding and scaling of objects outside the region; their pixels have still been
    // counted in the budget.
    if (top >= r1 || top + th <= r0) {
      continue;
    }
    if (item.barcode) {
      // The barcode is drawn on the canvas directly, without Target, so the shift from page rows
      // to canvas rows is passed along as −r0.
      draw_barcode(canvas, fonts, *item.barcode, item, s, -r0, y0, y1);
    } else if (drawn[i]) {
      draw_picture(t, item, s, top, th, r0, r1);
    }
  }

  for (const auto& run : page.runs) {
    draw_run(t, run, fonts, s, cache, r0, r1);
  }

  for (const auto& rule : page.rules) {
    const int64_t top = round64(s * rule.y0);
    // A rule 0.25 wide at s = 1 rounds to 0 and would vanish, so one row is kept.
    const int64_t th = std::max<int64_t>(round64(s * rule.width), 1);
    if (top >= r1 || top + th <= r0) {
      continue;
    }
    const int64_t xa = round64(s * rule.x0);
    const int64_t xb = round64(s * rule.x1);
    if (xa >= xb) {
      continue;
    }
    t.fill(xa, xb, top, top + th, from_rgb(rule.color.rgb));
  }

  for (const auto& box : page.borders) {
    draw_box(t, box, s, r0, r1);
  }

  // Comes after all page content, so that only the page's own overlays can cover it.
  stamp_overlay(canvas, fonts, layout, s, y0, y1);

  draw_fills(t, page.overlays, s, page_w);
  return canvas;
}

namespace {
// Renders rows 0 to page_rows as a single region. The BMP and PNG functions both go through here,
// so they encode the same pixels and report a missing page with the same error.
std::expected<Canvas, base::Error> render_whole_page(const layout::LayoutResult& layout,
                                                     const fontset::FontSet& fonts,
                                                     std::size_t index, float s, bool margin_guides,
                                                     GlyphCache& cache) {
  if (index >= layout.pages.size()) {
    return std::unexpected(base::Error{"sayfa yok: " + std::to_string(index)});
  }
  return render_page_region(layout.pages[index], layout, fonts, s, margin_guides, cache, 0,
                            page_rows(layout, s));
}
} // namespace

std::expected<std::vector<uint8_t>, base::Error>
render_page_bmp(const layout::LayoutResult& layout, const fontset::FontSet& fonts,
                std::size_t index, float s, bool margin_guides, GlyphCache& cache) {
  auto canvas = render_whole_page(layout, fonts, index, s, margin_guides, cache);
  if (!canvas) {
    return std::unexpected(canvas.error());
  }
  return canvas->to_bmp();
}

std::expected<std::vector<uint8_t>, base::Error>
render_page_png(const layout::LayoutResult& layout, const fontset::FontSet& fonts,
                std::size_t index, float s, bool margin_guides, GlyphCache& cache) {
  auto canvas = render_whole_page(layout, fonts, index, s, margin_guides, cache);
  if (!canvas) {
    return std::unexpected(canvas.error());
  }
  return canvas->to_png();
}

} // namespace snapshot
