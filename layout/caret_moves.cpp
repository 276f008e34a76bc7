// Moving the caret by lines: to the start and end of its line, and one line
// up or down at the horizontal position the caller remembers, inside the
// table column it stands in while a line lies that way in the column.
#include "layout/caret.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "base/numeric.h"
#include "layout/caret_internal.h"

namespace layout {

using namespace caret_internal;

namespace {

// Lines whose tops differ by at most this lie on one row when moving vertically.
constexpr float kSameTop = 0.01f;

float horizontal_distance(const CaretLine& line, float x) {
  const XSpan e = line_extent(line);
  return distance_to(x, e.x0, e.x1);
}

} // namespace

std::size_t CaretIndex::line_start(std::size_t offset) const {
  const CaretLine* l = line_of(offset);
  return l ? l->start : offset;
}

std::size_t CaretIndex::line_end(std::size_t offset) const {
  const CaretLine* l = line_of(offset);
  return l ? l->end : offset;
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

} // namespace layout
