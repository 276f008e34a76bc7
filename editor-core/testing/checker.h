// Structural checker for tests: tells whether an editor's document and
// selection are consistent with the text model (every paragraph owns its
// terminator, the leaves tile the text, regions in order, caret in bounds).
// Written from the text model itself, not from the editing code it checks.
#pragma once

#include <optional>
#include <string>

#include "editor-core/editor.h"

namespace editor_testing {

struct CheckOptions {
  // Zero-length text runs and "image"/"barcode" inlines are removed after
  // every deletion; set this to accept them (a state mid-edit).
  bool allow_empty_runs = false;
  // Whether anchor, head and the extra ranges must lie in the region's caret
  // bounds (a freshly opened document has its caret at 0 until placed).
  bool check_selection = true;
};

// None when consistent, else a text naming the first problem found.
std::optional<std::string> check_document(const editor_core::Editor& ed,
                                          const CheckOptions& options = {});

// A compact dump of the text (line feeds as \n), the selection and the tree
// with every inline's [start, end), for failure messages.
std::string describe_document(const editor_core::Editor& ed);

// What the document shows, element by element: every paragraph's style and
// attributes, its text (terminator left out) in stretches of one character
// style and attribute set, and its media items; tables, rows, cells, headers
// and footers with their attributes; the page format. Two documents with the
// same content give the same text however their runs are cut, so a saved and
// re-opened document can be compared with the one in memory.
std::string describe_content(const editor_core::Editor& ed);

} // namespace editor_testing
