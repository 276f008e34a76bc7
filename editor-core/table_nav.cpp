// Moving between table cells with Enter and Tab, selecting a cell, row,
// column or whole table, and the appearance attributes the user sets on a
// table: border mode, border colour and width, cell fill, column weights and
// preferred width.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/number_text.h"
#include "editor-core/editor.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "editor-core/tables.h"
#include "udf-model/text_rules.h"

namespace editor_core {
namespace {

using udf_model::Table;

// "borderSpec" bits: every cell draws its left, top and the width flag; the
// last cell of a row adds its right edge, the last row its bottom edge.
constexpr uint32_t kBorderSpecBase = 1 + 2 + 16;
constexpr uint32_t kBorderSpecRight = 4;
constexpr uint32_t kBorderSpecBottom = 8;

// An absent key is fine, so callers can clear an attribute without looking first.
void erase_key(udf_model::AttrMap& attrs, std::string_view key) {
  if (const auto it = attrs.find(key); it != attrs.end()) {
    attrs.erase(it);
  }
}

// The caret's cell as table_text::caret_cell finds it, by the document
// index when there is one: the toolbar asks this after every key.
std::optional<CellPath> caret_cell_between_edits(const Editor& ed) {
  // The owner may be a paragraph outside tables; its path then holds no CellPath and the answer is
  // empty.
  const auto owner = locate::any_owner_between_edits(ed, ed.head());
  const auto* cell = owner ? std::get_if<CellPath>(&owner->path) : nullptr;
  return cell ? std::optional<CellPath>(*cell) : std::nullopt;
}

// The table element whose top-level span starts exactly at `start`.
std::optional<std::size_t> table_starting_at(const Editor& ed, Offset start) {
  // The match is exact: an offset inside the table, or one where a plain paragraph starts, gives
  // nothing. Only top-level elements are searched, so the result is an index into doc_.elements.
  const EditorState& st = internal::state(ed);
  for (const auto& top : top_level_spans(st.doc_.elements)) {
    if (top.start == start && top.index < st.doc_.elements.size() &&
        st.doc_.elements[top.index].table() != nullptr) {
      return top.index;
    }
  }
  return std::nullopt;
}

// The state every selection made here leaves behind.
void mark_table_selection(Editor& ed) {
  // Callers set the anchor, head and extra ranges themselves. The cell_selection_ flag matters
  // later: merge_cells reads the selection's end differently when it is set.
  EditorState& st = internal::state(ed);
  st.pending_style_.reset();
  st.cell_anchor_.reset();
  st.typing_ = false;
  st.last_delete_ = 0;
  st.cell_selection_ = true;
}

// Selects the paragraphs [s, e) without their final line feed.
void select_paragraph_range(Editor& ed, Range range) {
  EditorState& st = internal::state(ed);
  const Offset s = ed.clamp_to_region(range.first);
  // The range is half-open and its last character is the line feed, so [10, 15) selects from 10 to
  // 14. For an empty cell [10, 11) anchor and head are both 10, and only cell_selection_ tells
  // that selection from a plain caret.
  const Offset h =
      ed.clamp_to_region(std::max(range.first, range.second > 0 ? range.second - 1 : 0));
  st.anchor_ = s;
  st.head_ = std::max(s, h);
  st.extra_ranges_.clear();
  mark_table_selection(ed);
}

bool select_row_of(Editor& ed, const TableRef& table, std::size_t row) {
  // Nothing is selected when no paragraph belongs to that row, for example when the row index is
  // too large.
  const auto range =
      table_text::row_range(paragraph_spans(internal::state(ed).doc_.elements), table, row);
  if (!range || range->first >= range->second) {
    return false;
  }
  select_paragraph_range(ed, *range);
  return true;
}

} // namespace

// Enter goes one row down in the same column. It is left to the caller when there is a selection
// or the caret is outside a table.
CellMove Editor::cell_enter() {
  if (anchor_ != head_ || !extra_ranges_.empty()) {
    return CellMove::NotHandled;
  }
  const auto cell = table_text::caret_cell(*this);
  const Table* table = cell ? table_at(doc_.elements, cell->table_ref()) : nullptr;
  if (table == nullptr) {
    return CellMove::NotHandled;
  }
  // On the last row a new one is added first. insert_row places the caret in the new row's first
  // cell, so caret_into_cell must follow to bring it back to the caret's column. The path in cell
  // stays usable because the new row comes below it.
  if (cell->row + 1 >= table->rows.size()) {
    insert_row(false);
    caret_into_cell(cell->table_ref(), cell->row + 1, cell->cell);
    return CellMove::RowAdded;
  }
  // If the next row has fewer cells, caret_into_cell clamps to its last one.
  caret_into_cell(cell->table_ref(), cell->row + 1, cell->cell);
  pending_style_.reset();
  typing_ = false;
  return CellMove::Moved;
}

// Finds the start of the next or previous cell in document order without moving the caret. Empty
// means the caret is outside a table, or already in the last or first cell.
std::optional<Offset> Editor::cell_tab_target(bool forward) const {
  const std::vector<ParaSpan> spans = paragraph_spans(doc_.elements);
  const auto cell = table_text::cell_at(spans, head_);
  if (!cell) {
    return std::nullopt;
  }
  std::vector<Offset> starts;
  std::optional<std::pair<std::size_t, std::size_t>> last;
  const TableRef ref = cell->table_ref();
  for (const auto& span : spans) {
    const auto* p = std::get_if<CellPath>(&span.path);
    // A paragraph of a nested table counts as part of the outer cell that holds it, so Tab steps
    // over the nested table when the caret is in the outer one.
    const auto key = p ? cell_in(*p, ref) : std::nullopt;
    if (!key) {
      continue;
    }
    // A cell with several paragraphs gives several spans in a row with the same key; only the
    // first is its start. Keys (0,0), (0,0), (0,1) give two starts.
    if (!last || *last != *key) {
      starts.push_back(span.start);
      last = key;
    }
  }
  const auto own = table_text::cell_range(spans, ref, cell->row, cell->cell);
  if (!own) {
    return std::nullopt;
  }
  const auto it = std::find(starts.begin(), starts.end(), own->first);
  if (it == starts.end()) {
    return std::nullopt;
  }
  if (forward) {
    // The last cell has no next one; cell_tab answers this by adding a row.
    if (it + 1 == starts.end()) {
      return std::nullopt;
    }
    return *(it + 1);
  }
  if (it == starts.begin()) {
    return std::nullopt;
  }
  return *(it - 1);
}

// Moves to the neighbouring cell. Forward from the last cell adds a row below and leaves the caret
// in its first cell; backward from the first cell is not handled.
CellMove Editor::cell_tab(bool forward) {
  if (const auto target = cell_tab_target(forward)) {
    const Offset at = snap_off_terminator(clamp_to_region(*target));
    anchor_ = at;
    head_ = at;
    pending_style_.reset();
    extra_ranges_.clear();
    cell_anchor_.reset();
    cell_selection_ = false;
    typing_ = false;
    last_delete_ = 0;
    return CellMove::Moved;
  }
  // cell_tab_target is also empty outside tables, so the caret is checked again before a row is
  // added.
  if (forward && table_text::caret_cell(*this)) {
    insert_row(false);
    return CellMove::RowAdded;
  }
  return CellMove::NotHandled;
}

bool Editor::select_cell() {
  const std::vector<ParaSpan> spans = paragraph_spans(doc_.elements);
  const ParaSpan* owner = nullptr;
  // The last span starting at or before the caret wins, which relies on the spans being in
  // ascending order.
  for (const auto& span : spans) {
    if (span.start <= head_) {
      owner = &span;
    }
  }
  if (owner == nullptr || !std::holds_alternative<CellPath>(owner->path)) {
    return false;
  }
  select_paragraph_range(*this, {owner->start, owner->end});
  return true;
}

bool Editor::select_row() {
  const auto cell = table_text::caret_cell(*this);
  return cell && select_row_of(*this, cell->table_ref(), cell->row);
}

bool Editor::select_table() {
  const auto cell = table_text::caret_cell(*this);
  if (!cell) {
    return false;
  }
  const auto range = table_text::table_range(paragraph_spans(doc_.elements), cell->table_ref());
  if (!range) {
    return false;
  }
  select_paragraph_range(*this, *range);
  return true;
}

bool Editor::select_column_in(std::size_t t, std::size_t c) {
  // An empty outer path makes this a reference to a top-level table.
  return select_column_in(TableRef{t, {}}, c);
}

// A column is not one stretch of text, so each row gives a range of its own. The index counts
// cells in the row, not grid columns: after a merged cell the same index lies further right. Rows
// too short to have the cell are skipped.
bool Editor::select_column_in(const TableRef& t, std::size_t c) {
  const Table* table = table_at(doc_.elements, t);
  if (table == nullptr) {
    return false;
  }
  const std::vector<ParaSpan> spans = paragraph_spans(doc_.elements);
  const std::size_t rows = table->rows.size();
  std::vector<Range> ranges;
  for (std::size_t r = 0; r < rows; ++r) {
    if (const auto range = table_text::cell_range(spans, t, r, c)) {
      const Offset s = clamp_to_region(range->first);
      // As in select_paragraph_range, the cell's final line feed stays outside the selection.
      const Offset e = clamp_to_region(range->second > 0 ? range->second - 1 : 0);
      ranges.emplace_back(s, std::max(s, e));
    }
  }
  if (ranges.empty()) {
    return false;
  }
  // The first row's range becomes the main selection and the others go to extra_ranges_; three
  // rows give one main range and two extra ones.
  anchor_ = ranges.front().first;
  head_ = ranges.front().second;
  extra_ranges_.assign(ranges.begin() + 1, ranges.end());
  mark_table_selection(*this);
  return true;
}

bool Editor::select_column() {
  const auto cell = table_text::caret_cell(*this);
  return cell && select_column_in(cell->table_ref(), cell->cell);
}

// Takes the offset where a top-level table starts, the value current_table_start gives for such a
// table, so the caret need not be in it.
bool Editor::select_row_at(Offset table_start, std::size_t row) {
  const auto t = table_starting_at(*this, table_start);
  return t && select_row_of(*this, TableRef{*t, {}}, row);
}

bool Editor::select_column_at(Offset table_start, std::size_t column) {
  const auto t = table_starting_at(*this, table_start);
  return t && select_column_in(*t, column);
}

std::optional<Offset> Editor::current_table_start() const {
  const auto cell = caret_cell_between_edits(*this);
  if (!cell) {
    return std::nullopt;
  }
  if (cell->outer.empty()) {
    // The index answers without walking the document. When there is none, control falls through to
    // the scan of top-level spans below.
    if (const DocIndex* index = locate::tidy_index(*this);
        index && cell->table < index->tops.size()) {
      return index->tops[cell->table].start;
    }
  } else {
    // A nested table starts where its first cell's text does.
    const auto range = table_text::table_range(paragraph_spans(doc_.elements), cell->table_ref());
    return range ? std::optional<Offset>(range->first) : std::nullopt;
  }
  for (const auto& top : top_level_spans(doc_.elements)) {
    if (top.index == cell->table) {
      return top.start;
    }
  }
  return std::nullopt;
}

// Tells no table, automatic width and preferred width apart. The number has a meaning only with
// Preferred and is 0 otherwise.
std::pair<TableWidth, float> Editor::table_state() const {
  const auto cell = caret_cell_between_edits(*this);
  const Table* table = cell ? table_at(doc_.elements, cell->table_ref()) : nullptr;
  if (table == nullptr) {
    return {TableWidth::NoTable, 0.0f};
  }
  const auto it = table->attrs.find(kFillMajorSpaceKey);
  if (it == table->attrs.end()) {
    return {TableWidth::Auto, 0.0f};
  }
  const auto v = udf_model::parse_f32(udf_model::trim_unicode_space(it->second.view()));
  // Only values strictly between 0 and 100 count. Unreadable text, 0 and 100 all read as automatic
  // width.
  if (v && *v > 0.0f && *v < 100.0f) {
    return {TableWidth::Preferred, *v};
  }
  return {TableWidth::Auto, 0.0f};
}

void Editor::set_table_border(std::string_view mode) {
  const auto cell = table_text::caret_cell(*this);
  Table* table = cell ? table_at(doc_.elements, cell->table_ref()) : nullptr;
  if (table == nullptr) {
    return;
  }
  snapshot();
  // The table is looked up again so that the write does not depend on the pointer taken before
  // snapshot().
  table = table_at(doc_.elements, cell->table_ref());
  table->attrs[std::string(kTableBorderKey)] = std::string(mode);
  typing_ = false;
  mark_changed();
}

// Applies to every cell of the caret's table. Colour and width are independent: a missing one is
// removed from the cells, not left as it was.
void Editor::set_table_border_style(bool has_color, uint32_t color, bool has_width, float width) {
  const auto cell = table_text::caret_cell(*this);
  Table* table = cell ? table_at(doc_.elements, cell->table_ref()) : nullptr;
  if (table == nullptr) {
    return;
  }
  snapshot();
  table = table_at(doc_.elements, cell->table_ref());
  // An infinite width would make every border swallow the page.
  const bool framed = has_width && width > 0.0f && std::isfinite(width);
  // The mask drops the top byte, so 0xFF112233 is stored as the colour 0x112233.
  const std::string color_text = udf_model::color_to_udf_int(udf_model::Color{color & 0xFFFFFF});
  const std::string width_text = framed ? base::fixed_digits(width, 2) : std::string();
  for (std::size_t r = 0; r < table->rows.size(); ++r) {
    auto& cells = table->rows[r].cells;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      auto& attrs = cells[c].attrs;
      if (has_color) {
        attrs[std::string(kBorderColorKey)] = color_text;
      } else {
        erase_key(attrs, kBorderColorKey);
      }
      if (framed) {
        // In a table of two rows and two columns the values are 19 and 23 in the first row, 27 and
        // 31 in the second. Inner edges are thus drawn by one cell only, the one to the right or
        // below.
        uint32_t spec = kBorderSpecBase;
        if (c + 1 == cells.size()) {
          spec += kBorderSpecRight;
        }
        if (r + 1 == table->rows.size()) {
          spec += kBorderSpecBottom;
        }
        attrs[std::string(kBorderWidthKey)] = width_text;
        attrs[std::string(kBorderSpecKey)] = std::to_string(spec);
      } else {
        // Width and spec are written together and removed together, so no cell keeps edge bits
        // without a width.
        erase_key(attrs, kBorderWidthKey);
        erase_key(attrs, kBorderSpecKey);
      }
    }
  }
  typing_ = false;
  mark_changed();
}

void Editor::set_cell_background(bool has_color, uint32_t color) {
  const auto cell = table_text::caret_cell(*this);
  Table* table = cell ? table_at(doc_.elements, cell->table_ref()) : nullptr;
  // The row and cell are checked here because the write below indexes both directly.
  if (table == nullptr || cell->row >= table->rows.size() ||
      cell->cell >= table->rows[cell->row].cells.size()) {
    return;
  }
  snapshot();
  auto& attrs = table_at(doc_.elements, cell->table_ref())->rows[cell->row].cells[cell->cell].attrs;
  if (has_color) {
    attrs[std::string(kCellBackgroundKey)] =
        udf_model::color_to_udf_int(udf_model::Color{color & 0xFFFFFF});
  } else {
    erase_key(attrs, kCellBackgroundKey);
  }
  typing_ = false;
  mark_changed();
}

// Stores one weight per grid column. A wrong count, or a weight that is not positive, leaves the
// table unchanged.
void Editor::set_table_column_spans(std::span<const float> weights) {
  const auto cell = table_text::caret_cell(*this);
  Table* table = cell ? table_at(doc_.elements, cell->table_ref()) : nullptr;
  if (table == nullptr) {
    return;
  }
  // A column count of 0 is treated as 1, the same rule table_col_weights uses when it reads the
  // text back.
  const std::size_t n = std::max<std::size_t>(table->column_count, 1);
  // A non-finite weight would be stored and then ignored on every read.
  const bool usable =
      weights.size() == n && std::all_of(weights.begin(), weights.end(),
                                         [](float w) { return w > 0.0f && std::isfinite(w); });
  if (!usable) {
    return;
  }
  snapshot();
  table = table_at(doc_.elements, cell->table_ref());
  std::string text;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    text += base::shortest_fixed(weights[i]);
  }
  table->attrs[std::string(kColumnSpansKey)] = std::move(text);
  // Rows with merged cells store widths of their own, computed from the column weights. They would
  // keep the old proportions without this call.
  sync_row_spans(*table);
  typing_ = false;
  mark_changed();
}

void Editor::set_table_preferred_width(bool has_width, float percent) {
  const auto cell = table_text::caret_cell(*this);
  Table* table = cell ? table_at(doc_.elements, cell->table_ref()) : nullptr;
  if (table == nullptr) {
    return;
  }
  snapshot();
  table = table_at(doc_.elements, cell->table_ref());
  // Any other value, NaN included, removes the attribute, which table_state then reports as
  // automatic width.
  if (has_width && percent > 0.0f && percent < 100.0f) {
    table->attrs[std::string(kFillMajorSpaceKey)] = base::fixed_digits(percent, 1);
  } else {
    erase_key(table->attrs, kFillMajorSpaceKey);
  }
  typing_ = false;
  mark_changed();
}

} // namespace editor_core
