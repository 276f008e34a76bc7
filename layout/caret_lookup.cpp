// The caret index's queries: where the caret of an offset stands on its line
// and on its page, which offset lies under a point, which cell or column
// holds a line, and which rectangles show a selection. Every "nearest" search
// skips NaN distances, so no query depends on an invalid comparison.
#include "layout/caret.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "layout/caret_internal.h"

namespace layout {

using namespace caret_internal;

namespace {

// All four edges count as inside, so a point on the border of two cells is in both, and callers
// that stop at the first match give it to the earlier cell.
bool cell_contains_exact(const CellRect& c, float x, float y) {
  return x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
}

float vertical_distance(const CaretLine& line, float y) {
  return distance_to(y, line.top, line.top + line.height);
}

// As horizontal_distance, but the line reaches left to its leads: the room
// of leading tabs and spaces holds caret places of this line (lead stops), so
// a click there belongs to it rather than to a neighbour's end anchor that
// overhangs a cell edge.
float hit_distance(const CaretLine& line, float x) {
  XSpan e = line_extent(line);
  // With text starting at 100 and a tab lead at 64, a click at 70 is at distance 0 from this line
  // instead of 30.
  for (const CaretLead l : line.leads) {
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
    // An equal distance does not replace the earlier one, so the order in which callers offer
    // places is their tie rule.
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
  // A zero span would divide by zero; with 1 the result stays a number. From 10 to 40 over a span
  // of 3, step 1 gives 20.
  const std::size_t den = std::max<std::size_t>(span, 1);
  return from_x + (to_x - from_x) * static_cast<float>(steps) / static_cast<float>(den);
}

// The lead with the greatest offset <= offset, the later one on ties.
std::optional<CaretLead> lead_at_or_before(const CaretLine& line, std::size_t offset) {
  std::optional<CaretLead> best;
  for (const CaretLead l : line.leads) {
    if (l.offset <= offset && (!best || l.offset >= best->offset)) {
      best = l;
    }
  }
  return best;
}

// The stop with the smallest offset above (or, with `or_equal`, at or above)
// offset, the earlier one in x order on ties.
std::optional<CaretStop> stop_after(const CaretLine& line, std::size_t offset, bool or_equal) {
  std::optional<CaretStop> best;
  // Offsets are compared over all stops, since the stops stand in x order and the first later one
  // need not hold the smallest offset.
  for (const CaretStop s : line.stops) {
    const bool after = or_equal ? s.offset >= offset : s.offset > offset;
    if (after && (!best || s.offset < best->offset)) {
      best = s;
    }
  }
  return best;
}

} // namespace

// ---- One line ----

float line_caret_x(const CaretLine& line, std::size_t offset) {
  // The line's x0 is the place of its end offset, as line_offset_at_x offers it, so an empty line
  // (start equal to end) has its caret there too.
  if (offset >= line.end) {
    return line.x0;
  }
  // An exact stop goes before any interpolation, also where a lead has the same offset.
  for (const CaretStop s : line.stops) {
    if (s.offset == offset) {
      return s.x;
    }
  }
  if (const std::optional<CaretLead> l = lead_at_or_before(line, offset)) {
    // A lead serves only until the next stop: once a stop lies between it and the offset, that
    // stop is the nearer place to count from, and the search below takes over.
    const bool stop_between =
        std::any_of(line.stops.begin(), line.stops.end(),
                    [&](const CaretStop s) { return s.offset >= l->offset && s.offset < offset; });
    if (!stop_between) {
      const std::optional<CaretStop> n = stop_after(line, offset, false);
      // Without a later stop the room runs to the line's end at x0. With a lead at offset 5, x 50,
      // and the next stop at offset 8, x 80, offset 6 stands at 60.
      const std::size_t n_offset = n ? n->offset : line.end;
      const float n_x = n ? n->x : line.x0;
      return spread(l->x, n_x, offset - l->offset, n_offset - l->offset);
    }
  }
  std::optional<CaretStop> p;
  for (const CaretStop s : line.stops) {
    if (s.offset < offset && (!p || s.offset >= p->offset)) {
      p = s;
    }
  }
  const std::optional<CaretStop> n = stop_after(line, offset, false);
  if (p && n) {
    // The offset right after a stop is its far edge exactly; only those further on are spread over
    // the gap. With a stop at offset 4 ending at 40 and the next at offset 8, x 56, offset 5 gives
    // 40, 6 gives 48 and 7 gives 52.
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
  // Reached only on a line without stops and without a lead at or before the offset.
  return 0.0f;
}

// Expands each lead into one caret place per offset up to the next stop, or to the line's end. A
// lead at offset 5, x 50, before a stop at offset 8, x 80, gives 5 at 50, 6 at 60 and 7 at 70;
// offset 8 is left to the stop itself.
std::vector<CaretLead> lead_stops(const CaretLine& line) {
  std::vector<CaretLead> out;
  for (const CaretLead lead : line.leads) {
    // The lead itself satisfies the search, so the result is dereferenced without a test. Of leads
    // with one offset the later is used for them all.
    const std::optional<CaretLead> l = lead_at_or_before(line, lead.offset);
    const std::optional<CaretStop> n = stop_after(line, lead.offset, true);
    const std::size_t n_offset = n ? n->offset : line.end;
    const float n_x = n ? n->x : line.x0;
    // A stop at the lead's own offset already stands for it. This also keeps the unsigned
    // subtraction below from wrapping when the line ends before the lead.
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

// Finds the nearest of all the line's caret places. A stop offers both edges, so for one from 10
// to 20 a click at 17 is 7 from the near edge and 3 from the far one and lands after it.
std::size_t line_offset_at_x(const CaretLine& line, float x) {
  NearestOffset nearest(x);
  for (const CaretStop s : line.stops) {
    nearest.offer(s.x, s.offset);
    nearest.offer(s.x_end, s.offset + 1);
  }
  for (const CaretLead& l : lead_stops(line)) {
    nearest.offer(l.x, l.offset);
  }
  // Offered last, so the end loses a tie to a stop or lead. The fallback to the line's start is
  // left for the case that every distance is NaN.
  nearest.offer(line.x0, line.end);
  return nearest.best().value_or(line.start);
}

namespace caret_internal {

// Needs ascending bounds. With bounds 10, 20 and 30, offset 20 gives slot 2, 25 gives slot 3, and
// 5 or 31 none.
std::optional<std::size_t> offset_slot(const std::vector<std::size_t>& bounds, std::size_t o) {
  if (bounds.empty() || o < bounds.front() || o > bounds.back()) {
    return std::nullopt;
  }
  const auto k =
      static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), o) - bounds.begin());
  // An offset that is not a bound lies above the first one, so k is at least 1 here and 2k - 1
  // cannot wrap.
  return bounds[k] == o ? 2 * k : 2 * k - 1;
}

// The result may refer to `scratch`, which must therefore outlive it. Only the counts, and missing
// bounds, show a stale lookup: code that changes lines or cells without changing their number has
// to renew the lookup itself.
const CaretLookup& lookup_of(const CaretIndex& idx, CaretLookup& scratch) {
  if (idx.lookup.line_count == idx.lines.size() && idx.lookup.cell_count == idx.cells.size() &&
      (idx.lines.empty() || !idx.lookup.bounds.empty())) {
    return idx.lookup;
  }
  scratch = make_lookup(idx.lines, idx.cells);
  return scratch;
}

const CaretLine* line_of_with(const CaretIndex& idx, const CaretLookup& lk, std::size_t offset) {
  const auto slot = offset_slot(lk.bounds, offset);
  if (!slot) {
    return nullptr;
  }
  // Where both tables name a line for the slot, the one in glyph_holder wins. The answer takes one
  // binary search over the bounds and no walk over the lines.
  if (lk.glyph_holder[*slot] != kNone) {
    return &idx.lines[lk.glyph_holder[*slot]];
  }
  return lk.holder[*slot] != kNone ? &idx.lines[lk.holder[*slot]] : nullptr;
}

const CaretLine* drawn_line_of(const CaretIndex& idx, const CaretLookup& lk, std::size_t offset) {
  if (const CaretLine* l = line_of_with(idx, lk, offset)) {
    return l;
  }
  // k counts the lines that start at or before the offset, which by_start lists in order of start.
  // For starts 0, 10 and 20 and offset 15, k is 2 and widest_before[1] has the answer for those
  // two lines.
  const auto k = static_cast<std::size_t>(
      std::upper_bound(lk.by_start.begin(), lk.by_start.end(), offset,
                       [&](std::size_t o, std::size_t li) { return o < idx.lines[li].start; }) -
      lk.by_start.begin());
  if (k > 0) {
    return &idx.lines[lk.widest_before[k - 1]];
  }
  return idx.lines.empty() ? nullptr : &idx.lines.front();
}

std::size_t offset_at_x_on(const CaretIndex& idx, const CaretLookup& lk, const CaretLine& line,
                           float x) {
  // Compares addresses, so `line` must be an element of idx.lines; a copy would match no offset
  // and end in the fallback below.
  const auto here = [&](std::size_t o) { return line_of_with(idx, lk, o) == &line; };
  NearestOffset nearest(x);
  for (const CaretStop s : line.stops) {
    if (here(s.offset)) {
      nearest.offer(s.x, s.offset);
    }
    if (here(s.offset + 1)) {
      nearest.offer(s.x_end, s.offset + 1);
    }
  }
  for (const CaretLead& l : lead_stops(line)) {
    if (here(l.offset)) {
      nearest.offer(l.x, l.offset);
    }
  }
  if (here(line.end)) {
    nearest.offer(line.x0, line.end);
  }
  return nearest.best().value_or(line_offset_at_x(line, x));
}

} // namespace caret_internal

namespace {

// The range of an index's lines (or cells) on a page.
std::pair<std::size_t, std::size_t> page_range(const std::vector<std::size_t>& firsts,
                                               std::size_t page) {
  // (A page of the largest size value names no page: no wrap-around here.)
  if (firsts.empty() || page >= firsts.size() - 1) {
    // The table has one entry more than there are pages: with 0, 4, 9, page 1 is [4, 9) and page 2
    // is already outside. The empty range keeps callers' loops from running.
    return {0, 0};
  }
  return {firsts[page], firsts[page + 1]};
}

} // namespace

const CaretLine* CaretIndex::line_of(std::size_t offset) const {
  CaretLookup scratch;
  // The pointer leads into this index's lines, not into `scratch`, so it stays good after the
  // return.
  return line_of_with(*this, lookup_of(*this, scratch), offset);
}

// ---- Index queries ----

std::optional<CaretRect> CaretIndex::caret(std::size_t offset) const {
  auto rect = [](const CaretLine& l, float x) {
    return CaretRect{l.page, l.top, l.height, l.baseline, x};
  };
  CaretLookup scratch;
  const CaretLookup& lk = lookup_of(*this, scratch);
  if (const CaretLine* l = line_of_with(*this, lk, offset)) {
    return rect(*l, line_caret_x(*l, offset));
  }
  if (const CaretLine* l = drawn_line_of(*this, lk, offset)) {
    // No line holds the offset, so there is no place to interpolate: the caret goes to the line's
    // end place. Only an index without lines has no caret at all.
    return rect(*l, l->x0);
  }
  return std::nullopt;
}

// Works in two stages. The first cell containing the point settles the answer and ignores lines
// outside it; only a point in no cell goes on to the page's lines.
std::size_t CaretIndex::hit_test(std::size_t page, float x, float y) const {
  CaretLookup scratch;
  const CaretLookup& lk = lookup_of(*this, scratch);
  const auto [line_lo, line_hi] = page_range(lk.page_lines, page);
  const auto [cell_lo, cell_hi] = page_range(lk.page_cells, page);
  const std::span<const CaretLine> page_lines(lines.data() + line_lo, line_hi - line_lo);
  for (std::size_t ci = cell_lo; ci < cell_hi; ++ci) {
    const CaretCell& cc = cells[ci];
    if (!cell_contains_exact(cc.rect, x, y)) {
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
    for (std::size_t li = line_lo; li < line_hi; ++li) {
      const CaretLine& l = lines[li];
      // A line counts as the cell's by its baseline, with the tolerance, and by the horizontal
      // overlap tested next, not by its in_cell flag.
      if (lk.dead[li] || std::isnan(l.baseline) || l.baseline < c.y0 - kCellTolerance ||
          l.baseline > c.y1 + kCellTolerance) {
        continue;
      }
      const XSpan e = line_extent(l);
      // Written as a negation so that an extent with a NaN edge is rejected as well.
      if (!(e.x0 <= hi && e.x1 >= lo)) {
        continue;
      }
      const float dy = vertical_distance(l, y);
      const float dx = hit_distance(l, x);
      if (std::isnan(dy)) {
        continue;
      }
      // Height decides only when it differs by more than the tolerance; within it the horizontally
      // closer line wins. Against a best at dy 0 and dx 30, a line at dy 0.3 and dx 2 is taken,
      // and later lines are then measured against 0.3.
      if (!best || dy < best_dy - kCellTolerance ||
          (dy <= best_dy + kCellTolerance && dx < best_dx)) {
        best = &l;
        best_dy = dy;
        best_dx = dx;
      }
    }
    if (!best) {
      // No line lies in the cell, so the click goes to the cell's own offset.
      return c.offset;
    }
    // Among the caret places drawn on that line; failing those, any of it.
    for (const bool drawn_only : {true, false}) {
      const auto here = [&](std::size_t o) {
        return !drawn_only || line_of_with(*this, lk, o) == best;
      };
      NearestOffset nearest(x);
      for (const CaretStop s : best->stops) {
        const float mid = (s.x + s.x_end) / 2.0f;
        // A line can reach beyond the cell, and a stop counts by its middle: in a cell from 100 to
        // 200, one from 198 to 206 has its middle at 202 and is left out.
        if (mid >= lo && mid <= hi) {
          if (here(s.offset)) {
            nearest.offer(s.x, s.offset);
          }
          if (here(s.offset + 1)) {
            nearest.offer(s.x_end, s.offset + 1);
          }
        }
      }
      for (const CaretLead& ls : lead_stops(*best)) {
        if (ls.x >= lo && ls.x <= hi && here(ls.offset)) {
          nearest.offer(ls.x, ls.offset);
        }
      }
      if (const auto found = nearest.best()) {
        return *found;
      }
    }
    // The line has stops but no caret place in this cell, so its end would put the caret outside
    // the cell clicked. A line without stops may still give its end, if that stands within the
    // cell.
    if (!best->stops.empty()) {
      return c.offset;
    }
    return best->x0 >= lo && best->x0 <= hi ? best->end : c.offset;
  }

  // Lines in cells compete for a point outside all cells only on a page that has no other lines.
  bool any_outside_cells = false;
  for (const CaretLine& l : page_lines) {
    if (!l.in_cell) {
      any_outside_cells = true;
      break;
    }
  }
  const CaretLine* best = nullptr;
  float best_dy = 0;
  float best_dx = 0;
  for (std::size_t li = line_lo; li < line_hi; ++li) {
    const CaretLine& l = lines[li];
    if (lk.dead[li] || (any_outside_cells && l.in_cell)) {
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
  // Offset 0 stands for a page without a usable line, or one the index does not have.
  return best ? offset_at_x_on(*this, lk, *best, x) : 0;
}

std::optional<XSpan> CaretIndex::line_column(const CaretLine& line) const {
  if (!line.in_cell) {
    return std::nullopt;
  }
  CaretLookup scratch;
  const CaretLookup& lk = lookup_of(*this, scratch);
  const XSpan e = line_extent(line);
  // The middle of the line is tested, since its ends may overhang the cell's edges.
  const float cx = (e.x0 + e.x1) / 2.0f;
  const CellRect* chosen = nullptr;
  const auto [lo, hi] = page_range(lk.page_cells, line.page);
  for (std::size_t i = lo; i < hi; ++i) {
    const CaretCell& cc = cells[i];
    if (!cell_contains_tolerant(cc.rect, cx, line.baseline)) {
      continue;
    }
    // The narrowest match wins, so inside a nested table it is the inner cell; of equal widths the
    // first stays.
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
  CaretLookup scratch;
  const auto [lo, hi] = page_range(lookup_of(*this, scratch).page_cells, page);
  for (std::size_t i = lo; i < hi; ++i) {
    // Takes the first cell in index order, unlike line_column, which looks for the narrowest.
    if (cell_contains_exact(cells[i].rect, x, y)) {
      return XSpan{cells[i].rect.x0, cells[i].rect.x1};
    }
  }
  return std::nullopt;
}

std::vector<SelectionRect> CaretIndex::selection_rects(std::size_t a, std::size_t b) const {
  const std::size_t lo = std::min(a, b);
  const std::size_t hi = std::max(a, b);
  std::vector<SelectionRect> out;
  for (const CaretLine& l : lines) {
    // Clips the selection to the line: offsets 15 to 30 on a line from 10 to 20 give 15 to 20. A
    // line that is only touched, or an empty one, adds no rectangle.
    const std::size_t s = std::max(l.start, lo);
    const std::size_t e = std::min(l.end, hi);
    if (s >= e) {
      continue;
    }
    const float xs = line_caret_x(l, s);
    const float xe = line_caret_x(l, e);
    // The end place may lie left of the start, so the left edge and the width are taken without
    // regard to their order.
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
    // With whole_cells an empty range is kept, since a mere caret position can still pick the cell
    // at that offset.
    if (lo == hi && !whole_cells) {
      continue;
    }
    norm.emplace_back(lo, hi);
  }
  std::vector<const CaretCell*> hit;
  std::vector<std::size_t> hit_offsets;
  for (const CaretCell& cc : cells) {
    const bool in_range = std::any_of(norm.begin(), norm.end(), [&](const auto& r) {
      // Both ends count, so a cell whose offset equals the range's end is hit too.
      return cc.rect.offset >= r.first && cc.rect.offset <= r.second;
    });
    if (in_range) {
      hit.push_back(&cc);
      hit_offsets.push_back(cc.rect.offset);
    }
  }
  std::sort(hit_offsets.begin(), hit_offsets.end());
  // Offsets are counted, not rectangles: several cell entries sharing one offset make one cell.
  const auto distinct = static_cast<std::size_t>(
      std::unique(hit_offsets.begin(), hit_offsets.end()) - hit_offsets.begin());

  std::vector<SelectionRect> out;
  // From two distinct cells on, the selection is shown as whole cells; within a single one it
  // stays a text selection unless the caller asks for whole cells.
  if (distinct >= 2 || (whole_cells && distinct == 1)) {
    for (const auto& [lo, hi] : norm) {
      for (const SelectionRect& r : selection_rects(lo, hi)) {
        const float cx = r.x + r.w / 2.0f;
        const float cy = r.y + r.h / 2.0f;
        // Text whose centre lies in a hit cell on the same page is dropped, as the cell's
        // rectangle is drawn over that place; text between or around the cells stays.
        const bool covered = std::any_of(hit.begin(), hit.end(), [&](const CaretCell* cc) {
          return cc->page == r.page && cell_contains_exact(cc->rect, cx, cy);
        });
        if (!covered) {
          out.push_back(r);
        }
      }
    }
    // Walking the cells rather than the ranges gives each hit entry one rectangle, even when
    // ranges overlap.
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
