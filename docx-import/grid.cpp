// Grid widths of imported tables; pure functions, parsed from the attribute
// text each time (no span table is kept).
#include "docx-import/grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/numeric.h"
#include "docx-import/xml_names.h"
#include "udf-model/attr_keys.h"

namespace docx_import {
namespace {

// Far beyond any span the import writes (63 at most).
constexpr uint64_t kColumnByColumn = 1u << 16;

} // namespace

uint64_t cell_span(const udf_model::TableCell& cell) {
  const auto it = cell.attrs.find(udf_model::kCellSpanKey);
  if (it == cell.attrs.end()) {
    return 1;
  }
  const auto n = parse_u64(it->second.view());
  return n && *n > 0 ? *n : 1;
}

uint64_t table_column_count(std::span<const udf_model::TableRow> rows) {
  uint64_t widest = 0;
  for (const udf_model::TableRow& row : rows) {
    uint64_t sum = 0;
    for (const udf_model::TableCell& cell : row.cells) {
      const uint64_t s = cell_span(cell);
      sum = sum > UINT64_MAX - s ? UINT64_MAX : sum + s;
    }
    widest = std::max(widest, sum);
  }
  return widest == 0 ? 1 : widest;
}

std::vector<float> row_cell_widths(std::span<const udf_model::TableCell> cells,
                                   std::span<const float> column_widths) {
  std::vector<float> out;
  out.reserve(cells.size());
  uint64_t position = 0;
  for (const udf_model::TableCell& cell : cells) {
    const uint64_t span = cell_span(cell);
    float width = 0.0f;
    // Column by column, as the widths are summed in column order; a hostile
    // span past the grid adds its remaining 1.0 columns at once.
    const uint64_t each = std::min<uint64_t>(span, kColumnByColumn);
    for (uint64_t k = 0; k < each; ++k) {
      const uint64_t column = position + k;
      width +=
          column < column_widths.size() ? column_widths[static_cast<std::size_t>(column)] : 1.0f;
    }
    width += static_cast<float>(span - each);
    out.push_back(width);
    position = position > UINT64_MAX - span ? UINT64_MAX : position + span;
  }
  return out;
}

std::string format_pt(float value) {
  const float rounded = std::round(value);
  if (std::fabs(value - rounded) < 0.005f) {
    return std::to_string(base::saturating_cast<int64_t>(rounded));
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
  return buf;
}

std::vector<std::string> width_texts(std::span<const float> widths) {
  std::vector<std::string> out;
  out.reserve(widths.size());
  for (const float w : widths) {
    out.push_back(format_pt(w));
  }
  return out;
}

} // namespace docx_import
