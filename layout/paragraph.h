// Paragraph layout: indents, list-marker position, and the breaking of a
// paragraph's tokens into lines with tab stops, justification gaps and
// long-word splitting. Table cells and headers and footers lay paragraphs into
// blocks; the document driver runs the same line breaking onto pages.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "layout/items.h"
#include "layout/lines.h"
#include "layout/lists.h"
#include "layout/options.h"
#include "layout/result.h"
#include "udf-model/document.h"

namespace layout {

// Where the lines of one paragraph go, fixed before breaking starts.
struct ParagraphGeometry {
  float left = 0; // the caller's bounds (cell content edges, header edges, margins)
  float right = 0;
  float para_left = 0;   // after the left indent
  float para_right = 0;  // after the right indent
  float first_start = 0; // line start x of the first line
  float cont_start = 0;  // line start x of every later line
  float break_limit = 0; // words stay left of this x
};

// Receives every finished line.
class LineSink {
public:
  virtual ~LineSink() = default;
  virtual void emit(const BrokenLine& line) = 0;
};

// Breaks the tokens into lines and hands each to `sink`, the last one with
// `last` set. `has_marker` and `in_cell` decide the two cell-only moves: an
// empty first line that carries the marker before a word too wide for the
// cell, and moving a line start left so such an item ends at the limit.
void place_tokens(std::span<const Token> tokens, const udf_model::ParagraphStyle& style,
                  const ParagraphGeometry& geometry, bool has_marker, bool in_cell, LineSink& sink);

// The first-line indent, from the paragraph's left edge, pushed right so that
// the first line starts a small gap after the list marker's last glyph.
float first_indent_after_marker(std::span<const MarkerGlyph> marker, float para_left,
                                float first_indent);

// One flag per item of a word: true where a line may break after the item.
std::vector<bool> long_word_break_after(std::span<const Item> items);

// Lays one paragraph out between left and right and appends it to `block`
// (space above, lines, space below). `start_offset` is the paragraph's first
// character offset (the caret place of an empty line), `number` its list
// marker text (empty when none), `in_cell` true inside table cells.
void layout_paragraph_into(Block& block, const udf_model::Paragraph& paragraph,
                           std::u32string_view text, FontResolver& resolver, float left,
                           float right, const LayoutOptions& options, std::size_t start_offset,
                           std::string_view number, bool in_cell);

} // namespace layout
