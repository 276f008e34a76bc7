// Leaf pruning around a deletion: paragraphs without inlines and page breaks
// are held in the text only by their line feed, so the elements whose text a
// deletion removes are dropped before the cut and the leaves whose line feed
// is gone are reaped after it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "udf-model/document.h"

namespace editor_core {
class Editor;
}

namespace editor_core::offsets {

using Offset = udf_model::Offset;

// Walks the new text forwards only, holding one character and its index.
class CharReader {
public:
  explicit CharReader(std::string_view text);
  // Moves forward to `index` (never backwards); false when the text ends
  // before it. At the end of the text, current() is none.
  bool seek(Offset index);
  Offset index() const { return index_; }
  bool at_end() const { return pos_ >= text_.size(); }
  char32_t current() const { return current_; }

private:
  void load();
  std::string_view text_;
  std::size_t pos_ = 0; // byte position of the current character
  Offset index_ = 0;
  char32_t current_ = 0;
  std::size_t current_len_ = 0;
};

// Characters of a text read on demand: forwards from the last one asked,
// from the start again when asked for an earlier one.
class LazyChars {
public:
  explicit LazyChars(std::string_view text) : text_(text), reader_(text) {}
  // Whether character `index` is a line feed; false beyond the end.
  bool line_feed_at(Offset index);

private:
  std::string_view text_;
  CharReader reader_;
};

// Removes the elements that deleting [start, end) of the document text will
// leave without text; call it before the characters are removed. Keeps at
// least one paragraph or table at the top level. Returns the number of
// elements removed or replaced; 0 when start >= end.
std::size_t remove_runless_leaves_in(Editor& ed, Offset start, Offset end);

// The recursive walk of remove_runless_leaves_in; `chars` is the text before
// the deletion.
void drop_list(std::vector<udf_model::Element>& list, Offset& cursor, Offset start, Offset end,
               LazyChars& chars, std::size_t& count);

// After the characters were removed (and the offsets clamped): removes the
// leaves without runs whose line feed is gone. Start with cursor 0, a reader
// at character 0 and count 0.
void reap_list(std::vector<udf_model::Element>& list, Offset& cursor, CharReader& reader,
               std::size_t& count);

// reap_list over the whole element tree against `text`; returns the count.
std::size_t reap_tree(std::vector<udf_model::Element>& elements, std::string_view text);

} // namespace editor_core::offsets
