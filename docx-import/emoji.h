// Emoji removal for text taken from Word documents: UDF readers cannot show
// emoji, so emoji, emoji sequences and the invisible code points that belong
// to them are taken out, a few typographic symbols kept in their plain form,
// and the number removed reported for the conversion report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace docx_import::emoji {

struct CodePointRange {
  uint32_t first = 0;
  uint32_t last = 0; // inclusive
};

// The code points that Unicode 16.0 marks Extended_Pictographic and that are
// Emoji=Yes or unassigned, merged into ranges, sorted, non-overlapping.
extern const std::array<CodePointRange, 156> EMOJI_RANGES;

bool is_pictographic(char32_t c);

struct Stripped {
  std::string text;      // the cleaned text, when `changed`
  bool changed = false;  // false: the input is already clean and was not copied
  std::size_t count = 0; // emoji units removed or reduced

  std::string_view view(std::string_view input) const { return changed ? text : input; }
};

// Never fails; the common text without any candidate code point costs one
// decoding walk and no allocation.
Stripped strip_emoji(std::string_view text);

} // namespace docx_import::emoji
