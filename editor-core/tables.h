// Table bookkeeping shared by the table edits, table navigation, paste and
// export: cell spans, column weights, the per-row widths of merged cells, and
// where the caret's cell, row or table lies in the document text.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor-core/editor.h"
#include "udf-model/attr_keys.h"
#include "udf-model/document.h"

namespace editor_core {

// Attribute keys of tables, rows and cells as stored in content.xml.
using udf_model::kColumnSpansKey; // table weights, row widths
using udf_model::kTableBorderKey;
inline constexpr std::string_view kFillMajorSpaceKey = "fillMajorSpace";
using udf_model::kCellSpanKey;
inline constexpr std::string_view kCellBackgroundKey = udf_model::kBackgroundKey;
inline constexpr std::string_view kBorderColorKey = "borderColor";
inline constexpr std::string_view kBorderWidthKey = "borderWidth";
inline constexpr std::string_view kBorderSpecKey = "borderSpec";
inline constexpr std::string_view kBorderCell = "borderCell"; // mode of new tables

// Paragraph indents of a new cell paragraph, in points.
inline constexpr float kCellLeftIndent = 3.0f;
inline constexpr float kCellRightIndent = 1.0f;

// Number of grid columns a cell covers: "cellSpan" as an unsigned 32-bit
// decimal; 1 when absent, unreadable or 0.
uint32_t cell_span_of(const udf_model::AttrMap& attrs);

// The table's column weights: its "columnSpans" when it holds exactly one
// finite, non-negative weight per grid column with a positive sum, else equal
// weights of 1 (at least one column).
std::vector<float> table_col_weights(const udf_model::Table& table);

// One width per cell: the weights of the grid columns it covers (columns past
// the weights count as their average), at least 0.001.
std::vector<float> row_widths_by_cell_span(std::span<const udf_model::TableCell> cells,
                                           std::span<const float> weights);

// The row's own "columnSpans" when it gives one finite, non-negative width per
// cell with a positive sum.
std::optional<std::vector<float>> valid_row_spans(const udf_model::TableRow& row);

// Writes the widths as the row's "columnSpans" (empty list: empty text).
void write_row_spans(udf_model::TableRow& row, std::span<const float> widths);

// After the table's columns changed: rows with a merged cell get their widths
// rewritten from the table's weights; other rows keep a valid "columnSpans"
// and lose an invalid one. The table's own weights are not touched.
void sync_row_spans(udf_model::Table& table);

// An empty cell: one new cell paragraph with a default-style run over the
// line feed at p.
udf_model::TableCell cell_with_newline(Offset p);

// A new cell paragraph without inlines (its line feed is then synthetic).
udf_model::Paragraph new_cell_paragraph();

// Where the caret's cell, row or table lies in the text. The ranges are
// [smallest start, largest end) over the paragraph spans of the part.
namespace table_text {

// The table-cell path of the last paragraph span starting at or before the
// offset; none when that paragraph is not in a table cell. For a paragraph
// of a nested table it names the innermost table.
std::optional<CellPath> cell_at(const std::vector<ParaSpan>& spans, Offset offset);
// The same over the editor's caret (`head`).
std::optional<CellPath> caret_cell(const Editor& ed);

// Ranges of a table at any depth; a cell's range takes in the tables nested
// in it.
std::optional<Range> cell_range(const std::vector<ParaSpan>& spans, const TableRef& table,
                                std::size_t row, std::size_t cell);
std::optional<Range> row_range(const std::vector<ParaSpan>& spans, const TableRef& table,
                               std::size_t row);
std::optional<Range> table_range(const std::vector<ParaSpan>& spans, const TableRef& table);

} // namespace table_text

} // namespace editor_core
