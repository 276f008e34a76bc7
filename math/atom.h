// The formula tree: atoms, their fields and styles, and the slot addresses
// that name a list inside a tree. A formula is one list of atoms (the root
// list); every structured atom holds further lists in its slots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace math {

struct Atom;
using AtomList = std::vector<Atom>;

// The character that stands for "no delimiter" on either side of a fence.
inline constexpr char32_t kNoDelim = U'.';

// Style byte values shared by `bold` and `italic`.
inline constexpr uint8_t kStyleOff = 0;
inline constexpr uint8_t kStyleOn = 1;
inline constexpr uint8_t kStyleInherit = 2; // the formula's own setting decides
// `family` 255 is the math font; 0 the formula's family.
inline constexpr uint8_t kMathFontFamily = 255;

// Accent kinds.
inline constexpr uint8_t kAccentHat = 0;
inline constexpr uint8_t kAccentBar = 1;
inline constexpr uint8_t kAccentVec = 2;
inline constexpr uint8_t kAccentTilde = 3;
inline constexpr uint8_t kAccentDot = 4;
inline constexpr uint8_t kAccentDdot = 5;

// Matrix styles: the delimiters around the matrix.
inline constexpr uint8_t kMatrixPlain = 0;
inline constexpr uint8_t kMatrixParens = 1;
inline constexpr uint8_t kMatrixBrackets = 2;
inline constexpr uint8_t kMatrixBraces = 3;
inline constexpr uint8_t kMatrixBars = 4;
inline constexpr uint8_t kMatrixDoubleBars = 5;

// The variants of Field, in the order of the variant's index.
struct Empty {
  bool operator==(const Empty&) const = default;
};
struct Symbol {
  char32_t c = 0;
  bool operator==(const Symbol&) const = default;
};
struct Group {
  AtomList body;
  bool operator==(const Group&) const = default;
};
struct Frac {
  AtomList num;
  AtomList den;
  bool operator==(const Frac&) const = default;
};
struct Sqrt {
  AtomList radicand;
  bool operator==(const Sqrt&) const = default;
};
struct Root {
  AtomList index;
  AtomList radicand;
  bool operator==(const Root&) const = default;
};
struct Fenced {
  AtomList body;
  char32_t left = kNoDelim;
  char32_t right = kNoDelim;
  bool operator==(const Fenced&) const = default;
};
struct Func {
  std::u32string name;
  bool operator==(const Func&) const = default;
};
struct BigOp {
  char32_t op = 0;
  bool operator==(const BigOp&) const = default;
};
struct Accent {
  uint8_t kind = kAccentHat;
  AtomList body;
  bool operator==(const Accent&) const = default;
};
// Rows may differ in length; the column count is the longest row's, and a
// missing cell counts as empty.
struct Matrix {
  uint8_t style = kMatrixPlain;
  std::vector<std::vector<AtomList>> rows;
  bool operator==(const Matrix&) const = default;
};
struct Space {
  float em = 0; // width in em; negative pulls the next atom back
  bool operator==(const Space&) const = default;
};

using Field = std::variant<Empty, Symbol, Group, Frac, Sqrt, Root, Fenced, Func, BigOp, Accent,
                           Matrix, Space>;

// One node of a formula. An absent script and a present but empty one are
// different states: the editor keeps empty scripts as placeholder boxes.
struct Atom {
  std::optional<AtomList> sup; // superscript, or the upper limit
  std::optional<AtomList> sub; // subscript, or the lower limit
  Field field;
  uint8_t bold = kStyleInherit;   // 0 not bold, 1 bold, 2 the formula's setting
  uint8_t italic = kStyleInherit; // 0 upright, 1 italic, 2 automatic
  uint8_t family = 0;             // 0 the formula's family, 1..n alternatives, 255 math font

  bool operator==(const Atom&) const = default;
};

// An atom with the default styles and no scripts.
inline Atom make_atom(Field field) {
  Atom a;
  a.field = std::move(field);
  return a;
}

enum class SlotKind : uint8_t {
  Body = 0,        // the list of a Group
  Numerator = 1,   // of a Frac
  Denominator = 2, // of a Frac
  Radicand = 3,    // of a Sqrt or a Root
  Superscript = 4, // the atom's sup
  Subscript = 5,   // the atom's sub
  Index = 6,       // of a Root
  FencedBody = 7,  // of a Fenced
  AccentBody = 8,  // of an Accent
  Cell = 9,        // a Matrix cell; cell index = row × column count + column
};

// One step from a list into a slot of one of its atoms.
struct SlotStep {
  uint32_t index = 0; // the atom's index in its list
  uint32_t cell = 0;  // 0 except for matrix cells
  SlotKind kind = SlotKind::Body;
  bool operator==(const SlotStep&) const = default;
};

// The steps from the root list to a list; empty = the root list itself.
using SlotPath = std::vector<SlotStep>;

// The column count of a matrix: its longest row.
std::size_t matrix_columns(const Matrix& m);

// How deep lists nest in a tree: 1 for a list whose atoms hold no lists.
std::size_t nesting_depth(const AtomList& list);

} // namespace math
