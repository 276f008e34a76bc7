// Line layouts of body paragraphs kept from one layout call to the next, so
// that relayout after an edit breaks only the paragraphs the edit changed.
// An entry holds everything line breaking read (the paragraph, its text, its
// list number, the page bounds, the options that reach it) and is used only
// when all of it is equal again; character offsets are stored relative to the
// paragraph's start, so text inserted before a paragraph leaves it reusable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "layout/items.h"
#include "layout/lines.h"
#include "layout/lists.h"
#include "layout/style.h"
#include "udf-model/document.h"

namespace layout {

// One line as line breaking handed it over, its items a slice of the
// entry's item list.
struct CachedLine {
  std::size_t first = 0, count = 0;
  float start_x = 0;
  uint32_t gaps = 0;
  bool last = false;
  std::optional<EndCaret> end_caret; // offset relative to the paragraph start
  float trailing = 0;
  std::size_t lead_offset = kNoOffset; // relative, or kNoOffset
};

struct CachedParagraph {
  // What the lines were made from.
  udf_model::ParagraphStyle style;
  std::vector<udf_model::Inline> inlines;
  std::size_t base = 0; // the paragraph start the inlines were read at
  std::u32string text;  // the characters its inlines cover
  std::string number;
  float page_left = 0, page_width = 0, page_right = 0;
  float word_spacing = 0, line_height_scale = 0;
  // The line layout.
  StyleTable styles;
  ResolvedStyle default_style;
  std::vector<InlineObject> objects;
  std::vector<MarkerGlyph> marker;
  std::vector<LineItem> items; // offsets relative to the paragraph start
  std::vector<CachedLine> lines;
  float para_right = 0;
  uint64_t used = 0; // the layout call that last used the entry
};

class LineCache {
public:
  // Forgets every entry (after the fonts changed).
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

  // Called by the layout driver only.
  std::unordered_multimap<uint64_t, CachedParagraph>& entries() { return entries_; }
  uint64_t begin_call() { return ++calls_; }
  // Drops the entries the last call did not use.
  void end_call();

private:
  std::unordered_multimap<uint64_t, CachedParagraph> entries_;
  uint64_t calls_ = 0;
};

} // namespace layout
