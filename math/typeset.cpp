// The formula typesetter: lists, scripts and limits, fractions, radicals,
// fences, function names, big operators, accents, matrices and spaces, laid
// out from the MATH constants (or fixed fallbacks) with a few fixed
// proportions of the font size s. Every length below is pixels unless the
// name says font units.
#include "math/typeset.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/numeric.h"
#include "math/parser.h"

namespace math {
namespace {

// The static face lives for the whole program, so the references that deref and face_for hand out
// never dangle.
const font::Font& empty_face() {
  static const font::Font face;
  return face;
}

// A null face pointer reads as the empty face, so the layout code can measure glyphs without
// testing each pointer first.
const font::Font& deref(const font::Font* f) {
  return f != nullptr ? *f : empty_face();
}

// Divisions by units per em go through this: a face without a head table
// (the empty face) has 0, and its font-unit values are all 0 anyway.
float upm(const font::Font& face) {
  return face.units_per_em != 0 ? static_cast<float>(face.units_per_em) : 1000.0f;
}

// A glyph without an advance counts as 0 units wide: it takes no room, and what follows is drawn
// at the same pen position.
float advance_units(const font::Font& face, uint16_t glyph) {
  auto a = face.advance(glyph);
  return a ? static_cast<float>(*a) : 0.0f;
}

std::optional<font::GlyphBox> bbox(const font::Font& face, uint16_t glyph) {
  auto b = face.glyph_bbox(glyph);
  // The lookup can come back empty at two levels, the outer result and the box inside it. Both
  // collapse into nullopt here, and the double dereference below is reached only when both are
  // set.
  if (!b || !*b) {
    return std::nullopt;
  }
  return **b;
}

// A box with no area: treated like a missing one where the delimiters and
// the radical assume a shape.
bool box_empty(const font::GlyphBox& b) {
  return b.x_max <= b.x_min || b.y_max <= b.y_min;
}

// Glyph 0 doubles as the answer for an unmapped character. glyph_box relies on this when it
// compares with 0 to decide whether to look in another face.
uint16_t glyph_or_zero(const font::Font& face, char32_t c) {
  return face.glyph_for_char(c).value_or(0);
}

// C[k] × s for the length constants used.
struct Lengths {
  // The size of the list that holds the base. attach_scripts therefore scales script shifts by the
  // base's size, not by the smaller size the scripts were laid out at.
  float s;
  // Held by reference, so a Lengths must not outlive the TypesetContext it was made from; here
  // each one is a local of a layout function.
  const font::MathConstants& c;
  float axis() const { return c.axis_height * s; }
  float sub_shift_down() const { return c.subscript_shift_down * s; }
  float sub_drop_min() const { return c.subscript_baseline_drop_min * s; }
  float sup_shift_up() const { return c.superscript_shift_up * s; }
  float sup_bottom_min() const { return c.superscript_bottom_min * s; }
  float sup_drop_max() const { return c.superscript_baseline_drop_max * s; }
  float upper_gap() const { return c.upper_limit_gap_min * s; }
  float upper_rise() const { return c.upper_limit_baseline_rise_min * s; }
  float lower_gap() const { return c.lower_limit_gap_min * s; }
  float lower_drop() const { return c.lower_limit_baseline_drop_min * s; }
  float num_shift() const { return c.fraction_numerator_shift_up * s; }
  float den_shift() const { return c.fraction_denominator_shift_down * s; }
  float num_gap() const { return c.fraction_numerator_gap_min * s; }
  float frac_rule() const { return c.fraction_rule_thickness * s; }
  float den_gap() const { return c.fraction_denominator_gap_min * s; }
  float overbar_rule() const { return c.overbar_rule_thickness * s; }
  float radical_gap() const { return c.radical_vertical_gap * s; }
  float radical_rule() const { return c.radical_rule_thickness * s; }
  float radical_extra() const { return c.radical_extra_ascender * s; }
};

// Extends a copy, so the parent's path stays valid for its other slots. The path is complete from
// the root list down, which is why append_into shifts coordinates but leaves paths alone. Only
// matrix cells pass a cell other than 0.
SlotPath child_path(const SlotPath& path, uint32_t index, uint32_t cell, SlotKind kind) {
  SlotPath p = path;
  p.push_back(SlotStep{index, cell, kind});
  return p;
}

bool is_ascii_letter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// A bold value of 0 or 1 is the atom's own choice, and anything larger defers to the context's
// setting. The mask keeps the result to one bit, as variant_for packs it into a face index from 0
// to 3.
uint8_t bold_bit(const TypesetContext& ctx, AtomStyle style) {
  const uint8_t b = style.bold <= 1 ? style.bold : ctx.bold_setting;
  return b & 1;
}

// Looks at the atom's own field only: an operator wrapped in a Group does not count, while one
// that carries scripts still does.
bool is_symbol_operator(const Atom& atom) {
  const Symbol* sym = std::get_if<Symbol>(&atom.field);
  return sym != nullptr && is_spaced_operator(sym->c);
}

// Scripts beside or above/below a laid-out base; the result's origin is
// the base's.
MathLayout attach_scripts(MathLayout base, std::optional<MathLayout> sup,
                          std::optional<MathLayout> sub, bool limits, const Lengths& L) {
  if (!sup && !sub) {
    return base;
  }
  MathLayout out;
  const float bw = base.width;
  const float ba = base.ascent;
  const float bd = base.descent;
  // With limits, the widest of base and scripts sets the width and the other pieces are centred in
  // it. A base 40 wide under a limit 60 wide moves right by 10, and the result is 60 wide.
  if (limits) {
    float w = bw;
    if (sup) {
      w = base::fmax(w, sup->width);
    }
    if (sub) {
      w = base::fmax(w, sub->width);
    }
    // y grows downwards from the baseline, so a positive ascent lies at negative y. That is why
    // the upper script is appended at -u and the lower one at +v.
    std::move(base).append_into((w - bw) / 2, 0, out);
    out.width = w;
    out.ascent = ba;
    out.descent = bd;
    if (sup) {
      // Both terms contain the base's ascent and the script's descent, so the larger of the gap
      // and the rise decides the clearance between the top of the base and the bottom of the
      // script.
      const float u =
          base::fmax(sup->descent + ba + L.upper_gap(), ba + sup->descent + L.upper_rise());
      std::move(*sup).append_into((w - sup->width) / 2, -u, out);
      out.ascent = base::fmax(ba, u + sup->ascent);
    }
    if (sub) {
      const float v =
          base::fmax(sub->ascent + bd + L.lower_gap(), sub->ascent + L.lower_drop() - bd);
      std::move(*sub).append_into((w - sub->width) / 2, v, out);
      out.descent = base::fmax(bd, v + sub->descent);
    }
    return out;
  }
  std::move(base).append_into(0, 0, out);
  out.ascent = ba;
  out.descent = bd;
  float script_w = 0;
  if (sup) {
    // The highest of three demands wins: the standard shift, staying near the top of a tall base,
    // and keeping the script's bottom above the baseline. With the fallback constants, s = 100, a
    // base ascent of 70 and a script descent of 10, they are 36.62, 47.54 and 21.67, so u is
    // 47.54.
    const float u = base::fmax(base::fmax(L.sup_shift_up(), ba - L.sup_drop_max()),
                               L.sup_bottom_min() + sup->descent);
    std::move(*sup).append_into(bw, -u, out);
    out.ascent = base::fmax(ba, sup->ascent + u);
    script_w = sup->width;
  }
  if (sub) {
    const float v = base::fmax(L.sub_shift_down(), bd + L.sub_drop_min());
    std::move(*sub).append_into(bw, v, out);
    out.descent = base::fmax(bd, v + sub->descent);
    // Both scripts start at the base's right edge, one above the other, so only the wider of them
    // adds to the width.
    script_w = base::fmax(script_w, sub->width);
  }
  out.width = bw + script_w;
  return out;
}

MathLayout layout_frac(const AtomList& num_list, const AtomList& den_list,
                       const TypesetContext& ctx, float s, const SlotPath& path, uint32_t i) {
  const Lengths L{s, ctx.constants};
  MathLayout num = layout_list(num_list, ctx, s, child_path(path, i, 0, SlotKind::Numerator));
  MathLayout den = layout_list(den_list, ctx, s, child_path(path, i, 0, SlotKind::Denominator));
  const float p = 0.12f * s;
  const float m = base::fmax(num.width, den.width);
  const float a = -L.axis();
  // The rule is at least one pixel thick, so it does not fade away at small sizes. The gaps below
  // are measured from this final thickness.
  const float t = base::fmax(L.frac_rule(), 1.0f);
  const float h = t / 2;
  // Up is negative, so fmin picks the higher baseline: the standard shift, or further up if the
  // numerator's descent would enter the gap above the rule. With the fallback constants, s = 100
  // and a descent of 20, the choices are -58.59 and -58.295, so the shift wins.
  const float num_y = base::fmin(-L.num_shift(), a - h - L.num_gap() - num.descent);
  // The mirror case, where fmax picks the lower baseline. With the fallback constants, s = 100 and
  // a denominator ascent of 70, the shift gives 50.29 and the gap demands 51.175, so the gap wins.
  const float den_y = base::fmax(L.den_shift(), den.ascent + a + h + L.den_gap());
  MathLayout out;
  std::move(num).append_into(p + (m - num.width) / 2, num_y, out);
  std::move(den).append_into(p + (m - den.width) / 2, den_y, out);
  // The rule is as wide as the wider part and is centred on the math axis; the 0.12 s padding on
  // either side stays blank and keeps neighbouring atoms off it.
  out.rules.push_back(LayoutRule{p, a - h, m, t});
  out.width = 2 * p + m;
  out.ascent = num.ascent - num_y;
  out.descent = den_y + den.descent;
  return out;
}

MathLayout layout_root(const AtomList& index_list, const AtomList& radicand,
                       const TypesetContext& ctx, float s, const SlotPath& path, uint32_t i) {
  MathLayout index =
      layout_list(index_list, ctx, 0.6f * s, child_path(path, i, 0, SlotKind::Index));
  MathLayout rad = layout_sqrt(
      layout_list(radicand, ctx, s, child_path(path, i, 0, SlotKind::Radicand)), ctx, s);
  const float r = rad.ascent;
  // The radical starts at 85% of the index width, so the index overlaps it slightly, but never
  // before 0.14 s. At s = 100 an index 30 wide gives 25.5, and one 10 wide gives 14 instead of
  // 8.5.
  const float k = base::fmax(0.85f * index.width, 0.14f * s);
  MathLayout out;
  // The index baseline sits at 52% of the radical's ascent, so it climbs with a taller radicand.
  // The ascent and descent below apply the same shift and must change together with it.
  std::move(index).append_into(0, -0.52f * r, out);
  std::move(rad).append_into(k, 0, out);
  out.width = k + rad.width;
  out.ascent = base::fmax(r, index.ascent + 0.52f * r);
  out.descent = base::fmax(rad.descent, index.descent - 0.52f * r);
  return out;
}

MathLayout layout_fenced(const AtomList& body_list, char32_t left, char32_t right,
                         const TypesetContext& ctx, float s, const SlotPath& path, uint32_t i) {
  MathLayout body = layout_list(body_list, ctx, s, child_path(path, i, 0, SlotKind::FencedBody));
  const float a = body.ascent;
  const float d = body.descent;
  // The floor of 0.7 s keeps fences around a low body from shrinking, and the extra 0.16 s is
  // shared between both ends. At s = 100 a body with ascent 70 and descent 20 asks for 106,
  // centred at y = -25, so the fences run from -78 to 28.
  const float height = base::fmax(a + d, 0.7f * s) + 0.16f * s;
  const float centre = (d - a) / 2;
  const font::Font& regular = deref(ctx.regular);
  MathLayout l = delim_box(left, ctx.math_font, regular, height, centre, s);
  MathLayout r = delim_box(right, ctx.math_font, regular, height, centre, s);
  MathLayout out;
  std::move(l).append_into(0, 0, out);
  std::move(body).append_into(l.width, 0, out);
  std::move(r).append_into(l.width + body.width, 0, out);
  out.width = l.width + body.width + r.width;
  out.ascent = base::fmax(base::fmax(l.ascent, body.ascent), r.ascent);
  out.descent = base::fmax(base::fmax(l.descent, body.descent), r.descent);
  return out;
}

// Function names are upright: bold as the atom says, never italic.
MathLayout layout_func(std::u32string_view name, const TypesetContext& ctx, float s,
                       AtomStyle style) {
  // Variant 2 is bold and 0 is regular, matching the switch in face_for. The same variant and
  // family are stored with every glyph, so the face that is drawn is the one measured here.
  const uint8_t variant = bold_bit(ctx, style) != 0 ? 2 : 0;
  const font::Font& face = face_for(ctx, style.family, variant);
  const float f = s / upm(face);
  MathLayout out;
  float x = 0;
  for (char32_t c : name) {
    const uint16_t g = glyph_or_zero(face, c);
    out.glyphs.push_back(LayoutGlyph{x, 0, s, 1.0f, 0, g, variant, style.family});
    if (auto b = bbox(face, g)) {
      out.ascent = base::fmax(out.ascent, f * b->y_max);
      // y_min is negative below the baseline in font units, so its sign is flipped to give a
      // positive descent.
      out.descent = base::fmax(out.descent, -f * b->y_min);
    }
    x += f * advance_units(face, g);
  }
  // Decision: the name starts at the pen and the extra 0.12 s trails it.
  out.width = x + 0.12f * s;
  return out;
}

MathLayout layout_bigop(char32_t c, const TypesetContext& ctx, float s, AtomStyle style) {
  MathLayout g = glyph_box(ctx, c, 1.35f * s, style);
  // Shifts the glyph so that the middle of its box lands 0.25 s above the baseline. At s = 100, an
  // ascent of 100 and a descent of 30 put the middle at -35, so d is 10 and the extents become 90
  // and 40, whose middle is -25.
  const float d = -0.25f * s - (g.descent - g.ascent) / 2;
  // Moving the glyphs alone is enough, because glyph_box produces no rules, carets or
  // placeholders.
  for (LayoutGlyph& lg : g.glyphs) {
    lg.y += d;
  }
  // The shift can carry the whole box to one side of the baseline; the clamp then makes the far
  // extent 0 rather than negative.
  const float asc = base::fmax(g.ascent - d, 0.0f);
  const float desc = base::fmax(g.descent + d, 0.0f);
  g.ascent = asc;
  g.descent = desc;
  return g;
}

MathLayout layout_accent(uint8_t kind, const AtomList& body_list, const TypesetContext& ctx,
                         float s, const SlotPath& path, uint32_t i) {
  const Lengths L{s, ctx.constants};
  MathLayout body = layout_list(body_list, ctx, s, child_path(path, i, 0, SlotKind::AccentBody));
  const float w = body.width;
  const float a = body.ascent;
  const float gap = 0.05f * s;
  MathLayout out;
  std::move(body).append_into(0, 0, out);
  out.width = w;
  out.descent = body.descent;
  float top = 0;
  if (kind == kAccentBar) {
    const float t = base::fmax(L.overbar_rule(), 1.0f);
    out.rules.push_back(LayoutRule{0, -a - gap - t, w, t});
    // The extra 0.02 s is blank space above the bar that counts towards the ascent, so something
    // stacked on top, such as a second bar, does not touch it.
    top = -a - gap - t - 0.02f * s;
  } else if (kind == kAccentDot || kind == kAccentDdot) {
    // Dots are drawn as square rules, so they need no glyph from any face; the side is at least
    // two pixels to stay visible.
    const float d = base::fmax(0.09f * s, 2.0f);
    const float y = -a - gap - d;
    if (kind == kAccentDot) {
      out.rules.push_back(LayoutRule{w / 2 - 0.5f * d, y, d, d});
    } else {
      // The offsets are symmetric about the middle: the squares cover -1.4 d to -0.4 d and 0.4 d
      // to 1.4 d, leaving 0.8 d between them.
      out.rules.push_back(LayoutRule{w / 2 - 1.4f * d, y, d, d});
      out.rules.push_back(LayoutRule{w / 2 + 0.4f * d, y, d, d});
    }
    top = y;
  } else {
    // The circumflex is the default, so any kind not matched by the branches here is drawn as a
    // hat.
    char32_t combining = U'\u0302';
    char32_t spacing = U'\u02C6';
    if (kind == kAccentVec) {
      combining = U'\u20D7';
      spacing = U'\u2192';
    } else if (kind == kAccentTilde) {
      combining = U'\u0303';
      spacing = U'\u02DC';
    }
    const font::Font& face = deref(ctx.regular);
    const float u = upm(face);
    // Glyph 0 at 0.62 s with an assumed box 0.6 em wide and 0.5 em tall
    // when the face has neither form of the accent.
    uint16_t glyph = 0;
    float size = 0.62f * s;
    float x0 = 0;
    float y0 = 0;
    float x1 = 0.6f * u;
    float y1 = 0.5f * u;
    // The combining form is tried first at full size, then the spacing form at 0.62 s. A form
    // without a usable box is passed over even if the face maps it, since the placement below
    // divides up that box.
    for (auto [c, sz] : {std::pair{combining, s}, std::pair{spacing, 0.62f * s}}) {
      const auto g = face.glyph_for_char(c);
      const auto b = g ? bbox(face, *g) : std::nullopt;
      if (!b || box_empty(*b)) {
        continue;
      }
      glyph = *g;
      size = sz;
      x0 = b->x_min;
      y0 = b->y_min;
      x1 = b->x_max;
      y1 = b->y_max;
      break;
    }
    const float f = size / u;
    // Centres the ink rather than the advance: subtracting x0 puts the left edge of the box at (w
    // - ink width) / 2. Combining marks often have a negative x0, and without this term they would
    // land to the left of the body.
    const float gx = (w - (x1 - x0) * f) / 2 - x0 * f;
    // Puts the bottom of the ink exactly one gap above the body, wherever the glyph's own box
    // starts relative to its baseline.
    const float gy = -a - gap + y0 * f;
    out.glyphs.push_back(LayoutGlyph{gx, gy, size, 1.0f, 0, glyph, 0, 0});
    top = gy - y1 * f;
  }
  out.ascent = base::fmax(a, -top);
  return out;
}

MathLayout layout_matrix(uint8_t style, const std::vector<std::vector<AtomList>>& rows,
                         const TypesetContext& ctx, float s, const SlotPath& path, uint32_t i) {
  // Rows may differ in length, and the longest one sets the column count. Shorter rows leave their
  // last columns blank.
  std::size_t n = 0;
  for (const auto& row : rows) {
    n = std::max(n, row.size());
  }
  std::vector<std::vector<MathLayout>> cells(rows.size());
  std::vector<float> col_w(n, 0.0f);
  std::vector<float> row_a(rows.size(), 0.0f);
  std::vector<float> row_d(rows.size(), 0.0f);
  float total = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Minimum row extents, so that a row without cells, or with very low ones, still takes up 0.55
    // s.
    row_a[r] = 0.4f * s;
    row_d[r] = 0.15f * s;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      // Cells are numbered row by row with the full column count as the stride, even where rows
      // are short. With three columns, the first cell of the second row is 3 whatever the length
      // of the first row.
      const uint32_t cell = static_cast<uint32_t>(r * n + c);
      cells[r].push_back(
          layout_list(rows[r][c], ctx, s, child_path(path, i, cell, SlotKind::Cell)));
      const MathLayout& l = cells[r].back();
      col_w[c] = base::fmax(col_w[c], l.width);
      row_a[r] = base::fmax(row_a[r], l.ascent);
      row_d[r] = base::fmax(row_d[r], l.descent);
    }
    total += row_a[r] + row_d[r];
  }
  // The guard matters with no rows at all: size() - 1 is unsigned and would wrap to a huge number.
  // The column count is guarded the same way further down.
  if (rows.size() > 1) {
    total += 0.28f * s * static_cast<float>(rows.size() - 1);
  }
  const float centre = -0.25f * s;
  // The top edge of the block, which is centred 0.25 s above the baseline. Two rows of minimum
  // height at s = 100 make total 138 and y0 -94; the baselines fall at -54 and 29, and the block
  // ends at 44.
  const float y0 = centre - total / 2;
  char32_t open = U'.';
  char32_t close = U'.';
  switch (style) {
  case kMatrixParens:
    open = U'(';
    close = U')';
    break;
  case kMatrixBrackets:
    open = U'[';
    close = U']';
    break;
  case kMatrixBraces:
    open = U'{';
    close = U'}';
    break;
  case kMatrixBars:
    open = U'|';
    close = U'|';
    break;
  case kMatrixDoubleBars:
    open = U'\u2016';
    close = U'\u2016';
    break;
  default:
    break;
  }
  MathLayout out;
  MathLayout left;
  MathLayout right;
  // A plain matrix keeps both boxes empty with width 0, so the code below needs no special case. A
  // style the switch does not know still comes here with '.', which gives blank boxes 0.04 s wide.
  if (style != kMatrixPlain) {
    const font::Font& regular = deref(ctx.regular);
    left = delim_box(open, ctx.math_font, regular, total, centre, s);
    right = delim_box(close, ctx.math_font, regular, total, centre, s);
  }
  std::move(left).append_into(0, 0, out);
  float y = y0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const float baseline = y + row_a[r];
    float x = left.width;
    for (std::size_t c = 0; c < n; ++c) {
      if (c < cells[r].size()) {
        MathLayout& l = cells[r][c];
        std::move(l).append_into(x + (col_w[c] - l.width) / 2, baseline, out);
      }
      // The pen advances over missing cells too, which keeps the columns of short rows aligned
      // with the others.
      x += col_w[c] + 0.5f * s;
    }
    y = baseline + row_d[r] + 0.28f * s;
  }
  // Summed afresh instead of taken from x, because x has also gained a column gap after the last
  // column.
  float width = left.width;
  for (float cw : col_w) {
    width += cw;
  }
  if (n > 1) {
    width += 0.5f * s * static_cast<float>(n - 1);
  }
  std::move(right).append_into(width, 0, out);
  out.width = width + right.width;
  // The delimiters are at least as tall as the rows and may reach past
  // them; their extent counts too, or a formula image would clip them.
  out.ascent = base::fmax(-y0, base::fmax(left.ascent, right.ascent));
  out.descent = base::fmax(total + y0, base::fmax(left.descent, right.descent));
  return out;
}

// The assembly of `parts` for `height`, or nothing when it cannot be made
// (fewer than two parts after repeating the extenders).
std::optional<MathLayout> assemble(const font::MathVertVariants& vv, const font::Font& math_font,
                                   float height, float centre, float s) {
  if (vv.parts.empty()) {
    return std::nullopt;
  }
  std::vector<font::MathGlyphPart> stack;
  // Repeats each extender k times and stops at the first k that can reach the height. The cap of
  // 64 ends the loop for a height out of reach, or when no part is an extender and the stack never
  // grows.
  for (uint32_t k = 1;; ++k) {
    stack.clear();
    float sum = 0;
    for (const font::MathGlyphPart& p : vv.parts) {
      const uint32_t times = p.extender ? k : 1;
      for (uint32_t t = 0; t < times; ++t) {
        stack.push_back(p);
        sum += p.full_advance;
      }
    }
    const float n = static_cast<float>(stack.size());
    // The greatest possible reach, with each joint at its minimum overlap. Part advances are
    // fractions of an em and scale by s directly, unlike glyph boxes and advances, which are font
    // units.
    const float reach = (sum - (n - 1) * vv.min_connector_overlap) * s;
    if (reach >= height || k >= 64) {
      break;
    }
  }
  if (stack.size() < 2) {
    return std::nullopt;
  }
  float total = 0;
  for (const auto& p : stack) {
    total += p.full_advance * s;
  }
  const float o = vv.min_connector_overlap * s;
  float q = 0;
  for (std::size_t j = 1; j < stack.size(); ++j) {
    // A joint can overlap no further than the shorter of the two connectors that meet there; q
    // ends up as the tightest joint of the stack.
    const float c = base::fmin(stack[j - 1].end_connector, stack[j].start_connector) * s;
    q = j == 1 ? c : base::fmin(q, c);
  }
  const float gaps = static_cast<float>(stack.size() - 1);
  // Spreads the surplus evenly over the joints. Three parts of 50 for a height of 130 overlap by
  // 10 at each of the two joints, if the connectors allow it. The upper bound is raised to o so
  // that the clamp range is never inverted when connectors are shorter than the minimum overlap.
  const float overlap = base::clamp((total - height) / gaps, o, base::fmax(q, o));
  const float assembly_h = total - overlap * gaps;
  const float bottom = centre + assembly_h / 2;
  const float f = s / upm(math_font);
  MathLayout out;
  float part_bottom = bottom;
  float width = 0;
  for (std::size_t j = 0; j < stack.size(); ++j) {
    const auto& p = stack[j];
    if (j > 0) {
      // Parts are stacked from the bottom up, so each bottom edge moves to a smaller y by the
      // previous part's advance less the overlap.
      part_bottom -= stack[j - 1].full_advance * s - overlap;
    }
    const auto b = bbox(math_font, p.glyph);
    const float y_min = b ? static_cast<float>(b->y_min) : 0.0f;
    out.glyphs.push_back(
        LayoutGlyph{0, part_bottom + f * y_min, s, 1.0f, 0, p.glyph, 0, kMathFontFamily});
    width = base::fmax(width, f * advance_units(math_font, p.glyph));
  }
  out.width = width;
  out.ascent = assembly_h - bottom;
  out.descent = bottom;
  return out;
}

// Step 2 of a delimiter: a variant or an assembly of the math font.
std::optional<MathLayout> math_delim(char32_t c, const font::Font& math_font, float height,
                                     float centre, float s) {
  const auto glyph = math_font.glyph_for_char(c);
  if (!glyph) {
    return std::nullopt;
  }
  const auto vv = math_font.math_vert_variants(*glyph);
  if (!vv) {
    return std::nullopt;
  }
  const float f = s / upm(math_font);
  for (const font::MathVariant& v : vv->variants) {
    // The first variant in the font's order that is tall enough is taken, with a hundredth of a
    // pixel of tolerance so that rounding does not reject an exact fit. When none qualifies, the
    // loop runs out and the delimiter is assembled from parts.
    if (v.advance * s < height - 0.01f) {
      continue;
    }
    const auto b = bbox(math_font, v.glyph);
    if (!b || box_empty(*b)) {
      // Without a real box the variant cannot be centred, so delim_box goes on to stretch the text
      // face's glyph instead.
      return std::nullopt;
    }
    // Places the baseline so that the middle of the glyph's box falls on centre.
    const float y = centre + f * (static_cast<float>(b->y_min) + b->y_max) / 2;
    MathLayout out;
    out.glyphs.push_back(LayoutGlyph{0, y, s, 1.0f, 0, v.glyph, 0, kMathFontFamily});
    out.width = f * advance_units(math_font, v.glyph);
    out.ascent = f * b->y_max - y;
    out.descent = y - f * b->y_min;
    return out;
  }
  return assemble(*vv, math_font, height, centre, s);
}

} // namespace

// Copies this layout's contents into target at an offset and leaves the source intact. Neither
// overload touches the target's width, ascent or descent; the caller has to set them.
void MathLayout::append_into(float dx, float dy, MathLayout& target) const& {
  for (LayoutGlyph g : glyphs) {
    g.x += dx;
    g.y += dy;
    target.glyphs.push_back(g);
  }
  for (LayoutRule r : rules) {
    r.x += dx;
    r.y += dy;
    target.rules.push_back(r);
  }
  for (const CaretStop& c : carets) {
    CaretStop m = c;
    m.x += dx;
    m.top += dy;
    m.bottom += dy;
    target.carets.push_back(std::move(m));
  }
  for (const Placeholder& p : placeholders) {
    Placeholder m = p;
    m.x += dx;
    m.y += dy;
    target.placeholders.push_back(std::move(m));
  }
}

// Only the four lists are emptied. Width, ascent and descent keep their values, and callers such
// as layout_list and layout_fenced read them after the move.
void MathLayout::append_into(float dx, float dy, MathLayout& target) && {
  // Parents append each child once and drop it: moving the caret and
  // placeholder paths keeps deep formulas from copying them at every level.
  for (LayoutGlyph& g : glyphs) {
    g.x += dx;
    g.y += dy;
    target.glyphs.push_back(g);
  }
  for (LayoutRule& r : rules) {
    r.x += dx;
    r.y += dy;
    target.rules.push_back(r);
  }
  for (CaretStop& c : carets) {
    c.x += dx;
    c.top += dy;
    c.bottom += dy;
    target.carets.push_back(std::move(c));
  }
  for (Placeholder& p : placeholders) {
    p.x += dx;
    p.y += dy;
    target.placeholders.push_back(std::move(p));
  }
  glyphs.clear();
  rules.clear();
  carets.clear();
  placeholders.clear();
}

// The values are fractions of an em, like the constants that Lengths multiplies by s: an
// axis_height of 0.2856 is 28.56 pixels at s = 100.
font::MathConstants fallback_constants() {
  font::MathConstants c;
  c.script_percent_scale_down = 0.73f;
  c.script_script_percent_scale_down = 0.60f;
  c.axis_height = 0.2856f;
  c.subscript_shift_down = 0.2041f;
  c.subscript_top_max = 0.3711f;
  c.subscript_baseline_drop_min = 0.1563f;
  c.superscript_shift_up = 0.3662f;
  c.superscript_bottom_min = 0.1167f;
  c.superscript_baseline_drop_max = 0.2246f;
  c.sub_superscript_gap_min = 0.1465f;
  c.superscript_bottom_max_with_subscript = 0.3735f;
  c.upper_limit_gap_min = 0.0649f;
  c.upper_limit_baseline_rise_min = 0.2441f;
  c.lower_limit_gap_min = 0.0649f;
  c.lower_limit_baseline_drop_min = 0.6055f;
  c.stack_top_shift_up = 0.459f;
  c.stack_bottom_shift_down = 0.376f;
  c.stack_gap_min = 0.1953f;
  c.fraction_numerator_shift_up = 0.5859f;
  c.fraction_denominator_shift_down = 0.5029f;
  c.fraction_numerator_gap_min = 0.0649f;
  c.fraction_rule_thickness = 0.0649f;
  c.fraction_denominator_gap_min = 0.0649f;
  c.overbar_vertical_gap = 0.1685f;
  c.overbar_rule_thickness = 0.0649f;
  c.overbar_extra_ascender = 0.0649f;
  c.radical_vertical_gap = 0.0811f;
  c.radical_rule_thickness = 0.0649f;
  c.radical_extra_ascender = 0.0649f;
  c.radical_kern_before_degree = 0.0649f;
  c.radical_kern_after_degree = -0.3125f;
  c.radical_degree_bottom_raise_percent = 0.65f;
  return c;
}

AtomStyle style_of(const Atom& atom) {
  return AtomStyle{atom.bold, atom.italic, atom.family};
}

const font::Font& face_for(const TypesetContext& ctx, uint8_t family, uint8_t variant) {
  // Tested before the range check, so this value means the math font however many families the
  // context has. Without a math font the regular face stands in.
  if (family == kMathFontFamily) {
    return deref(ctx.math_font != nullptr ? ctx.math_font : ctx.regular);
  }
  // Families are numbered from 1, and 0 means the context's main faces. A number beyond the list
  // also falls through to those, so a stale family cannot index out of range.
  if (family >= 1 && family <= ctx.families.size()) {
    return deref(ctx.families[family - 1][variant & 3]);
  }
  switch (variant & 3) {
  case 1:
    return deref(ctx.italic_face);
  case 2:
    return deref(ctx.bold_face);
  case 3:
    return deref(ctx.bold_italic_face);
  default:
    return deref(ctx.regular);
  }
}

uint8_t variant_for(const TypesetContext& ctx, char32_t c, AtomStyle style) {
  const uint8_t bold = bold_bit(ctx, style);
  uint8_t italic = 0;
  if (style.italic <= 1) {
    italic = style.italic;
  } else if (ctx.italic_setting <= 1) {
    italic = ctx.italic_setting;
  } else {
    // With neither the atom nor the context deciding, Latin letters and the lower-case Greek range
    // become italic, while digits, capital Greek letters and signs stay upright. A bold x gives 2
    // * 1 + 1 = 3, the bold italic face.
    italic = is_ascii_letter(c) || (c >= U'\u03B1' && c <= U'\u03C9') ? 1 : 0;
  }
  return static_cast<uint8_t>(2 * bold + (italic & 1));
}

// Membership here makes layout_list add space on both sides of a symbol, so adding a character
// changes the width of every formula that uses it.
bool is_spaced_operator(char32_t c) {
  switch (c) {
  case U'+':
  case U'-':
  case U'<':
  case U'=':
  case U'>':
  case U'\u00B1':
  case U'\u00B7':
  case U'\u00D7':
  case U'\u00F7':
  case U'\u2208':
  case U'\u2213':
  case U'\u221D':
  case U'\u2229':
  case U'\u222A':
  case U'\u223C':
  case U'\u2248':
  case U'\u2260':
  case U'\u2261':
  case U'\u2264':
  case U'\u2265':
  case U'\u2190':
  case U'\u2192':
  case U'\u21D2':
    return true;
  default:
    return false;
  }
}

bool is_limit_atom(const Atom& atom) {
  if (const BigOp* op = std::get_if<BigOp>(&atom.field)) {
    // Operators from U+222B to U+222E, the integrals, take their scripts beside them; other big
    // operators such as the sum at U+2211 take them above and below.
    return op->op < U'\u222B' || op->op > U'\u222E';
  }
  if (const Func* func = std::get_if<Func>(&atom.field)) {
    const std::u32string_view name = func->name;
    static constexpr std::u32string_view kLimits[] = {U"lim", U"max", U"min",    U"sup",    U"inf",
                                                      U"gcd", U"det", U"limsup", U"liminf", U"Pr"};
    return std::find(std::begin(kLimits), std::end(kLimits), name) != std::end(kLimits);
  }
  return false;
}

// The empty path stands for the root list, and the path of every nested slot grows from it.
MathLayout typeset(std::string_view latex, const TypesetContext& ctx, float s) {
  const AtomList atoms = parse(latex);
  return layout_list(atoms, ctx, s, SlotPath{});
}

MathLayout layout_list(std::span<const Atom> list, const TypesetContext& ctx, float s,
                       const SlotPath& path) {
  MathLayout out;
  // An empty slot still takes up room and offers one caret stop at index 0, so it can be seen and
  // entered. The placeholder's height of 0.76 s is the sum of the ascent and descent set here.
  if (list.empty()) {
    out.width = 0.55f * s;
    out.ascent = 0.62f * s;
    out.descent = 0.14f * s;
    out.placeholders.push_back(Placeholder{path, 0.06f * s, -0.62f * s, 0.43f * s, 0.76f * s});
    out.carets.push_back(CaretStop{path, 0, 0.1f * s, -0.62f * s, 0.14f * s});
    return out;
  }
  const Lengths L{s, ctx.constants};
  // Applied again at each nested level: with the fallback 0.73, a size of 100 gives scripts of 73
  // and scripts of scripts of 53.29.
  const float script_s = s * ctx.constants.script_percent_scale_down;
  std::vector<float> caret_x;
  caret_x.reserve(list.size() + 1);
  float x = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Atom& atom = list[i];
    const uint32_t index = static_cast<uint32_t>(i);
    // Adds space between two atoms when either is an operator, and only once when both are. The
    // first atom gets none, so a leading minus starts at the edge.
    if (i > 0 && (is_symbol_operator(atom) || is_symbol_operator(list[i - 1]))) {
      x += 0.14f * s;
    }
    // Recorded after the operator space, so the caret stands right against the atom that follows.
    // For a+b at s = 100 with widths 50, 60 and 50, the stops are 0, 64, 138 and 188.
    caret_x.push_back(x);
    MathLayout base = layout_field(atom.field, ctx, s, path, index, style_of(atom));
    std::optional<MathLayout> sup;
    std::optional<MathLayout> sub;
    if (atom.sup) {
      sup =
          layout_list(*atom.sup, ctx, script_s, child_path(path, index, 0, SlotKind::Superscript));
    }
    if (atom.sub) {
      sub = layout_list(*atom.sub, ctx, script_s, child_path(path, index, 0, SlotKind::Subscript));
    }
    MathLayout piece =
        attach_scripts(std::move(base), std::move(sup), std::move(sub), is_limit_atom(atom), L);
    std::move(piece).append_into(x, 0, out);
    out.ascent = base::fmax(out.ascent, piece.ascent);
    out.descent = base::fmax(out.descent, piece.descent);
    x += piece.width;
  }
  // The stop after the last atom: a list of n atoms has n + 1 stops, and stop i lies before atom
  // i.
  caret_x.push_back(x);
  out.width = x;
  // Carets get a minimum height so that they stay visible beside low atoms or bare spaces. The
  // list's own ascent and descent are not raised to match.
  const float top = -base::fmax(out.ascent, 0.62f * s);
  const float bottom = base::fmax(out.descent, 0.14f * s);
  for (std::size_t i = 0; i < caret_x.size(); ++i) {
    out.carets.push_back(CaretStop{path, static_cast<uint32_t>(i), caret_x[i], top, bottom});
  }
  return out;
}

// The recursion turns here: layout_list calls this for each atom, and the structured fields call
// layout_list again for their slots with a longer path. Only symbols, function names and big
// operators use the style; nested atoms carry their own.
MathLayout layout_field(const Field& field, const TypesetContext& ctx, float s,
                        const SlotPath& path, uint32_t index, AtomStyle style) {
  struct Visitor {
    const TypesetContext& ctx;
    float s;
    const SlotPath& path;
    uint32_t i;
    AtomStyle style;
    // Takes no space, so scripts on an empty base start right at the pen position.
    MathLayout operator()(const Empty&) const { return MathLayout{}; }
    MathLayout operator()(const Symbol& f) const { return glyph_box(ctx, f.c, s, style); }
    MathLayout operator()(const Group& f) const {
      return layout_list(f.body, ctx, s, child_path(path, i, 0, SlotKind::Body));
    }
    MathLayout operator()(const Frac& f) const {
      return layout_frac(f.num, f.den, ctx, s, path, i);
    }
    MathLayout operator()(const Sqrt& f) const {
      return layout_sqrt(
          layout_list(f.radicand, ctx, s, child_path(path, i, 0, SlotKind::Radicand)), ctx, s);
    }
    MathLayout operator()(const Root& f) const {
      return layout_root(f.index, f.radicand, ctx, s, path, i);
    }
    MathLayout operator()(const Fenced& f) const {
      return layout_fenced(f.body, f.left, f.right, ctx, s, path, i);
    }
    MathLayout operator()(const Func& f) const { return layout_func(f.name, ctx, s, style); }
    MathLayout operator()(const BigOp& f) const { return layout_bigop(f.op, ctx, s, style); }
    MathLayout operator()(const Accent& f) const {
      return layout_accent(f.kind, f.body, ctx, s, path, i);
    }
    MathLayout operator()(const Matrix& f) const {
      return layout_matrix(f.style, f.rows, ctx, s, path, i);
    }
    MathLayout operator()(const Space& f) const {
      MathLayout out;
      out.width = f.em * s;
      return out;
    }
  };
  return std::visit(Visitor{ctx, s, path, index, style}, field);
}

MathLayout glyph_box(const TypesetContext& ctx, char32_t c, float s, AtomStyle style) {
  uint8_t variant = variant_for(ctx, c, style);
  uint8_t family = style.family;
  const font::Font* chosen = &face_for(ctx, family, variant);
  // A character the text face lacks (Greek letters or ⋃ ⋂ ∮ ∬ in a face
  // without them) comes from the math font, else from the first alternative
  // family that has it, rather than as the face's missing-glyph box.
  if (glyph_or_zero(*chosen, c) == 0) {
    if (ctx.math_font != nullptr && glyph_or_zero(*ctx.math_font, c) != 0) {
      family = kMathFontFamily;
      // The math font is a single face with no bold or italic variants to choose from, so the
      // variant is reset. An alternative family below keeps the requested one.
      variant = 0;
      chosen = ctx.math_font;
    } else {
      for (std::size_t k = 0; k < ctx.families.size(); ++k) {
        const font::Font* alt = ctx.families[k][variant & 3];
        if (alt != nullptr && glyph_or_zero(*alt, c) != 0) {
          // Stored one above the list index, to match how face_for reads it. The recorded family
          // and variant must name the face measured here, or the drawn glyph would not fit its
          // box.
          family = static_cast<uint8_t>(k + 1);
          chosen = alt;
          break;
        }
      }
    }
  }
  const font::Font& face = *chosen;
  const uint16_t g = glyph_or_zero(face, c);
  const float f = s / upm(face);
  MathLayout out;
  out.width = f * advance_units(face, g);
  if (auto b = bbox(face, g)) {
    // The clamps keep extents from going negative: a sign that floats wholly above the baseline,
    // with a positive y_min, gets descent 0.
    out.ascent = base::fmax(f * b->y_max, 0.0f);
    out.descent = base::fmax(-f * b->y_min, 0.0f);
  } else {
    // Characters without a box, such as a space, get a nominal ascent so that scripts attached to
    // them still have a height to work from.
    out.ascent = 0.5f * s;
    out.descent = 0;
  }
  out.glyphs.push_back(LayoutGlyph{0, 0, s, 1.0f, 0, g, variant, family});
  return out;
}

MathLayout delim_box(char32_t c, const font::Font* math_font, const font::Font& regular,
                     float height, float centre_y, float s) {
  // A dot means no visible delimiter on this side; only a sliver of space is kept.
  if (c == U'.') {
    MathLayout out;
    out.width = 0.04f * s;
    return out;
  }
  if (math_font != nullptr) {
    if (auto m = math_delim(c, *math_font, height, centre_y, s)) {
      return std::move(*m);
    }
  }
  // The text face's glyph stretched to the height.
  const uint16_t g = glyph_or_zero(regular, c);
  const float u = upm(regular);
  const auto b = bbox(regular, g);
  // A missing or flat box is replaced by an assumed one, 0.7 em tall and resting on the baseline,
  // so the stretch is worked out from a real height.
  const bool assumed = !b || box_empty(*b);
  const float y_max = assumed ? 0.7f * u : static_cast<float>(b->y_max);
  const float y_min = assumed ? 0.0f : static_cast<float>(b->y_min);
  const float f0 = s / u;
  const float h = f0 * (y_max - y_min);
  // Stretches but never shrinks: a glyph already taller than needed keeps its size. h is 0 when s
  // is 0, and the test avoids that division.
  const float stretch = h == 0 ? 1.0f : base::fmax(height / h, 1.0f);
  // Centres the stretched box on centre_y. At s = 100 with 1000 units per em, a box from -250 to
  // 750 and a height of 150 around -25, stretch is 1.5 and y is 12.5, giving ascent 100 and
  // descent 50.
  const float y = centre_y + stretch * f0 * (y_max + y_min) / 2;
  MathLayout out;
  out.glyphs.push_back(LayoutGlyph{0, y, s, stretch, 0, g, 0, 0});
  // The stretch is vertical only, so the advance keeps its normal width.
  out.width = f0 * advance_units(regular, g);
  out.ascent = stretch * f0 * y_max - y;
  out.descent = y - stretch * f0 * y_min;
  return out;
}

MathLayout layout_sqrt(MathLayout radicand, const TypesetContext& ctx, float s) {
  const Lengths L{s, ctx.constants};
  const font::Font& face = deref(ctx.regular);
  const uint16_t g = glyph_or_zero(face, U'\u221A');
  const float u = upm(face);
  const auto b = bbox(face, g);
  const bool assumed = !b || box_empty(*b);
  const float y_max = assumed ? 0.7f * u : static_cast<float>(b->y_max);
  const float y_min = assumed ? 0.0f : static_cast<float>(b->y_min);
  const float f = s / u;
  const float t = base::fmax(L.radical_rule(), 1.0f);
  // The top edge of the bar: above the radicand by the gap and then by the bar's own thickness.
  // With the fallback constants, s = 100 and a radicand ascent of 70, it is -84.6.
  const float y_r = -(radicand.ascent + L.radical_gap()) - t;
  const float sign_h = f * (y_max - y_min);
  // Scales the sign to run exactly from the top of the bar to the bottom of the radicand. Unlike a
  // delimiter it may also shrink, since its top has to meet the bar.
  const float scale = sign_h == 0 ? 1.0f : (radicand.descent - y_r) / sign_h;
  // A tenth of the sign's box height, in font units rather than pixels.
  const float keep_top = 0.1f * (y_max - y_min);
  MathLayout out;
  out.glyphs.push_back(LayoutGlyph{0, y_r + f * y_max * scale, s, scale, keep_top, g, 0, 0});
  const float a = f * advance_units(face, g);
  std::move(radicand).append_into(a + 0.1f * s, 0, out);
  // The bar begins 0.02 s inside the sign's advance, so that the two overlap and no seam shows at
  // the joint.
  const float bar_x = a - 0.02f * s;
  out.rules.push_back(LayoutRule{bar_x, y_r, a + 0.1f * s + radicand.width - bar_x, t});
  out.width = a + 0.1f * s + radicand.width + 0.1f * s;
  // y_r is negative, so this is the height of the bar's top plus the extra blank space the
  // constants ask for above it.
  out.ascent = L.radical_extra() - y_r;
  out.descent = radicand.descent;
  return out;
}

} // namespace math
