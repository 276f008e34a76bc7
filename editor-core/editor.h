// One document under edit: the document model plus the editing state around
// it (selection, region, caret style, history, search). Every editing
// operation is a method of Editor; each group of operations lives in its own
// source file, named in the section comments below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "udf-model/document.h"

namespace editor_core {

using Offset = udf_model::Offset;
using Range = std::pair<Offset, Offset>; // [start, end) in characters

// The region being edited.
enum class Region : uint8_t { Body = 0, Header = 1, Footer = 2 };

// Where a paragraph lies in the element tree.
struct TopLevelPath {
  std::size_t index = 0; // among the top-level elements
  friend bool operator==(const TopLevelPath&, const TopLevelPath&) = default;
};
struct CellPath {
  std::size_t table = 0; // top-level index of the table
  std::size_t row = 0;
  std::size_t cell = 0;
  std::size_t para = 0; // index in the cell's element list
  friend bool operator==(const CellPath&, const CellPath&) = default;
};
struct HeaderFooterPath {
  std::size_t element = 0; // top-level index of the "header" or "footer" element
  std::size_t para = 0;    // index among its children
  bool header = false;
  friend bool operator==(const HeaderFooterPath&, const HeaderFooterPath&) = default;
};
struct ParaPath : std::variant<TopLevelPath, CellPath, HeaderFooterPath> {
  using variant::variant;
  // Header or footer for a header/footer path, body otherwise.
  Region region() const;
};

// A paragraph's place and its character span; synthetic when the paragraph
// has no inlines and owns the one line feed at the cursor.
struct ParaSpan {
  ParaPath path;
  Offset start = 0;
  Offset end = 0;
  bool synthetic = false;
};

// A top-level element's span; `empty_paragraph` only for a paragraph
// element without inlines.
struct TopSpan {
  std::size_t index = 0;
  Offset start = 0;
  Offset end = 0;
  bool empty_paragraph = false;
};

// A styled text segment with the field identity keys removed.
struct RunSeg {
  std::string text;
  udf_model::CharStyle style;
  udf_model::AttrMap attrs;
};

// One undo or redo step: everything an edit can change.
struct Snapshot {
  udf_model::PageFormat page; // includes the background attributes
  std::string text;
  std::vector<udf_model::NamedStyle> styles;
  std::vector<udf_model::Element> elements;
  Offset anchor = 0;
  Offset head = 0;
  Region region = Region::Body;
};

class Editor {
public:
  Editor() : Editor(udf_model::Document::blank()) {}
  explicit Editor(udf_model::Document document) : doc(std::move(document)) {}

  // --- state (offsets, selection) : offsets.cpp ---
  Offset text_len() const;
  std::vector<Range> selection_ranges() const;
  Range selection_bounds() const;
  std::vector<ParaSpan> region_spans() const;
  std::optional<ParaSpan> region_owner(Offset offset) const;

  // --- undo and redo : undo.cpp ---

  // --- caret, selection and movement : caret.cpp ---

  // --- typing, insertion and deletion : typing.cpp ---

  // --- character and paragraph formatting : formatting.cpp ---

  // --- typed list editing : text_list_edit.cpp ---

  // --- tables : tables.cpp ---

  // --- table navigation, selection and appearance : table_nav.cpp ---

  // --- regions, header, footer and page numbers : regions.cpp ---

  // --- named styles and paragraph resolvers : styles.cpp ---

  // --- images, barcodes and formulas : media.cpp ---

  // --- case conversion : case_conv.cpp ---

  // --- search, replace and hyperlinks : search.cpp ---

  // --- attribute lists and list conversion : attr_lists.cpp ---

  // --- paste fragments and tab grids : paste.cpp ---

  // --- selection export : export.cpp ---

  // The fields are public: the engine interface and the tests read them, as
  // the document model's records are read.
  udf_model::Document doc;
  Offset anchor = 0;
  Offset head = 0;
  std::vector<Range> extra_ranges;
  std::optional<Offset> cell_anchor;
  bool cell_selection = false;
  std::optional<udf_model::CharStyle> pending_style;
  Region region = Region::Body;
  std::deque<Snapshot> undo;
  std::deque<std::size_t> undo_costs;
  std::size_t undo_cost_sum = 0;
  std::vector<Snapshot> redo;
  uint32_t group_depth = 0;
  bool group_snapshot_taken = false;
  bool typing = false;
  uint8_t last_delete = 0; // 0 none, 1 Backspace, 2 Delete
  bool dirty = false;
  std::string search_query;
  bool search_case = false;
  std::vector<Range> search_matches;
  std::optional<std::size_t> search_current;
};

}  // namespace editor_core
