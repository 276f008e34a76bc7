// What the keys of a long document need without walking all of it: where
// each top-level element's text starts (character and byte), kept for one
// state of the document and moved along by the edits that know what they
// changed; and the log of those edits, from which the undo history and the
// layout learn what stayed as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "udf-model/document.h"

namespace editor_core {

using Offset = udf_model::Offset;

// Textless: a header or footer without paragraphs (a footer of page numbers
// alone), which holds no character and so no caret.
enum class TopKind : uint8_t {
  Paragraph,
  EmptyParagraph,
  PageBreak,
  Table,
  Header,
  Footer,
  Textless
};

struct TopEntry {
  Offset start = 0;     // its first character
  std::size_t byte = 0; // where that character starts in the text
  TopKind kind = TopKind::Paragraph;
};

// The index of one state of the document (doc_version). It has entries only
// for a tidy document: valid UTF-8 text that the elements cover end to end in
// order, every paragraph's inlines one after another from its start, none
// empty, its text ending with its one line feed; every empty paragraph and
// page break on a line feed of its own; no kept element but page breaks,
// headers and footers (each with paragraphs only, or with none). In such a
// document the general deletion's pruning, merging and reaping change
// nothing away from the edit, which is what lets a key do only its
// paragraph's work.
struct DocIndex {
  bool built = false;
  uint64_t version = 0;
  std::size_t bytes = 0;     // the text's size it was built for
  std::size_t top_count = 0; // and the number of top-level elements
  Offset chars = 0;
  bool tidy = false;
  std::vector<TopEntry> tops; // tidy only
  // The entries that are headers or footers with text, ascending.
  std::vector<std::size_t> regions;

  // The end of entry i's text: the next entry's start, or the text's end.
  Offset end_of(std::size_t i) const { return i + 1 < tops.size() ? tops[i + 1].start : chars; }
  // The last entry starting at or before `offset`; tops.size() for none.
  std::size_t top_at(Offset offset) const;
};

// One edit that recorded what it changed: state `before` became `after`;
// the first `head_tops` top-level elements and `head_bytes` bytes of text
// stayed, as did the last `tail_tops` elements (their text moved by `chars`
// characters) and the last `tail_bytes` bytes. The text grew by `bytes` and
// the elements by `tops`, which a reader checks against what it holds.
struct DocChange {
  uint64_t before = 0, after = 0;
  std::size_t head_tops = 0, tail_tops = 0;
  std::size_t head_bytes = 0, tail_bytes = 0;
  int64_t chars = 0;
  int64_t bytes = 0;
  int64_t tops = 0;
};

} // namespace editor_core
