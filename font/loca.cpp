// The loca table: where each glyph's bytes lie in glyf, and the glyph box
// from the glyph header. Entries are 16-bit (doubled) or 32-bit offsets from
// the start of glyf; an empty interval is a glyph without outline (a space).
#include "font/font.h"
#include "font/internal.h"

namespace font {

std::expected<std::optional<GlyphRange>, FontError> Font::glyph_range(uint16_t glyph) const {
  const auto& loca = loca_table;
  if (!loca)
    return std::unexpected(FontError::missing_table("loca"));
  const auto& glyf = glyf_table;
  if (!glyf)
    return std::unexpected(FontError::missing_table("glyf"));
  uint64_t start = 0;
  uint64_t end = 0;
  if (long_loca) {
    const uint64_t at = uint64_t{loca->offset} + 4 * uint64_t{glyph};
    const auto a = internal::u32_at(data, at);
    const auto b = internal::u32_at(data, at + 4);
    if (!a || !b)
      return std::unexpected(FontError::truncated());
    start = *a;
    end = *b;
  } else {
    const uint64_t at = uint64_t{loca->offset} + 2 * uint64_t{glyph};
    const auto a = internal::u16_at(data, at);
    const auto b = internal::u16_at(data, at + 2);
    if (!a || !b)
      return std::unexpected(FontError::truncated());
    start = 2 * uint64_t{*a};
    end = 2 * uint64_t{*b};
  }
  if (start >= end)
    return std::optional<GlyphRange>{};
  // An end past glyf is cut to it; the start is kept as written, so a glyph
  // that begins beyond glyf is read where it points (reads stay checked).
  const uint64_t capped_end = end < glyf->length ? end : uint64_t{glyf->length};
  return GlyphRange{glyf->offset + start, glyf->offset + capped_end};
}

std::expected<std::optional<GlyphBox>, FontError> Font::glyph_bbox(uint16_t glyph) const {
  auto range = glyph_range(glyph);
  if (!range)
    return std::unexpected(range.error());
  if (!*range)
    return std::optional<GlyphBox>{};
  const uint64_t s = (*range)->start;
  if (!internal::fits(data, s, 10))
    return std::unexpected(FontError::truncated());
  return GlyphBox{*internal::i16_at(data, s + 2), *internal::i16_at(data, s + 4),
                  *internal::i16_at(data, s + 6), *internal::i16_at(data, s + 8)};
}

} // namespace font
