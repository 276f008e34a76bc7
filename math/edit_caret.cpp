// The formula editor's caret: movement left, right and between lines,
// selection by keys and pointer, and the caret and selection geometry in a
// layout.
#include "math/edit.h"

#include <cmath>

#include "base/numeric.h"
#include "math/edit_internal.h"

namespace math::edit {

using namespace internal;

// Turns keys and pointer positions into a new caret, and anchor plus caret into a selection,
// without changing the tree. Left and Right go through step, which looks the caret up among the
// positions in document order and stays put at either end. Up, Down and the pointer choose among
// the caret stops of a fresh layout. Plain moves drop the anchor first, while selecting moves set
// it to the old caret if there is none. The selected range is not stored: selection_span works it
// out from anchor and caret on each call.
void MathEditor::step(int delta) {
  std::vector<Position> positions;
  collect_positions(root, SlotPath{}, positions);
  const Position here{caret_path, caret_index};
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (positions[k] != here) {
      continue;
    }
    const int64_t target = static_cast<int64_t>(k) + delta;
    if (target >= 0 && target < static_cast<int64_t>(positions.size())) {
      caret_path = positions[static_cast<std::size_t>(target)].path;
      caret_index = positions[static_cast<std::size_t>(target)].index;
    }
    return;
  }
}

void MathEditor::move_left() {
  anchor.reset();
  step(-1);
}

void MathEditor::move_right() {
  anchor.reset();
  step(1);
}

void MathEditor::move_up(const TypesetContext& ctx, float size) {
  anchor.reset();
  vertical(ctx, size, false);
}

void MathEditor::move_down(const TypesetContext& ctx, float size) {
  anchor.reset();
  vertical(ctx, size, true);
}

// Tries three targets in turn: the opposite slot of the same atom, the script of the atom before
// the caret, then the enclosing list. A target without caret stops in the layout makes `go` return
// false, and the next one is tried.
void MathEditor::vertical(const TypesetContext& ctx, float size, bool down) {
  const MathLayout lay = layout(ctx, size);
  const auto here = find_caret(lay);
  if (!here) {
    return;
  }
  const float x = here->x;
  auto go = [&](const SlotPath& target) {
    if (auto stop = nearest_x_caret(lay, target, x)) {
      caret_path = stop->path;
      caret_index = stop->index;
      return true;
    }
    return false;
  };
  if (!caret_path.empty()) {
    const SlotStep last = caret_path.back();
    const SlotPath parent = parent_of(caret_path);
    std::optional<SlotKind> other;
    if (last.kind == SlotKind::Numerator && down)
      other = SlotKind::Denominator;
    if (last.kind == SlotKind::Denominator && !down)
      other = SlotKind::Numerator;
    if (last.kind == SlotKind::Superscript && down)
      other = SlotKind::Subscript;
    if (last.kind == SlotKind::Subscript && !down)
      other = SlotKind::Superscript;
    if (other && go(with_step(parent, last.index, 0, *other))) {
      return;
    }
  }
  const AtomList& list = caret_list();
  if (caret_index > 0) {
    const Atom& before = list[caret_index - 1];
    const bool has = down ? before.sub.has_value() : before.sup.has_value();
    if (has && go(with_step(caret_path, caret_index - 1, 0,
                            down ? SlotKind::Subscript : SlotKind::Superscript))) {
      return;
    }
  }
  if (!caret_path.empty()) {
    go(parent_of(caret_path));
  }
}

// Selects by whole atoms: a structure is stepped over, not entered, and at the edge of a slot the
// caret moves out beside the owner. From the end of the numerator of atom 2, right gives index 3
// in the outer list; from its start, left gives index 2.
void MathEditor::select_horiz(bool right) {
  if (!anchor) {
    anchor = Position{caret_path, caret_index};
  }
  const std::size_t len = caret_list().size();
  if (right) {
    if (caret_index < len) {
      ++caret_index;
    } else if (!caret_path.empty()) {
      caret_index = caret_path.back().index + 1;
      caret_path.pop_back();
    }
  } else {
    if (caret_index > 0) {
      --caret_index;
    } else if (!caret_path.empty()) {
      caret_index = caret_path.back().index;
      caret_path.pop_back();
    }
  }
}

void MathEditor::select_left() {
  select_horiz(false);
}

void MathEditor::select_right() {
  select_horiz(true);
}

// Covers the list the caret is in, which inside a slot is not the whole formula.
void MathEditor::select_all() {
  const std::size_t len = caret_list().size();
  if (len == 0) {
    anchor.reset();
    return;
  }
  anchor = Position{caret_path, 0};
  caret_index = u32(len);
}

std::optional<SelectionSpan> MathEditor::selection_span() const {
  if (!anchor) {
    return std::nullopt;
  }
  const SlotPath& a = anchor->path;
  const SlotPath& c = caret_path;
  if (a == c) {
    if (anchor->index == caret_index) {
      return std::nullopt;
    }
    return SelectionSpan{a, std::min(anchor->index, caret_index),
                         std::max(anchor->index, caret_index)};
  }
  // The ends lie in different lists, so the span is taken in the deepest list that holds both. An
  // end in that list counts as a point, a deeper one as the whole atom around it. With the anchor
  // at root index 1 and the caret in the numerator of atom 3, the ranges are 1..1 and 3..4, and
  // the span is 1..4.
  std::size_t k = 0;
  while (k < a.size() && k < c.size() && a[k] == c[k]) {
    ++k;
  }
  auto range_of = [k](const SlotPath& p, uint32_t index) {
    if (p.size() == k) {
      return std::pair<uint32_t, uint32_t>{index, index};
    }
    return std::pair<uint32_t, uint32_t>{p[k].index, p[k].index + 1};
  };
  const auto ra = range_of(a, anchor->index);
  const auto rc = range_of(c, caret_index);
  const uint32_t start = std::min(ra.first, rc.first);
  const uint32_t end = std::max(ra.second, rc.second);
  if (start >= end) {
    return std::nullopt;
  }
  return SelectionSpan{SlotPath(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(k)), start, end};
}

bool MathEditor::has_selection() const {
  return selection_span().has_value();
}

// An anchor level with the caret selects nothing, but left in place it would be the fixed end of
// the next selection.
void MathEditor::drop_empty_anchor() {
  if (anchor && !has_selection()) {
    anchor.reset();
  }
}

bool MathEditor::set_cursor_to_point(const TypesetContext& ctx, float size, float x, float y) {
  anchor.reset();
  const MathLayout lay = layout(ctx, size);
  const CaretStop* best = nullptr;
  float best_score = 0;
  for (const CaretStop& stop : lay.carets) {
    float dy = 0;
    if (y < stop.top) {
      dy = stop.top - y;
    } else if (y > stop.bottom) {
      dy = y - stop.bottom;
    }
    // Vertical distance weighs four times the horizontal, and is zero within a stop's height. The
    // last term prefers the shorter of two equally near stops: heights 20 and 10 add 2 and 1, so
    // the second wins.
    const float score =
        4.0f * dy + std::fabs(stop.x - x) + 0.1f * base::fmax(stop.bottom - stop.top, 0.0f);
    if (best == nullptr || score < best_score) {
      best = &stop;
      best_score = score;
    }
  }
  if (best == nullptr || slot_ref(root, best->path) == nullptr) {
    return false;
  }
  caret_path = best->path;
  caret_index = best->index;
  return true;
}

// The caret stays in the anchor's list, whatever structure the pointer is over, so dragging
// selects a plain run of that list.
void MathEditor::extend_to_point(const TypesetContext& ctx, float size, float x, float /*y*/) {
  if (!anchor) {
    anchor = Position{caret_path, caret_index};
  }
  const MathLayout lay = layout(ctx, size);
  if (auto stop = nearest_x_caret(lay, anchor->path, x)) {
    caret_path = stop->path;
    caret_index = stop->index;
  }
}

std::optional<CaretStop> MathEditor::find_caret(const MathLayout& lay) const {
  for (const CaretStop& stop : lay.carets) {
    if (stop.index == caret_index && stop.path == caret_path) {
      return stop;
    }
  }
  return std::nullopt;
}

std::optional<SelectionRect> MathEditor::selection_rect(const MathLayout& lay) const {
  const auto span = selection_span();
  if (!span) {
    return std::nullopt;
  }
  std::optional<float> x0;
  std::optional<float> x1;
  float top = 0;
  float bottom = 0;
  bool any = false;
  for (const CaretStop& stop : lay.carets) {
    if (stop.path != span->path || stop.index < span->start || stop.index > span->end) {
      continue;
    }
    if (stop.index == span->start && !x0)
      x0 = stop.x;
    if (stop.index == span->end && !x1)
      x1 = stop.x;
    // The first matching stop seeds both extents, so the initial zeros do not stretch the
    // rectangle.
    top = any ? base::fmin(top, stop.top) : stop.top;
    bottom = any ? base::fmax(bottom, stop.bottom) : stop.bottom;
    any = true;
  }
  if (!x0 || !x1) {
    return std::nullopt;
  }
  return SelectionRect{*x0, *x1, top, bottom};
}

} // namespace math::edit
