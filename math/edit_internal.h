// Small helpers over the formula tree shared by the formula editor's files:
// slot kinds, emptiness in the sense of Backspace, and slot paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "math/atom.h"

namespace math::edit::internal {

inline bool is_script_kind(SlotKind k) {
  return k == SlotKind::Superscript || k == SlotKind::Subscript;
}

inline bool list_empty_or_absent(const std::optional<AtomList>& l) {
  return !l.has_value() || l->empty();
}

// Empty in the sense of Backspace: every slot empty and no script content.
inline bool is_empty_atom(const Atom& a) {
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

inline SlotPath parent_of(const SlotPath& path) {
  return SlotPath(path.begin(), path.end() - 1);
}

inline SlotPath with_step(const SlotPath& path, uint32_t index, uint32_t cell, SlotKind kind) {
  SlotPath p = path;
  p.push_back(SlotStep{index, cell, kind});
  return p;
}

inline uint32_t u32(std::size_t n) {
  return static_cast<uint32_t>(n);
}

} // namespace math::edit::internal
