// Building, caching and tiling the rotated registry-number stamp. Tiles are
// placed in page coordinates, so a page drawn in strips shows the same stamp
// as the page drawn whole.
#include "snapshot/stamp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "base/numeric.h"
#include "base/utf.h"
#include "raster/rasterize.h"
#include "snapshot/cache.h"

namespace snapshot {
namespace {

// Renders a text once as a coverage mask turned by 40 degrees and repeats it over a page in a
// fixed grid. stamp_overlay asks overlay_mask for the mask, which looks in the shared cache and
// calls build_mask only when nothing usable is there. build_mask sets the glyphs on a straight
// baseline, then samples that picture into a rotated one. The grid is counted from the page's own
// origin, and the region's rows only choose which part of it is blended.
constexpr std::string_view kStampFamily = "Arial";
constexpr float kCos40 = 0.76604444f;
constexpr float kSin40 = 0.64278758f;
// Emptied whole before an insertion once it holds four entries.
constexpr std::size_t kOverlayCacheMax = 3;

using MaskKey = std::pair<uint64_t, uint32_t>;

ClearingCache<MaskKey, OverlayMask>& mask_cache() {
  static ClearingCache<MaskKey, OverlayMask> cache(kOverlayCacheMax);
  return cache;
}

// Rounded and limited to +-2^62, so that sums and differences of two such
// values (a top plus a height) never overflow, whatever the document says.
int64_t round64(float v) {
  constexpr int64_t kLimit = int64_t{1} << 62;
  return std::clamp<int64_t>(base::round_to<int64_t>(v), -kLimit, kLimit);
}

// Adding 0.5 before the truncating cast rounds to nearest: a = 0.5, c = 255, old = 0 gives 127.5 +
// 0.5 = 128. The clamp keeps the cast within a byte.
uint8_t blend_channel(float a, float c, uint8_t old) {
  const float v = a * c + (1.0f - a) * static_cast<float>(old) + 0.5f;
  return static_cast<uint8_t>(base::clamp(v, 0.0f, 255.0f));
}

struct Placed {
  int64_t x = 0;
  raster::Coverage coverage;
};

// Works in two passes, first an upright mask and then its rotation. Returns null when the face has
// no units per em, when no ink reaches column 0 or beyond, or when either mask would exceed
// kMaxStampMaskPixels.
std::shared_ptr<const OverlayMask> build_mask(const fontset::FontSet& fonts, std::string_view text,
                                              float p) {
  const font::Font& face = fonts.select(kStampFamily, true, false);
  const uint16_t upem = face.units_per_em;
  if (upem == 0) {
    return nullptr;
  }
  std::vector<Placed> placed;
  // Rasterized glyphs by index, so a repeated character is rasterized once per build.
  std::map<uint16_t, raster::Coverage> masks;
  float pen = 0;
  bool any = false;
  // Only glyphs with ink move these limits. Until one does, they hold opposite extremes whose
  // difference would overflow, so they may be subtracted only after `any` is set.
  int64_t min_top = std::numeric_limits<int64_t>::max();
  int64_t max_bottom = std::numeric_limits<int64_t>::min();
  int64_t max_right = 0;
  font::Outline outline;
  for (char32_t c : base::decode_utf8_lossy(text)) {
    const uint16_t glyph = face.glyph_for_char(c).value_or(0);
    const float advance = static_cast<float>(face.advance(glyph).value_or(0));
    auto known = masks.find(glyph);
    if (known == masks.end()) {
      // A glyph without an outline is remembered as empty coverage: it leaves no ink, but the pen
      // still moves by its advance.
      known = masks
                  .emplace(glyph, face.outline_into(glyph, outline)
                                      ? raster::rasterize(outline, upem, p)
                                      : raster::Coverage{})
                  .first;
    }
    Placed item;
    item.coverage = known->second;
    item.x = round64(pen);
    if (!item.coverage.empty()) {
      any = true;
      min_top = std::min<int64_t>(min_top, item.coverage.top);
      max_bottom = std::max<int64_t>(max_bottom, int64_t{item.coverage.top} + item.coverage.height);
      max_right = std::max<int64_t>(max_right, item.x + item.coverage.left + item.coverage.width);
      placed.push_back(std::move(item));
    }
    // The pen stays fractional and is rounded only when a glyph is placed, so rounding errors do
    // not add up. An advance of 1024 at 2048 units per em and p = 22 moves it by 11 pixels.
    pen += advance * p / static_cast<float>(upem);
    // A text wider than any mask we would build: stop reading it.
    if (any && static_cast<uint64_t>(max_right) >
                   kMaxStampMaskPixels / static_cast<uint64_t>(max_bottom - min_top + 2)) {
      return nullptr;
    }
  }
  if (!any || max_right < 1) {
    return nullptr;
  }
  const int64_t mw = std::max<int64_t>(max_right + 2, 1);
  const int64_t mh = std::max<int64_t>(max_bottom - min_top + 2, 1);
  // The test in the loop left out the two spare columns, so the final size is checked again before
  // allocating.
  if (static_cast<uint64_t>(mw) * static_cast<uint64_t>(mh) > kMaxStampMaskPixels) {
    return nullptr;
  }
  std::vector<uint8_t> flat(static_cast<std::size_t>(mw * mh), 0);
  for (const auto& item : placed) {
    const auto& cov = item.coverage;
    for (uint32_t r = 0; r < cov.height; ++r) {
      const int64_t row = int64_t{cov.top} - min_top + r;
      if (row < 0 || row >= mh) {
        continue;
      }
      for (uint32_t c = 0; c < cov.width; ++c) {
        // Negative when the first glyph's ink starts left of the pen origin; that part is cut off.
        const int64_t col = item.x + cov.left + c;
        if (col < 0 || col >= mw) {
          continue;
        }
        uint8_t& dst = flat[static_cast<std::size_t>(row * mw + col)];
        // The larger value wins where glyphs overlap, so a shared pixel can't wrap past 255.
        dst = std::max(dst, cov.data[std::size_t{r} * cov.width + c]);
      }
    }
  }

  // Rotation: a source point (u, v), v from the baseline, lands at
  // X = u cos + v sin, Y = v cos − u sin.
  const float fmw = static_cast<float>(mw);
  const float top = static_cast<float>(min_top);
  const float bottom = static_cast<float>(min_top + mh);
  // Example: mw = 100, rows -20 to 2. The corners give x from -12.86 to 77.89 and y from -79.60 to
  // 1.53, so x0 = -13, y0 = -80 and the rotated mask is 91 × 82.
  const float corners[4][2] = {{0, top}, {fmw, top}, {0, bottom}, {fmw, bottom}};
  float min_x = std::numeric_limits<float>::infinity(), max_x = -min_x;
  float min_y = min_x, max_y = -min_x;
  for (const auto& c : corners) {
    const float x = c[0] * kCos40 + c[1] * kSin40;
    const float y = c[1] * kCos40 - c[0] * kSin40;
    min_x = base::fmin(min_x, x);
    max_x = base::fmax(max_x, x);
    min_y = base::fmin(min_y, y);
    max_y = base::fmax(max_y, y);
  }
  const int64_t x0 = base::saturating_cast<int64_t>(std::floor(min_x));
  const int64_t y0 = base::saturating_cast<int64_t>(std::floor(min_y));
  const int64_t dw = std::max<int64_t>(base::saturating_cast<int64_t>(std::ceil(max_x)) - x0, 1);
  const int64_t dh = std::max<int64_t>(base::saturating_cast<int64_t>(std::ceil(max_y)) - y0, 1);
  // The upright box of a rotated strip can be far larger than the strip (7462 pixels against 2200
  // in the example), so it needs its own check.
  if (static_cast<uint64_t>(dw) * static_cast<uint64_t>(dh) > kMaxStampMaskPixels) {
    return nullptr;
  }
  auto mask = std::make_shared<OverlayMask>();
  mask->width = static_cast<uint32_t>(dw);
  mask->height = static_cast<uint32_t>(dh);
  mask->data.assign(static_cast<std::size_t>(dw * dh), 0);
  // Walks the destination and looks up the nearest source pixel by the inverse rotation; walking
  // the source instead would leave holes. In the example i = 13, j = 80 is x = 0, y = 0, which
  // reads column 0, row 20: the pen origin.
  for (int64_t j = 0; j < dh; ++j) {
    const float y = static_cast<float>(y0 + j);
    for (int64_t i = 0; i < dw; ++i) {
      const float x = static_cast<float>(x0 + i);
      const int64_t sc = round64(x * kCos40 - y * kSin40);
      const int64_t sr = round64(y * kCos40 + x * kSin40 - top);
      if (sc < 0 || sc >= mw || sr < 0 || sr >= mh) {
        continue;
      }
      mask->data[static_cast<std::size_t>(j * dw + i)] =
          flat[static_cast<std::size_t>(sr * mw + sc)];
    }
  }
  mask->ox = -static_cast<float>(x0);
  mask->oy = -static_cast<float>(y0);
  return mask;
}

} // namespace

std::shared_ptr<const OverlayMask> overlay_mask(const fontset::FontSet& fonts,
                                                std::string_view text, float size_px) {
  const MaskKey key{fnv1a64(text), std::bit_cast<uint32_t>(size_px)};
  // An entry can exist and still hold a null pointer, hence both tests.
  if (auto hit = mask_cache().get(key); hit && *hit) {
    return *hit;
  }
  auto mask = build_mask(fonts, text, size_px);
  if (mask) {
    mask_cache().put(key, mask);
  }
  return mask;
}

void stamp_overlay(Canvas& canvas, const fontset::FontSet& fonts,
                   const layout::LayoutResult& layout, float s, uint32_t y0, uint32_t y1) {
  if (!layout.watermark) {
    return;
  }
  const auto mask = overlay_mask(fonts, *layout.watermark, kStampSizePt * s);
  if (!mask) {
    return;
  }
  const float wp = s * layout.page_width + 200.0f;
  const float hp = s * layout.page_height + 200.0f;
  // The limits are the first tile column (10) and row (-200) of the loops below.
  if (!(wp >= 10.0f) || !(hp >= -200.0f)) {
    return; // also a NaN page size: no tile row or column qualifies
  }
  const float alpha = layout.watermark_opacity;
  const int64_t dh = mask->height;
  const int64_t dw = mask->width;
  const int64_t oy = base::saturating_cast<int64_t>(mask->oy);
  const int64_t ox = base::saturating_cast<int64_t>(mask->ox);
  // Two mask heights per step leave an empty band between tile rows; the minimum of 1 keeps the
  // loop advancing.
  const int64_t row_step = std::max<int64_t>(2 * dh, 1);
  const int64_t col_step = std::max<int64_t>(dw, 1);
  // Tile positions are whole numbers, so stepping integers walks the same
  // positions as the float loop while staying bounded by the page size.
  const int64_t ty_end = base::saturating_cast<int64_t>(std::floor(base::fmin(hp, 1e15f)));
  const int64_t tx_end = base::saturating_cast<int64_t>(std::floor(base::fmin(wp, 1e15f)));
  for (int64_t ty = -200; ty <= ty_end; ty += row_step) {
    const int64_t top = ty - oy;
    if (top >= int64_t{y1}) {
      break;
    }
    if (top + dh <= int64_t{y0}) {
      // Skip straight to the last tile row that still ends above the region.
      const int64_t rows_above = (int64_t{y0} - (top + dh)) / row_step;
      // One step less than counted, because `continue` adds the last. With dh = 82, oy = 80 and y0
      // = 1000, the first row ends at -198 and rows_above is 1198 / 164 = 7: ty goes from -200 to
      // 784, then 948. That tile ends at 950, and the next, from 1032, is the first that can show.
      if (rows_above > 0) {
        ty += (rows_above - 1) * row_step;
      }
      continue;
    }
    const int64_t r_first = std::max<int64_t>(int64_t{y0} - top, 0);
    const int64_t r_end = std::min<int64_t>(int64_t{y1} - top, dh);
    for (int64_t tx = 10; tx <= tx_end; tx += col_step) {
      const int64_t left = tx - ox;
      if (left >= int64_t{canvas.width}) {
        break;
      }
      // Mask columns left of the canvas are skipped: tx = 10 with ox = 13 gives left = -3 and
      // starts at column 3.
      const int64_t c_first = std::max<int64_t>(-left, 0);
      const int64_t c_end = std::min<int64_t>(int64_t{canvas.width} - left, dw);
      for (int64_t r = r_first; r < r_end; ++r) {
        // Canvas row 0 is page row y0; the check covers a canvas shorter than the region.
        const int64_t canvas_row = top + r - int64_t{y0};
        if (canvas_row < 0 || canvas_row >= int64_t{canvas.height}) {
          continue;
        }
        for (int64_t c = c_first; c < c_end; ++c) {
          const uint8_t m = mask->data[static_cast<std::size_t>(r * dw + c)];
          if (m == 0) {
            continue;
          }
          const float a = alpha * static_cast<float>(m) / 255.0f;
          // Written as a negation so that a NaN opacity draws nothing.
          if (!(a > 0.0f)) {
            continue;
          }
          const float op = base::fmin(a, 1.0f);
          Rgb& px = canvas.at(static_cast<uint32_t>(left + c), static_cast<uint32_t>(canvas_row));
          // Blends towards pure blue: white at op = 0.2 becomes (204, 204, 255).
          px.r = blend_channel(op, 0.0f, px.r);
          px.g = blend_channel(op, 0.0f, px.g);
          px.b = blend_channel(op, 255.0f, px.b);
        }
      }
    }
  }
}

std::size_t overlay_cache_size() {
  return mask_cache().size();
}

void clear_overlay_cache() {
  mask_cache().clear();
}

} // namespace snapshot
