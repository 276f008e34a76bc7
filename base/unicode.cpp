// Lookups into the generated Unicode tables: a two-level table of property
// records for every code point, and a sorted table of full case mappings
// searched only for code points whose record says they have one.
#include "base/unicode.h"

#include <algorithm>
#include <string_view>

#include "base/utf.h"

namespace base::unicode {
namespace {

// A code point's 16-bit record carries its general category in the low five bits and yes/no
// properties above them, so the category and property queries each mask the same lookup. Case
// mapping adds a second step: the record's case bit decides whether the sorted rows are searched,
// and the chosen column holds either one code point or a packed reference to a sequence. The
// string functions decode UTF-8, map each character and encode it again, while the trims return
// views into the caller's buffer.
struct CaseRow {
  uint32_t code_point;
  uint32_t upper;
  uint32_t lower;
  uint32_t title;
};

#include "base/unicode_tables.inc"

// Record bits, as the generator writes them.
constexpr uint16_t kCategoryMask = 0x1F;
constexpr uint16_t kWhiteSpace = 1 << 5;
constexpr uint16_t kAlphabetic = 1 << 6;
constexpr uint16_t kUppercase = 1 << 7;
constexpr uint16_t kLowercase = 1 << 8;
// A row in kCaseRows is reachable only if its code point has this bit.
constexpr uint16_t kHasCase = 1 << 9;

uint16_t record(char32_t c) {
  if (c > kMaxCodePoint) {
    // Beyond the tables the record is a bare category with no property bits, so such a value has
    // no properties and maps to itself.
    return static_cast<uint16_t>(GeneralCategory::kCn);
  }
  const uint32_t block = kStage1[c >> kBlockShift];
  // Stage one names a block, and the low bits of c pick the entry within it. If kBlockShift were
  // 8, U+0130 would read kStage1[1], then entry 0x30 of that block.
  const uint32_t slot = (block << kBlockShift) | (c & ((1u << kBlockShift) - 1));
  return kRecords[kStage2[slot]];
}

const CaseRow* find_case_row(char32_t c) {
  if ((record(c) & kHasCase) == 0) {
    return nullptr;
  }
  const CaseRow* end = kCaseRows + std::size(kCaseRows);
  const CaseRow* row = std::lower_bound(
      kCaseRows, end, c, [](const CaseRow& r, char32_t v) { return r.code_point < v; });
  // lower_bound gives the first row not below c, which may be the end or a later code point, so
  // both are checked.
  return row != end && row->code_point == c ? row : nullptr;
}

CaseMapping decode_mapping(uint32_t value) {
  if ((value & kMultiFlag) == 0) {
    return CaseMapping(static_cast<char32_t>(value));
  }
  // A packed value keeps the length in bits 16 and 17 and the start index in the low 16 bits:
  // length 2 at index 5 yields kCaseMulti[5] and kCaseMulti[6].
  const std::size_t length = (value >> 16) & 0x3;
  const std::size_t index = value & 0xFFFF;
  return CaseMapping(kCaseMulti + index, length);
}

template <class Pick> CaseMapping map_case(char32_t c, Pick pick) {
  const CaseRow* row = find_case_row(c);
  return row == nullptr ? CaseMapping(c) : decode_mapping(pick(*row));
}

// Maps text character by character; ASCII bytes go through `ascii` directly,
// since most document text is ASCII.
template <class Ascii, class Map>
std::string map_string(std::string_view text, Ascii ascii, Map map) {
  std::string out;
  // Only an estimate, since mappings can change the byte length: U+0130 takes two bytes, its
  // lowercase "i" + U+0307 three.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      out.push_back(ascii(static_cast<char>(b)));
      ++pos;
      continue;
    }
    const DecodedChar d = decode_utf8_char(text, pos);
    for (char32_t m : map(d.value)) {
      append_utf8(out, m);
    }
    pos += d.length;
  }
  return out;
}

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

} // namespace

CaseMapping::CaseMapping(const char32_t* chars, std::size_t n) {
  // The clamp keeps the copy inside chars_, and size_ must be set first because the copy uses it.
  size_ = static_cast<uint8_t>(std::min<std::size_t>(n, 3));
  std::copy(chars, chars + size_, chars_);
}

std::string_view unicode_version() {
  return kTableVersion;
}

GeneralCategory general_category(char32_t c) {
  return static_cast<GeneralCategory>(record(c) & kCategoryMask);
}

std::string_view category_code(GeneralCategory category) {
  // Indexed by the enum's value, so the order must match GeneralCategory.
  static constexpr std::string_view kCodes[] = {
      "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
      "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};
  const auto i = static_cast<std::size_t>(category);
  return i < std::size(kCodes) ? kCodes[i] : std::string_view("Cn");
}

bool is_whitespace(char32_t c) {
  if (c < 0x80) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
  }
  return (record(c) & kWhiteSpace) != 0;
}
bool is_alphabetic(char32_t c) {
  return (record(c) & kAlphabetic) != 0;
}
bool is_uppercase(char32_t c) {
  return (record(c) & kUppercase) != 0;
}
bool is_lowercase(char32_t c) {
  return (record(c) & kLowercase) != 0;
}
bool is_numeric(char32_t c) {
  const auto cat = general_category(c);
  return cat == GeneralCategory::kNd || cat == GeneralCategory::kNl || cat == GeneralCategory::kNo;
}

CaseMapping to_upper(char32_t c) {
  return map_case(c, [](const CaseRow& r) { return r.upper; });
}
CaseMapping to_lower(char32_t c) {
  return map_case(c, [](const CaseRow& r) { return r.lower; });
}
CaseMapping to_title(char32_t c) {
  return map_case(c, [](const CaseRow& r) { return r.title; });
}

std::string to_upper_str(std::string_view text) {
  return map_string(text, ascii_upper, [](char32_t c) { return to_upper(c); });
}
std::string to_lower_str(std::string_view text) {
  return map_string(text, ascii_lower, [](char32_t c) { return to_lower(c); });
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const DecodedChar d = decode_utf8_char(text, pos);
    // An invalid byte ends the trim and stays in the result.
    if (!d.valid || !is_whitespace(d.value)) {
      break;
    }
    pos += d.length;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last character (at most 4 bytes).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const DecodedChar d = decode_utf8_char(text, start);
    // The decoded character must reach exactly to end. For bytes 20 80 the step back lands on the
    // space, whose length 1 falls short of 2, so the stray byte is kept.
    if (!d.valid || start + d.length != end || !is_whitespace(d.value)) {
      break;
    }
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

} // namespace base::unicode
