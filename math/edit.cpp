// The structured formula editor: caret movement in document order, typing
// rules for fences and scripts, structures that wrap the selection,
// deletion, styles, matrix rows and columns, and a capped undo history.
#include "math/edit.h"

#include <cmath>
#include <utility>

#include "base/numeric.h"
#include "base/utf.h"
#include "math/parser.h"

namespace math::edit {
namespace {

bool is_script_kind(SlotKind k) {
  return k == SlotKind::Superscript || k == SlotKind::Subscript;
}

bool list_empty_or_absent(const std::optional<AtomList>& l) {
  return !l.has_value() || l->empty();
}

// Empty in the sense of Backspace: every slot empty and no script content.
bool is_empty_atom(const Atom& a) {
  if (!list_empty_or_absent(a.sup) || !list_empty_or_absent(a.sub)) {
    return false;
  }
  struct Visitor {
    bool operator()(const Empty&) const { return true; }
    bool operator()(const Symbol&) const { return false; }
    bool operator()(const Group& g) const { return g.body.empty(); }
    bool operator()(const Frac& f) const { return f.num.empty() && f.den.empty(); }
    bool operator()(const Sqrt& s) const { return s.radicand.empty(); }
    bool operator()(const Root& r) const { return r.index.empty() && r.radicand.empty(); }
    bool operator()(const Fenced& f) const { return f.body.empty(); }
    bool operator()(const Func&) const { return false; }
    bool operator()(const BigOp&) const { return false; }
    bool operator()(const Accent& a) const { return a.body.empty(); }
    bool operator()(const Matrix& m) const {
      for (const auto& row : m.rows) {
        for (const auto& cell : row) {
          if (!cell.empty()) {
            return false;
          }
        }
      }
      return true;
    }
    bool operator()(const Space&) const { return false; }
  };
  return std::visit(Visitor{}, a.field);
}

template <typename ListT, typename AtomT> ListT* slot_of(AtomT& atom, const SlotStep& step) {
  auto& f = atom.field;
  switch (step.kind) {
  case SlotKind::Body:
    if (auto* g = std::get_if<Group>(&f))
      return &g->body;
    return nullptr;
  case SlotKind::Numerator:
    if (auto* fr = std::get_if<Frac>(&f))
      return &fr->num;
    return nullptr;
  case SlotKind::Denominator:
    if (auto* fr = std::get_if<Frac>(&f))
      return &fr->den;
    return nullptr;
  case SlotKind::Radicand:
    if (auto* s = std::get_if<Sqrt>(&f))
      return &s->radicand;
    if (auto* r = std::get_if<Root>(&f))
      return &r->radicand;
    return nullptr;
  case SlotKind::Superscript:
    return atom.sup ? &*atom.sup : nullptr;
  case SlotKind::Subscript:
    return atom.sub ? &*atom.sub : nullptr;
  case SlotKind::Index:
    if (auto* r = std::get_if<Root>(&f))
      return &r->index;
    return nullptr;
  case SlotKind::FencedBody:
    if (auto* fe = std::get_if<Fenced>(&f))
      return &fe->body;
    return nullptr;
  case SlotKind::AccentBody:
    if (auto* a = std::get_if<Accent>(&f))
      return &a->body;
    return nullptr;
  case SlotKind::Cell:
    if (auto* m = std::get_if<Matrix>(&f)) {
      const std::size_t n = matrix_columns(*m);
      if (n == 0)
        return nullptr;
      const std::size_t r = step.cell / n;
      const std::size_t c = step.cell % n;
      if (r >= m->rows.size() || c >= m->rows[r].size())
        return nullptr;
      return &m->rows[r][c];
    }
    return nullptr;
  }
  return nullptr;
}

void push_slot(std::vector<Position>& out, const AtomList& list, const SlotPath& path, uint32_t i,
               uint32_t cell, SlotKind kind) {
  SlotPath child = path;
  child.push_back(SlotStep{i, cell, kind});
  collect_positions(list, child, out);
}

SlotPath parent_of(const SlotPath& path) {
  return SlotPath(path.begin(), path.end() - 1);
}

SlotPath with_step(const SlotPath& path, uint32_t index, uint32_t cell, SlotKind kind) {
  SlotPath p = path;
  p.push_back(SlotStep{index, cell, kind});
  return p;
}

uint32_t u32(std::size_t n) {
  return static_cast<uint32_t>(n);
}

} // namespace

const AtomList* slot_ref(const AtomList& root, const SlotPath& path) {
  const AtomList* cur = &root;
  for (const SlotStep& step : path) {
    if (step.index >= cur->size()) {
      return nullptr;
    }
    cur = slot_of<const AtomList, const Atom>((*cur)[step.index], step);
    if (cur == nullptr) {
      return nullptr;
    }
  }
  return cur;
}

AtomList* slot_mut(AtomList& root, const SlotPath& path) {
  return const_cast<AtomList*>(slot_ref(root, path));
}

void collect_positions(const AtomList& list, const SlotPath& path, std::vector<Position>& out) {
  for (uint32_t i = 0; i <= list.size(); ++i) {
    out.push_back(Position{path, i});
    if (i == list.size()) {
      break;
    }
    const Atom& a = list[i];
    if (const auto* g = std::get_if<Group>(&a.field)) {
      push_slot(out, g->body, path, i, 0, SlotKind::Body);
    } else if (const auto* f = std::get_if<Frac>(&a.field)) {
      push_slot(out, f->num, path, i, 0, SlotKind::Numerator);
      push_slot(out, f->den, path, i, 0, SlotKind::Denominator);
    } else if (const auto* s = std::get_if<Sqrt>(&a.field)) {
      push_slot(out, s->radicand, path, i, 0, SlotKind::Radicand);
    } else if (const auto* r = std::get_if<Root>(&a.field)) {
      push_slot(out, r->index, path, i, 0, SlotKind::Index);
      push_slot(out, r->radicand, path, i, 0, SlotKind::Radicand);
    } else if (const auto* fe = std::get_if<Fenced>(&a.field)) {
      push_slot(out, fe->body, path, i, 0, SlotKind::FencedBody);
    } else if (const auto* ac = std::get_if<Accent>(&a.field)) {
      push_slot(out, ac->body, path, i, 0, SlotKind::AccentBody);
    } else if (const auto* m = std::get_if<Matrix>(&a.field)) {
      const std::size_t n = matrix_columns(*m);
      for (std::size_t row = 0; row < m->rows.size(); ++row) {
        for (std::size_t col = 0; col < m->rows[row].size(); ++col) {
          push_slot(out, m->rows[row][col], path, i, u32(row * n + col), SlotKind::Cell);
        }
      }
    }
    if (a.sup) {
      push_slot(out, *a.sup, path, i, 0, SlotKind::Superscript);
    }
    if (a.sub) {
      push_slot(out, *a.sub, path, i, 0, SlotKind::Subscript);
    }
  }
}

std::optional<CaretStop> nearest_x_caret(const MathLayout& layout, const SlotPath& path, float x) {
  std::optional<CaretStop> best;
  float best_d = 0;
  for (const CaretStop& stop : layout.carets) {
    if (stop.path != path) {
      continue;
    }
    const float d = std::fabs(stop.x - x);
    if (!best || d < best_d) {
      best = stop;
      best_d = d;
    }
  }
  return best;
}

void style_deep(Atom& atom, StyleByte which, uint8_t value) {
  switch (which) {
  case StyleByte::Bold:
    atom.bold = value;
    break;
  case StyleByte::Italic:
    atom.italic = value;
    break;
  case StyleByte::Family:
    atom.family = value;
    break;
  }
  auto deep = [&](AtomList& list) {
    for (Atom& a : list) {
      style_deep(a, which, value);
    }
  };
  if (atom.sup)
    deep(*atom.sup);
  if (atom.sub)
    deep(*atom.sub);
  std::visit(
      [&](auto& f) {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, Group>) {
          deep(f.body);
        } else if constexpr (std::is_same_v<T, Frac>) {
          deep(f.num);
          deep(f.den);
        } else if constexpr (std::is_same_v<T, Sqrt>) {
          deep(f.radicand);
        } else if constexpr (std::is_same_v<T, Root>) {
          deep(f.index);
          deep(f.radicand);
        } else if constexpr (std::is_same_v<T, Fenced> || std::is_same_v<T, Accent>) {
          deep(f.body);
        } else if constexpr (std::is_same_v<T, Matrix>) {
          for (auto& row : f.rows) {
            for (auto& cell : row) {
              deep(cell);
            }
          }
        }
      },
      atom.field);
}

bool is_function_name(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  std::u32string wide;
  for (char ch : name) {
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) {
      return false;
    }
    wide.push_back(static_cast<char32_t>(ch));
  }
  // A name such as "frac" or "alpha" would come back as another atom.
  Parser p("\\" + std::string(name));
  const Atom a = p.parse_command_atom_inner();
  return a == make_atom(Func{wide});
}

// ---- the editor ----

MathEditor MathEditor::from_latex(std::string_view latex) {
  MathEditor e;
  e.root = parse(latex);
  e.caret_index = u32(e.root.size());
  return e;
}

std::string MathEditor::to_latex() const {
  return list_to_latex(root);
}

std::string MathEditor::selected_latex() const {
  const auto span = selection_span();
  if (!span) {
    return {};
  }
  const AtomList* list = slot_ref(root, span->path);
  if (list == nullptr) {
    return {};
  }
  return list_to_latex(std::span<const Atom>(*list).subspan(span->start, span->end - span->start));
}

MathLayout MathEditor::layout(const TypesetContext& ctx, float size) const {
  return layout_list(root, ctx, size, SlotPath{});
}

AtomList& MathEditor::caret_list() {
  AtomList* list = slot_mut(root, caret_path);
  if (list == nullptr) {
    // The invariant says this cannot happen; fall back to the root list
    // rather than write through nothing.
    caret_path.clear();
    caret_index = u32(root.size());
    return root;
  }
  if (caret_index > list->size()) {
    caret_index = u32(list->size());
  }
  return *list;
}

void MathEditor::snap() {
  if (!undo_stack.empty() && undo_stack.back().root == root) {
    return;
  }
  undo_stack.push_back(Snapshot{root, caret_path, caret_index});
  if (undo_stack.size() > kUndoLimit) {
    undo_stack.erase(undo_stack.begin());
  }
  redo_stack.clear();
}

bool MathEditor::undo() {
  while (!undo_stack.empty() && undo_stack.back().root == root) {
    undo_stack.pop_back();
  }
  if (undo_stack.empty()) {
    return false;
  }
  swap_in(undo_stack, redo_stack);
  return true;
}

bool MathEditor::redo() {
  if (redo_stack.empty()) {
    return false;
  }
  swap_in(redo_stack, undo_stack);
  return true;
}

// Takes the newest state of `from` and keeps the current one on `to`.
void MathEditor::swap_in(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
  Snapshot s = std::move(from.back());
  from.pop_back();
  to.push_back(Snapshot{std::move(root), caret_path, caret_index});
  root = std::move(s.root);
  caret_path = std::move(s.caret_path);
  caret_index = s.caret_index;
  anchor.reset();
}

// ---- movement ----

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
    top = any ? base::fmin(top, stop.top) : stop.top;
    bottom = any ? base::fmax(bottom, stop.bottom) : stop.bottom;
    any = true;
  }
  if (!x0 || !x1) {
    return std::nullopt;
  }
  return SelectionRect{*x0, *x1, top, bottom};
}

// ---- insertion ----

void MathEditor::insert_at_caret(Atom atom) {
  AtomList& list = caret_list();
  list.insert(list.begin() + caret_index, std::move(atom));
}

template <typename F> void MathEditor::nesting_guarded(F edit) {
  const std::size_t before = nesting_depth(root);
  Snapshot saved{root, caret_path, caret_index};
  const std::optional<Position> saved_anchor = anchor;
  edit();
  const std::size_t after = nesting_depth(root);
  if (after > kMaxEditNesting && after > before) {
    root = std::move(saved.root);
    caret_path = std::move(saved.caret_path);
    caret_index = saved.caret_index;
    anchor = saved_anchor;
  }
}

void MathEditor::insert_struct_after(Atom atom) {
  insert_at_caret(std::move(atom));
  ++caret_index;
  anchor.reset();
}

void MathEditor::insert_struct_enter(Atom atom, SlotKind slot) {
  insert_at_caret(std::move(atom));
  caret_path.push_back(SlotStep{caret_index, 0, slot});
  caret_index = 0;
  anchor.reset();
}

bool MathEditor::try_close_fence(char32_t c) {
  if (caret_path.empty() || caret_path.back().kind != SlotKind::FencedBody) {
    return false;
  }
  if (caret_index != caret_list().size()) {
    return false;
  }
  const SlotStep last = caret_path.back();
  const AtomList* parent = slot_ref(root, parent_of(caret_path));
  const auto* fence = std::get_if<Fenced>(&(*parent)[last.index].field);
  if (fence == nullptr || fence->right != c) {
    return false;
  }
  caret_path.pop_back();
  caret_index = last.index + 1;
  anchor.reset();
  return true;
}

void MathEditor::insert_char(char32_t c) {
  nesting_guarded([&] {
    if (!base::is_scalar_value(c)) {
      return; // no text can hold it
    }
    snap();
    if (c == U'(' || c == U'[' || c == U'{') {
      const char32_t close = c == U'(' ? U')' : c == U'[' ? U']' : U'}';
      if (auto taken = take_selection()) {
        insert_struct_after(make_atom(Fenced{std::move(*taken), c, close}));
      } else {
        insert_struct_enter(make_atom(Fenced{{}, c, close}), SlotKind::FencedBody);
      }
      return;
    }
    if ((c == U')' || c == U']' || c == U'}') && try_close_fence(c)) {
      return;
    }
    if (c == U' ' && !caret_path.empty() && is_script_kind(caret_path.back().kind) &&
        caret_index == caret_list().size()) {
      caret_index = caret_path.back().index + 1;
      caret_path.pop_back();
      anchor.reset();
      return;
    }
    delete_selection();
    anchor.reset();
    insert_at_caret(make_atom(Symbol{c}));
    ++caret_index;
  });
}

void MathEditor::insert_frac() {
  nesting_guarded([&] {
    snap();
    if (auto taken = take_selection()) {
      insert_struct_enter(make_atom(Frac{std::move(*taken), {}}), SlotKind::Denominator);
    } else {
      insert_struct_enter(make_atom(Frac{}), SlotKind::Numerator);
    }
  });
}

void MathEditor::insert_sqrt() {
  nesting_guarded([&] {
    snap();
    if (auto taken = take_selection()) {
      insert_struct_after(make_atom(Sqrt{std::move(*taken)}));
    } else {
      insert_struct_enter(make_atom(Sqrt{}), SlotKind::Radicand);
    }
  });
}

void MathEditor::insert_root() {
  nesting_guarded([&] {
    snap();
    if (auto taken = take_selection()) {
      insert_struct_after(make_atom(Root{{}, std::move(*taken)}));
    } else {
      insert_struct_enter(make_atom(Root{}), SlotKind::Radicand);
    }
  });
}

void MathEditor::insert_accent(uint8_t kind) {
  nesting_guarded([&] {
    // A kind beyond the table is drawn and written as a hat.
    kind = kind <= kAccentDdot ? kind : kAccentHat;
    snap();
    if (auto taken = take_selection()) {
      insert_struct_after(make_atom(Accent{kind, std::move(*taken)}));
    } else {
      insert_struct_enter(make_atom(Accent{kind, {}}), SlotKind::AccentBody);
    }
  });
}

void MathEditor::insert_fenced(char32_t left, char32_t right) {
  nesting_guarded([&] {
    // No LaTeX delimiter is whitespace (the reader skips it) or a non-character.
    auto usable = [](char32_t d) {
      return base::is_scalar_value(d) && !is_math_whitespace(d) ? d : kNoDelim;
    };
    left = usable(left);
    right = usable(right);
    snap();
    if (auto taken = take_selection()) {
      insert_struct_after(make_atom(Fenced{std::move(*taken), left, right}));
    } else {
      insert_struct_enter(make_atom(Fenced{{}, left, right}), SlotKind::FencedBody);
    }
  });
}

void MathEditor::insert_matrix(uint32_t rows, uint32_t columns, uint8_t style) {
  nesting_guarded([&] {
    rows = rows < 1 ? 1 : rows;
    columns = columns < 1 ? 1 : columns;
    if (static_cast<uint64_t>(rows) * columns > kMaxMatrixCells) {
      return;
    }
    snap();
    delete_selection();
    Matrix m;
    // Styles beyond the table draw no delimiters and are written as plain
    // matrix; keeping them as 0 lets the tree read back unchanged.
    m.style = style <= kMatrixDoubleBars ? style : kMatrixPlain;
    m.rows.assign(rows, std::vector<AtomList>(columns));
    insert_struct_enter(make_atom(std::move(m)), SlotKind::Cell);
  });
}

void MathEditor::insert_func(std::string_view name) {
  if (!is_function_name(name)) {
    return; // it would not read back as this function
  }
  snap();
  delete_selection();
  insert_struct_after(make_atom(Func{base::decode_utf8_lossy(name)}));
}

void MathEditor::insert_bigop(char32_t op) {
  nesting_guarded([&] {
    snap();
    delete_selection();
    Atom a = make_atom(BigOp{op});
    a.sup = AtomList{};
    a.sub = AtomList{};
    insert_struct_enter(std::move(a), SlotKind::Subscript);
  });
}

void MathEditor::insert_latex(std::string_view latex) {
  nesting_guarded([&] {
    snap();
    delete_selection();
    anchor.reset();
    AtomList atoms = parse(latex);
    if (atoms.empty()) {
      return;
    }
    AtomList& list = caret_list();
    list.insert(list.begin() + caret_index, std::make_move_iterator(atoms.begin()),
                std::make_move_iterator(atoms.end()));
    caret_index += u32(atoms.size());
  });
}

void MathEditor::insert_script(bool superscript) {
  nesting_guarded([&] {
    snap();
    anchor.reset();
    const SlotKind want = superscript ? SlotKind::Superscript : SlotKind::Subscript;
    std::optional<uint32_t> base_index;
    if (!caret_path.empty() && is_script_kind(caret_path.back().kind)) {
      const SlotStep last = caret_path.back();
      caret_path.pop_back();
      caret_index = last.index + 1;
      if (last.kind == want) {
        return; // the script key again closes the script
      }
      base_index = last.index;
    }
    AtomList& list = caret_list();
    if (!base_index) {
      if (caret_index == 0) {
        list.insert(list.begin(), make_atom(Empty{}));
        base_index = 0;
      } else {
        base_index = caret_index - 1;
      }
    }
    Atom& base = list[*base_index];
    std::optional<AtomList>& script = superscript ? base.sup : base.sub;
    if (!script) {
      script = AtomList{};
    }
    caret_path.push_back(SlotStep{*base_index, 0, want});
    caret_index = 0;
  });
}

// ---- deletion ----

std::optional<AtomList> MathEditor::take_selection() {
  const auto span = selection_span();
  if (!span) {
    drop_empty_anchor();
    return std::nullopt;
  }
  snap();
  AtomList* list = slot_mut(root, span->path);
  if (list == nullptr) {
    anchor.reset();
    return std::nullopt;
  }
  AtomList taken(std::make_move_iterator(list->begin() + span->start),
                 std::make_move_iterator(list->begin() + span->end));
  list->erase(list->begin() + span->start, list->begin() + span->end);
  caret_path = span->path;
  caret_index = span->start;
  anchor.reset();
  return taken;
}

bool MathEditor::delete_selection() {
  return take_selection().has_value();
}

void MathEditor::delete_fwd() {
  snap();
  if (delete_selection()) {
    return;
  }
  anchor.reset();
  AtomList& list = caret_list();
  if (caret_index < list.size()) {
    list.erase(list.begin() + caret_index);
  }
}

void MathEditor::backspace() {
  snap();
  if (delete_selection()) {
    return;
  }
  anchor.reset();
  AtomList& list = caret_list();
  if (caret_index > 0) {
    list.erase(list.begin() + (caret_index - 1));
    --caret_index;
    return;
  }
  if (caret_path.empty()) {
    return;
  }
  const SlotStep last = caret_path.back();
  const SlotPath parent_path = parent_of(caret_path);
  AtomList* parent = slot_mut(root, parent_path);
  Atom& owner = (*parent)[last.index];
  if (last.kind == SlotKind::Denominator) {
    caret_path.back().kind = SlotKind::Numerator;
    caret_index = u32(std::get<Frac>(owner.field).num.size());
    return;
  }
  if (last.kind == SlotKind::Subscript && owner.sup) {
    caret_path.back().kind = SlotKind::Superscript;
    caret_index = u32(owner.sup->size());
    return;
  }
  const bool remove = is_empty_atom(owner);
  caret_path = parent_path;
  caret_index = last.index;
  if (remove) {
    parent->erase(parent->begin() + last.index);
  }
}

// ---- styles ----

bool MathEditor::toggle_selection(StyleByte which) {
  const auto span = selection_span();
  if (!span) {
    drop_empty_anchor();
    return false;
  }
  snap();
  AtomList* list = slot_mut(root, span->path);
  if (list == nullptr) {
    return false;
  }
  bool all_on = true;
  for (uint32_t i = span->start; i < span->end; ++i) {
    const Atom& a = (*list)[i];
    all_on = all_on && (which == StyleByte::Bold ? a.bold : a.italic) == kStyleOn;
  }
  for (uint32_t i = span->start; i < span->end; ++i) {
    style_deep((*list)[i], which, all_on ? kStyleOff : kStyleOn);
  }
  return true;
}

bool MathEditor::toggle_selection_bold() {
  return toggle_selection(StyleByte::Bold);
}

bool MathEditor::toggle_selection_italic() {
  return toggle_selection(StyleByte::Italic);
}

bool MathEditor::set_selection_font(uint8_t family) {
  const auto span = selection_span();
  if (!span) {
    drop_empty_anchor();
    return false;
  }
  snap();
  AtomList* list = slot_mut(root, span->path);
  if (list == nullptr) {
    return false;
  }
  for (uint32_t i = span->start; i < span->end; ++i) {
    style_deep((*list)[i], StyleByte::Family, family);
  }
  return true;
}

// ---- matrices ----

bool MathEditor::matrix_edit(MatrixEdit edit) {
  snap();
  std::size_t j = caret_path.size();
  while (j > 0 && caret_path[j - 1].kind != SlotKind::Cell) {
    --j;
  }
  if (j == 0) {
    return false;
  }
  const std::size_t step_at = j - 1;
  const SlotPath list_path(caret_path.begin(),
                           caret_path.begin() + static_cast<std::ptrdiff_t>(step_at));
  AtomList* list = slot_mut(root, list_path);
  if (list == nullptr) {
    return false;
  }
  auto* m = std::get_if<Matrix>(&(*list)[caret_path[step_at].index].field);
  if (m == nullptr) {
    return false;
  }
  const std::size_t n = matrix_columns(*m);
  if (m->rows.empty() || n == 0) {
    return false;
  }
  const std::size_t r = caret_path[step_at].cell / n;
  const std::size_t c = caret_path[step_at].cell % n;
  for (auto& row : m->rows) {
    row.resize(n);
  }
  std::size_t new_r = r;
  std::size_t new_c = c;
  std::size_t new_n = n;
  switch (edit) {
  case MatrixEdit::AddRow:
    m->rows.insert(m->rows.begin() + static_cast<std::ptrdiff_t>(r + 1), std::vector<AtomList>(n));
    new_r = r + 1;
    break;
  case MatrixEdit::DelRow:
    if (m->rows.size() < 2) {
      return false;
    }
    m->rows.erase(m->rows.begin() + static_cast<std::ptrdiff_t>(r));
    new_r = std::min(r, m->rows.size() - 1);
    break;
  case MatrixEdit::AddCol:
    for (auto& row : m->rows) {
      row.insert(row.begin() + static_cast<std::ptrdiff_t>(c + 1), AtomList{});
    }
    new_c = c + 1;
    new_n = n + 1;
    break;
  case MatrixEdit::DelCol:
    if (n < 2) {
      return false;
    }
    for (auto& row : m->rows) {
      row.erase(row.begin() + static_cast<std::ptrdiff_t>(c));
    }
    new_c = std::min(c, n - 2);
    new_n = n - 1;
    break;
  }
  anchor.reset();
  caret_path.resize(step_at + 1);
  caret_path[step_at].cell = u32(new_r * new_n + new_c);
  caret_index = 0;
  return true;
}

bool MathEditor::matrix_add_row() {
  return matrix_edit(MatrixEdit::AddRow);
}

bool MathEditor::matrix_del_row() {
  return matrix_edit(MatrixEdit::DelRow);
}

bool MathEditor::matrix_add_col() {
  return matrix_edit(MatrixEdit::AddCol);
}

bool MathEditor::matrix_del_col() {
  return matrix_edit(MatrixEdit::DelCol);
}

} // namespace math::edit
