// Glyph runs: the character-by-character mapping that the layout engine
// measures text with, and falls back to other fonts from on glyph 0.
#include "shape/shape.h"

#include <array>
#include <bitset>
#include <string_view>

#include "base/utf.h"

namespace shape {

namespace {

// Characters below this are looked up once per run and then remembered:
// running text in Latin script (Turkish letters included) repeats a few
// dozen characters thousands of times, and each lookup walks the cmap.
constexpr char32_t kRemembered = 0x250;

class Mapper {
public:
  explicit Mapper(const font::Font& font) : font_(font) {}

  void append(std::vector<ShapedGlyph>& out, std::size_t index, char32_t c) {
    if (c >= kRemembered) {
      const uint16_t glyph = glyph_of(c);
      out.push_back({index, c, glyph, advance_of(glyph)});
      return;
    }
    if (!known_[c]) {
      const uint16_t glyph = glyph_of(c);
      glyphs_[c] = glyph;
      advances_[c] = advance_of(glyph);
      known_[c] = true;
    }
    out.push_back({index, c, glyphs_[c], advances_[c]});
  }

private:
  uint16_t glyph_of(char32_t c) const { return font_.glyph_for_char(c).value_or(0); }
  uint16_t advance_of(uint16_t glyph) const { return font_.advance(glyph).value_or(0); }

  const font::Font& font_;
  std::bitset<kRemembered> known_;
  std::array<uint16_t, kRemembered> glyphs_;
  std::array<uint16_t, kRemembered> advances_;
};

} // namespace

std::vector<ShapedGlyph> shape_run(const font::Font& font, std::string_view text) {
  std::vector<ShapedGlyph> out;
  out.reserve(text.size() / 4 < 4 ? 4 : text.size() / 4);
  Mapper mapper(font);
  std::size_t index = 0;
  // Text reaching here is valid UTF-8; stray bytes would decode as U+FFFD.
  for (char32_t c : base::utf8_chars(text)) {
    mapper.append(out, index++, c);
  }
  return out;
}

void shape_chars(const font::Font& font, std::u32string_view text, std::vector<ShapedGlyph>& out) {
  out.clear();
  out.reserve(text.size());
  Mapper mapper(font);
  for (std::size_t i = 0; i < text.size(); ++i) {
    mapper.append(out, i, text[i]);
  }
}

} // namespace shape
