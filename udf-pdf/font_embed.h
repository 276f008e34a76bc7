// One font of an exported document as PDF objects: a Type0 font with the
// Identity-H encoding over a CIDFontType2 descendant whose embedded TrueType
// program keeps every glyph at its own id (the page content shows glyph ids
// as two-byte codes), its font descriptor and a ToUnicode CMap.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "font/font.h"
#include "udf-pdf/pdf_writer.h"

namespace udf_pdf::font_embed {

// A glyph and the character of its first use.
using ToUnicodePair = std::pair<uint16_t, char32_t>;

// Longest font name written: the names of PDF files are at most 127 bytes.
inline constexpr std::size_t kMaxFontNameBytes = 127;

// Writes the five objects base … base + 4 (font, descendant, descriptor,
// font program, ToUnicode map) and returns `base`. The caller keeps
// 1 ≤ base and base + 4 ≤ kMaxObjectId.
int32_t embed_font(PdfWriter& writer, int32_t base, const font::Font& face, std::string_view family,
                   std::span<const uint16_t> glyphs, std::span<const ToUnicodePair> to_unicode);

// embed_font in two steps: what the objects hold, made apart from the
// writer (the subset and the compression, the costly part, so that the
// fonts of an export can be made on several threads), and then the writing.
struct FontObjects {
  std::string name; // BaseFont and FontName: the tag, "+", the family
  Array widths;     // /W
  bool italic = false;
  float ascent = 0;
  float descent = 0;
  int64_t length1 = 0;          // bytes of the font program
  std::vector<uint8_t> program; // zlib stream of the program
  std::vector<uint8_t> cmap;    // zlib stream of the ToUnicode CMap
};
FontObjects make_font_objects(const font::Font& face, std::string_view family,
                              std::span<const uint16_t> glyphs,
                              std::span<const ToUnicodePair> to_unicode);
int32_t write_font_objects(PdfWriter& writer, int32_t base, const FontObjects& font);

// The FNV-1a hash of the family's bytes and then of each glyph id (one
// step per id) that names a subset.
uint32_t subset_hash(std::string_view family, std::span<const uint16_t> glyphs);
// Six capital letters: letter i is 'A' + ((hash >> 5i) mod 26).
std::string subset_tag(uint32_t hash);

// The ToUnicode CMap text, blocks of at most 100 entries.
std::string to_unicode_cmap(std::span<const ToUnicodePair> pairs);

} // namespace udf_pdf::font_embed
