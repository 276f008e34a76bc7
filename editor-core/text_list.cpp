// Typed list markers: the marker grammar, bodies, Roman numerals, level
// markers, format codes and the NumberType mapping.
#include "editor-core/text_list.h"

#include <algorithm>
#include <array>

#include "base/utf.h"

namespace editor_core::text_list {
namespace {

struct RomanSymbol {
  std::string_view text;
  uint64_t value;
};
// Sorted from the largest value down, with each two-letter pair ahead of its own first letter, so
// "cm" is tried before "c". roman() and roman_value() both walk the table once from top to bottom
// and depend on this order.
constexpr std::array<RomanSymbol, 13> kRomanTable = {{
    {"m", 1000},
    {"cm", 900},
    {"d", 500},
    {"cd", 400},
    {"c", 100},
    {"xc", 90},
    {"l", 50},
    {"xl", 40},
    {"x", 10},
    {"ix", 9},
    {"v", 5},
    {"iv", 4},
    {"i", 1},
}};

bool is_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
bool is_lower(char32_t c) {
  return c >= U'a' && c <= U'z';
}
bool is_upper(char32_t c) {
  return c >= U'A' && c <= U'Z';
}
bool is_alnum(char32_t c) {
  return is_digit(c) || is_lower(c) || is_upper(c);
}

// An empty string gives false, unlike std::all_of, so an empty body never passes as digits or
// letters. Bytes of multi-byte UTF-8 widen to 0x80 and above and fail the ASCII tests.
template <typename Pred> bool all_of(std::string_view s, Pred pred) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) {
    return pred(static_cast<char32_t>(static_cast<unsigned char>(c)));
  });
}

bool one_letter_repeated(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) { return c == s[0]; });
}

// Decimal value of ASCII digits; callers bound the length so it cannot wrap.
uint64_t decimal_value(std::u32string_view digits) {
  uint64_t v = 0;
  for (char32_t c : digits) {
    v = v * 10 + static_cast<uint64_t>(c - U'0');
  }
  return v;
}

// The cast drops the high bits, so the input must be ASCII. parse_single ensures this by passing
// characters that satisfied is_alnum.
std::string ascii(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// The first kMarkerScanChars characters of the text.
std::u32string head_chars(std::string_view text) {
  std::u32string out;
  for (char32_t c : base::utf8_chars(text)) {
    if (out.size() == kMarkerScanChars) {
      break;
    }
    out.push_back(c);
  }
  return out;
}

// Reads groups of digits, each closed by a dot, until a tab follows a dot. "1.2.\t" gives levels
// {1, 2}, body "1.2" and length 5. A lone "1.\t" has a single level and is left to parse_single.
std::optional<ParsedMarker> parse_multi_level(std::u32string_view s) {
  std::vector<uint64_t> levels;
  std::size_t i = 0;
  while (true) {
    const std::size_t group_start = i;
    while (i < s.size() && is_digit(s[i])) {
      ++i;
    }
    const std::size_t digits = i - group_start;
    // The group must have 1 to 6 digits and a dot right behind it. The length limit also keeps the
    // value below one million, well inside uint64_t.
    if (digits == 0 || digits > 6 || i >= s.size() || s[i] != U'.') {
      return std::nullopt;
    }
    levels.push_back(decimal_value(s.substr(group_start, digits)));
    ++i; // the dot
    if (i >= s.size()) {
      return std::nullopt;
    }
    // Anything but a tab here starts another group, and the next pass rejects it if it is not a
    // digit.
    if (s[i] == U'\t') {
      break;
    }
  }
  if (levels.size() < 2) {
    return std::nullopt;
  }
  ParsedMarker m;
  m.suffix = U'.';
  // The body is rebuilt from the numbers, so leading zeros disappear: "01.2." has the body "1.2".
  // The length still counts the characters as typed.
  for (std::size_t k = 0; k < levels.size(); ++k) {
    if (k > 0) {
      m.body.push_back('.');
    }
    m.body += std::to_string(levels[k]);
  }
  m.levels = std::move(levels);
  // i stands on the tab, so adding one includes it.
  m.length = i + 1;
  return m;
}

// Accepts one run of digits or letters, then ')' or '.', then a tab.
std::optional<ParsedMarker> parse_single(std::u32string_view s) {
  std::size_t n = 0;
  while (n < s.size() && is_alnum(s[n])) {
    ++n;
  }
  // The longest letter body that ListFormat::body writes has 16 letters, and the longest Roman
  // numeral below 4000 (mmmdccclxxxviii) has 15, so both can be read back.
  if (n == 0 || n > 16) {
    return std::nullopt;
  }
  const std::u32string_view head = s.substr(0, n);
  const bool digits = std::all_of(head.begin(), head.end(), is_digit);
  const bool lower = std::all_of(head.begin(), head.end(), is_lower);
  const bool upper = std::all_of(head.begin(), head.end(), is_upper);
  // The run must be all digits, at most 8 of them, or letters of one case. Mixed runs such as "1a"
  // or "Ab" are ordinary text.
  if (!(digits && n <= 8) && !lower && !upper) {
    return std::nullopt;
  }
  // The size test comes first because it makes both s[n] and s[n + 1] valid to read.
  if (n + 1 >= s.size() || (s[n] != U')' && s[n] != U'.') || s[n + 1] != U'\t') {
    return std::nullopt;
  }
  const std::string body = ascii(head);
  // Keeps words from passing as markers: "iv" is a numeral and "bb" a repeated letter, but "etc"
  // is neither. A single letter needs no such test.
  if (!digits && n >= 2 && !roman_value(body) && !one_letter_repeated(body)) {
    return std::nullopt;
  }
  ParsedMarker m;
  m.suffix = s[n];
  m.body = body;
  m.length = n + 2;
  return m;
}

// The middle part of a "NumberType" value. Bullets have none, and number_type_for returns before
// asking for one.
const char* kind_word(KindTag tag) {
  switch (tag) {
  case KindTag::Number:
    return "NUMBER";
  case KindTag::CharSmall:
    return "CHAR_SMALL";
  case KindTag::CharBig:
    return "CHAR_BIG";
  case KindTag::RomanSmall:
    return "ROMAN_SMALL";
  case KindTag::RomanBig:
    return "ROMAN_BIG";
  case KindTag::Bullet:
    break;
  }
  return "";
}

} // namespace

bool is_bullet_char(char32_t c) {
  return std::find(std::begin(kBullets), std::end(kBullets), c) != std::end(kBullets);
}

std::optional<ParsedMarker> parse_marker(std::string_view text) {
  const std::u32string s = head_chars(text);
  if (s.empty()) {
    return std::nullopt;
  }
  if (is_bullet_char(s[0])) {
    // A bullet character counts only with a tab directly behind it, so a paragraph opening with an
    // en dash and a space has no marker.
    if (s.size() < 2 || s[1] != U'\t') {
      return std::nullopt;
    }
    ParsedMarker m;
    m.suffix = U' ';
    m.bullet = s[0];
    m.body = base::encode_utf8(s[0]);
    m.length = 2;
    return m;
  }
  if (auto m = parse_multi_level(s)) {
    return m;
  }
  return parse_single(s);
}

std::string ListFormat::body(ListKind kind, uint64_t n) {
  switch (kind.tag) {
  case KindTag::Bullet:
    return base::encode_utf8(kind.bullet);
  case KindTag::Number:
    return std::to_string(n);
  case KindTag::CharSmall:
  case KindTag::CharBig: {
    // Letters start at 1. Zero must leave here, because n - 1 would wrap around.
    if (n == 0) {
      return {};
    }
    const char first = kind.tag == KindTag::CharSmall ? 'a' : 'A';
    // The letter cycles through the alphabet and is repeated once more per full cycle. For 28, 27
    // % 26 picks 'b' and 27 / 26 + 1 gives two of them: "bb".
    const char letter = static_cast<char>(first + static_cast<int>((n - 1) % 26));
    // The repetition is capped at 16 letters.
    const uint64_t times = std::min<uint64_t>((n - 1) / 26, 15) + 1;
    // With the cap, numbers above 416 reuse the 16-letter bodies: 417 yields the same text as 391.
    return std::string(static_cast<std::size_t>(times), letter);
  }
  case KindTag::RomanSmall:
    return roman(n, false);
  case KindTag::RomanBig:
    return roman(n, true);
  }
  return {};
}

// For a bullet neither n nor the suffix has any effect on the text.
std::string ListFormat::marker(uint64_t n) const {
  if (kind.is_bullet()) {
    return base::encode_utf8(kind.bullet) + "\t";
  }
  std::string out = body(kind, n);
  base::append_utf8(out, suffix);
  out.push_back('\t');
  return out;
}

// The body for 1 identifies the kind: "1", "a", "A", "i" or "I". from_code switches on exactly
// these characters, so the two must change together.
std::string ListFormat::code() const {
  if (kind.is_bullet()) {
    return base::encode_utf8(kind.bullet);
  }
  std::string out = body(kind, 1);
  base::append_utf8(out, suffix);
  return out;
}

std::optional<ListFormat> ListFormat::from_code(std::string_view code) {
  std::u32string s;
  for (char32_t c : base::utf8_chars(code)) {
    s.push_back(c);
    // Valid codes have one or two characters, so a third one settles the matter without reading
    // the rest.
    if (s.size() > 2) {
      return std::nullopt;
    }
  }
  if (s.size() == 1 && is_bullet_char(s[0])) {
    return ListFormat{U' ', ListKind::make_bullet(s[0])};
  }
  if (s.size() != 2 || (s[1] != U')' && s[1] != U'.')) {
    return std::nullopt;
  }
  KindTag tag;
  switch (s[0]) {
  case U'1':
    tag = KindTag::Number;
    break;
  case U'a':
    tag = KindTag::CharSmall;
    break;
  case U'A':
    tag = KindTag::CharBig;
    break;
  // In a code, "i" always means Roman numerals, since the letter kinds are written with "a" and
  // "A".
  case U'i':
    tag = KindTag::RomanSmall;
    break;
  case U'I':
    tag = KindTag::RomanBig;
    break;
  default:
    return std::nullopt;
  }
  return ListFormat{s[1], ListKind::of(tag)};
}

std::string level_marker(const ListFormat& format, std::span<const uint64_t> counters,
                         std::size_t level) {
  // top is at least 1 even for empty counters, which keeps the bounds given to std::clamp in
  // order. Reversed bounds would be undefined behaviour.
  const std::size_t top = std::max<std::size_t>(counters.size(), 2) - 1;
  level = std::clamp<std::size_t>(level, 1, top);
  const auto counter = [&](std::size_t k) -> uint64_t {
    return k < counters.size() ? counters[k] : 0;
  };
  if (format.kind.is_bullet()) {
    // The default bullet changes with depth: • at level 1, ◦ at 2, ■ at 3, and • again at 4. Other
    // bullets stay the same at all levels.
    if (format.kind.bullet == kDefaultBullet) {
      static constexpr char32_t kCycle[] = {U'\u2022', U'\u25E6', U'\u25A0'};
      return base::encode_utf8(kCycle[(level - 1) % 3]) + "\t";
    }
    return format.marker(1);
  }
  // Below the first level the "1." format spells out the whole path: counters {0, 1, 2} at level 2
  // give "1.2.\t". Other formats, "1)" among them, show the counter of their own level alone.
  if (format.kind.tag == KindTag::Number && format.suffix == U'.' && level > 1) {
    std::string out;
    for (std::size_t k = 1; k <= level; ++k) {
      out += std::to_string(counter(k));
      out.push_back('.');
    }
    out.push_back('\t');
    return out;
  }
  // A counter that has not started yet is shown as 1.
  const uint64_t m = counter(level);
  return format.marker(m == 0 ? 1 : m);
}

// Takes the largest symbol that still fits until nothing is left: 1994 becomes m (994 left), cm
// (94), xc (4), iv. Outside 1 to 3999 the digits come back, and roman_value relies on that to
// refuse such totals.
std::string roman(uint64_t n, bool upper) {
  if (n == 0 || n >= 4000) {
    return std::to_string(n);
  }
  std::string out;
  for (const auto& sym : kRomanTable) {
    while (n >= sym.value) {
      out += sym.text;
      n -= sym.value;
    }
  }
  if (upper) {
    for (char& c : out) {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

// Adds up symbols in table order, then converts the total back and compares. "iiii" adds up to 4,
// but 4 is written "iv", so it is refused. "mmmm" fails too, because roman(4000) returns digits.
std::optional<uint64_t> roman_value(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  std::string_view rest = lower;
  uint64_t total = 0;
  for (const auto& sym : kRomanTable) {
    while (rest.starts_with(sym.text)) {
      total += sym.value;
      rest.remove_prefix(sym.text.size());
    }
  }
  if (!rest.empty() || total == 0 || roman(total, false) != lower) {
    return std::nullopt;
  }
  return total;
}

std::optional<uint64_t> value_in(const ParsedMarker& marker, ListKind kind) {
  const std::string_view body = marker.body;
  switch (kind.tag) {
  case KindTag::Bullet:
    // The value 1 merely says that the bullet matches; a different bullet character counts as
    // another kind.
    if (marker.bullet && *marker.bullet == kind.bullet) {
      return 1;
    }
    return std::nullopt;
  case KindTag::Number:
    // The last number is the item's own position, so "1.2." has the value 2.
    if (marker.is_multi_level()) {
      return marker.levels.back();
    }
    // Bodies of single items have at most 8 digits, so this cannot wrap.
    if (body.size() <= 19 && all_of(body, is_digit)) {
      std::u32string digits(body.begin(), body.end());
      return decimal_value(digits);
    }
    return std::nullopt;
  case KindTag::CharSmall:
  case KindTag::CharBig: {
    const bool small = kind.tag == KindTag::CharSmall;
    if (!(small ? all_of(body, is_lower) : all_of(body, is_upper)) || !one_letter_repeated(body)) {
      return std::nullopt;
    }
    const char first = small ? 'a' : 'A';
    // The inverse of ListFormat::body for letters: "bb" is (2 - 1) * 26 + 1 + 1 = 28.
    return static_cast<uint64_t>(body.size() - 1) * 26 + static_cast<uint64_t>(body[0] - first) + 1;
  }
  case KindTag::RomanSmall:
    // roman_value ignores case, so the case that separates the two Roman kinds has to be checked
    // first.
    if (!all_of(body, is_lower)) {
      return std::nullopt;
    }
    return roman_value(body);
  case KindTag::RomanBig:
    if (!all_of(body, is_upper)) {
      return std::nullopt;
    }
    return roman_value(body);
  }
  return std::nullopt;
}

// Judges the marker without its neighbours. Editor::resolve_list_format applies this to the first
// item of a run to settle ambiguous letters.
ListKind guess_kind(const ParsedMarker& marker) {
  if (marker.bullet) {
    return ListKind::make_bullet(*marker.bullet);
  }
  const std::string_view body = marker.body;
  if (marker.is_multi_level() || all_of(body, is_digit)) {
    return ListKind::of(KindTag::Number);
  }
  const bool upper = all_of(body, is_upper);
  const ListKind roman_kind = ListKind::of(upper ? KindTag::RomanBig : KindTag::RomanSmall);
  const ListKind letter_kind = ListKind::of(upper ? KindTag::CharBig : KindTag::CharSmall);
  if (body.size() == 1) {
    // Among single letters, "i" alone is taken as Roman, since a Roman list begins with it. "c" or
    // "v" is taken as a letter.
    return body[0] == 'i' || body[0] == 'I' ? roman_kind : letter_kind;
  }
  // Longer bodies prefer the Roman reading: "cc" is taken as 200, while "bb" is no numeral and
  // falls to letters.
  return roman_value(body) ? roman_kind : letter_kind;
}

std::string number_type_for(char32_t suffix, ListKind kind, bool multi_level) {
  if (kind.is_bullet()) {
    return {};
  }
  // Plain "1." is the default and is expressed by an empty value; its multi-level form has a name
  // of its own.
  if (kind.tag == KindTag::Number && suffix == U'.') {
    return multi_level ? "NUMBER_TYPE_NUMBER_DOT_3" : "";
  }
  std::string out = "NUMBER_TYPE_";
  out += kind_word(kind.tag);
  out += suffix == U')' ? "_PARANTHESE" : "_DOT";
  return out;
}

// Looks for name fragments anywhere in the value, so "NUMBER_TYPE_ROMAN_BIG_PARANTHESE" gives
// "I)". Unknown or empty input keeps the defaults and gives "1.". The multi-level value also comes
// back as plain "1.", as ListFormat has no field for it.
ListFormat format_for_number_type(std::string_view v) {
  KindTag tag = KindTag::Number;
  if (v.find("CHAR_SMALL") != std::string_view::npos) {
    tag = KindTag::CharSmall;
  } else if (v.find("CHAR_BIG") != std::string_view::npos) {
    tag = KindTag::CharBig;
  } else if (v.find("ROMAN_SMALL") != std::string_view::npos) {
    tag = KindTag::RomanSmall;
  } else if (v.find("ROMAN_BIG") != std::string_view::npos) {
    tag = KindTag::RomanBig;
  }
  // "D_PARANTHESE" also reads as ")", and "TRE" as ".".
  const char32_t suffix = v.find("PARANTHESE") != std::string_view::npos ? U')' : U'.';
  return ListFormat{suffix, ListKind::of(tag)};
}

} // namespace editor_core::text_list
