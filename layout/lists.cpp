// List numbering and marker placement. Kinds and suffixes are found by
// case-sensitive substring tests of "NumberType", never by parsing it, so any
// text that contains the words works. "PARANTHESE" is spelled as stored files
// spell it.
#include "layout/lists.h"

#include <algorithm>

#include "base/numeric.h"
#include "base/utf.h"
#include "font/font.h"
#include "shape/shape.h"
#include "udf-model/text_rules.h"

namespace layout {
namespace {

// Plain substring search, so the order in which callers test words matters wherever one word
// contains another.
bool has(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Body kinds of the deeper levels; index = clamped level.
constexpr std::string_view kLevelKinds[kMaxListLevel + 1] = {
    "", "", "CHAR_SMALL", "ROMAN_SMALL", "CHAR_BIG", "ROMAN_BIG", "CHAR_SMALL"};

struct RomanPair {
  uint32_t value;
  std::string_view letters;
};
// Values must stay in descending order with the subtractive pairs (cm, cd, xc and so on) in place,
// because the conversion takes the largest value that still fits.
constexpr RomanPair kRoman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                {5, "v"},    {4, "iv"},   {1, "i"}};
constexpr uint32_t kRomanMax = 3999;

// The marker gap ends at most this far left of the text edge.
constexpr float kMaxMarkerInset = 4.0f;
constexpr float kMarkerInsetFraction = 0.25f;

} // namespace

uint64_t list_level(const udf_model::AttrMap& attrs) {
  const auto it = attrs.find(kListLevelKey);
  if (it == attrs.end()) {
    return 1;
  }
  // Parsing stays in 64 bits here; the clamp to the deepest level happens later, when the number
  // is made.
  return udf_model::parse_unsigned(it->second.view()).value_or(1);
}

std::optional<std::string_view> number_type(const udf_model::AttrMap& attrs) {
  const auto it = attrs.find(kNumberTypeKey);
  if (it == attrs.end()) {
    return std::nullopt;
  }
  // A present but empty value comes back as an empty view, not as nullopt; both end up as decimal
  // with a full stop.
  return it->second.view();
}

std::string alpha_numeral(uint32_t n, bool upper) {
  std::string out;
  const char first = upper ? 'A' : 'a';
  while (n > 0) {
    // Subtracting 1 first makes the digits run from 0 to 25 with no zero letter. For 28, m is 27
    // and gives "b", then n is 1 and gives "a"; reversed, that reads "ab".
    const uint32_t m = n - 1;
    out.push_back(static_cast<char>(first + m % 26));
    n = m / 26;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::string roman_numeral(uint32_t n, bool upper) {
  if (n == 0 || n > kRomanMax) {
    return std::to_string(n);
  }
  std::string out;
  for (const RomanPair& pair : kRoman) {
    // 1994 takes m, cm, xc and iv in turn, giving "mcmxciv".
    while (n >= pair.value) {
      out += pair.letters;
      n -= pair.value;
    }
  }
  if (upper) {
    for (char& c : out) {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

std::string numeral_body(uint32_t n, std::string_view kind) {
  if (has(kind, "CHAR_SMALL")) {
    return alpha_numeral(n, false);
  }
  if (has(kind, "CHAR_BIG")) {
    return alpha_numeral(n, true);
  }
  if (has(kind, "ROMAN_SMALL")) {
    return roman_numeral(n, false);
  }
  if (has(kind, "ROMAN_BIG")) {
    return roman_numeral(n, true);
  }
  return std::to_string(n);
}

std::string apply_list_suffix(std::string_view body, std::string_view kind) {
  std::string out;
  // This test must come before the next one, since "D_PARANTHESE" also contains "PARANTHESE".
  if (has(kind, "D_PARANTHESE")) {
    out.append("(").append(body).append(")");
  } else if (has(kind, "PARANTHESE")) {
    out.append(body).append(")");
  } else if (has(kind, "TRE")) {
    out.append(body).append("-");
  } else {
    out.append(body).append(".");
  }
  return out;
}

std::string list_number_for(ListCounters& counters, uint64_t level,
                            std::optional<std::string_view> kind) {
  // The clamp is done in 64 bits before narrowing, so a huge level cannot wrap to a small one
  // where size_t is 32 bits.
  const std::size_t d =
      level == 0 ? 1 : static_cast<std::size_t>(std::min<uint64_t>(level, kMaxListLevel));
  auto& c = counters.counters;
  c[d] += 1;
  // A new item restarts the numbering below it. Shallower counters are left alone, so they stay 0
  // if no item of their level came before.
  for (std::size_t deeper = d + 1; deeper <= kMaxListLevel; ++deeper) {
    c[deeper] = 0;
  }
  const std::string_view k = kind.value_or(std::string_view());
  // These kinds join the counters of levels 1 to d and ignore the suffix words: counters 2 and 3
  // at level 2 give "2.3." in decimal.
  if (has(k, "_2") || has(k, "_3")) {
    std::string out;
    for (std::size_t i = 1; i <= d; ++i) {
      if (i > 1) {
        out += '.';
      }
      out += numeral_body(c[i], k);
    }
    out += '.';
    return out;
  }
  // Only level 1 takes its numeral from the paragraph's kind; deeper levels use the fixed table,
  // while the suffix still follows the kind. The fourth item at level 3 with "PARANTHESE" gives
  // "iv)".
  const std::string body = d == 1 ? numeral_body(c[1], k) : numeral_body(c[d], kLevelKinds[d]);
  return apply_list_suffix(body, k);
}

std::vector<MarkerGlyph> list_marker_glyphs(const udf_model::ParagraphStyle& paragraph,
                                            const ResolvedStyle& style, FontResolver& resolver,
                                            float x_text, std::string_view number_text) {
  const font::Font& font = resolver.resolve(style.family, style.bold, style.italic);
  const float scale = font_scale(style.size, font);
  // Clamping hanging at 0 keeps the gap from going negative.
  const float gap = base::fmax(base::fmax(paragraph.hanging, 0.0f), paragraph.left_indent);
  const float inset = base::fmin(gap * kMarkerInsetFraction, kMaxMarkerInset);
  std::vector<MarkerGlyph> out;
  if (paragraph.bulleted) {
    const auto shaped = shape::shape_run(font, base::encode_utf8(kBullet));
    if (shaped.empty()) {
      return out;
    }
    const float advance = scale * static_cast<float>(shaped.front().advance);
    // With x_text 100 and gap 18 the inset is 4, so an advance of 10 starts at 86. An advance of
    // 20 would start at 76, is held at 82 and runs past the text edge.
    const float x = base::fmax(x_text - inset - advance, x_text - gap);
    out.push_back({x, shaped.front().glyph, advance});
    return out;
  }
  if (number_text.empty() || !paragraph.numbered) {
    return out;
  }
  const auto shaped = shape::shape_run(font, number_text);
  // The total width is needed before any glyph is placed, because the marker is aligned by its
  // right end.
  float width = 0.0f;
  for (const auto& g : shaped) {
    width += scale * static_cast<float>(g.advance);
  }
  float x = base::fmax(x_text - inset - width, x_text - gap);
  out.reserve(shaped.size());
  for (const auto& g : shaped) {
    const float advance = scale * static_cast<float>(g.advance);
    out.push_back({x, g.glyph, advance});
    x += advance;
  }
  return out;
}

} // namespace layout
