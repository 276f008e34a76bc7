// Small helpers over the formula tree that several parts of the formula
// engine share.
#include "math/atom.h"

namespace math {

// Rows may differ in length, and the longest one counts: rows of 2, 3 and 1 cells give 3. A matrix
// without rows gives 0.
std::size_t matrix_columns(const Matrix& m) {
  std::size_t n = 0;
  for (const auto& row : m.rows) {
    n = row.size() > n ? row.size() : n;
  }
  return n;
}

// An empty list counts as 1, and each list inside an atom adds a level: a plain atom with a
// superscript gives 2, and a fraction with that in its numerator 3. The recursion goes as deep as
// the formula does.
std::size_t nesting_depth(const AtomList& list) {
  std::size_t inner = 0;
  auto see = [&inner](const AtomList& l) {
    const std::size_t d = nesting_depth(l);
    inner = d > inner ? d : inner;
  };
  for (const Atom& a : list) {
    if (a.sup)
      see(*a.sup);
    if (a.sub)
      see(*a.sub);
    // The field holds one alternative at a time; those not named here add no level.
    if (const auto* g = std::get_if<Group>(&a.field)) {
      see(g->body);
    } else if (const auto* f = std::get_if<Frac>(&a.field)) {
      see(f->num);
      see(f->den);
    } else if (const auto* q = std::get_if<Sqrt>(&a.field)) {
      see(q->radicand);
    } else if (const auto* r = std::get_if<Root>(&a.field)) {
      see(r->index);
      see(r->radicand);
    } else if (const auto* fe = std::get_if<Fenced>(&a.field)) {
      see(fe->body);
    } else if (const auto* ac = std::get_if<Accent>(&a.field)) {
      see(ac->body);
    } else if (const auto* m = std::get_if<Matrix>(&a.field)) {
      for (const auto& row : m->rows) {
        for (const auto& cell : row)
          see(cell);
      }
    }
  }
  return inner + 1;
}

} // namespace math
