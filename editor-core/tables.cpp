// Table structure edits: inserting tables, rows and columns, deleting them,
// merging and splitting cells of a row, and keeping the per-row widths of
// merged cells consistent with the table's column weights. Every cell
// paragraph owns one line feed of the document text, so each structural
// change adds or removes exactly the characters of the cells it touches.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/number_text.h"
#include "base/numeric.h"
#include "base/utf.h"
#include "editor-core/editor.h"
#include "editor-core/locate.h"
#include "editor-core/offsets.h"
#include "editor-core/tables.h"
#include "editor-core/typing.h"
#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"

namespace editor_core {
namespace {

using udf_model::AttrMap;
using udf_model::Element;
using udf_model::Paragraph;
using udf_model::Run;
using udf_model::Table;
using udf_model::TableCell;
using udf_model::TableRow;

// Columns past the weights are added one by one up to this many; beyond it
// (a span no grid can have) their average is multiplied in, so a hostile
// "cellSpan" cannot make the loop run for billions of steps.
constexpr uint64_t kMaxSummedColumns = 65536;

// Finite, non-negative values with a positive sum.
bool usable_weights(const std::vector<float>& values, std::size_t count) {
  // A list of another length cannot be matched to its columns or cells, so it is rejected whole.
  if (values.size() != count) {
    return false;
  }
  float sum = 0.0f;
  for (const float v : values) {
    // Single zeros pass, but the sum must be positive: {0, 2} is usable and {0, 0} is not.
    if (!std::isfinite(v) || v < 0.0f) {
      return false;
    }
    sum += v;
  }
  return sum > 0.0f;
}

bool char_is_newline(std::string_view text, Offset index) {
  // Offsets count characters while the text is UTF-8, so the index is converted before the byte is
  // read. An index at or past the end gives false.
  const auto byte = base::utf8_byte_offset(text, index);
  return byte && *byte < text.size() && text[*byte] == '\n';
}

// Every edit here ends the same way.
void finish_edit(Editor& ed) {
  internal::state(ed).typing_ = false;
  internal::state(ed).mark_changed();
}

// Collapses the caret after a structural change; a multi-range selection
// would point at text that moved.
void collapse_caret(Editor& ed, Offset at) {
  EditorState& st = internal::state(ed);
  // The offset may have been computed before text was removed, so it is clamped to the present
  // length.
  const Offset c = std::min(at, ed.text_len());
  st.anchor_ = c;
  st.head_ = c;
  st.extra_ranges_.clear();
  st.cell_anchor_.reset();
  st.cell_selection_ = false;
  st.last_delete_ = 0;
}

// Where a new table goes: after the element (if any) of the last top-level
// span starting at or before the caret, at that span's end. None while the
// header or footer is edited, or when that element is the header or footer:
// a table placed after them would lie outside the body and outside the
// region being edited, and those regions hold paragraphs only.
std::optional<std::pair<std::optional<std::size_t>, Offset>> table_insert_place(const Editor& ed) {
  const EditorState& st = internal::state(ed);
  if (st.region_ != Region::Body) {
    return std::nullopt;
  }
  std::optional<std::size_t> anchor;
  Offset end = ed.text_len();
  for (const auto& top : top_level_spans(st.doc_.elements)) {
    // Later spans overwrite earlier ones, so the last one starting at or before the caret remains.
    if (top.start <= st.head_) {
      anchor = top.index;
      end = top.end;
    }
  }
  // When no span starts early enough, the table goes after the last element and at the end of the
  // text. In an empty document there is no anchor at all, and the table becomes the first element.
  if (!anchor && !st.doc_.elements.empty()) {
    anchor = st.doc_.elements.size() - 1;
  }
  if (anchor) {
    if (const auto* other = st.doc_.elements[*anchor].other();
        other != nullptr &&
        (other->name == udf_model::kHeaderName || other->name == udf_model::kFooterName)) {
      return std::nullopt;
    }
  }
  return std::make_pair(anchor, end);
}

bool normalize_elements(std::vector<Element>& elements);

// Repairs a table in place and tells whether anything changed. Rows with merged cells get widths
// if theirs are missing or unusable, and cell paragraphs without indents get the default ones. The
// document text is not touched.
bool normalize_table(Table& table) {
  bool changed = false;
  const std::vector<float> weights = table_col_weights(table);
  for (auto& row : table.rows) {
    const bool merged = std::any_of(row.cells.begin(), row.cells.end(),
                                    [](const TableCell& c) { return cell_span_of(c.attrs) > 1; });
    // Usable widths are kept even if they differ from the column weights. sync_row_spans, in
    // contrast, recomputes them after an edit.
    if (merged && !valid_row_spans(row)) {
      write_row_spans(row, row_widths_by_cell_span(row.cells, weights));
      changed = true;
    }
    for (auto& cell : row.cells) {
      for (auto& element : cell.elements) {
        if (auto* para = element.paragraph()) {
          // Both indents must be zero; a paragraph with one of them set keeps both values.
          if (para->style.left_indent == 0.0f && para->style.right_indent == 0.0f) {
            para->style.left_indent = kCellLeftIndent;
            para->style.right_indent = kCellRightIndent;
            changed = true;
          }
        }
      }
      // The call stands left of || on purpose: with changed first, a true value would skip the
      // cell's nested tables.
      changed = normalize_elements(cell.elements) || changed;
    }
  }
  return changed;
}

// Reaches tables inside cells and inside other container elements. Paragraphs outside cells are
// left alone, since only normalize_table sets indents.
bool normalize_elements(std::vector<Element>& elements) {
  bool changed = false;
  for (auto& element : elements) {
    if (auto* table = element.table()) {
      changed = normalize_table(*table) || changed;
    } else if (auto* other = element.other()) {
      changed = normalize_elements(other->children) || changed;
    }
  }
  return changed;
}

} // namespace

// ---------------------------------------------------------------------------
// Free helpers

uint32_t cell_span_of(const AttrMap& attrs) {
  const auto text = udf_model::find_attr(attrs, kCellSpanKey);
  if (!text) {
    return 1;
  }
  const auto v = udf_model::parse_unsigned(*text);
  // Zero, unreadable text and values above 32 bits all count as a span of 1, so callers can add
  // and loop over spans without checking them.
  if (!v || *v == 0 || *v > std::numeric_limits<uint32_t>::max()) {
    return 1;
  }
  return static_cast<uint32_t>(*v);
}

// Returns one weight per grid column, at least one. Stored weights are used only if their number
// matches the column count; otherwise all columns are equal, so three columns give {1, 1, 1}.
std::vector<float> table_col_weights(const Table& table) {
  const std::size_t n = std::max<std::size_t>(table.column_count, 1);
  if (const auto text = udf_model::find_attr(table.attrs, kColumnSpansKey)) {
    std::vector<float> values = udf_model::parse_number_list(*text);
    if (usable_weights(values, n)) {
      return values;
    }
  }
  return std::vector<float>(n, 1.0f);
}

// Walks the grid from left to right, and each cell takes the sum of the columns it spans. With
// weights {1, 2, 3} and spans {2, 1} the widths are {3, 3}.
std::vector<float> row_widths_by_cell_span(std::span<const TableCell> cells,
                                           std::span<const float> weights) {
  float sum = 0.0f;
  for (const float w : weights) {
    sum += w;
  }
  // The average stands in for columns that have no weight, when the spans of a row add up to more
  // than the grid.
  const float avg = sum / static_cast<float>(std::max<std::size_t>(weights.size(), 1));
  std::vector<float> widths;
  widths.reserve(cells.size());
  uint64_t cursor = 0;
  for (const auto& cell : cells) {
    // The spans are added in 64 bits, so a row of very large spans does not wrap the cursor.
    const uint64_t span = cell_span_of(cell.attrs);
    float width = 0.0f;
    uint64_t beyond = 0;
    for (uint64_t col = cursor; col < cursor + span; ++col) {
      if (col < weights.size()) {
        width += weights[static_cast<std::size_t>(col)];
        continue;
      }
      if (beyond == kMaxSummedColumns) {
        // The columns from col to the end of the span are still uncounted; this adds them in one
        // step.
        width += avg * static_cast<float>(cursor + span - col);
        break;
      }
      width += avg;
      ++beyond;
    }
    // Weights may be zero, so a cell could come out with no width. The lower limit keeps every
    // entry positive and the row usable for valid_row_spans.
    widths.push_back(base::fmax(width, 0.001f));
    cursor += span;
  }
  return widths;
}

// A row's list has one width per cell, while the table's list under the same key has one per grid
// column. A row of two cells in a grid of three columns therefore needs two values.
std::optional<std::vector<float>> valid_row_spans(const TableRow& row) {
  const auto text = udf_model::find_attr(row.attrs, kColumnSpansKey);
  if (!text) {
    return std::nullopt;
  }
  std::vector<float> values = udf_model::parse_number_list(*text);
  if (!usable_weights(values, row.cells.size())) {
    return std::nullopt;
  }
  return values;
}

// Writes the comma-separated form that valid_row_spans parses. The caller must pass one width per
// cell, or the list is rejected when read.
void write_row_spans(TableRow& row, std::span<const float> widths) {
  std::string text;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    text += base::shortest_fixed(widths[i]);
  }
  row.attrs[std::string(kColumnSpansKey)] = std::move(text);
}

// To be called after a change to spans, cells, column count or weights. Rows with merged cells are
// always recomputed, which replaces widths they had before.
void sync_row_spans(Table& table) {
  const std::vector<float> weights = table_col_weights(table);
  for (auto& row : table.rows) {
    const bool merged = std::any_of(row.cells.begin(), row.cells.end(),
                                    [](const TableCell& c) { return cell_span_of(c.attrs) > 1; });
    if (merged) {
      write_row_spans(row, row_widths_by_cell_span(row.cells, weights));
    } else if (row.attrs.contains(kColumnSpansKey) && !valid_row_spans(row)) {
      row.attrs.erase(row.attrs.find(kColumnSpansKey));
    }
  }
}

// The indents are the ones normalize_table would set, so a new cell needs no later repair. The
// paragraph has no inlines yet.
Paragraph new_cell_paragraph() {
  Paragraph para;
  para.style.left_indent = kCellLeftIndent;
  para.style.right_indent = kCellRightIndent;
  return para;
}

// Builds only the cell. Its single run covers the character at p, so the caller must have inserted
// a line feed there.
TableCell cell_with_newline(Offset p) {
  Paragraph para = new_cell_paragraph();
  Run run;
  run.start = p;
  run.length = 1;
  para.inlines.emplace_back(std::move(run));
  TableCell cell;
  cell.elements.emplace_back(std::move(para));
  return cell;
}

namespace table_text {

// Finds the owner as the last span starting at or before the offset, so the spans must be in
// ascending order. An offset past the last span's end still belongs to that span. For text in a
// nested table the path is that of the inner cell.
std::optional<CellPath> cell_at(const std::vector<ParaSpan>& spans, Offset offset) {
  const ParaSpan* owner = nullptr;
  for (const auto& span : spans) {
    if (span.start <= offset) {
      owner = &span;
    }
  }
  if (owner == nullptr) {
    return std::nullopt;
  }
  if (const auto* cell = std::get_if<CellPath>(&owner->path)) {
    return *cell;
  }
  return std::nullopt;
}

std::optional<CellPath> caret_cell(const Editor& ed) {
  // Asked before every Enter: the index finds the caret's paragraph without
  // listing every paragraph of the document.
  const auto owner = locate::any_owner_between_edits(ed, internal::state(ed).head_);
  if (const auto* cell = owner ? std::get_if<CellPath>(&owner->path) : nullptr) {
    return *cell;
  }
  return std::nullopt;
}

namespace {
// Over the paragraphs of the table's cells (row, cell) that `pred` takes,
// those of tables nested in them included.
template <typename Pred>
std::optional<Range> range_where(const std::vector<ParaSpan>& spans, const TableRef& table,
                                 Pred pred) {
  // The result runs from the lowest start to the highest end of the matching paragraphs: [10, 12)
  // and [12, 15) give [10, 15). It stays empty if none match, as for a row without cells.
  std::optional<Range> out;
  for (const auto& span : spans) {
    const auto* cell = std::get_if<CellPath>(&span.path);
    // cell_in translates the path into a row and cell of the given table, and gives nothing for
    // paragraphs outside it.
    const auto at = cell ? cell_in(*cell, table) : std::nullopt;
    if (!at || !pred(at->first, at->second)) {
      continue;
    }
    if (!out) {
      out = Range{span.start, span.end};
    } else {
      out->first = std::min(out->first, span.start);
      out->second = std::max(out->second, span.end);
    }
  }
  return out;
}
} // namespace

// The cell number is its position in the row, so a merged cell counts once whatever its span.
std::optional<Range> cell_range(const std::vector<ParaSpan>& spans, const TableRef& table,
                                std::size_t row, std::size_t cell) {
  return range_where(spans, table,
                     [&](std::size_t r, std::size_t c) { return r == row && c == cell; });
}

std::optional<Range> row_range(const std::vector<ParaSpan>& spans, const TableRef& table,
                               std::size_t row) {
  return range_where(spans, table, [&](std::size_t r, std::size_t) { return r == row; });
}

std::optional<Range> table_range(const std::vector<ParaSpan>& spans, const TableRef& table) {
  return range_where(spans, table, [](std::size_t, std::size_t) { return true; });
}

} // namespace table_text

// ---------------------------------------------------------------------------
// Editor operations

void Editor::caret_into_cell(std::size_t t, std::size_t r, std::size_t c) {
  caret_into_cell(TableRef{t, {}}, r, c);
}

// Row and cell are clamped to what the table has, so callers can pass the old position after
// deleting a row or column. The caret stays where it was if the table is gone, or if the row has
// no cells or no text range.
void Editor::caret_into_cell(const TableRef& t, std::size_t r, std::size_t c) {
  const Table* table = table_at(doc_.elements, t);
  if (table == nullptr || table->rows.empty()) {
    return;
  }
  r = std::min(r, table->rows.size() - 1);
  if (table->rows[r].cells.empty()) {
    return;
  }
  c = std::min(c, table->rows[r].cells.size() - 1);
  const auto range = table_text::cell_range(paragraph_spans(doc_.elements), t, r, c);
  if (!range) {
    return;
  }
  // The range is read from the present tree, so this has to run after the cells and the text agree
  // again.
  const Offset at = std::min(range->first, text_len());
  anchor_ = at;
  head_ = at;
  extra_ranges_.clear();
  cell_anchor_.reset();
  last_delete_ = 0;
}

// Does the insertion without snapshot() or mark_changed(), which insert_table puts around it.
// with_runs decides whether each cell paragraph gets a run over its line feed or stays without
// inlines.
void Editor::insert_table_internal_opts(std::size_t rows, std::size_t cols, bool with_runs) {
  const auto place = table_insert_place(*this);
  if (!place) {
    return;
  }
  const std::optional<std::size_t> anchor_index = place->first;
  Offset e = place->second;
  // A request for zero rows or columns still gives a table of one cell.
  rows = std::max<std::size_t>(rows, 1);
  cols = std::max<std::size_t>(cols, 1);
  // The grid's column count is 16-bit in the file.
  cols = std::min<std::size_t>(cols, std::numeric_limits<uint16_t>::max());

  const Offset len = text_len();
  if (e > len) {
    // The anchor's span can end past the text. The gap is filled with line feeds so that the
    // table's own characters start exactly at e.
    insert_newlines(len, e - len);
  } else if (e == len && (doc_.text.empty() || doc_.text.back() != '\n') && anchor_index) {
    // A last paragraph without its terminator gets one before the table.
    if (auto* para = doc_.elements[*anchor_index].paragraph()) {
      // Looks for the run that reaches the end of the text, since the new terminator has to belong
      // to a run of this paragraph.
      Run* last_ending = nullptr;
      for (auto& item : para->inlines) {
        if (Run* run = item.run(); run != nullptr && run->start + run->length == e) {
          last_ending = run;
        }
      }
      if (last_ending != nullptr) {
        // The position is remembered instead of the pointer, which may not survive the insertion.
        const std::size_t run_index = static_cast<std::size_t>(
            std::find_if(para->inlines.begin(), para->inlines.end(),
                         [&](const udf_model::Inline& item) { return item.run() == last_ending; }) -
            para->inlines.begin());
        insert_newlines(e, 1);
        // insert_newlines may have touched the tree; find the run again.
        auto* again = doc_.elements[*anchor_index].paragraph();
        if (again != nullptr && run_index < again->inlines.size()) {
          if (Run* run = again->inlines[run_index].run()) {
            // The run grows over the new line feed and e moves past it. Otherwise the first cell
            // would claim the same character.
            run->length += 1;
          }
        }
        e += 1;
      }
    }
  }

  // One line feed per cell goes in before the table exists. Two rows of three cells at offset 10
  // take the characters 10 to 15.
  insert_newlines(e, rows * cols);

  Table table;
  table.column_count = static_cast<uint16_t>(cols);
  table.attrs[std::string(kTableBorderKey)] = std::string(kBorderCell);
  table.rows.resize(rows);
  Offset k = 0;
  for (auto& row : table.rows) {
    row.cells.reserve(cols);
    // k runs on across the rows, so cells are numbered in reading order. In that example the first
    // cell of the second row has k = 3 and owns offset 13.
    for (std::size_t c = 0; c < cols; ++c, ++k) {
      if (with_runs) {
        row.cells.push_back(cell_with_newline(e + k));
      } else {
        TableCell cell;
        cell.elements.emplace_back(new_cell_paragraph());
        row.cells.push_back(std::move(cell));
      }
    }
  }

  const std::size_t at = anchor_index ? *anchor_index + 1 : 0;
  doc_.elements.insert(doc_.elements.begin() + static_cast<std::ptrdiff_t>(at),
                       Element(std::move(table)));
  // A table at the end, or one followed by something other than a paragraph, gets an empty
  // paragraph after it. Its line feed comes right behind those of the cells.
  if (at + 1 >= doc_.elements.size() || doc_.elements[at + 1].paragraph() == nullptr) {
    insert_newlines(e + rows * cols, 1);
    doc_.elements.insert(doc_.elements.begin() + static_cast<std::ptrdiff_t>(at + 1),
                         Element(Paragraph{}));
  }
  // e is the start of the first cell.
  collapse_caret(*this, e);
}

void Editor::insert_table(std::size_t rows, std::size_t cols) {
  // The place is checked before snapshot(), so a refused insertion records nothing.
  if (!table_insert_place(*this)) {
    return;
  }
  snapshot();
  insert_table_internal_opts(rows, cols, false);
  finish_edit(*this);
}

// The new row gets as many cells as the caret's row has, each with a span of 1. The caret ends up
// in its first cell.
void Editor::insert_row(bool above) {
  const auto cell = table_text::caret_cell(*this);
  if (!cell) {
    return;
  }
  Table* table = table_at(doc_.elements, cell->table_ref());
  if (table == nullptr || cell->row >= table->rows.size()) {
    return;
  }
  const std::size_t m = table->rows[cell->row].cells.size();
  const auto range =
      table_text::row_range(paragraph_spans(doc_.elements), cell->table_ref(), cell->row);
  // Going above inserts at the row's first character, going below right after its last one.
  Offset at = range ? (above ? range->first : range->second) : 0;
  at = std::min(at, text_len());

  snapshot();
  // The m line feeds go in first, because the cells built below refer to the offsets at to at + m
  // - 1.
  insert_newlines(at, m);
  table = table_at(doc_.elements, cell->table_ref());
  TableRow row;
  for (std::size_t k = 0; k < m; ++k) {
    row.cells.push_back(cell_with_newline(at + k));
  }
  // With the caret in row 1 the new row becomes row 1 when inserted above, pushing the old one
  // down, and row 2 when below.
  const std::size_t index = above ? cell->row : cell->row + 1;
  table->rows.insert(table->rows.begin() + static_cast<std::ptrdiff_t>(index), std::move(row));
  collapse_caret(*this, at);
  finish_edit(*this);
}

void Editor::delete_row() {
  const auto cell = table_text::caret_cell(*this);
  if (!cell) {
    return;
  }
  Table* table = table_at(doc_.elements, cell->table_ref());
  // The only row of a table is not deleted here; delete_table removes the table as a whole.
  if (table == nullptr || table->rows.size() < 2 || cell->row >= table->rows.size()) {
    return;
  }
  const auto range =
      table_text::row_range(paragraph_spans(doc_.elements), cell->table_ref(), cell->row);
  snapshot();
  if (range && range->first < range->second) {
    // The text goes first, while the tree still has the row the range was measured on. The row
    // itself is erased afterwards.
    remove_text_span(range->first, range->second);
  }
  table = table_at(doc_.elements, cell->table_ref());
  table->rows.erase(table->rows.begin() + static_cast<std::ptrdiff_t>(cell->row));
  extra_ranges_.clear();
  cell_selection_ = false;
  cell_anchor_.reset();
  // The same row number now means the row that followed. After deleting the last row it is clamped
  // to the new last one.
  caret_into_cell(cell->table_ref(), cell->row, cell->cell);
  finish_edit(*this);
}

// Adds one cell to every row in three steps: find an offset per row, insert the line feeds, then
// build cells that point at where those line feeds ended up. All offsets are measured before the
// text changes.
void Editor::insert_column(bool left) {
  const auto cell = table_text::caret_cell(*this);
  if (!cell) {
    return;
  }
  Table* table = table_at(doc_.elements, cell->table_ref());
  if (table == nullptr || table->rows.empty()) {
    return;
  }
  // This is the cell's position in the caret's row. Other rows use the same position, whatever the
  // spans of the cells before it.
  const std::size_t j = cell->cell;
  const Offset len = text_len();
  const std::vector<ParaSpan> spans = paragraph_spans(doc_.elements);
  std::vector<Offset> offsets;
  offsets.reserve(table->rows.size());
  // A row without cells gets its line feed where the row lies in the text:
  // after the rows before it (at 0 it would come before the whole document).
  const auto table_start = table_text::table_range(spans, cell->table_ref());
  Offset row_end = table_start ? table_start->first : 0;
  for (std::size_t r = 0; r < table->rows.size(); ++r) {
    const std::size_t count = table->rows[r].cells.size();
    Offset at = row_end;
    if (count > 0) {
      // A row too short to have this cell gets the new one after its last cell.
      if (j >= count) {
        const auto range = table_text::cell_range(spans, cell->table_ref(), r, count - 1);
        at = range ? range->second : row_end;
      } else {
        const auto range = table_text::cell_range(spans, cell->table_ref(), r, j);
        at = range ? (left ? range->first : range->second) : row_end;
      }
    }
    if (const auto range = table_text::row_range(spans, cell->table_ref(), r)) {
      // Remembers where this row ends, which is the place for a following row that has no text.
      row_end = range->second;
    }
    offsets.push_back(std::min(at, len));
  }

  snapshot();
  // Highest first, so that no insertion moves another's offset.
  std::vector<std::size_t> order(offsets.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  // The sort is stable so that rows sharing an offset stay in row order, though their line feeds
  // are alike.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return offsets[a] > offsets[b]; });
  for (const std::size_t r : order) {
    insert_newlines(offsets[r], 1);
  }
  table = table_at(doc_.elements, cell->table_ref());
  for (std::size_t r = 0; r < table->rows.size(); ++r) {
    // Each line feed lands after those inserted at lower offsets (and, at an
    // equal offset, after those of earlier rows).
    Offset before = 0;
    // Counts the insertions that push this row's line feed to the right. Offsets {5, 9, 9} give 0,
    // 1 and 2, so the new cells own the characters 5, 10 and 11.
    for (std::size_t o = 0; o < offsets.size(); ++o) {
      if (offsets[o] < offsets[r] || (offsets[o] == offsets[r] && o < r)) {
        ++before;
      }
    }
    auto& cells = table->rows[r].cells;
    // The limit matches the choice of offset above: in a short row the cell is appended.
    const std::size_t index = std::min(left ? j : j + 1, cells.size());
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(index),
                 cell_with_newline(offsets[r] + before));
  }
  // The count is 16-bit and stops at its maximum instead of wrapping to 0.
  if (table->column_count < std::numeric_limits<uint16_t>::max()) {
    table->column_count += 1;
  }
  // Must follow the new column count, because table_col_weights compares the stored weights with
  // it.
  sync_row_spans(*table);
  extra_ranges_.clear();
  cell_selection_ = false;
  cell_anchor_.reset();
  // A column added on the left moves the caret's cell one place right; the caret follows it and
  // stays in the same content.
  caret_into_cell(cell->table_ref(), cell->row, left ? j + 1 : j);
  finish_edit(*this);
}

// Takes one cell, or one column of a merged cell, from each row. A merged cell only becomes
// narrower and keeps its text. The last column of a table is not removed.
void Editor::delete_column() {
  const auto cell = table_text::caret_cell(*this);
  if (!cell) {
    return;
  }
  Table* table = table_at(doc_.elements, cell->table_ref());
  if (table == nullptr || table->rows.empty() || table->column_count < 2) {
    return;
  }
  const std::size_t j = cell->cell;
  snapshot();
  const std::vector<ParaSpan> spans = paragraph_spans(doc_.elements);
  // Text ranges and cell positions are collected first and applied later, so the spans stay valid
  // for the whole loop.
  std::vector<Range> cut;                                   // text to remove
  std::vector<std::pair<std::size_t, std::size_t>> removed; // (row, cell)
  for (std::size_t r = 0; r < table->rows.size(); ++r) {
    auto& cells = table->rows[r].cells;
    if (cells.empty()) {
      continue;
    }
    // A row too short to have this cell loses its last one instead.
    const std::size_t k = std::min(j, cells.size() - 1);
    const uint32_t span = cell_span_of(cells[k].attrs);
    if (span > 1) {
      // A span of 2 falls to 1, which is written as no attribute at all; a span of 3 becomes "2".
      if (span - 1 == 1) {
        cells[k].attrs.erase(cells[k].attrs.find(kCellSpanKey));
      } else {
        cells[k].attrs[std::string(kCellSpanKey)] = std::to_string(span - 1);
      }
    } else if (cells.size() > 1) {
      // An unmerged cell that is alone in its row is kept, so no row is emptied by this.
      if (const auto range = table_text::cell_range(spans, cell->table_ref(), r, k)) {
        cut.push_back(*range);
      }
      removed.emplace_back(r, k);
    }
  }
  // The highest range is removed first, so the offsets of those still waiting do not move.
  std::stable_sort(cut.begin(), cut.end(),
                   [](const Range& a, const Range& b) { return a.first > b.first; });
  for (const auto& range : cut) {
    if (range.first < range.second) {
      remove_text_span(range.first, range.second);
    }
  }
  table = table_at(doc_.elements, cell->table_ref());
  // There is at most one entry per row, so erasing one cell does not shift another entry's
  // position.
  for (const auto& [r, k] : removed) {
    auto& cells = table->rows[r].cells;
    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(k));
  }
  table->column_count -= 1;
  sync_row_spans(*table);
  extra_ranges_.clear();
  cell_selection_ = false;
  cell_anchor_.reset();
  // If the last column was deleted, the caret is clamped to the cell now last in its row.
  caret_into_cell(cell->table_ref(), cell->row, j);
  finish_edit(*this);
}

// Joins the selected cells of one row into the leftmost one. Everything is checked before
// snapshot(), and false means nothing changed. The order of the steps matters: widths and spans
// are read while the old cells still exist.
bool Editor::merge_cells() {
  const Offset s = std::min(anchor_, head_);
  const Offset end = std::max(anchor_, head_);
  if (s == end) {
    return false;
  }
  const std::vector<ParaSpan> spans = paragraph_spans(doc_.elements);
  const auto first = table_text::cell_at(spans, s);
  // A selection of whole cells ends before its last cell's final line feed,
  // which for an empty cell is where the cell starts.
  auto last = table_text::cell_at(spans, cell_selection_ ? end : end - 1);
  if (!first || !last) {
    return false;
  }
  const auto same_row = [&](const CellPath& p) {
    return p.table_ref() == first->table_ref() && p.row == first->row;
  };
  // Cells of different rows or different tables are not merged; comparing the table reference also
  // keeps nested and outer cells apart.
  if (!same_row(*last)) {
    return false;
  }
  if (last->cell == first->cell) {
    // A selection that ends exactly at the next cell's start takes it in.
    last = table_text::cell_at(spans, end);
    if (!last || !same_row(*last) || last->cell == first->cell) {
      return false;
    }
  }
  Table* table = table_at(doc_.elements, first->table_ref());
  if (table == nullptr || first->row >= table->rows.size()) {
    return false;
  }
  // a and b are the first and last cell to merge, both included.
  const std::size_t a = std::min(first->cell, last->cell);
  const std::size_t b = std::max(first->cell, last->cell);
  TableRow& row = table->rows[first->row];
  if (b >= row.cells.size()) {
    return false;
  }

  snapshot();
  // The row's own widths are preferred and the column weights are the fallback. Either way there
  // is one entry per cell, so a and b index it directly.
  std::vector<float> widths =
      valid_row_spans(row).value_or(row_widths_by_cell_span(row.cells, table_col_weights(*table)));
  std::vector<float> merged_widths(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(a));
  float sum = 0.0f;
  // The merged cell takes the room of its parts: {1, 2, 3, 4} with cells 1 and 2 merged becomes
  // {1, 5, 4}, and the row's total stays the same.
  for (std::size_t i = a; i <= b; ++i) {
    sum += widths[i];
  }
  merged_widths.push_back(sum);
  merged_widths.insert(merged_widths.end(), widths.begin() + static_cast<std::ptrdiff_t>(b + 1),
                       widths.end());

  uint64_t total = 0;
  for (std::size_t i = a; i <= b; ++i) {
    // Spans are added up, not cells: merging a span of 2 with a plain cell gives 3, so the row
    // still covers as many grid columns.
    total += cell_span_of(row.cells[i].attrs);
  }
  for (std::size_t i = a + 1; i <= b; ++i) {
    auto& moved = row.cells[i].elements;
    // The contents move over in cell order, which is also their order in the text. They must be
    // moved before the emptied cells are erased.
    row.cells[a].elements.insert(row.cells[a].elements.end(),
                                 std::make_move_iterator(moved.begin()),
                                 std::make_move_iterator(moved.end()));
  }
  // cell_span_of reads anything above 32 bits as 1, so the sum is capped first.
  total = std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max());
  row.cells[a].attrs[std::string(kCellSpanKey)] = std::to_string(total);
  row.cells.erase(row.cells.begin() + static_cast<std::ptrdiff_t>(a + 1),
                  row.cells.begin() + static_cast<std::ptrdiff_t>(b + 1));
  // Written from the widths taken before the merge. sync_row_spans would compute them from the
  // column weights and lose the row's own proportions.
  write_row_spans(row, merged_widths);

  // Runs once cell a holds all the paragraphs, as it looks them up by that cell's path.
  join_cell_paragraphs(first->table_ref(), first->row, a);
  extra_ranges_.clear();
  cell_selection_ = false;
  cell_anchor_.reset();
  caret_into_cell(first->table_ref(), first->row, a);
  finish_edit(*this);
  return true;
}

void Editor::join_cell_paragraphs(std::size_t t, std::size_t r, std::size_t j) {
  join_cell_paragraphs(TableRef{t, {}}, r, j);
}

// Turns the paragraphs of a cell into one. Line feeds between them are removed from the text, and
// their inlines are strung together in the first paragraph.
void Editor::join_cell_paragraphs(const TableRef& t, std::size_t r, std::size_t j) {
  Table* table = table_at(doc_.elements, t);
  if (table == nullptr || r >= table->rows.size() || j >= table->rows[r].cells.size()) {
    return;
  }
  // A cell that also holds a table (or another block) is left as it is: its
  // paragraphs are not all neighbours, and a paragraph that lost its line
  // feed next to a nested table could not be joined with anything.
  {
    const auto& elements = table->rows[r].cells[j].elements;
    if (!std::all_of(elements.begin(), elements.end(),
                     [](const Element& e) { return e.paragraph() != nullptr; })) {
      return;
    }
  }
  const std::vector<ParaSpan> spans = paragraph_spans(doc_.elements);
  std::vector<Offset> ends;
  // The end of each span lies just after that paragraph's line feed.
  for (const auto& span : spans) {
    const auto* p = std::get_if<CellPath>(&span.path);
    if (p != nullptr && p->table_ref() == t && p->row == r && p->cell == j) {
      ends.push_back(span.end);
    }
  }
  if (ends.size() < 2) {
    return;
  }
  std::sort(ends.begin(), ends.end());
  // The loop starts at the last but one, since the final line feed must stay to end the joined
  // paragraph. Going backwards keeps the earlier ends right: ends {4, 7, 9} remove character 6,
  // then 3.
  for (std::size_t i = ends.size() - 1; i-- > 0;) {
    const Offset at = ends[i] - 1;
    // A paragraph that does not end in a line feed keeps its last character.
    if (ends[i] > 0 && char_is_newline(doc_.text, at)) {
      remove_text_span(at, at + 1);
    }
  }

  auto& elements = table_at(doc_.elements, t)->rows[r].cells[j].elements;
  const bool last_had_no_inlines = elements.back().paragraph()->inlines.empty();
  // The first paragraph gives the result its style and attributes; the others add only their
  // inlines.
  Paragraph joined = std::move(*elements.front().paragraph());
  for (std::size_t i = 1; i < elements.size(); ++i) {
    auto& items = elements[i].paragraph()->inlines;
    joined.inlines.insert(joined.inlines.end(), std::make_move_iterator(items.begin()),
                          std::make_move_iterator(items.end()));
  }
  // A last paragraph without inlines has a line feed that no run covers. Once its inlines are
  // joined to the others that character would belong to nobody, so a run has to take it in.
  if (last_had_no_inlines && !joined.inlines.empty()) {
    Offset end = 0;
    for (const auto& item : joined.inlines) {
      // This finds the end of the text the inlines cover, which is where the uncovered line feed
      // would be.
      end = std::max(end, item.start() + item.length());
    }
    if (char_is_newline(doc_.text, end)) {
      Run* last_run = joined.inlines.back().run();
      // The last run is extended if it reaches that place. Otherwise, for example after a media
      // inline, a new run of one character is added.
      if (last_run != nullptr && last_run->start + last_run->length == end) {
        last_run->length += 1;
      } else {
        Run run;
        run.start = end;
        run.length = 1;
        joined.inlines.emplace_back(std::move(run));
      }
    }
  }
  elements.clear();
  elements.emplace_back(std::move(joined));
}

// Undoes a merge in the grid but not in the text: the content stays in the first cell and the
// others start empty. A cell with a span of 1 cannot be split.
bool Editor::split_cell() {
  const auto cell = table_text::caret_cell(*this);
  if (!cell) {
    return false;
  }
  Table* table = table_at(doc_.elements, cell->table_ref());
  if (table == nullptr || cell->row >= table->rows.size() ||
      cell->cell >= table->rows[cell->row].cells.size()) {
    return false;
  }
  // The span is limited by the column count, so an oversized value cannot create more cells than
  // the table has columns.
  const uint32_t k = std::min<uint32_t>(
      cell_span_of(table->rows[cell->row].cells[cell->cell].attrs), table->column_count);
  if (k < 2) {
    return false;
  }
  snapshot();
  const auto range = table_text::cell_range(paragraph_spans(doc_.elements), cell->table_ref(),
                                            cell->row, cell->cell);
  const Offset p = std::min(range ? range->second : 0, text_len());
  // One line feed for each additional cell, right after the cell's text. A span of 3 on text [10,
  // 14) adds characters 14 and 15.
  insert_newlines(p, k - 1);
  table = table_at(doc_.elements, cell->table_ref());
  auto& cells = table->rows[cell->row].cells;
  auto& attrs = cells[cell->cell].attrs;
  // The first cell goes back to a span of 1. The key is sure to be there, because a missing one
  // reads as 1 and was refused above.
  attrs.erase(attrs.find(kCellSpanKey));
  std::vector<TableCell> fresh;
  for (uint32_t i = 0; i + 1 < k; ++i) {
    fresh.push_back(cell_with_newline(p + i));
  }
  cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(cell->cell + 1),
               std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  // The row now has more cells than its stored widths. They are recomputed if another merged cell
  // remains in it, and otherwise dropped.
  sync_row_spans(*table);
  extra_ranges_.clear();
  cell_selection_ = false;
  cell_anchor_.reset();
  caret_into_cell(cell->table_ref(), cell->row, cell->cell);
  finish_edit(*this);
  return true;
}

// Removes the text first, then the element. What follows depends on where the table was: the body
// and a cell each need something left to put the caret in.
void Editor::delete_table() {
  const auto cell = table_text::caret_cell(*this);
  if (!cell || table_at(doc_.elements, cell->table_ref()) == nullptr) {
    return;
  }
  const TableRef ref = cell->table_ref();
  Range range{0, 0};
  if (ref.outer.empty()) {
    // The top-level span also covers characters of kept elements in cells,
    // which have no paragraph span of their own.
    for (const auto& top : top_level_spans(doc_.elements)) {
      if (top.index == ref.table) {
        range = {top.start, top.end};
      }
    }
  }
  if (const auto own = table_text::table_range(paragraph_spans(doc_.elements), ref)) {
    // The two ranges are combined so that nothing of a top-level table is left behind. A nested
    // table is measured by its paragraphs alone.
    range = ref.outer.empty()
                ? Range{std::min(range.first, own->first), std::max(range.second, own->second)}
                : *own;
  }
  snapshot();
  if (range.first < range.second) {
    remove_text_span(range.first, std::min(range.second, text_len()));
  }
  if (ref.outer.empty()) {
    doc_.elements.erase(doc_.elements.begin() + static_cast<std::ptrdiff_t>(ref.table));
    // A document must not end up without elements, so an empty paragraph takes the table's place.
    if (doc_.elements.empty()) {
      doc_.elements.emplace_back(Paragraph{});
    } else {
      keep_body_paragraph(*this);
    }
  } else {
    // A nested table: its cell keeps a paragraph of its own.
    TableRef parent = ref;
    // The last step of the outer path says which cell holds the table and at which position.
    // Without that step the path names the table around it, which is looked up to reach the cell.
    const CellStep step = parent.outer.back();
    parent.outer.pop_back();
    auto& list = table_at(doc_.elements, parent)->rows[step.row].cells[step.cell].elements;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(step.element));
    // Another table left in the cell is enough, as its cells have paragraphs of their own.
    const bool keeps_paragraph = std::any_of(list.begin(), list.end(), [](const Element& e) {
      return e.paragraph() != nullptr || e.table() != nullptr;
    });
    if (!keeps_paragraph) {
      // The line feed goes where the nested table's text was. Taking the paragraph from
      // cell_with_newline gives it the cell indents and a run over that character.
      insert_newlines(range.first, 1);
      Paragraph para = *cell_with_newline(range.first).elements.front().paragraph();
      list.insert(list.begin() +
                      static_cast<std::ptrdiff_t>(std::min<std::size_t>(step.element, list.size())),
                  Element(std::move(para)));
    }
  }
  // The caret goes to where the table began, and is clamped if the text now ends earlier.
  collapse_caret(*this, range.first);
  finish_edit(*this);
}

// Repairs every table of the document and returns whether any needed it. It takes no snapshot and
// does not call mark_changed().
bool Editor::normalize_table_cells() {
  const bool changed = normalize_elements(doc_.elements);
  if (changed) {
    ++doc_version_; // no edit of the user's, but what is kept of the document is stale
  }
  return changed;
}

} // namespace editor_core
