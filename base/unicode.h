// Unicode character properties and case mappings for both targets, from
// tables generated at build time out of the Unicode Character Database
// (scripts/gen_unicode.py). They behave as Rust's char::is_whitespace,
// is_alphabetic, is_numeric, to_uppercase and to_lowercase do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base::unicode {

// The Unicode version of the tables, e.g. "15.0.0".
std::string_view unicode_version();

// In the order of the generator's table (scripts/gen_unicode.py).
enum class GeneralCategory : uint8_t {
  kLu, // uppercase letter
  kLl, // lowercase letter
  kLt, // titlecase letter
  kLm, // modifier letter
  kLo, // other letter
  kMn, // non-spacing mark
  kMc, // spacing mark
  kMe, // enclosing mark
  kNd, // decimal digit
  kNl, // letter number
  kNo, // other number
  kPc, // connector punctuation
  kPd, // dash
  kPs, // opening punctuation
  kPe, // closing punctuation
  kPi, // initial quote
  kPf, // final quote
  kPo, // other punctuation
  kSm, // math symbol
  kSc, // currency symbol
  kSk, // modifier symbol
  kSo, // other symbol
  kZs, // space separator
  kZl, // line separator
  kZp, // paragraph separator
  kCc, // control
  kCf, // format
  kCs, // surrogate
  kCo, // private use
  kCn, // unassigned, and every value beyond U+10FFFF
};

GeneralCategory general_category(char32_t c);
// The two-letter code of the category ("Lu", "Nd", ...).
std::string_view category_code(GeneralCategory category);

bool is_whitespace(char32_t c); // White_Space
bool is_alphabetic(char32_t c); // Alphabetic
bool is_uppercase(char32_t c);  // Uppercase
bool is_lowercase(char32_t c);  // Lowercase
bool is_numeric(char32_t c);    // general category Nd, Nl or No
inline bool is_alphanumeric(char32_t c) {
  return is_alphabetic(c) || is_numeric(c);
}

// A full case mapping: one to three code points. A character without a
// mapping of the kind maps to itself.
class CaseMapping {
public:
  CaseMapping() = default;
  explicit CaseMapping(char32_t c) : chars_{c, 0, 0}, size_(1) {}
  CaseMapping(const char32_t* chars, std::size_t n);

  std::size_t size() const { return size_; }
  char32_t operator[](std::size_t i) const { return chars_[i]; }
  const char32_t* begin() const { return chars_; }
  const char32_t* end() const { return chars_ + size_; }
  std::u32string_view view() const { return {chars_, size_}; }
  bool operator==(const CaseMapping& other) const { return view() == other.view(); }

private:
  char32_t chars_[3] = {0, 0, 0};
  uint8_t size_ = 0;
};

// Default full mappings: the simple mappings of UnicodeData.txt overridden by
// the unconditional ones of SpecialCasing.txt. Language- and context-dependent
// rules are not applied: U+0130 lowers to "i" + U+0307, "ß" uppers to "SS",
// and capital sigma always lowers to U+03C3.
CaseMapping to_upper(char32_t c);
CaseMapping to_lower(char32_t c);
CaseMapping to_title(char32_t c);

// Character by character over UTF-8 (invalid bytes become U+FFFD).
std::string to_upper_str(std::string_view text);
std::string to_lower_str(std::string_view text);

// The text without Unicode white space (White_Space) at the start, the end or
// both, as Rust's str::trim_start, trim_end and trim.
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

} // namespace base::unicode
