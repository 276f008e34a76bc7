// Line placement: a broken line (items at x relative to the line start) is
// measured, aligned or justified, grouped into glyph runs by style, given its
// underline and strike-through rules, objects with their frames, caret places
// and the list marker, and written into a block or onto the page being filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layout/items.h"
#include "layout/lists.h"
#include "layout/result.h"
#include "layout/style.h"

namespace layout {

class Pager;

// One item placed on a line by line breaking.
struct LineItem {
  uint32_t style = 0; // index into the paragraph's style table
  float x = 0;        // relative to the line's start x
  float width = 0;
  uint32_t gaps = 0;   // justification gaps on this line before the item
  uint32_t offset = 0; // in the document text, characters
  int32_t object = -1; // index into the paragraph's object list, or -1
  uint16_t glyph = 0;
};
// A line cache keeps one item a character for the lines of about 1,000
// pages: an object's height and descent are read from the object.
static_assert(sizeof(LineItem) <= 28);

// The caret place after a line's last space or tab.
struct EndCaret {
  std::size_t offset = 0;
  float x = 0;
};

// A line as line breaking hands it over.
struct BrokenLine {
  std::span<const LineItem> items;
  float start_x = 0;
  uint32_t gaps = 0;
  bool last = false;
  std::optional<EndCaret> end_caret;
  float trailing = 0;                  // space width kept free at the right end
  std::size_t lead_offset = kNoOffset; // first leading space or tab, if any
};

// What stays fixed for all lines of one paragraph. The marker is emitted
// with the first line that is emitted and `marker_emitted` then set.
struct LineContext {
  const StyleTable* styles = nullptr;
  const ResolvedStyle* default_style = nullptr;
  std::span<const InlineObject> objects;
  std::span<const MarkerGlyph> marker;
  float line_spacing = 0;
  uint8_t alignment = 0; // 0 left, 1 centre, 2 right, 3 justified
  float right = 0;       // paragraph right x
  std::size_t start_offset = 0;
  float line_height_scale = 1.0f;
  // Added to every item's offset (in the items' own width) as it is placed:
  // lines kept from where their paragraph stood before.
  uint32_t item_shift = 0;
  bool marker_emitted = false;
};

// The lists a line writes into (those of a page or of a block).
struct LineTargets {
  std::vector<GlyphRun>* runs;
  std::vector<RuleLine>* rules;
  std::vector<PlacedObject>* objects;
  std::vector<BorderBox>* borders;
  std::vector<LineLead>* leads;
  std::vector<CaretAnchor>* anchors;

  static LineTargets of(Page& page);
  static LineTargets of(Block& block);
};

// Largest size, ascent, descent and line gap over the default style and the
// styles of the items; objects also count with their height and descent.
struct LineMetrics {
  float size = 0;
  float ascent = 0;
  float descent = 0;
  float line_gap = 0;
};
LineMetrics line_metrics(const ResolvedStyle& default_style, const StyleTable& styles,
                         std::span<const InlineObject> objects, std::span<const LineItem> items);

// round(scale x (gap + descent + ascent)) + round(line_spacing x size), each
// rounded half away from zero to whole points.
float line_height(const LineMetrics& metrics, float line_height_scale, float line_spacing);

// Places the items of one line with its top at y and the given ascent,
// aligned between x and right. Returns the alignment shift added to every x.
float place_line(const LineTargets& targets, std::span<const InlineObject> objects,
                 std::span<const LineItem> items, const StyleTable& styles, float x, float right,
                 uint8_t alignment, uint32_t gaps, bool last, float y, float ascent, float trailing,
                 std::size_t lead_offset, uint32_t item_shift = 0);

// Emits one line at the block's height, then grows the height by the line
// and records it in line_bottoms.
void emit_line_into_block(Block& block, LineContext& context, const BrokenLine& line);

// Writes the marker's run on the baseline, when it is due (the line emitted
// now is the paragraph's first): the last run of its line.
void emit_marker(const LineTargets& targets, LineContext& context, float baseline);

// Emits one body line onto the pager's page being filled, after the pending
// space and the page-break test.
void emit_line_onto_page(Pager& pager, std::optional<float>& pending_space, LineContext& context,
                         const BrokenLine& line);
// The same with the line's metrics (line_metrics of its items) at hand.
void emit_line_onto_page(Pager& pager, std::optional<float>& pending_space, LineContext& context,
                         const BrokenLine& line, const LineMetrics& metrics);
// Emits one body line onto the pager's page being filled at the top y that
// Pager::line_slot gave for its height.
void emit_line_at_top(Pager& pager, LineContext& context, const BrokenLine& line, float y,
                      float height, const LineMetrics& metrics);

} // namespace layout
