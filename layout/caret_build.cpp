// Building the caret index: the glyphs, objects, anchors and leads of each
// page grouped into caret lines, and the lookup that lets a query read one
// page's lines or search logarithmically. Floats from a layout may be NaN in
// damaged input: every sort uses a total order with NaN last.
#include "layout/caret.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>

#include "base/numeric.h"
#include "layout/caret_internal.h"

namespace layout {

using namespace caret_internal;

namespace {

// Two baselines count as one line below this distance; leads "within" it
// use the same strict test, so a lead matches exactly the lines its run joins.
constexpr float kSameBaseline = 0.01f;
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
  // The cell of each lead, once: the point just right of its start, beyond
  // the tolerance of the cell before, whose right edge a lead at its own
  // cell's left edge shares.
  std::vector<std::optional<std::size_t>> lead_cells;
  lead_cells.reserve(page.leads.size());
  // Leads by baseline, for the lines that look theirs up.
  std::vector<std::pair<float, std::size_t>> leads_by_baseline;
  for (std::size_t i = 0; i < page.leads.size(); ++i) {
    const LineLead& l = page.leads[i];
    lead_cells.push_back(first_cell.find(l.x + 2.0f * kCellTolerance, l.baseline));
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
    // On a page without cells every stop is outside all of them and the
    // group is one line: nothing to look up per stop.
    stop_cells.assign(cells.empty() ? 0 : g.stops.size(), std::nullopt);
    for (std::size_t i = 0; i < stop_cells.size(); ++i) {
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
      std::size_t seg_end = stop_cells.empty() ? g.stops.size() : seg_begin + 1;
      while (seg_end < g.stops.size() && stop_cells[seg_end] == stop_cells[seg_begin]) {
        ++seg_end;
      }
      const std::optional<std::size_t> cell =
          stop_cells.empty() ? std::nullopt : stop_cells[seg_begin];

      CaretLine line;
      line.page = page_index;
      if (seg_begin == 0 && seg_end == g.stops.size()) {
        line.stops.assign(std::move(g.stops)); // the group's last use
      } else {
        line.stops.assign(g.stops.begin() + static_cast<std::ptrdiff_t>(seg_begin),
                          g.stops.begin() + static_cast<std::ptrdiff_t>(seg_end));
      }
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
    std::vector<CaretStop>& stops = groups[g].stops;
    if (const std::size_t need = stops.size() + run.glyphs.size(); need > stops.capacity()) {
      stops.reserve(std::max(need, 2 * stops.capacity()));
    }
    for (const PlacedGlyph& pg : run.glyphs) {
      if (pg.offset != kNoGlyphOffset) {
        groups[g].stops.push_back(CaretStop{run.stored_offset(pg), pg.x, pg.x + pg.advance});
      }
    }
  }
  return groups;
}

void sort_stops_by_x(std::vector<CaretStop>& stops) {
  // A line's glyphs come left to right but for bidirectional or overlapping
  // text, and a stable sort of sorted stops leaves them as they are.
  const auto less = [](const CaretStop& a, const CaretStop& b) { return less_nan_last(a.x, b.x); };
  if (!std::is_sorted(stops.begin(), stops.end(), less)) {
    std::stable_sort(stops.begin(), stops.end(), less);
  }
}

namespace caret_internal {

namespace {

// The lines of a page in build order, ordered by top (stable among equals).
void sort_built_lines(std::vector<CaretLine>& built,
                      std::vector<std::optional<XSpan>>& built_columns,
                      std::vector<CaretLine>& lines, std::vector<std::optional<XSpan>>& columns) {
  const auto above = [](const CaretLine& a, const CaretLine& b) {
    return less_nan_last(a.top, b.top);
  };
  // Lines mostly come top to bottom already: then they are taken as built.
  if (std::is_sorted(built.begin(), built.end(), above)) {
    lines = std::move(built);
    columns = std::move(built_columns);
    return;
  }
  std::vector<std::size_t> order = identity_order(built.size());
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return above(built[a], built[b]);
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

bool same_bits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// No tolerance of the grouping joins baselines this far apart.
constexpr float kApart = 4.0f * kSameBaseline;

} // namespace

void build_sorted_page_lines(const Page& page, std::size_t page_index,
                             std::vector<CaretLine>& lines,
                             std::vector<std::optional<XSpan>>& columns) {
  std::vector<CaretLine> built;
  std::vector<std::optional<XSpan>> built_columns;
  build_page_lines(page, page_index, built, built_columns);
  sort_built_lines(built, built_columns, lines, columns);
}

bool lines_apart(const Page& page, std::span<const PageLine> lines) {
  if (lines.empty() || !page.cells.empty() || !page.objects.empty()) {
    return false;
  }
  std::size_t r = 0, a = 0, l = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PageLine& line = lines[i];
    const float b = line.baseline;
    if (!std::isfinite(b) || (i > 0 && !(b - lines[i - 1].baseline > kApart)) ||
        line.runs_end < r || line.runs_end > page.runs.size() || line.anchors_end < a ||
        line.anchors_end > page.anchors.size() || line.leads_end < l ||
        line.leads_end > page.leads.size()) {
      return false;
    }
    for (; r < line.runs_end; ++r) {
      if (!same_bits(page.runs[r].baseline, b)) {
        return false;
      }
    }
    for (; a < line.anchors_end; ++a) {
      if (!same_bits(page.anchors[a].baseline, b) || !same_bits(page.anchors[a].top, line.top)) {
        return false;
      }
    }
    for (; l < line.leads_end; ++l) {
      if (!same_bits(page.leads[l].baseline, b)) {
        return false;
      }
    }
  }
  if (a != page.anchors.size()) {
    return false;
  }
  for (; l < page.leads.size(); ++l) {
    if (page.leads[l].offset != kNoOffset) {
      return false;
    }
  }
  for (; r < page.runs.size(); ++r) {
    const GlyphRun& run = page.runs[r];
    for (const PlacedGlyph& g : run.glyphs) {
      if (g.offset != kNoGlyphOffset) {
        return false;
      }
    }
    // A baseline that is NaN joins no other.
    if (!std::isnan(run.baseline)) {
      const auto near = std::lower_bound(lines.begin(), lines.end(), run.baseline - kApart,
                                         [](const PageLine& x, float v) { return x.baseline < v; });
      if (near != lines.end() && !(near->baseline > run.baseline + kApart)) {
        return false;
      }
    }
  }
  return true;
}

bool moved_page_lines(const Page& page, std::size_t p, std::span<const PageLine> lines,
                      MovedSource& source, std::vector<LineSource>& sources, PageParts& parts) {
  // Lines come from previous pages in order, each page's by its baselines.
  std::size_t last_from = source.page;
  float last_baseline = source.baseline;
  for (const PageLine& line : lines) {
    if (line.from == kNoPage || line.from < source.lo || line.from >= source.hi ||
        line.from >= source.apart.size() || !source.apart[line.from] ||
        (last_from != kNone &&
         (line.from < last_from ||
          (line.from == last_from && !(line.from_baseline > last_baseline))))) {
      return false;
    }
    last_from = line.from;
    last_baseline = line.from_baseline;
  }
  const std::size_t old_pages = source.first.empty() ? 0 : source.first.size() - 1;
  const auto first_line = [&](std::size_t q) {
    return q < old_pages ? source.first[q] : source.lines.size();
  };
  // A body line gives the caret line of its glyphs and mostly that of the
  // anchor at its end. Each old line is taken once, after every line before
  // it on its page by baseline: those not yet reached still stand as they
  // were, so their baselines are read as the old page's.
  std::vector<LineSource>& free = source.free;
  free.clear();
  sources.clear();
  parts = PageParts{};
  std::size_t r = 0;
  for (const PageLine& line : lines) {
    if (line.from != source.page) {
      source.page = line.from;
      source.begin = first_line(line.from);
      source.count = first_line(line.from + 1) - source.begin;
      source.order.clear();
      // Lines by top mostly come by baseline already: then they are taken in
      // their order, with no order kept.
      const auto lower = [&](std::size_t x, std::size_t y) {
        return less_nan_last(source.lines[x].baseline, source.lines[y].baseline);
      };
      for (std::size_t i = source.begin + 1; i < source.begin + source.count; ++i) {
        if (lower(i, i - 1)) {
          source.order.resize(source.count);
          std::iota(source.order.begin(), source.order.end(), source.begin);
          std::stable_sort(source.order.begin(), source.order.end(), lower);
          break;
        }
      }
      source.at = 0;
    }
    const float was = line.from_baseline;
    source.baseline = was;
    while (source.at < source.count &&
           less_nan_last(source.lines[source.line_at()].baseline, was)) {
      ++source.at;
    }
    // The group's box: from the largest size of the line's runs, as grouping
    // takes it (no object on the page).
    float size = 0.0f;
    for (; r < line.runs_end; ++r) {
      size = base::fmax(size, page.runs[r].size);
    }
    const float ascent = base::fmax(kAscentEm * size, 0.0f);
    for (; source.at < source.count &&
           same_bits(source.lines[source.line_at()].baseline, was);
         ++source.at) {
      const std::size_t li = source.line_at();
      CaretLine& moved = source.lines[li];
      const LineSource from{li, line.shift, std::min(moved.start, moved.end),
                            std::max(moved.start, moved.end)};
      moved.page = p;
      moved.start += line.shift;
      moved.end += line.shift;
      moved.stops.shift(line.shift);
      moved.leads.shift(line.shift);
      moved.baseline = line.baseline;
      // No cell on the page: no column (mostly none already, and then left
      // unwritten).
      if (li < source.columns.size() && source.columns[li]) {
        source.columns[li].reset();
      }
      if (moved.on_glyph_line || !moved.stops.empty()) {
        moved.top = line.baseline - ascent;
        sources.push_back(from);
      } else {
        moved.top = line.top;
        free.push_back(from);
      }
      parts.low = std::min({parts.low, moved.start, moved.end});
      parts.high = std::max({parts.high, moved.start, moved.end});
      if (!std::isnan(moved.top)) {
        parts.free = 1;
      }
    }
  }
  sources.insert(sources.end(), free.begin(), free.end());
  // By top, stable among equals, as a build of the page sorts its lines.
  const auto above = [&](const LineSource& a, const LineSource& b) {
    return less_nan_last(source.lines[a.line].top, source.lines[b.line].top);
  };
  if (!std::is_sorted(sources.begin(), sources.end(), above)) {
    std::stable_sort(sources.begin(), sources.end(), above);
  }
  return true;
}

void append_page_parts(CaretLookup& lk, std::span<const CaretLine> lines,
                       std::span<const std::size_t> page_lines,
                       std::span<const std::optional<XSpan>> columns, std::size_t from,
                       std::size_t to) {
  std::vector<XSpan> spans;
  for (std::size_t p = from; p < to; ++p) {
    std::size_t low = kNone, high = 0;
    uint8_t free = 0;
    spans.clear();
    for (std::size_t li = page_lines[p]; li < page_lines[p + 1]; ++li) {
      const CaretLine& line = lines[li];
      low = std::min({low, line.start, line.end});
      high = std::max({high, line.start, line.end});
      if (std::isnan(line.top)) {
        continue;
      }
      if (!columns[li]) {
        free = 1;
      } else if (!std::isnan(columns[li]->x0) && !std::isnan(columns[li]->x1)) {
        spans.push_back(*columns[li]);
      }
    }
    lk.page_low.push_back(low);
    lk.page_high.push_back(high);
    lk.page_free.push_back(free);
    std::sort(spans.begin(), spans.end(),
              [](const XSpan& a, const XSpan& b) { return a.x0 < b.x0; });
    std::vector<XSpan>& merged = lk.page_columns.emplace_back();
    for (const XSpan& c : spans) {
      if (!merged.empty() && c.x0 <= merged.back().x1) {
        merged.back().x1 = base::fmax(merged.back().x1, c.x1);
      } else {
        merged.push_back(c);
      }
    }
  }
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
  lk.page_low.reserve(pages);
  lk.page_high.reserve(pages);
  lk.page_free.reserve(pages);
  lk.page_columns.reserve(pages);
  append_page_parts(lk, lines, lk.page_lines, lk.columns, 0, pages);
  return lk;
}

} // namespace caret_internal

void CaretIndex::build_lookup() {
  lookup = make_lookup(lines, cells);
}

} // namespace layout
