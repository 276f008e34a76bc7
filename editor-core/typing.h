// Free functions of typing and deletion: cutting inserted text at line
// feeds, and joining paragraphs whose terminator a deletion removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor-core/editor.h"

namespace editor_core {

// Pieces of a text cut at line feeds, carriage returns dropped; a piece
// with `line_break` set stands for one line feed.
struct TextPiece {
  std::string text;
  bool line_break = false;
};
std::vector<TextPiece> split_keep_newlines(std::string_view text);

// Joins sibling paragraphs whose terminator is gone and drops inline-less
// paragraphs that lost their line feed, until nothing changes.
void merge_paragraphs_after_delete(Editor& editor, Offset a);

} // namespace editor_core
