// The cmap table: choosing one Unicode subtable when a face is parsed, and
// mapping code points through formats 4 (BMP segments) and 12 (groups).
// Both scan linearly; a read outside the data means "not mapped".
#include "font/font.h"
#include "font/internal.h"

namespace font {

using internal::u16_at;
using internal::u32_at;

namespace {

// Format 12 outranks format 4 because format 4 cannot map code points above 0xFFFF. An unlisted
// pair scores 0, which still beats the caller's initial -1, so such a subtable is used when
// nothing better exists.
int cmap_score(uint16_t platform, uint16_t encoding, uint16_t format) {
  if (platform == 3 && encoding == 10 && format == 12)
    return 5;
  if (platform == 0 && format == 12)
    return 4;
  if (platform == 3 && encoding == 1 && format == 4)
    return 3;
  if (platform == 0 && format == 4)
    return 2;
  if (platform == 3 && encoding == 0)
    return 1;
  return 0;
}

std::optional<uint16_t> format4_glyph(std::span<const uint8_t> d, uint64_t sub, uint32_t cp) {
  if (cp > 0xFFFF)
    return std::nullopt;
  const auto seg_x2_raw = u16_at(d, sub + 6);
  if (!seg_x2_raw)
    return std::nullopt;
  // Clearing the low bit keeps the doubled segment count even, so the array offsets derived from
  // it stay aligned with whole segments.
  const uint64_t seg_x2 = *seg_x2_raw & 0xFFFEu;
  const uint64_t segments = seg_x2 / 2;
  for (uint64_t i = 0; i < segments; ++i) {
    const auto end = u16_at(d, sub + 14 + 2 * i);
    if (!end)
      return std::nullopt;
    // Segments are sorted by end code, so the first one ending at or after cp is the only
    // candidate; if it starts after cp, cp falls in a gap.
    if (*end < cp)
      continue;
    // The extra 2 bytes (16 rather than 14) skip the padding word between the end codes and the
    // start codes.
    const auto start = u16_at(d, sub + 16 + seg_x2 + 2 * i);
    if (!start || *start > cp)
      return std::nullopt;
    const auto delta = u16_at(d, sub + 16 + 2 * seg_x2 + 2 * i);
    const uint64_t range_pos = sub + 16 + 3 * seg_x2 + 2 * i;
    const auto range_offset = u16_at(d, range_pos);
    if (!delta || !range_offset)
      return std::nullopt;
    // The sum wraps modulo 65536, which lets delta act as a negative number: cp 65 with delta
    // 65507 gives glyph 36.
    if (*range_offset == 0)
      return static_cast<uint16_t>(cp + *delta);
    // The range offset counts bytes from its own position: with start 65, cp 67 and offset 4, the
    // glyph is read 8 bytes past range_pos.
    const auto g = u16_at(d, range_pos + *range_offset + 2 * uint64_t{cp - *start});
    if (!g)
      return std::nullopt;
    // Zero marks a missing glyph and must be returned before delta is added, which would turn it
    // into some other glyph.
    if (*g == 0)
      return uint16_t{0};
    return static_cast<uint16_t>(*g + *delta);
  }
  return std::nullopt;
}

std::optional<uint16_t> format12_glyph(std::span<const uint8_t> d, uint64_t sub, uint32_t cp) {
  const auto groups = u32_at(d, sub + 12);
  if (!groups)
    return std::nullopt;
  // The loop ends at the first read past the data, so a huge declared count
  // costs no more than the bytes that exist.
  for (uint64_t i = 0; i < *groups; ++i) {
    const uint64_t g = sub + 16 + 12 * i;
    const auto first = u32_at(d, g);
    const auto last = u32_at(d, g + 4);
    const auto glyph = u32_at(d, g + 8);
    if (!first || !last || !glyph)
      return std::nullopt;
    if (*first > cp)
      return std::nullopt;
    if (*last < cp)
      continue;
    // Glyphs run in step with the code points: first 100, glyph 500 and cp 103 give 503.
    return static_cast<uint16_t>(*glyph + (cp - *first));
  }
  return std::nullopt;
}

} // namespace

std::optional<CmapSubtable> select_best_cmap(std::span<const uint8_t> d, std::size_t cmap_offset) {
  const uint64_t base = cmap_offset;
  const auto count = u16_at(d, base + 2);
  if (!count || *count == 0)
    return std::nullopt;
  std::optional<CmapSubtable> best;
  int best_score = -1;
  for (uint32_t i = 0; i < *count; ++i) {
    const uint64_t rec = base + 4 + 8 * uint64_t{i};
    const auto platform = u16_at(d, rec);
    const auto encoding = u16_at(d, rec + 2);
    const auto offset = u32_at(d, rec + 4);
    if (!platform || !encoding || !offset)
      continue;
    const uint64_t sub = base + *offset;
    const auto format = u16_at(d, sub);
    if (!format || (*format != 4 && *format != 12))
      continue;
    const int score = cmap_score(*platform, *encoding, *format);
    // The strict comparison keeps the earliest record when scores tie.
    if (score > best_score) {
      best_score = score;
      // The stored offset counts from the start of the font data, not of the cmap table, as
      // cmap_glyph expects.
      best = CmapSubtable{static_cast<std::size_t>(sub), *format};
    }
  }
  return best;
}

std::optional<uint16_t> cmap_glyph(std::span<const uint8_t> d, std::size_t subtable,
                                   uint16_t format, uint32_t code_point) {
  switch (format) {
  case 4:
    return format4_glyph(d, subtable, code_point);
  case 12:
    return format12_glyph(d, subtable, code_point);
  default:
    return std::nullopt;
  }
}

std::optional<CmapSubtable> Font::select_cmap() const {
  const auto t = table(tag("cmap"));
  if (!t)
    return std::nullopt;
  return select_best_cmap(data, t->offset);
}

std::optional<uint16_t> Font::glyph_for_char(char32_t c) const {
  if (!cmap)
    return std::nullopt;
  const auto g = cmap_glyph(data, cmap->offset, cmap->format, static_cast<uint32_t>(c));
  // Glyph 0 is reported as unmapped, so callers see one result for both kinds of miss.
  if (!g || *g == 0)
    return std::nullopt;
  return g;
}

} // namespace font
