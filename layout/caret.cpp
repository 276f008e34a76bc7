// Building the caret index from the pages of a layout and answering the
// caret queries. Floats from a layout may be NaN in damaged input: every sort
// uses a total order with NaN last, and every "nearest" search skips NaN
// distances, so no query depends on an invalid comparison.
#include "layout/caret.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace layout {

namespace {

// Two baselines count as one line below this distance; leads "within" it
// use the same strict test, so a lead matches exactly the lines its run joins.
constexpr float kSameBaseline = 0.01f;
// Cells contain points with this much slack on every side.
constexpr float kCellTolerance = 0.5f;
// Lines whose tops differ by at most this lie on one row when moving vertically.
constexpr float kSameTop = 0.01f;
// Line box of glyph lines, in ems of the group's largest size.
constexpr float kAscentEm = 0.83f;
constexpr float kDescentEm = 0.22f;

bool same_baseline(float a, float b) {
  return std::fabs(a - b) < kSameBaseline;
}

// a < b with NaN after every number (and equal to NaN): a strict weak order.
bool less_nan_last(float a, float b) {
  if (std::isnan(a)) {
    return false;
  }
  if (std::isnan(b)) {
    return true;
  }
  return a < b;
}

bool cell_contains_tolerant(const CellRect& c, float x, float y) {
  return x >= c.x0 - kCellTolerance && x <= c.x1 + kCellTolerance && y >= c.y0 - kCellTolerance &&
         y <= c.y1 + kCellTolerance;
}

bool cell_contains_exact(const CellRect& c, float x, float y) {
  return x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
}

// Index of the first cell containing the point with tolerance.
std::optional<std::size_t> first_cell_at(std::span<const CellRect> cells, float x, float y) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cell_contains_tolerant(cells[i], x, y)) {
      return i;
    }
  }
  return std::nullopt;
}

XSpan line_extent(const CaretLine& line) {
  float a = line.x0;
  float b = line.x1;
  if (!line.stops.empty()) {
    a = line.stops.front().x;
    b = line.stops.back().x_end;
  }
  return {base::fmin(a, b), base::fmax(a, b)};
}

// Distance from v to [lo, hi]; 0 inside.
float distance_to(float v, float lo, float hi) {
  if (v < lo) {
    return lo - v;
  }
  if (v > hi) {
    return v - hi;
  }
  return 0.0f;
}

float vertical_distance(const CaretLine& line, float y) {
  return distance_to(y, line.top, line.top + line.height);
}

float horizontal_distance(const CaretLine& line, float x) {
  const XSpan e = line_extent(line);
  return distance_to(x, e.x0, e.x1);
}

// As horizontal_distance, but the line reaches left to its leads: the room
// of leading tabs and spaces holds caret places of this line (lead stops), so
// a click there belongs to it rather than to a neighbour's end anchor that
// overhangs a cell edge.
float hit_distance(const CaretLine& line, float x) {
  XSpan e = line_extent(line);
  for (const CaretLead& l : line.leads) {
    e.x0 = base::fmin(e.x0, l.x);
  }
  return distance_to(x, e.x0, e.x1);
}

// Finds the first candidate with the strictly smallest distance to x; NaN
// distances never win.
class NearestOffset {
public:
  explicit NearestOffset(float x) : x_(x) {}
  void offer(float candidate_x, std::size_t offset) {
    const float d = std::fabs(x_ - candidate_x);
    if (std::isnan(d)) {
      return;
    }
    if (!best_ || d < best_distance_) {
      best_ = offset;
      best_distance_ = d;
    }
  }
  std::optional<std::size_t> best() const { return best_; }

private:
  float x_;
  std::optional<std::size_t> best_;
  float best_distance_ = 0;
};

// Interpolates between two caret places; offsets are counted from `from`.
float spread(float from_x, float to_x, std::size_t steps, std::size_t span) {
  const std::size_t den = std::max<std::size_t>(span, 1);
  return from_x + (to_x - from_x) * static_cast<float>(steps) / static_cast<float>(den);
}

// The lead with the greatest offset <= offset, the later one on ties.
const CaretLead* lead_at_or_before(const CaretLine& line, std::size_t offset) {
  const CaretLead* best = nullptr;
  for (const CaretLead& l : line.leads) {
    if (l.offset <= offset && (!best || l.offset >= best->offset)) {
      best = &l;
    }
  }
  return best;
}

// The stop with the smallest offset above (or, with `or_equal`, at or above)
// offset, the earlier one in x order on ties.
const CaretStop* stop_after(const CaretLine& line, std::size_t offset, bool or_equal) {
  const CaretStop* best = nullptr;
  for (const CaretStop& s : line.stops) {
    const bool after = or_equal ? s.offset >= offset : s.offset > offset;
    if (after && (!best || s.offset < best->offset)) {
      best = &s;
    }
  }
  return best;
}

void build_page_lines(const Page& page, std::size_t page_index, std::vector<CaretLine>& out) {
  std::vector<LineGroup> groups = group_glyphs_by_line(page.runs);

  // Object extents by baseline key: ascent above and descent below it.
  struct ObjectExtent {
    float key = 0;
    float ascent = 0;
    float descent = 0;
  };
  std::vector<ObjectExtent> extents;
  for (const PlacedObject& o : page.objects) {
    if (o.offset == kNoOffset) {
      continue;
    }
    const float key = o.y + o.h - o.descent;
    auto g = std::find_if(groups.begin(), groups.end(),
                          [&](const LineGroup& lg) { return same_baseline(lg.baseline, key); });
    if (g == groups.end()) {
      groups.push_back(LineGroup{key, 0.0f, {}});
      g = groups.end() - 1;
    }
    auto e = std::find_if(extents.begin(), extents.end(),
                          [&](const ObjectExtent& oe) { return same_baseline(oe.key, key); });
    if (e == extents.end()) {
      extents.push_back(ObjectExtent{key, o.h - o.descent, o.descent});
    } else {
      e->ascent = base::fmax(e->ascent, o.h - o.descent);
      e->descent = base::fmax(e->descent, o.descent);
    }
    g->stops.push_back(CaretStop{o.offset, o.x, o.x + o.w});
  }

  const std::span<const CellRect> cells = page.cells;
  // The cell of each lead, once: the point just right of its start.
  std::vector<std::optional<std::size_t>> lead_cells;
  lead_cells.reserve(page.leads.size());
  for (const LineLead& l : page.leads) {
    lead_cells.push_back(first_cell_at(cells, l.x + 0.5f, l.baseline));
  }

  for (LineGroup& g : groups) {
    if (g.stops.empty()) {
      continue;
    }
    sort_stops_by_x(g.stops);
    const float b = g.baseline;

    // The cell of each stop; a stop stays in its neighbour's cell while that
    // cell still holds it, so shared edges do not split a line.
    std::vector<std::optional<std::size_t>> stop_cells(g.stops.size());
    for (std::size_t i = 0; i < g.stops.size(); ++i) {
      const CaretStop& s = g.stops[i];
      const float cx = (s.x + s.x_end) / 2.0f;
      if (i > 0 && stop_cells[i - 1] && cell_contains_tolerant(cells[*stop_cells[i - 1]], cx, b)) {
        stop_cells[i] = stop_cells[i - 1];
      } else {
        stop_cells[i] = first_cell_at(cells, cx, b);
      }
    }

    float obj_ascent = 0;
    float obj_descent = 0;
    for (const ObjectExtent& e : extents) {
      if (same_baseline(e.key, b)) {
        obj_ascent = e.ascent;
        obj_descent = e.descent;
        break;
      }
    }
    const float ascent = base::fmax(kAscentEm * g.size, obj_ascent);
    const float descent = base::fmax(kDescentEm * g.size, obj_descent);

    std::size_t seg_begin = 0;
    while (seg_begin < g.stops.size()) {
      std::size_t seg_end = seg_begin + 1;
      while (seg_end < g.stops.size() && stop_cells[seg_end] == stop_cells[seg_begin]) {
        ++seg_end;
      }
      const std::optional<std::size_t> cell = stop_cells[seg_begin];

      CaretLine line;
      line.page = page_index;
      line.stops.assign(g.stops.begin() + static_cast<std::ptrdiff_t>(seg_begin),
                        g.stops.begin() + static_cast<std::ptrdiff_t>(seg_end));
      for (std::size_t i = 0; i < page.leads.size(); ++i) {
        const LineLead& l = page.leads[i];
        if (l.offset != kNoOffset && same_baseline(l.baseline, b) && lead_cells[i] == cell) {
          line.leads.push_back(CaretLead{l.offset, l.x});
        }
      }
      std::size_t start = kNoOffset;
      const CaretStop* last = nullptr;
      for (const CaretStop& s : line.stops) {
        start = std::min(start, s.offset);
        if (!last || s.offset >= last->offset) {
          last = &s;
        }
      }
      for (const CaretLead& l : line.leads) {
        start = std::min(start, l.offset);
      }
      line.start = start;
      line.end = last->offset + 1;
      line.top = b - ascent;
      line.height = ascent + descent;
      line.baseline = b;
      line.x0 = line.x1 = last->x_end;
      if (cell) {
        line.in_cell = true;
      } else {
        const float mid = (line.stops.front().x + line.stops.back().x_end) / 2.0f;
        line.in_cell = first_cell_at(cells, mid, b).has_value();
      }
      out.push_back(std::move(line));
      seg_begin = seg_end;
    }
  }

  for (const CaretAnchor& a : page.anchors) {
    CaretLine line;
    line.page = page_index;
    line.start = line.end = a.offset;
    line.top = a.top;
    line.height = a.height;
    line.baseline = a.baseline;
    line.x0 = a.x0;
    line.x1 = a.x1;
    line.in_cell = first_cell_at(cells, (a.x0 + a.x1) / 2.0f, a.baseline).has_value();
    out.push_back(std::move(line));
  }
}

} // namespace

// ---- Grouping ----

std::vector<LineGroup> group_glyphs_by_line(std::span<const GlyphRun> runs) {
  std::vector<LineGroup> groups;
  for (const GlyphRun& run : runs) {
    auto g = std::find_if(groups.begin(), groups.end(), [&](const LineGroup& lg) {
      return same_baseline(lg.baseline, run.baseline);
    });
    if (g == groups.end()) {
      groups.push_back(LineGroup{run.baseline, 0.0f, {}});
      g = groups.end() - 1;
    }
    g->size = base::fmax(g->size, run.size);
    for (const PlacedGlyph& pg : run.glyphs) {
      if (pg.offset != kNoOffset) {
        g->stops.push_back(CaretStop{pg.offset, pg.x, pg.x + pg.advance});
      }
    }
  }
  return groups;
}

void sort_stops_by_x(std::vector<CaretStop>& stops) {
  std::stable_sort(stops.begin(), stops.end(),
                   [](const CaretStop& a, const CaretStop& b) { return less_nan_last(a.x, b.x); });
}

// ---- Building ----

CaretIndex LayoutResult::caret_index() const {
  CaretIndex index;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    build_page_lines(pages[p], p, index.lines);
  }
  std::stable_sort(index.lines.begin(), index.lines.end(),
                   [](const CaretLine& a, const CaretLine& b) {
                     if (a.page != b.page) {
                       return a.page < b.page;
                     }
                     return less_nan_last(a.top, b.top);
                   });
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const CellRect& c : pages[p].cells) {
      index.cells.push_back(CaretCell{p, c});
    }
  }
  return index;
}

// ---- One line ----

float line_caret_x(const CaretLine& line, std::size_t offset) {
  if (offset >= line.end) {
    return line.x0;
  }
  for (const CaretStop& s : line.stops) {
    if (s.offset == offset) {
      return s.x;
    }
  }
  if (const CaretLead* l = lead_at_or_before(line, offset)) {
    const bool stop_between = std::any_of(line.stops.begin(), line.stops.end(), [&](const auto& s) {
      return s.offset >= l->offset && s.offset < offset;
    });
    if (!stop_between) {
      const CaretStop* n = stop_after(line, offset, false);
      const std::size_t n_offset = n ? n->offset : line.end;
      const float n_x = n ? n->x : line.x0;
      return spread(l->x, n_x, offset - l->offset, n_offset - l->offset);
    }
  }
  const CaretStop* p = nullptr;
  for (const CaretStop& s : line.stops) {
    if (s.offset < offset && (!p || s.offset >= p->offset)) {
      p = &s;
    }
  }
  const CaretStop* n = stop_after(line, offset, false);
  if (p && n) {
    if (offset == p->offset + 1) {
      return p->x_end;
    }
    return spread(p->x_end, n->x, offset - p->offset, n->offset - p->offset);
  }
  if (p) {
    return p->x_end;
  }
  if (n) {
    return n->x;
  }
  return 0.0f;
}

std::vector<CaretLead> lead_stops(const CaretLine& line) {
  std::vector<CaretLead> out;
  for (const CaretLead& lead : line.leads) {
    const CaretLead* l = lead_at_or_before(line, lead.offset);
    const CaretStop* n = stop_after(line, lead.offset, true);
    const std::size_t n_offset = n ? n->offset : line.end;
    const float n_x = n ? n->x : line.x0;
    if (n_offset <= l->offset) {
      continue;
    }
    const std::size_t span = n_offset - l->offset;
    for (std::size_t k = 0; k < span; ++k) {
      out.push_back(CaretLead{l->offset + k, spread(l->x, n_x, k, span)});
    }
  }
  return out;
}

std::size_t line_offset_at_x(const CaretLine& line, float x) {
  NearestOffset nearest(x);
  for (const CaretStop& s : line.stops) {
    nearest.offer(s.x, s.offset);
    nearest.offer(s.x_end, s.offset + 1);
  }
  for (const CaretLead& l : lead_stops(line)) {
    nearest.offer(l.x, l.offset);
  }
  nearest.offer(line.x0, line.end);
  return nearest.best().value_or(line.start);
}

// ---- Index queries ----

namespace {

const CaretLine* first_line_holding(std::span<const CaretLine> lines, std::size_t offset) {
  for (const CaretLine& l : lines) {
    if (l.start <= offset && offset <= l.end) {
      return &l;
    }
  }
  return nullptr;
}

} // namespace

std::size_t CaretIndex::line_start(std::size_t offset) const {
  const CaretLine* l = first_line_holding(lines, offset);
  return l ? l->start : offset;
}

std::size_t CaretIndex::line_end(std::size_t offset) const {
  const CaretLine* l = first_line_holding(lines, offset);
  return l ? l->end : offset;
}

std::optional<CaretRect> CaretIndex::caret(std::size_t offset) const {
  auto rect = [](const CaretLine& l, float x) {
    return CaretRect{l.page, l.top, l.height, l.baseline, x};
  };
  if (const CaretLine* l = first_line_holding(lines, offset)) {
    return rect(*l, line_caret_x(*l, offset));
  }
  const CaretLine* before = nullptr;
  for (const CaretLine& l : lines) {
    if (l.start <= offset && (!before || l.end >= before->end)) {
      before = &l;
    }
  }
  if (before) {
    return rect(*before, before->x0);
  }
  if (!lines.empty()) {
    return rect(lines.front(), lines.front().x0);
  }
  return std::nullopt;
}

std::size_t CaretIndex::hit_test(std::size_t page, float x, float y) const {
  for (const CaretCell& cc : cells) {
    if (cc.page != page || !cell_contains_exact(cc.rect, x, y)) {
      continue;
    }
    const CellRect& c = cc.rect;
    const float lo = c.x0 - kCellTolerance;
    const float hi = c.x1 + kCellTolerance;
    // Lines of one row tie on the vertical distance: the glyph line and the
    // anchor at its wrapped end, or a neighbour cell's line touching this
    // cell's edge. The horizontally closer one is the line clicked, as
    // outside tables; taking the first of them put every click on such a row
    // at the anchor or at the cell start.
    const CaretLine* best = nullptr;
    float best_dy = 0;
    float best_dx = 0;
    for (const CaretLine& l : lines) {
      if (l.page != page || std::isnan(l.baseline) || l.baseline < c.y0 - kCellTolerance ||
          l.baseline > c.y1 + kCellTolerance) {
        continue;
      }
      const XSpan e = line_extent(l);
      if (!(e.x0 <= hi && e.x1 >= lo)) {
        continue;
      }
      const float dy = vertical_distance(l, y);
      const float dx = hit_distance(l, x);
      if (std::isnan(dy)) {
        continue;
      }
      if (!best || dy < best_dy - kCellTolerance ||
          (dy <= best_dy + kCellTolerance && dx < best_dx)) {
        best = &l;
        best_dy = dy;
        best_dx = dx;
      }
    }
    if (!best) {
      return c.offset;
    }
    NearestOffset nearest(x);
    for (const CaretStop& s : best->stops) {
      const float mid = (s.x + s.x_end) / 2.0f;
      if (mid >= lo && mid <= hi) {
        nearest.offer(s.x, s.offset);
        nearest.offer(s.x_end, s.offset + 1);
      }
    }
    for (const CaretLead& ls : lead_stops(*best)) {
      if (ls.x >= lo && ls.x <= hi) {
        nearest.offer(ls.x, ls.offset);
      }
    }
    if (const auto found = nearest.best()) {
      return *found;
    }
    if (!best->stops.empty()) {
      return c.offset;
    }
    return best->x0 >= lo && best->x0 <= hi ? best->end : c.offset;
  }

  bool any_outside_cells = false;
  for (const CaretLine& l : lines) {
    if (l.page == page && !l.in_cell) {
      any_outside_cells = true;
      break;
    }
  }
  const CaretLine* best = nullptr;
  float best_dy = 0;
  float best_dx = 0;
  for (const CaretLine& l : lines) {
    if (l.page != page || (any_outside_cells && l.in_cell)) {
      continue;
    }
    const float dy = vertical_distance(l, y);
    const float dx = hit_distance(l, x);
    if (std::isnan(dy)) {
      continue; // a line without a valid box cannot be the nearest
    }
    if (!best || dy < best_dy - kCellTolerance ||
        (dy <= best_dy + kCellTolerance && dx < best_dx)) {
      best = &l;
      best_dy = dy;
      best_dx = dx;
    }
  }
  return best ? line_offset_at_x(*best, x) : 0;
}

std::optional<XSpan> CaretIndex::line_column(const CaretLine& line) const {
  if (!line.in_cell) {
    return std::nullopt;
  }
  const XSpan e = line_extent(line);
  const float cx = (e.x0 + e.x1) / 2.0f;
  const CellRect* chosen = nullptr;
  for (const CaretCell& cc : cells) {
    if (cc.page != line.page || !cell_contains_tolerant(cc.rect, cx, line.baseline)) {
      continue;
    }
    if (!chosen || cc.rect.x1 - cc.rect.x0 < chosen->x1 - chosen->x0) {
      chosen = &cc.rect;
    }
  }
  if (!chosen) {
    return std::nullopt;
  }
  return XSpan{chosen->x0, chosen->x1};
}

std::optional<XSpan> CaretIndex::cell_bounds_at(std::size_t page, float x, float y) const {
  for (const CaretCell& cc : cells) {
    if (cc.page == page && cell_contains_exact(cc.rect, x, y)) {
      return XSpan{cc.rect.x0, cc.rect.x1};
    }
  }
  return std::nullopt;
}

std::size_t CaretIndex::vertical_move(std::size_t offset, bool down, float x) const {
  const CaretLine* cur = first_line_holding(lines, offset);
  if (!cur) {
    return offset;
  }
  float tx = x;
  if (const auto col = line_column(*cur); col && col->x1 - col->x0 > 2.0f) {
    tx = base::clamp(x, col->x0 + 1.0f, col->x1 - 1.0f);
  }
  // A line whose top is NaN has no place above or below anything: skipped.
  auto in_direction = [&](const CaretLine& l) {
    if (std::isnan(l.top)) {
      return false;
    }
    if (down) {
      return l.page > cur->page || (l.page == cur->page && l.top > cur->top + 0.5f);
    }
    return l.page < cur->page || (l.page == cur->page && l.top < cur->top - 0.5f);
  };
  // line_column per line, once.
  std::vector<std::optional<XSpan>> columns(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    columns[i] = line_column(lines[i]);
  }
  auto acceptable = [&](std::size_t i) {
    return !columns[i] || (tx >= columns[i]->x0 && tx <= columns[i]->x1);
  };

  for (const bool column_aware : {true, false}) {
    auto eligible = [&](std::size_t i) {
      return in_direction(lines[i]) && (!column_aware || acceptable(i));
    };
    // The nearest (page, top) in the direction.
    const CaretLine* nearest = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!eligible(i)) {
        continue;
      }
      const CaretLine& l = lines[i];
      if (!nearest) {
        nearest = &l;
        continue;
      }
      const bool closer =
          down ? (l.page < nearest->page || (l.page == nearest->page && l.top < nearest->top))
               : (l.page > nearest->page || (l.page == nearest->page && l.top >= nearest->top));
      if (closer) {
        nearest = &l;
      }
    }
    if (!nearest) {
      continue;
    }
    const CaretLine* target = nullptr;
    for (std::size_t i = 0; i < lines.size() && !target; ++i) {
      if (eligible(i) && lines[i].page == nearest->page &&
          std::fabs(lines[i].top - nearest->top) <= kSameTop) {
        target = &lines[i];
      }
    }
    if (!target) {
      continue;
    }
    const float band_lo = target->top + kSameTop;
    const float band_hi = target->top + target->height - kSameTop;
    const CaretLine* best = nullptr;
    float best_dx = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const CaretLine& l = lines[i];
      if (!eligible(i) || l.page != target->page || !(l.top < band_hi) ||
          !(l.top + l.height > band_lo)) {
        continue;
      }
      const float dx = horizontal_distance(l, x);
      if (!best || dx < best_dx) {
        best = &l;
        best_dx = dx;
      }
    }
    // A line too thin for its own band (height below 0.02) is still the row
    // to move to.
    return line_offset_at_x(best ? *best : *target, x);
  }
  return offset;
}

std::vector<SelectionRect> CaretIndex::selection_rects(std::size_t a, std::size_t b) const {
  const std::size_t lo = std::min(a, b);
  const std::size_t hi = std::max(a, b);
  std::vector<SelectionRect> out;
  for (const CaretLine& l : lines) {
    const std::size_t s = std::max(l.start, lo);
    const std::size_t e = std::min(l.end, hi);
    if (s >= e) {
      continue;
    }
    const float xs = line_caret_x(l, s);
    const float xe = line_caret_x(l, e);
    out.push_back(SelectionRect{l.page, base::fmin(xs, xe), l.top, std::fabs(xe - xs), l.height});
  }
  return out;
}

std::vector<SelectionRect> CaretIndex::selection_rects_cells(std::span<const OffsetRange> ranges,
                                                             bool whole_cells) const {
  std::vector<std::pair<std::size_t, std::size_t>> norm;
  for (const OffsetRange& r : ranges) {
    const std::size_t lo = std::min(r.a, r.b);
    const std::size_t hi = std::max(r.a, r.b);
    if (lo == hi && !whole_cells) {
      continue;
    }
    norm.emplace_back(lo, hi);
  }
  std::vector<const CaretCell*> hit;
  std::vector<std::size_t> hit_offsets;
  for (const CaretCell& cc : cells) {
    const bool in_range = std::any_of(norm.begin(), norm.end(), [&](const auto& r) {
      return cc.rect.offset >= r.first && cc.rect.offset <= r.second;
    });
    if (in_range) {
      hit.push_back(&cc);
      hit_offsets.push_back(cc.rect.offset);
    }
  }
  std::sort(hit_offsets.begin(), hit_offsets.end());
  const auto distinct = static_cast<std::size_t>(
      std::unique(hit_offsets.begin(), hit_offsets.end()) - hit_offsets.begin());

  std::vector<SelectionRect> out;
  if (distinct >= 2 || (whole_cells && distinct == 1)) {
    for (const auto& [lo, hi] : norm) {
      for (const SelectionRect& r : selection_rects(lo, hi)) {
        const float cx = r.x + r.w / 2.0f;
        const float cy = r.y + r.h / 2.0f;
        const bool covered = std::any_of(hit.begin(), hit.end(), [&](const CaretCell* cc) {
          return cc->page == r.page && cell_contains_exact(cc->rect, cx, cy);
        });
        if (!covered) {
          out.push_back(r);
        }
      }
    }
    for (const CaretCell* cc : hit) {
      const CellRect& c = cc->rect;
      out.push_back(SelectionRect{cc->page, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0});
    }
    return out;
  }
  for (const auto& [lo, hi] : norm) {
    const std::vector<SelectionRect> rs = selection_rects(lo, hi);
    out.insert(out.end(), rs.begin(), rs.end());
  }
  return out;
}

} // namespace layout
