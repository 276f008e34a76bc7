// The formula typesetter: turns a list of formula atoms into positioned
// glyphs, filled rectangles, caret stops and placeholder boxes, following the
// box model of TeX and the OpenType MATH table in a reduced form (one size
// per script level, operator spacing by one rule, stretchy delimiters from
// the math font's vertical variants and assemblies).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "font/font.h"
#include "math/atom.h"

namespace math {

// Coordinates are pixels at the layout's font size; origin at the left end
// of the baseline, y down (above the baseline is negative).
struct LayoutGlyph {
  float x = 0; // origin on the glyph's own baseline
  float y = 0;
  float size = 0;     // font size, pixels per em
  float scale_y = 1;  // vertical stretch, 1 for an unstretched glyph
  float keep_top = 0; // font units at the outline's top left unscaled; 0 scales it all
  uint16_t glyph = 0;
  uint8_t variant = 0; // 0 regular, 1 italic, 2 bold, 3 bold italic
  uint8_t family = 0;  // as Atom::family
  bool operator==(const LayoutGlyph&) const = default;
};

// A filled rectangle; y is the top edge.
struct LayoutRule {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  bool operator==(const LayoutRule&) const = default;
};

// Where the caret is drawn for position `index` of the list at `path`.
struct CaretStop {
  SlotPath path;
  uint32_t index = 0;
  float x = 0;
  float top = 0;
  float bottom = 0;
  bool operator==(const CaretStop&) const = default;
};

// The box shown for an empty list; y is the top edge.
struct Placeholder {
  SlotPath path;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  bool operator==(const Placeholder&) const = default;
};

struct MathLayout {
  std::vector<LayoutGlyph> glyphs;
  std::vector<LayoutRule> rules;
  std::vector<CaretStop> carets;
  std::vector<Placeholder> placeholders;
  float width = 0;
  float ascent = 0;  // above the baseline, positive
  float descent = 0; // below the baseline, positive

  // Appends everything of this layout, moved by (dx, dy), to `target`;
  // the target's width, ascent and descent stay as they are. The rvalue
  // form moves the items out (this layout's metrics stay readable).
  void append_into(float dx, float dy, MathLayout& target) const&;
  void append_into(float dx, float dy, MathLayout& target) &&;
};

// The four faces of one family, indexed by variant (2 × bold + italic).
// Pointers are never null in a context built by the renderer; a null one is
// read as a face without glyphs.
using FaceQuad = std::array<const font::Font*, 4>;

// Everything a layout needs besides the atoms. The faces belong to the
// caller's font set and must outlive the context.
struct TypesetContext {
  font::MathConstants constants;
  std::vector<FaceQuad> families;        // entry k − 1 serves family number k
  const font::Font* math_font = nullptr; // a face with a MATH table, or none
  const font::Font* regular = nullptr;
  const font::Font* italic_face = nullptr;
  const font::Font* bold_face = nullptr;
  const font::Font* bold_italic_face = nullptr;
  uint8_t italic_setting = 2; // 0 all upright, 1 all italic, 2 automatic
  uint8_t bold_setting = 0;   // 1 bold, anything else not bold
};

// The constants used when the formula's face has no MATH table.
font::MathConstants fallback_constants();

// An atom's three style bytes, as Atom holds them.
struct AtomStyle {
  uint8_t bold = 2;
  uint8_t italic = 2;
  uint8_t family = 0;
};
AtomStyle style_of(const Atom& atom);

// The face that draws a glyph of `family` in `variant`: family 0 (and any
// number beyond the table) the context's four faces, 255 the math font (the
// regular face without one), 1 to n the alternative families. Never null:
// a missing face is an empty one.
const font::Font& face_for(const TypesetContext& ctx, uint8_t family, uint8_t variant);

// The variant (2 × bold + italic) that face selection gives character `c`
// of an atom with `style`.
uint8_t variant_for(const TypesetContext& ctx, char32_t c, AtomStyle style);

// True for the 23 operators that get a thin gap on each side.
bool is_spaced_operator(char32_t c);
// True for atoms whose scripts sit above and below (big operators other
// than the integrals, and the limit function names).
bool is_limit_atom(const Atom& atom);

// The formula of `latex` laid out at `s` pixels per em with the empty path.
MathLayout typeset(std::string_view latex, const TypesetContext& ctx, float s);

// A list of atoms (with its scripts and caret stops) whose address is `path`.
MathLayout layout_list(std::span<const Atom> list, const TypesetContext& ctx, float s,
                       const SlotPath& path);

// One atom without its scripts; `path` is the list holding it, `index` its
// position there.
MathLayout layout_field(const Field& field, const TypesetContext& ctx, float s,
                        const SlotPath& path, uint32_t index, AtomStyle style);

// One glyph of the face selected for `c` and `style`.
MathLayout glyph_box(const TypesetContext& ctx, char32_t c, float s, AtomStyle style);

// A delimiter at least `height` pixels tall centred on `centre_y`: a size
// variant or an assembly of the math font, else the regular face's glyph
// stretched. The character '.' gives an empty box 0.04 s wide.
MathLayout delim_box(char32_t c, const font::Font* math_font, const font::Font& regular,
                     float height, float centre_y, float s);

// The radical sign and overbar around an already laid-out radicand.
MathLayout layout_sqrt(MathLayout radicand, const TypesetContext& ctx, float s);

} // namespace math
