// The laid-out document: pages of painted items (glyph runs, rectangles,
// rules, images, barcodes, a background) plus the geometry that caret
// handling needs. Plain data, built once by layout and then only read; the
// renderer, the caret index, PDF export and the engine read it field by field.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "udf-model/document.h"
#include "udf-model/shared.h"

namespace layout {

using udf_model::Color;

// Offset of an item that stands for no source character: list numbers and
// bullets, formatting marks, and copies of content repeated on several pages
// (headers, footers, repeated table rows). Consumers mapping positions to
// offsets skip these.
inline constexpr std::size_t kNoOffset = std::numeric_limits<std::size_t>::max();

// Highlight colour meaning "no highlight".
inline constexpr uint32_t kNoHighlight = 0xFFFFFF;

// PlacedGlyph::offset of a glyph that stands for no source character.
inline constexpr uint32_t kNoGlyphOffset = std::numeric_limits<uint32_t>::max();

struct PlacedGlyph {
  float x = 0;       // absolute x of the glyph origin on the baseline
  float advance = 0; // points, at the run's size
  // First character of the glyph's cluster, relative to its run's base, or
  // kNoGlyphOffset. Read through Page::glyph_offset.
  uint32_t offset = kNoGlyphOffset;
  uint16_t glyph = 0;
};
// Long documents hold millions of glyphs: each costs 16 bytes on every target.
static_assert(sizeof(PlacedGlyph) == 16);

// Glyphs of one font, size and colour on one baseline, left to right.
struct GlyphRun {
  std::string family; // as later given to the font resolver
  float size = 0;
  bool bold = false;
  bool italic = false;
  Color color{0};
  Color background{kNoHighlight}; // painted behind the glyphs unless kNoHighlight
  float baseline = 0;
  // The smallest source offset of the glyphs, stored like the other offsets
  // of its page or block, or kNoOffset when no glyph stands for a character:
  // moving a run's text moves this alone. A run lies within one line, so its
  // glyphs' offsets all fit 32 bits above it.
  std::size_t base = kNoOffset;
  std::vector<PlacedGlyph> glyphs;

  // The stored offset of one of the run's glyphs, or kNoOffset.
  std::size_t stored_offset(const PlacedGlyph& g) const {
    return g.offset == kNoGlyphOffset ? kNoOffset : base + g.offset;
  }
  // Appends a glyph standing for the stored offset `offset` (kNoOffset for
  // none), lowering the base when the glyph lies before it (right-to-left
  // text): glyphs mostly come in offset order, so that is rare.
  void add_glyph(float x, float advance, std::size_t offset, uint16_t glyph) {
    uint32_t rel = kNoGlyphOffset;
    if (offset != kNoOffset) {
      if (base == kNoOffset) {
        base = offset;
      } else if (offset < base) {
        const std::size_t down = base - offset;
        for (PlacedGlyph& g : glyphs) {
          if (g.offset != kNoGlyphOffset) {
            assert(g.offset + down < kNoGlyphOffset);
            g.offset = static_cast<uint32_t>(g.offset + down);
          }
        }
        base = offset;
      }
      assert(offset - base < kNoGlyphOffset);
      rel = static_cast<uint32_t>(offset - base);
    }
    glyphs.push_back(PlacedGlyph{x, advance, rel, glyph});
  }
  // Makes every glyph one that stands for no source character (a copy).
  void drop_offsets() {
    for (PlacedGlyph& g : glyphs) {
      g.offset = kNoGlyphOffset;
    }
    base = kNoOffset;
  }
};

struct FillRect {
  float x = 0, y = 0, w = 0, h = 0;
  Color color{0};
};

// A stroked segment; underline and strike-through rules are horizontal.
struct RuleLine {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width = 0;
  Color color{0};
};

// Side bits of a BorderBox.
inline constexpr uint8_t kSideLeft = 1;
inline constexpr uint8_t kSideTop = 2;
inline constexpr uint8_t kSideRight = 4;
inline constexpr uint8_t kSideBottom = 8;
inline constexpr uint8_t kSidesAll = 15;

// Rectangle sides drawn as strokes inside the rectangle, at least one device
// pixel wide.
struct BorderBox {
  float x = 0, y = 0, w = 0, h = 0;
  float width = 0;
  Color color{0};
  uint8_t sides = kSidesAll;
};

// An inline image (base64 text of the image file, shared with the document)
// or, when `barcode` is present, a Code 39 barcode of that text.
struct PlacedObject {
  udf_model::SharedText image;
  std::optional<std::string> barcode;
  std::size_t offset = kNoOffset;
  float x = 0, y = 0, w = 0, h = 0;
  // How far the object reaches below its baseline, never more than h; the
  // baseline is at y + h - descent.
  float descent = 0;
};

// A caret place without a glyph: an empty line or a paragraph end.
struct CaretAnchor {
  std::size_t offset = 0;
  float x0 = 0, x1 = 0;
  float top = 0;
  float height = 0;
  float baseline = 0;
};

// The start of one placed line. `offset` is that of the first leading space
// or tab when the line begins with white space, else kNoOffset.
struct LineLead {
  std::size_t offset = kNoOffset;
  float baseline = 0;
  float x = 0; // where the content starts after alignment
};

struct GridRow {
  std::size_t row = 0; // index in its table, counted over all pages
  float top = 0, bottom = 0;
};

// The part of one table that lies on one page.
struct TableGrid {
  std::vector<float> col_edges; // every column boundary, left to right
  std::vector<GridRow> rows;
  std::size_t table = 0; // text offset of the table element
  float top = 0, bottom = 0;
};

struct CellRect {
  std::size_t offset = 0; // where the cell's content begins
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// Where a page background comes from: the document's "bgImageData" (base64,
// shared by every page of a result) or its "bgImageSource", a name of an image
// source known to the painter.
struct BackgroundData {
  udf_model::SharedText data;
};
struct BackgroundName {
  std::string name;
};
using BackgroundSource = std::variant<BackgroundData, BackgroundName>;

struct PageBackground {
  BackgroundSource source;
  float x = 0, y = 0, w = 0, h = 0;
};

// Painting order: background, fills, objects, runs (highlight, then glyphs),
// rules, borders, the watermark, overlays. anchors, tables, cells and leads
// serve caret placement and hit testing and are never painted.
struct Page {
  std::vector<FillRect> fills;
  std::vector<GlyphRun> runs;
  std::vector<RuleLine> rules;
  std::vector<PlacedObject> objects;
  std::vector<BorderBox> borders;
  std::vector<CaretAnchor> anchors;
  std::vector<FillRect> overlays;
  std::vector<TableGrid> tables;
  std::vector<CellRect> cells;
  std::vector<LineLead> leads;
  std::optional<PageBackground> background;
  // The source offsets of the page's runs (their bases), objects, anchors,
  // cells and leads are stored relative to `base`, the smallest of them (0
  // when the page has none), so that a page whose text moved is moved by one
  // addition. The tables' starts are stored relative to it too (modulo 2^64:
  // a table begun on an earlier page starts below it).
  std::size_t base = 0;

  // The source offset a stored offset of this page stands for; kNoOffset
  // stays itself.
  std::size_t offset_of(std::size_t stored) const {
    return stored == kNoOffset ? kNoOffset : base + stored;
  }
  // The source offset of a glyph of one of the page's runs, or kNoOffset.
  std::size_t glyph_offset(const GlyphRun& run, const PlacedGlyph& g) const {
    return offset_of(run.stored_offset(g));
  }
  // The start of a table of this page, TableGrid::table as stored.
  std::size_t table_of(std::size_t stored) const { return base + stored; }

  // A 64-bit value of everything painted on the page, equal for equal pages
  // on every run; caret data (offsets, anchors, grids, leads) is left out.
  uint64_t fingerprint() const;
};

// Content measured before it is put on a page (a header, a footer, a table
// cell). Positions are relative to the block's top until it is placed.
struct Block {
  std::vector<GlyphRun> runs;
  std::vector<RuleLine> rules;
  std::vector<CaretAnchor> anchors;
  std::vector<PlacedObject> objects;
  std::vector<BorderBox> borders;
  std::vector<LineLead> leads;
  std::vector<float> line_bottoms; // block height reached after each line
  float height = 0;
};

struct CaretIndex; // layout/caret.h

// A page of a relayout that is page `page` of the previous result with every
// source offset moved by `shift` (modulo 2^64) and all else equal.
struct PageOrigin {
  std::size_t page = 0;
  std::size_t shift = 0;
};

inline constexpr std::size_t kNoPage = std::numeric_limits<std::size_t>::max();

// One body line of a page as the layout placed it: its top and baseline,
// where its runs, anchors and leads end in the page's lists (they begin
// where the line before ends, the first line's at 0), and, for a line of a
// previous page moved here, that page, its baseline there and the shift of
// its offsets (modulo 2^64).
struct PageLine {
  float top = 0;
  float baseline = 0;
  std::size_t runs_end = 0, anchors_end = 0, leads_end = 0;
  std::size_t from = kNoPage;
  float from_baseline = 0;
  std::size_t shift = 0;
};

// The origins of a relayout's pages, for the caret index to reuse what it
// built of the previous result; `from` and `made` name the layout calls
// (0 for none).
struct PageOrigins {
  uint64_t from = 0;
  uint64_t made = 0;
  std::vector<std::optional<PageOrigin>> pages;
  // Per page, the page of the previous result that it paints exactly as
  // (every painted field and the background equal), so that its strip
  // signatures are that page's.
  std::vector<std::optional<std::size_t>> painted;
  // Per page, the page of the previous result whose body it took over whole
  // (what the finishing passes added may differ): where a view that keeps
  // an image per page finds what it showed.
  std::vector<std::optional<std::size_t>> source;
  // The body lines of page p are lines[line_at[p], line_at[p + 1]) when the
  // page's body is made of such lines only, each drawn on one baseline with
  // no object, and the page holds no object and no cell; otherwise the range
  // is empty.
  std::vector<PageLine> lines;
  std::vector<std::size_t> line_at;
};

struct LayoutResult {
  std::vector<Page> pages; // never empty
  std::optional<std::string> watermark;
  // Page geometry after orientation: a landscape page has the long side as
  // width and its margins rotated.
  float page_width = 0;
  float page_height = 0;
  float margin_left = 0;
  float margin_top = 0;
  float margin_right = 0;
  float margin_bottom = 0;
  float body_top = 0;    // where body text starts on a page with the header
  float body_bottom = 0; // where body text ends on a page with the footer
  float watermark_opacity = 0;

  // A new caret index of the pages (layout/caret.h); the result is unchanged.
  CaretIndex caret_index() const;
};

} // namespace layout
