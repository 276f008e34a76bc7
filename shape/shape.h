// Text to glyph records: one record per character with the glyph id of one
// font and its advance in font units. This is the whole of shaping here: no
// kerning, ligatures, mark positioning or reordering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "font/font.h"

namespace shape {

struct ShapedGlyph {
  std::size_t index = 0; // position in the run, in characters (not bytes)
  char32_t ch = 0;       // the character itself
  uint16_t glyph = 0;    // 0 (.notdef) when the font does not map the character
  uint16_t advance = 0;  // font units, unscaled; 0 when it cannot be read
  bool operator==(const ShapedGlyph&) const = default;
};

// One record per character of UTF-8 `text`, in text order. Never fails:
// unmapped characters get glyph 0 and its advance; advance errors give 0.
// Points: advance * size / font.units_per_em, the caller's business.
std::vector<ShapedGlyph> shape_run(const font::Font& font, std::string_view text);

// The same records for text already decoded into characters, written into
// `out` (cleared first, its capacity kept): a paragraph is measured without
// encoding its characters to UTF-8 only to decode them again.
void shape_chars(const font::Font& font, std::u32string_view text, std::vector<ShapedGlyph>& out);

} // namespace shape
