// The page region renderer: draws the page rows y0..y1−1 of one laid-out
// page at a scale into a white canvas as wide as the page. Every page image
// of the system (engine strips, page bitmaps, printing, whole-page files)
// comes from here.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "layout/result.h"
#include "raster/rasterize.h"
#include "snapshot/canvas.h"
#include "snapshot/fontset.h"

namespace snapshot {

// The masks of one face at one size: family exactly as the run names it,
// size in quarter pixels, style. A glyph is cached under this and its id.
struct GlyphFaceKey {
  std::string family;
  uint32_t quarter_px = 0;
  bool bold = false;
  bool italic = false;
  auto operator<=>(const GlyphFaceKey&) const = default;
};

// Coverage with the text gamma applied, owned by the caller; the renderer
// only adds entries. One cache must not serve two renders at once. A run
// looks its face up once and then each glyph by id alone, so that the
// family string is neither copied nor compared per glyph.
class GlyphCache {
public:
  using Glyphs = std::unordered_map<uint16_t, raster::Coverage>;
  // The masks of one face at one size, added empty on first use. The
  // reference and the masks in it stay valid until clear().
  Glyphs& face(const GlyphFaceKey& key);
  const raster::Coverage& insert(Glyphs& face, uint16_t glyph, raster::Coverage coverage);
  std::size_t size() const { return size_; }
  // How many glyphs were rasterised into this cache (for tests and benches).
  uint64_t rasterised() const { return rasterised_; }
  // The outline each new mask is read into, reused so that a miss does not
  // allocate for it.
  font::Outline& outline() { return outline_; }
  void clear() {
    faces_.clear();
    size_ = 0;
  }

private:
  std::map<GlyphFaceKey, Glyphs> faces_;
  std::size_t size_ = 0;
  uint64_t rasterised_ = 0;
  font::Outline outline_;
};

// The page rows a glyph run of this face can ink at scale s, as a half-open
// range [first, end): from the face's ascent (its head box or hhea ascender,
// whichever is higher, and never less than one em) to its descent (never
// less than 0.4 em), one pixel of margin each side for coverage rounding.
// Used alike by the renderer's skip test and by the band signatures, so that
// strips drawn one by one equal one render of the page.
struct RowSpan {
  int64_t first = 0;
  int64_t end = 0;
};
RowSpan run_row_span(const layout::GlyphRun& run, const font::Font& face, float s);

// Which of the page's objects that are pictures are drawn: in page order,
// each distinct picture counted once, those whose decoded pixels fit the
// page's budget (udf_model::limits::kMaxPagePicturePixels); pictures that do
// not decode are never drawn. Every region of a page draws the same ones.
std::vector<bool> pictures_within_budget(const layout::Page& page);

// Draws rows y0..y1−1 (one row when y1 ≤ y0). `margin_guides` adds the
// light margin rectangle.
Canvas render_page_region(const layout::Page& page, const layout::LayoutResult& layout,
                          const fontset::FontSet& fonts, float s, bool margin_guides,
                          GlyphCache& cache, uint32_t y0, uint32_t y1);

// Pixel rows of a page at scale s: ceil(s × page height), saturated.
uint32_t page_rows(const layout::LayoutResult& layout, float s);
uint32_t page_columns(const layout::LayoutResult& layout, float s);

// One whole page (rows 0 to ceil(s × page height)) as a BMP or PNG file;
// "sayfa yok: " and the index when the layout has no such page.
std::expected<std::vector<uint8_t>, base::Error>
render_page_bmp(const layout::LayoutResult& layout, const fontset::FontSet& fonts,
                std::size_t index, float s, bool margin_guides, GlyphCache& cache);
std::expected<std::vector<uint8_t>, base::Error>
render_page_png(const layout::LayoutResult& layout, const fontset::FontSet& fonts,
                std::size_t index, float s, bool margin_guides, GlyphCache& cache);

} // namespace snapshot
