// Glyph runs: the character-by-character mapping that the layout engine
// measures text with, and falls back to other fonts from on glyph 0.
#include "shape/shape.h"

#include "base/utf.h"

namespace shape {

std::vector<ShapedGlyph> shape_run(const font::Font& font, std::string_view text) {
  std::vector<ShapedGlyph> out;
  out.reserve(text.size() / 4 < 4 ? 4 : text.size() / 4);
  std::size_t index = 0;
  // Text reaching here is valid UTF-8; stray bytes would decode as U+FFFD.
  for (char32_t c : base::utf8_chars(text)) {
    const uint16_t glyph = font.glyph_for_char(c).value_or(0);
    const uint16_t advance = font.advance(glyph).value_or(0);
    out.push_back({index++, c, glyph, advance});
  }
  return out;
}

} // namespace shape
