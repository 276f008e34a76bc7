// The formula tree as the editor walks it: slots addressed by paths, the
// caret positions in document order, the nearest caret stop, deep styling,
// and which names make a function atom.
#include "math/edit.h"

#include <cmath>
#include <string>

#include "math/edit_internal.h"
#include "math/parser.h"

namespace math::edit {

using namespace internal;

namespace {

// Turns one path step into the list it names inside the atom. A step whose kind does not fit the
// atom's field gives null, so an outdated path fails instead of reaching some other list. The
// template parameters carry the constness of the result.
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
    // Sqrt and Root share this slot kind, so both have to be tried.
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
      // Without columns the division below would be by zero.
      if (n == 0)
        return nullptr;
      const std::size_t r = step.cell / n;
      const std::size_t c = step.cell % n;
      // A row can be shorter than n, so the column is checked against its own row.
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
  // The step is added to a copy, because the caller goes on using its path for the sibling slots.
  SlotPath child = path;
  child.push_back(SlotStep{i, cell, kind});
  collect_positions(list, child, out);
}

} // namespace

// Follows the path from the root, one list per step; an empty path gives the root itself. The
// pointer leads into the tree, so it holds only until a list on the way is changed.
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
  // Casting const away is allowed here because the root came in as non-const and the list found
  // lies inside it.
  return const_cast<AtomList*>(slot_ref(root, path));
}

// Lists the caret positions depth first: the place before an atom, then the places inside it, then
// the place after it. A lone fraction x over y gives six: root 0, numerator 0 and 1, denominator 0
// and 1, root 1.
void collect_positions(const AtomList& list, const SlotPath& path, std::vector<Position>& out) {
  for (uint32_t i = 0; i <= list.size(); ++i) {
    out.push_back(Position{path, i});
    // A list of n atoms has n + 1 positions; the last one has no atom after it to look into.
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
          // Must match the division in slot_of, so it multiplies by n and not by the row's own
          // length: with n = 3, row 1 starts at cell 3 even if row 0 holds two cells.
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
    // Only stops directly in this slot count; those of lists nested in it have longer paths.
    if (stop.path != path) {
      continue;
    }
    const float d = std::fabs(stop.x - x);
    // The strict comparison keeps the earlier stop on a tie: with stops at 10 and then 20, x = 15
    // gives 10. No stop in the slot gives an empty result.
    if (!best || d < best_d) {
      best = stop;
      best_d = d;
    }
  }
  return best;
}

// Sets one style byte on the atom and on each atom below it, scripts included, overwriting what
// they had.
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
        // The choice is made at compile time because the field types have different members; types
        // without inner lists match no branch and need no work.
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
    // Checked before the name is handed to the reader, which would stop at the first non-letter
    // and judge only the part before it.
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) {
      return false;
    }
    wide.push_back(static_cast<char32_t>(ch));
  }
  // A name such as "frac" or "alpha" would come back as another atom.
  Parser p("\\" + std::string(name));
  const Atom a = p.parse_command_atom_inner();
  // "sin" and an unknown "foo" read as Func and pass; "alpha" gives a Symbol and fails. List
  // commands such as "text" pass too, since parse_list handles them and this call does not.
  return a == make_atom(Func{wide});
}

} // namespace math::edit
