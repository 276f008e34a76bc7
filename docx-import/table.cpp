// The table converter: rows, cells and the cells' paragraphs and nested
// tables; of Word's table formatting the border mode, the column weights
// and each spanning cell's column count. Nesting is bounded.
#include <algorithm>
#include <limits>

#include "docx-import/convert.h"
#include "docx-import/grid.h"
#include "docx-import/xml_names.h"
#include "udf-model/attr_keys.h"

namespace docx_import {
namespace {

// A larger "gridSpan" is cut to this, so a damaged value cannot inflate the column count: 500
// becomes 63.
constexpr uint64_t kMaxCellSpan = 63;
// Indents given to a cell paragraph that has none of its own, in points.
constexpr float kCellLeftIndent = 3.0f;
constexpr float kCellRightIndent = 1.0f;

// A side without a "val", or with an empty one, does not count as drawn. The styles reader applies
// the same test to table styles, so the two should change together.
bool visible_border(const std::optional<std::string>& val) {
  return val && !val->empty() && *val != "none" && *val != "nil";
}

// Working state of one table call.
struct TableState {
  // The "gridCol" widths in order. An unreadable one is left out, which makes the list shorter
  // instead of holding a zero.
  std::vector<float> grid;
  std::vector<float> first_row_widths;
  // One list per row at the same index as the table's rows, each with one width per cell;
  // finish_table relies on both.
  std::vector<std::vector<float>> row_widths;
  // Unset means the table has no w:tblBorders; false means it has one that shows no visible side,
  // and that still overrides the style.
  std::optional<bool> borders; // from the table's own w:tblBorders
  std::optional<bool> style;   // from w:tblStyle
  bool inside_borders = false;
  uint64_t cells = 0;
  uint64_t no_border_cells = 0;
  bool visible_cell_borders = false; // some cell draws a border side of its own
};

// Lowers the depth on each way out of convert_table, errors included, so a sibling table starts
// from the right count.
struct DepthGuard {
  ImportContext& ctx;
  ~DepthGuard() { --ctx.depth; }
};

// Run once the cell's content is complete. A cell without content gets one paragraph holding a
// single newline, so no cell is left without elements or text.
std::expected<void, DocxError> finish_cell_paragraphs(udf_model::TableCell& cell,
                                                      ImportContext& ctx) {
  if (cell.elements.empty()) {
    // The budgets are charged before the newline is appended, so a refusal leaves no stray
    // character in the text.
    if (auto ok = ctx.add_element(); !ok) {
      return ok;
    }
    if (auto ok = ctx.add_inline(); !ok) {
      return ok;
    }
    const std::size_t at = ctx.append_char('\n');
    udf_model::Paragraph p;
    p.inlines.emplace_back(udf_model::Run{udf_model::CharStyle::default_style(), at, 1, {}});
    cell.elements.emplace_back(std::move(p));
    return ctx.check_text();
  }
  for (udf_model::Element& e : cell.elements) {
    // Both indents must be zero for the defaults to apply: a paragraph with left 36 and right 0
    // keeps both as they are.
    if (udf_model::Paragraph* p = e.paragraph();
        p && p->style.left_indent == 0.0f && p->style.right_indent == 0.0f) {
      p->style.left_indent = kCellLeftIndent;
      p->style.right_indent = kCellRightIndent;
    }
  }
  return {};
}

struct CellBorders {
  // The cell's w:tcBorders names a side. An empty w:tcBorders (LibreOffice
  // writes one into every cell) sets nothing: only the sides it names decide.
  bool declared = false;
  int visible_sides = 0;
};

// One w:tc; adds the cell and its width to the row.
std::expected<CellBorders, DocxError> read_cell(base::XmlReader& reader, ImportContext& ctx,
                                                udf_model::TableRow& row,
                                                std::vector<float>& widths) {
  // The walk relies on append_table and append_paragraph to consume their elements through the end
  // tag. That way the first "tc" end tag seen here is this cell's own, even with a table nested
  // inside.
  if (auto ok = ctx.add_cell(); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  udf_model::TableCell cell;
  uint64_t span = 1;
  // Stays 0 when "tcW" is missing or unreadable. A zero makes all_positive fail, so the row's
  // widths are then not used as weights.
  float width = 0.0f;
  int visible_sides = 0;
  bool declares_borders = false;
  bool inside_borders = false;
  // Passed by reference to each paragraph and table appended to this cell. It starts empty for
  // each cell, so nothing carries over from a neighbouring one.
  std::optional<SpacingLink> link;

  auto walked = walk_tags(reader, [&](const Tag& tag) -> std::expected<bool, DocxError> {
    const std::string& name = tag.name;
    const bool start = tag.is_start();
    std::expected<void, DocxError> ok;
    if (tag.is_end()) {
      inside_borders = inside_borders && name != "tcBorders";
      return name != "tc";
    }
    if (start && name == "tcBorders") {
      inside_borders = true;
    } else if (start && name == "tbl") {
      ok = append_table(reader, ctx, cell.elements, link);
    } else if (start && name == "p") {
      ok = append_paragraph(reader, ctx, cell.elements, link, false);
    } else if (inside_borders) {
      // A border side (top, bottom, start, end, insideH, ...).
      declares_borders = true;
      // A "nil" side declares borders without being visible. A cell with nothing but such sides
      // returns declared with a count of 0, which read_row counts as borderless.
      if (visible_border(attr_value(tag.event, "val"))) {
        ++visible_sides;
      }
    } else if (name == "tcW") {
      if (const auto w = attr_value(tag.event, "w")) {
        width = parse_f32(*w).value_or(0.0f);
      }
    } else if (name == "gridSpan") {
      const auto val = attr_value(tag.event, "val");
      if (const auto n = val ? parse_u64(*val) : std::nullopt) {
        // Zero is read as 1, and an unreadable value keeps the initial 1.
        span = *n == 0 ? 1 : std::min(*n, kMaxCellSpan);
      }
    } else if (name == "p") {
      // As in the body: <w:p/> is an empty paragraph.
      ok = append_paragraph(reader, ctx, cell.elements, link, true);
    }
    if (!ok) {
      return std::unexpected(std::move(ok.error()));
    }
    return true;
  });
  if (!walked) {
    return std::unexpected(std::move(walked.error()));
  }

  if (auto ok = finish_cell_paragraphs(cell, ctx); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // Only real spans get the attribute, because finish_table finds spanning cells by the presence
  // of this key.
  if (span >= 2) {
    if (auto ok = ctx.add_attributes(1); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    cell.attrs.emplace(udf_model::kCellSpanKey, std::to_string(span));
  }
  // Cell and width are added together, which keeps the row's two lists equal in length.
  row.cells.push_back(std::move(cell));
  widths.push_back(width);
  return CellBorders{declares_borders, visible_sides};
}

// Reads one w:tr through its end tag. Of the tags directly in the row only "tc" matters; the
// cells' inner tags are consumed by read_cell. The totals are added to the table state once the
// row is complete.
std::expected<void, DocxError> read_row(base::XmlReader& reader, ImportContext& ctx,
                                        udf_model::Table& table, TableState& st) {
  if (auto ok = ctx.add_element(); !ok) {
    return ok;
  }
  udf_model::TableRow row;
  std::vector<float> widths;
  uint64_t no_border = 0;
  auto walked = walk_tags(reader, [&](const Tag& tag) -> std::expected<bool, DocxError> {
    if (tag.is_start() && tag.name == "tc") {
      auto cell = read_cell(reader, ctx, row, widths);
      if (!cell) {
        return std::unexpected(std::move(cell.error()));
      }
      // A cell that declares no side counts neither as borderless nor as visibly bordered, and so
      // leaves the decision to the table or its style.
      no_border += cell->declared && cell->visible_sides == 0 ? 1 : 0;
      st.visible_cell_borders = st.visible_cell_borders || cell->visible_sides > 0;
    }
    return !(tag.is_end() && tag.name == "tr");
  });
  if (!walked) {
    return std::unexpected(std::move(walked.error()));
  }
  // A row without cells leaves this empty, so the first row that has cells supplies it. The copy
  // has to be made before `widths` is moved below.
  if (st.first_row_widths.empty()) {
    st.first_row_widths = widths;
  }
  st.cells += row.cells.size();
  st.no_border_cells += no_border;
  st.row_widths.push_back(std::move(widths));
  table.rows.push_back(std::move(row));
  st.inside_borders = false;
  return {};
}

// True for an empty list, so a caller that needs entries must check the size as well.
bool all_positive(std::span<const float> widths) {
  return std::all_of(widths.begin(), widths.end(), [](float w) { return w > 0.0f; });
}

std::string joined(std::span<const float> widths) {
  std::string out;
  for (const std::string& t : width_texts(widths)) {
    if (!out.empty()) {
      out += ',';
    }
    out += t;
  }
  return out;
}

// Runs after the last row, since the column count, the border mode and the need for weights depend
// on the whole table.
std::expected<void, DocxError> finish_table(udf_model::Table& table, const TableState& st,
                                            ImportContext& ctx) {
  const uint64_t columns = table_column_count(table.rows);
  // The model keeps the count in 16 bits; a wider (damaged) table is capped.
  table.column_count =
      static_cast<uint16_t>(std::min<uint64_t>(columns, std::numeric_limits<uint16_t>::max()));

  bool has_spans = false;
  for (const udf_model::TableRow& row : table.rows) {
    for (const udf_model::TableCell& cell : row.cells) {
      has_spans = has_spans || cell.attrs.contains(udf_model::kCellSpanKey);
    }
  }

  bool borders = false;
  // Order of precedence: cells that all switch their borders off, the table's own borders, its
  // style, borders drawn by cells, the default table style. If all four cells declare only "nil"
  // sides, the table is borderless even with visible w:tblBorders. Without the test for zero
  // cells, a table with no cells would match as 0 == 0.
  if (st.cells > 0 && st.no_border_cells == st.cells) {
    borders = false;
  } else if (st.borders) {
    borders = *st.borders;
  } else if (st.style) {
    borders = *st.style;
  } else if (st.visible_cell_borders) {
    // Borders drawn cell by cell (as LibreOffice writes every table) are the
    // table's borders; without this they would vanish.
    borders = true;
  } else {
    borders = ctx.styles.default_table_has_borders;
  }
  table.attrs.emplace(udf_model::kTableBorderKey, borders ? "borderCell" : "borderNone");

  // Weights need one positive entry per column. In a three-column table, a row whose first cell
  // spans two columns has only two widths and is refused.
  const auto usable = [&](std::span<const float> list) {
    return list.size() == columns && all_positive(list);
  };
  std::optional<std::span<const float>> weights;
  // The first row is preferred. The grid, and after it the first row with a full set of widths,
  // are tried only when some cell spans columns.
  if (usable(st.first_row_widths)) {
    weights = st.first_row_widths;
  } else if (has_spans) {
    if (usable(st.grid)) {
      weights = st.grid;
    } else {
      // Taken by reference because `weights` is a view: it must point into the table state, not at
      // a copy that ends with the loop.
      for (const std::vector<float>& w : st.row_widths) {
        if (usable(w)) {
          weights = w;
          break;
        }
      }
    }
  }
  if (weights) {
    table.attrs.emplace(udf_model::kColumnSpansKey, joined(*weights));
  }
  if (auto ok = ctx.add_attributes(table.attrs.size()); !ok) {
    return ok;
  }
  if (!has_spans) {
    return {};
  }
  // Without table weights every column weighs 1.0, which is also what
  // row_cell_widths gives for columns past the end of an empty grid.
  const std::span<const float> grid = weights.value_or(std::span<const float>());
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    udf_model::TableRow& row = table.rows[r];
    const bool spanning = std::any_of(row.cells.begin(), row.cells.end(), [](const auto& c) {
      return c.attrs.contains(udf_model::kCellSpanKey);
    });
    // Rows without spans need no list of their own; the table's weights already fit them cell by
    // cell.
    if (!spanning) {
      continue;
    }
    if (auto ok = ctx.add_attributes(1); !ok) {
      return ok;
    }
    const std::vector<float>& own = st.row_widths[r];
    // The row's own widths are used when all are positive; otherwise they are worked out from the
    // cells' spans and the table's weights.
    row.attrs.emplace(udf_model::kColumnSpansKey,
                      all_positive(own) ? joined(own) : joined(row_cell_widths(row.cells, grid)));
  }
  return {};
}

} // namespace

// Expects the "tbl" start tag to be read already and reads through the matching end tag. Rows are
// consumed whole by read_row, so the grid, style and border tags of nested tables do not reach
// this walk.
std::expected<udf_model::Table, DocxError> convert_table(base::XmlReader& reader,
                                                         ImportContext& ctx) {
  // Tested before the depth is raised and before the guard exists, so a refusal leaves the depth
  // unchanged.
  if (ctx.depth >= kMaxTableDepth) {
    return std::unexpected(DocxError::xml("belge fazla iç içe geçmiş (tablo derinliği > " +
                                          std::to_string(kMaxTableDepth) +
                                          ") — bozuk dosya olabilir"));
  }
  ++ctx.depth;
  const DepthGuard guard{ctx};

  udf_model::Table table;
  TableState st;
  auto walked = walk_tags(reader, [&](const Tag& tag) -> std::expected<bool, DocxError> {
    const std::string& name = tag.name;
    const bool start = tag.is_start();
    if (tag.is_end()) {
      st.inside_borders = st.inside_borders && name != "tblBorders";
      return name != "tbl";
    }
    if (name == "tblBorders") {
      // The element alone means no borders until a visible side follows. A self-closing one has no
      // sides and stays at false.
      st.borders = false;
      st.inside_borders = start;
    } else if (name == "tblStyle") {
      const auto val = attr_value(tag.event, "val");
      const auto it = val ? ctx.styles.table_borders.find(*val) : ctx.styles.table_borders.end();
      // A style id without an entry leaves this unset, so the decision falls through to the cell
      // borders and the default table style.
      st.style =
          it != ctx.styles.table_borders.end() ? std::optional<bool>(it->second) : std::nullopt;
    } else if (st.inside_borders) {
      if (visible_border(attr_value(tag.event, "val"))) {
        st.borders = true;
      }
    } else if (start && name == "tr") {
      if (auto ok = read_row(reader, ctx, table, st); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
    } else if (name == "gridCol") {
      const auto w = attr_value(tag.event, "w");
      if (const auto n = w ? parse_f32(*w) : std::nullopt) {
        st.grid.push_back(*n);
      }
    }
    return true;
  });
  if (!walked) {
    return std::unexpected(std::move(walked.error()));
  }
  if (auto ok = finish_table(table, st, ctx); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return table;
}

} // namespace docx_import
