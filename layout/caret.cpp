// Building the caret index from the pages of a layout and answering the
// caret queries. Floats from a layout may be NaN in damaged input: every sort
// uses a total order with NaN last, and every "nearest" search skips NaN
// distances, so no query depends on an invalid comparison.
#include "layout/caret.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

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
  for (const CaretStop s : line.stops) {
    const bool after = or_equal ? s.offset >= offset : s.offset > offset;
    if (after && (!best || s.offset < best->offset)) {
      best = s;
    }
  }
  return best;
}

// Paints ranges of slots in a given order, each slot keeping the first range
// that covers it; `next_` skips the slots already taken (union-find), so the
// whole painting costs about one step per slot and range.
class SlotPainter {
public:
  explicit SlotPainter(std::size_t slots) { reset(slots); }
  void reset(std::size_t slots) {
    next_.resize(slots + 1);
    for (std::size_t i = 0; i <= slots; ++i) {
      next_[i] = i;
    }
  }
  // Calls take(slot) for every slot of [first, last] not taken before.
  template <class Take> void paint(std::size_t first, std::size_t last, Take take) {
    for (std::size_t i = free_from(first); i <= last; i = free_from(i + 1)) {
      take(i);
      next_[i] = i + 1;
    }
  }

private:
  std::size_t free_from(std::size_t i) {
    std::size_t root = i;
    while (next_[root] != root) {
      root = next_[root];
    }
    while (next_[i] != root) {
      const std::size_t up = next_[i];
      next_[i] = root;
      i = up;
    }
    return root;
  }
  std::vector<std::size_t> next_;
};

// The first key, in the order keys were added, within kSameBaseline of a
// baseline. A page's few keys are scanned; past kScannedKeys they go into
// an ordered map searched in a small window, so a page of thousands of lines
// does not cost lines times lines. Keys that are NaN match nothing, as
// same_baseline says.
class BaselineKeys {
public:
  std::optional<std::size_t> find(float b) const {
    if (std::isnan(b)) {
      return std::nullopt;
    }
    if (map_.empty()) {
      for (const auto& [key, id] : list_) {
        if (same_baseline(key, b)) {
          return id;
        }
      }
      return std::nullopt;
    }
    std::optional<std::size_t> best;
    // The window is wider than the tolerance, so that rounding in b ± w
    // cannot leave a match outside it; same_baseline decides.
    constexpr float kWindow = 2.0f * kSameBaseline;
    for (auto it = map_.lower_bound(b - kWindow); it != map_.end() && it->first <= b + kWindow;
         ++it) {
      if (same_baseline(it->first, b) && (!best || it->second < *best)) {
        best = it->second;
      }
    }
    return best;
  }
  void add(float b, std::size_t id) {
    if (std::isnan(b)) {
      return;
    }
    if (!map_.empty()) {
      map_.emplace(b, id);
      return;
    }
    list_.emplace_back(b, id);
    if (list_.size() > kScannedKeys) {
      map_.insert(list_.begin(), list_.end());
    }
  }

private:
  static constexpr std::size_t kScannedKeys = 256;
  std::vector<std::pair<float, std::size_t>> list_; // in the order added
  std::multimap<float, std::size_t> map_;
};

// Which cell of a page holds a point (with the cells' tolerance): the first
// of the cells taken in a given order of preference. A page of few cells is
// scanned; a larger one goes into a segment tree over the cells' vertical
// extents whose nodes paint their cells' horizontal extents in that order,
// so a query costs O(log^2 n), not a scan of every cell. Everything lives in
// a few flat arrays.
class CellLocator {
public:
  CellLocator(std::span<const CellRect> cells, std::span<const std::size_t> order) {
    boxes_.reserve(order.size());
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
      const CellRect& c = cells[order[rank]];
      const Box b{rank, c.x0 - kCellTolerance, c.x1 + kCellTolerance, c.y0 - kCellTolerance,
                  c.y1 + kCellTolerance};
      // A box with a NaN side, or with its sides crossed, holds no point.
      if (!(b.x0 <= b.x1) || !(b.y0 <= b.y1)) {
        continue;
      }
      boxes_.push_back(b);
    }
    order_.assign(order.begin(), order.end());
    if (boxes_.size() > kScanned) {
      build_tree();
    }
  }

  // The preferred cell (an index into the page's cells) holding the point.
  std::optional<std::size_t> find(float x, float y) const {
    if (boxes_.size() <= kScanned) {
      for (const Box& b : boxes_) {
        if (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) {
          return order_[b.rank];
        }
      }
      return std::nullopt;
    }
    const std::optional<std::size_t> ys = slot_of(ys_, y);
    if (!ys) {
      return std::nullopt;
    }
    std::size_t best = kNoRank;
    for (std::size_t n = *ys + slots_; n >= 1; n >>= 1) {
      const std::span<const float> xs(xs_.data() + node_xs_[n], node_xs_[n + 1] - node_xs_[n]);
      if (const auto slot = slot_of(xs, x)) {
        best = std::min(best, ranks_[node_ranks_[n] + *slot]);
      }
    }
    if (best == kNoRank) {
      return std::nullopt;
    }
    return order_[best];
  }

  // Up to this many cells a page is scanned.
  static constexpr std::size_t kScanned = 256;

private:
  static constexpr std::size_t kNoRank = static_cast<std::size_t>(-1);

  struct Box {
    std::size_t rank;
    float x0, x1, y0, y1;
  };

  static std::size_t index_of(std::span<const float> v, float value) {
    return static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), value) - v.begin());
  }
  // Slot 2k is the value v[k] itself, slot 2k + 1 the values between v[k]
  // and v[k + 1]; none outside [v.front(), v.back()] and for NaN.
  static std::optional<std::size_t> slot_of(std::span<const float> v, float value) {
    if (v.empty() || !(value >= v.front() && value <= v.back())) {
      return std::nullopt;
    }
    const std::size_t k = index_of(v, value);
    return v[k] == value ? 2 * k : 2 * k - 1;
  }

  // Calls f(node) for the nodes that cover the box's vertical slots.
  template <class F> void for_nodes(const Box& b, F f) const {
    std::size_t lo = 2 * index_of(ys_, b.y0) + slots_;
    std::size_t hi = 2 * index_of(ys_, b.y1) + 1 + slots_;
    for (; lo < hi; lo >>= 1, hi >>= 1) {
      if (lo & 1) {
        f(lo++);
      }
      if (hi & 1) {
        f(--hi);
      }
    }
  }

  void build_tree() {
    for (const Box& b : boxes_) {
      ys_.push_back(b.y0);
      ys_.push_back(b.y1);
    }
    std::sort(ys_.begin(), ys_.end());
    ys_.erase(std::unique(ys_.begin(), ys_.end()), ys_.end());
    slots_ = 2 * ys_.size() - 1;
    const std::size_t nodes = 2 * slots_;
    // The boxes of each node, in order of preference (boxes_ is in rank
    // order), as one array cut by node.
    std::vector<std::size_t> start(nodes + 1, 0);
    for (const Box& b : boxes_) {
      for_nodes(b, [&](std::size_t n) { ++start[n + 1]; });
    }
    for (std::size_t n = 0; n < nodes; ++n) {
      start[n + 1] += start[n];
    }
    std::vector<const Box*> members(start[nodes]);
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (const Box& b : boxes_) {
      for_nodes(b, [&](std::size_t n) { members[fill[n]++] = &b; });
    }
    node_xs_.assign(nodes + 1, 0);
    node_ranks_.assign(nodes + 1, 0);
    SlotPainter painter(0);
    for (std::size_t n = 0; n < nodes; ++n) {
      node_xs_[n] = xs_.size();
      node_ranks_[n] = ranks_.size();
      if (start[n] == start[n + 1]) {
        continue;
      }
      const std::size_t first_x = xs_.size();
      for (std::size_t m = start[n]; m < start[n + 1]; ++m) {
        xs_.push_back(members[m]->x0);
        xs_.push_back(members[m]->x1);
      }
      std::sort(xs_.begin() + static_cast<std::ptrdiff_t>(first_x), xs_.end());
      xs_.erase(std::unique(xs_.begin() + static_cast<std::ptrdiff_t>(first_x), xs_.end()),
                xs_.end());
      const std::span<const float> xs(xs_.data() + first_x, xs_.size() - first_x);
      const std::size_t slots = 2 * xs.size() - 1;
      const std::size_t first_rank = ranks_.size();
      ranks_.resize(first_rank + slots, kNoRank);
      // In order of preference, each box takes the slots no better box took.
      painter.reset(slots);
      for (std::size_t m = start[n]; m < start[n + 1]; ++m) {
        const Box& b = *members[m];
        painter.paint(2 * index_of(xs, b.x0), 2 * index_of(xs, b.x1),
                      [&](std::size_t i) { ranks_[first_rank + i] = b.rank; });
      }
    }
    node_xs_[nodes] = xs_.size();
    node_ranks_[nodes] = ranks_.size();
  }

  std::vector<Box> boxes_; // in order of preference
  std::vector<std::size_t> order_;
  std::vector<float> ys_; // distinct vertical bounds
  std::size_t slots_ = 0;
  // Per node n: its horizontal bounds xs_[node_xs_[n] .. node_xs_[n + 1]),
  // and for each of their slots the best box holding it.
  std::vector<std::size_t> node_xs_;
  std::vector<std::size_t> node_ranks_;
  std::vector<float> xs_;
  std::vector<std::size_t> ranks_;
};

std::vector<std::size_t> identity_order(std::size_t n) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) {
    order[i] = i;
  }
  return order;
}

// line_column over the lines of one page: the first cell holding the point
// (with tolerance), replaced only by a strictly narrower one (a first holder
// whose width is NaN is never replaced). Any other holder meets the first
// one's box: for a page of few cells those neighbours are listed once, for a
// large page a second locator prefers the narrowest.
class ColumnFinder {
public:
  explicit ColumnFinder(std::span<const CellRect> cells)
      : cells_(cells), first_(cells, identity_order(cells.size())) {
    if (cells.size() > CellLocator::kScanned) {
      std::vector<std::size_t> by_width;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!std::isnan(width(i))) {
          by_width.push_back(i);
        }
      }
      std::stable_sort(by_width.begin(), by_width.end(),
                       [&](std::size_t a, std::size_t b) { return width(a) < width(b); });
      narrowest_.emplace(cells, by_width);
      return;
    }
    const auto box = [&](std::size_t i) {
      const CellRect& c = cells[i];
      return std::array<float, 4>{c.x0 - kCellTolerance, c.x1 + kCellTolerance,
                                  c.y0 - kCellTolerance, c.y1 + kCellTolerance};
    };
    std::vector<std::array<float, 4>> boxes(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      boxes[i] = box(i);
    }
    const auto meet = [&](std::size_t i, std::size_t j) {
      const auto& a = boxes[i];
      const auto& b = boxes[j];
      return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3];
    };
    near_start_.push_back(0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      for (std::size_t j = 0; j < cells.size(); ++j) {
        if (j != i && meet(i, j)) {
          near_.push_back(j);
        }
      }
      near_start_.push_back(near_.size());
    }
  }

  // `hint`, when given, is a cell that may hold the point: every other
  // holder then meets it, so only its neighbours are looked at.
  std::optional<XSpan> at(float x, float y, std::optional<std::size_t> hint = std::nullopt) const {
    if (hint && !narrowest_ && cell_contains_tolerant(cells_[*hint], x, y)) {
      std::size_t first = *hint;
      for (std::size_t k = near_start_[*hint]; k < near_start_[*hint + 1]; ++k) {
        if (near_[k] < first && cell_contains_tolerant(cells_[near_[k]], x, y)) {
          first = near_[k];
        }
      }
      return narrowest_around(first, x, y);
    }
    const auto f = first_.find(x, y);
    if (!f) {
      return std::nullopt;
    }
    if (narrowest_ && !std::isnan(width(*f))) {
      const std::size_t chosen = narrowest_->find(x, y).value_or(*f);
      return XSpan{cells_[chosen].x0, cells_[chosen].x1};
    }
    return narrowest_around(*f, x, y);
  }

private:
  // From the first holder, the narrowest of its neighbours holding the point.
  XSpan narrowest_around(std::size_t first, float x, float y) const {
    std::size_t chosen = first;
    if (!std::isnan(width(chosen)) && !narrowest_) {
      for (std::size_t k = near_start_[first]; k < near_start_[first + 1]; ++k) {
        const std::size_t n = near_[k];
        if (!cell_contains_tolerant(cells_[n], x, y) || std::isnan(width(n))) {
          continue;
        }
        if (width(n) < width(chosen) || (width(n) == width(chosen) && n < chosen)) {
          chosen = n;
        }
      }
    }
    return XSpan{cells_[chosen].x0, cells_[chosen].x1};
  }

  float width(std::size_t i) const { return cells_[i].x1 - cells_[i].x0; }

  std::span<const CellRect> cells_;
  CellLocator first_;
  std::optional<CellLocator> narrowest_;
  std::vector<std::size_t> near_; // neighbours of each cell, cut by near_start_
  std::vector<std::size_t> near_start_;
};

// Appends the page's lines to `out` and their columns (line_column) to
// `columns`, each computed while the line's stops are at hand.
void build_page_lines(const Page& page, std::size_t page_index, std::vector<CaretLine>& out,
                      std::vector<std::optional<XSpan>>& columns) {
  std::vector<LineGroup> groups = group_glyphs_by_line(page.runs);
  for (LineGroup& g : groups) {
    for (CaretStop& s : g.stops) {
      s.offset = page.offset_of(s.offset);
    }
  }
  BaselineKeys group_keys;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    group_keys.add(groups[i].baseline, i);
  }

  // Object extents by baseline key: ascent above and descent below it.
  struct ObjectExtent {
    float key = 0;
    float ascent = 0;
    float descent = 0;
  };
  std::vector<ObjectExtent> extents;
  BaselineKeys extent_keys;
  for (const PlacedObject& o : page.objects) {
    if (o.offset == kNoOffset) {
      continue;
    }
    const float key = o.y + o.h - o.descent;
    std::size_t g = 0;
    if (const auto found = group_keys.find(key)) {
      g = *found;
    } else {
      g = groups.size();
      groups.push_back(LineGroup{key, 0.0f, {}});
      group_keys.add(key, g);
    }
    if (const auto e = extent_keys.find(key)) {
      extents[*e].ascent = base::fmax(extents[*e].ascent, o.h - o.descent);
      extents[*e].descent = base::fmax(extents[*e].descent, o.descent);
    } else {
      extent_keys.add(key, extents.size());
      extents.push_back(ObjectExtent{key, o.h - o.descent, o.descent});
    }
    groups[g].stops.push_back(CaretStop{page.offset_of(o.offset), o.x, o.x + o.w});
  }

  const std::span<const CellRect> cells = page.cells;
  const CellLocator first_cell(cells, identity_order(cells.size()));
  const ColumnFinder column_finder(cells);
  const auto push = [&](CaretLine line, std::optional<std::size_t> cell) {
    std::optional<XSpan> column;
    if (line.in_cell) {
      const XSpan e = line_extent(line);
      column = column_finder.at((e.x0 + e.x1) / 2.0f, line.baseline, cell);
    }
    columns.push_back(column);
    out.push_back(std::move(line));
  };
  // The cell of each lead, once: the point just right of its start.
  std::vector<std::optional<std::size_t>> lead_cells;
  lead_cells.reserve(page.leads.size());
  // Leads by baseline, for the lines that look theirs up.
  std::vector<std::pair<float, std::size_t>> leads_by_baseline;
  for (std::size_t i = 0; i < page.leads.size(); ++i) {
    const LineLead& l = page.leads[i];
    lead_cells.push_back(first_cell.find(l.x + 0.5f, l.baseline));
    if (l.offset != kNoOffset && !std::isnan(l.baseline)) {
      leads_by_baseline.emplace_back(l.baseline, i);
    }
  }
  std::sort(leads_by_baseline.begin(), leads_by_baseline.end());

  // Each anchor's group (the glyph line of its baseline) and cell. An anchor
  // on the baseline of a glyph line of its own cell (a paragraph's end, the
  // end of a line that wraps) is part of that line: it takes the line's box
  // and goes right before it. With the taller box of the layout's line it
  // stood above its own line, so Down from it went to that line again.
  // Only an anchor at a point (a text's end) can end a line; one spanning a
  // line's width is an empty line of its own. Trailing spaces may carry it
  // past its cell's edge, so a glyph on its baseline is all it needs.
  std::vector<std::optional<std::size_t>> anchor_cells(page.anchors.size());
  std::vector<std::pair<std::size_t, std::size_t>> group_anchors; // (group, anchor)
  for (std::size_t i = 0; i < page.anchors.size(); ++i) {
    const CaretAnchor& a = page.anchors[i];
    anchor_cells[i] = first_cell.find((a.x0 + a.x1) / 2.0f, a.baseline);
    if (!(a.x0 == a.x1)) {
      continue;
    }
    if (const auto gi = group_keys.find(a.baseline); gi && !groups[*gi].stops.empty()) {
      group_anchors.emplace_back(*gi, i);
    }
  }
  std::sort(group_anchors.begin(), group_anchors.end());
  std::size_t next_anchor = 0;
  std::vector<bool> anchor_placed(page.anchors.size(), false);
  const auto anchor_line = [&](std::size_t i) {
    const CaretAnchor& a = page.anchors[i];
    CaretLine line;
    line.page = page_index;
    line.start = line.end = page.offset_of(a.offset);
    line.top = a.top;
    line.height = a.height;
    line.baseline = a.baseline;
    line.x0 = a.x0;
    line.x1 = a.x1;
    line.in_cell = anchor_cells[i].has_value();
    return line;
  };

  std::vector<std::optional<std::size_t>> stop_cells;
  std::vector<std::size_t> own_leads;
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    LineGroup& g = groups[gi];
    if (g.stops.empty()) {
      continue;
    }
    sort_stops_by_x(g.stops);
    const float b = g.baseline;

    // The cell of each stop; a stop stays in its neighbour's cell while that
    // cell still holds it, so shared edges do not split a line.
    stop_cells.assign(g.stops.size(), std::nullopt);
    for (std::size_t i = 0; i < g.stops.size(); ++i) {
      const CaretStop& s = g.stops[i];
      const float cx = (s.x + s.x_end) / 2.0f;
      if (i > 0 && stop_cells[i - 1] && cell_contains_tolerant(cells[*stop_cells[i - 1]], cx, b)) {
        stop_cells[i] = stop_cells[i - 1];
      } else {
        stop_cells[i] = first_cell.find(cx, b);
      }
    }

    float obj_ascent = 0;
    float obj_descent = 0;
    if (const auto e = extent_keys.find(b)) {
      obj_ascent = extents[*e].ascent;
      obj_descent = extents[*e].descent;
    }
    const float ascent = base::fmax(kAscentEm * g.size, obj_ascent);
    const float descent = base::fmax(kDescentEm * g.size, obj_descent);

    for (; next_anchor < group_anchors.size() && group_anchors[next_anchor].first == gi;
         ++next_anchor) {
      const std::size_t i = group_anchors[next_anchor].second;
      CaretLine line = anchor_line(i);
      line.top = b - ascent;
      line.height = ascent + descent;
      line.on_glyph_line = true;
      push(std::move(line), anchor_cells[i]);
      anchor_placed[i] = true;
    }

    // The leads on this baseline, in page order.
    own_leads.clear();
    if (!std::isnan(b)) {
      constexpr float kWindow = 2.0f * kSameBaseline;
      for (auto it = std::lower_bound(leads_by_baseline.begin(), leads_by_baseline.end(),
                                      std::make_pair(b - kWindow, std::size_t{0}));
           it != leads_by_baseline.end() && it->first <= b + kWindow; ++it) {
        if (same_baseline(it->first, b)) {
          own_leads.push_back(it->second);
        }
      }
      std::sort(own_leads.begin(), own_leads.end());
    }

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
      for (const std::size_t i : own_leads) {
        if (lead_cells[i] == cell) {
          line.leads.push_back(CaretLead{page.offset_of(page.leads[i].offset), page.leads[i].x});
        }
      }
      std::size_t start = kNoOffset;
      std::optional<CaretStop> last;
      for (const CaretStop s : line.stops) {
        start = std::min(start, s.offset);
        if (!last || s.offset >= last->offset) {
          last = s;
        }
      }
      for (const CaretLead l : line.leads) {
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
        line.in_cell = first_cell.find(mid, b).has_value();
      }
      push(std::move(line), cell);
      seg_begin = seg_end;
    }
  }

  for (std::size_t i = 0; i < page.anchors.size(); ++i) {
    if (!anchor_placed[i]) {
      push(anchor_line(i), anchor_cells[i]);
    }
  }
}

// Built below, with the queries; `columns`, when given, are the lines'.
CaretLookup make_lookup(std::span<const CaretLine> lines, std::span<const CaretCell> cells,
                        std::vector<std::optional<XSpan>>* columns = nullptr);

// How an index was updated in place: pages before `first` kept as they were,
// pages from `last` on shifted by `shift`, the pages between taken anew.
struct PageSplice {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t shift = 0;
};

// The lookup of the updated index from the previous one, when the three
// parts hold their offsets apart; none when it must be built afresh.
std::optional<CaretLookup> update_lookup(CaretLookup& old, std::span<const CaretLine> lines,
                                         std::span<const CaretCell> cells,
                                         std::vector<std::optional<XSpan>>& columns,
                                         const PageSplice& splice);

} // namespace

// ---- Grouping ----

std::vector<LineGroup> group_glyphs_by_line(std::span<const GlyphRun> runs) {
  std::vector<LineGroup> groups;
  BaselineKeys keys;
  for (const GlyphRun& run : runs) {
    std::size_t g = 0;
    if (const auto found = keys.find(run.baseline)) {
      g = *found;
    } else {
      g = groups.size();
      groups.push_back(LineGroup{run.baseline, 0.0f, {}});
      keys.add(run.baseline, g);
    }
    groups[g].size = base::fmax(groups[g].size, run.size);
    for (const PlacedGlyph& pg : run.glyphs) {
      if (pg.offset != kNoOffset) {
        groups[g].stops.push_back(CaretStop{pg.offset, pg.x, pg.x + pg.advance});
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

namespace {

// Offsets of a page relative to its smallest one; kNoOffset stays itself.
std::size_t shift_down(std::size_t o, std::size_t base) {
  return o == kNoOffset ? o : o - base;
}
std::size_t shift_up(std::size_t o, std::size_t base) {
  return o == kNoOffset ? o : o + base;
}

// The smallest offset of everything on the page that caret lines are made of.
std::size_t page_base(const Page& page) {
  std::size_t base = kNoOffset;
  const auto take = [&](std::size_t o) { base = std::min(base, page.offset_of(o)); };
  for (const GlyphRun& run : page.runs) {
    for (const PlacedGlyph& g : run.glyphs) {
      take(g.offset);
    }
  }
  for (const PlacedObject& o : page.objects) {
    take(o.offset);
  }
  for (const CaretAnchor& a : page.anchors) {
    take(a.offset);
  }
  for (const CellRect& c : page.cells) {
    take(c.offset);
  }
  for (const LineLead& l : page.leads) {
    take(l.offset);
  }
  return base == kNoOffset ? 0 : base;
}

// What build_page_lines reads of a page, offsets relative to `base`; the
// counts go with the offsets so that no two pages of other shapes match.
void page_caret_key(const Page& page, std::size_t base, std::vector<uint32_t>& geometry,
                    std::vector<std::size_t>& relative) {
  geometry.clear();
  relative.clear();
  const auto bits = [&](float f) { geometry.push_back(std::bit_cast<uint32_t>(f)); };
  const auto offset = [&](std::size_t o) {
    relative.push_back(shift_down(page.offset_of(o), base));
  };
  relative.push_back(page.runs.size());
  for (const GlyphRun& run : page.runs) {
    bits(run.baseline);
    bits(run.size);
    relative.push_back(run.glyphs.size());
    for (const PlacedGlyph& g : run.glyphs) {
      offset(g.offset);
      bits(g.x);
      bits(g.advance);
    }
  }
  relative.push_back(page.objects.size());
  for (const PlacedObject& o : page.objects) {
    offset(o.offset);
    for (const float f : {o.x, o.y, o.w, o.h, o.descent}) {
      bits(f);
    }
  }
  relative.push_back(page.anchors.size());
  for (const CaretAnchor& a : page.anchors) {
    offset(a.offset);
    for (const float f : {a.x0, a.x1, a.top, a.height, a.baseline}) {
      bits(f);
    }
  }
  relative.push_back(page.cells.size());
  for (const CellRect& c : page.cells) {
    offset(c.offset);
    for (const float f : {c.x0, c.x1, c.y0, c.y1}) {
      bits(f);
    }
  }
  relative.push_back(page.leads.size());
  for (const LineLead& l : page.leads) {
    offset(l.offset);
    bits(l.baseline);
    bits(l.x);
  }
}

void shift_line(CaretLine& line, std::size_t page, std::size_t base, bool up) {
  const auto shift = [&](std::size_t o) { return up ? shift_up(o, base) : shift_down(o, base); };
  line.page = page;
  line.start = shift(line.start);
  line.end = shift(line.end);
  line.stops.shift(up ? base : std::size_t{0} - base);
  line.leads.shift(up ? base : std::size_t{0} - base);
}

// The page's lines ordered by top (stable among equals) with their columns.
void build_sorted_page_lines(const Page& page, std::size_t page_index,
                             std::vector<CaretLine>& lines,
                             std::vector<std::optional<XSpan>>& columns) {
  std::vector<CaretLine> built;
  std::vector<std::optional<XSpan>> built_columns;
  build_page_lines(page, page_index, built, built_columns);
  std::vector<std::size_t> order = identity_order(built.size());
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return less_nan_last(built[a].top, built[b].top);
  });
  lines.clear();
  columns.clear();
  lines.reserve(built.size());
  columns.reserve(built.size());
  for (const std::size_t i : order) {
    lines.push_back(std::move(built[i]));
    columns.push_back(built_columns[i]);
  }
}

} // namespace

namespace {

// The lines of previous page `q` moved out of `previous`, as page p with
// offsets moved by `shift`.
void take_page_lines(CaretIndex& previous, std::size_t q, std::size_t p, std::size_t shift,
                     std::vector<CaretLine>& lines, std::vector<std::optional<XSpan>>& columns) {
  std::vector<CaretLine>& old = previous.lines;
  const auto by_page = [](const CaretLine& l, std::size_t page) { return l.page < page; };
  const auto lo = std::lower_bound(old.begin(), old.end(), q, by_page);
  const auto hi = std::lower_bound(lo, old.end(), q + 1, by_page);
  const auto first = static_cast<std::size_t>(lo - old.begin());
  lines.clear();
  columns.clear();
  for (auto it = lo; it != hi; ++it) {
    lines.push_back(std::move(*it));
    shift_line(lines.back(), p, shift, true);
    const std::size_t li = first + static_cast<std::size_t>(it - lo);
    columns.push_back(li < previous.lookup.columns.size() ? previous.lookup.columns[li]
                                                          : std::nullopt);
  }
}

// The lines of page p that are not old lines moved: from the cache when the
// page's caret content is equal to what it was, else built again.
void cached_or_built_page_lines(const Page& page, std::size_t p, CaretCache::PageEntry& entry,
                                std::size_t& reused, std::vector<uint32_t>& geometry,
                                std::vector<std::size_t>& relative,
                                std::vector<CaretLine>& page_lines,
                                std::vector<std::optional<XSpan>>& page_columns) {
  const std::size_t base = page_base(page);
  page_caret_key(page, base, geometry, relative);
  if (geometry == entry.geometry && relative == entry.relative) {
    ++reused;
    page_lines = entry.lines;
    page_columns = entry.columns;
    for (CaretLine& line : page_lines) {
      shift_line(line, p, base, true);
    }
    return;
  }
  build_sorted_page_lines(page, p, page_lines, page_columns);
  entry.geometry.swap(geometry);
  entry.relative.swap(relative);
  entry.lines = page_lines;
  entry.columns = page_columns;
  for (CaretLine& line : entry.lines) {
    shift_line(line, p, base, false);
  }
}

// Replaces out[at, at + old_count) by the elements of `in`, moved.
template <class T>
void replace_range(std::vector<T>& out, std::size_t at, std::size_t old_count, std::vector<T>& in) {
  const std::size_t common = std::min(old_count, in.size());
  const auto pos = [&](std::size_t i) { return out.begin() + static_cast<std::ptrdiff_t>(i); };
  std::move(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(common), pos(at));
  if (old_count > in.size()) {
    out.erase(pos(at + common), pos(at + old_count));
  } else {
    out.insert(pos(at + common),
               std::make_move_iterator(in.begin() + static_cast<std::ptrdiff_t>(common)),
               std::make_move_iterator(in.end()));
  }
}

// Whether every old page a relayout kept stayed at its own number, with the
// previous index's page table at hand: the index can then be updated in
// place, the lines of unchanged pages left where they are.
bool in_place(const std::vector<std::optional<PageOrigin>>& origin, const CaretIndex& previous) {
  const CaretLookup& lk = previous.lookup;
  if (lk.line_count != previous.lines.size() || lk.columns.size() != previous.lines.size() ||
      lk.page_lines.empty()) {
    return false;
  }
  for (std::size_t p = 0; p < origin.size(); ++p) {
    if (origin[p] && origin[p]->page != p) {
      return false;
    }
  }
  return true;
}

CaretIndex build_index(const LayoutResult& result, CaretCache* cache, const PageOrigins* origins,
                       CaretIndex* previous) {
  const std::vector<Page>& pages = result.pages;
  CaretIndex index;
  std::vector<std::optional<XSpan>> columns;
  std::vector<CaretLine> page_lines;
  std::vector<std::optional<XSpan>> page_columns;
  std::vector<uint32_t> geometry;
  std::vector<std::size_t> relative;
  std::size_t reused = 0;
  std::vector<CaretCache::PageEntry> old_entries;
  if (cache != nullptr) {
    if (origins != nullptr) {
      old_entries = std::move(cache->pages());
      cache->pages().clear();
    }
    cache->pages().resize(pages.size());
  }
  // origin[p]: the old page that page p is, offsets moved.
  std::vector<std::optional<PageOrigin>> origin(pages.size());
  if (origins != nullptr) {
    for (std::size_t p = 0; p < pages.size() && p < origins->pages.size(); ++p) {
      if (origins->pages[p] && origins->pages[p]->page < old_entries.size()) {
        origin[p] = origins->pages[p];
      }
    }
  }
  PageSplice splice;
  bool updatable = false;
  if (cache != nullptr && previous != nullptr && in_place(origin, *previous)) {
    // Pages before the first change stay as they are, later old pages are
    // shifted where they stand, and only changed pages are spliced in.
    index.lines = std::move(previous->lines);
    columns = std::move(previous->lookup.columns);
    const std::vector<std::size_t>& old_first = previous->lookup.page_lines;
    const std::size_t old_pages = old_first.size() - 1;
    const auto old_range = [&](std::size_t q) {
      return q < old_pages ? std::pair{old_first[q], old_first[q + 1]}
                           : std::pair{index.lines.size(), index.lines.size()};
    };
    std::ptrdiff_t moved = 0; // new position less old position of the lines ahead
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const auto [lo, hi] = old_range(p);
      const std::size_t at = p < old_pages
                                 ? static_cast<std::size_t>(static_cast<std::ptrdiff_t>(lo) + moved)
                                 : index.lines.size();
      CaretCache::PageEntry& entry = cache->pages()[p];
      if (p < old_entries.size()) {
        entry = std::move(old_entries[p]);
      }
      if (origin[p]) {
        ++reused;
        if (origin[p]->shift != 0) {
          for (std::size_t i = at; i < at + (hi - lo); ++i) {
            shift_line(index.lines[i], p, origin[p]->shift, true);
          }
        }
        continue;
      }
      cached_or_built_page_lines(pages[p], p, entry, reused, geometry, relative, page_lines,
                                 page_columns);
      replace_range(index.lines, at, hi - lo, page_lines);
      replace_range(columns, at, hi - lo, page_columns);
      moved +=
          static_cast<std::ptrdiff_t>(page_lines.size()) - static_cast<std::ptrdiff_t>(hi - lo);
    }
    if (pages.size() < old_pages) {
      const std::size_t keep =
          static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_first[pages.size()]) + moved);
      index.lines.resize(keep);
      columns.resize(keep);
    }
    while (splice.first < pages.size() && origin[splice.first] &&
           origin[splice.first]->shift == 0) {
      ++splice.first;
    }
    splice.last = pages.size();
    if (splice.last > splice.first && origin[splice.last - 1]) {
      splice.shift = origin[splice.last - 1]->shift;
      while (splice.last > splice.first && origin[splice.last - 1] &&
             origin[splice.last - 1]->shift == splice.shift) {
        --splice.last;
      }
    }
    updatable = true;
  } else {
    for (std::size_t p = 0; p < pages.size(); ++p) {
      if (cache == nullptr) {
        build_sorted_page_lines(pages[p], p, page_lines, page_columns);
      } else if (origin[p]) {
        ++reused;
        CaretCache::PageEntry& entry = cache->pages()[p];
        // Its lines are kept relative to the page's smallest offset, which
        // moved with the rest.
        entry = std::move(old_entries[origin[p]->page]);
        take_page_lines(*previous, origin[p]->page, p, origin[p]->shift, page_lines, page_columns);
      } else {
        CaretCache::PageEntry& entry = cache->pages()[p];
        if (origins != nullptr && p < old_entries.size()) {
          entry = std::move(old_entries[p]);
        }
        cached_or_built_page_lines(pages[p], p, entry, reused, geometry, relative, page_lines,
                                   page_columns);
      }
      for (std::size_t i = 0; i < page_lines.size(); ++i) {
        index.lines.push_back(std::move(page_lines[i]));
        columns.push_back(page_columns[i]);
      }
    }
  }
  if (cache != nullptr) {
    cache->set_reused(reused);
    cache->set_indexed(origins != nullptr ? origins->made : 0);
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const CellRect& c : pages[p].cells) {
      index.cells.push_back(CaretCell{p, c});
      index.cells.back().rect.offset = pages[p].offset_of(c.offset);
    }
  }
  if (updatable) {
    if (auto lk = update_lookup(previous->lookup, index.lines, index.cells, columns, splice)) {
      index.lookup = std::move(*lk);
      return index;
    }
  }
  index.lookup = make_lookup(index.lines, index.cells, &columns);
  return index;
}

} // namespace

CaretIndex caret_index_with(const LayoutResult& result, CaretCache* cache) {
  return build_index(result, cache, nullptr, nullptr);
}

CaretIndex caret_index_with(const LayoutResult& result, CaretCache& cache,
                            const PageOrigins& origins, CaretIndex&& previous) {
  const bool usable = origins.from != 0 && cache.indexed() == origins.from;
  PageOrigins none;
  none.made = origins.made;
  return build_index(result, &cache, usable ? &origins : &none, &previous);
}

CaretIndex LayoutResult::caret_index() const {
  return caret_index_with(*this, nullptr);
}

// ---- One line ----

float line_caret_x(const CaretLine& line, std::size_t offset) {
  if (offset >= line.end) {
    return line.x0;
  }
  for (const CaretStop s : line.stops) {
    if (s.offset == offset) {
      return s.x;
    }
  }
  if (const std::optional<CaretLead> l = lead_at_or_before(line, offset)) {
    const bool stop_between =
        std::any_of(line.stops.begin(), line.stops.end(),
                    [&](const CaretStop s) { return s.offset >= l->offset && s.offset < offset; });
    if (!stop_between) {
      const std::optional<CaretStop> n = stop_after(line, offset, false);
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
  for (const CaretLead lead : line.leads) {
    const std::optional<CaretLead> l = lead_at_or_before(line, lead.offset);
    const std::optional<CaretStop> n = stop_after(line, lead.offset, true);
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
  for (const CaretStop s : line.stops) {
    nearest.offer(s.x, s.offset);
    nearest.offer(s.x_end, s.offset + 1);
  }
  for (const CaretLead& l : lead_stops(line)) {
    nearest.offer(l.x, l.offset);
  }
  nearest.offer(line.x0, line.end);
  return nearest.best().value_or(line.start);
}

// ---- The lookup ----

namespace {

constexpr std::size_t kNone = CaretLookup::kNone;

// A stable sort for what is sorted already but for a few places: the lines of
// a document come by page and top, so their offsets ascend but for an anchor
// or a cell here and there. An insertion sort costs one step per element and
// per place an element moves, which is about one pass per keystroke instead
// of a full sort; past a budget of moves the rest is sorted outright (`Stable`
// false where no two elements are equal). The insertion sort keeps equal
// elements in their order, so either way the result is a stable sort's.
template <bool Stable, class T, class Less> void sort_nearly_sorted(std::vector<T>& v, Less less) {
  std::size_t budget = v.size() + 64;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (!less(v[i], v[i - 1])) {
      continue;
    }
    T x = std::move(v[i]);
    std::size_t j = i;
    for (; j > 0 && less(x, v[j - 1]) && budget > 0; --j, --budget) {
      v[j] = std::move(v[j - 1]);
    }
    v[j] = std::move(x);
    if (budget == 0) {
      if constexpr (Stable) {
        std::stable_sort(v.begin(), v.end(), less);
      } else {
        std::sort(v.begin(), v.end(), less);
      }
      return;
    }
  }
}

// Slot 2k is the k-th bound itself, slot 2k + 1 the offsets between it and
// the next bound; none outside the bounds.
std::optional<std::size_t> offset_slot(const std::vector<std::size_t>& bounds, std::size_t o) {
  if (bounds.empty() || o < bounds.front() || o > bounds.back()) {
    return std::nullopt;
  }
  const auto k =
      static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), o) - bounds.begin());
  return bounds[k] == o ? 2 * k : 2 * k - 1;
}

CaretLookup make_lookup(std::span<const CaretLine> lines, std::span<const CaretCell> cells,
                        std::vector<std::optional<XSpan>>* columns) {
  CaretLookup lk;
  lk.line_count = lines.size();
  lk.cell_count = cells.size();

  // The first holder of every offset: lines painted in index order, each
  // taking the slots of [start, end] no earlier line took. The ranks of the
  // starts and ends among the distinct bounds come from one sort.
  std::vector<std::pair<std::size_t, std::size_t>> ends; // (offset, 2 * line + is end)
  ends.reserve(2 * lines.size());
  for (std::size_t li = 0; li < lines.size(); ++li) {
    ends.emplace_back(lines[li].start, 2 * li);
    ends.emplace_back(lines[li].end, 2 * li + 1);
  }
  sort_nearly_sorted<false>(ends, std::less<>{});
  std::vector<std::size_t> rank(ends.size());
  for (std::size_t k = 0; k < ends.size(); ++k) {
    if (k == 0 || ends[k].first != ends[k - 1].first) {
      lk.bounds.push_back(ends[k].first);
    }
    rank[ends[k].second] = lk.bounds.size() - 1;
  }
  const std::size_t slots = lk.bounds.empty() ? 0 : 2 * lk.bounds.size() - 1;
  // Glyph lines are painted first, into their own slots: an anchor never
  // takes an offset from a glyph line that holds it.
  lk.glyph_holder.assign(slots, kNone);
  lk.holder.assign(slots, kNone);
  for (const bool glyphs : {true, false}) {
    std::vector<std::size_t>& out = glyphs ? lk.glyph_holder : lk.holder;
    SlotPainter painter(slots);
    for (std::size_t li = 0; li < lines.size(); ++li) {
      if (lines[li].start > lines[li].end || (glyphs && lines[li].stops.empty())) {
        continue;
      }
      painter.paint(2 * rank[2 * li], 2 * rank[2 * li + 1], [&](std::size_t i) { out[i] = li; });
    }
  }

  // An anchor whose offset a glyph line holds is no caret place: the anchor
  // at a soft wrap stands after the wrapped line, but its offset starts the
  // next line, where the caret is drawn.
  lk.dead.assign(lines.size(), 0);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    if (lines[li].on_glyph_line) {
      lk.dead[li] = lk.glyph_holder[2 * rank[2 * li]] != kNone ? 1 : 0;
    }
  }

  lk.by_start = identity_order(lines.size());
  sort_nearly_sorted<true>(
      lk.by_start, [&](std::size_t a, std::size_t b) { return lines[a].start < lines[b].start; });
  lk.widest_before.resize(lk.by_start.size());
  for (std::size_t k = 0; k < lk.by_start.size(); ++k) {
    const std::size_t li = lk.by_start[k];
    std::size_t best = li;
    if (k > 0) {
      const std::size_t prev = lk.widest_before[k - 1];
      const bool keep =
          lines[prev].end > lines[li].end || (lines[prev].end == lines[li].end && prev > li);
      best = keep ? prev : li;
    }
    lk.widest_before[k] = best;
  }

  std::size_t pages = 0;
  for (const CaretLine& l : lines) {
    pages = std::max(pages, l.page + 1);
  }
  for (const CaretCell& c : cells) {
    pages = std::max(pages, c.page + 1);
  }
  lk.page_lines.resize(pages + 1);
  lk.page_cells.resize(pages + 1);
  for (std::size_t p = 0; p <= pages; ++p) {
    lk.page_lines[p] = static_cast<std::size_t>(
        std::lower_bound(lines.begin(), lines.end(), p,
                         [](const CaretLine& l, std::size_t page) { return l.page < page; }) -
        lines.begin());
    lk.page_cells[p] = static_cast<std::size_t>(
        std::lower_bound(cells.begin(), cells.end(), p,
                         [](const CaretCell& c, std::size_t page) { return c.page < page; }) -
        cells.begin());
  }

  if (columns != nullptr && columns->size() == lines.size()) {
    lk.columns = std::move(*columns);
  } else {
    lk.columns.assign(lines.size(), std::nullopt);
    for (std::size_t p = 0; p < pages; ++p) {
      std::vector<CellRect> page_cells;
      for (std::size_t i = lk.page_cells[p]; i < lk.page_cells[p + 1]; ++i) {
        page_cells.push_back(cells[i].rect);
      }
      const ColumnFinder finder(page_cells);
      for (std::size_t li = lk.page_lines[p]; li < lk.page_lines[p + 1]; ++li) {
        if (lines[li].in_cell) {
          const XSpan e = line_extent(lines[li]);
          lk.columns[li] = finder.at((e.x0 + e.x1) / 2.0f, lines[li].baseline);
        }
      }
    }
  }
  lk.page_low.assign(pages, kNone);
  lk.page_high.assign(pages, 0);
  for (std::size_t p = 0; p < pages; ++p) {
    for (std::size_t li = lk.page_lines[p]; li < lk.page_lines[p + 1]; ++li) {
      const CaretLine& line = lines[li];
      lk.page_low[p] = std::min({lk.page_low[p], line.start, line.end});
      lk.page_high[p] = std::max({lk.page_high[p], line.start, line.end});
    }
  }
  lk.page_free.assign(pages, 0);
  lk.page_columns.assign(pages, {});
  for (std::size_t p = 0; p < pages; ++p) {
    std::vector<XSpan> spans;
    for (std::size_t li = lk.page_lines[p]; li < lk.page_lines[p + 1]; ++li) {
      const CaretLine& line = lines[li];
      if (std::isnan(line.top)) {
        continue;
      }
      if (!lk.columns[li]) {
        lk.page_free[p] = 1;
      } else if (!std::isnan(lk.columns[li]->x0) && !std::isnan(lk.columns[li]->x1)) {
        spans.push_back(*lk.columns[li]);
      }
    }
    std::sort(spans.begin(), spans.end(),
              [](const XSpan& a, const XSpan& b) { return a.x0 < b.x0; });
    for (const XSpan& c : spans) {
      auto& merged = lk.page_columns[p];
      if (!merged.empty() && c.x0 <= merged.back().x1) {
        merged.back().x1 = base::fmax(merged.back().x1, c.x1);
      } else {
        merged.push_back(c);
      }
    }
  }
  return lk;
}

// The first line per page of `cells` (sorted by page) for `pages` pages.
std::vector<std::size_t> page_firsts(std::span<const CaretCell> cells, std::size_t pages) {
  std::vector<std::size_t> firsts(pages + 1);
  for (std::size_t p = 0; p <= pages; ++p) {
    firsts[p] = static_cast<std::size_t>(
        std::lower_bound(cells.begin(), cells.end(), p,
                         [](const CaretCell& c, std::size_t page) { return c.page < page; }) -
        cells.begin());
  }
  return firsts;
}

// The holders of one part's slots appended to those of the parts before it.
// Line numbers move by `lines_by`, offsets by `offsets_by`; `first` replaces
// the part's own holders of its first slot. Two parts meet at most in one
// bound, whose holder is the earlier part's if it has one (lines are painted
// in index order); between two parts no line holds anything.
struct SlotParts {
  CaretLookup& out;
  void append(std::span<const std::size_t> bounds, std::span<const std::size_t> glyph_holder,
              std::span<const std::size_t> holder, std::size_t offsets_by, std::size_t lines_by,
              std::optional<std::pair<std::size_t, std::size_t>> first = std::nullopt) {
    if (bounds.empty()) {
      return;
    }
    const auto line = [&](std::size_t li) { return li == kNone ? kNone : li + lines_by; };
    const std::size_t g0 = first ? first->first : line(glyph_holder[0]);
    const std::size_t h0 = first ? first->second : line(holder[0]);
    const std::size_t b0 = bounds[0] + offsets_by;
    if (!out.bounds.empty() && out.bounds.back() == b0) {
      if (out.glyph_holder.back() == kNone) {
        out.glyph_holder.back() = g0;
      }
      if (out.holder.back() == kNone) {
        out.holder.back() = h0;
      }
    } else {
      if (!out.bounds.empty()) {
        out.glyph_holder.push_back(kNone);
        out.holder.push_back(kNone);
      }
      out.bounds.push_back(b0);
      out.glyph_holder.push_back(g0);
      out.holder.push_back(h0);
    }
    for (std::size_t k = 1; k < bounds.size(); ++k) {
      out.bounds.push_back(bounds[k] + offsets_by);
      for (const std::size_t slot : {2 * k - 1, 2 * k}) {
        out.glyph_holder.push_back(line(glyph_holder[slot]));
        out.holder.push_back(line(holder[slot]));
      }
    }
  }
};

// Elements [from, to) of v with `by` added to each but kNone.
void append_moved(std::vector<std::size_t>& out, const std::vector<std::size_t>& v,
                  std::size_t from, std::size_t to, std::size_t by) {
  for (std::size_t i = from; i < to; ++i) {
    out.push_back(v[i] == kNone ? kNone : v[i] + by);
  }
}

// The lines of the index fall into three parts: A, the pages before the
// splice, unchanged; B, the spliced pages, whose lookup is built afresh; T,
// the pages after it, old pages whose offsets moved by the splice's shift.
// When no part's offsets reach into another's (they may share one bound),
// every holder, order and prefix of the lookup is its part's own but at the
// bounds where parts meet, so the new lookup is the old one's A, B's own and
// the old one's T moved, and only lines starting at those bounds are looked at
// again. A keystroke then costs its page's lines and a pass over flat arrays.
std::optional<CaretLookup> update_lookup(CaretLookup& old, std::span<const CaretLine> lines,
                                         std::span<const CaretCell> cells,
                                         std::vector<std::optional<XSpan>>& columns,
                                         const PageSplice& splice) {
  const std::size_t pages = old.page_lines.size() - 1;
  std::size_t new_pages = lines.empty() ? 0 : lines.back().page + 1;
  if (!cells.empty()) {
    new_pages = std::max(new_pages, cells.back().page + 1);
  }
  if (new_pages != pages || old.page_low.size() != pages || old.page_high.size() != pages ||
      columns.size() != lines.size() || old.by_start.size() != old.line_count ||
      old.widest_before.size() != old.line_count || old.dead.size() != old.line_count) {
    return std::nullopt;
  }
  const std::size_t f = std::min(splice.first, pages);
  const std::size_t g = std::max(f, std::min(splice.last, pages));
  const std::size_t shift = splice.shift;
  const std::size_t a_lines = old.page_lines[f];
  const std::size_t old_t = old.page_lines[g]; // first line of T, old
  const std::size_t t_lines = old.line_count - old_t;
  if (lines.size() < a_lines + t_lines) {
    return std::nullopt;
  }
  const std::size_t new_t = lines.size() - t_lines;
  const std::size_t lines_by = new_t - old_t; // modulo the size type

  using Bound = std::optional<std::size_t>;
  const auto take_min = [](Bound& b, std::size_t v) { b = b ? std::min(*b, v) : v; };
  const auto take_max = [](Bound& b, std::size_t v) { b = b ? std::max(*b, v) : v; };
  constexpr std::size_t kSane = kNone / 4;
  Bound max_a;
  for (std::size_t p = 0; p < f; ++p) {
    if (old.page_low[p] != kNone) {
      take_max(max_a, old.page_high[p]);
    }
  }
  Bound min_b_old, max_b_old;
  for (std::size_t p = f; p < g; ++p) {
    if (old.page_low[p] != kNone) {
      take_min(min_b_old, old.page_low[p]);
      take_max(max_b_old, old.page_high[p]);
    }
  }
  Bound min_t_old;
  for (std::size_t p = g; p < pages; ++p) {
    if (old.page_low[p] != kNone) {
      // Offsets near the top of the size type would wrap when moved.
      if (old.page_high[p] >= kSane || old.page_high[p] + shift >= kSane ||
          old.page_low[p] + shift > old.page_high[p] + shift) {
        return std::nullopt;
      }
      take_min(min_t_old, old.page_low[p]);
    }
  }
  const Bound min_t_new = min_t_old ? Bound(*min_t_old + shift) : std::nullopt;

  std::vector<std::optional<XSpan>> block_columns(
      columns.begin() + static_cast<std::ptrdiff_t>(a_lines),
      columns.begin() + static_cast<std::ptrdiff_t>(new_t));
  CaretLookup mini = make_lookup(lines.subspan(a_lines, new_t - a_lines), {}, &block_columns);
  const std::size_t mini_pages = mini.page_low.size();
  Bound min_b_new, max_b_new;
  for (std::size_t p = f; p < g && p < mini_pages; ++p) {
    if (mini.page_low[p] != kNone) {
      take_min(min_b_new, mini.page_low[p]);
      take_max(max_b_new, mini.page_high[p]);
    }
  }
  const auto apart = [](Bound lo, Bound hi) { return !lo || !hi || *lo <= *hi; };
  if (!apart(max_a, min_b_old) || !apart(max_b_old, min_t_old) || !apart(max_a, min_t_old) ||
      !apart(max_a, min_b_new) || !apart(max_b_new, min_t_new) || !apart(max_a, min_t_new)) {
    return std::nullopt;
  }

  CaretLookup lk;
  lk.line_count = lines.size();
  lk.cell_count = cells.size();
  // Slots: A's own, then B's, then T's moved.
  const std::size_t a_bounds =
      max_a
          ? static_cast<std::size_t>(
                std::upper_bound(old.bounds.begin(), old.bounds.end(), *max_a) - old.bounds.begin())
          : 0;
  const std::size_t t_bound =
      min_t_old ? static_cast<std::size_t>(
                      std::lower_bound(old.bounds.begin(), old.bounds.end(), *min_t_old) -
                      old.bounds.begin())
                : old.bounds.size();
  lk.bounds.reserve(old.bounds.size() + mini.bounds.size());
  lk.glyph_holder.reserve(2 * lk.bounds.capacity());
  lk.holder.reserve(2 * lk.bounds.capacity());
  if (a_bounds > 0) {
    lk.bounds.assign(old.bounds.begin(),
                     old.bounds.begin() + static_cast<std::ptrdiff_t>(a_bounds));
    const auto slots = static_cast<std::ptrdiff_t>(2 * a_bounds - 1);
    lk.glyph_holder.assign(old.glyph_holder.begin(), old.glyph_holder.begin() + slots);
    lk.holder.assign(old.holder.begin(), old.holder.begin() + slots);
    // Its last bound may be shared with a later part, which then held it
    // where A did not.
    for (std::size_t* h : {&lk.glyph_holder.back(), &lk.holder.back()}) {
      if (*h != kNone && *h >= a_lines) {
        *h = kNone;
      }
    }
  }
  SlotParts parts{lk};
  const auto with_lines = [](std::vector<std::size_t>& v, std::size_t by) {
    for (std::size_t& x : v) {
      if (x != kNone) {
        x += by;
      }
    }
  };
  parts.append(mini.bounds, mini.glyph_holder, mini.holder, 0, a_lines);
  if (t_bound < old.bounds.size()) {
    // T's own holders of its first bound: the first lines starting there (no
    // T line ends there without starting there, or ends before its start
    // and paints nothing).
    std::pair<std::size_t, std::size_t> own{kNone, kNone};
    for (std::size_t k = old.line_count - t_lines; k < old.line_count; ++k) {
      const std::size_t li = old.by_start[k] + lines_by;
      if (lines[li].start != *min_t_new) {
        break;
      }
      if (lines[li].start > lines[li].end) {
        continue;
      }
      if (own.second == kNone) {
        own.second = li;
      }
      if (own.first == kNone && !lines[li].stops.empty()) {
        own.first = li;
      }
    }
    const std::span<const std::size_t> b(old.bounds);
    const std::span<const std::size_t> gh(old.glyph_holder);
    const std::span<const std::size_t> h(old.holder);
    parts.append(b.subspan(t_bound), gh.subspan(2 * t_bound), h.subspan(2 * t_bound), shift,
                 lines_by, own);
  }

  lk.dead.reserve(lines.size());
  lk.dead.assign(old.dead.begin(), old.dead.begin() + static_cast<std::ptrdiff_t>(a_lines));
  lk.dead.insert(lk.dead.end(), mini.dead.begin(), mini.dead.end());
  lk.dead.insert(lk.dead.end(), old.dead.begin() + static_cast<std::ptrdiff_t>(old_t),
                 old.dead.end());

  lk.by_start.reserve(lines.size());
  lk.by_start.assign(old.by_start.begin(),
                     old.by_start.begin() + static_cast<std::ptrdiff_t>(a_lines));
  with_lines(mini.by_start, a_lines);
  lk.by_start.insert(lk.by_start.end(), mini.by_start.begin(), mini.by_start.end());
  append_moved(lk.by_start, old.by_start, old.line_count - t_lines, old.line_count, lines_by);
  lk.widest_before.reserve(lines.size());
  lk.widest_before.assign(old.widest_before.begin(),
                          old.widest_before.begin() + static_cast<std::ptrdiff_t>(a_lines));
  with_lines(mini.widest_before, a_lines);
  lk.widest_before.insert(lk.widest_before.end(), mini.widest_before.begin(),
                          mini.widest_before.end());
  append_moved(lk.widest_before, old.widest_before, old.line_count - t_lines, old.line_count,
               lines_by);

  // Where parts meet, an anchor's holder may have changed.
  for (const Bound v : {max_a, min_b_new, max_b_new, min_t_new}) {
    if (!v) {
      continue;
    }
    const auto slot = offset_slot(lk.bounds, *v);
    const auto first =
        std::lower_bound(lk.by_start.begin(), lk.by_start.end(), *v,
                         [&](std::size_t li, std::size_t o) { return lines[li].start < o; });
    for (auto it = first; it != lk.by_start.end() && lines[*it].start == *v; ++it) {
      if (lines[*it].on_glyph_line) {
        lk.dead[*it] = slot && lk.glyph_holder[*slot] != kNone ? 1 : 0;
      }
    }
  }

  lk.page_lines.reserve(pages + 1);
  lk.page_lines.assign(old.page_lines.begin(),
                       old.page_lines.begin() + static_cast<std::ptrdiff_t>(f));
  for (std::size_t p = f; p < g; ++p) {
    lk.page_lines.push_back(a_lines + (p < mini_pages ? mini.page_lines[p] : new_t - a_lines));
  }
  append_moved(lk.page_lines, old.page_lines, g, pages + 1, lines_by);
  lk.page_cells = page_firsts(cells, pages);
  lk.columns = std::move(columns);

  const auto parts_of = [&](auto& out, auto& from_old, auto& from_mini, auto none) {
    out.reserve(pages);
    for (std::size_t p = 0; p < pages; ++p) {
      if (p >= f && p < g) {
        out.push_back(p < mini_pages ? std::move(from_mini[p]) : none);
      } else {
        out.push_back(std::move(from_old[p]));
      }
    }
  };
  parts_of(lk.page_free, old.page_free, mini.page_free, uint8_t{0});
  parts_of(lk.page_columns, old.page_columns, mini.page_columns, std::vector<XSpan>{});
  parts_of(lk.page_low, old.page_low, mini.page_low, kNone);
  parts_of(lk.page_high, old.page_high, mini.page_high, std::size_t{0});
  for (std::size_t p = g; p < pages; ++p) {
    if (lk.page_low[p] != kNone) {
      lk.page_low[p] += shift;
      lk.page_high[p] += shift;
    }
  }
  return lk;
}

// The lookup of an index, or one built for it now when its lines or cells
// changed after it was built.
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
  if (lk.glyph_holder[*slot] != kNone) {
    return &idx.lines[lk.glyph_holder[*slot]];
  }
  return lk.holder[*slot] != kNone ? &idx.lines[lk.holder[*slot]] : nullptr;
}

// The line an offset's caret is drawn on: the line holding it, else, among
// the lines starting at or before it, the one with the largest end (the
// later one on ties: the caret of trailing white space, or of hidden header
// text, stands at that line's end), else the first line.
const CaretLine* drawn_line_of(const CaretIndex& idx, const CaretLookup& lk, std::size_t offset) {
  if (const CaretLine* l = line_of_with(idx, lk, offset)) {
    return l;
  }
  const auto k = static_cast<std::size_t>(
      std::upper_bound(lk.by_start.begin(), lk.by_start.end(), offset,
                       [&](std::size_t o, std::size_t li) { return o < idx.lines[li].start; }) -
      lk.by_start.begin());
  if (k > 0) {
    return &idx.lines[lk.widest_before[k - 1]];
  }
  return idx.lines.empty() ? nullptr : &idx.lines.front();
}

// line_offset_at_x over the caret places that are drawn on that line: where
// two lines share an offset (one ends where the next begins), the offset is
// drawn on the first, so a move or click onto the second takes its next
// place instead, and a second Down does not start over from the line above.
std::size_t offset_at_x_on(const CaretIndex& idx, const CaretLookup& lk, const CaretLine& line,
                           float x) {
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

// The range of an index's lines (or cells) on a page.
std::pair<std::size_t, std::size_t> page_range(const std::vector<std::size_t>& firsts,
                                               std::size_t page) {
  // (A page of the largest size value names no page: no wrap-around here.)
  if (firsts.empty() || page >= firsts.size() - 1) {
    return {0, 0};
  }
  return {firsts[page], firsts[page + 1]};
}

} // namespace

void CaretIndex::build_lookup() {
  lookup = make_lookup(lines, cells);
}

const CaretLine* CaretIndex::line_of(std::size_t offset) const {
  CaretLookup scratch;
  return line_of_with(*this, lookup_of(*this, scratch), offset);
}

// ---- Index queries ----

std::size_t CaretIndex::line_start(std::size_t offset) const {
  const CaretLine* l = line_of(offset);
  return l ? l->start : offset;
}

std::size_t CaretIndex::line_end(std::size_t offset) const {
  const CaretLine* l = line_of(offset);
  return l ? l->end : offset;
}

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
    return rect(*l, l->x0);
  }
  return std::nullopt;
}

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
      if (lk.dead[li] || std::isnan(l.baseline) || l.baseline < c.y0 - kCellTolerance ||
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
    // Among the caret places drawn on that line; failing those, any of it.
    for (const bool drawn_only : {true, false}) {
      const auto here = [&](std::size_t o) {
        return !drawn_only || line_of_with(*this, lk, o) == best;
      };
      NearestOffset nearest(x);
      for (const CaretStop s : best->stops) {
        const float mid = (s.x + s.x_end) / 2.0f;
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
    if (!best->stops.empty()) {
      return c.offset;
    }
    return best->x0 >= lo && best->x0 <= hi ? best->end : c.offset;
  }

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
  return best ? offset_at_x_on(*this, lk, *best, x) : 0;
}

std::optional<XSpan> CaretIndex::line_column(const CaretLine& line) const {
  if (!line.in_cell) {
    return std::nullopt;
  }
  CaretLookup scratch;
  const CaretLookup& lk = lookup_of(*this, scratch);
  const XSpan e = line_extent(line);
  const float cx = (e.x0 + e.x1) / 2.0f;
  const CellRect* chosen = nullptr;
  const auto [lo, hi] = page_range(lk.page_cells, line.page);
  for (std::size_t i = lo; i < hi; ++i) {
    const CaretCell& cc = cells[i];
    if (!cell_contains_tolerant(cc.rect, cx, line.baseline)) {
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
  CaretLookup scratch;
  const auto [lo, hi] = page_range(lookup_of(*this, scratch).page_cells, page);
  for (std::size_t i = lo; i < hi; ++i) {
    if (cell_contains_exact(cells[i].rect, x, y)) {
      return XSpan{cells[i].rect.x0, cells[i].rect.x1};
    }
  }
  return std::nullopt;
}

// The lines in the direction are looked for page by page from the caret's
// own, and only the pages that hold such a line are read: a move costs one
// or two pages' lines, however long the document (a long table used to cost
// every line against every cell).
std::size_t CaretIndex::vertical_move(std::size_t offset, bool down, float x) const {
  CaretLookup scratch;
  const CaretLookup& lk = lookup_of(*this, scratch);
  // From the line the caret is drawn on, also for an offset no line holds
  // (trailing white space), which used to stay where it was.
  const CaretLine* cur = drawn_line_of(*this, lk, offset);
  if (!cur) {
    return offset;
  }
  float tx = x;
  if (const auto& col = lk.columns[static_cast<std::size_t>(cur - lines.data())];
      col && col->x1 - col->x0 > 2.0f) {
    tx = base::clamp(x, col->x0 + 1.0f, col->x1 - 1.0f);
  }
  const std::size_t pages = lk.page_free.size();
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
  auto acceptable = [&](std::size_t i) {
    const auto& c = lk.columns[i];
    return !c || (tx >= c->x0 && tx <= c->x1);
  };
  // Whether a page other than the caret's may hold an eligible line.
  auto page_may_hold = [&](std::size_t p, bool column_aware) {
    const auto& merged = lk.page_columns[p];
    if (lk.page_free[p] || (!column_aware && !merged.empty())) {
      return true;
    }
    const auto it = std::upper_bound(merged.begin(), merged.end(), tx,
                                     [](float v, const XSpan& c) { return v < c.x0; });
    return it != merged.begin() && tx <= std::prev(it)->x1;
  };

  for (const bool column_aware : {true, false}) {
    auto eligible = [&](std::size_t i) {
      return !lk.dead[i] && in_direction(lines[i]) && (!column_aware || acceptable(i));
    };
    // The nearest (page, top) in the direction: moving down the first such
    // line in index order, moving up the last.
    std::optional<std::size_t> nearest;
    if (down) {
      for (std::size_t p = cur->page; p < pages && !nearest; ++p) {
        if (p != cur->page && !page_may_hold(p, column_aware)) {
          continue;
        }
        for (std::size_t i = lk.page_lines[p]; i < lk.page_lines[p + 1]; ++i) {
          if (eligible(i)) {
            nearest = i;
            break;
          }
        }
      }
    } else {
      for (std::size_t p = cur->page + 1; p-- > 0 && !nearest;) {
        if (p != cur->page && !page_may_hold(p, column_aware)) {
          continue;
        }
        for (std::size_t i = lk.page_lines[p + 1]; i-- > lk.page_lines[p];) {
          if (eligible(i)) {
            nearest = i;
            break;
          }
        }
      }
    }
    if (!nearest) {
      continue;
    }
    const CaretLine& n = lines[*nearest];
    const std::size_t first = lk.page_lines[n.page];
    const std::size_t last = lk.page_lines[n.page + 1];
    // The first eligible line of that row, in index order.
    const CaretLine* target = nullptr;
    for (std::size_t i = first; i < last && !target; ++i) {
      if (eligible(i) && std::fabs(lines[i].top - n.top) <= kSameTop) {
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
    for (std::size_t i = first; i < last; ++i) {
      const CaretLine& l = lines[i];
      if (!eligible(i) || !(l.top < band_hi) || !(l.top + l.height > band_lo)) {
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
    return offset_at_x_on(*this, lk, best ? *best : *target, x);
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
