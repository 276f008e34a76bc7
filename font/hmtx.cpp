// The hmtx table: advance widths in font units. Left side bearings are not
// read; glyphs past the long metrics share the last long metric's advance.
#include "font/font.h"
#include "font/internal.h"

namespace font {

std::expected<uint16_t, FontError> Font::advance(uint16_t glyph) const {
  // A face built by hand has no parsed record and is searched.
  const auto hmtx = hmtx_table ? hmtx_table : table(tag("hmtx"));
  if (!hmtx)
    return std::unexpected(FontError::missing_table("hmtx"));
  uint32_t index = glyph;
  if (glyph >= num_h_metrics)
    index = num_h_metrics == 0 ? 0 : num_h_metrics - 1u;
  const auto v = internal::u16_at(data, uint64_t{hmtx->offset} + 4 * uint64_t{index});
  if (!v)
    return std::unexpected(FontError::truncated());
  return *v;
}

} // namespace font
