// Table grid widths: the span of a cell, the column count of a table, the
// widths of a row's cells from the column widths, and the text form of width
// lists. Widths keep the unit they came in (the layout reads "columnSpans"
// as relative weights), twentieths of a point from Word or 1 per column.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "udf-model/document.h"

namespace docx_import {

// "cellSpan" of the cell as an unsigned decimal; absent, unreadable or 0 is 1.
uint64_t cell_span(const udf_model::TableCell& cell);

// The largest sum of cell spans over the rows; at least 1.
uint64_t table_column_count(std::span<const udf_model::TableRow> rows);

// One width per cell: the sum of the column widths its span covers, walking
// the columns left to right; a column past the end of `column_widths`
// counts 1.0.
std::vector<float> row_cell_widths(std::span<const udf_model::TableCell> cells,
                                   std::span<const float> column_widths);

// The text of a length or width: the nearest whole number when the value is
// within 0.005 of it (halves away from zero), else two decimals.
std::string format_pt(float value);

// format_pt of each width, for a "columnSpans" value joined with ",".
std::vector<std::string> width_texts(std::span<const float> widths);

} // namespace docx_import
