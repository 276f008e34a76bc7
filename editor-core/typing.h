// Free functions of typing and deletion: cutting inserted text at line
// feeds, and joining paragraphs whose terminator a deletion removed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// A paragraph's inlines divided at `at` as a paragraph split divides them
// (left, right): what starts at or after `at` goes right, one character on;
// a run across `at` is cut; the left part covers the line feed put at `at`.
std::pair<std::vector<udf_model::Inline>, std::vector<udf_model::Inline>>
split_inlines(std::vector<udf_model::Inline>&& inlines, Offset at);

// The typed list marker at the start of a paragraph, decoding only the
// characters a marker can take (a key in a long document asks this).
std::optional<text_list::ParsedMarker> paragraph_marker(const EditorState& st,
                                                        const ParaSpan& span);

// The line feed at `e`, right after the paragraph's last inline, becomes its
// terminator: its last text run grows over it when it ends there, else a
// run of that run's style takes it.
void take_terminator(udf_model::Paragraph& p, Offset e);

// Where a deletion starting at `a` must stop: before the last line feed of
// the list that holds `a` (the body, a cell, a header or footer), and before
// the first paragraph of another list (a table, a nested table, the footer).
Offset deletion_limit(const Editor& editor, Offset a);
// The same over the document's paragraph spans, computed once by the caller.
Offset deletion_limit(const Editor& editor, const std::vector<ParaSpan>& spans, Offset a);
// As above, with the text's length in characters already known.
Offset deletion_limit(const Editor& editor, const std::vector<ParaSpan>& spans, Offset a,
                      Offset text_len);

// The body always keeps a paragraph: when no paragraph or table is left
// outside the header and footer, an empty paragraph with a line feed of its
// own is put before the footer (or at the end).
void keep_body_paragraph(Editor& editor);

// Joins sibling paragraphs whose terminator is gone and drops inline-less
// paragraphs that lost their line feed, until nothing changes.
void merge_paragraphs_after_delete(Editor& editor, Offset a);

} // namespace editor_core
