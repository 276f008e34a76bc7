// Table layout: column geometry from the table's attributes, cell content
// laid out into blocks, and row placement across the pager's pages with
// splits between lines, repeated header rows, borders and table grids.
#include "layout/table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "layout/lists.h"
#include "layout/pager.h"
#include "layout/paragraph.h"
#include "layout/text_span.h"
#include "udf-model/attr_keys.h"
#include "udf-model/text_rules.h"

namespace layout {
namespace {

using udf_model::AttrMap;

constexpr float kInf = std::numeric_limits<float>::infinity();

bool all_finite(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// ---- Pager access, in the terms row placement uses ----

std::size_t page_index(const Pager& pager) {
  return pager.pages.size();
}

Page& page_at(Pager& pager, std::size_t index) {
  return index < pager.pages.size() ? pager.pages[index] : pager.current;
}

// ---- Moving block items onto a page ----

template <class T> float ref_y(const T& item);
template <> float ref_y(const GlyphRun& r) {
  return r.baseline;
}
template <> float ref_y(const RuleLine& r) {
  return r.y0;
}
template <> float ref_y(const CaretAnchor& a) {
  return a.baseline;
}
template <> float ref_y(const PlacedObject& o) {
  return o.y;
}
template <> float ref_y(const BorderBox& b) {
  return b.y;
}
template <> float ref_y(const LineLead& l) {
  return l.baseline;
}

void shift(GlyphRun& r, float dy) {
  r.baseline += dy;
}
void shift(RuleLine& r, float dy) {
  r.y0 += dy;
  r.y1 += dy;
}
void shift(CaretAnchor& a, float dy) {
  a.top += dy;
  a.baseline += dy;
}
void shift(PlacedObject& o, float dy) {
  o.y += dy;
}
void shift(BorderBox& b, float dy) {
  b.y += dy;
}
void shift(LineLead& l, float dy) {
  l.baseline += dy;
}

// Moves the items whose reference y lies above `cut` to `to`, shifted by dy;
// the rest stay in `from`, in their order.
template <class T> void move_above(std::vector<T>& from, std::vector<T>& to, float cut, float dy) {
  std::vector<T> stay;
  for (T& item : from) {
    if (ref_y(item) < cut) {
      shift(item, dy);
      to.push_back(std::move(item));
    } else {
      stay.push_back(std::move(item));
    }
  }
  from = std::move(stay);
}

template <class T> void copy_shifted(const std::vector<T>& from, std::vector<T>& to, float dy) {
  for (T item : from) {
    shift(item, dy);
    to.push_back(std::move(item));
  }
}

// ---- Borders ----

uint8_t piece_sides(TableBorderMode mode, const CellBox& cell, bool top_ok, bool closes_table) {
  uint8_t sides = 0;
  switch (mode) {
  case TableBorderMode::BorderNone:
    return 0;
  case TableBorderMode::BorderTable:
    if (closes_table) {
      sides |= kSideBottom;
    }
    break;
  case TableBorderMode::BorderRow:
    sides |= kSideBottom;
    break;
  case TableBorderMode::BorderCell:
    sides |= kSideRight | kSideBottom;
    break;
  }
  if (cell.first) {
    sides |= kSideLeft;
  }
  if (cell.last && mode != TableBorderMode::BorderCell) {
    sides |= kSideRight;
  }
  if (top_ok) {
    sides |= kSideTop;
  }
  return sides;
}

uint8_t header_sides(TableBorderMode mode, const CellBox& cell) {
  uint8_t sides = 0;
  switch (mode) {
  case TableBorderMode::BorderNone:
    return 0;
  case TableBorderMode::BorderTable:
    sides = kSideTop;
    if (cell.last) {
      sides |= kSideRight;
    }
    break;
  case TableBorderMode::BorderRow:
    sides = kSideTop | kSideBottom;
    if (cell.last) {
      sides |= kSideRight;
    }
    break;
  case TableBorderMode::BorderCell:
    sides = kSideTop | kSideRight | kSideBottom;
    break;
  }
  if (cell.first) {
    sides |= kSideLeft;
  }
  return sides;
}

// The closing step of the pager: a page with content is finished and a new
// one begun; an empty page is kept.
void new_page_step(Pager& pager) {
  pager.break_now();
}

void repeat_header(Pager& pager, const TableState& state, bool is_header, TableBorderMode mode) {
  if (!state.header || is_header) {
    return;
  }
  const HeaderCopy& header = *state.header;
  // Pages past the budget of repeated content get no further copies.
  std::size_t items = 0;
  for (const CellBox& cell : header.cells) {
    for (const GlyphRun& run : cell.content.runs) {
      items += run.glyphs.size();
    }
    items +=
        1 + cell.content.rules.size() + cell.content.objects.size() + cell.content.borders.size();
  }
  if (items > pager.repeat_budget) {
    pager.repeat_budget = 0;
    return;
  }
  pager.repeat_budget -= items;
  Page& page = pager.current;
  const float y = pager.y;
  for (const CellBox& cell : header.cells) {
    if (cell.fill) {
      page.fills.push_back(FillRect{cell.x, y, cell.width, header.height, *cell.fill});
    }
    const std::size_t first_run = page.runs.size();
    const std::size_t first_object = page.objects.size();
    copy_shifted(cell.content.runs, page.runs, y);
    copy_shifted(cell.content.rules, page.rules, y);
    copy_shifted(cell.content.objects, page.objects, y);
    copy_shifted(cell.content.borders, page.borders, y);
    // A repeated header is a copy: it can never hold the caret.
    for (std::size_t i = first_run; i < page.runs.size(); ++i) {
      page.runs[i].drop_offsets();
    }
    for (std::size_t i = first_object; i < page.objects.size(); ++i) {
      page.objects[i].offset = kNoOffset;
    }
    const uint8_t sides = header_sides(mode, cell);
    if (sides != 0) {
      page.borders.push_back(BorderBox{cell.x, y, cell.width, header.height, cell.border_width,
                                       cell.border_color, sides});
    }
  }
  pager.y += header.height;
}

// Where cell `cell` is cut when the row does not fit: the last line bottom
// that fits in `avail` below what is already placed.
float cell_cut(const CellBox& cell, float consumed, float avail, bool forced_or_top) {
  const auto& bottoms = cell.content.line_bottoms;
  std::optional<float> accepted;
  for (const float b : bottoms) {
    if (b <= consumed + kRowTolerance) {
      continue;
    }
    if (b - consumed <= avail + kRowTolerance) {
      accepted = b;
      continue;
    }
    break;
  }
  if (accepted) {
    return *accepted;
  }
  if (!forced_or_top) {
    return consumed;
  }
  // Progress: on an empty page, or after a break made for this row, one more
  // line goes here even when it overflows.
  for (const float b : bottoms) {
    if (b > consumed + kRowTolerance) {
      return b;
    }
  }
  return base::fmax(cell.content.height, consumed);
}

// The height of the first remaining line of the cell, or nothing.
std::optional<float> next_line(const CellBox& cell, float consumed) {
  for (const float b : cell.content.line_bottoms) {
    if (b > consumed + kRowTolerance) {
      return b - consumed;
    }
  }
  return std::nullopt;
}

std::size_t line_count(const std::vector<CellBox>& cells) {
  std::size_t n = 0;
  for (const CellBox& c : cells) {
    n += c.content.line_bottoms.size();
  }
  return n;
}

} // namespace

TableBorderMode table_border_mode(const AttrMap& table_attrs) {
  const auto v = udf_model::find_attr(table_attrs, udf_model::kTableBorderKey);
  if (!v) {
    return TableBorderMode::BorderCell;
  }
  if (*v == "borderNone") {
    return TableBorderMode::BorderNone;
  }
  if (*v == "borderTable") {
    return TableBorderMode::BorderTable;
  }
  if (*v == "borderRow") {
    return TableBorderMode::BorderRow;
  }
  return TableBorderMode::BorderCell;
}

std::optional<float> table_number(std::string_view text) {
  const auto v = udf_model::parse_f32(text);
  // Infinite, not-a-number and overflowing values describe no geometry.
  if (!v || !std::isfinite(*v)) {
    return std::nullopt;
  }
  return v;
}

std::vector<float> table_number_list(std::string_view text) {
  std::vector<float> out = udf_model::parse_number_list(text);
  // Infinite, not-a-number and negative widths have no meaning: such a piece
  // counts as absent.
  std::erase_if(out, [](float v) { return !std::isfinite(v) || v < 0.0f; });
  return out;
}

std::size_t cell_span(const udf_model::TableCell& cell) {
  const auto v = udf_model::find_attr(cell.attrs, udf_model::kCellSpanKey);
  if (!v) {
    return 1;
  }
  const auto n = udf_model::parse_unsigned(*v);
  if (!n || *n == 0) {
    return 1;
  }
  return *n > kMaxTableColumns ? kMaxTableColumns : static_cast<std::size_t>(*n);
}

TableGeometry table_geometry(const udf_model::Table& table, float left, float right,
                             const LayoutOptions& options) {
  TableGeometry g;
  const float avail = right - left;
  g.left = left;
  g.width = avail;
  if (options.advanced_mode) {
    if (const auto s = udf_model::find_attr(table.attrs, "fillMajorSpace")) {
      if (const auto p = table_number(*s); p && *p > 0.0f && *p < 100.0f) {
        g.width = base::fmax(avail * *p / 100.0f, 1.0f);
        g.left = left + (avail - g.width) / 2.0f;
      }
    }
  }

  std::size_t widest = 0;
  std::size_t most_cells = 0;
  for (const auto& row : table.rows) {
    std::size_t sum = 0;
    for (const auto& cell : row.cells) {
      sum += cell_span(cell);
    }
    widest = std::max(widest, sum);
    most_cells = std::max(most_cells, row.cells.size());
  }
  std::size_t columns = std::max<std::size_t>(table.column_count, widest);
  // Spans and "columnCount" may demand more columns than there are cells;
  // beyond the cap such demands are not honoured (the cells are all kept).
  columns = std::min(columns, std::max(kMaxTableColumns, most_cells));
  g.columns = columns == 0 ? 1 : columns;

  const auto n = g.columns;
  g.col_widths.assign(n, g.width / static_cast<float>(n));
  g.weights.assign(n, 1.0f);
  if (const auto s = udf_model::find_attr(table.attrs, udf_model::kColumnSpansKey)) {
    const auto v = table_number_list(*s);
    float sum = 0;
    for (const float x : v) {
      sum += x;
    }
    if (v.size() == n && sum > 0.0f && std::isfinite(sum)) {
      std::vector<float> w(n);
      for (std::size_t i = 0; i < n; ++i) {
        w[i] = g.width * v[i] / sum;
      }
      // Widths that overflow single precision describe no geometry.
      if (all_finite(w)) {
        g.col_widths = std::move(w);
        g.weights = v;
      }
    }
  }
  if (const auto s = udf_model::find_attr(table.attrs, "rowSpans")) {
    const auto r = table_number_list(*s);
    if (!r.empty()) {
      float weight_sum = 0;
      for (const float w : g.weights) {
        weight_sum += w;
      }
      std::vector<float> widths = g.col_widths;
      for (std::size_t i = 0; i < std::min(r.size(), n); ++i) {
        widths[i] = r[i] * g.weights[i] / weight_sum;
      }
      float total = 0;
      for (const float w : widths) {
        total += w;
      }
      if (total > avail + kRowSpansSlack) {
        const float factor = (avail + kRowSpansSlack) / total;
        for (float& w : widths) {
          w *= factor;
        }
      }
      // Widths that overflow single precision describe no geometry; the
      // attribute then counts as absent.
      if (std::isfinite(total) && all_finite(widths)) {
        g.col_widths = std::move(widths);
      }
    }
  }
  g.col_edges.reserve(n + 1);
  float x = g.left;
  g.col_edges.push_back(x);
  for (const float w : g.col_widths) {
    x += w;
    g.col_edges.push_back(x);
  }
  return g;
}

void place_table_row(Pager& pager, std::vector<CellBox>& cells, std::size_t row_index,
                     bool is_header, bool last_row, TableBorderMode mode, TableState& state) {
  if (is_header) {
    HeaderCopy copy;
    copy.cells = cells;
    for (const CellBox& c : cells) {
      copy.height = base::fmax(copy.height, c.content.height);
    }
    state.header = std::move(copy);
  }
  std::vector<float> consumed(cells.size(), 0.0f);
  bool forced = false;
  // Every round either finishes the row or places at least one more line
  // of some cell, so the row is done within this many rounds; the bound
  // only guards against geometry that is not a number.
  const std::size_t max_rounds = line_count(cells) + cells.size() + 4;
  for (std::size_t round = 0;; ++round) {
    const std::size_t p = page_index(pager);
    const float avail = pager.bottom_of(p) - pager.y;
    const float top = pager.top_of(p);
    float need = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      need = base::fmax(need, cells[i].content.height - consumed[i]);
    }
    // Nothing left to place fits anywhere, even below the page bottom (a
    // repeated header taller than the page would otherwise break forever).
    // On the last page a layout may have, the rest of the row goes there whole.
    const bool fits = need <= avail + kRowTolerance || need <= kRowTolerance ||
                      round >= max_rounds || pager.at_page_limit();
    const bool at_top = pager.y <= top + kRowTolerance;
    if (!fits && !forced && !at_top) {
      float next = 0;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (const auto h = next_line(cells[i], consumed[i])) {
          next = base::fmax(next, *h);
        }
      }
      if (next <= 0.0f || next > avail + kRowTolerance) {
        new_page_step(pager);
        repeat_header(pager, state, is_header, mode);
        forced = true;
        continue;
      }
    }
    // A split piece reaches down to the page bottom; never above its top
    // when the cursor is already past the bottom.
    const float height = fits ? need : base::fmax(avail, 0.0f);
    std::vector<float> cut(cells.size(), kInf);
    if (!fits) {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        cut[i] = cell_cut(cells[i], consumed[i], avail, forced || at_top);
      }
    }
    const float y = pager.y;
    state.pieces.push_back(RowPiece{p, row_index, y, y + height});
    const bool top_ok = state.first_row || std::fabs(y - top) < kRowTolerance;
    Page& page = pager.current;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      CellBox& cell = cells[i];
      page.cells.push_back(CellRect{cell.offset, cell.x, cell.x + cell.width, y, y + height});
      if (cell.fill) {
        page.fills.push_back(FillRect{cell.x, y, cell.width, height, *cell.fill});
      }
      const float dy = y - consumed[i];
      Block& b = cell.content;
      move_above(b.runs, page.runs, cut[i], dy);
      move_above(b.rules, page.rules, cut[i], dy);
      move_above(b.anchors, page.anchors, cut[i], dy);
      move_above(b.objects, page.objects, cut[i], dy);
      move_above(b.borders, page.borders, cut[i], dy);
      move_above(b.leads, page.leads, cut[i], dy);
      const uint8_t sides = piece_sides(mode, cell, top_ok, last_row && fits);
      if (sides != 0) {
        page.borders.push_back(
            BorderBox{cell.x, y, cell.width, height, cell.border_width, cell.border_color, sides});
      }
    }
    pager.y = y + height;
    if (fits) {
      state.first_row = false;
      return;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
      consumed[i] = base::fmax(consumed[i], cut[i]);
    }
    new_page_step(pager);
    repeat_header(pager, state, is_header, mode);
    forced = true;
  }
}

void record_table_grids(Pager& pager, std::span<const float> col_edges, std::size_t table_offset,
                        const TableState& state) {
  const std::size_t last = page_index(pager);
  for (std::size_t p = state.start_page; p <= last; ++p) {
    const float top = p == state.start_page ? state.start_y : pager.top_of(p);
    const float bottom = p == last ? pager.y : pager.bottom_of(p);
    if (!(bottom > top + kRowTolerance)) {
      continue;
    }
    TableGrid grid;
    grid.col_edges.assign(col_edges.begin(), col_edges.end());
    for (const RowPiece& piece : state.pieces) {
      if (piece.page == p) {
        grid.rows.push_back(GridRow{piece.row, piece.top, piece.bottom});
      }
    }
    Page& page = page_at(pager, p);
    grid.table = table_offset - page.base;
    grid.top = top;
    grid.bottom = bottom;
    page.tables.push_back(std::move(grid));
  }
}

std::size_t layout_table(const udf_model::Table& table, std::u32string_view text,
                         FontResolver& resolver, float left, float right, Pager& pager,
                         const LayoutOptions& options, std::size_t start_offset, TableCut cut) {
  const TableGeometry g = table_geometry(table, left, right, options);
  const TableBorderMode mode = table_border_mode(table.attrs);
  std::optional<std::size_t> header_row;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& attrs = table.rows[r].attrs;
    const auto type = udf_model::find_attr(attrs, "rowType");
    const auto name = udf_model::find_attr(attrs, "rowName");
    if ((type && *type == "headerRow") || (name && name->starts_with("header"))) {
      header_row = r;
      break;
    }
  }

  // A row is placed once the next row that is placed is laid out, so that
  // the last row actually placed (empty rows are dropped) closes the
  // table's frame; a head stops once it has its pages, without laying out
  // the rows after them.
  struct LaidRow {
    std::size_t index = 0;
    std::size_t base = 0; // the row's first offset
    std::vector<CellBox> cells;
  };
  std::optional<LaidRow> waiting;
  TableState state;
  state.start_page = page_index(pager);
  state.start_y = pager.y;
  const auto place = [&](LaidRow& row, bool last) {
    place_table_row(pager, row.cells, row.index, header_row && *header_row == row.index, last,
                    mode, state);
  };
  std::size_t o = start_offset;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    const std::size_t count = row.cells.size();
    const std::size_t row_base = o;
    std::vector<float> own;
    if (const auto s = udf_model::find_attr(row.attrs, udf_model::kColumnSpansKey);
        s && count >= 1) {
      const auto v = table_number_list(*s);
      float sum = 0;
      for (const float x : v) {
        sum += x;
      }
      if (v.size() == count && sum > 0.0f && std::isfinite(sum)) {
        for (const float x : v) {
          own.push_back(g.width * x / sum);
        }
        if (!all_finite(own)) {
          own.clear();
        }
      }
    }
    if (own.empty() && count >= 1 && count < g.columns) {
      const bool any_span = std::any_of(row.cells.begin(), row.cells.end(), [](const auto& c) {
        return c.attrs.find(udf_model::kCellSpanKey) != c.attrs.end();
      });
      if (!any_span) {
        own.assign(count, g.width / static_cast<float>(count));
      }
    }

    std::vector<CellBox> cells;
    cells.reserve(count);
    float x = g.left;
    std::size_t col = 0;
    for (std::size_t c = 0; c < count; ++c) {
      const auto& cell = row.cells[c];
      const std::size_t span = cell_span(cell);
      float w = 0;
      if (!own.empty()) {
        w = own[c];
      } else {
        const std::size_t end = std::min(col + span, g.columns);
        for (std::size_t k = col; k < end; ++k) {
          w += g.col_widths[k];
        }
      }
      CellBox box;
      box.x = x;
      box.width = base::fmax(w, kMinCellWidth);
      if (options.advanced_mode) {
        if (const auto bg = udf_model::find_attr(cell.attrs, udf_model::kBackgroundKey)) {
          if (const auto color = udf_model::Color::from_udf_int(*bg);
              color && color->rgb != 0xFFFFFF) {
            box.fill = *color;
          }
        }
      }
      box.border_width = kDefaultBorderWidth;
      if (const auto bw = udf_model::find_attr(cell.attrs, "borderWidth")) {
        if (const auto v = table_number(*bw); v && *v > 0.0f) {
          box.border_width = *v;
        }
      }
      if (const auto bc = udf_model::find_attr(cell.attrs, "borderColor")) {
        if (const auto color = udf_model::Color::from_udf_int(*bc)) {
          box.border_color = *color;
        }
      }
      box.offset = o;
      ListCounters counters;
      for (const auto& element : cell.elements) {
        const TextSpan span_of = element_run_span(element);
        if (const auto* paragraph = element.paragraph()) {
          std::string number;
          if (paragraph->style.numbered) {
            number = list_number_for(counters, list_level(paragraph->attrs),
                                     number_type(paragraph->attrs));
          } else {
            counters.reset();
          }
          const std::size_t start = span_of.first ? *span_of.first : o;
          layout_paragraph_into(box.content, *paragraph, text, resolver, x, x + box.width, options,
                                start, number, true);
          o = span_of.last ? *span_of.last : start + 1;
        } else if (span_of.last) {
          o = *span_of.last;
        }
      }
      box.first = col == 0;
      box.last = !own.empty() ? c + 1 == count : col + span >= g.columns;
      cells.push_back(std::move(box));
      x += cells.back().width;
      col += span;
    }
    float tallest = 0;
    for (const CellBox& cell : cells) {
      tallest = base::fmax(tallest, cell.content.height);
    }
    if (cells.empty() || !(tallest > kMinRowHeight)) {
      continue;
    }
    if (waiting) {
      place(*waiting, false);
      if (cut.pages == 0 && cut.after != kNoOffset && waiting->base >= cut.after) {
        cut.pages = pager.pages.size() + cut.extra;
      }
      if (cut.pages != 0 && pager.pages.size() >= cut.pages) {
        record_table_grids(pager, g.col_edges, start_offset, state);
        return cut.pages;
      }
    }
    waiting = LaidRow{r, row_base, std::move(cells)};
  }
  if (waiting) {
    place(*waiting, true);
  }
  record_table_grids(pager, g.col_edges, start_offset, state);
  return 0;
}

} // namespace layout
