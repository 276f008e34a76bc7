// Table layout: the horizontal geometry of a body table (width, grid
// columns, column edges, cell widths), the content of every cell laid out as
// a block, and the placement of rows onto pages: splitting between lines,
// shading, cell rectangles, borders, repeated header rows and the per-page
// table grids that caret movement and selection read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "layout/options.h"
#include "layout/result.h"
#include "udf-model/document.h"

namespace layout {

class Pager;

// From the table attribute "border"; the editor writes "borderCell" for the
// last, which is also what any other text or no attribute means.
enum class TableBorderMode : uint8_t { BorderNone, BorderTable, BorderRow, BorderCell };
TableBorderMode table_border_mode(const udf_model::AttrMap& table_attrs);

inline constexpr float kMinCellWidth = 1.0f;
inline constexpr float kDefaultBorderWidth = 0.75f;
// A row whose tallest cell content is at most this high is dropped.
inline constexpr float kMinRowHeight = 0.1f;
// "rowSpans" widths may exceed the available width by this much.
inline constexpr float kRowSpansSlack = 72.0f;
// Every comparison of row placement allows this much.
inline constexpr float kRowTolerance = 0.01f;
// The most grid columns a table may have. "cellSpan" and "columnCount" come
// from the file; a hostile value must not make layout allocate or loop over
// a billion columns. Real tables have a few dozen at most.
inline constexpr std::size_t kMaxTableColumns = 1024;

// One cell of one row, ready for placement.
struct CellBox {
  std::optional<Color> fill; // shading; absent means none
  Block content;             // y 0 is the top of the cell
  float x = 0;
  float width = 0; // at least kMinCellWidth
  float border_width = kDefaultBorderWidth;
  Color border_color{0};
  std::size_t offset = 0; // where the cell's content starts
  bool first = false;     // starts at grid column 0
  bool last = false;      // the last cell of its row
};

// The part of one row placed on one page.
struct RowPiece {
  std::size_t page = 0; // 0-based page index
  std::size_t row = 0;  // index in the table's row list
  float top = 0, bottom = 0;
};

// The header row as repeated on continuation pages.
struct HeaderCopy {
  std::vector<CellBox> cells;
  float height = 0;
};

// State of one table while its rows are placed.
struct TableState {
  std::vector<RowPiece> pieces;
  bool first_row = true; // until the first row has been placed completely
  std::optional<HeaderCopy> header;
  std::size_t start_page = 0;
  float start_y = 0;
};

// Horizontal geometry of one table.
struct TableGeometry {
  float left = 0;
  float width = 0;
  std::size_t columns = 1;
  std::vector<float> col_widths;
  std::vector<float> weights;
  std::vector<float> col_edges; // columns + 1 values
};

// Attribute grammars of tables. A number is the whole text as a decimal
// float; non-finite values (inf, nan, overflow) count as absent.
std::optional<float> table_number(std::string_view text);
// Split at ",", each piece trimmed; pieces that do not parse are dropped.
std::vector<float> table_number_list(std::string_view text);
// Unsigned digits with an optional "+"; malformed or 0 gives 1; values above
// kMaxTableColumns give kMaxTableColumns.
std::size_t cell_span(const udf_model::TableCell& cell);

// Width, columns and column edges of `table` in the body area [left, right].
TableGeometry table_geometry(const udf_model::Table& table, float left, float right,
                             const LayoutOptions& options);

// Places one row at the pager's position, splitting it across pages as
// needed; the cells' block items move onto the pages. `is_header` marks the
// table's header row, `last_row` its last row.
void place_table_row(Pager& pager, std::vector<CellBox>& cells, std::size_t row_index,
                     bool is_header, bool last_row, TableBorderMode mode, TableState& state);

// Appends one TableGrid to every page the table touched.
void record_table_grids(Pager& pager, std::span<const float> col_edges, std::size_t table_offset,
                        const TableState& state);

// Where a head (the pages of a first screen, or those about an edit) may end
// inside a table: once the pager has closed `pages` pages, or, without a
// count, `extra` pages after the first row that begins at or after `after`.
struct TableCut {
  std::size_t pages = 0;
  std::size_t after = kNoOffset;
  std::size_t extra = 0;
};

// Lays out one body table at the pager's position; afterwards the pager's y
// is the bottom of the last placed row piece. Never fails. With a `cut`, it
// stops after the row that closes the head's pages, leaving the rest of the
// table out, and gives the head's page count (else 0).
std::size_t layout_table(const udf_model::Table& table, std::u32string_view text,
                         FontResolver& resolver, float left, float right, Pager& pager,
                         const LayoutOptions& options, std::size_t start_offset,
                         TableCut cut = {});

} // namespace layout
