// The MATH table of math fonts: the MathConstants spacing values (in em)
// and, for one glyph, its vertical size variants and glyph assembly. Every
// structure must lie inside the table's declared length and the data.
#include <algorithm>

#include "font/font.h"
#include "font/internal.h"

namespace font {

namespace {

// The last field math_constants reads is the percentage at byte 212, two bytes long, so one check
// of 214 bytes covers each of its reads.
constexpr uint64_t kMathConstantsSize = 214;

// Big-endian reads that must also end at or before `limit`.
struct Bounded {
  std::span<const uint8_t> d;
  uint64_t limit;
  std::optional<uint16_t> u16(uint64_t pos) const {
    // A read may end exactly at the limit: with limit 10, position 8 passes and position 9 does
    // not.
    if (pos + 2 > limit)
      return std::nullopt;
    return internal::u16_at(d, pos);
  }
  std::optional<int16_t> i16(uint64_t pos) const {
    auto v = u16(pos);
    if (!v)
      return std::nullopt;
    return static_cast<int16_t>(*v);
  }
};

} // namespace

// Finds the glyph's position in the coverage table at `offset`. Nothing is returned both for a
// glyph that is not covered and for a table that cannot be read, so a caller cannot tell the two
// apart.
std::optional<uint32_t> coverage_index(std::span<const uint8_t> d, std::size_t offset,
                                       uint16_t glyph, std::size_t limit) {
  const Bounded b{d, std::min<uint64_t>(limit, d.size())};
  const uint64_t at = offset;
  const auto format = b.u16(at);
  if (!format)
    return std::nullopt;
  if (*format == 1) {
    const auto count = b.u16(at + 2);
    if (!count || *count == 0)
      return std::nullopt;
    // Binary search over [low, high), which relies on ascending glyph ids. With 3, 7, 9, 12, 20
    // and glyph 12: mid 2 holds 9, so low becomes 3; mid 4 holds 20, so high becomes 4; mid 3
    // matches and 3 is returned.
    uint32_t low = 0, high = *count;
    while (low < high) {
      const uint32_t mid = (low + high) / 2;
      const auto g = b.u16(at + 4 + 2 * uint64_t{mid});
      if (!g)
        return std::nullopt;
      if (*g == glyph)
        return mid;
      if (*g > glyph) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    return std::nullopt;
  }
  if (*format == 2) {
    const auto count = b.u16(at + 2);
    if (!count)
      return std::nullopt;
    // Ranges are scanned in file order and the first match wins. A record that does not fit ends
    // the search with nothing.
    for (uint32_t i = 0; i < *count; ++i) {
      const uint64_t rec = at + 4 + 6 * uint64_t{i};
      const auto first = b.u16(rec);
      const auto last = b.u16(rec + 2);
      const auto start_index = b.u16(rec + 4);
      if (!first || !last || !start_index)
        return std::nullopt;
      // Coverage indices run on through a range: first 40, last 45 and start index 10 give glyph
      // 43 the index 13. The sum is 32-bit, so a high start index cannot wrap to a small one.
      if (*first <= glyph && glyph <= *last)
        return uint32_t{*start_index} + (glyph - *first);
    }
  }
  return std::nullopt;
}

std::optional<MathConstants> Font::math_constants() const {
  const auto math = table(tag("MATH"));
  if (!math)
    return std::nullopt;
  const auto sub_offset = internal::u16_at(data, uint64_t{math->offset} + 4);
  if (!sub_offset)
    return std::nullopt;
  const uint64_t sub = uint64_t{math->offset} + *sub_offset;
  // Both tests are needed, since the directory's length is only a claim and may reach past the end
  // of the data.
  if (sub + kMathConstantsSize > uint64_t{math->offset} + math->length ||
      !internal::fits(data, sub, kMathConstantsSize)) {
    return std::nullopt;
  }
  const float em = static_cast<float>(units_per_em);
  // Dereferences without a check; this holds only while `at` stays at or below 212, inside the
  // block tested above. A new field past that needs a larger kMathConstantsSize.
  auto value = [&](uint64_t at) { return static_cast<float>(*internal::i16_at(data, sub + at)); };
  auto length = [&](uint64_t at) { return value(at) / em; };
  auto percent = [&](uint64_t at) { return value(at) / 100.0f; };
  MathConstants c;
  c.script_percent_scale_down = percent(0);
  c.script_script_percent_scale_down = percent(2);
  // Entries from byte 12 to 208 are four-byte value records: a signed value in font units, then a
  // device table offset that is not read. With 1000 units per em, a stored 250 becomes 0.25. The
  // percentages are plain two-byte numbers, so 70 becomes 0.7.
  c.axis_height = length(12);
  c.subscript_shift_down = length(24);
  c.subscript_top_max = length(28);
  c.subscript_baseline_drop_min = length(32);
  c.superscript_shift_up = length(36);
  c.superscript_bottom_min = length(44);
  c.superscript_baseline_drop_max = length(48);
  c.sub_superscript_gap_min = length(52);
  c.superscript_bottom_max_with_subscript = length(56);
  c.upper_limit_gap_min = length(64);
  c.upper_limit_baseline_rise_min = length(68);
  c.lower_limit_gap_min = length(72);
  c.lower_limit_baseline_drop_min = length(76);
  c.stack_top_shift_up = length(80);
  c.stack_bottom_shift_down = length(88);
  c.stack_gap_min = length(96);
  c.fraction_numerator_shift_up = length(120);
  c.fraction_denominator_shift_down = length(128);
  c.fraction_numerator_gap_min = length(136);
  c.fraction_rule_thickness = length(144);
  c.fraction_denominator_gap_min = length(148);
  c.overbar_vertical_gap = length(164);
  c.overbar_rule_thickness = length(168);
  c.overbar_extra_ascender = length(172);
  c.radical_vertical_gap = length(188);
  c.radical_rule_thickness = length(196);
  c.radical_extra_ascender = length(200);
  c.radical_kern_before_degree = length(204);
  c.radical_kern_after_degree = length(208);
  c.radical_degree_bottom_raise_percent = percent(212);
  return c;
}

// Follows a chain of offsets: MATH header to variants table, its coverage to an index, the index
// to the glyph's construction, and from there to the variants and the optional assembly. A break
// anywhere gives nothing, not a partial result.
std::optional<MathVertVariants> Font::math_vert_variants(uint16_t glyph) const {
  const auto math = table(tag("MATH"));
  if (!math)
    return std::nullopt;
  const uint64_t table_end = uint64_t{math->offset} + math->length;
  const Bounded b{data, std::min<uint64_t>(table_end, data.size())};
  const float em = static_cast<float>(units_per_em);

  const auto variants_offset = b.u16(uint64_t{math->offset} + 8);
  if (!variants_offset)
    return std::nullopt;
  const uint64_t mv = uint64_t{math->offset} + *variants_offset;
  const auto overlap = b.u16(mv);
  const auto coverage_offset = b.u16(mv + 2);
  const auto vert_count = b.u16(mv + 6);
  // The read at mv + 8 only proves that the ten-byte fixed header is there; its value is not used.
  if (!overlap || !coverage_offset || !vert_count || !b.u16(mv + 8))
    return std::nullopt;
  // Must come before the casts below: size_t may be 32 bits, and a larger position would be cut to
  // a wrong one. Once it is within the limit, it fits.
  if (mv + *coverage_offset > b.limit)
    return std::nullopt;
  const auto index = coverage_index(data, static_cast<std::size_t>(mv + *coverage_offset), glyph,
                                    static_cast<std::size_t>(b.limit));
  // An index at or past the count would take whatever follows the vertical array for a
  // construction offset.
  if (!index || *index >= *vert_count)
    return std::nullopt;

  const auto construction_offset = b.u16(mv + 10 + 2 * uint64_t{*index});
  if (!construction_offset)
    return std::nullopt;
  // Construction offsets count from the variants table, not from the start of MATH.
  const uint64_t con = mv + *construction_offset;
  const auto assembly_offset = b.u16(con);
  const auto variant_count = b.u16(con + 2);
  if (!assembly_offset || !variant_count)
    return std::nullopt;
  // Checks the whole array at once, so the loop can dereference its reads. Three variants need 4 +
  // 4 * 3 = 16 bytes from `con`.
  if (con + 4 + 4 * uint64_t{*variant_count} > b.limit)
    return std::nullopt;

  MathVertVariants out;
  out.min_connector_overlap = static_cast<float>(*overlap) / em;
  out.variants.reserve(*variant_count);
  for (uint32_t i = 0; i < *variant_count; ++i) {
    const uint64_t rec = con + 4 + 4 * uint64_t{i};
    out.variants.push_back({*b.u16(rec), static_cast<float>(*b.u16(rec + 2)) / em});
  }
  // Offset 0 means the glyph has no assembly; `parts` then stays empty and the variants alone are
  // returned.
  if (*assembly_offset != 0) {
    const uint64_t assembly = con + *assembly_offset;
    const auto part_count = b.u16(assembly + 4);
    // An assembly that does not fit discards the variants already read as well. The part count
    // sits after a four-byte value record, hence the 6 bytes before the first part.
    if (!part_count || assembly + 6 + 10 * uint64_t{*part_count} > b.limit)
      return std::nullopt;
    out.parts.reserve(*part_count);
    for (uint32_t i = 0; i < *part_count; ++i) {
      const uint64_t rec = assembly + 6 + 10 * uint64_t{i};
      MathGlyphPart p;
      p.glyph = *b.u16(rec);
      p.start_connector = static_cast<float>(*b.u16(rec + 2)) / em;
      p.end_connector = static_cast<float>(*b.u16(rec + 4)) / em;
      p.full_advance = static_cast<float>(*b.u16(rec + 6)) / em;
      // Bit 0 marks a part that may be repeated to reach the wanted height; the other flag bits
      // are ignored.
      p.extender = (*b.u16(rec + 8) & 1) != 0;
      out.parts.push_back(p);
    }
  }
  // A covered glyph with neither variants nor parts looks to the caller like one that is not
  // covered.
  if (out.variants.empty() && out.parts.empty())
    return std::nullopt;
  return out;
}

} // namespace font
