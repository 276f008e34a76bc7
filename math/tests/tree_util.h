// Test helpers for formula trees: a compact text form that tables of cases
// compare against, and the normal form under which a tree written as LaTeX
// and read back must equal the original.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <variant>

#include "base/utf.h"
#include "math/atom.h"
#include "math/parser.h"

namespace math::testing {

// dump and dump_atom call each other, so this declaration has to come before the visitor. A list
// joins its atoms with single spaces and an atom brackets its inner lists, so an empty list gives
// an empty string while an Empty atom gives "~".
inline std::string dump(const AtomList& list);

// Writes the field first, then the style, then the superscript and the subscript. The symbol x
// with bold 1, italic 2, family 0 and superscript 2 becomes "x<12>^(2)".
inline std::string dump_atom(const Atom& a) {
  std::string s;
  struct Visitor {
    std::string& s;
    void operator()(const Empty&) { s += "~"; }
    void operator()(const Symbol& x) { s += base::encode_utf8(x.c); }
    void operator()(const Group& g) { s += "{" + dump(g.body) + "}"; }
    void operator()(const Frac& f) { s += "frac(" + dump(f.num) + "|" + dump(f.den) + ")"; }
    void operator()(const Sqrt& q) { s += "sqrt(" + dump(q.radicand) + ")"; }
    void operator()(const Root& r) { s += "root(" + dump(r.index) + "|" + dump(r.radicand) + ")"; }
    void operator()(const Fenced& f) {
      s += "fence" + base::encode_utf8(f.left) + base::encode_utf8(f.right) + "(" + dump(f.body) +
           ")";
    }
    void operator()(const Func& f) { s += "fn:" + base::encode_utf8(f.name); }
    void operator()(const BigOp& b) { s += "op:" + base::encode_utf8(b.op); }
    void operator()(const Accent& a) {
      s += "acc" + std::to_string(a.kind) + "(" + dump(a.body) + ")";
    }
    void operator()(const Matrix& m) {
      s += "mat" + std::to_string(m.style) + "[";
      for (std::size_t r = 0; r < m.rows.size(); ++r) {
        if (r > 0)
          s += ";";
        for (std::size_t c = 0; c < m.rows[r].size(); ++c) {
          if (c > 0)
            s += ",";
          s += dump(m.rows[r][c]);
        }
      }
      s += "]";
    }
    // Three decimals keep table rows readable and hide float noise: 1/6 em prints as "sp0.167".
    void operator()(const Space& sp) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "sp%.3f", static_cast<double>(sp.em));
      s += buf;
    }
  };
  std::visit(Visitor{s}, a.field);
  // Style 2, 2, 0 prints nothing, so plain atoms stay short. Bold 0 does print, and therefore
  // differs from bold 2 unless the tree is normalized first.
  if (a.bold != 2 || a.italic != 2 || a.family != 0) {
    s += "<" + std::to_string(a.bold) + std::to_string(a.italic) +
         (a.family != 0 ? "f" + std::to_string(a.family) : "") + ">";
  }
  // This tests for presence, not content: a present but empty script prints "^()", an absent one
  // nothing.
  if (a.sup)
    s += "^(" + dump(*a.sup) + ")";
  if (a.sub)
    s += "_(" + dump(*a.sub) + ")";
  return s;
}

inline std::string dump(const AtomList& list) {
  std::string s;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0)
      s += " ";
    s += dump_atom(list[i]);
  }
  return s;
}

// The writer's known differences, applied to a tree: empty scripts absent,
// Empty atoms without scripts dropped, bold 0 as 2, spaces and big operators
// as the writer's tables give them back, whitespace symbols of automatic
// italic upright, and a root index that is one plain group unwrapped.
inline AtomList normalize(const AtomList& list);

inline void normalize_list(AtomList& list);

// Snaps to the first table width within 0.01 em, and anything else becomes 1/6. So 0.28 becomes
// 5/18 and 0.5 becomes 1/6. The entries lie more than 0.05 apart, so a value can match only one of
// them.
inline float normal_space(float em) {
  const float table[] = {2.0f, 1.0f, 1.0f / 3.0f, 5.0f / 18.0f, 2.0f / 9.0f, -1.0f / 6.0f};
  for (float v : table) {
    if (std::fabs(em - v) < 0.01f)
      return v;
  }
  return 1.0f / 6.0f;
}

inline bool known_bigop(char32_t c) {
  switch (c) {
  case 0x2211:
  case 0x220F:
  case 0x2210:
  case 0x222B:
  case 0x222C:
  case 0x222D:
  case 0x222E:
  case 0x22C0:
  case 0x22C1:
  case 0x22C2:
  case 0x22C3:
  case 0x2A00:
  case 0x2A01:
  case 0x2A02:
    return true;
  default:
    return false;
  }
}

// Changes the atom in place, with inner lists normalized before any decision that depends on what
// is left in them.
inline void normalize_atom(Atom& a) {
  if (a.bold == 0)
    a.bold = 2;
  // The list is normalized before the empty test, so a script holding nothing but a bare Empty
  // atom is removed too.
  for (auto* script : {&a.sup, &a.sub}) {
    if (*script) {
      normalize_list(**script);
      if ((*script)->empty())
        script->reset();
    }
  }
  std::visit(
      [&](auto& f) {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, Symbol>) {
          if (is_math_whitespace(f.c) && a.italic == 2)
            a.italic = 0;
        } else if constexpr (std::is_same_v<T, Group>) {
          normalize_list(f.body);
        } else if constexpr (std::is_same_v<T, Frac>) {
          normalize_list(f.num);
          normalize_list(f.den);
        } else if constexpr (std::is_same_v<T, Sqrt>) {
          normalize_list(f.radicand);
        } else if constexpr (std::is_same_v<T, Root>) {
          normalize_list(f.index);
          normalize_list(f.radicand);
          // Only a group without scripts or style of its own can be unwrapped, or those would be
          // lost. One level goes: an index {{3}} keeps its inner group.
          if (f.index.size() == 1 && std::holds_alternative<Group>(f.index[0].field) &&
              !f.index[0].sup && !f.index[0].sub && f.index[0].bold == 2 &&
              f.index[0].italic == 2 && f.index[0].family == 0) {
            // The body lives inside f.index, so it is copied out before the assignment destroys
            // its owner.
            AtomList body = std::get<Group>(f.index[0].field).body;
            f.index = std::move(body);
          }
        } else if constexpr (std::is_same_v<T, Fenced> || std::is_same_v<T, Accent>) {
          normalize_list(f.body);
        } else if constexpr (std::is_same_v<T, Matrix>) {
          for (auto& row : f.rows)
            for (auto& cell : row)
              normalize_list(cell);
        } else if constexpr (std::is_same_v<T, Space>) {
          f.em = normal_space(f.em);
        } else if constexpr (std::is_same_v<T, BigOp>) {
          if (!known_bigop(f.op))
            f.op = 0x2211;
        }
      },
      a.field);
}

inline void normalize_list(AtomList& list) {
  AtomList out;
  for (Atom& a : list) {
    normalize_atom(a);
    // Checked after normalize_atom, which may just have removed empty scripts. An Empty atom with
    // a filled script stays, since it carries that script.
    if (std::holds_alternative<Empty>(a.field) && !a.sup && !a.sub)
      continue;
    out.push_back(std::move(a));
  }
  list = std::move(out);
}

inline AtomList normalize(const AtomList& list) {
  AtomList copy = list;
  normalize_list(copy);
  return copy;
}

// Nesting of lists in a tree (the root list is 1).
inline std::size_t tree_depth(const AtomList& list) {
  std::size_t best = 0;
  for (const Atom& a : list) {
    std::size_t d = 0;
    // Keeps the deepest inner list of this atom. Scripts and fields are siblings, so their depths
    // compete and do not add up.
    auto see = [&](const AtomList& l) { d = std::max(d, tree_depth(l)); };
    if (a.sup)
      see(*a.sup);
    if (a.sub)
      see(*a.sub);
    std::visit(
        [&](const auto& f) {
          using T = std::decay_t<decltype(f)>;
          if constexpr (std::is_same_v<T, Group>)
            see(f.body);
          else if constexpr (std::is_same_v<T, Frac>) {
            see(f.num);
            see(f.den);
          } else if constexpr (std::is_same_v<T, Sqrt>)
            see(f.radicand);
          else if constexpr (std::is_same_v<T, Root>) {
            see(f.index);
            see(f.radicand);
          } else if constexpr (std::is_same_v<T, Fenced> || std::is_same_v<T, Accent>)
            see(f.body);
          else if constexpr (std::is_same_v<T, Matrix>) {
            for (const auto& row : f.rows)
              for (const auto& cell : row)
                see(cell);
          }
        },
        a.field);
    best = std::max(best, d);
  }
  // The one added is this list itself: an empty list or a plain x gives 1, and a fraction of two
  // symbols gives 2.
  return best + 1;
}

} // namespace math::testing
