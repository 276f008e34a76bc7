// List markers: which paragraphs carry one, the running numbers of a
// numbering context, the marker text (decimal, letters or roman numerals
// with one of four suffixes) and the marker glyphs left of the text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout/options.h"
#include "layout/style.h"
#include "udf-model/attr_keys.h"
#include "udf-model/document.h"

namespace layout {

using udf_model::kListLevelKey;
using udf_model::kNumberTypeKey;
inline constexpr std::size_t kMaxListLevel = 6;
inline constexpr char32_t kBullet = U'\u2022';

// The running numbers of one numbering context (the body, one table cell,
// one header or footer block): counter d belongs to list level d, index 0
// is unused.
struct ListCounters {
  std::array<uint32_t, kMaxListLevel + 1> counters{};
  void reset() { counters.fill(0); }
};

// One placed marker glyph.
struct MarkerGlyph {
  float x = 0; // absolute x of the glyph origin
  uint16_t glyph = 0;
  float advance = 0;
};

// The list level of a paragraph: "ListLevel" as unsigned decimal digits with
// an optional "+"; absent, empty, malformed or beyond 64 bits gives 1.
// Read in 64 bits on both targets so they number alike.
uint64_t list_level(const udf_model::AttrMap& attrs);
// "NumberType" of a paragraph, when present.
std::optional<std::string_view> number_type(const udf_model::AttrMap& attrs);

// Advances the counters for one numbered paragraph and returns its marker
// text. Level 0 counts as 1, levels above 6 as 6.
std::string list_number_for(ListCounters& counters, uint64_t level,
                            std::optional<std::string_view> kind);

// `n` in the kind named in `kind` ("CHAR_SMALL", "CHAR_BIG", "ROMAN_SMALL",
// "ROMAN_BIG" by substring, first hit wins), else decimal.
std::string numeral_body(uint32_t n, std::string_view kind);
// Bijective base 26: 1 "a", 26 "z", 27 "aa"; 0 gives the empty text.
std::string alpha_numeral(uint32_t n, bool upper);
// 1 to 3999 as roman numerals; any other value as decimal digits.
std::string roman_numeral(uint32_t n, bool upper);
// The body with the suffix the kind selects: "(B)", "B)", "B-" or "B.".
std::string apply_list_suffix(std::string_view body, std::string_view kind);

// The marker glyphs of a paragraph whose indented left edge is at x_text:
// the bullet for a bulleted paragraph, else `number_text` for a numbered one,
// else none. Only family, size, bold and italic of `style` are used.
std::vector<MarkerGlyph> list_marker_glyphs(const udf_model::ParagraphStyle& paragraph,
                                            const ResolvedStyle& style, FontResolver& resolver,
                                            float x_text, std::string_view number_text);

} // namespace layout
